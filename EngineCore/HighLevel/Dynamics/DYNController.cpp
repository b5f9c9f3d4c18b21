/*
 * Keeps one ODE body and the object it moves in agreement. Settings are checked and stored with
 * change flags, and ApplyChanges later passes the flagged ones to the body, takes over an object
 * placed from outside and has the joints built. PreStep saves the pose and loads the forces of a
 * simulation step; PostStep reads the result back, limits it and stores the new pose. Interpolate
 * then blends the last two stored poses onto the object. That blended pose is remembered, so the
 * next sync can tell an outside move from the controller's own writes.
 */
#include "EngineCore/HighLevel/Dynamics/DYNController.h"

#include "EngineCore/HighLevel/Dynamics/DYNInputCheck.h"
#include "EngineCore/HighLevel/Dynamics/ODEConversion.h"
#include "EngineCore/LowLevel/Foundation/Transform.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <type_traits>

namespace Quorin::EngineCore
{
namespace
{
// Largest difference per component still taken as the same placement, which absorbs the rounding
// of a pose written to the transform and read back.
constexpr float kMoveTolerance = 1e-6f;

// Walks `count` consecutive floats, so callers pass the address of a vector's or quaternion's x. A
// NaN difference compares false and therefore counts as no move.
bool DiffersBy(const float* a, const float* b, uint32 count)
{
    for (uint32 i = 0; i < count; ++i)
        if (std::fabs(a[i] - b[i]) >= kMoveTolerance)
            return true;
    return false;
}


// Scales each axis by 1 - damping * step. With a step of 0.02, a damping of 2 keeps 0.96 of the
// velocity; a damping of 60 would give -0.2, which the clamp turns into 0, so strong damping stops
// a body instead of reversing it.
void SetVelocityComponents(Vector3& velocity, const Vector3& damping, float step)
{
    velocity.x *= std::clamp(1.0f - damping.x * step, 0.0f, 1.0f);
    velocity.y *= std::clamp(1.0f - damping.y * step, 0.0f, 1.0f);
    velocity.z *= std::clamp(1.0f - damping.z * step, 0.0f, 1.0f);
}

// One damped axis is enough. Without any, PostStep spares itself the write back to the body.
bool IsDamped(const Vector3& damping) { return damping.x > 1e-6f || damping.y > 1e-6f || damping.z > 1e-6f; }
}

DYNController::DYNController(DYNOwner* owner) : pOwner(owner), pMass(QUORIN_NEW(dMass, kMemoryTagDynamics))
{
    if (pMass)
        dMassSetZero(pMass);
}

// The body goes first, while the mass record still exists; that record must be released under the
// tag it was allocated with.
DYNController::~DYNController()
{
    DestroyBody(true, true, true);
    Memory::Delete(pMass, kMemoryTagDynamics);
}

// Parameters ---------------------------------------------------------------------------------------

bool DYNController::TakeAtLeastZero(float& field, float value, const char* what)
{
    // max(0, v) turns a NaN or a negative infinity into 0; only a positive infinity cannot be held.
    const float clamped = std::max(0.0f, value);
    if (!DYNInputCheck::Accept(what, clamped))
        return false;
    field = clamped;
    return true;
}

// Unlike TakeAtLeastZero, this checks the value before clamping it, so a NaN or an infinity of
// either sign is refused, while a finite negative such as -2 is stored as 0.
void DYNController::StoreAtLeastZero(float& field, float value, uint32 change, const char* what)
{
    if (!DYNInputCheck::Accept(what, value))
        return;
    field = std::max(0.0f, value);
    iChangeFlags |= change;
}

void DYNController::SetFriction(float v)
{
    if (TakeAtLeastZero(fFriction, v, "friction"))
        iChangeFlags |= kChangeFriction;
}

void DYNController::StoreDamping(Vector3& field, const Vector3& v, uint32 change, const char* what)
{
    // Each axis on its own: a refused one keeps its coefficient, the others still take theirs.
    bool taken = TakeAtLeastZero(field.x, v.x, what);
    // The call stands left of the `||` on purpose: the other way round, an axis already taken
    // would short-circuit the expression and this one would never be stored.
    taken = TakeAtLeastZero(field.y, v.y, what) || taken;
    taken = TakeAtLeastZero(field.z, v.z, what) || taken;
    if (taken)
        iChangeFlags |= change;
}

// The definition lives in this source file, so it can be instantiated only from here; the setters
// below use it for vectors and floats.
template <typename T>
void DYNController::StoreFinite(T& field, const T& value, uint32 change, const char* what)
{
    if (!DYNInputCheck::Accept(what, value))
        return;
    field = value;
    iChangeFlags |= change;
}

void DYNController::AddRequest(Vector3& sum, const Vector3& v, const char* what)
{
    // The sum is tested rather than the addend, because two finite requests can overflow together:
    // 3e38 + 3e38 is past the largest float. A refused request leaves the earlier sum as it was.
    const Vector3 total = sum + v;
    if (DYNInputCheck::Accept(what, total))
        sum = total;
}

// Raises the change flag even when the bit already has the wanted value; callers that want to
// avoid needless work compare the state first, as SetKinematic does.
void DYNController::Switch(uint16 bit, bool on, uint32 change)
{
    iState = on ? iState | bit : iState & ~bit;
    iChangeFlags |= change;
}

void DYNController::SetFilterBit(uint16& bits, uint32 bit, bool on)
{
    // Bits past the sixteen change nothing, yet the request still counts as a change.
    iChangeFlags |= kChangeCollisionBits;
    if (bit >= 16)
        return;
    // Bit 3, for example, gives the mask 8: switching it on ORs 8 in, switching it off clears just
    // that bit.
    const uint32 mask = 1u << bit;
    bits = uint16(on ? bits | mask : bits & ~mask);
}

void DYNController::SetMass(float mass)
{
    // This one value is a switch and not a weight. fMass is left alone, so the last real mass is
    // still there when the body stops being kinematic.
    if (mass == kKinematicMass)
    {
        if (!IsStateSet(kStateKinematic))
            Switch(kStateKinematic, true, kChangeKinematic);
        return;
    }
    if (!DYNInputCheck::Accept("body mass", mass))
        return;
    // The library's mass adjustment divides by the mass it is given.
    if (!(mass > 0.0f))
    {
        Log::WarningF(LogCategory::kNone, "Refusing a body mass of %g: the mass stays %g", double(mass), double(fMass));
        return;
    }
    fMass = mass;
    iChangeFlags |= kChangeMass;
    // Giving a real mass also ends the kinematic state, whether it came from SetMass or from
    // SetKinematic.
    if (IsStateSet(kStateKinematic))
        Switch(kStateKinematic, false, kChangeKinematic);
}

void DYNController::SetKinematic(bool kinematic)
{
    if (IsStateSet(kStateKinematic) != kinematic)
        Switch(kStateKinematic, kinematic, kChangeKinematic);
}

void DYNController::SetLinearDamping(const Vector3& v) { StoreDamping(oLinearDamping, v, kChangeLinearDamping, "linear damping"); }

void DYNController::SetAngularDamping(const Vector3& v) { StoreDamping(oAngularDamping, v, kChangeAngularDamping, "angular damping"); }

float DYNController::GetLinearSpeed() const
{
    // Summed in double: the squares of a velocity a float holds may be past what a float holds.
    const double x = oLinearVelocity.x, y = oLinearVelocity.y, z = oLinearVelocity.z;
    // Three components near the float maximum have a length of about 1.73 times that maximum, so
    // the result is capped before it is narrowed to float.
    return float(std::min(std::sqrt(x * x + y * y + z * z), double(FLT_MAX)));
}

void DYNController::SetLinearVelocity(const Vector3& v) { StoreFinite(oLinearVelocity, v, kChangeLinearVelocity, "linear velocity"); }

void DYNController::SetAngularVelocity(const Vector3& v) { StoreFinite(oAngularVelocity, v, kChangeAngularVelocity, "angular velocity"); }

// Both corners are taken together or not at all, so a refused call leaves the previous box whole.
void DYNController::SetGuardBox(const Vector3& min, const Vector3& max)
{
    if (!DYNInputCheck::Accept("guard box", min, max))
        return;
    if (const char* fault = DYNInputCheck::FindBoxFault(min, max))
    {
        DYNInputCheck::LogRefused("guard box", fault);
        return;
    }
    oGuardBoxMin = min;
    oGuardBoxMax = max;
    iChangeFlags |= kChangeGuardBox;
}

void DYNController::SetAutoIdleLinearThreshold(float v) { StoreFinite(fAutoIdleLinearThreshold, v, kChangeAutoIdleLinearThreshold, "auto-idle linear threshold"); }

void DYNController::SetAutoIdleAngularThreshold(float v) { StoreFinite(fAutoIdleAngularThreshold, v, kChangeAutoIdleAngularThreshold, "auto-idle angular threshold"); }

void DYNController::SetAutoIdleTime(float v) { StoreFinite(fAutoIdleTime, v, kChangeAutoIdleTime, "auto-idle time"); }

void DYNController::SetOffset(const Vector3& offset)
{
    if (DYNInputCheck::Accept("body offset", offset))
        oBodyOffset = offset;
}

void DYNController::AddStepContact(const Contact& contact)
{
    // PreStep empties this list and PostStep hands it on, so a contact has to be added between the
    // two to be seen as part of the step.
    aStepContacts.Add(contact);
    fTimeSinceLastCollision = 0.0f;
}

// Frame --------------------------------------------------------------------------------------------

void DYNController::SyncBodyFromObject(bool force)
{
    if (!pBody)
        return;
    const Transform& transform = pOwner->GetTransform();
    const Vector3 position = transform.QueryGlobalTranslation();
    // The comparison is with the pose last written by ApplyInterpolatedPose, not with the body's
    // own pose, which usually lies ahead of it. An object nobody else has moved therefore matches,
    // and the body keeps its simulated position.
    if (force || DiffersBy(&position.x, &oInterpolatedPosition.x, 3))
    {
        // The body sits at its centre, not at the object's origin, so the offset is carried
        // through the object's transform before it becomes the body's position. StorePose does the
        // reverse.
        Vector3 center = GetBodyCenterOffset();
        transform.LocalToGlobal(center, true, true, false, false);
        if (AcceptPlacement("body position", center, kPlacementPosition))
        {
            dBodySetPosition(pBody, center.x, center.y, center.z);
            // All three poses jump together, so the next interpolation does not sweep the object
            // from its old place to the new one. After a refusal they stay unchanged, and the
            // placement is tried again at the next sync.
            oPreviousPosition = oCurrentPosition = oInterpolatedPosition = position;
        }
    }
    const Quaternion rotation = transform.QueryGlobalRotation();
    if ((force || DiffersBy(&rotation.x, &oInterpolatedRotation.x, 4)) && AcceptPlacement("body rotation", rotation, kPlacementRotation))
    {
        dQuaternion q;
        ODEConversion::ToODE(rotation, q);
        dBodySetQuaternion(pBody, q);
        oPreviousRotation = oCurrentRotation = oInterpolatedRotation = rotation;
    }
}

template <typename Value>
bool DYNController::AcceptPlacement(const char* what, const Value& value, uint8 part)
{
    // A body that does not move its object tries the object's placement every frame: the refusal is
    // said once, until that part of a placement is taken.
    bool inWorld = true;
    // Only positions have a world range to respect; a rotation just has to be finite.
    if constexpr (std::is_same_v<Value, Vector3>)
        inWorld = DYNInputCheck::IsInWorld(value);
    if (DYNInputCheck::IsFinite(value) && inWorld)
    {
        // Taking this part clears its bit alone, so a position that recovers does not bring back
        // the warning for a rotation that is still refused.
        iRefusedPlacement &= uint8(~part);
        return true;
    }
    if (!(iRefusedPlacement & part))
        DYNInputCheck::LogRefused(what, DYNInputCheck::IsFinite(value) ? "too far out" : "not finite");
    iRefusedPlacement |= part;
    return false;
}

// Needs a body. The next geom is looked up after `f` returns, so `f` must not detach or destroy
// the geom it is given.
void DYNController::ForEachGeom(void (*f)(dxGeom*, DYNController&))
{
    for (dGeomID geom = dBodyGetFirstGeom(pBody); geom; geom = dBodyGetNextGeom(geom))
        f(geom, *this);
}

void DYNController::ApplyChanges(float dt)
{
    // Without a body the flags are left raised, so the settings stay pending here instead of being
    // lost.
    if (pBody && iChangeFlags)
    {
        // Reads and clears a flag in one go. The order of the blocks below matters, since the mass
        // and kinematic blocks raise kChangeDynamics again for the block that follows them.
        const auto take = [this](uint32 flag) {
            const bool set = (iChangeFlags & flag) != 0;
            iChangeFlags &= ~flag;
            return set;
        };
        const bool dynamics = IsStateSet(kStateDynamics);
        const bool rotations = IsStateSet(kStateRotations);
        if (take(kChangeAutoIdle))
            dBodySetAutoDisableFlag(pBody, IsStateSet(kStateAutoIdle));
        if (take(kChangeAutoIdleLinearThreshold))
            dBodySetAutoDisableLinearThreshold(pBody, fAutoIdleLinearThreshold);
        if (take(kChangeAutoIdleAngularThreshold))
            dBodySetAutoDisableAngularThreshold(pBody, fAutoIdleAngularThreshold);
        // The body has no linear limit to set: PostStep reads fLinearSpeedLimit and enforces it
        // itself, so the flag is merely consumed.
        take(kChangeLinearSpeedLimit);
        // A limit of 0 is how rotations are switched off in the body; the wanted limit stays in
        // fAngularSpeedLimit.
        if (take(kChangeAngularSpeedLimit))
            dBodySetMaxAngularSpeed(pBody, rotations ? fAngularSpeedLimit : 0.0f);
        if (take(kChangeAutoIdleTime))
            dBodySetAutoDisableTime(pBody, fAutoIdleTime);
        // The lambdas capture nothing because ForEachGeom takes a plain function pointer; the
        // controller reaches them as an argument.
        if (take(kChangeCollisions))
            ForEachGeom([](dGeomID geom, DYNController& c) { c.IsStateSet(kStateCollisions) ? dGeomEnable(geom) : dGeomDisable(geom); });
        if (take(kChangeCollisionBits))
            ForEachGeom([](dGeomID geom, DYNController& c) {
                dGeomSetCategoryBits(geom, c.iCategoryBits);
                dGeomSetCollideBits(geom, c.iMaskBits);
            });
        if (take(kChangeGravity))
            dBodySetGravityMode(pBody, IsStateSet(kStateGravity));
        if (take(kChangeRotations))
        {
            dBodySetGyroscopicMode(pBody, rotations);
            // Repeated here because turning rotations on or off changes the effective limit
            // without raising the limit's own flag.
            dBodySetMaxAngularSpeed(pBody, rotations ? fAngularSpeedLimit : 0.0f);
        }
        if (take(kChangeLinearVelocity))
        {
            // Setting a velocity does not wake an ODE body, and a disabled one is not stepped. A
            // zero velocity leaves a sleeping body asleep.
            if (dynamics && oLinearVelocity.GetSquaredLength() != 0.0f)
                dBodyEnable(pBody);
            dBodySetLinearVel(pBody, oLinearVelocity.x, oLinearVelocity.y, oLinearVelocity.z);
        }
        if (take(kChangeAngularVelocity))
        {
            if (dynamics && oAngularVelocity.GetSquaredLength() != 0.0f)
                dBodyEnable(pBody);
            dBodySetAngularVel(pBody, oAngularVelocity.x, oAngularVelocity.y, oAngularVelocity.z);
        }
        if (take(kChangeMass))
        {
            if (fMass < kKinematicMass)
            {
                // Rescales the whole record to the wanted total mass, inertia included, so the
                // shape's mass distribution is kept.
                dMassAdjust(pMass, fMass);
                dBodySetMass(pBody, pMass);
            }
            // dBodySetMass gives the body an inverse mass again, which would make it respond to
            // forces; the dynamics block must run afterwards to make a body without dynamics
            // kinematic once more.
            iChangeFlags |= kChangeDynamics;
        }
        if (take(kChangeKinematic))
        {
            IsStateSet(kStateKinematic) ? dBodySetKinematic(pBody) : dBodySetDynamic(pBody);
            iChangeFlags |= kChangeDynamics;
        }
        if (take(kChangeDynamics))
        {
            // A body without dynamics is both put to sleep and made kinematic, whatever its own
            // kinematic state says; that state counts again once dynamics are back on.
            if (!dynamics)
            {
                dBodyDisable(pBody);
                dBodySetKinematic(pBody);
            }
            else
            {
                dBodyEnable(pBody);
                if (!IsStateSet(kStateKinematic))
                    dBodySetDynamic(pBody);
            }
        }
        // Comes last because the velocity and dynamics blocks may have woken the body; a requested
        // idle state has the final word.
        if (take(kChangeIdle))
            (dynamics && !IsStateSet(kStateIdle)) ? dBodyEnable(pBody) : dBodyDisable(pBody);
    }
    if (pBody)
    {
        // Runs even when no flag was raised, since the sync finds moves by comparing poses; the
        // object-moved flag has then served its purpose.
        SyncBodyFromObject();
        iChangeFlags &= ~kChangeObjectMoved;
        // The one place joints are built: new records, and joints that lost a body on either side,
        // before they take their limits.
        oJoints.BuildMissing(pBody, *pOwner);
        iChangeFlags &= ~kChangeRebuildJoints;
        oJoints.ApplyParameters();
    }
    // Counts up every call, body or not, and goes back to 0 in AddStepContact.
    fTimeSinceLastCollision += dt;
    aStepContacts.RemoveAll(false);
    aLastContacts.RemoveAll(false);
}

void DYNController::PreStep(float step)
{
    if (pBody)
    {
        const dReal* position = dBodyGetPosition(pBody);
        const dReal* rotation = dBodyGetQuaternion(pBody);
        // Kept for RestoreStepStartPose, so it has to be copied before the library advances the
        // body.
        std::copy(position, position + 3, aStepStartPosition);
        std::copy(rotation, rotation + 4, aStepStartRotation);
        if (!IsStateSet(kStateDynamics))
        {
            // Clears whatever force or velocity the body holds, so a body without dynamics does
            // not drift during the step.
            dBodySetForce(pBody, 0, 0, 0);
            dBodySetTorque(pBody, 0, 0, 0);
            dBodySetLinearVel(pBody, 0, 0, 0);
            dBodySetAngularVel(pBody, 0, 0, 0);
        }
        else
        {
            // Forces of frames that reached no step are averaged over those frames.
            const float k = 1.0f / float(iSkippedSteps + 1);
            // An impulse acts within a single step: 10 over a step of 0.02 becomes a force of 500,
            // which adds 10 to the momentum. Summed forces are shared out instead: after two
            // skipped frames k is 1/3.
            const Vector3 force = oLinearImpulse * (1.0f / step) + oForce * k;
            const Vector3 torque = oAngularImpulse * (1.0f / step) + oTorque * k;
            // An impulse spread over one short step may overflow what a float holds.
            const bool pushed = force.GetLength() >= 1e-6f || torque.GetLength() >= 1e-6f;
            if (pushed && DYNInputCheck::Accept("step's force and torque", force, torque))
            {
                // A sleeping body would ignore the force, so a push wakes it. Pushes below the
                // threshold leave it asleep.
                if (!dBodyIsEnabled(pBody))
                    dBodyEnable(pBody);
                dBodySetForce(pBody, force.x, force.y, force.z);
                dBodySetTorque(pBody, torque.x, torque.y, torque.z);
            }
            oJoints.RefreshWheelAxes();
        }
    }
    iSkippedSteps = 0;
    aStepContacts.RemoveAll(false);
    // Impulses are spent by the first step that sees them, while oForce and oTorque stay for
    // further steps until Interpolate clears them.
    oLinearImpulse = Vector3();
    oAngularImpulse = Vector3();
}

bool DYNController::BodyStateIsFinite() const
{
    // What a float cannot hold is no number for the engine either, and a position out of the world
    // would make the library's next collision pass abort.
    const auto within = [](const dReal* values, int count, dReal limit) {
        for (int i = 0; i < count; ++i)
            if (!(std::fabs(values[i]) <= limit))
                return false;
        return true;
    };
    return within(dBodyGetPosition(pBody), 3, DYNInputCheck::kMaxCoordinate) && within(dBodyGetQuaternion(pBody), 4, FLT_MAX) &&
           within(dBodyGetLinearVel(pBody), 3, FLT_MAX) && within(dBodyGetAngularVel(pBody), 3, FLT_MAX);
}

void DYNController::RestoreStepStartPose()
{
    // Warns once for a run of bad steps; PostStep rearms the warning after the first step that
    // ends well.
    if (!bStepRestored)
        Log::Warning(LogCategory::kNone, "Dynamics : a step took a body past finite numbers or out of the world : it is put back where it was before that step and stopped");
    bStepRestored = true;
    dBodySetPosition(pBody, aStepStartPosition[0], aStepStartPosition[1], aStepStartPosition[2]);
    dBodySetQuaternion(pBody, aStepStartRotation);
    // Velocities and forces go to zero as well, since the old ones could carry the body straight
    // out again from the restored pose.
    dBodySetLinearVel(pBody, 0, 0, 0);
    dBodySetAngularVel(pBody, 0, 0, 0);
    dBodySetForce(pBody, 0, 0, 0);
    dBodySetTorque(pBody, 0, 0, 0);
}

void DYNController::PostStep(float step)
{
    // Settings past what a step can carry (huge velocities, gravity or joint settings) leave numbers
    // that are not finite: none of them may reach the object, its sounds or the renderer.
    if (pBody)
    {
        // Must come before anything is read back: the code below copies the body's pose and
        // velocity into the controller.
        if (BodyStateIsFinite())
            bStepRestored = false;
        else
            RestoreStepStartPose();
    }
    if (pBody)
        iState = dBodyIsEnabled(pBody) ? iState & ~kStateIdle : iState | kStateIdle;
    if (pBody && IsStateSet(kStateDynamics) && dBodyIsEnabled(pBody))
    {
        oLinearVelocity = ODEConversion::ToVector(dBodyGetLinearVel(pBody));
        if (IsStateSet(kStateRotations))
            oAngularVelocity = ODEConversion::ToVector(dBodyGetAngularVel(pBody));
        if (IsDamped(oLinearDamping))
        {
            SetVelocityComponents(oLinearVelocity, oLinearDamping, step);
            dBodySetLinearVel(pBody, oLinearVelocity.x, oLinearVelocity.y, oLinearVelocity.z);
        }
        if (IsDamped(oAngularDamping))
        {
            SetVelocityComponents(oAngularVelocity, oAngularDamping, step);
            dBodySetAngularVel(pBody, oAngularVelocity.x, oAngularVelocity.y, oAngularVelocity.z);
        }
        const float speed = oLinearVelocity.GetLength();
        // Applied after damping. The direction is kept: at a speed of 20 with a limit of 5, all
        // components are multiplied by 0.25.
        if (fLinearSpeedLimit < kNoLinearSpeedLimit && speed > fLinearSpeedLimit && speed >= 1e-6f)
        {
            oLinearVelocity *= fLinearSpeedLimit / speed;
            dBodySetLinearVel(pBody, oLinearVelocity.x, oLinearVelocity.y, oLinearVelocity.z);
        }
        if (IsStateSet(kStateGuardBox))
        {
            // The box holds the body's centre in world space, not the object's origin and not the
            // extent of its shape.
            const dReal* p = dBodyGetPosition(pBody);
            float position[3] = {float(p[0]), float(p[1]), float(p[2])};
            float velocity[3] = {oLinearVelocity.x, oLinearVelocity.y, oLinearVelocity.z};
            const float* min = &oGuardBoxMin.x;
            const float* max = &oGuardBoxMax.x;
            bool outside = false;
            for (uint32 i = 0; i < 3; ++i)
                if (position[i] < min[i] || position[i] > max[i])
                {
                    position[i] = std::clamp(position[i], min[i], max[i]);
                    // Only the axis that left the box loses its velocity, so a body pressed
                    // against one face can still slide along it.
                    velocity[i] = 0.0f;
                    outside = true;
                }
            if (outside)
            {
                dBodySetPosition(pBody, position[0], position[1], position[2]);
                oLinearVelocity = Vector3(velocity[0], velocity[1], velocity[2]);
                dBodySetLinearVel(pBody, velocity[0], velocity[1], velocity[2]);
            }
        }
        // Stored last, so that the pose includes a correction by the guard box.
        StorePose();
    }
    else
    {
        // Without a body, asleep or without dynamics, the reported velocities are those of
        // something at rest.
        oLinearVelocity = Vector3();
        oAngularVelocity = Vector3();
    }
    // A step without contacts does not wipe the earlier ones: aLastContacts keeps those of the
    // latest step that had some, until ApplyChanges empties it.
    if (aStepContacts.GetCount())
    {
        aLastContacts.Copy(aStepContacts);
        aStepContacts.RemoveAll(false);
    }
}

void DYNController::StorePose()
{
    oPreviousPosition = oCurrentPosition;
    oPreviousRotation = oCurrentRotation;
    const Transform& transform = pOwner->GetTransform();
    // Here the simulation has no say in the placement, so the object's own pose becomes the
    // current one.
    if (!pBody || !IsStateSet(kStateDynamics) || !dBodyIsEnabled(pBody))
    {
        oCurrentPosition = transform.QueryGlobalTranslation();
        oCurrentRotation = transform.QueryGlobalRotation();
        return;
    }
    oCurrentRotation = IsStateSet(kStateRotations) ? ODEConversion::ToQuaternion(dBodyGetQuaternion(pBody)) : transform.QueryGlobalRotation();
    // The rotation has to be settled first because the centre offset is turned by it. With an
    // offset of (0, 1, 0), no rotation and the body at (0, 5, 0), the object's origin is (0, 4,
    // 0).
    oCurrentPosition = ODEConversion::ToVector(dBodyGetPosition(pBody)) - GetBodyCenterOffset() * oCurrentRotation;
}

void DYNController::ApplyInterpolatedPose(float t)
{
    if (!pBody || !IsStateSet(kStateDynamics) || !dBodyIsEnabled(pBody))
    {
        // The object is not written here, so whoever else places it keeps control; just the
        // remembered pose is brought up to date.
        oInterpolatedPosition = oCurrentPosition;
        oInterpolatedRotation = oCurrentRotation;
        return;
    }
    Transform& transform = pOwner->GetTransform();
    if (IsStateSet(kStateRotations))
    {
        oInterpolatedRotation = Slerp(oPreviousRotation, oCurrentRotation, t);
        transform.SetRotation(oInterpolatedRotation, kGlobalSpace);
    }
    else
        oInterpolatedRotation = oCurrentRotation;
    // `t` runs from 0, the previous pose, to 1, the current one: between x = 0 and x = 10, a `t`
    // of 0.25 puts the object at 2.5. The object thus trails the body by up to one step.
    oInterpolatedPosition = oPreviousPosition + (oCurrentPosition - oPreviousPosition) * t;
    transform.SetTranslation(oInterpolatedPosition, kGlobalSpace);
}

void DYNController::Interpolate(float fraction)
{
    ApplyInterpolatedPose(fraction);
    iChangeFlags = 0;
    oForce = Vector3();
    oTorque = Vector3();
}

void DYNController::Reinit()
{
    oLinearImpulse = oAngularImpulse = oForce = oTorque = oLinearVelocity = oAngularVelocity = Vector3();
    oPreviousPosition = oCurrentPosition = oInterpolatedPosition = Vector3();
    oPreviousRotation = oCurrentRotation = oInterpolatedRotation = Quaternion();
    // Raised so that the stored settings reach the next body; the one destroyed below takes its
    // applied settings with it.
    iChangeFlags = kChangeAll;
    iSkippedSteps = 0;
    DestroyBody(false, false, false);
}

// Takes over shape and settings only. Body, mass record, joints, contacts, poses, velocities and
// pending forces stay this controller's own, and a new setting must be added to this list to be
// copied.
void DYNController::Copy(const DYNController& other)
{
    iShapeKind = other.iShapeKind;
    oShapeSize = other.oShapeSize;
    oBodyOffset = other.oBodyOffset;
    iState = other.iState;
    iCategoryBits = other.iCategoryBits;
    iMaskBits = other.iMaskBits;
    fMass = other.fMass;
    fFriction = other.fFriction;
    fSoftness = other.fSoftness;
    fBounce = other.fBounce;
    fBounceThreshold = other.fBounceThreshold;
    oLinearDamping = other.oLinearDamping;
    oAngularDamping = other.oAngularDamping;
    fLinearSpeedLimit = other.fLinearSpeedLimit;
    fAngularSpeedLimit = other.fAngularSpeedLimit;
    fAutoIdleLinearThreshold = other.fAutoIdleLinearThreshold;
    fAutoIdleAngularThreshold = other.fAutoIdleAngularThreshold;
    fAutoIdleTime = other.fAutoIdleTime;
    oGuardBoxMin = other.oGuardBoxMin;
    oGuardBoxMax = other.oGuardBoxMax;
    aGeometries.Copy(other.aGeometries);
    oCompositeCenter = other.oCompositeCenter;
    iChangeFlags = kChangeAll;
}
}
