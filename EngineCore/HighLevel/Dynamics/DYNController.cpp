#include "EngineCore/HighLevel/Dynamics/DYNController.h"

#include "EngineCore/HighLevel/Dynamics/ODEConversion.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"

#include <algorithm>
#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
constexpr float kMoveTolerance = 1e-6f;

bool DiffersBy(const float* a, const float* b, uint32 count)
{
    for (uint32 i = 0; i < count; ++i)
        if (std::fabs(a[i] - b[i]) >= kMoveTolerance)
            return true;
    return false;
}

Vector3 Abs(const Vector3& v) { return Vector3(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)); }

Vector3 AtLeastZero(const Vector3& v) { return Vector3(std::max(0.0f, v.x), std::max(0.0f, v.y), std::max(0.0f, v.z)); }

// Geoms of the three primitive kinds on the body; capsules lie along the library's Z and are turned
// to their axis (an offset needs the body first).
dGeomID CreatePrimitiveGeom(dSpaceID space, dBodyID body, uint8 kind, const Vector3& size)
{
    dGeomID geom = nullptr;
    switch (kind)
    {
    case DYNController::kShapeSphere:
        geom = dCreateSphere(space, size.x);
        break;
    case DYNController::kShapeBox:
        geom = dCreateBox(space, size.x, size.y, size.z);
        break;
    case DYNController::kShapeCapsule:
        geom = dCreateCapsule(space, size.x, size.y);
        break;
    default:
        return nullptr;
    }
    if (!geom)
        return nullptr;
    dGeomSetBody(geom, body);
    if (kind == DYNController::kShapeCapsule)
    {
        const int axis = int(size.z);
        if (axis == 0 || axis == 1)
        {
            dQuaternion turn;
            dQFromAxisAndAngle(turn, axis == 1 ? 1 : 0, axis == 0 ? 1 : 0, 0, M_PI / 2);
            dGeomSetOffsetQuaternion(geom, turn);
        }
    }
    return geom;
}

// The mass of one composite geometry at density 1; capsule directions count from 1.
void SetGeometryMass(dMass& mass, const DYNController::Geom& geom)
{
    switch (geom.iKind)
    {
    case DYNController::kShapeSphere:
        dMassSetSphere(&mass, 1, geom.oSize.x);
        break;
    case DYNController::kShapeBox:
        dMassSetBox(&mass, 1, geom.oSize.x, geom.oSize.y, geom.oSize.z);
        break;
    case DYNController::kShapeCapsule:
        dMassSetCapsule(&mass, 1, int(geom.oSize.z) + 1, geom.oSize.x, geom.oSize.y);
        break;
    default:
        dMassSetZero(&mass);
        break;
    }
}

constexpr uint32 kShapeVersion = 30;
constexpr uint32 kCollisionBitsVersion = 49;
constexpr uint32 kNewestVersion = 52;
constexpr uint32 kSectionHeaderSize = sizeof(uint32);

void SetVelocityComponents(Vector3& velocity, const Vector3& damping, float step)
{
    velocity.x *= std::clamp(1.0f - damping.x * step, 0.0f, 1.0f);
    velocity.y *= std::clamp(1.0f - damping.y * step, 0.0f, 1.0f);
    velocity.z *= std::clamp(1.0f - damping.z * step, 0.0f, 1.0f);
}

bool IsDamped(const Vector3& damping) { return damping.x > 1e-6f || damping.y > 1e-6f || damping.z > 1e-6f; }
}

DYNController::DYNController(Object* owner) : pOwner(owner), pMass(QUORIN_NEW(dMass, kMemoryTagDynamics))
{
    if (pMass)
        dMassSetZero(pMass);
}

DYNController::~DYNController()
{
    DestroyBody(true, true, true);
    Memory::Delete(pMass, kMemoryTagDynamics);
}

// Shape --------------------------------------------------------------------------------------------

bool DYNController::SetShape(uint8 kind, const Vector3& size, bool rebuild)
{
    if (iShapeKind == kind && (kind == kShapeComposite || oShapeSize == size))
        return true;
    DestroyBody(true, true, true);
    iShapeKind = kind;
    if (kind != kShapeComposite)
        oShapeSize = size;
    if (rebuild)
        iChangeFlags |= kChangeRebuildBody;
    return true;
}

bool DYNController::CreateSphereBody(float radius)
{
    // Only the radius is the sphere's; the other two sizes stay as they were.
    return SetShape(kShapeSphere, Vector3(std::fabs(radius), oShapeSize.y, oShapeSize.z), true);
}

bool DYNController::CreateBoxBody(const Vector3& size) { return SetShape(kShapeBox, Abs(size), true); }

