/*
 * Turns the blend layers at their cursors into one pose. Both pose functions first gather the
 * layers that count, then sample each one's channel into small lists of translations, rotations
 * and scales, and finally reduce each list to a single value for the owner's transform or for a
 * joint of its skinning data. No cursor moves here. An incremental object channel does change its
 * layer, though: it stores the sampled translation and clears the gathered motion, so posing twice
 * at the same cursor moves the object once.
 */
#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/LowLevel/Foundation/Transform.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"

namespace Quorin::EngineCore
{
namespace
{
// Fainter layers are left out of a pose, which also keeps the summed levels that the blends divide
// by away from zero.
constexpr float kMinLevel = 1e-6f;
// A layer that moves more than this many key frames per update reads the dense baked tracks.
constexpr float kBakedStep = 0.99f;
// Floor for the step time, so that a zero or tiny dt still judges a layer by its speed at sixty
// updates a second.
constexpr float kMinStepTime = 1.0f / 60.0f;
// A skeleton not drawn for longer is not posed.
constexpr float kUndrawnPoseTime = 1.0f;

// One translation or scale contribution.
struct VectorKey
{
    float fLevel;
    Vector3 oValue;
};

// At most one contribution per layer and kind: fixed arrays, nothing allocated per update.
struct Vectors
{
    VectorKey aKeys[AnimController::kLayerCount];
    uint32 iCount = 0;

    // Has no bound check: a caller may add at most once per layer.
    void Add(float level, const Vector3& value) { aKeys[iCount++] = {level, value}; }

    // One contribution stands unweighted; more are averaged by their levels.
    bool Blend(Vector3& result) const
    {
        // The result stays as the caller set it, which lets a rest value stand when no layer
        // contributed.
        if (!iCount)
            return false;
        if (iCount == 1)
        {
            result = aKeys[0].oValue;
            return true;
        }
        Vector3 sum;
        float levels = 0.0f;
        for (uint32 i = 0; i < iCount; ++i)
        {
            sum += aKeys[i].oValue * aKeys[i].fLevel;
            levels += aKeys[i].fLevel;
        }
        // Dividing by the total means the levels need not add up to 1: values 0 and 4 at levels
        // 0.1 and 0.3 give 1.2 / 0.4 = 3.
        result = sum * (1.0f / levels);
        return true;
    }

    // Unlike Blend, does not divide by the total. Values 2 and 4 at levels 0.5 and 0.5 give 3 when
    // weighted and 6 when not.
    Vector3 Sum(bool weighted) const
    {
        Vector3 sum;
        for (uint32 i = 0; i < iCount; ++i)
            sum += aKeys[i].oValue * (weighted ? aKeys[i].fLevel : 1.0f);
        return sum;
    }
};

struct Rotations
{
    AnimController::JointRBlendKey aKeys[AnimController::kLayerCount];
    uint32 iCount = 0;

    void Add(float level, const Quaternion& value) { aKeys[iCount++] = {level, value}; }

