#pragma once

#include "EngineCore/LowLevel/Foundation/Matrix44.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/RefCounter.h"

namespace Quorin::EngineCore
{
class Buffer;
class GFXDevice;
struct GFXPixelBlock;
class GFXPixelBuffer;
class GFXDeviceContext;
class GFXTexture;
class GFXVertexBuffer;
struct GFXTextureObject;
class Resource;

// A surface that views are drawn into: the window's main target, or an offscreen one. Its viewport
// is where the next view goes. It carries the offscreen rendering of its views (colour and depth
// buffers that a view is drawn into instead of the surface, copies of the frame that other passes
// read, the work textures of the post effects and the retained backing ring of the last frames) and
// runs the post effects the renderer switched on for the view. The offscreen and post-processing
// operations live with the device that draws them (`GFXDevice/`).
class GFXRenderTarget : public TaggedObject<kMemoryTagNone>, public RefCounter
{
public:
    GFXRenderTarget() = default;

    void Release() override;

    // The render state of a device window; null for other targets. The device that made the window
    // owns it and takes it back when it shuts down.
    void SetContext(GFXDeviceContext* context) { pContext = context; }
    [[nodiscard]] GFXDeviceContext* GetContext() const { return pContext; }
    // The window's place and kind, as the device was initialised with them.
    void SetWindow(uint16 x, uint16 y, bool fullscreen, bool secondFlag);
    [[nodiscard]] uint16 GetOriginX() const { return iOriginX; }
    [[nodiscard]] uint16 GetOriginY() const { return iOriginY; }
    [[nodiscard]] bool IsFullscreen() const { return bFullscreen; }
    [[nodiscard]] bool GetSecondWindowFlag() const { return bSecondWindowFlag; }
    // Pixels of the surface drawn into.
    void SetSurfaceSize(uint16 width, uint16 height)
    {
        iSurfaceWidth = width;
        iSurfaceHeight = height;
    }
    [[nodiscard]] uint16 GetSurfaceWidth() const { return iSurfaceWidth; }
    [[nodiscard]] uint16 GetSurfaceHeight() const { return iSurfaceHeight; }

    // The device that draws into the target and makes its offscreen resources; set with the window.
    void SetDevice(GFXDevice* device) { pDevice = device; }
    [[nodiscard]] GFXDevice* GetDevice() const { return pDevice; }

    // Where a window's target sits in its window, changed only for a target with a window (whose
    // surface backs it). Always true.
    bool SetOffset(uint16 x, uint16 y);
    // A window's new size: its offscreen resources are released and made again at it. False for a
    // target without a window or at that size already.
    bool SetSize(uint16 width, uint16 height);

    // Nothing to reset on this host: 0.
    uint32 ResetPlatformResources() { return 0; }
    // Back to no offscreen resources: every buffer, work texture, framebuffer and backing texture is
    // destroyed, the restart flags set and the copies invalid; with `recreate`, the effects the
    // device can draw become supported again (and the offscreen buffers are made again where
    // offscreen rendering stays on). False without framebuffers, for a surface narrower or lower
    // than 16 pixels, or without `recreate`.
    bool ReleaseOffscreenResources(bool recreate);

    // x, y, width and height as fractions of the target.
    void SetViewport(const float viewport[4]);
    [[nodiscard]] const float* GetViewport() const { return aViewport; }
    // The viewport's height over its width in pixels, divided by the device's pixel aspect ratio when
    // that is positive: what a camera projects with. False, `aspect` untouched, without a surface or
    // for a viewport narrower than a thousandth.
    [[nodiscard]] bool ComputeViewAspectRatio(float pixelAspectRatio, float& aspect) const;

    // The engine options' settings; they act when offscreen rendering is next switched and per view.
    // "kOptionBloomFilterQuality" not 0: bloom reduces the image twice before its bright pass.
    void SetBloomEnabled(bool enabled) { bBloomFilterQuality = enabled; }
    [[nodiscard]] bool IsBloomEnabled() const { return bBloomFilterQuality; }
    void SetOffscreenBufferWidth(uint16 width) { iOffscreenWidthOption = width; }
    void SetOffscreenBufferHeight(uint16 height) { iOffscreenHeightOption = height; }
    [[nodiscard]] uint16 GetOffscreenBufferWidth() const { return iOffscreenWidthOption; }
    [[nodiscard]] uint16 GetOffscreenBufferHeight() const { return iOffscreenHeightOption; }
    void SetBlitToScreen(bool blit) { bBlitToScreenOption = blit; }
    [[nodiscard]] bool IsBlitToScreen() const { return bBlitToScreenOption; }
    // `count` backing textures, 0 to 4.
    void SetRetainedBacking(bool enabled, uint8 count)
    {
        bRetainedBackingOption = enabled;
        iBackingTextureCountOption = count;
    }
    [[nodiscard]] bool IsRetainedBacking() const { return bRetainedBackingOption; }
    [[nodiscard]] uint8 GetRetainedBackingMode() const { return iBackingTextureCountOption; }
    void SetAntialiasingSampleCount(uint8 count) { iAntialiasingSampleCountOption = count; }
    [[nodiscard]] uint8 GetAntialiasingSampleCount() const { return iAntialiasingSampleCountOption; }

