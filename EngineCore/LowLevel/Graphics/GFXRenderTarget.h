#pragma once

#include "EngineCore/LowLevel/Foundation/Matrix44.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/RefCounter.h"

namespace Quorin::EngineCore
{
class Buffer;
struct GFXPixelBlock;
class GFXDeviceContext;
class GFXTexture;
struct GFXTextureObject;
class Resource;

// A surface that views are drawn into: the window's main target, or an offscreen one. Its viewport
// is where the next view goes; its switches are the offscreen, bloom, retained-backing and
// antialiasing settings that the engine options write.
class GFXRenderTarget : public TaggedObject<kMemoryTagNone>, public RefCounter
{
public:
    GFXRenderTarget() = default;

    void Release() override;

    // The render state of a device window; null for other targets. The device that made the window
    // owns it and takes it back when it shuts down.
    void SetContext(GFXDeviceContext* context) { pContext = context; }
    GFXDeviceContext* GetContext() const { return pContext; }
    // The window's place and kind, as the device was initialised with them.
    void SetWindow(uint16 x, uint16 y, bool fullscreen, bool secondFlag);
    uint16 GetOriginX() const { return iOriginX; }
    uint16 GetOriginY() const { return iOriginY; }
    bool IsFullscreen() const { return bFullscreen; }
    bool GetSecondWindowFlag() const { return bSecondWindowFlag; }
    // Pixels of the surface drawn into.
    void SetSurfaceSize(uint16 width, uint16 height)
    {
        iSurfaceWidth = width;
        iSurfaceHeight = height;
    }
    uint16 GetSurfaceWidth() const { return iSurfaceWidth; }
    uint16 GetSurfaceHeight() const { return iSurfaceHeight; }

    // Where a window's target sits in its window, changed only for a target with a window (whose
    // surface backs it). Always true.
    bool SetOffset(uint16 x, uint16 y);
    // A window's new size: its offscreen resources are released so that they are made again at it.
    // False for a target without a window or at that size already.
    bool SetSize(uint16 width, uint16 height);

    // Nothing to reset on this host: 0.
    uint32 ResetPlatformResources() { return 0; }
    // Back to drawing straight into the surface: offscreen rendering and its post-processing off.
    void ReleaseOffscreenResources();

    // x, y, width and height as fractions of the target.
    void SetViewport(const float viewport[4]);
    const float* GetViewport() const { return aViewport; }
    // The viewport's height over its width in pixels, divided by the device's pixel aspect ratio when
    // that is positive: what a camera projects with. False, `aspect` untouched, without a surface or
    // for a viewport narrower than a thousandth.
    bool ComputeViewAspectRatio(float pixelAspectRatio, float& aspect) const;

    void SetBloomEnabled(bool enabled) { bBloomEnabled = enabled; }
    bool IsBloomEnabled() const { return bBloomEnabled; }

    // Offscreen rendering draws into a buffer of the offscreen size, then onto the window.
    void SetOffscreenRenderingEnabled(bool enabled) { bOffscreenRendering = enabled; }
    bool IsOffscreenRenderingEnabled() const { return bOffscreenRendering; }
    void SetOffscreenBufferWidth(uint16 width) { iOffscreenWidth = width; }
    void SetOffscreenBufferHeight(uint16 height) { iOffscreenHeight = height; }
    uint16 GetOffscreenBufferWidth() const { return iOffscreenWidth; }
    uint16 GetOffscreenBufferHeight() const { return iOffscreenHeight; }
    void SetBlitToScreen(bool blit) { bBlitToScreen = blit; }
    bool IsBlitToScreen() const { return bBlitToScreen; }

    void SetRetainedBacking(bool enabled, uint8 mode)
    {
        bRetainedBacking = enabled;
        iRetainedBackingMode = mode;
    }
    bool IsRetainedBacking() const { return bRetainedBacking; }
    uint8 GetRetainedBackingMode() const { return iRetainedBackingMode; }
    void SetAntialiasingSampleCount(uint8 count) { iAntialiasingSampleCount = count; }
    uint8 GetAntialiasingSampleCount() const { return iAntialiasingSampleCount; }

