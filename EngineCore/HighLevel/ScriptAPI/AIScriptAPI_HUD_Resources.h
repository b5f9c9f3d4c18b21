#pragma once

#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPIConventions.h"

namespace Quorin::EngineCore::HUDPackage
{
enum class NameLookup : uint8
{
    kCleared,
    kSet,
    kMissing
};

// Whether a resource found by name stands for nothing the game has: a texture whose file was not
// found exists under its name all the same. Nothing is logged for it here.
bool IsMissingResource(const Resource& resource);

// A resource of type T that a script names for a component: an empty name hands `set` null, a found
// one hands it the resource (the component takes its own reference), a missing one leaves all as is.
template <typename T, typename Set>
NameLookup SetNamedResource(ScriptText name, Set&& set)
{
    if (!name.iLength)
    {
        set(nullptr);
        return NameLookup::kCleared;
    }
    const bool found = AIScriptAPIConventions::UseResource(T::kResourceType, name, [&](Resource* resource) {
        if (IsMissingResource(*resource))
            return false;
        set(static_cast<T*>(resource));
        return true;
    });
    return found ? NameLookup::kSet : NameLookup::kMissing;
}
}
