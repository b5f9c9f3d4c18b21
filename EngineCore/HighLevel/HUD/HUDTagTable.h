#pragma once

#include "EngineCore/LowLevel/Foundation/StringHashTable.h"

namespace Quorin::EngineCore::HUDTagTable
{
// The tag tables of a tree's components, actions and timers: tag text to object, one tag per object.
template <typename T>
[[nodiscard]] T* Find(const StringHashTable<T*, kMemoryTagHUD>& tags, const String& tag)
{
    uint32 index = 0;
    return tags.SearchIndex(tag, index) ? tags.GetAt(index) : nullptr;
}

template <typename T>
[[nodiscard]] const String* TagOf(const StringHashTable<T*, kMemoryTagHUD>& tags, const T* object)
{
    for (uint32 i = 0; i < tags.GetCount(); ++i)
        if (tags.GetAt(i) == object)
            return &tags.GetKeyAt(i);
    return nullptr;
}

template <typename T>
void Forget(StringHashTable<T*, kMemoryTagHUD>& tags, const T* object)
{
    for (uint32 i = 0; i < tags.GetCount(); ++i)
        if (tags.GetAt(i) == object)
        {
            tags.RemoveAt(i);
            return;
        }
}

// Live sets are keyed by address.
template <typename T>
[[nodiscard]] bool IsLive(const PointerHashTable<T*, kMemoryTagHUD>& set, const T* object)
{
    uint32 index = 0;
    return object && set.SearchIndex(object, index);
}
}
