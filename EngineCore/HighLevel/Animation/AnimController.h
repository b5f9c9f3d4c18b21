#pragma once

#include "EngineCore/HighLevel/Animation/AnimOwner.h"
#include "EngineCore/LowLevel/Core/ResourceRef.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Quaternion.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"

namespace Quorin::EngineCore
{
class AnimBank;
class AnimClip;
class AnimTrack;
class File;

// Plays the clips of one bank on one object through eight blend layers. Every frame the layers'
// channels at their cursors are blended into the joints of the object's skinned shape and, when an
// object channel is named, into the object's own transform; then the cursors advance. Small objects
// on screen may be posed less often than every frame (thinning by screen size).
class AnimController
{
public:
    static constexpr uint32 kLayerCount = 8;

    enum Flag : uint32
    {
        // Pose the skeleton even when its mesh was not drawn within the last second.
        kFlagPoseWhenNotDrawn = 0x1,
        kFlagIgnoreJointsScaleTracks = 0x2,
        kFlagPlaybackEnabled = 0x4,
        kFlagObjectChannelIgnoreTranslation = 0x8,
        kFlagObjectChannelIgnoreRotation = 0x10,
        kFlagObjectChannelIgnoreScale = 0x20,
        // Motion extraction: the object channel's translation moves the object by its increments.
        kFlagObjectChannelIncrementalTranslation = 0x40,
        // The object channel's translations are summed, whatever the layers' levels.
        kFlagObjectChannelFullPlaybackLevels = 0x80
    };
    static constexpr uint32 kDefaultFlags = kFlagPlaybackEnabled;
    // What the object channel's flags say; records older than their flags lose them.
    static constexpr uint32 kObjectChannelFlags = kFlagObjectChannelIgnoreTranslation | kFlagObjectChannelIgnoreRotation |
                                                  kFlagObjectChannelIgnoreScale | kFlagObjectChannelIncrementalTranslation |
                                                  kFlagObjectChannelFullPlaybackLevels;
    static constexpr uint32 kAllFlags = kFlagPoseWhenNotDrawn | kFlagIgnoreJointsScaleTracks | kFlagPlaybackEnabled | kObjectChannelFlags;
    // Without thinning settings an object is posed every frame up close and ten times a second when small.
    static constexpr float kDefaultNearUpdateInterval = 0.0f;
    static constexpr float kDefaultFarUpdateInterval = 0.1f;
    static constexpr float kDefaultScreenSize = 0.0f;
    // Poses are thinned only when the far interval is above the near one: otherwise every frame poses.
    static constexpr float kThinningEpsilon = 1e-6f;
    [[nodiscard]] static bool ThinsPoses(float nearInterval, float farInterval) { return farInterval > nearInterval + kThinningEpsilon; }

    enum PlaybackMode : uint32
    {
        kPlaybackModeOnce = 0,
        kPlaybackModeOnceReversed = 1,
        kPlaybackModeLoop = 2,
        kPlaybackModeLoopReversed = 3,
        kPlaybackModeLoopMirrored = 4
    };

    enum PlaybackBlendMode : uint32
    {
        kPlaybackBlendModeDefault = 0,
        kPlaybackBlendModeAdditive = 1
    };

    enum LayerFlag : uint8
    {
        // A mirrored loop currently runs forward.
        kLayerFlagForward = 0x1,
        // Computed: the layer's cursor is out of range and the layer takes no part in blending.
        kLayerFlagOutOfRange = 0x2,
        kLayerFlagIgnoreNotAnimatedChannels = 0x4,
        kLayerFlagIgnoreIfCursorOutOfRange = 0x8
    };
    static constexpr uint8 kDefaultLayerFlags = kLayerFlagForward | kLayerFlagIgnoreNotAnimatedChannels | kLayerFlagIgnoreIfCursorOutOfRange;

