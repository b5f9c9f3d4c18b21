#pragma once

#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Resource.h"

namespace Quorin::EngineCore
{
// The create function a resource kind hands the factory: a new, empty resource with one reference
// and the given state flags; false, after `failure` is logged, when memory runs out. Kinds with a
// private constructor befriend it.
class ResourceCreator
{
public:
    template <typename Kind>
    static bool Create(Resource*& resource, const char* failure, uint32 stateFlags = 0)
    {
        Kind* created = new (QUORIN_HERE) Kind();
        resource = created;
        if (!created)
        {
            Log::Error(0, failure);
            return false;
        }
        created->SetStateFlags(stateFlags);
        return true;
    }
};
}
