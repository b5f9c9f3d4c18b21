/*
 * Turns the local pose of each joint into skeleton-space transforms and skin matrices. SetSkeleton
 * sizes the joint array to the skeleton's table, and from then on one index names the same joint
 * in both, so the table must keep its joints while it is bound here. Unlock leads to Update, which
 * resolves parents before children, then the bounding box, then the clones.
 */
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"

#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Transform.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"

#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
constexpr float kEpsilon = 0.000001f;
}

GFXSkinningData::~GFXSkinningData()
{
    SetSkeleton(nullptr);
    for (GFXSkinningData* clone : aClones)
        clone->Release();
    aClones.RemoveAll(true);
}

void GFXSkinningData::ReleaseJoints() { aJoints.RemoveAll(true); }

void GFXSkinningData::SetSkeleton(GFXSkeleton* skeleton)
{
    if (skeleton == pSkeleton)
        return;
    ReleaseJoints();
    HoldReference(pSkeleton, skeleton);
    oBoundingBox = Box();
    if (!skeleton)
        return;
    const GFXSkeleton::JointTable& joints = skeleton->GetJoints();
    if (aJoints.AddEmpty(joints.GetCount()) == kNotFound)
    {
        Log::WarningF(LogCategory::kRendering, "Not enough memory for the joints of skeleton '%s'", skeleton->GetName().GetBuffer());
        HoldReference(pSkeleton, static_cast<GFXSkeleton*>(nullptr));
        return;
    }
    // A parent key the skeleton lacks gives 255, the same as kNoJoint, which fails the test
    // against the joint count in UpdateJoint.
    for (uint32 i = 0; i < aJoints.GetCount(); ++i)
        aJoints[i].iParentIndex = skeleton->GetJointIndex(joints.GetAt(i).iParentKey);
    ResetToBindPose();
}

bool GFXSkinningData::Lock(uint8 mode)
{
    iLockMode = mode;
    iFlags &= uint8(~kFlagDirty);
    return true;
}

void GFXSkinningData::Unlock()
{
    if (iLockMode != kLockModeRead && (iFlags & kFlagDirty))
        Update();
    iLockMode = kLockModeNone;
    iFlags &= uint8(~kFlagDirty);
}

void GFXSkinningData::ResetToBindPose()
{
    // This takes and ends a lock of its own, so a caller that held one has none afterwards.
    Lock(kLockModeWrite);
    for (uint32 i = 0; i < aJoints.GetCount(); ++i)
    {
        const GFXSkeleton::Joint& bone = pSkeleton->GetJoints().GetAt(i);
        Joint& joint = aJoints[i];
        joint.oAnimatedTranslation = bone.oTranslation;
        joint.oAnimatedRotation = bone.oRotation;
        joint.oAnimatedScale = bone.oScale;
        joint.oCustomScale = Vector3(1.0f, 1.0f, 1.0f);
        joint.oTranslationOffset = Vector3();
        joint.oRotationOffset = Quaternion();
        joint.fTranslationOverrideWeight = joint.fRotationOverrideWeight = 0.0f;
        joint.oTranslationOverride = Vector3();
        joint.oRotationOverride = Quaternion();
    }
    SetDirty();
    Unlock();
}

bool GFXSkinningData::AddClone(GFXSkinningData* clone)
{
    // A clone already listed is refused before AddRef, so the destructor's single Release for each
    // entry balances.
    if (!clone || clone == this || aClones.Find(clone) != kNotFound || aClones.Add(clone) == kNotFound)
        return false;
    clone->AddRef();
    return true;
}

bool GFXSkinningData::AttachTransform(uint32 index, Transform* transform)
{
    if (index >= aJoints.GetCount() || !transform)
        return false;
    Joint& joint = aJoints[index];
    // Attaching twice succeeds without a second entry. No reference is taken, so a transform has
    // to be detached before it is destroyed.
    if (joint.aAttachedTransforms.Find(transform) == kNotFound && joint.aAttachedTransforms.Add(transform) == kNotFound)
        return false;
    joint.iFlags |= kJointFlagHasAttachedTransforms;
    return true;
}

