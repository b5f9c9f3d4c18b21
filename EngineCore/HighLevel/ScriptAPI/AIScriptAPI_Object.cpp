/*
 * Gives scripts and plug-ins their operations on scene objects: hierarchy, state bits, placement,
 * bounds, AI models, banks and events. Small functions and templates work on a resolved object,
 * and tables of them are gathered into one constant package that GetInstance returns. Placement
 * calls translate the script's space number and rotation form, then go through Changing, which
 * marks the bounding volumes stale; the bounds getters refresh them at the next read. Scripts see
 * a quaternion's w with the opposite sign to the stored one, so it is flipped on the way in and
 * out. SetParent relies on the public LeaveParent to detach the object before it joins another
 * group.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Object.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AINativeValues.h"
#include "EngineCore/HighLevel/AI/AIScriptVariant.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/MessageManager.h"
#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPIConventions.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_AI.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_AIModels.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Group.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_ObjectReferences.h"
#include "EngineCore/HighLevel/Scripting/ScriptFunction.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Transform.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace Quorin::EngineCore
{
namespace
{
namespace ObjectPackage
{
using ObjectHandle = AIScriptObject;
using AnyObject = AIScriptOptionalObject;
using NewObject = AIScriptNewObject;
using Conventions = AIScriptAPIConventions;

// The object's ID as eight lower-case hexadecimal digits, padded with zeros: ID 0x1A2B gives
// "00001a2b". No object gives "00000000".
String GetHashCode(AnyObject object)
{
    // Eight digits and the terminating zero; a 32-bit ID can never need more.
    char text[9];
    std::snprintf(text, sizeof(text), "%08x", object.pTarget ? object.pTarget->GetID() : 0u);
    return String(text);
}

// Compares the resolved targets and not the handles, so two handles to one object are equal. Two
// that resolve to nothing are equal as well.
bool IsEqualTo(AnyObject object, AnyObject other) { return object.pTarget == other.pTarget; }

// Type 0 is the script constant kTypeDummy and has no bit of its own to test. It matches only an
// object whose type flags are all clear.
bool IsKindOf(ObjectHandle object, uint32 type) { return type ? object->HasType(type) : object->GetTypeFlags() == 0; }

bool HasController(ObjectHandle object, uint32 type)
{
    // Indexed by the script's kControllerType constants, so the order here must follow their
    // numbers: 0 any, 1 AI, 2 animation, 3 dynamics, 4 navigation, 5 sound. Entry 0 joins the five
    // bits, which makes the test below true when at least one controller is present.
    constexpr uint32 kBits[] = {Object::kFlagHasAIController | Object::kFlagHasAnimController | Object::kFlagHasNAVController |
                                    Object::kFlagHasDYNController | Object::kFlagHasSoundController,
                                Object::kFlagHasAIController, Object::kFlagHasAnimController, Object::kFlagHasDYNController,
                                Object::kFlagHasNAVController, Object::kFlagHasSoundController};
    // The range is tested before the table is read; a type of 6 or more answers false.
    return type < std::size(kBits) && (object->GetFlags() & kBits[type]) != 0;
}

AIScriptNewScene GetScene(ObjectHandle object) { return {Scene::Of(object->GetScene())}; }

// The flag decides whether there is a parent, and the parent pointer is read only when it is set.
// A root object gives a handle to nothing.
NewObject GetParent(ObjectHandle object) { return {(object->GetFlags() & Object::kFlagHasParent) ? object->GetParent() : nullptr}; }

// Moves the object under another parent, or to no parent when newParent is empty. The steps run in
// a fixed order: refuse a cycle, leave the old group, join the new one, then mark the bounds
// stale.
void SetParent(ObjectHandle object, AnyObject newParent, bool keepGlobalTransform)
{
    // An object named as its own parent counts as no parent, so that call only detaches it.
    Object* parent = newParent.pTarget == object.pTarget ? nullptr : newParent.pTarget;
    // Refused before the object leaves its old parent, so a cycle attempt changes nothing.
    if (parent && object->IsAncestorOf(parent))
        return;
    // The object leaves its old group first, so it is never a child of two groups at once.
    AIScriptAPI_Object::LeaveParent(object.pTarget);
    // Children are kept in the group attributes, so a parent without them is given some here. If
    // they cannot be created, the object stays without a parent.
    if (parent && (parent->GetGroupAttributes() || parent->CreateAttributes(Object::kTypeGroup, true)))
        parent->GetGroupAttributes()->AddChild(object.pTarget, keepGlobalTransform, ObjectGroupAttributes::kAppend);
    // Reached after a plain detach too, since leaving a parent also changes where the object
    // stands.
    object->InvalidateBoundingVolumesInternal(true, true);
}

String GetModelName(ObjectHandle object) { return object->GetModel() ? object->GetModel()->GetName() : String(); }

// A state bit that scripts set and read; `Cleared` for the bits that mean "cannot".
template <uint32 Bit, bool Cleared = false, bool (Object::*Inherited)() const = nullptr>
struct StateBit
{
    // With Cleared the stored bit is the opposite of what the script says. setCanBeReflected(true)
    // computes true != true and so clears the "cannot" bit, while setVisible(true) computes true
    // != false and sets its bit.
    static void Set(ObjectHandle object, bool on) { object->SetFlags(Bit, on != Cleared); }
    // Undoes the inversion made by Set, so a script reads back the value it wrote. This looks at
    // the object's own bit only, not at its ancestors.
    static bool Get(ObjectHandle object) { return ((object->GetFlags() & Bit) != 0) != Cleared; }
    // Through the ancestors, as the renderer reads it.
    static bool GetInherited(ObjectHandle object) { return (object.pTarget->*Inherited)(); }
};

using Visible = StateBit<Object::kFlagVisible, false, &Object::IsVisible>;
using EnableDistanceClipping = StateBit<Object::kFlagDistanceClipping>;
using EnableDistanceActivation = StateBit<Object::kFlagDistanceActivation>;
using EnableFrustumActivation = StateBit<Object::kFlagFrustumActivation>;
using EnableZoneActivation = StateBit<Object::kFlagZoneActivation>;
using CanBeReflected = StateBit<Object::kFlagCannotBeReflected, true, &Object::CanBeReflected>;
using CanBeRefracted = StateBit<Object::kFlagCannotBeRefracted, true, &Object::CanBeRefracted>;
using CanBeOccluded = StateBit<Object::kFlagCannotBeOccluded, true>;
using ReceivesEventsWhenInactive = StateBit<Object::kFlagReceivesEventsWhileInactive>;
using FadeTime = ScriptAccessor<ScriptHandleTable::kKindObject, Object, ScriptMethods<&Object::GetFadeTime, &Object::SetFadeTime>>;

void SetDistanceClippingThresholds(ObjectHandle object, float in, float out) { object->SetClipDistances(in, out); }
void SetDistanceActivationThresholds(ObjectHandle object, float in, float out) { object->SetActivationDistances(in, out); }
bool IsActive(ObjectHandle object) { return object->IsActive(); }
void ForceInactive(ObjectHandle object, bool force, bool recursive) { object->SetForceInactive(force, recursive); }

// Transforms --------------------------------------------------------------------------------------

using Vector = std::tuple<float, float, float>;
// Supplies 1 as the default of a returned number. That is the neutral value for a scale factor and
// for the w of an identity quaternion, where 0 would describe a collapsed or invalid transform.
struct OneValue
{
    static constexpr float kValue = 1.0f;
};
using One = ScriptDefaulted<float, OneValue>;
// Scripts give angles in degrees and the quaternion builders below take radians, so 180 becomes
// about 3.14159.
constexpr float kDegrees = Conventions::kDegreesToRadians;

Space ToSpace(uint32 space) { return Conventions::ToSpace(space); }
Vector ToTuple(const Vector3& v) { return {v.x, v.y, v.z}; }

// Every change of placement dirties the bounding volumes above and below.
Transform& Changing(ObjectHandle object)
{
    // Marking comes before the caller's write. That order works because the volumes are only
    // flagged here and are computed later, when Bounded finds them out of date. Code that changes
    // a placement should take the transform from here and not from the object directly, or the
    // bounds getters may return old values.
    object->InvalidateBoundingVolumesInternal(true, true);
    return object->GetTransform();
}

// Reads the translation in the space asked for. In local space an object sits at its own origin,
// so the default vector is returned, the same value that ResetTranslation writes.
Vector3 CurrentTranslation(const Transform& transform, Space space)
{
    return space == kParentSpace ? transform.GetTranslation() : space == kGlobalSpace ? transform.QueryGlobalTranslation() : Vector3();
}

// The rotation counterpart of CurrentTranslation: in local space an object is not turned relative
// to itself, so the result is the default quaternion that ResetRotation also uses. The value is in
// stored form and needs Flip before a script sees it as a quaternion.
Quaternion CurrentRotation(const Transform& transform, Space space)
{
    return space == kParentSpace ? transform.GetRotation() : space == kGlobalSpace ? transform.QueryGlobalRotation() : Quaternion();
}

// The stored quaternion as scripts see it, and back: w changes sign.
Quaternion Flip(Quaternion q)
{
    // Negating w alone gives the inverse rotation of a unit quaternion, because (x, y, z, -w) and
    // (-x, -y, -z, w) describe the same turn. Applying it twice gives back the original, which is
    // why one function serves both directions.
    q.w = -q.w;
    return q;
}

bool SetTransformOption(ObjectHandle object, uint32 option, bool enable)
{
    // The bound relies on this option having the highest number. For a larger one the && stops
    // before Changing, so neither the object nor its bounds are touched and the script gets false.
    return option <= kTransformOptionTranslationAffectedByParentScale && Changing(object).SetOption(option, enable);
}
bool GetTransformOption(ObjectHandle object, uint32 option) { return object->GetTransform().HasOption(option); }

// The joint is looked up in the skeleton of the parent's skinned shape.
bool BindTransformToParentSkeletonJoint(ObjectHandle object, ScriptText joint)
{
    // Each link of the chain from parent to shape, mesh instance, skinning data and skeleton may
    // be absent. A gap yields null for the links after it, and one test at the end covers them
    // all.
    const Object* parent = object->GetParent();
    const ObjectShapeAttributes* shape = parent ? parent->GetShapeAttributes() : nullptr;
    const GFXMeshInstance* instance = shape ? shape->GetMeshInstance() : nullptr;
    // The state bit is checked before the skinning data is asked for, so an instance without such
    // data counts as not skinned.
    const GFXSkinningData* skinning = instance && (instance->GetState() & GFXMeshInstance::kStateSkinningData) ? instance->GetSkinningData() : nullptr;
    if (!skinning || !skinning->GetSkeleton())
        return false;
    // The joint is known by the CRC-32 of its name. The object stores this key and not the joint's
    // index in the skeleton.
    const uint32 key = Crc32::Compute(joint.iLength, joint.pText, 0);
    // An unknown joint returns false before anything is written, so an earlier binding stays in
    // force.
    if (skinning->GetSkeleton()->GetJointIndex(key) == GFXSkinningData::kNoJoint)
        return false;
    object->SetParentSkeletonJoint(key);
    return true;
}
// Writes the reserved "no joint" key over the binding; the link to the parent object itself is
// kept.
void UnbindTransformFromParentSkeletonJoint(ObjectHandle object) { object->SetParentSkeletonJoint(Object::kNoSkeletonJoint); }

Vector GetTranslation(ObjectHandle object, uint32 space) { return ToTuple(CurrentTranslation(object->GetTransform(), ToSpace(space))); }

// Euler angles come from the rotation as stored, without Flip; RotationToEuler is the counterpart
// of the EulerToRotation call that setRotation goes through.
Vector GetRotation(ObjectHandle object, uint32 space) { return ToTuple(Conventions::RotationToEuler(CurrentRotation(object->GetTransform(), ToSpace(space)))); }

std::tuple<float, float, float, One> GetRotationQuaternion(ObjectHandle object, uint32 space)
{
    // Flipped into the script's sign of w. FromQuaternion negates w again, so a value read here
    // can be handed to setRotationQuaternion and describe the same rotation.
    const Quaternion q = Flip(CurrentRotation(object->GetTransform(), ToSpace(space)));
    return {q.x, q.y, q.z, {q.w}};
}

// Takes no space argument: the scale returned is the transform's own, without that of its
// ancestors.
std::tuple<One, One, One> GetScale(ObjectHandle object)
{
    const Vector3& scale = object->GetTransform().GetScale();
    return {{scale.x}, {scale.y}, {scale.z}};
}

// An object faces along its negative Z axis, so this is the exact opposite of what getZAxis
// returns for the same space.
Vector GetDirection(ObjectHandle object, uint32 space) { return ToTuple(-object->GetTransform().GetZAxis(ToSpace(space))); }

template <uint32 Axis>
Vector GetAxis(ObjectHandle object, uint32 space)
{
    // Axis is fixed when the template is instantiated: 0 for X, 1 for Y, and Z for anything else.
    // The function table uses 0, 1 and 2.
    const Transform& transform = object->GetTransform();
    const Space where = ToSpace(space);
    return ToTuple(Axis == 0 ? transform.GetXAxis(where) : Axis == 1 ? transform.GetYAxis(where) : transform.GetZAxis(where));
}

// In parent space this puts the object on its parent's origin, in global space on the world's
// origin.
void ResetTranslation(ObjectHandle object, uint32 space) { Changing(object).SetTranslation(Vector3(), ToSpace(space)); }

void MatchTranslation(ObjectHandle object, ObjectHandle other, uint32 space)
{
    // One space is used for both the read and the write. In parent space the numbers are copied as
    // they stand, so two objects with different parents may end up in different places in the
    // world; global space makes them coincide.
    const Space where = ToSpace(space);
    Changing(object).SetTranslation(CurrentTranslation(other->GetTransform(), where), where);
}

void SetTranslation(ObjectHandle object, float x, float y, float z, uint32 space) { Changing(object).SetTranslation(Vector3(x, y, z), ToSpace(space)); }
void Translate(ObjectHandle object, float x, float y, float z, uint32 space) { Changing(object).Translate(Vector3(x, y, z), ToSpace(space)); }

// Limits a blend factor to the range 0 to 1: -2 gives 0, 0.25 stays, 1.5 gives 1. The first test
// is written as a negation so that NaN, which fails every comparison, also becomes 0 and does not
// reach the transform.
float Fraction(float factor) { return !(factor > 0.0f) ? 0.0f : (factor > 1.0f ? 1.0f : factor); }

void SetTranslationBetween(ObjectHandle object, const Vector3& from, const Vector3& to, Space space, float factor)
{
    // Linear blend with both ends in the same space. From x = 10 to x = 20 with a factor of 0.25
    // it gives 10 + 10 * 0.25 = 12.5. As the factor is limited, the object never goes past either
    // end.
    Changing(object).SetTranslation(from + (to - from) * Fraction(factor), space);
}

// Starts from where the object is now, so repeated calls with one factor slow down as they
// approach the target. From 0 towards 10 with 0.5, the first call gives 5 and the second 7.5. A
// factor of 1 arrives at once.
void TranslateTo(ObjectHandle object, float x, float y, float z, uint32 space, float factor)
{
    const Space where = ToSpace(space);
    SetTranslationBetween(object, CurrentTranslation(object->GetTransform(), where), Vector3(x, y, z), where, factor);
}

void ResetRotation(ObjectHandle object, uint32 space) { Changing(object).SetRotation(Quaternion(), ToSpace(space)); }

// Reads and writes in the same space, as MatchTranslation does. Both sides are in stored form, so
// no Flip is needed.
void MatchRotation(ObjectHandle object, ObjectHandle other, uint32 space)
{
    const Space where = ToSpace(space);
    Changing(object).SetRotation(CurrentRotation(other->GetTransform(), where), where);
}

// The four ways scripts give a rotation, each built as the transform stores it.
Quaternion FromEuler(float x, float y, float z) { return Conventions::EulerToRotation(x, y, z); }

// The three angles are scaled to radians here. The result is used as built, without Flip, unlike
// the axis and angle form below.
Quaternion FromYawPitchRoll(float yaw, float pitch, float roll)
{
    Quaternion q;
    q.SetYawPitchRoll(yaw * kDegrees, pitch * kDegrees, roll * kDegrees);
    return q;
}

// The angle is in degrees. SetAxisAngle builds the quaternion with the sign of w that scripts use,
// so the result is flipped into stored form before it is returned.
Quaternion FromAxisAngle(float x, float y, float z, float angle)
{
    Quaternion q;
    q.SetAxisAngle(Vector3(x, y, z), angle * kDegrees);
    return Flip(q);
}

Quaternion FromQuaternion(float x, float y, float z, float w)
{
    // Negating w while constructing does the work of Flip.
    Quaternion q(x, y, z, -w);
    const float squared = q.GetSquaredLength();
    // Scripts may pass a quaternion of any length, so it is scaled to unit length. For (0, 0, 0,
    // 2) the stored form is (0, 0, 0, -2), the squared length 4 and the factor 0.5, which gives
    // (0, 0, 0, -1). Below a length of about 0.001 the value is left alone, as dividing by almost
    // nothing would blow it up.
    return squared > 1e-6f ? q * (1.0f / std::sqrt(squared)) : q;
}

// setRotation…, rotate… and rotateTo… of one form.
template <auto Build>
struct RotationForm;
// The specialisation takes the parameter list from the builder's own type, so Set, Rotate and
// RotateTo get three numbers for Euler angles and four for a quaternion. A further form needs only
// a builder that returns a Quaternion in stored form, an alias and its table rows.
template <typename... A, Quaternion (*Build)(A...)>
struct RotationForm<Build>
{
    static void Set(ObjectHandle object, A... angles, uint32 space) { Changing(object).SetRotation(Build(angles...), ToSpace(space)); }
    static void Rotate(ObjectHandle object, A... angles, uint32 space) { Changing(object).Rotate(Build(angles...), ToSpace(space)); }
    // Turns from the present rotation towards the built one. Calling it again starts from the new
    // position, as with TranslateTo.
    static void RotateTo(ObjectHandle object, A... angles, uint32 space, float factor)
    {
        // The start, the target and the write must share one space, so it is converted once and
        // used for all three. The factor is passed on as given; Fraction is not applied here.
        const Space where = ToSpace(space);
        Changing(object).InterpolateRotation(CurrentRotation(object->GetTransform(), where), Build(angles...), where, factor);
    }
};
using Euler = RotationForm<&FromEuler>;
using YawPitchRoll = RotationForm<&FromYawPitchRoll>;
using AxisAngle = RotationForm<&FromAxisAngle>;
using Quaternions = RotationForm<&FromQuaternion>;

void RotateAround(ObjectHandle object, float px, float py, float pz, float rx, float ry, float rz, uint32 space)
{
    // The pivot and the rotation are both read in the given space. The angles go through the same
    // builder as setRotation, so equal numbers mean the same turn in both functions.
    Changing(object).RotateAround(Vector3(px, py, pz), FromEuler(rx, ry, rz), ToSpace(space));
}

// The Lua-only twin of rotateAround; it takes a factor that it never used.
void RotateAroundTo(ObjectHandle object, float px, float py, float pz, float rx, float ry, float rz, uint32 space, float)
{
    RotateAround(object, px, py, pz, rx, ry, rz, space);
}

void LookAtWithUp(ObjectHandle object, float px, float py, float pz, float ux, float uy, float uz, uint32 space, float factor)
{
    // Takes the target point and the up vector in the same space and leaves the blending by factor
    // to the transform.
    Changing(object).LookAt(Vector3(px, py, pz), Vector3(ux, uy, uz), ToSpace(space), factor);
}

void LookAt(ObjectHandle object, float px, float py, float pz, uint32 space, float factor)
{
    // Uses the Y axis of the given space as up. A script looking straight along that axis should
    // call lookAtWithUp with another vector, since up and view direction would then be parallel.
    LookAtWithUp(object, px, py, pz, 0.0f, 1.0f, 0.0f, space, factor);
}

void SetUniformScale(ObjectHandle object, float scale) { Changing(object).SetScale(Vector3(scale, scale, scale)); }
void SetScale(ObjectHandle object, float x, float y, float z) { Changing(object).SetScale(Vector3(x, y, z)); }

// A vector (no translation, no scale) or a point carried from one space to another.
template <bool Point>
Vector TransformBetween(AnyObject object, float x, float y, float z, uint32 source, uint32 destination)
{
    const Vector3 v(x, y, z);
    // Without an object there is no transform to convert with, so the numbers come back unchanged.
    // This is why the function accepts an empty handle.
    if (!object.pTarget)
        return ToTuple(v);
    // Point switches the first and third flag, which are off for a direction, while the second and
    // fourth are on in both cases. A direction therefore keeps its length and ignores where the
    // object stands.
    return ToTuple(Conventions::Convert(object.pTarget->GetTransform(), v, source, destination, {Point, true, Point, true}));
}

// The deprecated easings between two given placements; the fourth number is read and not used.
void InterpolateTranslation(ObjectHandle object, float ax, float ay, float az, float, float bx, float by, float bz, uint32 space, float factor)
{
    // Unlike translateTo, both ends come from the caller, so the object's present position has no
    // influence. The factor is limited to 0 to 1 on this path.
    SetTranslationBetween(object, Vector3(ax, ay, az), Vector3(bx, by, bz), ToSpace(space), factor);
}

void InterpolateRotation(ObjectHandle object, float ax, float ay, float az, float, float bx, float by, float bz, uint32 space, float factor)
{
    // Both ends are Euler angles from the caller, so repeating the call with the same numbers
    // gives the same rotation and does not creep towards the target.
    Changing(object).InterpolateRotation(FromEuler(ax, ay, az), FromEuler(bx, by, bz), ToSpace(space), factor);
}

// Distances and bounding volumes ------------------------------------------------------------------

ScriptOptional<float> GetDistanceToObject(ObjectHandle object, ObjectHandle other)
{
    // Measured between the two origins in global space, not between surfaces or bounding volumes.
    // Origins at (0, 0, 0) and (3, 4, 0) are 5 apart, whatever the size of the objects.
    return {(other->GetTransform().QueryGlobalTranslation() - object->GetTransform().QueryGlobalTranslation()).GetLength(), true};
}

// The volumes as they are now, brought up to date first when they are not.
const Object& Bounded(ObjectHandle object)
{
    // The refresh happens on demand, so many placement changes in a row cost one update at the
    // next read. The bounds getters go through here; reading the sphere or the box directly from
    // the object could return values from before the last move.
    if (object->GetRuntimeFlags() & Object::kRuntimeBoundsOutOfDate)
        object->UpdateBoundingVolumes();
    return *object.pTarget;
}

// Paired with the largest float so that a box made of defaults is empty: its minimum lies above
// its maximum on each axis. Growing such a box by a first point gives exactly that point.
struct LowestValue
{
    static constexpr float kValue = -AIScriptLargestFloatValue::kValue;
};
using Highest = AIScriptLargestFloat;
using Lowest = ScriptDefaulted<float, LowestValue>;

float GetBoundingSphereRadius(ObjectHandle object) { return Bounded(object).GetSphereRadius(); }

// Wraps each coordinate in the caller's default type. The numbers themselves pass through
// unchanged, and only the default that goes with them differs between Highest and Lowest.
template <typename Corner>
std::tuple<Corner, Corner, Corner> Corners(const Vector3& v)
{
    return {{v.x}, {v.y}, {v.z}};
}

std::tuple<Highest, Highest, Highest> GetBoundingSphereCenter(ObjectHandle object) { return Corners<Highest>(Bounded(object).GetSphereCenter()); }
// The box is the world one, so it is aligned with the world's axes and may change size when the
// object turns.
std::tuple<Highest, Highest, Highest> GetBoundingBoxMin(ObjectHandle object) { return Corners<Highest>(Bounded(object).GetWorldBox().oMin); }
// Uses Lowest where the minimum uses Highest; swapping them would turn the empty default box into
// one that covers everything.
std::tuple<Lowest, Lowest, Lowest> GetBoundingBoxMax(ObjectHandle object) { return Corners<Lowest>(Bounded(object).GetWorldBox().oMax); }

// AI models ------------------------------------------------------------------------------------------

void RemoveAIModel(ObjectHandle object, ScriptText name)
{
    // The count is read only after RemoveModel has reported success, so the controller is not
    // dereferenced before that. When the last model goes, the controller goes with it, and
    // hasController then answers false for the AI type.
    if (AIScriptAPI_AIModels::RemoveModel(object->GetAIController(), name) && object->GetAIController()->GetInstanceCount() == 0)
        object->DestroyAIController();
}

String GetAIState(ObjectHandle object, ScriptText model) { return AIScriptAPI_AIModels::GetStateName(object->GetAIController(), model); }

bool AddAIModel(ObjectHandle object, ScriptText name)
{
    // The controller is created on first use, so a script can add a model to an object that has
    // never had any AI.
    if (!object->GetAIController() && !object->CreateAIController())
        return false;
    // LoadModel hands over a reference that this function has to give back on each path where it
    // got a model.
    AIModel* model = AIScriptAPI_AIModels::LoadModel(name);
    if (!model)
        return false;
    const bool added = object->GetAIController()->AddAIModel(model);
    // Given back whether or not the controller took the model. The result is saved first because
    // the model must not be used after this line.
    model->Release();
    return added;
}

void EnableAIModel(ObjectHandle object, ScriptText name, bool enable) { AIScriptAPI_AIModels::EnableModel(object->GetAIController(), name, enable); }

uint32 GetAIModelCount(ObjectHandle object) { return AIScriptAPI_AIModels::GetCount(object->GetAIController()); }

String GetAIModelNameAt(ObjectHandle object, uint32 index) { return AIScriptAPI_AIModels::GetNameAt(object->GetAIController(), index); }

bool HasAIModel(ObjectHandle object, ScriptText name) { return AIScriptAPI_AIModels::HasModel(object->GetAIController(), name); }

bool HasAIEventHandler(ObjectHandle object, ScriptText model, ScriptText handler)
{
    return AIScriptAPI_AIModels::HasHandler(object->GetAIController(), model, handler);
}

AIScriptVariant GetAIVariable(ObjectHandle object, ScriptText model, ScriptText name)
{
    // Passes on the variable found for this model and name, so the script gets a value of whatever
    // type the variable holds.
    return {AIScriptAPI_AIModels::FindVariable(object->GetAIController(), model, name)};
}

// Changes an existing variable only; it does not create one. The result is false when the variable
// is not found or when the value cannot be stored in it.
bool SetAIVariable(ObjectHandle object, ScriptText model, ScriptText name, QelX::AIVariable value)
{
    AIVariable* variable = AIScriptAPI_AIModels::FindVariable(object->GetAIController(), model, name);
    return variable && AINativeValues::FromNative(value, *variable);
}

// One shape for both banks: an empty name drops the controller; a bank that cannot be fetched leaves
// the object without one.
template <typename Bank, typename Controller, Controller* (Object::*Get)() const, bool (Object::*Create)(), void (Object::*Destroy)(),
          void (Controller::*Hand)(Bank*)>
bool SetBank(ObjectHandle object, ScriptText name)
{
    // Removing the bank counts as success, so the script gets true although no controller is left
    // afterwards.
    if (name.iLength == 0)
    {
        (object.pTarget->*Destroy)();
        return true;
    }
    // The create function returns only whether it worked, so the controller is fetched again
    // through Get when the bank is handed over.
    if (!(object.pTarget->*Get)() && !(object.pTarget->*Create)())
        return false;
    // Asking for the bank's own resource type is what makes the static_cast below valid; Bank and
    // kResourceType have to agree.
    Resource* bank = Conventions::GetResource(Bank::kResourceType, name);
    if (!bank)
    {
        (object.pTarget->*Destroy)();
        return false;
    }
    ((object.pTarget->*Get)()->*Hand)(static_cast<Bank*>(bank));
    // Gives back the reference obtained from GetResource, once the controller has been handed the
    // bank.
    bank->Release();
    return true;
}
// The name already holds a function pointer, so its table row uses it without an ampersand. The
// template arguments tie together members of one controller type; mixing sound and animation
// members here would not compile.
constexpr auto SetSoundBank = &SetBank<SoundBank, SoundController, &Object::GetSoundController, &Object::CreateSoundController,
                                       &Object::DestroySoundController, &SoundController::SetSoundBank>;
constexpr auto SetAnimBank = &SetBank<AnimBank, AnimController, &Object::GetAnimController, &Object::CreateAnimController,
                                      &Object::DestroyAnimController, &AnimController::SetAnimBank>;

// Events ---------------------------------------------------------------------------------------------

void SendEvent(ObjectHandle object, ScriptText model, ScriptText event, ScriptArguments arguments)
{
    // Sending takes two steps: BuildEvent prepares the message with the event name and the
    // trailing arguments and returns its manager, which then sends it to the object. When building
    // yields no manager, nothing is sent. No other message may be built between the two steps.
    if (MessageManager* messages = AIScriptAPI_AI::BuildEvent(event.pText, arguments, Log::ErrorF, "object.sendEvent: "))
        messages->SendAIMessage(object.pTarget, model.pText, MessageManager::kKindObjectEvent);
}

// The same two steps as SendEvent, but the manager posts the message with a delay. The delay comes
// before the model name in the script's argument list, so the parameters here must keep that
// order.
void PostEvent(ObjectHandle object, float delay, ScriptText model, ScriptText event, ScriptArguments arguments)
{
    if (MessageManager* messages = AIScriptAPI_AI::BuildEvent(event.pText, arguments, Log::ErrorF, ""))
        messages->PostAIMessage(object.pTarget, model.pText, delay, MessageManager::kKindObjectEvent);
}

// Reads hObject, sAIModelName, sEventName and the values after them.
int CallEventImmediate(const ScriptArguments& arguments)
{
    // The object is taken from the raw argument list because this function sees the script's
    // values before they are converted. The count is tested first, so a call without arguments
    // gives no object and returns 0.
    const Object* object = arguments.GetCount() ? static_cast<const Object*>(arguments.GetTarget(0, ScriptHandleTable::kKindObject)) : nullptr;
    return object ? AIScriptAPI_AIModels::SendEventImmediate(object->GetAIController(), arguments, "object.sendEventImmediate: ") : 0;
}

// Lua reads the returned number as the count of results left on its stack, so the handler's values
// reach the calling script.
int SendEventImmediateLua(lua_State* state) { return CallEventImmediate(ScriptArguments::FromLua(state, 0)); }

// Plug-ins learn how many values the handler returned, not the values.
int SendEventImmediateNative(int count, const QelX::AIVariable* arguments, QelX::AIVariable*)
{
    return CallEventImmediate(ScriptArguments::FromNative(count, arguments, 0));
}

// The two entry points have different signatures, so they are registered as a pair and not as one
// function whose arguments are converted automatically.
constexpr ScriptRawFaces oSendEventImmediate{&SendEventImmediateLua, &SendEventImmediateNative};

// The native-only callbacks: references cross as tokens of type 0x80 (see AIScriptAPI_ObjectReferences).
int AcquireObjectReference(int count, const QelX::AIVariable* arguments, QelX::AIVariable* outputs)
{
    // These callbacks convert their own arguments, so each checks the count before it touches
    // arguments[0].
    Object* object = count > 0 ? static_cast<Object*>(ScriptValues::ResolveHandle(ScriptValues::NativeHandle(arguments[0]),
                                                                                   ScriptHandleTable::kKindObject))
                               : nullptr;
    const uint64 token = AIScriptAPI_ObjectReferences::GetInstance().Acquire(object);
    // Token 0 means that no reference was taken. The outputs then stay untouched, and the returned
    // count of 0 tells the plug-in so.
    if (!token)
        return 0;
    outputs[0].SetHandleValue(token);
    return 1;
}

uint64 Token(int count, const QelX::AIVariable* arguments)
{
    // Anything but a handle value becomes 0, the same number that Acquire uses for failure. The
    // type has to be checked before iHandle is read, as another type would leave unrelated data
    // there.
    return count > 0 && arguments[0].iType == QelX::AIVariable::kTypeHandle ? arguments[0].iHandle : 0;
}

int GetObjectHandleFromReference(int count, const QelX::AIVariable* arguments, QelX::AIVariable* outputs)
{
    // One output is written in every case, so the plug-in has to examine the handle itself to
    // learn whether the token still leads to an object.
    ScriptValues::SetHandle(outputs[0], ScriptHandleTable::kKindObject,
                            AIScriptAPI_ObjectReferences::GetInstance().Resolve(Token(count, arguments)));
    return 1;
}

int ReleaseObjectReference(int count, const QelX::AIVariable* arguments, QelX::AIVariable*)
{
    // The token is the only way back to the reference, so a plug-in needs one release for each
    // successful acquire and should drop its copy of the token afterwards.
    AIScriptAPI_ObjectReferences::GetInstance().Release(Token(count, arguments));
    return 0;
}


// Scripts pass these numbers back as plain arguments, so they must match what the functions test:
// the kControllerType values index the table in HasController, and kTypeDummy is the 0 that
// IsKindOf treats separately. The space and type values are taken from the engine's own
// enumerations and follow them.
constexpr ScriptAPIConstant kConstants[] = {ScriptAPINumber("kGlobalSpace", kGlobalSpace),
                                            ScriptAPINumber("kParentSpace", kParentSpace),
                                            ScriptAPINumber("kLocalSpace", kLocalSpace),
                                            ScriptAPINumber("kTypeDummy", 0),
                                            ScriptAPINumber("kTypeCamera", Object::kTypeCamera),
                                            ScriptAPINumber("kTypeGroup", Object::kTypeGroup),
                                            ScriptAPINumber("kTypeLight", Object::kTypeLight),
                                            ScriptAPINumber("kTypeSfx", Object::kTypeSfx),
                                            ScriptAPINumber("kTypeShape", Object::kTypeShape),
                                            ScriptAPINumber("kTypeSensor", Object::kTypeSensor),
                                            ScriptAPINumber("kTypeOccluder", Object::kTypeOccluder, 1),
                                            ScriptAPINumber("kTypeCollider", Object::kTypeCollider),
                                            ScriptAPINumber("kTypeReflector", Object::kTypeReflector),
                                            ScriptAPINumber("kTypeProjector", Object::kTypeProjector),
                                            ScriptAPINumber("kControllerTypeAny", 0),
                                            ScriptAPINumber("kControllerTypeAI", 1),
                                            ScriptAPINumber("kControllerTypeAnimation", 2),
                                            ScriptAPINumber("kControllerTypeDynamics", 3),
                                            ScriptAPINumber("kControllerTypeNavigation", 4),
                                            ScriptAPINumber("kControllerTypeSound", 5),
                                            ScriptAPINumber("kTransformOptionInheritsParentTranslation", kTransformOptionInheritsParentTranslation),
                                            ScriptAPINumber("kTransformOptionInheritsParentRotation", kTransformOptionInheritsParentRotation),
                                            ScriptAPINumber("kTransformOptionInheritsParentScale", kTransformOptionInheritsParentScale),
                                            ScriptAPINumber("kTransformOptionTranslationAffectedByParentRotation",
                                                   kTransformOptionTranslationAffectedByParentRotation),
                                            ScriptAPINumber("kTransformOptionTranslationAffectedByParentScale",
                                                   kTransformOptionTranslationAffectedByParentScale)};

// Each row binds a function to its script name, with the names of its results and parameters as
// text. That text is not checked against the C++ signature by the compiler, so a changed parameter
// list has to be changed here too, in the same order. Templates appear once for each
// instantiation, such as the three axes, and the child queries reuse the group package's
// functions.
constexpr ScriptAPIFunction kFunctions[] = {ScriptAPIRow<&GetHashCode>("object", "getHashCode", "sHashCode", "hObject"),
                                            ScriptAPIRow<&IsEqualTo>("object", "isEqualTo", "bYes", "hObject, hOtherObject"),
                                            ScriptAPIRow<&IsKindOf>("object", "isKindOf", "bYes", "hObject, kType"),
                                            ScriptAPIRow<&HasController>("object", "hasController", "bYes", "hObject, kControllerType"),
                                            ScriptAPIRow<&GetScene>("object", "getScene", "hScene", "hObject"),
                                            ScriptAPIRow<&GetParent>("object", "getParent", "hObject", "hObject"),
                                            ScriptAPIRow<&SetParent>("object", "setParent", "", "hObject, hParent, bKeepGlobalTransform"),
                                            ScriptAPIRow<&GetModelName>("object", "getModelName", "sName", "hObject"),
                                            ScriptAPIRow<&AIScriptAPI_Group::GetSubObjectCount>("object", "getChildCount", "nCount", "hObject"),
                                            ScriptAPIRow<&AIScriptAPI_Group::GetSubObjectAt>("object", "getChildAt", "hObject", "hObject, nIndex"),
                                            ScriptAPIRow<&EnableDistanceClipping::Set>("object", "enableDistanceClipping", "", "hObject, bEnable"),
                                            ScriptAPIRow<&SetDistanceClippingThresholds>("object", "setDistanceClippingThresholds", "", "hObject, nInDistance, nOutDistance"),
                                            ScriptAPIRow<&FadeTime::Set>("object", "setDistanceClippingFadeTime", "", "hObject, nTime"),
                                            ScriptAPIRow<&EnableDistanceActivation::Set>("object", "enableDistanceActivation", "", "hObject, bEnable"),
                                            ScriptAPIRow<&SetDistanceActivationThresholds>("object", "setDistanceActivationThresholds", "", "hObject, nInDistance, nOutDistance"),
                                            ScriptAPIRow<&EnableFrustumActivation::Set>("object", "enableFrustumActivation", "", "hObject, bEnable"),
                                            ScriptAPIRow<&EnableZoneActivation::Set>("object", "enableZoneActivation", "", "hObject, bEnable"),
                                            ScriptAPIRow<&CanBeReflected::Set>("object", "setCanBeReflected", "", "hObject, bCan"),
                                            ScriptAPIRow<&CanBeRefracted::Set>("object", "setCanBeRefracted", "", "hObject, bCan"),
                                            ScriptAPIRow<&CanBeOccluded::Set>("object", "setCanBeOccluded", "", "hObject, bCan"),
                                            ScriptAPIRow<&CanBeReflected::GetInherited>("object", "canBeReflected", "bCan", "hObject"),
                                            ScriptAPIRow<&CanBeRefracted::GetInherited>("object", "canBeRefracted", "bCan", "hObject"),
                                            ScriptAPIRow<&CanBeOccluded::Get>("object", "canBeOccluded", "bCan", "hObject"),
                                            ScriptAPIRow<&SendEvent>("object", "sendEvent", "", "hObject, sAIModelName, sEventName, ..."),
                                            ScriptAPIRow<&oSendEventImmediate>("object", "sendEventImmediate", "...", "hObject, sAIModelName, sEventName, ..."),
                                            ScriptAPIRow<&PostEvent>("object", "postEvent", "", "hObject, nDelay, sAIModelName, sEventName, ..."),
                                            ScriptAPIRow<&SetTransformOption>("object", "setTransformOption", "bOK", "hObject, kTransformOption, bEnable"),
                                            ScriptAPIRow<&GetTransformOption>("object", "getTransformOption", "bEnabled", "hObject, kTransformOption"),
                                            ScriptAPIRow<&BindTransformToParentSkeletonJoint>("object", "bindTransformToParentSkeletonJoint", "bOK", "hObject, sJointName"),
                                            ScriptAPIRow<&UnbindTransformFromParentSkeletonJoint>("object", "unbindTransformFromParentSkeletonJoint", "", "hObject"),
                                            ScriptAPIRow<&GetTranslation>("object", "getTranslation", "x, y, z", "hObject, kSpace"),
                                            ScriptAPIRow<&GetRotation>("object", "getRotation", "x, y, z", "hObject, kSpace"),
                                            ScriptAPIRow<&GetRotationQuaternion>("object", "getRotationQuaternion", "x, y, z, w", "hObject, kSpace"),
                                            ScriptAPIRow<&GetScale>("object", "getScale", "x, y, z", "hObject"),
                                            ScriptAPIRow<&GetDirection>("object", "getDirection", "x, y, z", "hObject, kSpace"),
                                            ScriptAPIRow<&GetAxis<0>>("object", "getXAxis", "x, y, z", "hObject, kSpace"),
                                            ScriptAPIRow<&GetAxis<1>>("object", "getYAxis", "x, y, z", "hObject, kSpace"),
                                            ScriptAPIRow<&GetAxis<2>>("object", "getZAxis", "x, y, z", "hObject, kSpace"),
                                            ScriptAPIRow<&ResetTranslation>("object", "resetTranslation", "", "hObject, kSpace"),
                                            ScriptAPIRow<&MatchTranslation>("object", "matchTranslation", "", "hObject, hOtherObject, kSpace"),
                                            ScriptAPIRow<&SetTranslation>("object", "setTranslation", "", "hObject, nTx, nTy, nTz, kSpace"),
                                            ScriptAPIRow<&Translate>("object", "translate", "", "hObject, nTx, nTy, nTz, kSpace"),
                                            ScriptAPIRow<&TranslateTo>("object", "translateTo", "", "hObject, nTx, nTy, nTz, kSpace, nFactor"),
                                            ScriptAPIRow<&ResetRotation>("object", "resetRotation", "", "hObject, kSpace"),
                                            ScriptAPIRow<&MatchRotation>("object", "matchRotation", "", "hObject, hOtherObject, kSpace"),
                                            ScriptAPIRow<&Euler::Set>("object", "setRotation", "", "hObject, nRx, nRy, nRz, kSpace"),
                                            ScriptAPIRow<&YawPitchRoll::Set>("object", "setRotationYPR", "", "hObject, nYaw, nPitch, nRoll, kSpace"),
                                            ScriptAPIRow<&AxisAngle::Set>("object", "setRotationAxisAngle", "", "hObject, nAxisX, nAxisY, nAxisZ, nAngle, kSpace"),
                                            ScriptAPIRow<&Quaternions::Set>("object", "setRotationQuaternion", "", "hObject, nQuatX, nQuatY, nQuatZ, nQuatW, kSpace"),
                                            ScriptAPIRow<&Euler::Rotate>("object", "rotate", "", "hObject, nRx, nRy, nRz, kSpace"),
                                            ScriptAPIRow<&YawPitchRoll::Rotate>("object", "rotateYPR", "", "hObject, nYaw, nPitch, nRoll, kSpace"),
                                            ScriptAPIRow<&AxisAngle::Rotate>("object", "rotateAxisAngle", "", "hObject, nAxisX, nAxisY, nAxisZ, nAngle, kSpace"),
                                            ScriptAPIRow<&Quaternions::Rotate>("object", "rotateQuaternion", "", "hObject, nQuatX, nQuatY, nQuatZ, nQuatW, kSpace"),
                                            ScriptAPIRow<&Euler::RotateTo>("object", "rotateTo", "", "hObject, nRx, nRy, nRz, kSpace, nFactor"),
                                            ScriptAPIRow<&YawPitchRoll::RotateTo>("object", "rotateToYPR", "", "hObject, nYaw, nPitch, nRoll, kSpace, nFactor"),
                                            ScriptAPIRow<&AxisAngle::RotateTo>("object", "rotateToAxisAngle", "", "hObject, nAxisX, nAxisY, nAxisZ, nAngle, kSpace, nFactor"),
                                            ScriptAPIRow<&Quaternions::RotateTo>("object", "rotateToQuaternion", "", "hObject, nQuatX, nQuatY, nQuatZ, nQuatW, kSpace, nFactor"),
                                            ScriptAPIRow<&RotateAround>("object", "rotateAround", "", "hObject, nPx, nPy, nPz, nRx, nRy, nRz, kSpace"),
                                            ScriptAPIRow<&LookAt>("object", "lookAt", "", "hObject, nPx, nPy, nPz, kSpace, nFactor"),
                                            ScriptAPIRow<&LookAtWithUp>("object", "lookAtWithUp", "", "hObject, nPx, nPy, nPz, nUx, nUy, nUz, kSpace, nFactor"),
                                            ScriptAPIRow<&SetUniformScale>("object", "setUniformScale", "", "hObject, nScale"),
                                            ScriptAPIRow<&SetScale>("object", "setScale", "", "hObject, nSx, nSy, nSz"),
                                            ScriptAPIRow<&Visible::Set>("object", "setVisible", "", "hObject, bVisible"),
                                            ScriptAPIRow<&Visible::GetInherited>("object", "isVisible", "bVisible", "hObject"),
                                            ScriptAPIRow<&IsActive>("object", "isActive", "bActive", "hObject"),
                                            ScriptAPIRow<&ForceInactive>("object", "forceInactive", "", "hObject, bForce, bRecursive"),
                                            ScriptAPIRow<&GetDistanceToObject>("object", "getDistanceToObject", "nDistance", "hObject, hOtherObject"),
                                            ScriptAPIRow<&GetBoundingSphereRadius>("object", "getBoundingSphereRadius", "nRadius", "hObject"),
                                            ScriptAPIRow<&GetBoundingSphereCenter>("object", "getBoundingSphereCenter", "x, y, z", "hObject"),
                                            ScriptAPIRow<&GetBoundingBoxMin>("object", "getBoundingBoxMin", "x, y, z", "hObject"),
                                            ScriptAPIRow<&GetBoundingBoxMax>("object", "getBoundingBoxMax", "x, y, z", "hObject"),
                                            ScriptAPIRow<&AddAIModel>("object", "addAIModel", "bOK", "hObject, sAIModel"),
                                            ScriptAPIRow<&RemoveAIModel>("object", "removeAIModel", "", "hObject, sAIModel"),
                                            ScriptAPIRow<&EnableAIModel>("object", "enableAIModel", "", "hObject, sAIModel, bEnable"),
                                            ScriptAPIRow<&GetAIModelCount>("object", "getAIModelCount", "nCount", "hObject"),
                                            ScriptAPIRow<&GetAIModelNameAt>("object", "getAIModelNameAt", "sName", "hObject, nIndex"),
                                            ScriptAPIRow<&HasAIModel>("object", "hasAIModel", "bYes", "hObject, sAIModel"),
                                            ScriptAPIRow<&HasAIEventHandler>("object", "hasAIEventHandler", "bYes", "hObject, sAIModel, sHandler"),
                                            ScriptAPIRow<&GetAIState>("object", "getAIState", "sState", "hObject, sAIModel"),
                                            ScriptAPIRow<&ReceivesEventsWhenInactive::Set>("object", "setReceivesCustomAIEventsWhenInactive", "", "hObject, bReceives"),
                                            ScriptAPIRow<&ReceivesEventsWhenInactive::Get>("object", "getReceivesCustomAIEventsWhenInactive", "bReceives", "hObject"),
                                            ScriptAPIRow<SetSoundBank>("object", "setSoundBank", "bOK", "hObject, sSoundBank"),
                                            ScriptAPIRow<SetAnimBank>("object", "setAnimBank", "bOK", "hObject, sAnimBank"),
                                            ScriptAPIRow<&TransformBetween<false>>("object", "transformVector", "x, y, z", "hObject, nVx, nVy, nVz, kSrcSpace, kDstSpace"),
                                            ScriptAPIRow<&TransformBetween<true>>("object", "transformPoint", "x, y, z", "hObject, nPx, nPy, nPz, kSrcSpace, kDstSpace")};

// Native callbacks without a Lua twin: plug-ins keep objects past their handles with them.
constexpr ScriptAPIFunction kNativeOnly[] = {ScriptAPIRow<&AcquireObjectReference, ScriptRowFaces::kNativeOnly>("object", "acquireObjectReference"),
                                             ScriptAPIRow<&GetObjectHandleFromReference, ScriptRowFaces::kNativeOnly>("object", "getObjectHandleFromReference"),
                                             ScriptAPIRow<&ReleaseObjectReference, ScriptRowFaces::kNativeOnly>("object", "releaseObjectReference")};

// Plug-ins do not get the internal and the two retired functions.
constexpr auto kLuaOnly = ScriptRowFaces::kLuaOnly;
// Kept in a list of its own, apart from the general functions and the deprecated ones.
constexpr ScriptAPIFunction kInternal[] = {ScriptAPIRow<&RotateAroundTo, kLuaOnly>("object", "rotateAroundTo", "", "", 1)};
// The two variable functions are open to Lua and plug-ins alike, while the two interpolations are
// marked for Lua only and carry a message.
constexpr ScriptAPIFunction kDeprecated[] = {
    ScriptAPIRow<&GetAIVariable>("object", "getAIVariable", "vValue", "hObject, sAIModel, sVariable", 1),
    ScriptAPIRow<&SetAIVariable>("object", "setAIVariable", "bOK", "hObject, sAIModel, sVariable, vValue", 1),
    ScriptAPIRow<&InterpolateTranslation, kLuaOnly>("object", "interpolateTranslation", "", "", 1, "Deprecated : do not use"),
    ScriptAPIRow<&InterpolateRotation, kLuaOnly>("object", "interpolateRotation", "", "", 1, "Deprecated : do not use")};

// The position of a list in this call gives it its role: general functions with the constants,
// then internal, deprecated and native-only rows. Constant initialisation means that code running
// during start-up can already use the package.
constinit const ScriptAPIPackage oPackage("object", ScriptAPIPackage::MakeList(kFunctions, kConstants), ScriptAPIPackage::MakeList(kInternal),
                                          ScriptAPIPackage::MakeList(kDeprecated), ScriptAPIPackage::MakeList(kNativeOnly));
}
}

const ScriptAPIPackage& AIScriptAPI_Object::GetInstance() { return ObjectPackage::oPackage; }

// Detaches the object from its parent and removes the parent's group attributes once they hold no
// children. An object without a parent is left as it is, so callers need not check first. Bounding
// volumes are not marked here; SetParent does that itself after the call.
void AIScriptAPI_Object::LeaveParent(Object* object)
{
    Object* parent = (object->GetFlags() & Object::kFlagHasParent) ? object->GetParent() : nullptr;
    if (!parent)
        return;
    // Held: losing its last child may take the parent's last reference with its group.
    parent->AddRef();
    // A parent without group attributes has no child list to edit, so only the reference is taken
    // and given back.
    if (ObjectGroupAttributes* group = parent->GetGroupAttributes())
    {
        // The count is read after the removal. A parent with one child therefore reaches 0 here
        // and loses its group attributes, while one with two keeps them. The group pointer must
        // not be used after DestroyAttributes.
        group->RemoveChild(object);
        if (!group->GetChildCount())
            parent->DestroyAttributes(Object::kTypeGroup, true);
    }
    // This may destroy the parent, so nothing after it may touch the parent or its group.
    parent->Release();
}
}
