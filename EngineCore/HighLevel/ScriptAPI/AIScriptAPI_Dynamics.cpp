/*
 * Gives scripts control of an object's DYNController: its body shape, mass and damping, forces and
 * velocities, contacts and joints. Calls find the controller through Of; without one a setter does
 * nothing and a getter gives its default, so a creator such as CreateSphereBody has to come first.
 * Many functions are templates on a pointer to a controller method, and the row tables at the end
 * turn each instance into a script function. Forces and velocities are converted to global space,
 * joint anchors and axes to the object's own. Joint names become CRC-32 keys, so later calls must
 * give the same object and name as the creator.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Dynamics.h"

#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPIConventions.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"

namespace Quorin::EngineCore
{
namespace
{
namespace DynamicsPackage
{
using Conventions = AIScriptAPIConventions;
using Number = ScriptOptional<float>;
using Triple = std::tuple<float, float, float>;
using NilTriple = std::tuple<Number, Number, Number>;

// Forces, velocities and axes turn with the object but never move or scale; anchors also move.
constexpr Conventions::Parts kDirection{false, true, false, true};
// Differs from kDirection only in the first flag, the one for position. For an unturned object at
// (10, 0, 0), a global anchor of (12, 0, 0) is kept as (2, 0, 0), while a global axis of (1, 0, 0)
// stays as it is.
constexpr Conventions::Parts kAnchor{true, true, false, true};

// Defaults are types holding a kValue, so that Get and IsSet can take one as a template argument.
// This one serves the Get rows that name no other, such as getMass.
struct ZeroValue
{
    static constexpr float kValue = 0.0f;
};
// What getAngularSpeedLimit falls back to without a controller: 999 instead of the 0 of ZeroValue.
struct AngularLimitValue
{
    static constexpr float kValue = 999.0f;
};
// Taken from the controller's own constant, so an object without a controller reports the same
// number that the controller uses for "no limit".
struct LinearLimitValue
{
    static constexpr float kValue = DYNController::kNoLinearSpeedLimit;
};
// Serves isIdle: an object without a controller reads as idle.
struct TrueValue
{
    static constexpr bool kValue = true;
};
// The default of IsSet, so isKinematic answers false without a controller.
struct FalseValue
{
    static constexpr bool kValue = false;
};

// Null when the object has no controller, and the callers test for it. The pointer is fetched on
// each call and not stored, because DestroyBody can remove the controller between two script
// calls.
DYNController* Of(AIScriptObject object) { return object->GetDYNController(); }

// Scripts receive a vector as three separate results, in x, y, z order.
Triple Split(const Vector3& v) { return {v.x, v.y, v.z}; }

Vector3 ToGlobal(AIScriptObject object, float x, float y, float z, uint32 space)
{
    // Only the object's rotation counts here. If it is turned half round about y, a local (0, 0,
    // 1) becomes (0, 0, -1) in global space, wherever the object stands and whatever its scale.
    return Conventions::ToKept(object->GetTransform(), Vector3(x, y, z), space, kGlobalSpace, kDirection);
}

ScriptOptional<uint32> GetBodyType(AIScriptObject object)
{
    const DYNController* controller = Of(object);
    // Two cases give an empty result: no controller, and a controller whose shape kind is still 0
    // because no body has been made on it.
    return controller && controller->GetShapeKind() ? ScriptOptional<uint32>{controller->GetShapeKind(), true} : ScriptOptional<uint32>{};
}

// The creators give the object a controller first; true whenever it has one, whatever the shape did.
template <typename Make>
bool OnNewController(AIScriptObject object, Make&& make)
{
    // A controller that is already there is used again, so calling a second creator changes the
    // shape on the same controller.
    if (!Of(object) && !object->CreateDYNController())
        return false;
    // Looked up again because the controller may have been made just above; a creation that left
    // none still ends in false.
    DYNController* controller = Of(object);
    if (!controller)
        return false;
    // The shape's own outcome is not looked at, so a true result says that there is a controller,
    // not that the shape was accepted.
    make(*controller);
    return true;
}

// The lambda holds the radius by reference, which is sound because OnNewController calls it before
// returning.
bool CreateSphereBody(AIScriptObject object, float radius)
{
    return OnNewController(object, [&](DYNController& c) { c.CreateSphereBody(radius); });
}

bool CreateBoxBody(AIScriptObject object, float sx, float sy, float sz)
{
    return OnNewController(object, [&](DYNController& c) { c.CreateBoxBody(Vector3(sx, sy, sz)); });
}

bool CreateCapsuleBody(AIScriptObject object, float radius, float length, int32 axis)
{
    // The axis is narrowed to eight bits. The script constants kAxisX to kAxisZ, 0 to 2, pass
    // unchanged, but any number outside 0 to 255 wraps: 256 would arrive as 0.
    return OnNewController(object, [&](DYNController& c) { c.CreateCapsuleBody(radius, length, uint8(axis)); });
}

// First step of three: create the composite body, add its geometries, then finalize it. Only this
// step can make the controller; the others answer false without one.
bool CreateCompositeBody(AIScriptObject object)
{
    return OnNewController(object, [](DYNController& c) { c.CreateCompositeBody(); });
}

// The offset places this one geometry within the composite body and is separate from SetOffset,
// which acts on the controller as a whole.
bool AddSphereGeometry(AIScriptObject object, float radius, float ox, float oy, float oz)
{
    DYNController* controller = Of(object);
    // Unlike the creators, the adders pass on the controller's own answer, so false can mean
    // either no controller or a geometry that was refused.
    return controller && controller->AddCompositeBodySphereGeometry(radius, Vector3(ox, oy, oz));
}

bool AddBoxGeometry(AIScriptObject object, float sx, float sy, float sz, float ox, float oy, float oz)
{
    DYNController* controller = Of(object);
    return controller && controller->AddCompositeBodyBoxGeometry(Vector3(sx, sy, sz), Vector3(ox, oy, oz));
}

bool AddCapsuleGeometry(AIScriptObject object, float radius, float length, int32 axis, float ox, float oy, float oz)
{
    DYNController* controller = Of(object);
    return controller && controller->AddCompositeBodyCapsuleGeometry(radius, length, uint8(axis), Vector3(ox, oy, oz));
}

// Called once the geometries have been added; the result is the controller's own, or false without
// one.
bool FinalizeCompositeBody(AIScriptObject object)
{
    DYNController* controller = Of(object);
    return controller && controller->FinalizeCompositeBody();
}

// Removes the whole controller and not just its shape. Setters called afterwards find none and do
// nothing until a creator makes a new one.
void DestroyBody(AIScriptObject object)
{
    if (Of(object))
        object->DestroyDYNController();
}

// The offset goes on as given, with no change of space. Set before a body is created, it is lost,
// as there is no controller to hold it.
void SetOffset(AIScriptObject object, float x, float y, float z)
{
    if (DYNController* controller = Of(object))
        controller->SetOffset(Vector3(x, y, z));
}

// A value of the controller through its own setter (which clamps and raises the flag) and getter.
template <typename V, void (DYNController::*Setter)(V)>
void Set(AIScriptObject object, V value)
{
    // Setter is a template argument, so each instance is a plain function with its own address,
    // which is what a row needs. V must match the setter's parameter type exactly: float for
    // SetMass, bool for SetKinematic.
    if (DYNController* controller = Of(object))
        (controller->*Setter)(value);
}

// The result type carries Default with it, so two getters with different fallbacks also have
// different result types.
template <typename V, V (DYNController::*Getter)() const, typename Default = ZeroValue>
ScriptDefaulted<V, Default> Get(AIScriptObject object)
{
    const DYNController* controller = Of(object);
    // With a controller its value is returned, even when that equals the default; without one the
    // result is left empty and Default stands in.
    return controller ? ScriptDefaulted<V, Default>{(controller->*Getter)()} : ScriptDefaulted<V, Default>{};
}

// For vectors handed out as the controller holds them, with no change of space. Without a
// controller the empty Triple is (0, 0, 0), so a script can't tell that case from a real zero
// vector.
template <const Vector3& (DYNController::*Getter)() const>
Triple GetVector(AIScriptObject object)
{
    const DYNController* controller = Of(object);
    return controller ? Split((controller->*Getter)()) : Triple{};
}

// The same coefficient on the three axes, or one each.
template <void (DYNController::*Setter)(const Vector3&)>
void SetUniform(AIScriptObject object, float coefficient)
{
    // A coefficient of 0.5 is passed on as (0.5, 0.5, 0.5). There is no uniform getter:
    // getLinearDamping and getAngularDamping return all three axes whichever setter was used.
    if (DYNController* controller = Of(object))
        (controller->*Setter)(Vector3(coefficient, coefficient, coefficient));
}

// Behind the "Ex" rows; it calls the same controller setters as SetUniform, so the later of the
// two calls wins.
template <void (DYNController::*Setter)(const Vector3&)>
void SetPerAxis(AIScriptObject object, float x, float y, float z)
{
    if (DYNController* controller = Of(object))
        (controller->*Setter)(Vector3(x, y, z));
}

// Forces, impulses and velocities given in kSpace, kept in global space.
template <void (DYNController::*Setter)(const Vector3&)>
void SetInSpace(AIScriptObject object, float x, float y, float z, uint32 space)
{
    // The conversion uses the transform at the moment of the call. A local force is not turned
    // again when the object turns later; a script that wants it to follow has to convert it anew
    // by calling again.
    if (DYNController* controller = Of(object))
        (controller->*Setter)(ToGlobal(object, x, y, z, space));
}

// The way back from SetInSpace: the controller's global vector is turned into the space that the
// script asks for.
template <const Vector3& (DYNController::*Getter)() const>
Triple GetInSpace(AIScriptObject object, uint32 space)
{
    const DYNController* controller = Of(object);
    // Uses the same kDirection parts as ToGlobal, so a velocity set and read back in one space
    // comes out the same, rounding aside, while the object has not turned. Changing the parts in
    // one place alone would break that.
    return controller ? Split(Conventions::FromKept(object->GetTransform(), (controller->*Getter)(), kGlobalSpace, space, kDirection)) : Triple{};
}

// A speed has no direction, so it needs no kSpace, unlike the velocity getters.
float GetLinearSpeed(AIScriptObject object)
{
    const DYNController* controller = Of(object);
    return controller ? controller->GetLinearSpeed() : 0.0f;
}

// Two opposite corners, the minimum first. Setting the box and switching it on are separate calls:
// enableGuardBox does the latter.
void SetGuardBox(AIScriptObject object, float xmin, float ymin, float zmin, float xmax, float ymax, float zmax)
{
    if (DYNController* controller = Of(object))
        controller->SetGuardBox(Vector3(xmin, ymin, zmin), Vector3(xmax, ymax, zmax));
}

// Reads a flag from the controller's state bits, where Get calls a getter of its own. Bit is the
// mask itself, such as kStateIdle, and not a bit number.
template <uint16 Bit, typename Default = FalseValue>
ScriptDefaulted<bool, Default> IsSet(AIScriptObject object)
{
    const DYNController* controller = Of(object);
    // The fallback depends on the row: isIdle gives true without a controller, isKinematic false.
    return controller ? ScriptDefaulted<bool, Default>{controller->IsStateSet(Bit)} : ScriptDefaulted<bool, Default>{};
}

// Category or mask: sixteen bits, numbers past 15 name none.
template <void (DYNController::*Setter)(uint32, bool), uint16 (DYNController::*Bits)() const>
struct FilterBit
{
    // Here bit is a number from 0 to 15, not a mask: a script passes 3 for the bit worth 8.
    static void Set(AIScriptObject object, uint32 bit, bool value)
    {
        if (DYNController* controller = Of(object))
            (controller->*Setter)(bit, value);
    }
    static bool Get(AIScriptObject object, uint32 bit)
    {
        const DYNController* controller = Of(object);
        // The range test has to come before the shift, since shifting by 32 or more is undefined
        // in C++. With bits 0x0005, bit 2 gives 5 >> 2 = 1, so true; bit 1 gives 5 >> 1 = 2, whose
        // lowest bit is 0, so false.
        return controller && bit < 16 && (((controller->*Bits)() >> bit) & 1u) != 0;
    }
};
using CategoryBit = FilterBit<&DYNController::SetCollisionCategoryBit, &DYNController::GetCategoryBits>;
using MaskBit = FilterBit<&DYNController::SetCollisionMaskBit, &DYNController::GetMaskBits>;

// Scripts loop from 0 to this count minus 1 and pass the index to the contact getters; 0 without a
// controller ends such a loop at once.
uint32 GetContactCount(AIScriptObject object)
{
    const DYNController* controller = Of(object);
    return controller ? controller->GetContactCount() : 0;
}

// The pointer leads into the controller's own contacts, so it is read at once and never kept
// beyond the script call.
const DYNController::Contact* ContactAt(AIScriptObject object, uint32 index)
{
    const DYNController* controller = Of(object);
    // Indices start at 0: with three contacts, 0 to 2 are valid and 3 gives null. The index is
    // unsigned, so one comparison covers the whole range.
    return controller && index < controller->GetContactCount() ? &controller->GetContactAt(index) : nullptr;
}

// Field picks the position or the normal of the contact. Either comes as the controller holds it,
// with no kSpace to choose.
template <Vector3 DYNController::Contact::*Field>
NilTriple GetContactVector(AIScriptObject object, uint32 index)
{
    const DYNController::Contact* contact = ContactAt(object, index);
    // Three empty values instead of zeros, so a script can tell a missing contact from one at the
    // origin. GetVector makes no such difference.
    if (!contact)
        return {};
    const Vector3& v = contact->*Field;
    return {{v.x, true}, {v.y, true}, {v.z, true}};
}

// Empty in two cases: the index names no contact, or the contact has no other object recorded.
ScriptOptional<AIScriptNewObject> GetContactObject(AIScriptObject object, uint32 index)
{
    const DYNController::Contact* contact = ContactAt(object, index);
    // pOther is tested before Object::Of turns it into the object handed to the script.
    return contact && contact->pOther ? ScriptOptional<AIScriptNewObject>{{Object::Of(contact->pOther)}, true} : ScriptOptional<AIScriptNewObject>{};
}

// Kept for old scripts: the centre of gravity follows the shape.
void SetCenterOfGravityOffset(AIScriptOptionalObject, float, float, float) {}
// Gives (0, 0, 0) whatever was passed to the setter, which stores nothing.
Triple GetCenterOfGravityOffset(AIScriptOptionalObject) { return {}; }

// Joints ---------------------------------------------------------------------------------------------

uint32 KeyOf(ScriptText name) { return Crc32::Compute(name.iLength, name.pText, 0); }

// Which other objects a creator hands on: those with a controller (the others mean the world), any,
// or only those with a controller (otherwise no joint).
enum class Other : uint8
{
    // Used by ball joints: an other object without a controller is replaced by null.
    kWithBody,
    // Used by slider, hinge and universal joints: the other object is passed on as it came, null
    // included.
    kAny,
    // Used by hinge2 joints, which are refused when the other object is missing or has no
    // controller.
    kRequired
};

// The joint belongs to the first object's controller. Later setters and DestroyJoint must
// therefore name that object, not the other one, along with the same joint name.
template <bool (DYNController::*Create)(uint32, DYNOwner*), Other Rule>
bool CreateJoint(AIScriptObject object, AIScriptOptionalObject other, ScriptText name)
{
    // The first object needs its controller beforehand; unlike the body creators, this makes none.
    DYNController* controller = Of(object);
    if (!controller)
        return false;
    Object* with = other.pTarget;
    // False for a missing object as well as for one without a controller, so the two rules below
    // need not tell them apart.
    const bool withBody = with && with->GetDYNController();
    if (Rule == Other::kRequired && !withBody)
        return false;
    // For example, a ball joint to a plain object without a controller is made with null and so
    // holds the body to the world, where a hinge2 joint would already have returned false.
    if (Rule == Other::kWithBody && !withBody)
        with = nullptr;
    // The key is the checksum of the name's text, so the name itself is not passed on. Create,
    // destroy and the setters must all go through KeyOf, or they would not meet on the same joint.
    return (controller->*Create)(KeyOf(name), with);
}

// Needs the object on which the joint was created; from the other object's side the key is looked
// up in a different controller.
void DestroyJoint(AIScriptObject object, ScriptText name)
{
    if (DYNController* controller = Of(object))
        controller->DestroyJoint(KeyOf(name));
}

// Anchors and axes, kept in the first object's own space.
template <void (DYNController::*Setter)(uint32, const Vector3&), bool Point>
void SetJointVector(AIScriptObject object, ScriptText name, float x, float y, float z, uint32 space)
{
    // Point separates the two kinds: an anchor is moved and turned into the object's space, an
    // axis only turned. A global value is converted with the transform of this moment, so the
    // object should be in place before its anchor is set.
    if (DYNController* controller = Of(object))
        (controller->*Setter)(KeyOf(name), Conventions::ToKept(object->GetTransform(), Vector3(x, y, z), space, kLocalSpace, Point ? kAnchor : kDirection));
}

// Stops, ERP, CFM, bounce and motor values; the controller clamps each to its range.
template <void (DYNController::*Setter)(uint32, float), bool Degrees>
void SetJointValue(AIScriptObject object, ScriptText name, float value)
{
    // Degrees is set for angles and for the motor's speed and acceleration: a script's 90 reaches
    // the controller as about 1.5708. Distances, ERP, CFM and bounce go through unchanged, and a
    // wrong flag on a row would scale the value by about 57 one way or the other.
    if (DYNController* controller = Of(object))
        (controller->*Setter)(KeyOf(name), Degrees ? value * Conventions::kDegreesToRadians : value);
}

using C = DYNController;
constexpr const char* kP = "dynamics";
// For joint numbers passed on unconverted; the rows that use it have Degrees false.
constexpr const char* kJointValue = "hObject, sJointName, nValue";
// For angles in degrees; the rows that use it have Degrees true.
constexpr const char* kJointAngle = "hObject, sJointName, nAngle";
// Goes with SetJointVector, whose parameters come in this order.
constexpr const char* kJointVector = "hObject, sJointName, x, y, z, kSpace";
// The order is that of CreateJoint's parameters: the object that owns the joint, the other object,
// the name.
constexpr const char* kJointObjects = "hObject, hOtherObject, sJointName";
// Shared by the SetInSpace rows, whose last argument says in which space x, y and z are given.
constexpr const char* kVectorInSpace = "hObject, x, y, z, kSpace";

// The kType numbers are for comparing with getBodyType; none of them is 0, the kind for which it
// gives an empty result. The kAxis numbers are what createCapsuleBody and the capsule geometry
// take.
constexpr ScriptAPIConstant kConstants[] = {ScriptAPINumber("kTypeSphere", 1.0f), ScriptAPINumber("kTypeBox", 2.0f),
                                            ScriptAPINumber("kTypeCapsule", 3.0f), ScriptAPINumber("kAxisX", 0.0f),
                                            ScriptAPINumber("kAxisY", 1.0f),      ScriptAPINumber("kAxisZ", 2.0f)};

// A row binds a script name to one function instance, so the template arguments here decide the
// behaviour. Check them when adding a joint row: the Point flag for anchors against axes, the
// Degrees flag for angles, and the Other rule for creators. The argument names have to follow the
// order of the function's parameters.
constexpr ScriptAPIFunction kFunctions[] = {
    ScriptAPIRow<&GetBodyType>(kP, "getBodyType", "kType", "hObject"),
    ScriptAPIRow<&CreateSphereBody>(kP, "createSphereBody", "bOK", "hObject, nRadius"),
    ScriptAPIRow<&CreateBoxBody>(kP, "createBoxBody", "bOK", "hObject, nSx, nSy, nSz"),
    ScriptAPIRow<&CreateCapsuleBody>(kP, "createCapsuleBody", "bOK", "hObject, nRadius, nLength, kAxis"),
    ScriptAPIRow<&CreateCompositeBody>(kP, "createCompositeBody", "bOK", "hObject"),
    ScriptAPIRow<&AddSphereGeometry>(kP, "addCompositeBodySphereGeometry", "bOK", "hObject, nRadius, nOx, nOy, nOz"),
    ScriptAPIRow<&AddBoxGeometry>(kP, "addCompositeBodyBoxGeometry", "bOK", "hObject, nSx, nSy, nSz, nOx, nOy, nOz"),
    ScriptAPIRow<&AddCapsuleGeometry>(kP, "addCompositeBodyCapsuleGeometry", "bOK", "hObject, nRadius, nLength, kAxis, nOx, nOy, nOz"),
    ScriptAPIRow<&FinalizeCompositeBody>(kP, "finalizeCompositeBody", "bOK", "hObject"),
    ScriptAPIRow<&DestroyBody>(kP, "destroyBody", "", "hObject"),
    ScriptAPIRow<&SetOffset>(kP, "setOffset", "", "hObject, x, y, z"),
    ScriptAPIRow<&GetVector<&C::GetOffset>>(kP, "getOffset", "x, y, z", "hObject"),
    ScriptAPIRow<&Set<float, &C::SetMass>>(kP, "setMass", "", "hObject, nMass"),
    ScriptAPIRow<&Get<float, &C::GetMass>>(kP, "getMass", "nMass", "hObject"),
    ScriptAPIRow<&Set<bool, &C::SetKinematic>>(kP, "setKinematic", "", "hObject, bKinematic"),
    ScriptAPIRow<&IsSet<C::kStateKinematic>>(kP, "isKinematic", "bKinematic", "hObject"),
    ScriptAPIRow<&Set<float, &C::SetFriction>>(kP, "setFriction", "", "hObject, nCoef"),
    ScriptAPIRow<&Get<float, &C::GetFriction>>(kP, "getFriction", "nFriction", "hObject"),
    ScriptAPIRow<&Set<float, &C::SetBounce>>(kP, "setBounce", "", "hObject, nCoef"),
    ScriptAPIRow<&Get<float, &C::GetBounce>>(kP, "getBounce", "nBounce", "hObject"),
    ScriptAPIRow<&Set<float, &C::SetBounceThreshold>>(kP, "setBounceThreshold", "", "hObject, nThreshold"),
    ScriptAPIRow<&Get<float, &C::GetBounceThreshold>>(kP, "getBounceThreshold", "nThreshold", "hObject"),
    ScriptAPIRow<&SetUniform<&C::SetLinearDamping>>(kP, "setLinearDamping", "", "hObject, nCoef"),
    ScriptAPIRow<&SetPerAxis<&C::SetLinearDamping>>(kP, "setLinearDampingEx", "", "hObject, x, y, z"),
    ScriptAPIRow<&GetVector<&C::GetLinearDamping>>(kP, "getLinearDamping", "x, y, z", "hObject"),
    ScriptAPIRow<&SetUniform<&C::SetAngularDamping>>(kP, "setAngularDamping", "", "hObject, nCoef"),
    ScriptAPIRow<&SetPerAxis<&C::SetAngularDamping>>(kP, "setAngularDampingEx", "", "hObject, x, y, z"),
    ScriptAPIRow<&GetVector<&C::GetAngularDamping>>(kP, "getAngularDamping", "x, y, z", "hObject"),
    ScriptAPIRow<&SetInSpace<&C::AddForce>>(kP, "addForce", "", kVectorInSpace),
    ScriptAPIRow<&SetInSpace<&C::AddTorque>>(kP, "addTorque", "", kVectorInSpace),
    ScriptAPIRow<&SetInSpace<&C::AddLinearImpulse>>(kP, "addLinearImpulse", "", kVectorInSpace),
    ScriptAPIRow<&SetInSpace<&C::AddAngularImpulse>>(kP, "addAngularImpulse", "", kVectorInSpace),
    ScriptAPIRow<&GetInSpace<&C::GetAngularVelocity>>(kP, "getAngularVelocity", "vx, vy, vz", "hObject, kSpace"),
    ScriptAPIRow<&SetInSpace<&C::SetAngularVelocity>>(kP, "setAngularVelocity", "", kVectorInSpace),
    ScriptAPIRow<&Set<float, &C::SetAngularSpeedLimit>>(kP, "setAngularSpeedLimit", "", "hObject, nLimit"),
    ScriptAPIRow<&Get<float, &C::GetAngularSpeedLimit, AngularLimitValue>, ScriptRowFaces::kLuaOnlyKeyed>(kP, "getAngularSpeedLimit",
                                                                                                            "nLimit", "hObject"),
    ScriptAPIRow<&GetInSpace<&C::GetLinearVelocity>>(kP, "getLinearVelocity", "vx, vy, vz", "hObject, kSpace"),
    ScriptAPIRow<&SetInSpace<&C::SetLinearVelocity>>(kP, "setLinearVelocity", "", kVectorInSpace),
    ScriptAPIRow<&GetLinearSpeed>(kP, "getLinearSpeed", "nSpeed", "hObject"),
    ScriptAPIRow<&Set<float, &C::SetLinearSpeedLimit>>(kP, "setLinearSpeedLimit", "", "hObject, nLimit"),
    ScriptAPIRow<&Get<float, &C::GetLinearSpeedLimit, LinearLimitValue>, ScriptRowFaces::kLuaOnlyKeyed>(kP, "getLinearSpeedLimit",
                                                                                                          "nLimit", "hObject"),
    ScriptAPIRow<&SetGuardBox>(kP, "setGuardBox", "", "hObject, xmin, ymin, zmin, xmax, ymax, zmax"),
    ScriptAPIRow<&Set<bool, &C::EnableDynamics>>(kP, "enableDynamics", "", "hObject, bEnable"),
    ScriptAPIRow<&Set<bool, &C::EnableCollisions>>(kP, "enableCollisions", "", "hObject, bEnable"),
    ScriptAPIRow<&Set<bool, &C::EnableRotations>>(kP, "enableRotations", "", "hObject, bEnable"),
    ScriptAPIRow<&Set<bool, &C::EnableGuardBox>>(kP, "enableGuardBox", "", "hObject, bEnable"),
    ScriptAPIRow<&Set<bool, &C::EnableGravity>>(kP, "enableGravity", "", "hObject, bEnable"),
    ScriptAPIRow<&Set<bool, &C::EnableAutoIdle>>(kP, "enableAutoIdle", "", "hObject, bEnable"),
    ScriptAPIRow<&CategoryBit::Set>(kP, "setCollisionCategoryBit", "", "hObject, nBit, bValue"),
    ScriptAPIRow<&CategoryBit::Get>(kP, "getCollisionCategoryBit", "bValue", "hObject, nBit"),
    ScriptAPIRow<&MaskBit::Set>(kP, "setCollisionMaskBit", "", "hObject, nBit, bValue"),
    ScriptAPIRow<&MaskBit::Get>(kP, "getCollisionMaskBit", "bValue", "hObject, nBit"),
    ScriptAPIRow<&Set<float, &C::SetAutoIdleLinearThreshold>>(kP, "setAutoIdleLinearThreshold", "", "hObject, nThreshold"),
    ScriptAPIRow<&Set<float, &C::SetAutoIdleAngularThreshold>>(kP, "setAutoIdleAngularThreshold", "", "hObject, nThreshold"),
    ScriptAPIRow<&Set<float, &C::SetAutoIdleTime>>(kP, "setAutoIdleTime", "", "hObject, nTime"),
    ScriptAPIRow<&Set<bool, &C::SetIdle>>(kP, "setIdle", "", "hObject, bIdle"),
    ScriptAPIRow<&IsSet<C::kStateIdle, TrueValue>>(kP, "isIdle", "bIdle", "hObject"),
    ScriptAPIRow<&Get<float, &C::GetTimeSinceLastCollision>>(kP, "getLastCollisionTime", "nTime", "hObject"),
    ScriptAPIRow<&GetContactCount>(kP, "getLastCollisionContactCount", "nCount", "hObject"),
    ScriptAPIRow<&GetContactVector<&C::Contact::oPosition>>(kP, "getLastCollisionContactPositionAt", "x, y, z", "hObject, nContact"),
    ScriptAPIRow<&GetContactVector<&C::Contact::oNormal>>(kP, "getLastCollisionContactNormalAt", "x, y, z", "hObject, nContact"),
    ScriptAPIRow<&GetContactObject>(kP, "getLastCollisionContactObjectAt", "hObject", "hObject, nContact"),
    // Joints.
    ScriptAPIRow<&CreateJoint<&C::CreateBallJoint, Other::kWithBody>>(kP, "createBallJoint", "bOK", kJointObjects),
    ScriptAPIRow<&CreateJoint<&C::CreateSliderJoint, Other::kAny>>(kP, "createSliderJoint", "bOK", kJointObjects),
    ScriptAPIRow<&CreateJoint<&C::CreateHingeJoint, Other::kAny>>(kP, "createHingeJoint", "bOK", kJointObjects),
    ScriptAPIRow<&CreateJoint<&C::CreateHinge2Joint, Other::kRequired>>(kP, "createHinge2Joint", "bOK", kJointObjects),
    ScriptAPIRow<&CreateJoint<&C::CreateUniversalJoint, Other::kAny>>(kP, "createUniversalJoint", "bOK", kJointObjects),
    ScriptAPIRow<&DestroyJoint>(kP, "destroyJoint", "", "hObject, sJointName"),
    ScriptAPIRow<&SetJointVector<&C::SetBallJointAnchor, true>>(kP, "setBallJointAnchor", "", kJointVector),
    ScriptAPIRow<&SetJointVector<&C::SetSliderJointAxis, false>>(kP, "setSliderJointAxis", "", kJointVector),
    ScriptAPIRow<&SetJointValue<&C::SetSliderJointAxisExtensionLimitMin, false>>(kP, "setSliderJointAxisExtensionLimitMin", "",
                                                                                   "hObject, sJointName, nDistance"),
    ScriptAPIRow<&SetJointValue<&C::SetSliderJointAxisExtensionLimitMax, false>>(kP, "setSliderJointAxisExtensionLimitMax", "",
                                                                                   "hObject, sJointName, nDistance"),
    ScriptAPIRow<&SetJointValue<&C::SetSliderJointAxisExtensionLimitERP, false>>(kP, "setSliderJointAxisExtensionLimitERP", "", kJointValue),
    ScriptAPIRow<&SetJointValue<&C::SetSliderJointAxisExtensionLimitCFM, false>>(kP, "setSliderJointAxisExtensionLimitCFM", "", kJointValue),
    ScriptAPIRow<&SetJointValue<&C::SetSliderJointAxisExtensionLimitBounce, false>>(kP, "setSliderJointAxisExtensionLimitBounce", "",
                                                                                      kJointValue),
    ScriptAPIRow<&SetJointVector<&C::SetHingeJointAnchor, true>>(kP, "setHingeJointAnchor", "", kJointVector),
    ScriptAPIRow<&SetJointVector<&C::SetHingeJointAxis, false>>(kP, "setHingeJointAxis", "", kJointVector),
    ScriptAPIRow<&SetJointValue<&C::SetHingeJointAxisAngleLimitMin, true>>(kP, "setHingeJointAxisAngleLimitMin", "", kJointAngle),
    ScriptAPIRow<&SetJointValue<&C::SetHingeJointAxisAngleLimitMax, true>>(kP, "setHingeJointAxisAngleLimitMax", "", kJointAngle),
    ScriptAPIRow<&SetJointValue<&C::SetHingeJointAxisAngleLimitERP, false>>(kP, "setHingeJointAxisAngleLimitERP", "", kJointValue),
    ScriptAPIRow<&SetJointValue<&C::SetHingeJointAxisAngleLimitCFM, false>>(kP, "setHingeJointAxisAngleLimitCFM", "", kJointValue),
    ScriptAPIRow<&SetJointVector<&C::SetHinge2JointAnchor, true>>(kP, "setHinge2JointAnchor", "", kJointVector),
    ScriptAPIRow<&SetJointVector<&C::SetHinge2JointAxis1, false>>(kP, "setHinge2JointAxis1", "", kJointVector),
    ScriptAPIRow<&SetJointVector<&C::SetHinge2JointAxis2, false>>(kP, "setHinge2JointAxis2", "", kJointVector),
    ScriptAPIRow<&SetJointValue<&C::SetHinge2JointAxis1AngleLimitMin, true>>(kP, "setHinge2JointAxis1AngleLimitMin", "", kJointAngle),
    ScriptAPIRow<&SetJointValue<&C::SetHinge2JointAxis1AngleLimitMax, true>>(kP, "setHinge2JointAxis1AngleLimitMax", "", kJointAngle),
    ScriptAPIRow<&SetJointValue<&C::SetHinge2JointAxis1AngleLimitERP, false>>(kP, "setHinge2JointAxis1AngleLimitERP", "", kJointValue),
    ScriptAPIRow<&SetJointValue<&C::SetHinge2JointAxis1AngleLimitCFM, false>>(kP, "setHinge2JointAxis1AngleLimitCFM", "", kJointValue),
    ScriptAPIRow<&SetJointValue<&C::SetHinge2JointAxis2MotorSpeedLimit, true>>(kP, "setHinge2JointAxis2MotorSpeedLimit", "",
                                                                                 "hObject, sJointName, nSpeed"),
    ScriptAPIRow<&SetJointValue<&C::SetHinge2JointAxis2MotorAcceleration, true>>(kP, "setHinge2JointAxis2MotorAcceleration", "",
                                                                                    "hObject, sJointName, nPower"),
    ScriptAPIRow<&SetJointValue<&C::SetHinge2JointAxis1SuspensionERP, false>>(kP, "setHinge2JointAxis1SuspensionERP", "", kJointValue),
    ScriptAPIRow<&SetJointValue<&C::SetHinge2JointAxis1SuspensionCFM, false>>(kP, "setHinge2JointAxis1SuspensionCFM", "", kJointValue),
    ScriptAPIRow<&SetJointVector<&C::SetUniversalJointAnchor, true>>(kP, "setUniversalJointAnchor", "", kJointVector),
    ScriptAPIRow<&SetJointVector<&C::SetUniversalJointAxis1, false>>(kP, "setUniversalJointAxis1", "", kJointVector),
    ScriptAPIRow<&SetJointVector<&C::SetUniversalJointAxis2, false>>(kP, "setUniversalJointAxis2", "", kJointVector),
    ScriptAPIRow<&SetJointValue<&C::SetUniversalJointAxis1AngleLimitMin, true>>(kP, "setUniversalJointAxis1AngleLimitMin", "", kJointAngle),
    ScriptAPIRow<&SetJointValue<&C::SetUniversalJointAxis1AngleLimitMax, true>>(kP, "setUniversalJointAxis1AngleLimitMax", "", kJointAngle),
    ScriptAPIRow<&SetJointValue<&C::SetUniversalJointAxis1AngleLimitERP, false>>(kP, "setUniversalJointAxis1AngleLimitERP", "", kJointValue),
    ScriptAPIRow<&SetJointValue<&C::SetUniversalJointAxis1AngleLimitCFM, false>>(kP, "setUniversalJointAxis1AngleLimitCFM", "", kJointValue),
    ScriptAPIRow<&SetJointValue<&C::SetUniversalJointAxis2AngleLimitMin, true>>(kP, "setUniversalJointAxis2AngleLimitMin", "", kJointAngle),
    ScriptAPIRow<&SetJointValue<&C::SetUniversalJointAxis2AngleLimitMax, true>>(kP, "setUniversalJointAxis2AngleLimitMax", "", kJointAngle),
    ScriptAPIRow<&SetJointValue<&C::SetUniversalJointAxis2AngleLimitERP, false>>(kP, "setUniversalJointAxis2AngleLimitERP", "", kJointValue),
    ScriptAPIRow<&SetJointValue<&C::SetUniversalJointAxis2AngleLimitCFM, false>>(kP, "setUniversalJointAxis2AngleLimitCFM", "", kJointValue)};

// Old names: Lua only.
constexpr ScriptRowFaces kLua = ScriptRowFaces::kLuaOnly;
// Apart from the two centre of gravity functions, these call the controller directly through the
// same templates as above. addPonctualForce is addLinearImpulse, addConstantForce is addForce, and
// the torque pair follows the same pattern. The softness pair has no counterpart in kFunctions, so
// this is the only way for a script to reach it.
constexpr ScriptAPIFunction kDeprecatedFunctions[] = {
    ScriptAPIRow<&SetCenterOfGravityOffset, kLua>(kP, "setCenterOfGravityOffset", "", "hObject, x, y, z", 1),
    ScriptAPIRow<&GetCenterOfGravityOffset, kLua>(kP, "getCenterOfGravityOffset", "x, y, z", "hObject", 1),
    ScriptAPIRow<&SetInSpace<&C::AddLinearImpulse>, kLua>(kP, "addPonctualForce", "", "", 1),
    ScriptAPIRow<&SetInSpace<&C::AddForce>, kLua>(kP, "addConstantForce", "", "", 1),
    ScriptAPIRow<&SetInSpace<&C::AddAngularImpulse>, kLua>(kP, "addPonctualTorque", "", "", 1),
    ScriptAPIRow<&SetInSpace<&C::AddTorque>, kLua>(kP, "addConstantTorque", "", "", 1),
    ScriptAPIRow<&Set<float, &C::SetSoftness>, kLua>(kP, "setSoftness", "", "hObject, nCoef", 1),
    ScriptAPIRow<&Get<float, &C::GetSoftness>, kLua>(kP, "getSoftness", "nSoftness", "hObject", 1),
    ScriptAPIRow<&SetJointValue<&C::SetHinge2JointAxis1AngleLimitMin, true>, kLua>(kP, "setHinge2JointAxis1AngleMin", "", kJointAngle, 1),
    ScriptAPIRow<&SetJointValue<&C::SetHinge2JointAxis1AngleLimitMax, true>, kLua>(kP, "setHinge2JointAxis1AngleMax", "", kJointAngle, 1)};

// The lists are told apart by position. The empty second one holds the place of the internal list,
// which the "debug" package fills; without it the deprecated rows would be taken for internal
// ones.
constinit const ScriptAPIPackage oPackage("dynamics", ScriptAPIPackage::MakeList(kFunctions, kConstants), {},
                                          ScriptAPIPackage::MakeList(kDeprecatedFunctions));
}
}

const ScriptAPIPackage& AIScriptAPI_Dynamics::GetInstance() { return DynamicsPackage::oPackage; }
}