void GFXSkinningData::DetachTransform(uint32 index, Transform* transform)
{
    if (index >= aJoints.GetCount())
        return;
    Joint& joint = aJoints[index];
    const uint32 at = joint.aAttachedTransforms.Find(transform);
    if (at != kNotFound)
        joint.aAttachedTransforms.RemoveAt(at);
    if (!joint.aAttachedTransforms.GetCount())
        joint.iFlags &= ~kJointFlagHasAttachedTransforms;
}

void GFXSkinningData::Update()
{
    // All joints return to local values and lose the updated bit before the first is resolved,
    // because UpdateJoint may reach a parent ahead of its turn.
    for (uint32 i = 0; i < aJoints.GetCount(); ++i)
    {
        Joint& joint = aJoints[i];
        joint.oTranslation = joint.oAnimatedTranslation;
        joint.oRotation = joint.oAnimatedRotation * pSkeleton->GetJoints().GetAt(i).oOrientation;
        joint.oScale = MultiplyComponents(joint.oAnimatedScale, joint.oCustomScale);
        joint.iFlags &= ~kJointFlagUpdated;
    }
    for (uint32 i = 0; i < aJoints.GetCount(); ++i)
        UpdateJoint(i, 0);
    UpdateBoundingBox();
    UpdateClones();
}

void GFXSkinningData::UpdateJoint(uint32 index, uint32 depth)
{
    Joint& joint = aJoints[index];
    // Joints lie in key order, not parents first: if joint 0 hangs under joint 2, the call for 0
    // resolves 2, whose own call then ends here.
    if (joint.iFlags & kJointFlagUpdated)
        return;
    // A parent chain longer than the skeleton runs round a loop: the joint stays local.
    if (joint.iParentIndex < aJoints.GetCount() && depth < aJoints.GetCount())
    {
        UpdateJoint(joint.iParentIndex, depth + 1);
        const Joint& parent = aJoints[joint.iParentIndex];
        joint.oRotation = joint.oRotation * parent.oRotation;
        // The parent's scale stretches the child's position even when the child does not inherit
        // it: (1, 0, 0) under an unrotated parent at (0, 3, 0) with scale 2 lands at (2, 3, 0).
        joint.oTranslation = parent.oTranslation + MultiplyComponents(joint.oTranslation, parent.oScale) * parent.oRotation;
        if (!joint.oTranslationOffset.IsZero())
            joint.oTranslation += joint.oTranslationOffset * joint.oRotation;
        if (joint.iFlags & kJointFlagInheritsParentScale)
            joint.oScale = MultiplyComponents(joint.oScale, parent.oScale);
    }
    // Overrides come after the parent step, being in skeleton space, and children build on the
    // result. Weight 0.25 takes x from 4 to 5 for a target of 8.
    if (joint.fTranslationOverrideWeight > kEpsilon)
        joint.oTranslation += (joint.oTranslationOverride - joint.oTranslation) * joint.fTranslationOverrideWeight;
    if (joint.fRotationOverrideWeight > kEpsilon)
        joint.oRotation = Slerp(joint.oRotation, joint.oRotationOverride, joint.fRotationOverrideWeight);
    UpdateSkinMatrix(index);
    joint.iFlags |= kJointFlagUpdated;
    if (!(joint.iFlags & kJointFlagHasAttachedTransforms))
        return;
    for (Transform* transform : joint.aAttachedTransforms)
    {
        transform->SetTranslation(joint.oTranslation, kParentSpace);
        transform->SetRotation(joint.oRotation, kParentSpace);
        transform->SetScale(joint.oScale);
    }
}

