/*
 * Keeps a group's child list and the children's parent links in step, and reads, writes, copies
 * and searches the children through that list. Linking goes through AddChild, which settles the
 * scene and the former parent before binding the child. Every removal takes the child off the list
 * first and then clears its parent link, which may drop the last reference. Load and Copy create
 * each child with a reference of their own, hand it to AddChild and release it, so the parent link
 * alone keeps the child alive.
 */
#include "EngineCore/HighLevel/Object/ObjectGroupAttributes.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Object/ObjectRecord.h"
#include "EngineCore/HighLevel/Object/ObjectScene.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

namespace Quorin::EngineCore
{
namespace
{
// Groups nest through the records: a file must not be able to take the reader deeper than this.
constexpr uint32 kMaxNesting = 256;
// Counts the group loads now on the stack. All groups share it without a lock, so it relies on
// group loads running on one thread at a time.
uint32 gNesting = 0;

// Lowers the count on every way out of Load, including the early returns.
struct Nesting
{
    Nesting() { ++gNesting; }
    ~Nesting() { --gNesting; }
};
}

ObjectGroupAttributes::~ObjectGroupAttributes() { RemoveAllChildren(true); }

bool ObjectGroupAttributes::Load(File& file, uint32)
{
    const Nesting nesting;
    // The count already includes this load: 256 nested groups are read and the 257th is refused.
    if (gNesting > kMaxNesting)
    {
        Log::WarningF(LogCategory::kLoadSave, "Object groups nested deeper than %u levels : record refused", kMaxNesting);
        return false;
    }
    uint32 count = 0, end = 0;
    // Every child takes its section size at least: the count must fit before anything is made.
    if (!ObjectRecord::BeginCountedSection(file, sizeof(uint32), "Group", count, end))
        return false;
    bool read = true;
    ObjectFactory* factory = Object::GetFactory();
    for (uint32 i = 0; read && i < count; ++i)
    {
        // Checked before the section is opened, so that a child's size cannot lead the reader
        // beyond the end of the group.
        read = ObjectRecord::IsSectionWithin(file, end);
        if (!read)
            break;
        file.BeginReadSection();
        // An empty section, or a missing factory, gives no child, yet the section is still closed
        // and the loop moves on to the next one.
        if (file.GetCurrentSectionSize() && factory)
            if (Object* child = factory->CreateObject(0, 0))
            {
                read = child->LoadSection(file);
                if (read)
                    AddChild(child, false, kAppend);
                // Drops the reference from CreateObject. A child that failed to load or was not
                // added has no parent link to hold it, and goes here.
                child->Release();
            }
        file.EndReadSection();
    }
    file.EndReadSection();
    return read;
}

bool ObjectGroupAttributes::Save(File& file)
{
    const Object* group = GetOwner();
    // The count and the writing loop share this test, so the count written always matches the
    // number of child sections that follow.
    const auto isSaved = [group](const Object* child) {
        return !(child->GetFlags() & Object::kFlagNotSaved) && !child->IsRuntimeObject() && child->GetParent() == group;
    };
    uint32 count = 0;
    for (const Object* child : aChildren)
        count += isSaved(child) ? 1 : 0;
    file.BeginWriteSection();
    file << count;
    bool saved = true;
    for (Object* child : aChildren)
        if (isSaved(child))
        {
            file.BeginWriteSection();
            // Save stands on the left of the && so that later children are still written after one
            // has failed.
            saved = child->Save(file) && saved;
            file.EndWriteSection();
        }
    return file.EndWriteSection() && saved;
}

bool ObjectGroupAttributes::AddChild(Object* child, bool keepGlobalTransform, uint32 index)
{
    Object* group = GetOwner();
    if (!child || !group)
        return false;
    // An existing child keeps its place in the list: the index is not applied.
    if (child->GetParent() == group)
        return true;
    // Refused before anything changes, so that a refused child stays where it was.
    if (child == group || child->IsAncestorOf(group))
        return false;
    // Holds the child through the moves below, where leaving its scene or its old parent could
    // otherwise release the last reference. The Release at the end pairs with it.
    child->AddRef();

    ObjectScene* scene = group->GetScene();
    // A group without a scene also takes the child out of the scene it was in, and nothing is
    // added afterwards.
    if (child->GetScene() && child->GetScene() != scene)
        child->GetScene()->RemoveObject(child, true);
    if (scene && child->GetScene() != scene)
        scene->AddObject(child);

    // Leaving the old group's list keeps that list from pointing at an object it no longer holds.
    if (Object* previous = child->GetParent())
    {
        ObjectGroupAttributes* previousGroup = previous->GetGroupAttributes();
        // RemoveChild clears the parent link itself. The direct call serves a parent that has no
        // group attributes or does not list the child.
        if (!previousGroup || !previousGroup->RemoveChild(child))
            child->SetParent(nullptr, keepGlobalTransform);
    }
    child->SetParent(group, keepGlobalTransform);
    // With three children, index 1 inserts before the second, while 3 or anything above it
    // appends.
    const bool listed = (index == kAppend || index >= aChildren.GetCount()) ? aChildren.Add(child) != kNotFound : aChildren.InsertAt(index, child);
    // A child the list has no room for is not left bound to a group that does not know it.
    if (!listed)
        child->SetParent(nullptr, keepGlobalTransform);
    group->InvalidateBoundingVolumesInternal(true, false);
    child->Release();
    return listed;
}

bool ObjectGroupAttributes::RemoveChild(Object* child)
{
    const uint32 index = aChildren.Find(child);
    return index != kNotFound && RemoveChildAt(index, true);
}

bool ObjectGroupAttributes::RemoveChildAt(uint32 index, bool keepGlobalTransform)
{
    if (index >= aChildren.GetCount())
        return false;
    // The pointer is read before the entry goes, and the child must not be touched after
    // SetParent, which may have released it.
    Object* child = aChildren[index];
    aChildren.RemoveAt(index);
    child->SetParent(nullptr, keepGlobalTransform);
    if (Object* group = GetOwner())
        group->InvalidateBoundingVolumesInternal(true, false);
    return true;
}

void ObjectGroupAttributes::RemoveAllChildren(bool keepGlobalTransform)
{
    if (!aChildren.GetCount())
        return;
    // Each child leaves the list before its release, which may send it back to the factory.
    while (aChildren.GetCount())
    {
        Object* child = aChildren.GetLast();
        aChildren.RemoveLast();
        child->SetParent(nullptr, keepGlobalTransform);
    }
    aChildren.RemoveAll();
    if (Object* group = GetOwner())
        group->InvalidateBoundingVolumesInternal(true, false);
}

bool ObjectGroupAttributes::Copy(const Object* source)
{
    RemoveAllChildren(true);
    const ObjectGroupAttributes* other = source ? source->GetGroupAttributes() : nullptr;
    ObjectFactory* factory = Object::GetFactory();
    // A source that is no group leaves this one empty, and that counts as success.
    if (!other || !factory)
        return true;
    for (Object* sourceChild : other->aChildren)
        if (Object* child = factory->CreateObjectCopy(sourceChild, 0))
        {
            AddChild(child, false, kAppend);
            child->Release();
        }
    return true;
}

bool ObjectGroupAttributes::SearchReferencedResources(uint32 type, Array<ResourceRef>& refs, bool filtered, bool skipModels) const
{
    bool added = false;
    for (const Object* child : aChildren)
        added = child->SearchReferencedResources(type, refs, filtered, skipModels) || added;
    return added;
}

bool ObjectGroupAttributes::SearchReferencedObjectModels(uint32 type, Array<ObjectModel*>& models) const
{
    bool added = false;
    for (const Object* child : aChildren)
        added = child->SearchReferencedObjectModels(type, models) || added;
    return added;
}

// The children's boxes as they are: the group does not recompute them.
bool ObjectGroupAttributes::ComputeBoundingBox(Box& box) const
{
    if (!aChildren.GetCount())
    {
        box = Box();
        return false;
    }
    // Starts from a real child's box, so that the values of a default box play no part in the
    // union.
    box = aChildren[0]->GetWorldBox();
    for (uint32 i = 1; i < aChildren.GetCount(); ++i)
        box.Merge(aChildren[i]->GetWorldBox());
    return true;
}
}