    // Kept for the hosts whose drivers filter the final image; nothing to do on this one.
    void ApplyAntialiasingFilter() {}
    // The frame-end step of the retained-backing textures, which arrive with offscreen rendering.
    void AdvanceRetainedBacking() {}

    // The post effects of the view being drawn, as the renderer sets them before the view: which are
    // on and their parameters. An effect that is off keeps its parameters.
    static constexpr uint32 kEffectCount = 18;
    static constexpr uint32 kEffectParameterCount = 85;
    void EnableEffect(uint32 effect, bool enabled)
    {
        if (effect < kEffectCount)
            aEffectEnabled[effect] = enabled;
    }
    bool IsEffectEnabled(uint32 effect) const { return effect < kEffectCount && aEffectEnabled[effect]; }
    void SetEffectParameter(uint32 index, float value)
    {
        if (index < kEffectParameterCount)
            aEffectParameters[index] = value;
    }
    float GetEffectParameter(uint32 index) const { return index < kEffectParameterCount ? aEffectParameters[index] : 0.0f; }
    // The resources the effects read, each held with one reference; null drops it.
    void SetDistortionTexture(Resource* texture);
    Resource* GetDistortionTexture() const { return pDistortionTexture; }
    void SetClearDistortionMesh(Resource* mesh);
    Resource* GetClearDistortionMesh() const { return pClearDistortionMesh; }
    void SetColorGradingTextures(Resource* current, Resource* previous);
    Resource* GetColorGradingTexture(uint32 index) const { return index < 2 ? apColorGradingTextures[index] : nullptr; }
    void SetViewProjection(const Matrix44& viewProjection) { oViewProjection = viewProjection; }
    const Matrix44& GetViewProjection() const { return oViewProjection; }
    void SetProjection(const Matrix44& projection) { oProjection = projection; }
    const Matrix44& GetProjection() const { return oProjection; }

    // How the device that draws into the target reads its pixels back: it fills `block` with the
    // whole target, the bytes kept in `storage` or in its own memory until its next call.
    using ReadPixelsFunction = bool (*)(const GFXRenderTarget& target, Buffer& storage, GFXPixelBlock& block, void* userData);
    void SetReadPixelsFunction(ReadPixelsFunction function, void* userData)
    {
        pfnReadPixels = function;
        pReadPixelsUserData = userData;
    }
    // False when no device reads the target or the read fails.
    bool CopyToPixelBuffer(Buffer& storage, GFXPixelBlock& block) const;

    // How the device copies the target's pixels, from its bottom-left corner, into a texture.
    using CopyToTextureFunction = bool (*)(const GFXRenderTarget& target, const GFXTextureObject& texture, void* userData);
    void SetCopyToTextureFunction(CopyToTextureFunction function, void* userData)
    {
        pfnCopyToTexture = function;
        pCopyToTextureUserData = userData;
    }
    // The target's current contents into the texture (the part of the target the texture covers);
    // false without a device, a texture object, or when the copy fails.
    bool CopyToTexture(const GFXTexture& texture) const;

private:
    ~GFXRenderTarget() override;

    GFXDeviceContext* pContext = nullptr;
    uint16 iOriginX = 0;
    uint16 iOriginY = 0;
    bool bFullscreen = false;
    bool bSecondWindowFlag = false;
    uint16 iSurfaceWidth = 0;
    uint16 iSurfaceHeight = 0;
    float aViewport[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    bool bBloomEnabled = false;
    bool bOffscreenRendering = false;
    uint16 iOffscreenWidth = 0;
    uint16 iOffscreenHeight = 0;
    bool bBlitToScreen = false;
    bool bRetainedBacking = false;
    uint8 iRetainedBackingMode = 0;
    uint8 iAntialiasingSampleCount = 0;
    ReadPixelsFunction pfnReadPixels = nullptr;
    void* pReadPixelsUserData = nullptr;
    CopyToTextureFunction pfnCopyToTexture = nullptr;
    void* pCopyToTextureUserData = nullptr;
    bool aEffectEnabled[kEffectCount] = {};
    float aEffectParameters[kEffectParameterCount] = {};
    Resource* pDistortionTexture = nullptr;
    Resource* pClearDistortionMesh = nullptr;
    Resource* apColorGradingTextures[2] = {};
    Matrix44 oViewProjection;
    Matrix44 oProjection;
};
}
