/*
 * Owns the descriptions of a HUD template in three tables keyed by tag, and adds, removes and
 * walks them. The Add calls hand out pointers that stay owned by the table until the matching
 * removal deletes them. Element descriptions also hold resource references, so these are released
 * before the description goes. Load fills the tables through ReadContent and Save writes them
 * through WriteContent; Reload empties them first, because reading only adds.
 */
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"

#include "EngineCore/HighLevel/HUD/HUDTemplateFields.h"

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceSupport.h"

namespace Quorin::EngineCore
{
namespace
{
template <typename T>
T* AddDescription(StringHashTable<T*, kMemoryTagHUD>& table, const String& tag)
{
    if (tag.IsEmpty() || table.Contains(tag))
        return nullptr;
    T* description = QUORIN_NEW(T, kMemoryTagHUD);
    // The table can refuse the entry too; the description is then deleted, so a null result means
    // that nothing was stored.
    if (description && !table.Add(tag, description))
    {
        Memory::Delete(description, kMemoryTagHUD);
        return nullptr;
    }
    return description;
}

template <typename T>
void RemoveDescriptionAt(StringHashTable<T*, kMemoryTagHUD>& table, uint32 index)
{
    // The pointer has to be taken from its slot before RemoveAt, after which the index no longer
    // names it.
    Memory::Delete(table.GetAt(index), kMemoryTagHUD);
    table.RemoveAt(index);
}

template <typename T>
void RemoveDescription(StringHashTable<T*, kMemoryTagHUD>& table, const String& tag)
{
    uint32 index = 0;
    if (table.SearchIndex(tag, index))
        RemoveDescriptionAt(table, index);
}
}

bool HUDTemplate::Create(Resource*& resource) { return ResourceSupport::Create<HUDTemplate>(resource, "Not enough memory to allocate hud template"); }

HUDTemplate::~HUDTemplate()
{
    SetModifying(true);
    RemoveAllElementDescs();
    RemoveAllActionDescs();
    RemoveAllTimerDescs();
    SetModifying(false);
}

HUDTemplate::ElementDesc* HUDTemplate::AddElementDesc(const String& tag, uint8 kind)
{
    ElementDesc* description = AddDescription(hElementDescs, tag);
    if (description)
    {
        description->iKind = kind;
        SetModified(true, false);
    }
    return description;
}

HUDTemplate::ActionDesc* HUDTemplate::AddActionDesc(const String& tag)
{
    SetModified(true, false);
    return AddDescription(hActionDescs, tag);
}

HUDTemplate::TimerDesc* HUDTemplate::AddTimerDesc(const String& tag)
{
    SetModified(true, false);
    return AddDescription(hTimerDescs, tag);
}

void HUDTemplate::RemoveElementDesc(const String& tag)
{
    uint32 index = 0;
    if (!hElementDescs.SearchIndex(tag, index))
        return;
    // Children first, each with its own subtree; a copy of the tag, as the table moves under it.
    const String own(tag);
    // With B under A and C under B, removing A finds B, whose own call removes C and then B, and A
    // goes last. Each such call may take out several entries, so the scan starts again from 0. The
    // key comparison keeps a description that names itself as parent from being taken for its own
    // child.
    for (uint32 i = 0; i < hElementDescs.GetCount();)
    {
        if (hElementDescs.GetAt(i)->sParentTag == own && !(hElementDescs.GetKeyAt(i) == own))
        {
            RemoveElementDesc(String(hElementDescs.GetKeyAt(i)));
            i = 0;
            continue;
        }
        ++i;
    }
    // Removing children may have moved this entry, so the index from the first search cannot be
    // reused.
    if (!hElementDescs.SearchIndex(own, index))
        return;
    HUDTemplateFields::ReleaseResources(*hElementDescs.GetAt(index));
    RemoveDescriptionAt(hElementDescs, index);
    SetModified(true, false);
}

void HUDTemplate::RemoveActionDesc(const String& tag)
{
    RemoveDescription(hActionDescs, tag);
    SetModified(true, false);
}

void HUDTemplate::RemoveTimerDesc(const String& tag)
{
    RemoveDescription(hTimerDescs, tag);
    SetModified(true, false);
}

void HUDTemplate::RemoveAllElementDescs()
{
    while (hElementDescs.GetCount())
    {
        HUDTemplateFields::ReleaseResources(*hElementDescs.GetAt(0));
        RemoveDescriptionAt(hElementDescs, 0);
    }
}

void HUDTemplate::RemoveAllActionDescs()
{
    while (hActionDescs.GetCount())
        RemoveDescriptionAt(hActionDescs, 0);
}

void HUDTemplate::RemoveAllTimerDescs()
{
    while (hTimerDescs.GetCount())
        RemoveDescriptionAt(hTimerDescs, 0);
}

bool HUDTemplate::CollectReferencedResources(uint32 kind, Array<ResourceRef>& refs, bool onlyFlagged) const
{
    bool added = false;
    for (const ElementDesc* description : hElementDescs.GetValues())
        HUDTemplateFields::ForEachResource(*description, [&](const HeldResource& held) {
            // AppendResource stands left of the || so that it still runs for every held resource
            // once added is true.
            if (held.pResource)
                added = ResourceSupport::AppendResource(*held.pResource, held.pResource->GetType(), kind, refs, onlyFlagged) || added;
        });
    return added;
}

bool HUDTemplate::Load()
{
    SetModifying(true);
    File file;
    uint8 version = 0;
    const bool opened = ResourceSupport::OpenForLoad(*this, file, version, kVersion);
    if (opened)
        ReadContent(file, version);
    SetModifying(false);
    // The Add calls made while reading mark the template as modified, so the mark is reset after
    // the content is in.
    SetModified(false, false);
    file.Close();
    return opened;
}

bool HUDTemplate::Reload()
{
    RemoveAllElementDescs();
    RemoveAllActionDescs();
    RemoveAllTimerDescs();
    return ResourceSupport::Reload(*this);
}

bool HUDTemplate::Save(const String& path)
{
    // Passing false for unheldNames writes an empty name wherever no resource is held.
    return ResourceSupport::Save(*this, kVersion, path, [this](File& file) { WriteContent(file, kVersion, false); });
}
}
