/*
 * Runs a render target's full-screen effects in a fixed order, switched by aEffectEnabled and
 * tuned by aEffectParameters. With offscreen rendering, an image effect reads the buffer drawn so
 * far and draws into the other, iCurrentOffscreenBuffer naming the current one. Otherwise it reads
 * a copy of the frame in buffer 0 and draws onto the surface. FindLastEffect picks the effect that
 * draws straight onto the surface; when it finds none, RunFinalCopy does the blit and the backing
 * copy. iPostFlags carries state between passes and frames, such as whether the colour copy still
 * matches or bloom must start afresh.
 */
#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <cmath>

namespace Quorin::EngineCore
{
// Named, not anonymous: the unity build puts neighbouring files in one unit.
namespace RenderTargetPostChain
{
// Equal to no effect number, so with this value every `last == n` test fails and the effects stay
// in the offscreen buffers until RunFinalCopy.
constexpr uint32 kNoLastEffect = GFXRenderTarget::kEffectCount;
// Without a later effect to draw it onto the surface, the first enabled of these is drawn last.
constexpr uint32 kLastEffectOrder[] = {13, 12, 3, 14, 17, 15, 4, 9, 0, 11, 7};
// For leaving a framebuffer whose colour alone is read afterwards: the passes that follow sample
// its texture, not its depth or stencil.
constexpr uint8 kDiscardDepthStencil = GFXDevice::kDiscardDepth | GFXDevice::kDiscardStencil;
constexpr float kWholeViewport[4] = {0.0f, 0.0f, 1.0f, 1.0f};

// A colour channel already scaled to 0..255, truncated and saturated.
uint32 Byte(float value) { return !(value > 0.0f) ? 0u : (value >= 255.0f ? 255u : uint32(value)); }
// Red lands in the top byte and a fixed alpha of 255 in the lowest. Pack(255, 127.5, 0) gives
// 0xFF7F00FF, as 127.5 is cut to 127. A NaN channel becomes 0, because Byte tests for "not above
// zero".
uint32 Pack(float red, float green, float blue) { return Byte(red) << 24 | Byte(green) << 16 | Byte(blue) << 8 | 0xFF; }

// The passes set their own matrices: the view's come back when the effects are done.
class SavedMatrices
{
public:
    explicit SavedMatrices(GFXDevice& device)
        : oDevice(device), oInputs(device.EditInputDatas()), mView(oInputs.mView), mInverseView(oInputs.mInverseView),
          mProjection(oInputs.mProjection), mModel(oInputs.mModel)
    {
    }
    // Runs on every way out of the owning scope, so an early return still brings the matrices
    // back.
    ~SavedMatrices()
    {
        // The saved inverse goes back with the view, so it need not be computed again.
        oDevice.SetViewMatrix(mView, &mInverseView);
        oInputs.mProjection = mProjection;
        oDevice.SetModelMatrix(mModel, nullptr);
    }
    // A copy would restore the same matrices a second time, at the end of its own scope.
    SavedMatrices(const SavedMatrices&) = delete;
    SavedMatrices& operator=(const SavedMatrices&) = delete;

private:
    GFXDevice& oDevice;
    GFXDevice::InputDatas& oInputs;
    // Members are initialised in the order they are declared. These copies are read through
    // oInputs, so they must stay below it. They are values, not references, because the passes
    // overwrite the originals.
    const Matrix44 mView, mInverseView, mProjection, mModel;
};
}

// Brackets one draw between begin and end. When the pass cannot begin, `draw` is not called and
// there is no end to match; once begun, the pass is ended even if the draw reports failure.
template <typename Draw>
bool GFXRenderTarget::DrawPass(Draw draw)
{
    if (!pDevice->BeginPostProcessPass())
        return false;
    const bool drawn = draw(*pDevice);
    pDevice->EndPostProcessPass();
    return drawn;
}

// Draws one pass into a texture's framebuffer and leaves it again, so that a later pass can sample
// the result. A framebuffer of 0 counts as missing. Nothing is discarded on the way out, and the
// framebuffer is left even when the pass fails.
template <typename Draw>
bool GFXRenderTarget::DrawIntoFramebuffer(uint32 framebuffer, Draw draw)
{
    if (!framebuffer || !pDevice->EnableRenderTextureFramebuffer(framebuffer))
        return false;
    const bool drawn = DrawPass(draw);
    pDevice->DisableRenderTextureFramebuffer(0);
    return drawn;
}

// The result matters only with offscreen rendering: each place that acts on it checks
// bOffscreenRendering first.
uint32 GFXRenderTarget::FindLastEffect() const
{
    // With offscreen rendering the frame still has to reach the blit and the backing ring.
    if (bOffscreenRendering && !(bBlitToScreen && !bRetainedBacking))
        return RenderTargetPostChain::kNoLastEffect;
    // Effect 16 runs after all the others in RenderPostProcessChain, so it wins over the whole
    // list.
    if (aEffectEnabled[16])
        return 16;
    // The list is the run order of RenderPostProcessChain backwards, so moving a pass there means
    // moving it here too. With 7, 9 and 14 enabled the answer is 14. Effects 1 and 2 are left out:
    // they draw over the bound target and swap no buffers.
    for (const uint32 effect : RenderTargetPostChain::kLastEffectOrder)
        if (aEffectEnabled[effect])
            return effect;
    return RenderTargetPostChain::kNoLastEffect;
}

// Gives the frame as a texture that a pass can read while it draws onto the target, since a target
// cannot be sampled while it is drawn to. Returns null when the texture cannot be made or the copy
// fails; callers then skip their pass.
GFXTexture* GFXRenderTarget::TakeColorCopy()
{
    GFXTexture* color = CheckCreateOffscreenColorTexture(0) ? aOffscreenColorTextures[0] : nullptr;
    // A view drawn into buffer 0 for this effect is there already.
    if (!color || (!(iPostFlags & (kPostColorCopyValid | kPostOffscreenBound)) && !CopyToTexture(*color)))
        return nullptr;
    // Set only once the copy has succeeded, so a failed copy is tried again by the next caller.
    iPostFlags |= kPostColorCopyValid;
    return color;
}

template <typename Draw>
void GFXRenderTarget::RunOnColorCopy(Draw draw)
{
    GFXTexture* color = TakeColorCopy();
    if (!color)
        return;
    DrawPass([&](GFXDevice& device) { return draw(device, color); });
    // The pass has just changed the target, so the copy no longer matches it.
    iPostFlags &= ~kPostColorCopyValid;
}

// Runs an effect that reads the whole frame and writes it anew. `draw` gets the device and the
// source texture, and must not assume that the target already holds the frame.
template <typename Draw>
void GFXRenderTarget::RunImageEffect(bool last, Draw draw)
{
    if (!IsPostProcessingReady())
        return;
    // No second buffer takes part here, so `last` has no meaning and the copy is the source.
    if (!bOffscreenRendering)
    {
        RunOnColorCopy(draw);
        return;
    }
    // The buffers swap: the one drawn so far is the source, the other the target (or the surface).
    pDevice->DisableOffscreenFramebuffer(RenderTargetPostChain::kDiscardDepthStencil);
    // The source must be taken before the index flips. Starting from 0, texture 0 is read and
    // framebuffer 1 is drawn; the next effect then reads texture 1 and draws into framebuffer 0.
    GFXTexture* source = aOffscreenColorTextures[iCurrentOffscreenBuffer];
    iCurrentOffscreenBuffer ^= 1;
    // For the last effect no framebuffer is enabled, which is what sends its output to the
    // surface.
    if (!last && !pDevice->EnableOffscreenFramebuffer(aOffscreenFramebuffers[iCurrentOffscreenBuffer]))
        return;
    DrawPass([&](GFXDevice& device) { return draw(device, source); });
}

// Tints by drawing a single colour over the bound target, so it needs neither a source texture nor
// a buffer swap.
void GFXRenderTarget::RunColorLevels()
{
    // f fades between no change and the full channel factor. With f = 0.5 and a channel of 2, the
    // level is 1.5 * 127.5 = 191.25, packed as 191; with f = 0 every channel packs as 127.
    const float f = aEffectParameters[6];
    const auto level = [f](float channel) { return (1.0f - f + f * channel) * 127.5f; };
    const uint32 color = RenderTargetPostChain::Pack(level(aEffectParameters[7]), level(aEffectParameters[8]), level(aEffectParameters[9]));
    // Twice the colour multiplies: 127 leaves the frame as it is.
    DrawPass([color](GFXDevice& device) { return device.DrawFullScreenColor(color, 3, 1.0f); });
}

void GFXRenderTarget::RunColorSaturation()
{
    // Here f scales the colour straight towards black, with no neutral middle as in
    // RunColorLevels: p[10] = 0.5 and a channel of 0.6 give 76.5, packed as 76.
    const float f = aEffectParameters[10] * 255.0f;
    const uint32 color = RenderTargetPostChain::Pack(f * aEffectParameters[11], f * aEffectParameters[12], f * aEffectParameters[13]);
    DrawPass([color](GFXDevice& device) { return device.DrawFullScreenColor(color, 4, 1.0f); });
}

// True only when the device reports that framebuffers disturb the target and the viewport covers
// less or more than the whole of it. A viewport of {0, 0, 0.5, 1} differs in its third value and
// counts; differences below 1e-6 do not.
bool GFXRenderTarget::IsBloomDisturbingTarget() const
{
    if (!pDevice->GetCaps().bFramebuffersDisturbTarget)
        return false;
    for (uint32 i = 0; i < 4; ++i)
        if (std::fabs(aViewport[i] - RenderTargetPostChain::kWholeViewport[i]) >= 1e-6f)
            return true;
    return false;
}

template <typename Work>
void GFXRenderTarget::WithWholeViewport(Work work)
{
    // Copied by value, so the viewport can be put back after SetViewport has replaced it.
    const float kept[4] = {aViewport[0], aViewport[1], aViewport[2], aViewport[3]};
    SetViewport(RenderTargetPostChain::kWholeViewport);
    work();
    SetViewport(kept);
}

// Takes the bright parts of the frame into blur image 2 and a further version into image 4, blurs
// both, mixes them into the quarter image, and lays that over the source. It does not use
// RunImageEffect because many framebuffers are bound between leaving the source buffer and drawing
// the result.
void GFXRenderTarget::RunBloom(bool last)
{
    using namespace RenderTargetPostChain;
    const float* p = aEffectParameters;
    // The previous bloom counts only when bloom drew the frame before.
    const float accumulation = (iPostFlags & kPostBloomRestart) ? 0.0f : p[5];
    // Cleared only after the accumulation was chosen, and before the disturbed case below may set
    // it again for the next frame.
    iPostFlags &= ~kPostBloomRestart;
    GFXTexture* source = nullptr;
    if (bOffscreenRendering)
    {
        // The source buffer has to be left before its texture can be sampled by the first bloom
        // pass.
        pDevice->DisableOffscreenFramebuffer(kDiscardDepthStencil);
        source = aOffscreenColorTextures[iCurrentOffscreenBuffer];
        if (!last)
            iCurrentOffscreenBuffer ^= 1;
    }
    else
    {
        // Without offscreen rendering the copy also serves as the untouched frame for the final
        // combine.
        source = TakeColorCopy();
        if (!source)
            return;
    }
    if (!CheckCreateQuarterFramebuffer())
        return;
    // The blur image starts empty where the passes below leave the outside of the viewport alone; the
    // next frame does not blend with this one.
    const bool disturbing = IsBloomDisturbingTarget();
    if (disturbing)
    {
        WithWholeViewport(
            [this]
            {
                if (pDevice->EnableRenderTextureFramebuffer(aBlurFramebuffers[0]))
                {
                    pDevice->Clear({.bColor = true, .bRefreshViewport = true, .iColor = 0x00000000});
                    pDevice->DisableRenderTextureFramebuffer(0);
                }
            });
        iPostFlags |= kPostBloomRestart;
    }
    GFXTexture* const* blur = aBlurColorTextures;
    GFXTexture* previous = pQuarterColorTexture;
    // A restart or a tiny factor takes the plain bright pass, which does not read the previous
    // bloom at all.
    const bool accumulate = accumulation >= 1e-6f;
    // The better filter shrinks the frame into image 0 before the bright pass; the other runs the
    // bright pass on the source itself. Both leave their results in images 2 and 4, which the blur
    // loop relies on.
    if (bBloomFilterQuality)
    {
        DrawIntoFramebuffer(aBlurFramebuffers[0], [&](GFXDevice& device) { return device.DrawDownscale4(source, true); });
        DrawIntoFramebuffer(aBlurFramebuffers[2],
                            [&](GFXDevice& device)
                            {
                                return accumulate ? device.DrawBloomDownscaleBrightPassAccumulate(blur[0], previous, accumulation, p[1], p[4], true)
                                                  : device.DrawBloomDownscaleBrightPass(blur[0], 0, 1.0f, p[1], p[4], true);
                            });
        DrawIntoFramebuffer(aBlurFramebuffers[4], [&](GFXDevice& device) { return device.DrawDownscale4(blur[2], true); });
    }
    else
    {
        DrawIntoFramebuffer(aBlurFramebuffers[2],
                            [&](GFXDevice& device)
                            {
                                return accumulate ? device.DrawBloomBrightPassAccumulate(source, previous, accumulation, p[1], p[4])
                                                  : device.DrawBloomBrightPass(source, 0, 1.0f, p[1], p[4]);
                            });
        DrawIntoFramebuffer(aBlurFramebuffers[4], [&](GFXDevice& device) { return device.DrawFullScreenTexture(blur[2], 0, true); });
    }
    // The fraction is cut off, so 2.9 means two passes. Zero or less skips the blur and the images
    // are mixed as they are.
    const int32 passes = int32(p[2]);
    for (int32 pass = 0; pass < passes; ++pass)
    {
        // The first pass uses a wider step than the rest: three passes run with 2, 1 and 1.
        const float offset = pass == 0 ? 2.0f : 1.0f;
        // Images 3 and 5 are scratch: the U pass writes there and the V pass writes back. No pass
        // reads the image it draws into, and the result ends in 2 and 4 whatever the number of
        // passes.
        DrawIntoFramebuffer(aBlurFramebuffers[3], [&](GFXDevice& device) { return device.DrawSeparableBlurPassU(blur[2], 0, 1.0f, offset); });
        DrawIntoFramebuffer(aBlurFramebuffers[2], [&](GFXDevice& device) { return device.DrawSeparableBlurPassV(blur[3], 0, 1.0f, offset); });
        DrawIntoFramebuffer(aBlurFramebuffers[5], [&](GFXDevice& device) { return device.DrawSeparableBlurPassU(blur[4], 0, 1.0f, offset); });
        DrawIntoFramebuffer(aBlurFramebuffers[4], [&](GFXDevice& device) { return device.DrawSeparableBlurPassV(blur[5], 0, 1.0f, offset); });
    }
    // The quarter image is also next frame's previous bloom.
    DrawIntoFramebuffer(iQuarterFramebuffer,
                        [&](GFXDevice& device)
                        {
                            const bool first = device.DrawTextureWithAlpha(blur[2], 0, 0.5f, true);
                            // Written to the left of `first`, so the second image is drawn even if
                            // the first draw failed.
                            return device.DrawTextureWithAlpha(blur[4], 4, 0.25f, true) && first;
                        });
    if (disturbing)
    {
        // The frame as it was before bloom, back over the whole target.
        WithWholeViewport([this] { DrawColorTextureToTarget(); });
    }
    // The other buffer is bound only now, since the blur passes had framebuffers of their own. For
    // the last effect none is bound and the combine goes to the surface.
    if (bOffscreenRendering && !last && !pDevice->EnableOffscreenFramebuffer(aOffscreenFramebuffers[iCurrentOffscreenBuffer]))
        return;
    DrawPass(
        [&](GFXDevice& device)
        {
            return p[3] > 0.0f ? device.DrawBloomCombine2(source, previous, p[0]) : device.DrawBloomCombine(source, 0, 1.0f, previous, p[0], true);
        });
    // The combine has changed the target, so a later effect must not read the copy taken above.
    iPostFlags &= ~kPostColorCopyValid;
}

void GFXRenderTarget::RunColorGrading(bool last)
{
    // The type is checked before the cast, so a missing resource or one of another kind becomes a
    // null table. The filter mode is held at 0 from below because converting a negative float to
    // an unsigned integer is undefined.
    const auto table = [](Resource* resource) -> const GFXTexture*
    { return resource && resource->GetType() == GFXTexture::kResourceType ? static_cast<const GFXTexture*>(resource) : nullptr; };
    GFXColorGradingSettings settings = {.fIntensity = aEffectParameters[68],
                                        .pGradingA = table(apColorGradingTextures[0]),
                                        .pGradingB = table(apColorGradingTextures[1]),
                                        .fFade = aEffectParameters[69],
                                        .iFilterMode = uint32(aEffectParameters[70] > 0.0f ? aEffectParameters[70] : 0.0f)};
    // The grading is laid over the frame by its intensity: over a plain copy, as the target may be a
    // fresh offscreen buffer, or the surface while the view went into buffer 0.
    RunImageEffect(last,
                   [&settings](GFXDevice& device, GFXTexture* source)
                   {
                       // The source is known only once RunImageEffect has chosen it, so the
                       // settings are captured by reference and completed here.
                       settings.pTexture = source;
                       // Stored first and tested last, so the grading is still drawn when the copy
                       // fails.
                       const bool copied = device.DrawFullScreenTexture(source, 0, true);
                       return device.DrawColorGrading(settings) && copied;
                   });
}

// Blends the accumulated image over the current frame, then stores the result as the accumulated
// image for the next frame. The frame is changed in place, so the offscreen buffers do not swap.
void GFXRenderTarget::RunAccumulation(bool last)
{
    if (!IsPostProcessingReady() || !CheckCreateAccumulation() || (!bOffscreenRendering && !CheckCreateOffscreenColorTexture(0)))
        return;
    // The factor is limited to 0.99, so 1.0 becomes 0.99 and 0.5 stays. After a restart it is 0
    // and the old image adds nothing.
    const float blend = (iPostFlags & kPostAccumulationRestart) ? 0.0f : (aEffectParameters[14] < 0.99f ? aEffectParameters[14] : 0.99f);
    GFXTexture* accumulation = pAccumulationTexture;
    DrawPass([&](GFXDevice& device) { return device.DrawTextureWithAlpha(accumulation, 1, blend, true); });
    if (bOffscreenRendering)
    {
        // Nothing is discarded here, as the same buffer is bound again below when more effects
        // follow.
        pDevice->DisableOffscreenFramebuffer(0);
        GFXTexture* current = aOffscreenColorTextures[iCurrentOffscreenBuffer];
        DrawIntoFramebuffer(iAccumulationFramebuffer, [&](GFXDevice& device) { return device.DrawFullScreenTexture(current, 0, true); });
        if (last)
            DrawPass([&](GFXDevice& device) { return device.DrawFullScreenTexture(current, 0, true); });
        else
            pDevice->EnableOffscreenFramebuffer(aOffscreenFramebuffers[iCurrentOffscreenBuffer]);
    }
    else
        CopyToTexture(*accumulation);
    // An early return above leaves the flag set, so the first frame that gets this far still
    // ignores the old image.
    iPostFlags &= ~kPostAccumulationRestart;
}

// Used when no effect drew onto the surface itself. Blitting and writing the backing ring are
// independent: either, both or neither may happen.
void GFXRenderTarget::RunFinalCopy()
{
    pDevice->DisableOffscreenFramebuffer(RenderTargetPostChain::kDiscardDepthStencil);
    GFXTexture* source = aOffscreenColorTextures[iCurrentOffscreenBuffer];
    iCurrentOffscreenBuffer ^= 1;
    if (!source)
        return;
    if (bBlitToScreen)
        DrawPass([&](GFXDevice& device) { return device.DrawFullScreenTexture(source, 0, bFilteredBlit); });
    if (!bRetainedBacking || !UpdateRetainedBackingTextures() || !iBackingTextureCount)
        return;
    // The write index is read after UpdateRetainedBackingTextures and is not advanced here.
    if (pDevice->EnableRenderTextureFramebuffer(aBackingFramebuffers[iBackingWriteIndex]))
    {
        DrawPass([&](GFXDevice& device) { return device.DrawFullScreenTexture(source, 0, false); });
        pDevice->DisableRenderTextureFramebuffer(RenderTargetPostChain::kDiscardDepthStencil);
    }
}

// Runs the enabled effects in a fixed order, each working on the result of those before it.
// Returns true in every case, also with no device or with nothing enabled, so the result does not
// tell whether a pass was drawn.
bool GFXRenderTarget::RenderPostProcessChain()
{
    using namespace RenderTargetPostChain;
    if (!pDevice)
        return true;
    // The view went into buffer 0 though the effects draw onto the surface, so the buffer is left
    // first. The flag stays set: TakeColorCopy and the tint below still read it.
    if (!bOffscreenRendering && (iPostFlags & kPostOffscreenBound))
        pDevice->DisableOffscreenFramebuffer(0);
    const SavedMatrices matrices(*pDevice);
    // Copies from an earlier frame must not pass for this one's.
    iPostFlags &= ~(kPostColorCopyValid | kPostDepthCopyValid | kPostReserved);
    const uint32 last = FindLastEffect();
    const float* p = aEffectParameters;
    const bool* on = aEffectEnabled;

    // Depth blur (5) and velocity blur (10) would run first: both read the scene's depth, which takes
    // the device's depth-post capability that neither OpenGL ES back end has, so they are never
    // supported and the device's depth passes stay uncalled.
    if (!on[10])
        iPostFlags |= kPostVelocityRestart;
    if (on[7])
        RunImageEffect(last == 7, [p](GFXDevice& device, GFXTexture* source)
                       { return device.DrawWaveDistortion(source, 0, 1.0f, p[35] * p[36], p[37], p[38]); });
    GFXTexture* map = pDistortionTexture && pDistortionTexture->GetType() == GFXTexture::kResourceType ? static_cast<GFXTexture*>(pDistortionTexture)
                                                                                                       : nullptr;
    if (on[11] && map)
        RunImageEffect(last == 11,
                       [p, map](GFXDevice& device, GFXTexture* source)
                       {
                           return device.DrawDistortionMap({.pTexture = source,
                                                            .fIntensity = p[55] * p[56],
                                                            .pMap = map,
                                                            .fOffsetU = p[57],
                                                            .fOffsetV = p[58],
                                                            .fScaleU = p[59],
                                                            .fScaleV = p[60],
                                                            .iWrapU = int32(p[61]),
                                                            .iWrapV = int32(p[62])});
                       });
    // RunBloom does not check readiness itself. When bloom is enabled but not ready, the restart
    // flag is left as it was; only switching bloom off sets it.
    if (on[0] && IsPostProcessingReady())
        RunBloom(last == 0);
    else if (!on[0])
        iPostFlags |= kPostBloomRestart;
    if (on[1])
        RunColorLevels();
    if (on[2])
        RunColorSaturation();
    if (on[9])
        RunImageEffect(last == 9, [p](GFXDevice& device, GFXTexture* source) { return device.DrawColorContrast(source, 0, p[49], true); });
    // On the surface the tint blends over the frame by its alpha, over a plain copy of it when the view
    // went into buffer 0 instead; into the other offscreen buffer it is mixed in the program.
    const bool viewOffSurface = (iPostFlags & kPostOffscreenBound) != 0;
    if (on[4])
        RunImageEffect(last == 4,
                       [this, p, viewOffSurface](GFXDevice& device, GFXTexture* source)
                       {
                           if (bOffscreenRendering)
                               return device.DrawMonochromeBlend(source, p[15], p[16], p[17], p[18], true);
                           // The copy is skipped when the tint is opaque or the frame is already
                           // on the surface. With p[15] = 0.5 and the view in buffer 0, the copy
                           // is drawn first and the tint blends over it.
                           const bool copied = p[15] >= 1.0f || !viewOffSurface || device.DrawFullScreenTexture(source, 0, true);
                           return device.DrawMonochrome({.pTexture = source, .iBlendMode = 1, .fOpacity = p[15], .fRed = p[16], .fGreen = p[17], .fBlue = p[18]}) &&
                                  copied;
                       });
    if (on[15])
        RunColorGrading(last == 15);
    // Below full opacity the aberration blends over a plain copy of the frame, for the same reason.
    if (on[17])
        RunImageEffect(last == 17,
                       [p](GFXDevice& device, GFXTexture* source)
                       {
                           const bool copied = p[83] >= 1.0f || device.DrawFullScreenTexture(source, 0, true);
                           return device.DrawChromaticAberration(source, 1, p[83], p[84]) && copied;
                       });
    if (on[14])
        RunImageEffect(last == 14, [p](GFXDevice& device, GFXTexture* source) { return device.DrawGammaCorrection(source, p[67], true); });
    if (on[3])
        RunAccumulation(last == 3);
    else
        iPostFlags |= kPostAccumulationRestart;
    // Called whether or not an effect is enabled. It comes after accumulation, so what it draws is
    // not carried into the next frame's blend, but the distortion meshes and effect 16 still act
    // on it.
    if (pPostRenderCallback)
        pPostRenderCallback(pPostRenderCallbackData);
    // The plain distortion mesh draws over whatever is bound, offscreen or not.
    if (on[12] && pDistortionMesh)
        RunOnColorCopy([this](GFXDevice& device, GFXTexture* source) { return device.DrawDistortionMesh(source, pDistortionMesh); });
    GFXMesh* mesh = pClearDistortionMesh && pClearDistortionMesh->GetType() == GFXMesh::kResourceType ? static_cast<GFXMesh*>(pClearDistortionMesh)
                                                                                                        : nullptr;
    if (on[13] && mesh)
        RunImageEffect(last == 13,
                       [p, mesh](GFXDevice& device, GFXTexture* source)
                       {
                           // What the mesh leaves uncovered shows the camera's clear colour.
                           if (p[63] > 0.0f)
                               device.Clear({.bColor = true, .iColor = Pack(p[64] * 255.0f, p[65] * 255.0f, p[66] * 255.0f)});
                           return device.DrawDistortionIndexedMesh(source, mesh);
                       });
    if (on[16])
        RunImageEffect(last == 16,
                       [p](GFXDevice& device, GFXTexture* source)
                       {
                           const float k[4] = {p[71], p[72], p[73], p[74]};
                           return device.DrawLensDistortion(source, Vector2(p[75], p[76]), Vector2(p[77], p[78]), Vector2(p[79], p[80]),
                                                            Vector2(p[81], p[82]), k);
                       });
    // No effect has drawn onto the surface, so the finished frame is still in the current
    // offscreen buffer.
    if (bOffscreenRendering && last == kNoLastEffect)
        RunFinalCopy();

    iPostFlags &= ~(kPostColorCopyValid | kPostDepthCopyValid | kPostReserved);
    return true;
}

// Draws nothing and reports success. Unlike the full chain, it leaves the colour copy flag alone.
bool GFXRenderTarget::RenderScenePostEffects()
{
    if (!pDevice)
        return true;
    const RenderTargetPostChain::SavedMatrices matrices(*pDevice);
    iPostFlags &= ~(kPostDepthCopyValid | kPostReserved);
    // Ambient occlusion (6) and the depth colour effect (8) would run here, on the opaque scene's
    // depth: both take the device's depth-post capability that neither OpenGL ES back end has, so
    // they are never supported and only the frame's depth copy is forgotten.
    return true;
}
}
