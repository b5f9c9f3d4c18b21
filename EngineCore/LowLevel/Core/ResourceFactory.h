#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/StringHashTable.h"

namespace Quorin::EngineCore
{
class Resource;

// Finds, loads and registers the engine's resources by kind and name; one, owned by the kernel.
// The tables point at resources without holding them; the pending list holds one reference each.
class ResourceFactory
{
public:
    // Kinds 1 to 24; 0 is no kind.
    static constexpr uint32 kTypeCount = 25;

    // Keeps the resource, with one reference, until its background work is done.
    void AddPendingResource(Resource* resource);
    // Releases the first pending resource whose work is done; answers how many are still pending.
    uint32 UpdatePendingResources();

    void Dump() const;

private:
    Array<Resource*, kMemoryTagResources> aTemporaryResources[kTypeCount];
    StringHashTable<Resource*, kMemoryTagResources> aResources[kTypeCount];
    Array<Resource*, kMemoryTagResources> aPendingResources;
};
}