bool DYNController::CreateCapsuleBody(float radius, float length, uint8 axis)
{
    return SetShape(kShapeCapsule, Vector3(std::fabs(radius), std::fabs(length), float(axis)), true);
}

bool DYNController::CreateCompositeBody() { return SetShape(kShapeComposite, oShapeSize, false); }

bool DYNController::AddGeometry(uint8 kind, const Vector3& size, const Vector3& offset)
{
    if (iShapeKind != kShapeComposite)
        return false;
    Geom geom;
    geom.iKind = kind;
    geom.oSize = size;
    geom.oOffset = offset;
    return aGeometries.Add(geom) != kNotFound;
}

bool DYNController::AddCompositeBodySphereGeometry(float radius, const Vector3& offset)
{
    return AddGeometry(kShapeSphere, Vector3(std::fabs(radius), 0.0f, 0.0f), offset);
}

bool DYNController::AddCompositeBodyBoxGeometry(const Vector3& size, const Vector3& offset) { return AddGeometry(kShapeBox, Abs(size), offset); }

bool DYNController::AddCompositeBodyCapsuleGeometry(float radius, float length, uint8 axis, const Vector3& offset)
{
    return AddGeometry(kShapeCapsule, Vector3(std::fabs(radius), std::fabs(length), float(axis)), offset);
}

bool DYNController::FinalizeCompositeBody()
{
    if (iShapeKind != kShapeComposite || aGeometries.GetCount() == 0)
        return false;
    iChangeFlags |= kChangeRebuildBody;
    return true;
}

void DYNController::DestroyBody(bool clearShape, bool destroyJoints, bool clearGeometries)
{
    if (destroyJoints)
        DestroyAllJoints();
    if (pBody)
    {
        oJoints.DropBuilt();
        if (oJoints.GetCount())
            iChangeFlags |= kChangeRebuildJoints;
        while (dGeomID geom = dBodyGetFirstGeom(pBody))
            dGeomDestroy(geom);
        dBodyDestroy(pBody);
        pBody = nullptr;
    }
    if (clearGeometries)
    {
        aGeometries.RemoveAll();
        oCompositeCenter = Vector3();
    }
    if (clearShape)
        iShapeKind = kShapeNone;
}

// Parameters ---------------------------------------------------------------------------------------

void DYNController::StoreAtLeastZero(float& field, float value, uint32 change)
{
    field = std::max(0.0f, value);
    iChangeFlags |= change;
}

void DYNController::Switch(uint16 bit, bool on, uint32 change)
{
    iState = on ? iState | bit : iState & ~bit;
    iChangeFlags |= change;
}

void DYNController::SetFilterBit(uint16& bits, uint32 bit, bool on)
{
    if (bit >= 32)
        return;
    const uint32 mask = 1u << bit;
    bits = uint16(on ? bits | mask : bits & ~mask);
    iChangeFlags |= kChangeCollisionBits;
}

void DYNController::SetMass(float mass)
{
    if (mass == kKinematicMass)
    {
        if (!IsStateSet(kStateKinematic))
            Switch(kStateKinematic, true, kChangeKinematic);
        return;
    }
    // The library's mass adjustment divides by the mass it is given.
    if (!(mass > 0.0f))
    {
        Log::WarningF(0, "Refusing a body mass of %g: the mass stays %g", double(mass), double(fMass));
        return;
    }
    fMass = mass;
    iChangeFlags |= kChangeMass;
    if (IsStateSet(kStateKinematic))
        Switch(kStateKinematic, false, kChangeKinematic);
}

void DYNController::SetKinematic(bool kinematic)
{
    if (IsStateSet(kStateKinematic) != kinematic)
        Switch(kStateKinematic, kinematic, kChangeKinematic);
}

void DYNController::SetLinearDamping(const Vector3& v)
{
    oLinearDamping = AtLeastZero(v);
    iChangeFlags |= kChangeLinearDamping;
}

void DYNController::SetAngularDamping(const Vector3& v)
{
    oAngularDamping = AtLeastZero(v);
    iChangeFlags |= kChangeAngularDamping;
}

void DYNController::SetLinearVelocity(const Vector3& v)
{
    oLinearVelocity = v;
    iChangeFlags |= kChangeLinearVelocity;
}

void DYNController::SetAngularVelocity(const Vector3& v)
{
    oAngularVelocity = v;
    iChangeFlags |= kChangeAngularVelocity;
}

void DYNController::SetGuardBox(const Vector3& min, const Vector3& max)
{
    oGuardBoxMin = min;
    oGuardBoxMax = max;
    iChangeFlags |= kChangeGuardBox;
}