    // The device can draw views into textures: a surface, framebuffers, render-target formats and
    // textures of any size.
    [[nodiscard]] bool CanUseOffscreenRendering() const;
    // Views drawn into the offscreen buffers (of the size options, within the device's limits, turned
    // with the screen) instead of the surface. True when it is on afterwards.
    bool SetOffscreenRenderingEnabled(bool enabled);
    [[nodiscard]] bool IsOffscreenRenderingEnabled() const { return bOffscreenRendering; }
    // The size of the offscreen buffers in use.
    [[nodiscard]] uint16 GetOffscreenWidth() const { return iOffscreenWidth; }
    [[nodiscard]] uint16 GetOffscreenHeight() const { return iOffscreenHeight; }

    // Kept for the hosts whose drivers filter the final image; nothing to do on this one.
    void ApplyAntialiasingFilter() {}

    // The view's start, after the renderer set its effects: the view goes into offscreen buffer 0
    // when offscreen rendering is on, or when a lone image effect can then read it without a copy.
    void BeginOffscreenView();
    // The frame as a texture for passes and materials that read it: with offscreen rendering the
    // buffer being drawn, copied into the other one; otherwise the surface, copied into offscreen
    // colour 0 once a frame unless `force`. Null when the copy fails.
    [[nodiscard]] GFXTexture* GetOffscreenColorTexture(bool force);
    // The depth of the view as a texture (soft particles, depth passes): the offscreen buffer's own
    // depth while offscreen rendering draws into a sampled depth texture; null otherwise, as depth
    // cannot be copied out of a surface here.
    [[nodiscard]] GFXTexture* GetOffscreenDepthTexture() const;
    // The reduced-resolution passes' quarter-size target and texture, made on first need.
    [[nodiscard]] uint32 GetQuarterBlurFramebuffer();
    [[nodiscard]] GFXTexture* GetQuarterBlurTexture();
    // Offscreen colour 0 over the current target in one full-screen pass; false when not drawn.
    bool DrawColorTextureToTarget();
    // Called inside the post chain, after the colour effects and before the distortion meshes.
    using PostRenderCallback = void (*)(void* data);
    void SetPostRenderCallback(PostRenderCallback callback, void* data)
    {
        pPostRenderCallback = callback;
        pPostRenderCallbackData = data;
    }
    // After the opaque objects of a main view: the effects that read the opaque scene's depth. True.
    bool RenderScenePostEffects();
    // The effects of the view, in their fixed order, onto the surface; with offscreen rendering and no
    // effect drawing last, the frame is blitted and written into the retained backing ring.
    bool RenderPostProcessChain();

    // The retained backing ring: as many textures of the frame as the option asks for, the one
    // written this frame and the one to read.
    bool UpdateRetainedBackingTextures();
    // The backing texture to read, while offscreen rendering and retained backing are on; else null.
    [[nodiscard]] GFXTexture* GetRetainedBackingTexture() const;
    // Once a frame, after every view: the texture just written becomes the one to read.
    void AdvanceRetainedBacking();
    [[nodiscard]] uint8 GetBackingTextureCount() const { return iBackingTextureCount; }
    [[nodiscard]] uint8 GetBackingWriteIndex() const { return iBackingWriteIndex; }
    [[nodiscard]] uint8 GetBackingReadIndex() const { return iBackingReadIndex; }