void GFXSkinningData::UpdateSkinMatrix(uint32 index)
{
    Joint& joint = aJoints[index];
    const GFXSkeleton::Joint& bone = pSkeleton->GetJoints().GetAt(index);
    const Vector3& s = joint.oScale;
    joint.oTranslationFromBind = joint.oTranslation - bone.oBindTranslation;
    joint.oSkinRotation = -(bone.oBindRotation.GetConjugate() * joint.oRotation);
    joint.oSkinScale = s;
    Matrix44& m = joint.oSkinMatrix;
    const bool uniform = std::fabs(s.x - s.y) < kEpsilon && std::fabs(s.y - s.z) < kEpsilon;
    // An inherited scale that is not uniform is taken along the joint's own axes, not the bind pose's.
    const bool ownAxes = (joint.iFlags & kJointFlagInheritsParentScale) && !uniform;
    // Normally oSkinRotation already holds the inverse bind rotation, so the row scales act along
    // bind-pose axes; with own axes it is applied after them. The translation passed here is
    // replaced by the last row.
    m.CreateTranslationRotation(joint.oTranslation, ownAxes ? joint.oRotation : joint.oSkinRotation);
    m.SetRow(0, m.GetRow(0) * s.x);
    m.SetRow(1, m.GetRow(1) * s.y);
    m.SetRow(2, m.GetRow(2) * s.z);
    if (ownAxes)
        m.Rotate(bone.oBindRotation.GetConjugate());
    // Set last, as it needs the finished rows, so that the bind position lands on the joint. Bind
    // (1, 0, 0), joint (1, 2, 0), scale 2 and no rotation give (-1, 2, 0), and the bind position
    // maps to (2, 0, 0) + (-1, 2, 0) = (1, 2, 0).
    m.SetRow(3, joint.oTranslation - m.TransformVector(bone.oBindTranslation));
}

void GFXSkinningData::UpdateBoundingBox()
{
    if (!aJoints.GetCount())
    {
        oBoundingBox = Box();
        return;
    }
    // Only joint positions count, so skinned vertices may lie outside the box.
    oBoundingBox = Box(aJoints[0].oTranslation, aJoints[0].oTranslation);
    for (const Joint& joint : aJoints)
        oBoundingBox.Merge(Box(joint.oTranslation, joint.oTranslation));
}

void GFXSkinningData::UpdateClones()
{
    // Clones that copy each other in a ring stop at the first one already being updated.
    if (iFlags & kFlagUpdatingClones)
        return;
    // Set before the loop because a clone on another skeleton runs its own Update inside CopyInto
    // and can lead back here.
    iFlags |= kFlagUpdatingClones;
    for (GFXSkinningData* clone : aClones)
        CopyInto(*clone);
    iFlags &= uint8(~kFlagUpdatingClones);
}

void GFXSkinningData::CopyInto(GFXSkinningData& clone) const
{
    if (!clone.pSkeleton)
        return;
    // With a shared skeleton the finished results are copied too; otherwise the clone takes inputs
    // only and works out the pose from its own parents and orientations.
    const bool shared = clone.pSkeleton == pSkeleton;
    if (!shared)
        clone.Lock(kLockModeWrite);
    const GFXSkeleton::JointTable& joints = pSkeleton->GetJoints();
    for (uint32 i = 0; i < aJoints.GetCount(); ++i)
    {
        // Joints are matched by key. One the clone lacks gives 255 and is skipped, and clone
        // joints without a match keep their inputs.
        const uint8 j = clone.pSkeleton->GetJointIndex(joints.GetKeyAt(i));
        if (j >= clone.aJoints.GetCount())
            continue;
        const Joint& from = aJoints[i];
        Joint& to = clone.aJoints[j];
        to.oAnimatedTranslation = from.oAnimatedTranslation;
        to.oAnimatedRotation = from.oAnimatedRotation;
        to.oAnimatedScale = from.oAnimatedScale;
        to.oCustomScale = from.oCustomScale;
        to.fTranslationOverrideWeight = from.fTranslationOverrideWeight;
        to.oTranslationOverride = from.oTranslationOverride;
        to.fRotationOverrideWeight = from.fRotationOverrideWeight;
        to.oRotationOverride = from.oRotationOverride;
        if (!shared)
        {
            // Set only once a joint matches, so a clone with none in common is not recomputed.
            clone.SetDirty();
            continue;
        }
        to.oTranslation = from.oTranslation;
        to.oRotation = from.oRotation;
        to.oScale = from.oScale;
        to.oSkinMatrix = from.oSkinMatrix;
    }
    if (!shared)
        clone.Unlock();
}
}
