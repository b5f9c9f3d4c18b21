#pragma once

#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"

namespace Quorin::EngineCore
{
class GFXTexture;

// A named target a camera renders into and materials show like a texture (resource kind 22): a
// colour texture, a depth texture (or render buffer) and a render-texture framebuffer over them,
// rebuilt at a power-of-two size no larger than the desired one. Its file keeps only that size.
class GFXRenderMap : public Resource, public TaggedObject<kMemoryTagTextures>
{
public:
    static constexpr uint32 kResourceType = ResourceKind::kRenderMap;
    static constexpr uint8 kVersion = 1;

    static bool Allocate(Resource*& resource);
    void Release() override;
    // The resource as a render map, or null when it is none (or of another kind).
    static GFXRenderMap* From(Resource* resource)
    {
        return resource && resource->GetType() == kResourceType ? static_cast<GFXRenderMap*>(resource) : nullptr;
    }

    // Stored only: the next `Resize` or `CreateRenderTexture` builds at them.
    void SetWidth(uint16 width) { iDesiredWidth = width; }
    void SetHeight(uint16 height) { iDesiredHeight = height; }
    [[nodiscard]] uint16 GetDesiredWidth() const { return iDesiredWidth; }
    [[nodiscard]] uint16 GetDesiredHeight() const { return iDesiredHeight; }

    // Each side the largest power of two not above the request, then not above the desired size.
    // False when the colour texture cannot be made; a missing depth texture or framebuffer leaves a
    // working colour texture (with a warning).
    bool Resize(uint32 width, uint32 height);
    bool CreateRenderTexture() { return Resize(iDesiredWidth, iDesiredHeight); }

    [[nodiscard]] GFXTexture* GetColorTexture() const { return pColorTexture; }
    [[nodiscard]] GFXTexture* GetDepthTexture() const { return pDepthTexture; }
    [[nodiscard]] uint32 GetFramebuffer() const { return iFramebuffer; }

    bool Load() override;
    bool Reload() override;
    bool Save(const String& path) override;

private:
    friend class ResourceSupport;

    GFXRenderMap();
    ~GFXRenderMap() override;
    void ReleaseDeviceObjects();
    static GFXTexture* CreateTemporaryTexture();

    uint32 iReserved = 0;
    uint16 iDesiredWidth = 256;
    uint16 iDesiredHeight = 256;
    GFXTexture* pColorTexture = nullptr;
    GFXTexture* pDepthTexture = nullptr;
    uint32 iFramebuffer = 0;
};
}
