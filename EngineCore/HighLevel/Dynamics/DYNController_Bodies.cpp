/*
 * Turns a shape description into a rigid body of the physics library, with its mass and its geoms.
 * Setting a shape drops the old body and raises a change flag; the new body is made later, when
 * RebuildBody finds that flag. A composite takes more calls: choose the kind, add geometries, then
 * finalize, which raises the flag. During a rebuild the mass has to be computed before the geoms,
 * because it yields the centre of mass by which a composite's geoms are shifted.
 */
#include "EngineCore/HighLevel/Dynamics/DYNController.h"

#include "EngineCore/HighLevel/Dynamics/DYNInputCheck.h"
#include "EngineCore/HighLevel/Dynamics/DYNOwner.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/LogName.h"

#include <cmath>
#include <ode/ode.h>

namespace Quorin::EngineCore
{
namespace
{
Vector3 Abs(const Vector3& v) { return Vector3(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)); }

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
        // Callers take the null as a failed geom and give up the body.
        return nullptr;
    }
    if (!geom)
        return nullptr;
    dGeomSetBody(geom, body);
    if (kind == DYNController::kShapeCapsule)
    {
        // Axis 2 is the library's own Z and needs no turn.
        const int axis = int(size.z);
        if (axis == 0 || axis == 1)
        {
            dQuaternion turn;
            // A quarter turn about Y carries Z onto X for axis 0; one about X carries Z onto -Y
            // for axis 1, which is the same to a symmetric capsule.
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
        // Axis 2 is passed as direction 3, the library's Z.
        dMassSetCapsule(&mass, 1, int(geom.oSize.z) + 1, geom.oSize.x, geom.oSize.y);
        break;
    default:
        dMassSetZero(&mass);
        break;
    }
}
}

// Returns the reason a shape cannot be used, or nullptr. With `whole` set the shape must carry a
// body by itself and so needs inertia; a part of a composite may be flat or a mere point.
const char* DYNController::FindShapeFault(uint8 kind, const Vector3& size, bool whole)
{
    if (kind != kShapeSphere && kind != kShapeBox && kind != kShapeCapsule)
        return "shape unknown";
    // A sphere reads its radius alone.
    const float* values = &size.x;
    // Stepping through the sizes by index relies on x, y and z lying side by side in Vector3.
    for (uint32 i = 0; i < (kind == kShapeSphere ? 1u : 3u); ++i)
    {
        if (!DYNInputCheck::IsFinite(values[i]))
            return "size not finite";
        if (values[i] < 0.0f)
            return "size below 0";
    }
    // The exact comparison lets later code cast the axis to int without loss: 1.5 is refused here.
    if (kind == kShapeCapsule && size.z != 0.0f && size.z != 1.0f && size.z != 2.0f)
        return "capsule axis not 0, 1 or 2";
    // Inertia about every axis: a sphere or a capsule needs a radius (the library divides by a
    // capsule's volume), a box two sides of some length.
    const bool inert = kind == kShapeBox ? (size.x > 0.0f) + (size.y > 0.0f) + (size.z > 0.0f) >= 2 : size.x > 0.0f;
    // A box of 2 by 3 by 0 passes as a whole body, having inertia about all three axes; one of 2
    // by 0 by 0 has none about X and is refused.
    return whole && !inert ? "of no volume" : nullptr;
}

const char* DYNController::FindGeometryFault(uint8 kind, const Vector3& size, const Vector3& offset)
{
    if (const char* fault = FindShapeFault(kind, size, false))
        return fault;
    return DYNInputCheck::IsInWorld(offset) ? nullptr : "offset out of the world";
}

void DYNController::LogRefused(const char* what, const char* why) const
{
    // The initial text is what the log shows when there is no owner to name.
    char name[LogName::kMaxShown + 64] = "no object";
    if (pOwner)
        pOwner->WriteLogName(name, sizeof(name));
    Log::WarningF(LogCategory::kNone, "Dynamics %s of %s refused (%s)", what, name, why);
}

// Both checks come before anything is destroyed, so a refused shape leaves the present body as it
// was.
bool DYNController::SetShape(uint8 kind, const Vector3& size, bool rebuild)
{
    if (!DYNInputCheck::Accept("body size", size))
        return false;
    if (const char* fault = kind == kShapeComposite ? nullptr : FindShapeFault(kind, size, true))
    {
        LogRefused("body", fault);
        return false;
    }
    // Setting the same shape again keeps the body, its joints and, for a composite, the geometries
    // already added.
    if (iShapeKind == kind && (kind == kShapeComposite || oShapeSize == size))
        return true;
    // This also resets the kind, so the new one has to be stored afterwards.
    DestroyBody(true, true, true);
    iShapeKind = kind;
    if (kind != kShapeComposite)
        oShapeSize = size;
    // Without the flag RebuildBody does nothing; a composite waits for FinalizeCompositeBody to
    // raise it.
    if (rebuild)
        iChangeFlags |= kChangeRebuildBody;
    return true;
}

// SetShape compares all three sizes, so keeping y and z lets a repeated radius count as no change.
// A radius of -3 is taken as 3.
bool DYNController::CreateSphereBody(float radius)
{
    // Only the radius is the sphere's; the other two sizes stay as they were.
    return SetShape(kShapeSphere, Vector3(std::fabs(radius), oShapeSize.y, oShapeSize.z), true);
}