void DYNController::SetAutoIdleLinearThreshold(float v)
{
    fAutoIdleLinearThreshold = v;
    iChangeFlags |= kChangeAutoIdleLinearThreshold;
}

void DYNController::SetAutoIdleAngularThreshold(float v)
{
    fAutoIdleAngularThreshold = v;
    iChangeFlags |= kChangeAutoIdleAngularThreshold;
}

void DYNController::SetAutoIdleTime(float v)
{
    fAutoIdleTime = v;
    iChangeFlags |= kChangeAutoIdleTime;
}

void DYNController::AddStepContact(const Contact& contact)
{
    aStepContacts.Add(contact);
    fTimeSinceLastCollision = 0.0f;
}

// Frame --------------------------------------------------------------------------------------------

Vector3 DYNController::GetBodyCenterOffset() const
{
    return iShapeKind == kShapeComposite ? oBodyOffset + oCompositeCenter : oBodyOffset;
}

void DYNController::ComputeMass()
{
    const float total = fMass == kKinematicMass ? 1.0f : fMass;
    switch (iShapeKind)
    {
    case kShapeSphere:
        dMassSetSphereTotal(pMass, total, oShapeSize.x);
        break;
    case kShapeBox:
        dMassSetBoxTotal(pMass, total, oShapeSize.x, oShapeSize.y, oShapeSize.z);
        break;
    case kShapeCapsule:
        dMassSetCapsuleTotal(pMass, total, int(oShapeSize.z) + 1, oShapeSize.x, oShapeSize.y);
        break;
    default:
    {
        dMassSetZero(pMass);
        for (const Geom& geom : aGeometries)
        {
            dMass part;
            SetGeometryMass(part, geom);
            dMassTranslate(&part, geom.oOffset.x, geom.oOffset.y, geom.oOffset.z);
            dMassAdd(pMass, &part);
        }
        oCompositeCenter = Vector3(float(pMass->c[0]), float(pMass->c[1]), float(pMass->c[2]));
        dMassTranslate(pMass, -pMass->c[0], -pMass->c[1], -pMass->c[2]);
        // Geometries of no volume leave nothing to scale.
        if (pMass->mass > 0)
            dMassAdjust(pMass, total);
        break;
    }
    }
}

bool DYNController::CreateGeoms(dxSpace* space)
{
    const auto attach = [&](dGeomID geom) {
        if (!geom)
            return false;
        dGeomSetData(geom, pOwner);
        dGeomSetCategoryBits(geom, iCategoryBits);
        dGeomSetCollideBits(geom, iMaskBits);
        return true;
    };
    if (iShapeKind != kShapeComposite)
        return attach(CreatePrimitiveGeom(space, pBody, iShapeKind, oShapeSize));
    for (const Geom& part : aGeometries)
    {
        dGeomID geom = CreatePrimitiveGeom(space, pBody, part.iKind, part.oSize);
        if (!attach(geom))
            return false;
        const Vector3 offset = part.oOffset - oCompositeCenter;
        dGeomSetOffsetPosition(geom, offset.x, offset.y, offset.z);
    }
    return true;
}

void DYNController::RebuildBody(dxWorld* world, dxSpace* space)
{
    if (!(iChangeFlags & kChangeRebuildBody))
        return;
    iChangeFlags &= ~kChangeRebuildBody;
    if (pBody || iShapeKind == kShapeNone || !pMass)
        return;
    pBody = dBodyCreate(world);
    if (!pBody)
        return;
    dBodySetPosition(pBody, 0, 0, 0);
    dBodySetForce(pBody, 0, 0, 0);
    dBodySetTorque(pBody, 0, 0, 0);
    dBodySetLinearVel(pBody, 0, 0, 0);
    dBodySetAngularVel(pBody, 0, 0, 0);
    dBodySetMaxAngularSpeed(pBody, 999);
    dBodySetData(pBody, this);
    ComputeMass();
    dBodySetMass(pBody, pMass);
    if (fMass == kKinematicMass || IsStateSet(kStateKinematic))
        dBodySetKinematic(pBody);
    if (!CreateGeoms(space))
    {
        DestroyBody(false, false, false);
        return;
    }
    // A new body starts at the library's origin and with the library's defaults: it must reach the
    // object even when the object has not moved since the last body was read, and take every setting.
    SyncBodyFromObject(true);
    iChangeFlags |= kChangeInitial;
}