    // One layer's playback of one clip; cursors and ranges count key frames.
    struct BlendLayer
    {
        uint8 iFlags = kDefaultLayerFlags;
        uint32 iPlaybackMode = kPlaybackModeLoop;
        uint32 iBlendMode = kPlaybackBlendModeDefault;
        uint32 iClipIndex = 0;
        float fCursor = 1.0f;
        // Key frames per second.
        float fSpeed = 60.0f;
        float fLevel = 0.0f;
        float fTargetLevel = 0.0f;
        // Level units per second while a fade runs.
        float fLevelSpeed = 0.0f;
        uint32 iKeyFrameBegin = 0;
        uint32 iKeyFrameEnd = 1;
        // Factor on the joint translations the layer produces.
        float fSkeletonScale = 1.0f;
        Vector3 oPreviousObjectChannelTranslation;
        Vector3 oObjectChannelMotionDelta;
    };

    // One rotation contribution to a blend.
    struct JointRBlendKey
    {
        float fLevel;
        Quaternion oRotation;
    };

    // The object makes its controller with itself as the owner.
    explicit AnimController(AnimOwner* owner);
    ~AnimController();
    AnimController(const AnimController&) = delete;
    AnimController& operator=(const AnimController&) = delete;

    [[nodiscard]] AnimOwner* GetOwner() const { return pOwner; }

    // Holds one reference on the bank. A bank with clips sets layer 0's range to that of its clip of
    // the smallest index, and layer 0's cursor to its first frame.
    void SetAnimBank(AnimBank* bank);
    [[nodiscard]] AnimBank* GetAnimBank() const { return pAnimBank; }

    [[nodiscard]] uint32 GetFlags() const { return iFlags; }
    void SetFlags(uint32 bits, bool on) { iFlags = on ? iFlags | bits : iFlags & ~bits; }

    // Layer setters take a layer index; indices from 8 up are ignored, and the getter gives none.
    [[nodiscard]] const BlendLayer* GetLayer(uint32 layer) const { return layer < kLayerCount ? &aLayers[layer] : nullptr; }
    void SetCurrentClip(uint32 layer, uint32 clipIndex);
    void SetPlaybackSpeed(uint32 layer, float speed);
    void SetSkeletonScale(uint32 layer, float scale);
    void SetPlaybackBlendMode(uint32 layer, uint32 mode);
    void SetPlaybackMode(uint32 layer, uint32 mode);
    void SetPlaybackCursor(uint32 layer, float cursor);
    // Clamped to 0..1; a fade time of 1e-6 s or more fades towards it at a constant speed.
    void SetPlaybackLevel(uint32 layer, float level, float fadeTime);
    void SetPlaybackKeyFrameBegin(uint32 layer, uint32 frame);
    void SetPlaybackKeyFrameEnd(uint32 layer, uint32 frame);
    void SetPlaybackIgnoreNotAnimatedChannels(uint32 layer, bool ignore);
    void SetPlaybackIgnoreIfCursorOutOfRange(uint32 layer, bool ignore);
    // The clip a layer plays, when the bank holds it.
    [[nodiscard]] AnimClip* GetLayerClip(uint32 layer) const;

    // The channel that poses the object itself; an empty name has ID 0 and poses nothing.
    void SetObjectChannel(const String& name);
    [[nodiscard]] const String& GetObjectChannel() const { return sObjectChannel; }
    [[nodiscard]] uint32 GetObjectChannelID() const { return iObjectChannelID; }

    // Thinning: objects at least `nearScreenSize` on screen are posed every `nearInterval` seconds,
    // those at most `farScreenSize` every `farInterval`, and those between at an interval in between.
    void SetUpdateIntervals(float nearInterval, float farInterval);
    void SetUpdateScreenSizes(float nearScreenSize, float farScreenSize);
    [[nodiscard]] float GetNearUpdateInterval() const { return fNearUpdateInterval; }
    [[nodiscard]] float GetFarUpdateInterval() const { return fFarUpdateInterval; }
    [[nodiscard]] float GetNearScreenSize() const { return fNearScreenSize; }
    [[nodiscard]] float GetFarScreenSize() const { return fFarScreenSize; }
    [[nodiscard]] bool IsPoseDirty() const { return (iState & kStatePoseDirty) != 0; }
    // Seconds between two poses of the owner seen from `camera`, by its share of the screen.
    [[nodiscard]] float ComputeUpdateInterval(const AnimViewer& camera) const;
    [[nodiscard]] float GetTimeSinceLastUpdate() const { return fTimeSinceLastUpdate; }

