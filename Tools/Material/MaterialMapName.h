#pragma once

#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"

namespace Quorin::Tools
{
// A resource of any kind that is only its name: what a written material names as a map.
class MaterialMapName : public EngineCore::Resource, public EngineCore::TaggedObject<EngineCore::kMemoryTagResources>
{
public:
    MaterialMapName(uint32 type, const char* name) : Resource(type) { SetName(name); }
    void Release() override
    {
        if (DropReference())
            delete this;
    }
    bool Load() override { return false; }
    bool Reload() override { return false; }
    bool Save(const EngineCore::String&) override { return false; }

private:
    ~MaterialMapName() override = default;
};
}
