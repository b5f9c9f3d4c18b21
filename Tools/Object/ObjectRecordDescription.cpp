#include "Tools/Object/ObjectRecordDescription.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectProjectorAttributes.h"
#include "EngineCore/LowLevel/Core/File.h"

namespace Quorin::Tools
{
namespace
{
// Lights store their kind in 16 bits, with a clip mask, from this record version.
constexpr uint8 kVersionLightClipMask = 45;
constexpr uint16 kDefaultClipMask = 0x1;

void AddSection(EngineCore::Array<ObjectRecordDescription::Section>& sections, uint32 bit, const uint8* bytes, uint32 size)
{
    ObjectRecordDescription::Section section;
    section.iBit = bit;
    for (uint32 i = 0; i < size; ++i)
        section.aContent.Add(bytes[i]);
    sections.Add(section);
}
}

void ObjectRecordDescription::AddAttributeSection(uint32 typeBit, const uint8* bytes, uint32 size) { AddSection(aAttributeSections, typeBit, bytes, size); }

void ObjectRecordDescription::AddControllerSection(uint32 stateBit, const uint8* bytes, uint32 size) { AddSection(aControllerSections, stateBit, bytes, size); }

void ObjectRecordDescription::AddReferencedResource(uint8 type, const char* name)
{
    EngineCore::ResourceRef ref;
    ref.iType = type;
    ref.sName = name;
    aReferencedResources.Add(ref);
}

void ObjectRecordDescription::AddLight(uint16 kind, uint32 color, uint32 flags)
{
    EngineCore::File file;
    file.OpenInMemory(true);
    if (iVersion < kVersionLightClipMask)
        file << uint32(kind);
    else
        file << kind << kDefaultClipMask;
    file << uint8(color >> 24) << uint8(color >> 16) << uint8(color >> 8) << uint8(color) << flags;
    AddAttributeSection(EngineCore::Object::kTypeLight, file.GetData(), file.GetDataSize());
}

void ObjectRecordDescription::AddProjector(const Projector& projector)
{
    using EngineCore::ObjectProjectorAttributes;
    if (iVersion < ObjectProjectorAttributes::kVersionSection)
        return;
    EngineCore::File file;
    file.OpenInMemory(true);
    file << projector.iFlags << projector.fMinClipDistance << projector.fMaxClipDistance << projector.fAspectRatio << projector.fFieldOfView
         << projector.fOrthographicSize;
    const uint32 color = projector.iColor;
    file << uint8(color >> 24) << uint8(color >> 16) << uint8(color >> 8) << uint8(color) << projector.iMode << projector.iMapKind << projector.sMapName;
    if (iVersion >= ObjectProjectorAttributes::kVersionClipMask)
        file << projector.iClipMask;
    AddAttributeSection(EngineCore::Object::kTypeProjector, file.GetData(), file.GetDataSize());
}

ObjectRecordDescription& ObjectRecordDescription::AddChild()
{
    aChildren.Add(ObjectRecordDescription());
    return aChildren[aChildren.GetCount() - 1];
}
}
