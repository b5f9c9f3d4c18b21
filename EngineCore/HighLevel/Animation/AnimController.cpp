/*
 * Plays clips from a bank on several blend layers and advances them over time. The setters edit a
 * single layer's clip, cursor, range, level or flags, and Update then refreshes the object channel
 * and skeleton before moving the layers on. Far or small objects can have their pose refreshed
 * less often, but their cursors still advance on each update, so playback keeps its pace. A
 * changed clip marks the pose dirty, which forces a full refresh.
 */
#include "EngineCore/HighLevel/Animation/AnimController.h"

#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Foundation/Transform.h"

#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
// Fade times below this act at once, and screen size spans below it are not divided by.
constexpr float kControllerEpsilon = 1e-6f;
}

AnimController::AnimController(AnimOwner* owner) : pOwner(owner)
{
    // Level and target are set together, so the first layer starts at full weight with no fade
    // pending.
    aLayers[0].fLevel = aLayers[0].fTargetLevel = 1.0f;
}

AnimController::~AnimController() { SetAnimBank(nullptr); }

void AnimController::SetAnimBank(AnimBank* bank)
{
    if (bank == pAnimBank)
        return;
    HoldReference(pAnimBank, bank);
    // An empty bank has no first entry to take a range from, so the layer keeps the one it has.
    if (!bank || !bank->GetClips().GetCount())
        return;
    // The table keeps its keys in order: the first entry is the clip of the smallest index.
    ResetLayerRange(aLayers[0], *bank->GetClips().GetAt(0));
}

void AnimController::ResetLayerRange(BlendLayer& layer, const AnimClip& clip)
{
    layer.iKeyFrameBegin = clip.GetFirstKeyFrame();
    layer.iKeyFrameEnd = clip.GetLastKeyFrame();
    layer.fCursor = float(layer.iKeyFrameBegin);
}

// Yields null without a bank or for a layer index out of range, so callers must test the result.
AnimClip* AnimController::GetLayerClip(uint32 layer) const
{
    return pAnimBank && layer < kLayerCount ? pAnimBank->GetClip(aLayers[layer].iClipIndex) : nullptr;
}

void AnimController::SetCurrentClip(uint32 index, uint32 clipIndex)
{
    BlendLayer* layer = EditLayer(index);
    // Setting the clip that is already current does not rewind it; SetPlaybackCursor does that.
    if (!layer || layer->iClipIndex == clipIndex)
        return;
    layer->iClipIndex = clipIndex;
    // A layer that had dropped out at its end takes part again, and a mirrored loop starts in the
    // forward direction.
    layer->iFlags = uint8((layer->iFlags & ~kLayerFlagOutOfRange) | kLayerFlagForward);
    if (const AnimClip* clip = GetLayerClip(index))
    {
        ResetLayerRange(*layer, *clip);
        if (iFlags & kFlagObjectChannelIncrementalTranslation)
        {
            ResetObjectChannelMotion(*layer);
            // Motion gathered from the previous clip must not move the object once the new one
            // plays.
            layer->oObjectChannelMotionDelta = Vector3();
        }
    }
    // Makes the next Update skip the thinning test, so the new clip shows without waiting for the
    // interval.
    iState |= kStatePoseDirty;
}

void AnimController::SetPlaybackSpeed(uint32 index, float speed) { StoreLayerValue(index, &BlendLayer::fSpeed, speed); }

void AnimController::SetSkeletonScale(uint32 index, float scale) { StoreLayerValue(index, &BlendLayer::fSkeletonScale, scale); }

void AnimController::SetPlaybackBlendMode(uint32 index, uint32 mode) { StoreLayerValue(index, &BlendLayer::iBlendMode, mode); }

void AnimController::SetPlaybackMode(uint32 index, uint32 mode)
{
    if (BlendLayer* layer = EditLayer(index))
    {
        layer->iPlaybackMode = mode;
        // ProgressLayers leaves the cursor of an out-of-range layer alone, so without this the new
        // mode would never start to move it.
        layer->iFlags &= uint8(~kLayerFlagOutOfRange);
    }
}

void AnimController::SetPlaybackCursor(uint32 index, float cursor)
{
    BlendLayer* layer = EditLayer(index);
    if (!layer)
        return;
    layer->fCursor = cursor;
    layer->iFlags &= uint8(~kLayerFlagOutOfRange);
    if (iFlags & kFlagObjectChannelIncrementalTranslation)
        ResetObjectChannelMotion(*layer);
}