bool DYNController::CreateBoxBody(const Vector3& size) { return SetShape(kShapeBox, Abs(size), true); }

// The axis travels as the third size: radius 0.5, length 2 and axis 1 become (0.5, 2, 1). An axis
// above 2 is refused by FindShapeFault.
bool DYNController::CreateCapsuleBody(float radius, float length, uint8 axis)
{
    return SetShape(kShapeCapsule, Vector3(std::fabs(radius), std::fabs(length), float(axis)), true);
}

bool DYNController::CreateCompositeBody() { return SetShape(kShapeComposite, oShapeSize, false); }

// Works only while the shape is a composite, and changes just the list; the library sees the
// geometry when a body is next built from it.
bool DYNController::AddGeometry(uint8 kind, const Vector3& size, const Vector3& offset)
{
    if (iShapeKind != kShapeComposite || !DYNInputCheck::Accept("composite geometry", size, offset))
        return false;
    if (const char* fault = FindGeometryFault(kind, size, offset))
    {
        LogRefused("composite geometry", fault);
        return false;
    }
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

// Asks for the body once the geometries are in. An empty composite is turned down, as it would
// have no mass.
bool DYNController::FinalizeCompositeBody()
{
    if (iShapeKind != kShapeComposite || aGeometries.GetCount() == 0)
        return false;
    iChangeFlags |= kChangeRebuildBody;
    return true;
}

// SetShape and Load clear everything, while the failure paths of RebuildBody clear nothing but the
// body, so that shape, joint records and geometries remain for a later rebuild.
void DYNController::DestroyBody(bool clearShape, bool destroyJoints, bool clearGeometries)
{
    if (destroyJoints)
        DestroyAllJoints();
    if (pBody)
    {
        oJoints.DropBuilt();
        // Joints that outlive the body must be made again on the next one.
        if (oJoints.GetCount())
            iChangeFlags |= kChangeRebuildJoints;
        // The library does not free geoms along with their body. Destroying a geom also takes it
        // off the body, which is what ends this loop.
        while (dGeomID geom = dBodyGetFirstGeom(pBody))
            dGeomDestroy(geom);
        dBodyDestroy(pBody);
        pBody = nullptr;
    }
    if (clearGeometries)
    {
        aGeometries.RemoveAll();
        // The centre is derived from the geometries and goes with them.
        oCompositeCenter = Vector3();
    }
    if (clearShape)
        iShapeKind = kShapeNone;
}

// A composite's body origin stands at its centre of mass: an offset of (0, 1, 0) and a centre of
// (0, 0.5, 0) give (0, 1.5, 0).
Vector3 DYNController::GetBodyCenterOffset() const
{
    return iShapeKind == kShapeComposite ? oBodyOffset + oCompositeCenter : oBodyOffset;
}

void DYNController::ComputeMass()
{
    // The kinematic mass is a marker and not a weight; a total of 1 gives the library a mass it
    // accepts.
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
        // Parts are summed at density 1, then scaled to the total. Volumes 1 and 3 at x = 0 and x
        // = 4 put the centre at x = 3; a total of 8 makes them weigh 2 and 6.
        dMassSetZero(pMass);
        for (const Geom& geom : aGeometries)
        {
            dMass part;
            SetGeometryMass(part, geom);
            dMassTranslate(&part, geom.oOffset.x, geom.oOffset.y, geom.oOffset.z);
            dMassAdd(pMass, &part);
        }
        // Read the centre before the next line moves it to the origin, where the library requires
        // a body's centre of mass to be.
        oCompositeCenter = Vector3(float(pMass->c[0]), float(pMass->c[1]), float(pMass->c[2]));
        dMassTranslate(pMass, -pMass->c[0], -pMass->c[1], -pMass->c[2]);
        // Geometries of no volume leave nothing to scale.
        if (pMass->mass > 0)
            dMassAdjust(pMass, total);
        break;
    }
    }
}

// Stops at the first geom that fails; those already made stay on the body, and RebuildBody removes
// them through DestroyBody.
bool DYNController::CreateGeoms(dxSpace* space)
{
    const auto attach = [&](dGeomID geom) {
        if (!geom)
            return false;
        // Geoms carry the owner as their data, whereas the body carries the controller.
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
        // With the centre at (3, 0, 0), a part at (4, 0, 0) stands at (1, 0, 0) from the body.
        // Only the position is set, so a capsule keeps its turn.
        const Vector3 offset = part.oOffset - oCompositeCenter;
        dGeomSetOffsetPosition(geom, offset.x, offset.y, offset.z);
    }
    return true;
}

void DYNController::RebuildBody(dxWorld* world, dxSpace* space)
{
    if (!(iChangeFlags & kChangeRebuildBody))
        return;
    // Cleared before any attempt, so a shape that fails is not tried and logged again until
    // something raises the flag anew.
    iChangeFlags &= ~kChangeRebuildBody;
    // An existing body is kept; a change of shape has to destroy it first, as SetShape does.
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
    // A composite of no geometry or of geometries of no volume has no inertia, which the library
    // asserts on: it gets no body.
    if (!dMassCheck(pMass))
    {
        LogRefused("body", "of no volume");
        DestroyBody(false, false, false);
        return;
    }
    dBodySetMass(pBody, pMass);
    // Must follow dBodySetMass, which would give the body a finite mass again.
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
}
