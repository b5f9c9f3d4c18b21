/*
 * Keeps a colour texture to render into, with a depth texture and framebuffer where the device
 * supports them. Load sets just the desired size; Resize builds the textures and replaces the
 * whole set when the size differs. Depth and framebuffer are optional: if either fails, both are
 * dropped and the colour texture stays. That fallback, rebuilding and destruction share
 * ReleaseDeviceObjects.
 */
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"

#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/ResourceSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureHost.h"

namespace Quorin::EngineCore
{
namespace
{
// The largest power of two not above the side; 0 gives 1.
uint32 RoundDownToPowerOfTwo(uint32 side)
{
    uint32 power = 1;
    // Comparing with half the side keeps the shift from overflowing for sides of 2^31 and above.
    // For 300 the half is 150, so power stops at 256.
    while (power <= side / 2)
        power <<= 1;
    return power;
}
}

bool GFXRenderMap::Allocate(Resource*& resource)
{
    return ResourceSupport::Create<GFXRenderMap>(resource, "Not enough memory to allocate render map.");
}

GFXRenderMap::GFXRenderMap() : Resource(kResourceType) { pColorTexture = CreateTemporaryTexture(); }

GFXRenderMap::~GFXRenderMap()
{
    ReleaseDeviceObjects();
    if (pColorTexture)
        pColorTexture->Release();
}

void GFXRenderMap::Release()
{
    if (DropReference())
        delete this;
}

GFXTexture* GFXRenderMap::CreateTemporaryTexture()
{
    ResourceFactory* factory = GetFactory();
    return factory ? static_cast<GFXTexture*>(factory->CreateTemporaryResource(GFXTexture::kResourceType)) : nullptr;
}

void GFXRenderMap::ReleaseDeviceObjects()
{
    const GFXTextureHost* host = GFXTexture::GetDeviceHost();
    // The framebuffer goes before the depth texture attached to it. Both members are cleared, so a
    // second call does nothing.
    if (iFramebuffer && host)
        host->pfnDestroyRenderTextureFramebuffer(host->pDevice, iFramebuffer);
    iFramebuffer = 0;
    if (pDepthTexture)
        pDepthTexture->Release();
    pDepthTexture = nullptr;
}

bool GFXRenderMap::Resize(uint32 width, uint32 height)
{
    width = RoundDownToPowerOfTwo(width);
    height = RoundDownToPowerOfTwo(height);
    // The cap follows the rounding: with a desired width of 100, a request for 300 becomes 256,
    // then 100, while a request for 100 becomes 64.
    if (width > iDesiredWidth)
        width = iDesiredWidth;
    if (height > iDesiredHeight)
        height = iDesiredHeight;
    // Depth and framebuffer are not looked at, so a map that fell back to colour alone stays that
    // way at this size.
    if (pColorTexture && pColorTexture->GetDeviceHandle() && pColorTexture->GetWidth() == width && pColorTexture->GetHeight() == height)
        return true;

    ReleaseDeviceObjects();
    if (pColorTexture)
        pColorTexture->Release();
    // This is a new object, so a pointer taken earlier from GetColorTexture has to be fetched
    // again.
    pColorTexture = CreateTemporaryTexture();
    if (!pColorTexture || !pColorTexture->CreateRGBA({.iKind = GFXTexture::kKindRenderTextureEmpty, .iWidth = width, .iHeight = height}))
        return false;
    Log::MessageF(LogCategory::kRendering, "Resized RenderMap '%s' : %dx%d (desired : %dx%d)", GetName().GetBuffer(), int(width), int(height),
                  int(iDesiredWidth), int(iDesiredHeight));
    const GFXTextureHost* host = GFXTexture::GetDeviceHost();
    const GFXDeviceCaps& caps = host->pfnGetCaps(host->pDevice);
    // Without framebuffers the renderer draws into the main target and copies into the colour texture.
    if (!caps.bFramebufferObjects)
        return true;
    pDepthTexture = CreateTemporaryTexture();
    const uint8 depthKind = caps.bDepthTextures ? GFXTexture::kKindRenderTextureEmpty : GFXTexture::kKindRenderBuffer;
    if (!pDepthTexture || !pDepthTexture->CreateDepth({.iKind = depthKind, .iWidth = width, .iHeight = height}))
    {
        // The colour texture survives this, hence the true result with framebuffer handle 0.
        ReleaseDeviceObjects();
        Log::Warning(LogCategory::kRendering, "Could not create RenderMap depth texture");
        return true;
    }
    if (!host->pfnCreateRenderTextureFramebuffer(host->pDevice, &pColorTexture->GetDeviceObject(), &pDepthTexture->GetDeviceObject(), iFramebuffer))
    {
        ReleaseDeviceObjects();
        Log::Warning(LogCategory::kRendering, "Could not create RenderMap RTT object");
    }
    return true;
}

bool GFXRenderMap::Load()
{
    File file;
    uint8 version = 0;
    if (!ResourceSupport::OpenForLoad(*this, file, version, kVersion))
        return false;
    uint32 reserved = 0;
    uint16 width = 0, height = 0;
    file >> reserved >> width >> height;
    // A cut file changes nothing.
    if (file.HasReadPastEnd())
        return false;
    // Kept so that Save can write it back ahead of the two sizes. Textures already built wait for
    // the next Resize.
    iReserved = reserved;
    iDesiredWidth = width;
    iDesiredHeight = height;
    return true;
}

bool GFXRenderMap::Reload() { return ResourceSupport::Reload(*this); }

bool GFXRenderMap::Save(const String& path)
{
    return ResourceSupport::Save(*this, kVersion, path, [this](File& file) { file << iReserved << iDesiredWidth << iDesiredHeight; });
}
}