void AnimController::SetPlaybackLevel(uint32 index, float level, float fadeTime)
{
    BlendLayer* layer = EditLayer(index);
    if (!layer)
        return;
    level = level < 0.0f ? 0.0f : (level > 1.0f ? 1.0f : level);
    if (fadeTime >= kControllerEpsilon)
    {
        layer->fTargetLevel = level;
        // The level itself moves later, in ProgressLayers. Going from 0.25 to 1 with a fade time
        // of 0.5 gives a speed of 1.5.
        layer->fLevelSpeed = (level - layer->fLevel) / fadeTime;
        return;
    }
    layer->fLevel = layer->fTargetLevel = level;
    // Also cancels a fade still under way, which would otherwise pull the level on.
    layer->fLevelSpeed = 0.0f;
}

void AnimController::SetPlaybackKeyFrameBegin(uint32 index, uint32 frame)
{
    if (BlendLayer* layer = EditLayer(index))
    {
        layer->iKeyFrameBegin = frame;
        // Pulls the cursor up into the new range: with begin 10, a cursor at 4 moves to 10, while
        // one at 15 stays.
        layer->fCursor = std::fmax(layer->fCursor, float(frame));
    }
}

void AnimController::SetPlaybackKeyFrameEnd(uint32 index, uint32 frame)
{
    if (BlendLayer* layer = EditLayer(index))
    {
        layer->iKeyFrameEnd = frame;
        layer->fCursor = std::fmin(layer->fCursor, float(frame));
    }
}

void AnimController::SetLayerFlag(uint32 index, uint8 flag, bool on)
{
    if (BlendLayer* layer = EditLayer(index))
        layer->iFlags = uint8(on ? layer->iFlags | flag : layer->iFlags & ~flag);
}

void AnimController::SetPlaybackIgnoreNotAnimatedChannels(uint32 index, bool ignore) { SetLayerFlag(index, kLayerFlagIgnoreNotAnimatedChannels, ignore); }

void AnimController::SetPlaybackIgnoreIfCursorOutOfRange(uint32 index, bool ignore) { SetLayerFlag(index, kLayerFlagIgnoreIfCursorOutOfRange, ignore); }

void AnimController::SetObjectChannel(const String& name)
{
    // Computed like the IDs of named channels in AnimClip, so the result can be looked up in a
    // clip's channel table. An empty name gives ID 0.
    iObjectChannelID = name.IsEmpty() ? 0 : Crc32::Compute(name.GetCharCount(), name.GetBuffer(), 0);
    sObjectChannel = name;
}

void AnimController::SetUpdateIntervals(float nearInterval, float farInterval)
{
    fNearUpdateInterval = nearInterval;
    fFarUpdateInterval = farInterval;
}

void AnimController::SetUpdateScreenSizes(float nearScreenSize, float farScreenSize)
{
    fNearScreenSize = nearScreenSize;
    fFarScreenSize = farScreenSize;
}

// Blends linearly between the two intervals by the size on screen. With sizes 0.5 and 0.1 and
// intervals 0 and 0.2, a size of 0.3 gives t = 0.5 and an interval of 0.1. At or beyond either
// size, that end's interval applies unchanged.
float AnimController::ComputeUpdateInterval(const AnimViewer& camera) const
{
    const float size = camera.ComputeScreenSize(pOwner->GetWorldBox());
    if (size >= fNearScreenSize)
        return fNearUpdateInterval;
    if (size <= fFarScreenSize)
        return fFarUpdateInterval;
    const float span = fNearScreenSize - fFarScreenSize;
    // For a span too small to divide by, t becomes 0 and the far interval results.
    const float t = (size - fFarScreenSize) * (std::fabs(span) >= kControllerEpsilon ? 1.0f / span : 0.0f);
    return fNearUpdateInterval + (1.0f - t) * (fFarUpdateInterval - fNearUpdateInterval);
}

bool AnimController::Update(float dt, const AnimViewer* camera, bool force)
{
    if (!(iFlags & kFlagPlaybackEnabled) || !pAnimBank || !pOwner)
        return true;
    // Scaled before any use, so the owner's time factor affects fades and the thinning interval as
    // well as the cursors.
    dt *= pOwner->GetAnimationTimeFactor();
    const bool full = force || (iState & kStatePoseDirty);
    // Thinning needs a camera to measure the size with; forced and dirty updates bypass it.
    if (!full && camera && ThinsPoses(fNearUpdateInterval, fFarUpdateInterval))
    {
        fTimeSinceLastUpdate += dt;
        if (fTimeSinceLastUpdate < ComputeUpdateInterval(*camera))
        {
            // Only the pose is skipped. Without this step a thinned object would fall behind in
            // its animation.
            ProgressLayers(dt);
            return true;
        }
    }
    UpdateObjectChannel(dt);
    UpdateSkeleton(dt, full);
    fTimeSinceLastUpdate = 0.0f;
    iState &= ~kStatePoseDirty;
    // Runs after the pose work, so a clip just set still has its cursor on its begin frame when
    // its first pose is made.
    ProgressLayers(dt);
    return true;
}

