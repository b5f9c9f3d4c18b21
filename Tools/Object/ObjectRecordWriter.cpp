/*
 * Serialises an object record description field by field in a fixed order, with the record's own
 * version deciding which optional fields go out. Sections follow the plain fields: state flags
 * select the controller sections and type bits the attribute sections. A group's section holds its
 * children, each written by the same code inside a section of its own, so nesting in the
 * description becomes nesting in the file.
 */
#include "Tools/Object/ObjectRecordWriter.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "Tools/Common/WriterOutput.h"

namespace Quorin::Tools
{
namespace
{
using EngineCore::Object;
using EngineCore::ObjectRecord;

// In the order the record holds them.
constexpr uint32 kControllerBits[] = {Object::kFlagHasAIController, Object::kFlagHasAnimController, Object::kFlagHasNAVController,
                                      Object::kFlagHasDYNController, Object::kFlagHasSoundController};

void WriteContent(EngineCore::File& file, const EngineCore::Array<uint8>& content)
{
    file.BeginWriteSection();
    if (content.GetCount())
        file.WriteBuffer(content.begin(), 1, content.GetCount());
    file.EndWriteSection();
}

// The first section carrying `bit` wins. When none does, an empty section is still written, so a
// flag set in the record always has its section and the ones after it keep their place.
void WriteSectionOf(EngineCore::File& file, const EngineCore::Array<ObjectRecordDescription::Section>& sections, uint32 bit)
{
    for (const ObjectRecordDescription::Section& section : sections)
        if (section.iBit == bit)
            return WriteContent(file, section.aContent);
    WriteContent(file, EngineCore::Array<uint8>());
}
}

void ObjectRecordWriter::Write(const ObjectRecordDescription& record, EngineCore::File& file)
{
    const uint8 version = record.iVersion;
    // The type flags go out as given, even for old versions; the conversion further down only
    // picks sections.
    file << record.iTypeFlags << version << uint8(0) << uint16(0) << record.iID << record.iStateFlags;
    if (version <= ObjectRecord::kLastVersionWithName)
        file << record.sName;
    if (version >= ObjectRecord::kVersionActivationDistance)
        file << record.fActivationDistance;
    if (version >= ObjectRecord::kVersionClipInDistance)
        file << record.fClipInDistance;
    if (version >= ObjectRecord::kVersionClipOutDistance)
        file << record.fClipOutDistance << record.fFadeTime;
    if (version >= ObjectRecord::kVersionTransformFlags)
        file << record.iTransformFlags;
    file << record.oTranslation << record.oRotation << record.oScale;
    if (version >= ObjectRecord::kVersionShear)
        file << record.oShear;
    file << record.sModelName;
    WriteContent(file, record.aReservedContent);
    // Only the state flags decide here: a section supplied for a controller whose flag is clear is
    // not written.
    for (uint32 bit : kControllerBits)
        if (record.iStateFlags & bit)
            WriteSectionOf(file, record.aControllerSections, bit);
    const uint32 typeFlags = version < ObjectRecord::kVersionTypeBits ? ObjectRecord::ConvertOldKind(record.iTypeFlags) : record.iTypeFlags;
    for (uint32 kind = 0; kind < Object::kAttributeKindCount; ++kind)
    {
        // Kind 3, for example, is tested as bit 8.
        const uint32 bit = 1u << kind;
        if (!(typeFlags & bit) || !ObjectRecord::HasAttributeSection(kind, version))
            continue;
        if (bit != Object::kTypeGroup)
        {
            WriteSectionOf(file, record.aAttributeSections, bit);
            continue;
        }
        file.BeginWriteSection();
        // A count of zero or more overrides the real one: 5 with two children writes 5, then two
        // records. A negative count writes the number of children.
        file << (record.iChildCount >= 0 ? uint32(record.iChildCount) : record.aChildren.GetCount());
        // Each child is written by its own version, which may differ from the group's.
        for (const ObjectRecordDescription& child : record.aChildren)
            WriteSection(child, file);
        file.EndWriteSection();
    }
    if (version >= ObjectRecord::kVersionReferencedResources)
        ObjectRecord::WriteReferencedResources(file, record.aReferencedResources);
}

void ObjectRecordWriter::WriteSection(const ObjectRecordDescription& record, EngineCore::File& file)
{
    file.BeginWriteSection();
    Write(record, file);
    file.EndWriteSection();
}

bool ObjectRecordWriter::WriteToBuffer(const ObjectRecordDescription& record, EngineCore::Buffer& bytes)
{
    return WriterOutput::ToBuffer(&Write, record, bytes);
}
}
