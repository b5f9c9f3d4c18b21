/*
 * Script functions that override, offset, scale and read the joints of a skinned shape. Each joint
 * call first looks the joint up by name and does nothing, or returns an empty result, when it is
 * not found. Writes go through one helper that locks the skinning data, edits the joint, unlocks
 * it and invalidates the object's bounds; an edit that affects the pose marks the data dirty while
 * the lock is held. Overrides and poses are kept in the object's own space, so values are
 * converted on the way in and out.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Shape_Functions.h"

#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"

#include <cmath>

namespace Quorin::EngineCore::ShapePackage
{
namespace
{
// Serves as the smallest difference that counts as a change and as the limit for a quaternion's
// squared length, which means a length of about 0.001.
constexpr float kTolerance = 0.000001f;

// A joint of a skinned shape's pose, found by the checksum of its name.
struct Joint
{
    // Null stands for a joint that was not found, and the other members count only when it is set.
    // The pointers are borrowed, so a Joint is looked up anew in each call and not kept.
    GFXSkinningData* pSkinning = nullptr;
    uint32 iIndex = 0;
    Object* pObject = nullptr;

    explicit operator bool() const { return pSkinning != nullptr; }
    GFXSkinningData::Joint& Edit() const { return pSkinning->EditJoint(iIndex); }
    const Transform& GetTransform() const { return pObject->GetTransform(); }
};

Joint FindJoint(const Instance& instance, ScriptText name)
{
    GFXSkinningData* skinning = (instance->GetState() & GFXMeshInstance::kStateSkinningData) ? instance->GetSkinningData() : nullptr;
    const GFXSkeleton* skeleton = skinning ? skinning->GetSkeleton() : nullptr;
    if (!skeleton)
        return {};
    // The skeleton finds joints by checksum, so the name has to be spelled exactly as in the
    // skeleton, case included.
    const uint8 index = skeleton->GetJointIndex(Crc32::Compute(name.iLength, name.pText, 0));
    // The index comes from the skeleton but is used on the skinning data, so it has to lie within
    // that one's joint count too.
    if (index == GFXSkinningData::kNoJoint || index >= skinning->GetJointCount())
        return {};
    return {skinning, index, instance.pObject};
}

// A write under the skinning data's lock; the unlock recomputes the pose when `write` marked it.
template <typename Write>
void Change(const Joint& joint, Write&& write)
{
    // SetDirty has to be called inside `write`, before the unlock that acts on it. The bounds come
    // last because they depend on the new pose; they are invalidated even when `write` found
    // nothing to change.
    joint.pSkinning->Lock(GFXSkinningData::kLockModeWrite);
    write(joint.Edit());
    joint.pSkinning->Unlock();
    joint.pObject->InvalidateBoundingVolumesInternal(true, false);
}

bool Differs(float a, float b) { return std::fabs(a - b) >= kTolerance; }

// A rotation given in kSpace carried into the object's own space.
Quaternion RotationToLocal(const Transform& transform, Quaternion q, uint32 space)
{
    // A rotation already in local space passes through unchanged. Without the rotation flag the
    // object is not turned against its parent, so parent space and local space agree and no
    // product is needed.
    if (space == kGlobalSpace)
        transform.GlobalToLocal(q);
    else if (space == kParentSpace && (transform.GetFlags() & Transform::kFlagRotation))
        q = q * transform.GetRotation().GetConjugate();
    return q;
}

// The inverse of RotationToLocal: multiplying by the rotation undoes the multiplication by its
// conjugate, so a value set in one space reads back the same in that space.
Quaternion RotationFromLocal(const Transform& transform, Quaternion q, uint32 space)
{
    if (space == kGlobalSpace)
        transform.LocalToGlobal(q);
    else if (space == kParentSpace && (transform.GetFlags() & Transform::kFlagRotation))
        q = q * transform.GetRotation();
    return q;
}

void OverrideRotation(const Joint& joint, Quaternion q, uint32 space, float factor)
{
    q = RotationToLocal(joint.GetTransform(), q, space);
    // Limits the weight to 0 to 1: -0.5 becomes 0, 1.5 becomes 1 and 0.25 stays. The negated
    // comparison also turns NaN into 0.
    const float f = !(factor > 0.0f) ? 0.0f : (factor > 1.0f ? 1.0f : factor);
    Change(joint, [&](GFXSkinningData::Joint& edited) {
        const Quaternion& old = edited.oRotationOverride;
        // Leaving before SetDirty keeps the pose from being recomputed when a script repeats the
        // same override.
        if (!Differs(edited.fRotationOverrideWeight, f) && !Differs(old.x, q.x) && !Differs(old.y, q.y) && !Differs(old.z, q.z) && !Differs(old.w, q.w))
            return;
        edited.fRotationOverrideWeight = f;
        edited.oRotationOverride = q;
        joint.pSkinning->SetDirty();
    });
}

// The pose read under a read lock, which recomputes nothing.
template <typename Read>
auto ReadPose(const Joint& joint, Read&& read)
{
    joint.pSkinning->Lock(GFXSkinningData::kLockModeRead);
    // The value is copied out while the lock is held; a reference into the joint would outlive the
    // lock.
    const auto value = read(joint.pSkinning->GetJoint(joint.iIndex));
    joint.pSkinning->Unlock();
    return value;
}

Nils Present(const Vector3& v) { return {{v.x, true}, {v.y, true}, {v.z, true}}; }

void SetCustomScale(const Joint& joint, const Vector3& scale)
{
    // There is no comparison with the old scale here, so each call has the pose recomputed.
    Change(joint, [&](GFXSkinningData::Joint& edited) {
        edited.oCustomScale = scale;
        joint.pSkinning->SetDirty();
    });
}
}

void OverrideSkeletonJointTranslation(Instance instance, ScriptText name, float x, float y, float z, uint32 space, float factor)
{
    const Joint joint = FindJoint(instance, name);
    if (!joint)
        return;
    // Converted as a point, so the object's position counts and not just its orientation. The
    // conversion is done once, with the transform of this moment; the override then moves along
    // with the object.
    const Vector3 target = Conventions::ToKept(joint.GetTransform(), Vector3(x, y, z), space, kLocalSpace, Conventions::kPoint);
    const float f = !(factor > 0.0f) ? 0.0f : (factor > 1.0f ? 1.0f : factor);
    Change(joint, [&](GFXSkinningData::Joint& edited) {
        const Vector3& old = edited.oTranslationOverride;
        if (!Differs(edited.fTranslationOverrideWeight, f) && !Differs(old.x, target.x) && !Differs(old.y, target.y) && !Differs(old.z, target.z))
            return;
        edited.fTranslationOverrideWeight = f;
        edited.oTranslationOverride = target;
        joint.pSkinning->SetDirty();
    });
}

void OverrideSkeletonJointRotation(Instance instance, ScriptText name, float x, float y, float z, uint32 space, float factor)
{
    if (const Joint joint = FindJoint(instance, name))
        OverrideRotation(joint, Conventions::EulerToRotation(x, y, z), space, factor);
}

// Stored with w negated, as every rotation the engine keeps; a quaternion too short to divide is kept as given.
void OverrideSkeletonJointRotationQuaternion(Instance instance, ScriptText name, float x, float y, float z, float w, uint32 space, float factor)
{
    const Joint joint = FindJoint(instance, name);
    if (!joint)
        return;
    Quaternion q(x, y, z, -w);
    // The sign of w does not matter to the length. For (0, 0, 0, 2) the square is 4, the factor
    // 0.5 and the stored rotation (0, 0, 0, -1).
    const float square = x * x + y * y + z * z + w * w;
    if (square > kTolerance)
        q = q * (1.0f / std::sqrt(square));
    OverrideRotation(joint, q, space, factor);
}

void SetSkeletonJointCustomScale(Instance instance, ScriptText name, Scale x, Scale y, Scale z)
{
    if (const Joint joint = FindJoint(instance, name))
        SetCustomScale(joint, Vector3(x.oValue, y.oValue, z.oValue));
}

void SetSkeletonJointUniformScale(Instance instance, ScriptText name, float scale)
{
    if (const Joint joint = FindJoint(instance, name))
        SetCustomScale(joint, Vector3(scale, scale, scale));
}

Nils GetSkeletonJointTranslation(Instance instance, ScriptText name, uint32 space)
{
    const Joint joint = FindJoint(instance, name);
    if (!joint)
        return {};
    // This is the joint's place in the computed pose, not the override or offset a script has set.
    const Vector3 local = ReadPose(joint, [](const GFXSkinningData::Joint& posed) { return posed.oTranslation; });
    return Present(Conventions::FromKept(joint.GetTransform(), local, kLocalSpace, space, Conventions::kPoint));
}

Nils GetSkeletonJointRotation(Instance instance, ScriptText name, uint32 space)
{
    const Joint joint = FindJoint(instance, name);
    if (!joint)
        return {};
    const Quaternion local = ReadPose(joint, [](const GFXSkinningData::Joint& posed) { return posed.oRotation; });
    return Present(Conventions::RotationToEuler(RotationFromLocal(joint.GetTransform(), local, space)));
}

Nils GetSkeletonJointAxis(uint32 axis, Instance instance, ScriptText name, uint32 space)
{
    const Joint joint = FindJoint(instance, name);
    if (!joint)
        return {};
    const Quaternion q = RotationFromLocal(joint.GetTransform(), ReadPose(joint, [](const GFXSkinningData::Joint& posed) { return posed.oRotation; }), space);
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    // The joint's three axes, taken from the matrix of a quaternion whose w is stored negated; the
    // usual signs of the w terms are therefore swapped. A quarter turn about z is kept as (0, 0,
    // 0.707, -0.707) and turns the x axis into (0, 1, 0).
    const Vector3 axes[] = {Vector3(x * x + w * w - y * y - z * z, 2.0f * (x * y - z * w), 2.0f * (x * z + y * w)),
                            Vector3(2.0f * (x * y + z * w), y * y + w * w - x * x - z * z, 2.0f * (y * z - x * w)),
                            Vector3(2.0f * (x * z - y * w), 2.0f * (y * z + x * w), z * z + w * w - x * x - y * y)};
    // `axis` must be 0, 1 or 2, for x, y or z; it is not checked here.
    return Present(axes[axis]);
}

String GetSkeletonJointParentJointName(Instance instance, ScriptText name)
{
    const Joint joint = FindJoint(instance, name);
    if (!joint)
        return String();
    const GFXSkeleton* skeleton = joint.pSkinning->GetSkeleton();
    // A joint holds its parent's key, not its index, so the parent is looked up as a joint name's
    // checksum is. The range test below covers a key that finds no joint.
    const uint8 parent = skeleton->GetJointIndex(skeleton->GetJoints().GetAt(joint.iIndex).iParentKey);
    return parent < skeleton->GetJointCount() ? skeleton->GetJoints().GetAt(parent).sName : String();
}

void SetSkeletonJointInheritsParentUniformScale(Instance instance, ScriptText name, bool inherits)
{
    const Joint joint = FindJoint(instance, name);
    // A flag that already has the wanted value ends the call before the lock, which also spares
    // the bounds.
    if (!joint || ((joint.pSkinning->GetJoint(joint.iIndex).iFlags & GFXSkinningData::kJointFlagInheritsParentScale) != 0) == inherits)
        return;
    Change(joint, [&](GFXSkinningData::Joint& edited) {
        edited.iFlags = inherits ? edited.iFlags | GFXSkinningData::kJointFlagInheritsParentScale
                                 : edited.iFlags & ~uint32(GFXSkinningData::kJointFlagInheritsParentScale);
        joint.pSkinning->SetDirty();
    });
}

void AddSkeletonCloneModifier(Instance instance, Instance master)
{
    GFXSkinningData* clone = (instance->GetState() & GFXMeshInstance::kStateSkinningData) ? instance->GetSkinningData() : nullptr;
    GFXSkinningData* followed = (master->GetState() & GFXMeshInstance::kStateSkinningData) ? master->GetSkinningData() : nullptr;
    // The link is kept on the master's side: its skinning data records the instance as a clone.
    // Both need skinning data, otherwise nothing happens.
    if (clone && followed)
        followed->AddClone(clone);
}

// The offset turns with the joint; it needs no space.
void SetSkeletonJointTranslation(Instance instance, ScriptText name, float x, float y, float z)
{
    const Joint joint = FindJoint(instance, name);
    if (!joint)
        return;
    Change(joint, [&](GFXSkinningData::Joint& edited) {
        edited.oTranslationOffset = Vector3(x, y, z);
        joint.pSkinning->SetDirty();
    });
}

// Only stored: the pose leaves a set rotation out, so nothing is marked for recomputing.
void SetSkeletonJointRotation(Instance instance, ScriptText name, float x, float y, float z)
{
    if (const Joint joint = FindJoint(instance, name))
        Change(joint, [&](GFXSkinningData::Joint& edited) { edited.oRotationOffset = Conventions::EulerToRotation(x, y, z); });
}
}