    // Effects by index: 0 bloom, 1 colour levels, 2 colour saturation, 3 motion blur by accumulation,
    // 4 monochrome, 5 depth blur, 6 ambient occlusion, 7 wave distortion, 8 depth colour, 9 contrast,
    // 10 velocity blur, 11 distortion map, 12 and 13 distortion meshes, 14 gamma, 15 colour grading,
    // 16 lens distortion, 17 chromatic aberration.
    static constexpr uint32 kEffectCount = 18;
    static constexpr uint32 kEffectParameterCount = 85;
    // The state bits of the frame: the restarts of the effects that blend with earlier frames, the
    // copies valid this frame, and the view drawn into offscreen buffer 0.
    static constexpr uint32 kPostAccumulationRestart = 0x01;
    static constexpr uint32 kPostBloomRestart = 0x02;
    static constexpr uint32 kPostColorCopyValid = 0x04;
    static constexpr uint32 kPostDepthCopyValid = 0x08;
    static constexpr uint32 kPostReserved = 0x10;
    static constexpr uint32 kPostOffscreenBound = 0x20;
    static constexpr uint32 kPostVelocityRestart = 0x40;
    [[nodiscard]] uint32 GetPostFlags() const { return iPostFlags; }
    // An effect is on only where it is supported; an effect this device needs OpenGL ES 2.0 for is
    // refused with a log line the first time it is asked for.
    void EnableEffect(uint32 effect, bool enabled);
    [[nodiscard]] bool IsEffectEnabled(uint32 effect) const { return effect < kEffectCount && aEffectEnabled[effect]; }
    [[nodiscard]] bool IsEffectSupported(uint32 effect) const { return effect < kEffectCount && aEffectSupported[effect]; }
    void SetEffectParameter(uint32 index, float value)
    {
        if (index < kEffectParameterCount)
            aEffectParameters[index] = value;
    }
    [[nodiscard]] float GetEffectParameter(uint32 index) const { return index < kEffectParameterCount ? aEffectParameters[index] : 0.0f; }
    // The resources the effects read, each held with one reference; null drops it.
    void SetDistortionTexture(Resource* texture);
    [[nodiscard]] Resource* GetDistortionTexture() const { return pDistortionTexture; }
    // Effect 12's mesh: positions in the unit square, texture coordinates where the frame is sampled.
    void SetDistortionMesh(GFXVertexBuffer* vertices);
    void SetClearDistortionMesh(Resource* mesh);
    [[nodiscard]] Resource* GetClearDistortionMesh() const { return pClearDistortionMesh; }
    void SetColorGradingTextures(Resource* current, Resource* previous);
    [[nodiscard]] Resource* GetColorGradingTexture(uint32 index) const { return index < 2 ? apColorGradingTextures[index] : nullptr; }
    void SetViewProjection(const Matrix44& viewProjection) { oViewProjection = viewProjection; }
    [[nodiscard]] const Matrix44& GetViewProjection() const { return oViewProjection; }
    void SetProjection(const Matrix44& projection) { oProjection = projection; }
    [[nodiscard]] const Matrix44& GetProjection() const { return oProjection; }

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
    // Reads a rectangle, cut at the surface's edges, into `buffer` through the device that draws the
    // target, bottom row first; false without a buffer or a device, or when the device cannot read
    // the buffer's format.
    bool ReadPixels(GFXPixelBuffer* buffer, uint16 x, uint16 y, uint16 width, uint16 height) const;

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

    // The work size: the offscreen buffers' while offscreen rendering is on, else the surface's.
    [[nodiscard]] uint16 GetWorkWidth() const { return bOffscreenRendering ? iOffscreenWidth : iSurfaceWidth; }
    [[nodiscard]] uint16 GetWorkHeight() const { return bOffscreenRendering ? iOffscreenHeight : iSurfaceHeight; }
    // Full-screen passes can run: a device with framebuffers.
    [[nodiscard]] bool IsPostProcessingReady() const;
    // Temporary textures of the factory, one level: a 32-bit (or, on a 16-bit surface, 24-bit)
    // colour render texture, and a depth texture sampled or only attached.
    bool MakeColorTexture(GFXTexture*& slot, uint32 width, uint32 height, bool surfaceDepth) const;
    bool MakeDepthTexture(GFXTexture*& slot, uint32 width, uint32 height, bool sampled, uint32 samples) const;
    bool MakeFramebuffer(uint32& handle, bool offscreen, const GFXTexture* color, const GFXTexture* depth) const;
    // Offscreen buffer `index` (colour, depth, framebuffer), cleared once when made.
    bool CheckCreateOffscreenBuffer(uint32 index);
    bool CheckCreateOffscreenColorTexture(uint32 index);
    // The blur set of a half, a quarter and a sixteenth; made when one of its framebuffers could be.
    bool CheckCreateBlurTextures();
    bool CheckCreateQuarterFramebuffer();
    bool CheckCreateAccumulation();
    void ReleaseBackingIndex(uint32 index);
    void ReleaseAllResources();