    // The frame step: poses the owner at the cursors as they stand, then advances them. `force`
    // poses whatever the thinning says. Always true.
    bool Update(float dt, const AnimViewer* camera, bool force);
    // Advances every layer's level fade and cursor by `dt` seconds.
    void ProgressLayers(float dt);

    // Pose blending. The object channel into the owner's transform: true when an active layer had it.
    bool UpdateObjectChannel(float dt);
    // The joints of the owner's skinned shape: true when joints were written.
    bool UpdateSkeleton(float dt, bool full);
    // The chained spherical blend of `count` rotations by their levels; the first one alone for
    // fewer than two.
    void ComputeFinalRotation(Quaternion& result, uint32 count, const JointRBlendKey* keys) const;

    // The controller's section of an object record of `version`; layers are not stored.
    bool Load(File& file, uint32 version);
    bool Save(File& file) const;
    // Bank, object channel, flags and thinning; not the layers.
    bool Copy(const AnimController* other);
    // The bank (kind 10) and its clips.
    bool CollectReferencedResources(uint32 kind, Array<ResourceRef>& refs, bool filtered) const;
    // Called when the object reinitialises or changes scene; the layers play on.
    bool Reset() { return true; }

    // Versions of the object record from which the section holds the object channel, then the flags
    // and thinning values; older records' flags are upgraded below these.
    static constexpr uint32 kVersionObjectChannel = 30;
    static constexpr uint32 kVersionFlags = 37;
    static constexpr uint32 kLastVersionWithoutJointScale = 40;
    static constexpr uint32 kVersionPlaybackFlag = 49;
    static constexpr uint32 kVersionObjectChannelFlags = 51;

private:
    static constexpr uint32 kStatePoseDirty = 0x1;

    BlendLayer* EditLayer(uint32 layer) { return layer < kLayerCount ? &aLayers[layer] : nullptr; }
    template <typename Value>
    void StoreLayerValue(uint32 layer, Value BlendLayer::*member, Value value)
    {
        if (BlendLayer* target = EditLayer(layer))
            target->*member = value;
    }
    void SetLayerFlag(uint32 layer, uint8 flag, bool on);
    void ResetLayerRange(BlendLayer& layer, const AnimClip& clip);
    // The layers that take part in a pose; the number of the last one plus one, 0 for none.
    uint32 GatherActiveLayers(const AnimClip* (&clips)[kLayerCount]) const;
    void ProgressCursor(BlendLayer& layer, float dt);
    // Motion extraction: the object channel's translation between two cursors of a layer.
    void AccumulateObjectChannelMotion(BlendLayer& layer, float from, float to, bool accumulate);
    void ResetObjectChannelMotion(BlendLayer& layer);
    [[nodiscard]] const AnimTrack* FindObjectChannelTranslation(const BlendLayer& layer) const;

    AnimOwner* pOwner;
    AnimBank* pAnimBank = nullptr;
    uint32 iFlags = kDefaultFlags;
    uint32 iState = 0;
    BlendLayer aLayers[kLayerCount];
    uint32 iObjectChannelID = 0;
    String sObjectChannel;
    float fTimeSinceLastUpdate = 9999.0f;
    float fNearUpdateInterval = kDefaultNearUpdateInterval;
    float fFarUpdateInterval = kDefaultFarUpdateInterval;
    float fNearScreenSize = kDefaultScreenSize;
    float fFarScreenSize = kDefaultScreenSize;
};
}
