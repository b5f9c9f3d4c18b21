/*
 * Keeps a controller's joints as records that outlast the library joints built from them. Creating
 * a record takes a reference on the other object, and the setters reach a record only when both
 * key and type match. BuildMissing turns records into library joints once the bodies exist, and
 * DropBuilt takes the library joints away again while the records stay.
 */
#include "EngineCore/HighLevel/Dynamics/DYNJointTable.h"

#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Dynamics/DYNInputCheck.h"

#include <algorithm>
#include <numbers>

namespace Quorin::EngineCore
{
namespace
{
DYNController* ControllerOf(const DYNOwner* object) { return object ? object->GetDYNController() : nullptr; }

dxBody* BodyOf(const DYNOwner* object)
{
    const DYNController* controller = ControllerOf(object);
    return controller ? controller->GetBody() : nullptr;
}

float Clamped(float value, DYNJointTable::Clamp clamp)
{
    constexpr float kPi = std::numbers::pi_v<float>;
    switch (clamp)
    {
    case DYNJointTable::kClampAngle:
        // An angle of 4.0 comes back as pi, about 3.1416, while kClampUnit turns -0.5 into 0 and
        // kClampPositive leaves 7 as it is.
        return std::clamp(value, -kPi, kPi);
    case DYNJointTable::kClampUnit:
        return std::clamp(value, 0.0f, 1.0f);
    case DYNJointTable::kClampPositive:
        return std::max(0.0f, value);
    default:
        return value;
    }
}
}

bool DYNJointTable::Create(uint32 key, uint8 type, const DYNOwner& owner, DYNOwner* other)
{
    if (oJoints.Get(key))
        return false;
    DYNJoint joint;
    joint.Init(type, owner, other);
    if (!oJoints.Add(key, joint))
        return false;
    // The reference is taken only after the record is in the table, so neither failing return has
    // one to give back.
    if (other)
        other->AddRef();
    return true;
}

DYNJoint* DYNJointTable::Find(uint32 key, uint8 type)
{
    DYNJoint* joint = oJoints.Get(key);
    return joint && joint->GetType() == type ? joint : nullptr;
}

void DYNJointTable::SetParameter(uint32 key, uint8 type, DYNJoint::Parameter parameter, float value, Clamp clamp)
{
    DYNJoint* joint = Find(key, type);
    if (joint && DYNInputCheck::Accept("joint limit", value))
        joint->SetParameter(parameter, Clamped(value, clamp));
}

void DYNJointTable::SetVector(uint32 key, uint8 type, DYNJoint::Vector vector, const Vector3& value)
{
    DYNJoint* joint = Find(key, type);
    if (!joint)
        return;
    // The library normalises axes: one of no length is refused like a number that is not finite.
    const bool accepted = vector == DYNJoint::kAnchor ? DYNInputCheck::Accept("joint anchor", value) : DYNInputCheck::AcceptDirection("joint axis", value);
    if (accepted)
        joint->SetVector(vector, value);
}

void DYNJointTable::Destroy(uint32 key)
{
    DYNJoint* joint = oJoints.Get(key);
    if (!joint)
        return;
    joint->DestroyJoint();
    // The pointer is read out before Remove, which ends the record it lives in. Release comes last
    // because it may drop the peer's last reference.
    DYNOwner* other = joint->GetOther();
    oJoints.Remove(key);
    if (other)
        other->Release();
}

void DYNJointTable::DestroyAll()
{
    // Destroy removes the entry at index 0, so the next one is found there again.
    while (oJoints.GetCount())
        Destroy(oJoints.GetKeyAt(0));
}

void DYNJointTable::DropBuilt()
{
    for (uint32 i = 0; i < oJoints.GetCount(); ++i)
        oJoints.GetAt(i).DestroyJoint();
}

bool DYNJointTable::BuildMissing(dxBody* body, const DYNOwner& owner)
{
    bool built = false;
    for (uint32 i = 0; body && i < oJoints.GetCount(); ++i)
    {
        DYNJoint& joint = oJoints.GetAt(i);
        DYNOwner* other = joint.GetOther();
        dxBody* otherBody = BodyOf(other);
        // A joint is kept only while it is attached to both current bodies; a rebuilt body on
        // either side means a new joint.
        if (joint.GetJoint() && joint.IsAttachedTo(body, otherBody))
            continue;
        // A joint whose other body went away waits, detached, until that body is back.
        joint.DestroyJoint();
        if (other && !otherBody)
            continue;
        // The library stores anchors and axes relative to the bodies' poses, so the peer's body is
        // synced before the joint is built.
        if (other)
            ControllerOf(other)->SyncBodyFromObject();
        // Build stands left of the || so that it still runs when an earlier joint was already
        // built.
        built = joint.Build(body, otherBody, owner) || built;
    }
    return built;
}

void DYNJointTable::ApplyParameters()
{
    for (uint32 i = 0; i < oJoints.GetCount(); ++i)
        oJoints.GetAt(i).ApplyParameters();
    RefreshWheelAxes();
}

void DYNJointTable::RefreshWheelAxes()
{
    for (uint32 i = 0; i < oJoints.GetCount(); ++i)
        oJoints.GetAt(i).RefreshWheelAxis(BodyOf(oJoints.GetAt(i).GetOther()));
}
}
