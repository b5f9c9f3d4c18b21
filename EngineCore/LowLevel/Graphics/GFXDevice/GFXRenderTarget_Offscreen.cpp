/*
 * Creates, hands out and releases the images a render target draws into away from the surface: two
 * full-size buffers, a blur chain, a quarter image, an accumulation image and the retained backing
 * images. Most are made on first request by functions that keep what already exists without
 * comparing sizes, so a change of size has to pass through ReleaseOffscreenResources.
 * SetOffscreenRenderingEnabled fixes the buffer size, and BeginOffscreenView then decides for each
 * view whether it is drawn into buffer 0 or straight to the surface. The effect support flags are
 * reset and rebuilt together with the resources.
 */
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace Quorin::EngineCore
{
// Named, not anonymous: the unity build puts neighbouring files in one unit.
namespace RenderTargetOffscreen
{
// The image effects that can draw a view alone from offscreen buffer 0, without a surface copy.
constexpr uint32 kLoneImageEffects[] = {0, 4, 7, 9, 11, 12, 13, 14, 15, 16, 17};
// Effects that keep the view on the surface: those that need the scene's depth (or a surface copy of
// it), and colour levels and saturation (1, 2), which blend over the surface before an image effect
// reads it: a view in buffer 0 would give that effect the scene without them.
constexpr uint32 kNotAloneEffects[] = {1, 2, 3, 5, 8, 10};
// The effects every device with framebuffers draws, and those that only full-screen programs draw.
constexpr uint32 kFixedFunctionEffects[] = {3, 12, 13};
// Effects 5, 8 and 10 are in neither list, so ReleaseOffscreenResources clears their support and
// never sets it again.
constexpr uint32 kProgramEffects[] = {0, 4, 7, 9, 11, 14, 15, 16, 17};
constexpr uint32 kColorGradingEffect = 15;

// Nulling the slot lets the Make functions see it as empty and fill it again, and makes a second
// release do nothing.
template <typename T>
void Drop(T*& resource)
{
    if (resource)
        resource->Release();
    resource = nullptr;
}
}

// The buffers may take the surface's own size, which need not be a power of two, so the device
// must allow such textures.
bool GFXRenderTarget::CanUseOffscreenRendering() const
{
    if (!pContext || !pDevice || !iSurfaceWidth || !iSurfaceHeight)
        return false;
    const GFXDeviceCaps& caps = pDevice->GetCaps();
    return caps.bFramebufferObjects && caps.bNonPowerOfTwoTextures;
}

bool GFXRenderTarget::IsPostProcessingReady() const { return pDevice && pDevice->GetCaps().bFramebufferObjects; }

// Fills an empty slot and reports whether it holds a texture afterwards. The device is used
// without a test, so callers check pDevice first.
bool GFXRenderTarget::MakeColorTexture(GFXTexture*& slot, uint32 width, uint32 height, bool surfaceDepth) const
{
    ResourceFactory* factory = CoreServices::GetResourceFactory();
    // A filled slot counts as success whatever its size is, while a zero side or a missing factory
    // fails only if the slot is empty.
    if (slot || !factory || !width || !height)
        return slot != nullptr;
    slot = static_cast<GFXTexture*>(factory->CreateTemporaryResource(GFXTexture::kResourceType));
    if (!slot)
        return false;
    // A 16-bit surface keeps its frame in 24 bits, every other one in 32.
    const GFXDeviceCaps& caps = pDevice->GetCaps();
    // Red, green and blue of 5, 6 and 5 bits add up to 16. Only callers that pass surfaceDepth
    // follow the surface; the others get RGBA.
    const bool sixteenBits = surfaceDepth && caps.iSurfaceRedBits + caps.iSurfaceGreenBits + caps.iSurfaceBlueBits == 16;
    const GFXTextureSettings settings = {.iKind = GFXTexture::kKindRenderTextureEmpty, .iWidth = width, .iHeight = height};
    const bool made = sixteenBits ? slot->CreateRGB24(settings) : slot->CreateRGBA(settings);
    // A texture that failed to get its storage is dropped, or the next call would take the filled
    // slot for a finished one.
    if (!made)
        RenderTargetOffscreen::Drop(slot);
    return slot != nullptr;
}

// Works like MakeColorTexture. The sampled flag chooses between a texture that programs can read
// and a render buffer that can only be attached.
bool GFXRenderTarget::MakeDepthTexture(GFXTexture*& slot, uint32 width, uint32 height, bool sampled, uint32 samples) const
{
    ResourceFactory* factory = CoreServices::GetResourceFactory();
    if (slot || !factory || !width || !height)
        return slot != nullptr;
    slot = static_cast<GFXTexture*>(factory->CreateTemporaryResource(GFXTexture::kResourceType));
    const uint8 kind = sampled ? GFXTexture::kKindRenderTextureEmpty : GFXTexture::kKindRenderBuffer;
    if (slot && !slot->CreateDepth({.iKind = kind, .iWidth = width, .iHeight = height, .iSampleCount = samples}))
        RenderTargetOffscreen::Drop(slot);
    return slot != nullptr;
}

bool GFXRenderTarget::MakeFramebuffer(uint32& handle, bool offscreen, const GFXTexture* color, const GFXTexture* depth) const
{
    // An existing handle is kept. With one of the attachments missing nothing is made, so a
    // texture that failed earlier simply ends here as false.
    if (handle || !color || !depth)
        return handle != 0;
    // The two kinds of framebuffer come from different device calls, and ReleaseAllResources must
    // destroy each handle with the call that matches.
    if (offscreen)
        return pDevice->CreateOffscreenFramebuffer(&color->GetDeviceObject(), &depth->GetDeviceObject(), nullptr, handle);
    return pDevice->CreateRenderTextureFramebuffer(&color->GetDeviceObject(), &depth->GetDeviceObject(), nullptr, handle);
}

bool GFXRenderTarget::CheckCreateOffscreenColorTexture(uint32 index)
{
    return pDevice && MakeColorTexture(aOffscreenColorTextures[index], GetWorkWidth(), GetWorkHeight(), true);
}

// The framebuffer is made last, so its handle alone shows that the buffer is complete. After a
// failure the textures already made stay in their slots, and the next attempt goes on from them.
bool GFXRenderTarget::CheckCreateOffscreenBuffer(uint32 index)
{
    if (aOffscreenFramebuffers[index])
        return true;
    if (!CheckCreateOffscreenColorTexture(index))
        return false;
    // Sampled while the depth effects and soft particles can read it; antialiased buffers only attach.
    const bool sampled = pDevice->GetCaps().bDepthTextures && iAntialiasingSampleCount == 0;
    if (!MakeDepthTexture(aOffscreenDepthTextures[index], GetWorkWidth(), GetWorkHeight(), sampled, iAntialiasingSampleCount) ||
        !MakeFramebuffer(aOffscreenFramebuffers[index], true, aOffscreenColorTextures[index], aOffscreenDepthTextures[index]))
        return false;
    // A new buffer has undefined contents, so it is cleared once before anything can read it.
    if (pDevice->EnableOffscreenFramebuffer(aOffscreenFramebuffers[index]))
    {
        pDevice->Clear({.bColor = true, .bDepth = true, .bStencil = true, .iColor = pDevice->GetDefaultClearColor()});
        pDevice->DisableOffscreenFramebuffer(0);
    }
    return true;
}

// Makes three sizes with two colour textures each, so that a blur can go back and forth within a
// size; the two share one depth.
bool GFXRenderTarget::CheckCreateBlurTextures()
{
    // One existing framebuffer is taken as proof that the set was made, even if some of its sizes
    // could not be.
    for (const uint32 framebuffer : aBlurFramebuffers)
        if (framebuffer)
            return true;
    if (!pDevice)
        return false;
    const uint32 w = GetWorkWidth(), h = GetWorkHeight();
    // Halves, quarters and sixteenths, rounded down: 800 by 600 gives 400 by 300, 200 by 150 and
    // 50 by 37. A side below 16 makes the smallest size zero, and that size is then skipped.
    const uint32 widths[3] = {w >> 1, w >> 2, w >> 4}, heights[3] = {h >> 1, h >> 2, h >> 4};
    bool made = false;
    for (uint32 k = 0; k < 6; ++k)
    {
        // Textures 0 and 1 take the half size, 2 and 3 the quarter, 4 and 5 the sixteenth.
        const uint32 size = k / 2;
        if (MakeColorTexture(aBlurColorTextures[k], widths[size], heights[size], false) &&
            MakeDepthTexture(aBlurDepthTextures[size], widths[size], heights[size], false, 0))
            made |= MakeFramebuffer(aBlurFramebuffers[k], false, aBlurColorTextures[k], aBlurDepthTextures[size]);
    }
    // Success needs only one framebuffer. If there is none, the textures are dropped so that they
    // hold no memory for a blur that cannot be drawn.
    if (!made)
    {
        for (GFXTexture*& texture : aBlurColorTextures)
            RenderTargetOffscreen::Drop(texture);
        for (GFXTexture*& texture : aBlurDepthTextures)
            RenderTargetOffscreen::Drop(texture);
        return false;
    }
    Log::MessageF(LogCategory::kRendering, "Created blur textures : %dx%d, %dx%d, %dx%d", int(widths[0]), int(heights[0]),
                  int(widths[1]), int(heights[1]), int(widths[2]), int(heights[2]));
    return true;
}

bool GFXRenderTarget::CheckCreateQuarterFramebuffer()
{
    if (iQuarterFramebuffer)
        return true;
    // The blur set first: the quarter framebuffer shares its quarter depth.
    if (!CheckCreateBlurTextures() || !MakeColorTexture(pQuarterColorTexture, GetWorkWidth() >> 2, GetWorkHeight() >> 2, false))
        return false;
    // Blur depth 1 has the same quarter size as the colour texture here, which lets the two be
    // attached together.
    if (!MakeFramebuffer(iQuarterFramebuffer, false, pQuarterColorTexture, aBlurDepthTextures[1]))
        return false;
    // The previous bloom image starts black.
    if (pDevice->EnableRenderTextureFramebuffer(iQuarterFramebuffer))
    {
        pDevice->Clear({.bColor = true, .iColor = 0x00000000});
        pDevice->DisableRenderTextureFramebuffer(0);
    }
    return true;
}

// With offscreen rendering off the texture alone is enough. A later call with it on keeps the
// texture and adds the framebuffer.
bool GFXRenderTarget::CheckCreateAccumulation()
{
    if (!pDevice || !MakeColorTexture(pAccumulationTexture, GetWorkWidth(), GetWorkHeight(), false))
        return false;
    // Drawn into only while offscreen rendering is on, sharing offscreen depth 0.
    return !bOffscreenRendering || MakeFramebuffer(iAccumulationFramebuffer, false, pAccumulationTexture, aOffscreenDepthTextures[0]);
}

// Index 3 is the second texture of the quarter size. The handle is still 0 if that one size could
// not be made.
uint32 GFXRenderTarget::GetQuarterBlurFramebuffer() { return CheckCreateBlurTextures() ? aBlurFramebuffers[3] : 0; }

GFXTexture* GFXRenderTarget::GetQuarterBlurTexture() { return CheckCreateBlurTextures() ? aBlurColorTextures[3] : nullptr; }

// The framebuffer goes before the texture attached to it. The handle is cleared even without a
// device, since it could no longer be used.
void GFXRenderTarget::ReleaseBackingIndex(uint32 index)
{
    if (pDevice)
        pDevice->DestroyRenderTextureFramebuffer(aBackingFramebuffers[index]);
    aBackingFramebuffers[index] = 0;
    RenderTargetOffscreen::Drop(aBackingColorTextures[index]);
}

// Destroys the framebuffers first and then drops the textures they were attached to, followed by
// the shared references and the backing counters. Every slot ends up empty, so the creating
// functions start afresh.
void GFXRenderTarget::ReleaseAllResources()
{
    using RenderTargetOffscreen::Drop;
    // With no device left the handles are only forgotten, which lets the target be released during
    // the device's shutdown.
    const auto destroy = [this](uint32& handle, bool offscreen)
    {
        if (pDevice && offscreen)
            pDevice->DestroyOffscreenFramebuffer(handle);
        else if (pDevice)
            pDevice->DestroyRenderTextureFramebuffer(handle);
        handle = 0;
    };
    for (uint32& handle : aOffscreenFramebuffers)
        destroy(handle, true);
    for (uint32& handle : aBlurFramebuffers)
        destroy(handle, false);
    destroy(iQuarterFramebuffer, false);
    destroy(iAccumulationFramebuffer, false);
    for (uint32 index = 0; index < kMaxBackingTextures; ++index)
        ReleaseBackingIndex(index);
    for (GFXTexture** texture : {&aOffscreenColorTextures[0], &aOffscreenColorTextures[1], &aOffscreenDepthTextures[0], &aOffscreenDepthTextures[1],
                                 &pQuarterColorTexture, &pAccumulationTexture})
        Drop(*texture);
    for (GFXTexture*& texture : aBlurColorTextures)
        Drop(texture);
    for (GFXTexture*& texture : aBlurDepthTextures)
        Drop(texture);
    SetDistortionTexture(nullptr);
    SetDistortionMesh(nullptr);
    SetClearDistortionMesh(nullptr);
    SetColorGradingTextures(nullptr, nullptr);
    iBackingTextureCount = iBackingWriteIndex = iBackingReadIndex = 0;
}

// Drops everything and, if asked, restores the effect flags and the two main buffers. A call with
// false leaves the support flags cleared, so the effects stay unsupported until a call with true
// follows. The result says whether the surface and the device are fit for offscreen work, not
// whether the buffers could be made.
bool GFXRenderTarget::ReleaseOffscreenResources(bool recreate)
{
    using namespace RenderTargetOffscreen;
    // The images of earlier frames are about to go, so the effects that build on them are told to
    // start again. The mask leaves bit 0x20 and the bits from 0x80 up as they were.
    iPostFlags = (iPostFlags & ~0x5Fu) | kPostAccumulationRestart | kPostBloomRestart | kPostVelocityRestart;
    // Effects 1 and 2 keep their support, as nothing below would set it again.
    for (uint32 effect = 0; effect < kEffectCount; ++effect)
        if (effect != 1 && effect != 2)
            aEffectSupported[effect] = false;
    // The pieces of the device may be gone (its shutdown lets the target go first): drop what is held.
    ReleaseAllResources();
    if (!pContext || !pDevice || !pDevice->GetCaps().bFramebufferObjects)
        return false;
    // Surfaces with a side under 16 get no effects or buffers; 15 >> 4 would already be zero for
    // the smallest blur image.
    if (iSurfaceWidth < 16)
        return false;
    if (iSurfaceHeight < 16 || !recreate)
        return iSurfaceHeight >= 16;
    // Depth blur, ambient occlusion and the depth colour effect need the device's depth-post
    // capability, and velocity blur its depth-read one: neither OpenGL ES back end has them, though the
    // device's passes are there. Colour grading needs 3D textures.
    for (const uint32 effect : kFixedFunctionEffects)
        aEffectSupported[effect] = true;
    for (const uint32 effect : kProgramEffects)
        aEffectSupported[effect] = pDevice->HasPassPrograms();
    // Must follow the loop above, which also covers this effect and would overwrite the stricter
    // condition.
    aEffectSupported[kColorGradingEffect] = pDevice->HasPassPrograms() && pDevice->GetCaps().bTexture3D;
    // The buffers are rebuilt only if rendering was already offscreen. If either one fails, the
    // target falls back to drawing on the surface.
    if (bOffscreenRendering)
        bOffscreenRendering = bOffscreenRequested && CheckCreateOffscreenBuffer(0) && CheckCreateOffscreenBuffer(1);
    return true;
}

// An unsupported effect stays off whatever is asked, so support has to be settled before effects
// are enabled.
void GFXRenderTarget::EnableEffect(uint32 effect, bool enabled)
{
    if (effect >= kEffectCount)
        return;
    aEffectEnabled[effect] = enabled && aEffectSupported[effect];
    const bool needsPrograms = pDevice && !pDevice->HasPassPrograms() && pDevice->GetCaps().bFramebufferObjects &&
                               std::find(std::begin(RenderTargetOffscreen::kProgramEffects), std::end(RenderTargetOffscreen::kProgramEffects),
                                         effect) != std::end(RenderTargetOffscreen::kProgramEffects);
    // One bit per effect remembers the warning, so a caller that asks every frame gets it only
    // once.
    if (enabled && needsPrograms && !(iRefusedEffects & (1u << effect)))
    {
        iRefusedEffects |= 1u << effect;
        Log::WarningF(LogCategory::kRendering, "Post effect %u needs OpenGL ES 2.0 : not drawn", effect);
    }
}

// Returns the state actually reached, which is false when the device or the buffers do not allow
// what was asked.
bool GFXRenderTarget::SetOffscreenRenderingEnabled(bool enabled)
{
    const bool requested = enabled && CanUseOffscreenRendering();
    bOffscreenRequested = requested;
    // Nothing is worked out again while the state stays the same, so new size or sample options
    // take effect only when rendering is next switched off or on.
    if (requested == bOffscreenRendering)
        return bOffscreenRendering;
    // Set before the rebuild below, because ReleaseOffscreenResources makes the buffers only when
    // it finds this flag on.
    bOffscreenRendering = requested;
    const uint32 maxSize = pDevice ? pDevice->GetCaps().iMaxTextureSize : 0;
    const uint32 maxSamples = pDevice ? pDevice->GetCaps().iMaxRenderSamples : 0;
    // An option of zero means the surface's size, and a larger one is held to the device's limit:
    // 4096 on a device with a limit of 2048 becomes 2048.
    iOffscreenWidth = uint16(iOffscreenWidthOption ? (iOffscreenWidthOption < maxSize ? iOffscreenWidthOption : maxSize) : iSurfaceWidth);
    iOffscreenHeight = uint16(iOffscreenHeightOption ? (iOffscreenHeightOption < maxSize ? iOffscreenHeightOption : maxSize) : iSurfaceHeight);
    iAntialiasingSampleCount =
        uint8(iAntialiasingSampleCountOption ? (iAntialiasingSampleCountOption < maxSamples ? iAntialiasingSampleCountOption : maxSamples) : 0);
    // A screen on its side exchanges the buffer's sides.
    if (pDevice && pDevice->GetScreenRotation() % 180 >= 1)
        std::swap(iOffscreenWidth, iOffscreenHeight);
    if (requested)
        Log::MessageF(LogCategory::kRendering, "Enabled offscreen rendering : %dx%d (%d)", int(iOffscreenWidth),
                      int(iOffscreenHeight), int(iAntialiasingSampleCount ? iAntialiasingSampleCount : 1));
    // The resources in place may have been made for another size, and the creating functions would
    // keep them, so they are dropped first.
    if (iOffscreenWidth != iSurfaceWidth || iOffscreenHeight != iSurfaceHeight)
    {
        ReleaseOffscreenResources(false);
        ReleaseOffscreenResources(true);
    }
    // When the sizes are equal the buffers are made here. After the rebuild above they already
    // exist, and these calls return at once.
    if (bOffscreenRendering)
        bOffscreenRendering = CheckCreateOffscreenBuffer(0) && CheckCreateOffscreenBuffer(1);
    return bOffscreenRendering;
}

// Chooses where the view is drawn and records it in kPostOffscreenBound. The flag is cleared
// first, so each early return means that the view goes to the surface.
void GFXRenderTarget::BeginOffscreenView()
{
    using namespace RenderTargetOffscreen;
    iPostFlags &= ~kPostOffscreenBound;
    // The two options count only when offscreen rendering was asked for; otherwise both settings
    // follow the current state.
    bBlitToScreen = bOffscreenRequested ? bBlitToScreenOption : bOffscreenRendering;
    bRetainedBacking = bOffscreenRequested ? bRetainedBackingOption : bOffscreenRendering;
    // Filtering is wanted when the buffer has more pixels than the surface along either side,
    // since the image is then shrunk.
    bFilteredBlit = iOffscreenWidth > iSurfaceWidth || iOffscreenHeight > iSurfaceHeight;
    if (!pDevice)
        return;
    if (bOffscreenRendering)
        iCurrentOffscreenBuffer = 0;
    else
    {
        // A lone image effect reads the view from offscreen buffer 0 instead of a surface copy.
        uint32 alone = 0;
        for (const uint32 effect : kLoneImageEffects)
            alone += aEffectEnabled[effect] ? 1 : 0;
        for (const uint32 effect : kNotAloneEffects)
            if (aEffectEnabled[effect])
                return;
        // Exactly one lone effect may be on. Effect 4 by itself uses buffer 0, while 4 with 7, or
        // 4 with 1, keeps the view on the surface.
        if (alone != 1 || !IsPostProcessingReady() || !pDevice->GetCaps().bNonPowerOfTwoTextures || !CheckCreateOffscreenBuffer(0))
            return;
    }
    if (!pDevice->EnableOffscreenFramebuffer(aOffscreenFramebuffers[0]))
        return;
    pDevice->Clear({.bColor = true, .bDepth = true, .bStencil = true, .iColor = pDevice->GetDefaultClearColor()});
    // Set only once the buffer is bound and cleared, so the flag never promises a view that is not
    // there.
    iPostFlags |= kPostOffscreenBound;
}

// Gives effects an image of the scene so far that they can read while they draw. Null means the
// copy failed, and the effect has no input.
GFXTexture* GFXRenderTarget::GetOffscreenColorTexture(bool force)
{
    if (bOffscreenRendering)
    {
        // The image being drawn cannot be read at the same time, so it is copied into the other
        // buffer: 1 when 0 is current, and 0 when 1 is. This copy is made on each call, whatever
        // force says.
        const uint32 other = 1u - iCurrentOffscreenBuffer;
        GFXTexture* texture = aOffscreenColorTextures[other];
        return texture && CopyToTexture(*texture) ? texture : nullptr;
    }
    if (!CheckCreateOffscreenColorTexture(0))
        return nullptr;
    // On the surface one copy serves several effects until the flag is cleared; force asks for a
    // fresh one.
    if (force || !(iPostFlags & kPostColorCopyValid))
    {
        if (!CopyToTexture(*aOffscreenColorTextures[0]))
            return nullptr;
        iPostFlags |= kPostColorCopyValid;
    }
    return aOffscreenColorTextures[0];
}

GFXTexture* GFXRenderTarget::GetOffscreenDepthTexture() const
{
    GFXTexture* depth = bOffscreenRendering ? aOffscreenDepthTextures[iCurrentOffscreenBuffer] : nullptr;
    // Antialiased buffers keep their depth in a render buffer, which cannot be sampled, so the
    // answer for them is null.
    return depth && depth->GetDeviceObject().iKind == GFXTextureObject::kKindTexture ? depth : nullptr;
}

bool GFXRenderTarget::DrawColorTextureToTarget()
{
    GFXTexture* color = aOffscreenColorTextures[0];
    // The readiness test comes first because it also checks pDevice, which is used right after it.
    if (!IsPostProcessingReady() || !color || !pDevice->BeginPostProcessPass())
        return false;
    const bool drawn = pDevice->DrawFullScreenTexture(color, 0, true);
    // A pass that was begun is ended even if the drawing failed.
    pDevice->EndPostProcessPass();
    return drawn;
}

// Brings the number of backing images to the option: surplus ones go from the end, missing ones
// are added. Offscreen buffer 0 must exist before any are added, as they all share its depth.
bool GFXRenderTarget::UpdateRetainedBackingTextures()
{
    while (iBackingTextureCount > iBackingTextureCountOption)
        ReleaseBackingIndex(--iBackingTextureCount);
    if (iBackingTextureCount < iBackingTextureCountOption)
    {
        for (uint32 index = iBackingTextureCount; index < iBackingTextureCountOption; ++index)
        {
            if (!pDevice || !MakeColorTexture(aBackingColorTextures[index], GetWorkWidth(), GetWorkHeight(), false) ||
                !MakeFramebuffer(aBackingFramebuffers[index], false, aBackingColorTextures[index], aOffscreenDepthTextures[0]))
            {
                // A failure drops the whole set, older images included. Going from 1 to 3 and
                // failing at index 2 releases 0, 1 and 2.
                for (uint32 made = 0; made <= index; ++made)
                    ReleaseBackingIndex(made);
                iBackingTextureCount = 0;
                return false;
            }
        }
        iBackingTextureCount = iBackingTextureCountOption;
        Log::MessageF(LogCategory::kRendering, "Created %d offscreen backing textures", int(iBackingTextureCount));
    }
    if (iBackingTextureCount)
    {
        // After shrinking from 3 images to 2, an index of 2 is pulled back to 1. The test for a
        // count above zero keeps this subtraction from wrapping round to 255.
        const uint8 last = uint8(iBackingTextureCount - 1);
        iBackingWriteIndex = iBackingWriteIndex < last ? iBackingWriteIndex : last;
        iBackingReadIndex = iBackingReadIndex < last ? iBackingReadIndex : last;
    }
    return true;
}

GFXTexture* GFXRenderTarget::GetRetainedBackingTexture() const
{
    return bOffscreenRendering && bRetainedBacking ? aBackingColorTextures[iBackingReadIndex] : nullptr;
}

// Makes the image just written the one to read and moves the writing on. With three images the
// write index runs 0, 1, 2, 0. A single image has no other to change places with, so its indices
// stay put.
void GFXRenderTarget::AdvanceRetainedBacking()
{
    if (!bOffscreenRendering || !bRetainedBacking || iBackingTextureCount < 2)
        return;
    iBackingReadIndex = iBackingWriteIndex;
    iBackingWriteIndex = uint8((iBackingWriteIndex + 1) % iBackingTextureCount);
}
}