    // Rotations go through the controller's chained slerp, since a plain weighted sum of
    // quaternions would not keep unit length.
    bool Blend(const AnimController& controller, Quaternion& result) const
    {
        if (!iCount)
            return false;
        controller.ComputeFinalRotation(result, iCount, aKeys);
        return true;
    }
};

// At 60 key frames per second and a dt of 1/60 s the step is about 1, above 0.99, so baked tracks
// are read. At 30 it is 0.5 and they are not, unless dt grows to 1/20 s, where the step is 1.5.
bool ReadsBakedTracks(const AnimController::BlendLayer& layer, float dt) { return layer.fSpeed * (dt > kMinStepTime ? dt : kMinStepTime) > kBakedStep; }

// False when the channel has no track of this kind to read or the track yields nothing at the
// cursor.
template <typename Value>
bool Sample(const AnimChannel& channel, uint32 kind, bool baked, float cursor, Value& value)
{
    const AnimTrack* track = channel.ChooseTrack(kind, baked);
    return track && track->Evaluate(cursor, value);
}

// Gives null unless instance, mesh, skinning data and skeleton are all there, so UpdateSkeleton
// can use each of them without testing again.
GFXSkinningData* SkinningDataOf(const AnimOwner& owner)
{
    const GFXMeshInstance* instance = owner.GetAnimatedMeshInstance();
    GFXSkinningData* skinning = instance && instance->GetMesh() ? instance->GetSkinningData() : nullptr;
    return skinning && skinning->GetSkeleton() ? skinning : nullptr;
}
}

// Slots keep their layer's number, so clips[i] belongs to aLayers[i] and slots below the returned
// limit may be null. With layers 0 and 3 active the limit is 4 and slots 1 and 2 are null; callers
// must test each slot.
uint32 AnimController::GatherActiveLayers(const AnimClip* (&clips)[kLayerCount]) const
{
    uint32 limit = 0;
    for (uint32 i = 0; i < kLayerCount; ++i)
    {
        const BlendLayer& layer = aLayers[i];
        const AnimClip* clip = (layer.iFlags & kLayerFlagOutOfRange) || layer.fLevel < kMinLevel ? nullptr : GetLayerClip(i);
        clips[i] = clip && clip->GetChannels().GetCount() ? clip : nullptr;
        limit = clips[i] ? i + 1 : limit;
    }
    return limit;
}

// The layer must be an element of aLayers, not a copy, because its index is worked out from its
// address.
const AnimTrack* AnimController::FindObjectChannelTranslation(const BlendLayer& layer) const
{
    const AnimClip* clip = iObjectChannelID ? GetLayerClip(uint32(&layer - aLayers)) : nullptr;
    const AnimChannel* channel = clip ? clip->GetChannel(iObjectChannelID) : nullptr;
    return channel ? channel->GetTranslationTrack() : nullptr;
}

// Leaves the gathered motion alone when there is no translation track or either cursor cannot be
// evaluated.
void AnimController::AccumulateObjectChannelMotion(BlendLayer& layer, float from, float to, bool accumulate)
{
    const AnimTrack* track = FindObjectChannelTranslation(layer);
    Vector3 start, end;
    if (!track || !track->Evaluate(from, start) || !track->Evaluate(to, end))
        return;
    // With accumulate, stretches add up until UpdateObjectChannel consumes them; without it, this
    // stretch replaces what was gathered.
    layer.oObjectChannelMotionDelta = end - start + (accumulate ? layer.oObjectChannelMotionDelta : Vector3());
}

// Makes the translation at the present cursor the base of the next increment, so that a cursor set
// elsewhere does not drag the object along. The gathered motion delta is not touched.
void AnimController::ResetObjectChannelMotion(BlendLayer& layer)
{
    const AnimTrack* track = FindObjectChannelTranslation(layer);
    Vector3 value;
    if (track && track->Evaluate(layer.fCursor, value))
        layer.oPreviousObjectChannelTranslation = value;
}

void AnimController::ComputeFinalRotation(Quaternion& result, uint32 count, const JointRBlendKey* keys) const
{
    // Needs at least one key: the first is read whatever the count.
    result = keys[0].oRotation;
    if (count < 2)
        return;
    float total = 0.0f;
    for (uint32 i = 0; i < count; ++i)
        total += keys[i].fLevel;
    // The first layer's level enters only through the total: each further one pulls by its share.
    for (uint32 i = 1; i < count; ++i)
        result = Slerp(result, keys[i].oRotation, keys[i].fLevel / total);
}

// The result says that an active layer's clip has the channel with tracks, even when the flags
// ignore all that it holds.
bool AnimController::UpdateObjectChannel(float dt)
{
    if (sObjectChannel.IsEmpty() || !pOwner)
        return false;
    const AnimClip* clips[kLayerCount];
    const uint32 limit = GatherActiveLayers(clips);
    Vectors translations, scales;
    Rotations rotations;
    bool found = false;
    for (uint32 i = 0; i < limit; ++i)
    {
        const AnimChannel* channel = clips[i] ? clips[i]->GetChannel(iObjectChannelID) : nullptr;
        if (!channel || !channel->GetTracks().GetCount())
            continue;
        found = true;
        BlendLayer& layer = aLayers[i];
        const bool baked = ReadsBakedTracks(layer, dt);
        Vector3 value;
        Quaternion rotation;
        if (!(iFlags & kFlagObjectChannelIgnoreTranslation) && Sample(*channel, AnimChannel::kTrackTranslation, baked, layer.fCursor, value))
        {
            if (iFlags & kFlagObjectChannelIncrementalTranslation)
            {
                // The delta makes up for cursor jumps. If x runs from 0 to 10 over a clip and the
                // cursor wraps from x = 9 to x = 1, the plain difference is -8; a gathered delta
                // of 10 turns it into a step of 2.
                translations.Add(layer.fLevel, value - layer.oPreviousObjectChannelTranslation + layer.oObjectChannelMotionDelta);
                layer.oPreviousObjectChannelTranslation = value;
                layer.oObjectChannelMotionDelta = Vector3();
            }
            else
                translations.Add(layer.fLevel, value);
        }
        if (!(iFlags & kFlagObjectChannelIgnoreRotation) && Sample(*channel, AnimChannel::kTrackRotation, baked, layer.fCursor, rotation))
            rotations.Add(layer.fLevel, rotation);
        if (!(iFlags & kFlagObjectChannelIgnoreScale) && Sample(*channel, AnimChannel::kTrackScale, baked, layer.fCursor, value))
            scales.Add(layer.fLevel, value);
    }
    Transform& transform = pOwner->GetTransform();
    Vector3 translation;
    const bool summed = (iFlags & kFlagObjectChannelFullPlaybackLevels) && translations.iCount;
    // Translations 1 and 2 at levels 0.2 and 0.3 give 3 here, where Blend would give 0.8 / 0.5 =
    // 1.6.
    if (summed)
        translation = translations.Sum(false);
    if (summed || translations.Blend(translation))
    {
        // The increment is turned by the object's rotation, so the motion follows its facing. This
        // runs before SetRotation below and so uses the rotation from before this pose.
        if (iFlags & kFlagObjectChannelIncrementalTranslation)
            transform.Translate(translation * transform.GetRotation(), kParentSpace);
        else
            transform.SetTranslation(translation, kParentSpace);
    }
    Quaternion rotation;
    if (rotations.Blend(*this, rotation))
        transform.SetRotation(rotation, kParentSpace);
    Vector3 scale;
    if (scales.Blend(scale))
        transform.SetScale(scale);
    return found;
}

bool AnimController::UpdateSkeleton(float dt, bool full)
{
    GFXSkinningData* skinning = pOwner ? SkinningDataOf(*pOwner) : nullptr;
    if (!skinning)
        return false;
    const GFXMeshInstance* instance = pOwner->GetAnimatedMeshInstance();
    // Either `full` or the flag lifts the limit on undrawn time.
    if (!full && !(iFlags & kFlagPoseWhenNotDrawn) && instance->GetElapsedTime() > kUndrawnPoseTime)
        return false;
    // From here on each path must reach Unlock, so a new early return in the loops below would
    // leave the data locked.
    if (!skinning->Lock(GFXSkinningData::kLockModeWrite))
        return false;
    const AnimClip* clips[kLayerCount];
    const uint32 limit = GatherActiveLayers(clips);
    // Worked out once per layer rather than per joint; entries from the limit up stay unset and
    // must not be read.
    bool baked[kLayerCount];
    for (uint32 i = 0; i < limit; ++i)
        baked[i] = ReadsBakedTracks(aLayers[i], dt);
    const bool scaleTracks = !(iFlags & kFlagIgnoreJointsScaleTracks);
    const GFXSkeleton::JointTable& joints = skinning->GetSkeleton()->GetJoints();
    const uint32 count = skinning->GetJointCount();
    bool written = false;
    for (uint32 j = 0; j < count; ++j)
    {
        // Index j means the same joint in the skeleton's table and in the skinning data, and the
        // table's key is the channel ID looked up in the clips.
        const uint32 key = joints.GetKeyAt(j);
        const GFXSkeleton::Joint& rest = joints.GetAt(j);
        Vectors translations, scales, addedTranslations, addedScales;
        Rotations rotations;
        bool posed = false;
        for (uint32 i = 0; i < limit; ++i)
        {
            if (!clips[i])
                continue;
            const BlendLayer& layer = aLayers[i];
            const AnimChannel* channel = clips[i]->GetChannel(key);
            // Without the flag, a layer lacking this joint's channel still contributes the rest
            // pose and pulls the blend towards it.
            if (!channel && (layer.iFlags & kLayerFlagIgnoreNotAnimatedChannels))
                continue;
            // A channel's missing track, or one that gives nothing, stands at the rest pose.
            Vector3 translation = rest.oTranslation, scale = rest.oScale;
            Quaternion rotation = rest.oRotation;
            if (channel)
            {
                // Only a sampled translation is scaled; the rest pose's stays as it is.
                if (Sample(*channel, AnimChannel::kTrackTranslation, baked[i], layer.fCursor, translation) && layer.fSkeletonScale != 1.0f)
                    translation *= layer.fSkeletonScale;
                Sample(*channel, AnimChannel::kTrackRotation, baked[i], layer.fCursor, rotation);
                if (scaleTracks)
                    Sample(*channel, AnimChannel::kTrackScale, baked[i], layer.fCursor, scale);
            }
            posed = true;
            // Additive layers give offsets from the rest pose, weighted but not averaged: a rest x
            // of 2 sampled as 6 at level 0.5 adds 2 to the blended result.
            if (layer.iBlendMode == kPlaybackBlendModeAdditive)
            {
                addedTranslations.Add(layer.fLevel, translation - rest.oTranslation);
                if (scaleTracks)
                    addedScales.Add(layer.fLevel, scale - rest.oScale);
                continue;
            }
            translations.Add(layer.fLevel, translation);
            rotations.Add(layer.fLevel, rotation);
            if (scaleTracks)
                scales.Add(layer.fLevel, scale);
        }
        // A joint that no layer poses keeps the animated values it had.
        if (!posed)
            continue;
        GFXSkinningData::Joint& joint = skinning->EditJoint(j);
        // Starting from rest covers empty lists, as when only additive layers pose the joint or
        // scale tracks are ignored.
        Vector3 translation = rest.oTranslation, scale = rest.oScale;
        Quaternion rotation = rest.oRotation;
        translations.Blend(translation);
        rotations.Blend(*this, rotation);
        scales.Blend(scale);
        joint.oAnimatedTranslation = translation + addedTranslations.Sum(true);
        joint.oAnimatedRotation = rotation;
        joint.oAnimatedScale = scale + addedScales.Sum(true);
        skinning->SetDirty();
        written = true;
    }
    skinning->Unlock();
    // The bounds are told after the lock is released, and only if a joint was written.
    if (written)
        pOwner->OnPoseMovedBounds();
    return written;
}
}
