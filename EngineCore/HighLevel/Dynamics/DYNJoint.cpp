/*
 * Keeps a joint as a record in its owner's frame and makes the library joint from it. Init fills
 * the record, the setters change it and mark it dirty, Build carries anchor and axes to world
 * space and attaches the bodies, and ApplyParameters then hands over the limits. The tables are
 * indexed by joint type, so their rows must follow the order of the Type enum. The record outlives
 * the library joint, which can be destroyed and built again from it.
 */
#include "EngineCore/HighLevel/Dynamics/DYNJoint.h"

#include "EngineCore/HighLevel/Dynamics/DYNInputCheck.h"
#include "EngineCore/HighLevel/Dynamics/DYNOwner.h"
#include "EngineCore/LowLevel/Foundation/Transform.h"

#include <ode/ode.h>

#include <iterator>

namespace Quorin::EngineCore
{
namespace
{
// Pairs a library parameter number with the slot of aParameters that feeds it.
struct ParameterHandover
{
    int iODEParameter;
    DYNJoint::Parameter eParameter;
};

// The low stop is handed over again after the high stop: the library refuses a low stop above the
// high stop it holds at the time.
constexpr ParameterHandover kFirstAxis[] = {{dParamLoStop, DYNJoint::kLowStop1},
                                            {dParamHiStop, DYNJoint::kHighStop1},
                                            {dParamLoStop, DYNJoint::kLowStop1},
                                            {dParamStopERP, DYNJoint::kStopERP1},
                                            {dParamStopCFM, DYNJoint::kStopCFM1}};
constexpr ParameterHandover kSecondAxis[] = {{dParamLoStop2, DYNJoint::kLowStop2},
                                             {dParamHiStop2, DYNJoint::kHighStop2},
                                             {dParamLoStop2, DYNJoint::kLowStop2},
                                             {dParamStopERP2, DYNJoint::kStopERP2},
                                             {dParamStopCFM2, DYNJoint::kStopCFM2}};
// The second axis gets a motor here but no stops, so a wheel can spin freely.
constexpr ParameterHandover kHinge2Extra[] = {{dParamSuspensionERP, DYNJoint::kSuspensionERP},
                                              {dParamSuspensionCFM, DYNJoint::kSuspensionCFM},
                                              {dParamVel2, DYNJoint::kMotorSpeed2},
                                              {dParamFMax2, DYNJoint::kMotorForce2}};
constexpr ParameterHandover kSliderExtra[] = {{dParamBounce, DYNJoint::kStopBounce}};

// A null setter marks a type with nothing to hand over.
struct TypeHandover
{
    void (*pfnSet)(dJointID, int, dReal);
    const ParameterHandover* pExtra;
    uint32 iExtraCount;
};

// By joint type; the ball has no limits.
const TypeHandover kHandovers[] = {
    {nullptr, nullptr, 0},
    {nullptr, nullptr, 0},
    {&dJointSetHingeParam, nullptr, 0},
    {&dJointSetHinge2Param, kHinge2Extra, uint32(std::size(kHinge2Extra))},
    {&dJointSetSliderParam, kSliderExtra, uint32(std::size(kSliderExtra))},
    {&dJointSetUniversalParam, kSecondAxis, uint32(std::size(kSecondAxis))},
};

// By joint type; joints stand outside any group.
dJointID (*const kCreators[])(dWorldID, dJointGroupID) = {nullptr, &dJointCreateBall, &dJointCreateHinge, &dJointCreateHinge2, &dJointCreateSlider, &dJointCreateUniversal};

// What each joint type hands over, by type: its anchor, its first axis, its second axis.
struct Placement
{
    bool bAnchor;
    bool bAxis1;
    bool bAxis2;
};
// These rows decide what FindPlacementFault looks at: a slider has no anchor, so a bad one does
// not hold it back.
constexpr Placement kPlacements[] = {
    {false, false, false}, {true, false, false}, {true, true, false}, {true, true, true}, {false, true, false}, {true, true, true},
};
// The sine (squared) below which two axes count as one: the library asserts on parallel axes.
constexpr float kMinSquaredSine = 1e-6f;

// Into the owner's frame: points with translation, directions without; never scaled.
Vector3 ToLocal(const DYNOwner& owner, Vector3 v, bool point)
{
    owner.GetTransform().GlobalToLocal(v, point, true, false, true);
    return v;
}

Vector3 ToGlobal(const DYNOwner& owner, Vector3 v, bool point)
{
    owner.GetTransform().LocalToGlobal(v, point, true, false, true);
    return v;
}
}

// Starts from where both objects stand now. Slots not set here, such as the motor's and the
// bounce, keep what they hold.
void DYNJoint::Init(uint8 type, const DYNOwner& owner, DYNOwner* other)
{
    iType = type;
    pOther = other;
    const Vector3 position = owner.GetTransform().QueryGlobalTranslation();
    // Without a second object the midpoint below falls on the owner itself.
    const Vector3 otherPosition = other ? other->GetTransform().QueryGlobalTranslation() : position;
    const bool midpoint = type == kTypeHinge2 || type == kTypeUniversal;
    // With the owner at x = 0 and the other at x = 4, a hinge-2 or universal joint is anchored at
    // x = 2, a hinge at x = 0.
    aVectors[kAnchor] = ToLocal(owner, midpoint ? (position + otherPosition) * 0.5f : position, true);
    // World Y and X as they lie at this moment; stored in the owner's frame, they turn with it
    // from then on.
    aVectors[kAxis1] = ToLocal(owner, Vector3(0.0f, 1.0f, 0.0f), false);
    aVectors[kAxis2] = ToLocal(owner, Vector3(1.0f, 0.0f, 0.0f), false);
    // A slider runs along the line between the two objects, or along the owner's own Y axis when
    // there is only one.
    if (type == kTypeSlider)
        aVectors[kAxis1] = other ? ToLocal(owner, (otherPosition - position).GetNormalized(), false) : Vector3(0.0f, 1.0f, 0.0f);
    // Infinite stops mean no limit until a script sets one.
    for (Parameter low : {kLowStop1, kLowStop2})
        aParameters[low] = -dInfinity;
    for (Parameter high : {kHighStop1, kHighStop2})
        aParameters[high] = dInfinity;
    aParameters[kStopERP1] = aParameters[kStopERP2] = aParameters[kSuspensionERP] = 0.5f;
    aParameters[kStopCFM1] = aParameters[kStopCFM2] = 0.01f;
    bDirty = true;
}

// Nothing reaches the library here; the value waits for ApplyParameters.
void DYNJoint::SetParameter(Parameter parameter, float value)
{
    aParameters[parameter] = value;
    bDirty = true;
}

// Takes the vector in the owner's frame and does not judge it; Build does that once it is placed
// in the world.
void DYNJoint::SetVector(Vector vector, const Vector3& value)
{
    aVectors[vector] = value;
    bDirty = true;
}

// Overwrites pJoint, so a joint built earlier has to go through DestroyJoint first. `body` must
// exist, while a null `otherBody` ties the joint to the world.
bool DYNJoint::Build(dxBody* body, dxBody* otherBody, const DYNOwner& owner)
{
    // Also keeps the null creator of kTypeNone from being called, and the table lookups in range.
    if (iType == kTypeNone || iType >= std::size(kCreators))
        return false;
    const Vector3 anchor = ToGlobal(owner, aVectors[kAnchor], true);
    const Vector3 axis1 = ToGlobal(owner, aVectors[kAxis1], false);
    const Vector3 axis2 = ToGlobal(owner, aVectors[kAxis2], false);
    // The owner's placement may leave the library numbers it cannot take, and the other object may
    // stand in another scene's world: the joint waits, said once, until that changes.
    const char* fault = FindEndsFault(iType, body, otherBody);
    if (!fault && otherBody && dBodyGetWorld(otherBody) != dBodyGetWorld(body))
        fault = "to an object of another scene";
    if (!fault)
        fault = FindPlacementFault(anchor, axis1, axis2);
    if (fault)
    {
        // A waiting joint may be tried many times; the flag limits the log to one line until a
        // build gets past the checks.
        if (!bRefused)
            DYNInputCheck::LogRefused("joint", fault);
        bRefused = true;
        return false;
    }
    bRefused = false;
    // With no group to free it, the joint lives until DestroyJoint.
    pJoint = kCreators[iType](dBodyGetWorld(body), nullptr);
    if (!pJoint)
        return false;
    // Comes before anchor and axes, because the library stores those relative to the attached
    // bodies.
    dJointAttach(pJoint, body, otherBody);
    switch (iType)
    {
    case kTypeBall:
        dJointSetBallAnchor(pJoint, anchor.x, anchor.y, anchor.z);
        break;
    case kTypeHinge:
        dJointSetHingeAnchor(pJoint, anchor.x, anchor.y, anchor.z);
        dJointSetHingeAxis(pJoint, axis1.x, axis1.y, axis1.z);
        break;
    case kTypeHinge2:
    {
        dJointSetHinge2Anchor(pJoint, anchor.x, anchor.y, anchor.z);
        const dReal first[3] = {axis1.x, axis1.y, axis1.z};
        const dReal second[3] = {axis2.x, axis2.y, axis2.z};
        dJointSetHinge2Axes(pJoint, first, second);
        // Finite rotation keeps a fast-spinning wheel accurate, but it needs the current axis,
        // which RefreshWheelAxis supplies.
        if (otherBody)
            dBodySetFiniteRotationMode(otherBody, 1);
        break;
    }
    case kTypeSlider:
        dJointSetSliderAxis(pJoint, axis1.x, axis1.y, axis1.z);
        break;
    // Only the universal joint is left, as the checks above shut out every other value.
    default:
        dJointSetUniversalAnchor(pJoint, anchor.x, anchor.y, anchor.z);
        dJointSetUniversalAxis1(pJoint, axis1.x, axis1.y, axis1.z);
        dJointSetUniversalAxis2(pJoint, axis2.x, axis2.y, axis2.z);
        break;
    }
    // A new library joint starts from the library's limits.
    bDirty = true;
    return true;
}

// Compares addresses alone, so it serves CreateJoint with objects and Build with bodies. Two null
// ends count as the same end.
const char* DYNJoint::FindEndsFault(uint8 type, const void* end, const void* otherEnd)
{
    if (end == otherEnd)
        return "to its own object";
    if (type == kTypeHinge2 && !otherEnd)
        return "hinge-2 without a second body";
    return nullptr;
}

// Indexes by type unchecked and relies on Build having tested the range.
const char* DYNJoint::FindPlacementFault(const Vector3& anchor, const Vector3& axis1, const Vector3& axis2) const
{
    const Placement& uses = kPlacements[iType];
    if (uses.bAnchor && !DYNInputCheck::IsFinite(anchor))
        return "anchor not finite";
    if ((uses.bAxis1 && !DYNInputCheck::IsDirection(axis1)) || (uses.bAxis2 && !DYNInputCheck::IsDirection(axis2)))
        return "axis not finite or of no length";
    // The cross product of unit vectors is as long as the sine of their angle, so opposed axes are
    // caught too. The limit of 1e-6 is a sine of 0.001, about 0.06 degrees.
    if (uses.bAxis2 && Cross(axis1.GetNormalized(), axis2.GetNormalized()).GetSquaredLength() < kMinSquaredSine)
        return "axes parallel";
    return nullptr;
}

// The order of the ends counts. For a joint to the world the library reports a null second body,
// which matches a null `otherBody`.
bool DYNJoint::IsAttachedTo(dxBody* body, dxBody* otherBody) const
{
    return pJoint && dJointGetBody(pJoint, 0) == body && dJointGetBody(pJoint, 1) == otherBody;
}

void DYNJoint::ApplyParameters()
{
    // Without a joint the dirty mark stays, so limits set before Build are not lost.
    if (!pJoint || !bDirty || iType >= std::size(kHandovers))
        return;
    const TypeHandover& handover = kHandovers[iType];
    if (handover.pfnSet)
    {
        // If the library holds a high stop of 1 and the new range is 2 to 3, the first low stop of
        // 2 is refused, the high stop becomes 3, and the second low stop is taken.
        for (const ParameterHandover& p : kFirstAxis)
            handover.pfnSet(pJoint, p.iODEParameter, aParameters[p.eParameter]);
        for (uint32 i = 0; i < handover.iExtraCount; ++i)
            handover.pfnSet(pJoint, handover.pExtra[i].iODEParameter, aParameters[handover.pExtra[i].eParameter]);
    }
    // Cleared for a ball joint as well, which has nothing to hand over.
    bDirty = false;
}

// Steering and movement turn the wheel's axis in the world, so it is asked of the library anew on
// each call.
void DYNJoint::RefreshWheelAxis(dxBody* otherBody) const
{
    if (iType != kTypeHinge2 || !pJoint || !otherBody)
        return;
    dVector3 axis;
    dJointGetHinge2Axis2(pJoint, axis);
    dBodySetFiniteRotationAxis(otherBody, axis[0], axis[1], axis[2]);
}

// Clearing the pointer makes a second call harmless; the record stays for another Build.
void DYNJoint::DestroyJoint()
{
    if (pJoint)
        dJointDestroy(pJoint);
    pJoint = nullptr;
}
}