    // The chain's pieces.
    [[nodiscard]] uint32 FindLastEffect() const;
    // The shared shape of the image effects: the frame as the source (the surface copied into colour
    // 0, or the offscreen buffer being drawn, the index flipped), `draw` over the target or the other
    // buffer, or onto the surface when `last`.
    template <typename Draw>
    void RunImageEffect(bool last, Draw draw);
    // Offscreen colour 0 holding this frame, the surface copied into it first unless it holds it
    // already; null when it cannot be had.
    [[nodiscard]] GFXTexture* TakeColorCopy();
    // `draw` over the current target from that copy.
    template <typename Draw>
    void RunOnColorCopy(Draw draw);
    void RunColorLevels();
    void RunColorSaturation();
    void RunBloom(bool last);
    // Where drawing into other framebuffers disturbs the target, bloom works with the whole target as
    // viewport; true when that is so for a viewport that is not whole.
    [[nodiscard]] bool IsBloomDisturbingTarget() const;
    template <typename Work>
    void WithWholeViewport(Work work);
    void RunAccumulation(bool last);
    void RunColorGrading(bool last);
    void RunFinalCopy();
    // One pass frame over what is bound, or into a render-texture framebuffer (skipped when it cannot
    // be bound).
    template <typename Draw>
    bool DrawPass(Draw draw);
    template <typename Draw>
    bool DrawIntoFramebuffer(uint32 framebuffer, Draw draw);

    GFXDeviceContext* pContext = nullptr;
    GFXDevice* pDevice = nullptr;
    uint16 iOriginX = 0;
    uint16 iOriginY = 0;
    bool bFullscreen = false;
    bool bSecondWindowFlag = false;
    uint16 iSurfaceWidth = 0;
    uint16 iSurfaceHeight = 0;
    float aViewport[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    ReadPixelsFunction pfnReadPixels = nullptr;
    void* pReadPixelsUserData = nullptr;
    CopyToTextureFunction pfnCopyToTexture = nullptr;
    void* pCopyToTextureUserData = nullptr;

    uint32 iPostFlags = kPostAccumulationRestart | kPostBloomRestart;
    GFXTexture* aOffscreenColorTextures[2] = {};
    GFXTexture* aOffscreenDepthTextures[2] = {};
    // The quarter colour holds the previous bloom image.
    GFXTexture* pQuarterColorTexture = nullptr;
    uint32 iQuarterFramebuffer = 0;
    uint32 aOffscreenFramebuffers[2] = {};
    // Two of a half, two of a quarter, two of a sixteenth; their depths one a size.
    GFXTexture* aBlurColorTextures[6] = {};
    GFXTexture* aBlurDepthTextures[3] = {};
    uint32 aBlurFramebuffers[6] = {};
    Resource* pDistortionTexture = nullptr;
    GFXVertexBuffer* pDistortionMesh = nullptr;
    Resource* pClearDistortionMesh = nullptr;
    Resource* apColorGradingTextures[2] = {};
    GFXTexture* pAccumulationTexture = nullptr;
    uint32 iAccumulationFramebuffer = 0;
    Matrix44 oViewProjection;
    Matrix44 oProjection;
    bool aEffectSupported[kEffectCount] = {false, true, true};
    bool aEffectEnabled[kEffectCount] = {};
    // The effects already refused with a log line.
    uint32 iRefusedEffects = 0;
    float aEffectParameters[kEffectParameterCount] = {};
    PostRenderCallback pPostRenderCallback = nullptr;
    void* pPostRenderCallbackData = nullptr;
    static constexpr uint32 kMaxBackingTextures = 4;
    uint32 aBackingFramebuffers[kMaxBackingTextures] = {};
    GFXTexture* aBackingColorTextures[kMaxBackingTextures] = {};
    uint16 iOffscreenWidthOption = 0;
    uint16 iOffscreenHeightOption = 0;
    uint16 iOffscreenWidth = 0;
    uint16 iOffscreenHeight = 0;
    uint8 iAntialiasingSampleCountOption = 0;
    uint8 iAntialiasingSampleCount = 0;
    bool bBlitToScreenOption = false;
    bool bRetainedBackingOption = false;
    bool bOffscreenRequested = false;
    bool bBlitToScreen = false;
    bool bFilteredBlit = false;
    bool bRetainedBacking = false;
    uint8 iBackingTextureCountOption = 0;
    uint8 iBackingTextureCount = 0;
    uint8 iBackingWriteIndex = 0;
    uint8 iBackingReadIndex = 0;
    bool bOffscreenRendering = false;
    uint8 iCurrentOffscreenBuffer = 0;
    bool bBloomFilterQuality = true;
};
}