void DYNController::SyncBodyFromObject(bool force)
{
    if (!pBody)
        return;
    const Transform& transform = pOwner->GetTransform();
    const Vector3 position = transform.QueryGlobalTranslation();
    if (force || DiffersBy(&position.x, &oInterpolatedPosition.x, 3))
    {
        Vector3 center = GetBodyCenterOffset();
        transform.LocalToGlobal(center, true, true, false, false);
        dBodySetPosition(pBody, center.x, center.y, center.z);
        oPreviousPosition = oCurrentPosition = oInterpolatedPosition = position;
    }
    const Quaternion rotation = transform.QueryGlobalRotation();
    if (force || DiffersBy(&rotation.x, &oInterpolatedRotation.x, 4))
    {
        dQuaternion q;
        ODEConversion::ToODE(rotation, q);
        dBodySetQuaternion(pBody, q);
        oPreviousRotation = oCurrentRotation = oInterpolatedRotation = rotation;
    }
}

void DYNController::ForEachGeom(void (*f)(dxGeom*, DYNController&))
{
    for (dGeomID geom = dBodyGetFirstGeom(pBody); geom; geom = dBodyGetNextGeom(geom))
        f(geom, *this);
}

void DYNController::ApplyChanges(float dt)
{
    if (pBody && iChangeFlags)
    {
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
        take(kChangeLinearSpeedLimit);
        if (take(kChangeAngularSpeedLimit))
            dBodySetMaxAngularSpeed(pBody, rotations ? fAngularSpeedLimit : 0.0f);
        if (take(kChangeAutoIdleTime))
            dBodySetAutoDisableTime(pBody, fAutoIdleTime);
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
            dBodySetMaxAngularSpeed(pBody, rotations ? fAngularSpeedLimit : 0.0f);
        }
        if (take(kChangeLinearVelocity))
        {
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
                dMassAdjust(pMass, fMass);
                dBodySetMass(pBody, pMass);
            }
            iChangeFlags |= kChangeDynamics;
        }
        if (take(kChangeKinematic))
        {
            IsStateSet(kStateKinematic) ? dBodySetKinematic(pBody) : dBodySetDynamic(pBody);
            iChangeFlags |= kChangeDynamics;
        }
        if (take(kChangeDynamics))
        {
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
        if (take(kChangeIdle))
            (dynamics && !IsStateSet(kStateIdle)) ? dBodyEnable(pBody) : dBodyDisable(pBody);
    }
    if (pBody)
    {
        SyncBodyFromObject();
        iChangeFlags &= ~kChangeObjectMoved;
        // Joints that lost a body are built again before they take their limits.
        oJoints.BuildMissing(pBody, *pOwner);
        oJoints.ApplyParameters();
    }
    fTimeSinceLastCollision += dt;
    aStepContacts.RemoveAll(false);
    aLastContacts.RemoveAll(false);
}

