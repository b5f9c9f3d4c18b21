#pragma once

#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"

namespace Quorin::EngineCore
{
// A cube texture (resource kind 21): a named resource with its own file kind that holds nothing on
// this platform; its file is the header alone.
class GFXTextureCube : public Resource, public TaggedObject<kMemoryTagTextures>
{
public:
    static constexpr uint32 kResourceType = ResourceKind::kTextureCube;
    static constexpr uint8 kVersion = 1;

    static bool Allocate(Resource*& resource);
    void Release() override;

    bool Load() override;
    bool Reload() override;
    bool Save(const String& path) override;

private:
    friend class ResourceSupport;

    GFXTextureCube() : Resource(kResourceType) {}
    ~GFXTextureCube() override = default;
};
}
