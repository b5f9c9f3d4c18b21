/*
 * Holds the basic state of a render target: its place and size, its viewport, the shared resources
 * it keeps references to, and the ways to read its pixels. Reading and copying go through
 * callbacks or the device, and fail cleanly when these are not set. A change of size also throws
 * away and rebuilds the offscreen resources, since those depend on it.
 */
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

#include "EngineCore/LowLevel/Core/Resource.h"

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelBlock.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Quorin::EngineCore
{
void GFXRenderTarget::Release()
{
    // The target deletes itself with its last reference, so it must live on the heap and not be
    // touched afterwards.
    if (DropReference())
        delete this;
}

GFXRenderTarget::~GFXRenderTarget()
{
    ReleaseOffscreenResources(false);
    SetDistortionTexture(nullptr);
    SetDistortionMesh(nullptr);
    SetClearDistortionMesh(nullptr);
    SetColorGradingTextures(nullptr, nullptr);
}

void GFXRenderTarget::SetDistortionTexture(Resource* texture) { HoldReference(pDistortionTexture, texture); }

void GFXRenderTarget::SetDistortionMesh(GFXVertexBuffer* vertices) { HoldReference(pDistortionMesh, vertices); }

void GFXRenderTarget::SetClearDistortionMesh(Resource* mesh) { HoldReference(pClearDistortionMesh, mesh); }

void GFXRenderTarget::SetColorGradingTextures(Resource* current, Resource* previous)
{
    HoldReference(apColorGradingTextures[0], current);
    HoldReference(apColorGradingTextures[1], previous);
}

void GFXRenderTarget::SetViewport(const float viewport[4])
{
    for (uint32 i = 0; i < 4; ++i)
        aViewport[i] = viewport[i];
}

bool GFXRenderTarget::ComputeViewAspectRatio(float pixelAspectRatio, float& aspect) const
{
    constexpr float kSmallestViewportWidth = 0.001f;
    // The negated comparison also turns away a NaN width, and the division below never sees zero.
    if (!iSurfaceWidth || !iSurfaceHeight || !(aViewport[2] >= kSmallestViewportWidth))
        return false;
    // The result is height over width: a viewport of 1 by 0.5 on an 800 by 600 surface gives 300 /
    // 800 = 0.375.
    aspect = (aViewport[3] * float(iSurfaceHeight)) / (aViewport[2] * float(iSurfaceWidth));
    if (pixelAspectRatio > 0.0f)
        aspect /= pixelAspectRatio;
    return true;
}

void GFXRenderTarget::SetWindow(uint16 x, uint16 y, bool fullscreen, bool secondFlag)
{
    iOriginX = x;
    iOriginY = y;
    bFullscreen = fullscreen;
    bSecondWindowFlag = secondFlag;
}

bool GFXRenderTarget::CopyToPixelBuffer(Buffer& storage, GFXPixelBlock& block) const
{
    // Reset first, so a failed read leaves no stale pixels from an earlier call.
    block = GFXPixelBlock();
    return pfnReadPixels && pfnReadPixels(*this, storage, block, pReadPixelsUserData) && block.pPixels && block.iWidth && block.iHeight;
}

bool GFXRenderTarget::ReadPixels(GFXPixelBuffer* buffer, uint16 x, uint16 y, uint16 width, uint16 height) const
{
    return buffer && pDevice && pDevice->ReadPixelsGLES(*this, *buffer, x, y, width, height);
}

bool GFXRenderTarget::SetOffset(uint16 x, uint16 y)
{
    if (pContext)
    {
        iOriginX = x;
        iOriginY = y;
    }
    return true;
}

bool GFXRenderTarget::SetSize(uint16 width, uint16 height)
{
    // False also means that the size was already right and nothing was rebuilt.
    if (!pContext || (width == iSurfaceWidth && height == iSurfaceHeight))
        return false;
    // The new size must be stored before the rebuild, which reads it.
    SetSurfaceSize(width, height);
    ReleaseOffscreenResources(false);
    ReleaseOffscreenResources(true);
    return true;
}

bool GFXRenderTarget::CopyToTexture(const GFXTexture& texture) const
{
    const GFXTextureObject& object = texture.GetDeviceObject();
    // The copy needs a named texture; a render buffer is refused.
    return pfnCopyToTexture && object.iName && object.iKind == GFXTextureObject::kKindTexture &&
           pfnCopyToTexture(*this, object, pCopyToTextureUserData);
}
}
