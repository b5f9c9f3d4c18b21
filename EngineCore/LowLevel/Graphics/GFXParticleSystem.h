#pragma once

#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemSettings.h"

namespace Quorin::EngineCore
{
class GFXTexture;

// The shared description of a particle effect (resource kind 14): how an emitter releases particles,
// what each particle starts with, how its colour and size change over its life, its texture and the
// switches of the simulation and of the drawing (`GFXParticleSystemSettings`, which the emitters
// read directly).
class GFXParticleSystem : public Resource, public GFXParticleSystemSettings, public TaggedObject<kMemoryTagParticles>
{
public:
    static constexpr uint32 kResourceType = ResourceKind::kParticleSystem;
    static constexpr uint8 kVersion = 17;

    static bool Create(Resource*& resource);
    void Release() override;

    // The same texture does nothing; otherwise the old one is released and the new one held.
    void SetTexture(GFXTexture* texture);
    [[nodiscard]] GFXTexture* GetTexture() const { return pTexture; }

    bool CollectReferencedResources(uint32 kind, Array<ResourceRef>& refs, bool onlyFlagged) const override;
    // Every version up to `kVersion`; a file cut short, or whose header is refused, changes nothing.
    bool Load() override;
    bool Reload() override;
    bool Save(const String& path) override;

private:
    friend class ResourceSupport;

    GFXParticleSystem() : Resource(kResourceType) {}
    ~GFXParticleSystem() override { SetTexture(nullptr); }

    GFXTexture* pTexture = nullptr;
};
}
