#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Box.h"
#include "EngineCore/LowLevel/Foundation/Matrix44.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/Quaternion.h"
#include "EngineCore/LowLevel/Foundation/RefCounter.h"

namespace Quorin::EngineCore
{
class GFXSkeleton;
class Transform;

// One object's pose of a skinned mesh: per joint of its skeleton the animated local transform, the
// adjustments scripts make to it, the resulting transform in skeleton space and the skin matrix that
// carries a bind-pose vertex to the current pose. Writers lock it for writing, change inputs and mark
// it dirty; the unlock recomputes the whole pose once, then the clones that copy it.
class GFXSkinningData : public RefCounter, public TaggedObject<kMemoryTagMeshes>
{
public:
    enum LockMode : uint8
    {
        kLockModeNone = 0,
        kLockModeRead = 1,
        kLockModeWrite = 2
    };
    static constexpr uint8 kFlagDirty = 0x02;
    static constexpr uint8 kNoJoint = 255;

    enum JointFlag : uint32
    {
        kJointFlagUpdated = 0x02,
        kJointFlagInheritsParentScale = 0x04,
        kJointFlagHasAttachedTransforms = 0x08
    };

    struct Joint
    {
        uint8 iParentIndex = kNoJoint;
        // Results, in skeleton space.
        Vector3 oTranslation;
        Quaternion oRotation;
        Vector3 oScale{1.0f, 1.0f, 1.0f};
        // Inputs: the local pose relative to the parent.
        Vector3 oAnimatedTranslation;
        Quaternion oAnimatedRotation;
        Vector3 oAnimatedScale{1.0f, 1.0f, 1.0f};
        // Results relative to the bind pose.
        Vector3 oTranslationFromBind;
        Quaternion oSkinRotation;
        Vector3 oSkinScale{1.0f, 1.0f, 1.0f};
        Matrix44 oSkinMatrix;
        uint32 iFlags = 0;
        // Script adjustments: an offset in the joint's own turned frame, a stored rotation the pose
        // leaves out, a scale on the animated one and two weighted overrides in skeleton space.
        Vector3 oTranslationOffset;
        Quaternion oRotationOffset;
        Vector3 oCustomScale{1.0f, 1.0f, 1.0f};
        float fTranslationOverrideWeight = 0.0f;
        Vector3 oTranslationOverride;
        float fRotationOverrideWeight = 0.0f;
        Quaternion oRotationOverride;
        // Transforms of objects bound to the joint; they follow it on every update.
        Array<Transform*, kMemoryTagMeshes> aAttachedTransforms;
    };

    GFXSkinningData() = default;

    void Release() override
    {
        if (DropReference())
            delete this;
    }

    // Re-binds to `skeleton` (none empties the data) and resets to its bind pose; the same skeleton
    // keeps the pose. Without memory for the joint states the data is left without a skeleton.
    void SetSkeleton(GFXSkeleton* skeleton);
    [[nodiscard]] GFXSkeleton* GetSkeleton() const { return pSkeleton; }

    // Locks do not nest: a new lock replaces the one held and forgets the dirty bit. Always true.
    bool Lock(uint8 mode);
    // A write lock with the dirty bit set recomputes the pose.
    void Unlock();
    [[nodiscard]] uint8 GetLockMode() const { return iLockMode; }
    void SetDirty() { iFlags |= kFlagDirty; }
    [[nodiscard]] bool IsDirty() const { return (iFlags & kFlagDirty) != 0; }

    // Every joint back to the skeleton's rest pose, adjustments cleared; joint flags and attached
    // transforms stay.
    void ResetToBindPose();

    [[nodiscard]] uint32 GetJointCount() const { return aJoints.GetCount(); }
    [[nodiscard]] const Joint& GetJoint(uint32 index) const { return aJoints[index]; }
    // Writers change inputs under a write lock.
    Joint& EditJoint(uint32 index) { return aJoints[index]; }
    [[nodiscard]] const Box& GetBoundingBox() const { return oBoundingBox; }

    // The clone copies this data's joints after every update; it is held with one reference.
    bool AddClone(GFXSkinningData* clone);
    [[nodiscard]] uint32 GetCloneCount() const { return aClones.GetCount(); }

    // The joint's list of transforms that follow it; false for a joint it does not have.
    bool AttachTransform(uint32 joint, Transform* transform);
    void DetachTransform(uint32 joint, Transform* transform);

private:
    ~GFXSkinningData() override;

    void Update();
    void UpdateJoint(uint32 index, uint32 depth);
    void UpdateSkinMatrix(uint32 index);
    void UpdateBoundingBox();
    void UpdateClones();
    void CopyInto(GFXSkinningData& clone) const;
    void ReleaseJoints();

    static constexpr uint8 kFlagUpdatingClones = 0x80;

    uint8 iFlags = 0;
    uint8 iLockMode = kLockModeNone;
    GFXSkeleton* pSkeleton = nullptr;
    Array<Joint, kMemoryTagMeshes> aJoints;
    Array<GFXSkinningData*, kMemoryTagMeshes> aClones;
    Box oBoundingBox;
};
}
