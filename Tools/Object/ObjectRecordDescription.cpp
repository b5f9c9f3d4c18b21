#include "Tools/Object/ObjectRecordDescription.h"

namespace Quorin::Tools
{
namespace
{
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

ObjectRecordDescription& ObjectRecordDescription::AddChild()
{
    aChildren.Add(ObjectRecordDescription());
    return aChildren[aChildren.GetCount() - 1];
}
}
