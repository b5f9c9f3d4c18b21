/*
 * Keeps a one-to-one mapping between tags and objects in two tables, oTags and oObjectTags, which
 * must change together. A tagged object carries one reference, taken with its first tag and
 * released when it loses its tag. Lookups hand out the pointer without adding a reference.
 */
#include "EngineCore/HighLevel/Scene/Scene.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

namespace Quorin::EngineCore
{
bool Scene::SetObjectTag(const String& tag, uint32 objectID)
{
    if (Object* const* named = oTags.Get(tag))
    {
        // Setting the same tag on the same object again succeeds without a second reference; a tag
        // held by another object is refused, not moved.
        if (*named && (*named)->GetID() == objectID)
            return true;
        Log::WarningF(LogCategory::kDebug, "Tag '%s' already in use", tag.GetBuffer());
        return false;
    }
    Object* object = FindObject(objectID);
    if (!object)
        return false;
    uint32 index;
    if (oObjectTags.SearchIndex(object, index))
    {
        // The reference of the old tag passes to the new one.
        oTags.Remove(oObjectTags.GetAt(index));
        oObjectTags.RemoveAt(index);
    }
    else
        object->AddRef();
    if (!oTags.Add(tag, object) || !oObjectTags.Add(object, tag))
    {
        // On failure the object ends up untagged, even if it had an older tag, so its one
        // reference goes too.
        oTags.Remove(tag);
        object->Release();
        return false;
    }
    return true;
}

void Scene::RemoveObjectTag(const String& tag)
{
    uint32 index;
    if (!oTags.SearchIndex(tag, index))
        return;
    Object* object = oTags.GetAt(index);
    oTags.RemoveAt(index);
    oObjectTags.Remove(object);
    object->Release();
}

void Scene::RemoveAllTags()
{
    // Both tables are empty before any release, which may take an object back to the factory.
    Array<Object*, kMemoryTagObjects> tagged;
    tagged.Copy(oTags.GetValues());
    oTags.RemoveAll();
    oObjectTags.RemoveAll();
    for (Object* object : tagged)
        object->Release();
}

Object* Scene::FindTaggedObject(const String& tag) const
{
    Object* const* object = oTags.Get(tag);
    return object ? *object : nullptr;
}

const String& Scene::GetObjectTag(const Object* object) const
{
    static const String kNoTag;
    const String* tag = oObjectTags.Get(object);
    return tag ? *tag : kNoTag;
}
}