void DYNController::PreStep(float step)
{
    if (pBody)
    {
        if (!IsStateSet(kStateDynamics))
        {
            dBodySetForce(pBody, 0, 0, 0);
            dBodySetTorque(pBody, 0, 0, 0);
            dBodySetLinearVel(pBody, 0, 0, 0);
            dBodySetAngularVel(pBody, 0, 0, 0);
        }
        else
        {
            // Forces of frames that reached no step are averaged over those frames.
            const float k = 1.0f / float(iSkippedSteps + 1);
            const Vector3 force = oLinearImpulse * (1.0f / step) + oForce * k;
            const Vector3 torque = oAngularImpulse * (1.0f / step) + oTorque * k;
            if (force.GetLength() >= 1e-6f || torque.GetLength() >= 1e-6f)
            {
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
    oLinearImpulse = Vector3();
    oAngularImpulse = Vector3();
}

void DYNController::PostStep(float step)
{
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
        if (fLinearSpeedLimit < kNoLinearSpeedLimit && speed > fLinearSpeedLimit && speed >= 1e-6f)
        {
            oLinearVelocity *= fLinearSpeedLimit / speed;
            dBodySetLinearVel(pBody, oLinearVelocity.x, oLinearVelocity.y, oLinearVelocity.z);
        }
        if (IsStateSet(kStateGuardBox))
        {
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
        StorePose();
    }
    else
    {
        oLinearVelocity = Vector3();
        oAngularVelocity = Vector3();
    }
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
    if (!pBody || !IsStateSet(kStateDynamics) || !dBodyIsEnabled(pBody))
    {
        oCurrentPosition = transform.QueryGlobalTranslation();
        oCurrentRotation = transform.QueryGlobalRotation();
        return;
    }
    oCurrentRotation = IsStateSet(kStateRotations) ? ODEConversion::ToQuaternion(dBodyGetQuaternion(pBody)) : transform.QueryGlobalRotation();
    oCurrentPosition = ODEConversion::ToVector(dBodyGetPosition(pBody)) - GetBodyCenterOffset() * oCurrentRotation;
}

void DYNController::ApplyInterpolatedPose(float t)
{
    if (!pBody || !IsStateSet(kStateDynamics) || !dBodyIsEnabled(pBody))
    {
        oInterpolatedPosition = oCurrentPosition;
        oInterpolatedRotation = oCurrentRotation;
        return;
    }
    Transform& transform = pOwner->GetTransform();
    if (IsStateSet(kStateRotations))
    {
        Quaternion current = oCurrentRotation;
        float d = Dot(oPreviousRotation, current);
        if (d < 0.0f)
        {
            current = -current;
            d = -d;
        }
        float a = 1.0f - t;
        float b = t;
        if (1.0f - d > 1e-6f)
        {
            const float angle = std::acos(d);
            const float s = std::sin(angle);
            a = std::sin((1.0f - t) * angle) / s;
            b = std::sin(t * angle) / s;
        }
        oInterpolatedRotation = oPreviousRotation * a + current * b;
        transform.SetRotation(oInterpolatedRotation, kGlobalSpace);
    }
    else
        oInterpolatedRotation = oCurrentRotation;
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
    iChangeFlags = kChangeAll;
    iSkippedSteps = 0;
    DestroyBody(false, false, false);
}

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

// Record -------------------------------------------------------------------------------------------

template <typename Transfer>
void DYNController::TransferRecordBody(File& file, uint32 version, Transfer&& transfer)
{
    Vector3 reserved;
    transfer(file, oBodyOffset);
    transfer(file, reserved);
    transfer(file, iState);
    for (float* value : {&fMass, &fFriction, &fSoftness, &fBounce, &fBounceThreshold})
        transfer(file, *value);
    transfer(file, oLinearDamping);
    transfer(file, oAngularDamping);
    transfer(file, fLinearSpeedLimit);
    for (float* value : {&fAutoIdleLinearThreshold, &fAutoIdleAngularThreshold, &fAutoIdleTime})
        transfer(file, *value);
    transfer(file, oGuardBoxMin);
    transfer(file, oGuardBoxMax);
    if (version > kCollisionBitsVersion)
    {
        transfer(file, iCategoryBits);
        transfer(file, iMaskBits);
    }
}

bool DYNController::Load(File& file, uint32 version)
{
    DestroyBody(true, true, true);
    if (!file.BeginReadSection())
        return false;
    if (version > kShapeVersion)
    {
        file >> iShapeKind >> oShapeSize;
        if (iShapeKind == kShapeComposite)
        {
            uint16 count = 0;
            file >> count;
            // The count comes from the data: geometries stop where the data can no longer hold the
            // next one's section.
            for (uint16 i = 0; i < count && uint64(file.GetCursor()) + kSectionHeaderSize <= file.GetDataSize(); ++i)
            {
                if (!file.BeginReadSection())
                    continue;
                Geom geom;
                file >> geom.iKind >> geom.iValue >> geom.oSize >> geom.oOffset;
                aGeometries.Add(geom);
                file.EndReadSection();
            }
        }
        TransferRecordBody(file, version, [](File& f, auto& value) { f >> value; });
        if (fMass == kKinematicMass)
            iState |= kStateKinematic;
        iChangeFlags = kChangeAll;
    }
    file.EndReadSection();
    return true;
}

bool DYNController::Save(File& file)
{
    if (!file.BeginWriteSection())
        return false;
    file << iShapeKind << oShapeSize;
    if (iShapeKind == kShapeComposite)
    {
        file << uint16(aGeometries.GetCount());
        for (const Geom& geom : aGeometries)
        {
            file.BeginWriteSection();
            file << geom.iKind << geom.iValue << geom.oSize << geom.oOffset;
            file.EndWriteSection();
        }
    }
    TransferRecordBody(file, kNewestVersion, [](File& f, const auto& value) { f << value; });
    return file.EndWriteSection();
}

// Joints -------------------------------------------------------------------------------------------

bool DYNController::CreateJoint(uint32 key, uint8 type, Object* other)
{
    if (iShapeKind == kShapeNone || !oJoints.Create(key, type, *pOwner, other))
        return false;
    iChangeFlags |= kChangeRebuildJoints;
    return true;
}

bool DYNController::RebuildJoints(dxWorld*, dxSpace*)
{
    if (!(iChangeFlags & kChangeRebuildJoints))
        return false;
    SyncBodyFromObject();
    const bool built = oJoints.BuildMissing(pBody, *pOwner);
    iChangeFlags &= ~kChangeRebuildJoints;
    return built;
}
}