void AnimController::ProgressLayers(float dt)
{
    for (BlendLayer& layer : aLayers)
    {
        if (layer.fLevelSpeed != 0.0f)
        {
            const float step = layer.fLevelSpeed * dt;
            // Comparing magnitudes serves rising and falling fades alike and prevents overshoot.
            // At level 0.9 with target 1, a step of 0.2 exceeds the remaining 0.1, so the level
            // lands on 1 and the fade ends.
            if (std::fabs(step) >= std::fabs(layer.fTargetLevel - layer.fLevel))
            {
                layer.fLevel = layer.fTargetLevel;
                layer.fLevelSpeed = 0.0f;
            }
            else
                layer.fLevel += step;
        }
        // Fades above still run for a layer that is out of range; just its cursor stands still.
        if (!(layer.iFlags & kLayerFlagOutOfRange))
            ProgressCursor(layer, dt);
    }
}

void AnimController::ProgressCursor(BlendLayer& layer, float dt)
{
    const float step = layer.fSpeed * dt;
    const float begin = float(layer.iKeyFrameBegin);
    const float end = float(layer.iKeyFrameEnd);
    const float old = layer.fCursor;
    const bool incremental = (iFlags & kFlagObjectChannelIncrementalTranslation) != 0;
    // A layer that played once to its end drops out of the blend when it asks to.
    const auto stop = [&layer]()
    {
        // Without the ignore flag the layer stays in the blend and holds its last frame.
        layer.iFlags = uint8((layer.iFlags & kLayerFlagIgnoreIfCursorOutOfRange) ? layer.iFlags | kLayerFlagOutOfRange : layer.iFlags & ~kLayerFlagOutOfRange);
    };
    // Splits the motion of a wrapped step in two, so the jump between the range's ends is not
    // taken for movement. In a loop over 0 to 30, a step of 3 from 29 adds 29 to 30 and then 0 to
    // 2. It reads the layer's cursor, so it must be called after the cursor has wrapped.
    const auto wrap = [&](float from, float to, float restart)
    {
        if (!incremental)
            return;
        AccumulateObjectChannelMotion(layer, from, to, false);
        AccumulateObjectChannelMotion(layer, restart, layer.fCursor, true);
        ResetObjectChannelMotion(layer);
    };
    switch (layer.iPlaybackMode)
    {
    case kPlaybackModeOnce:
        // The exact comparison works because fmin below puts the cursor precisely on the end.
        // Stopping happens one update later, so the end frame is still posed before the layer can
        // drop out.
        if (layer.fCursor == end)
            stop();
        else
            layer.fCursor = std::fmin(layer.fCursor + step, end);
        break;
    case kPlaybackModeOnceReversed:
        if (layer.fCursor == begin)
            stop();
        else
            layer.fCursor = std::fmax(layer.fCursor - step, begin);
        break;
    case kPlaybackModeLoop:
        layer.fCursor += step;
        if (layer.fCursor >= end)
        {
            // Carries the overshoot into the next round, which keeps the loop's timing even.
            layer.fCursor = layer.fCursor - end + begin;
            wrap(old, end, begin);
        }
        break;
    case kPlaybackModeLoopReversed:
        layer.fCursor -= step;
        if (layer.fCursor <= begin)
        {
            // Over 10 to 40, a step of 5 from 12 reaches 7 and continues at 37.
            layer.fCursor = layer.fCursor - begin + end;
            wrap(old, begin, end);
        }
        break;
    case kPlaybackModeLoopMirrored:
    {
        bool turned = false;
        if (layer.iFlags & kLayerFlagForward)
        {
            layer.fCursor += step;
            // The assignment inside the condition is intended: it records the turn for the motion
            // reset below.
            if ((turned = layer.fCursor >= end))
            {
                // Reflects the overshoot at the end: with end 30, a cursor at 32 comes back to 28
                // and then runs backward.
                layer.fCursor = end + (end - layer.fCursor);
                layer.iFlags &= uint8(~kLayerFlagForward);
            }
        }
        else
        {
            layer.fCursor -= step;
            if ((turned = layer.fCursor <= begin))
            {
                layer.fCursor = begin + (begin - layer.fCursor);
                layer.iFlags |= kLayerFlagForward;
            }
        }
        if (turned && incremental)
            ResetObjectChannelMotion(layer);
        break;
    }
    // An unknown mode leaves the cursor where it is.
    default:
        break;
    }
}
}
