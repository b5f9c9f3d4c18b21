/*
 * Lets scripts query and change scene objects: identity, type, parenting, children and state bits.
 * The functions with typed parameters receive object handles already turned into pointers, and the
 * row macros near the end make table entries of them, which the constant package publishes
 * together with its constants. Three native-only callbacks work on raw argument arrays instead and
 * go out through a list of their own; a token from the acquire callback is what the other two
 * expect. No mutable state is kept here: changes land in the objects themselves or in the shared
 * AIScriptAPI_ObjectReferences instance.
 */
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Object.h"

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ObjectReferences.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Scripting/ScriptFunction.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/LowLevel/Core/Transform.h"

#include <cstdio>

namespace Quorin::EngineCore
{
namespace
{
namespace ObjectPackage
{
using ObjectHandle = ScriptHandle<ScriptHandleTable::kKindObject, Object>;
using AnyObject = ScriptOptionalHandle<ScriptHandleTable::kKindObject, Object>;
using NewObject = ScriptNewHandle<ScriptHandleTable::kKindObject>;

String GetHashCode(AnyObject object)
{
    // Eight hex digits and the terminator: a 32-bit ID always fits. ID 255 gives "000000ff", and a
    // null object gives "00000000".
    char text[9];
    std::snprintf(text, sizeof(text), "%08x", object.pTarget ? object.pTarget->GetID() : 0u);
    return String(text);
}

// Compares the resolved targets, so two handles that both resolve to null count as equal.
bool IsEqualTo(AnyObject object, AnyObject other) { return object.pTarget == other.pTarget; }

// Type 0 is kTypeDummy, which has no bit to test; it matches an object whose type flags are all
// clear.
bool IsKindOf(ObjectHandle object, uint32 type) { return type ? object->HasType(type) : object->GetTypeFlags() == 0; }

bool HasController(ObjectHandle object, uint32 type)
{
    // Indexed by the kControllerType constants below, so the order of both lists must stay in
    // step: type 3 (dynamics) tests kFlagHasDYNController. Entry 0 is the union of the five flags
    // and answers for "any". A type of 6 or more fails the size check before the array is read and
    // gives false.
    constexpr uint32 kBits[] = {Object::kFlagHasAIController | Object::kFlagHasAnimController | Object::kFlagHasNAVController |
                                    Object::kFlagHasDYNController | Object::kFlagHasSoundController,
                                Object::kFlagHasAIController, Object::kFlagHasAnimController, Object::kFlagHasDYNController,
                                Object::kFlagHasNAVController, Object::kFlagHasSoundController};
    return type < std::size(kBits) && (object->GetFlags() & kBits[type]) != 0;
}

ScriptNewHandle<ScriptHandleTable::kKindScene> GetScene(ObjectHandle object) { return {object->GetScene()}; }

// The parent is read only while kFlagHasParent is set; otherwise the result is a null handle.
NewObject GetParent(ObjectHandle object) { return {(object->GetFlags() & Object::kFlagHasParent) ? object->GetParent() : nullptr}; }

void SetParent(ObjectHandle object, AnyObject newParent, bool keepGlobalTransform)
{
    // An object given as its own parent is treated as no parent, so setParent(a, a) just detaches
    // a.
    Object* parent = newParent.pTarget == object.pTarget ? nullptr : newParent.pTarget;
    // Refused before the object leaves its old parent, so a cycle attempt changes nothing.
    if (parent && object->IsAncestorOf(parent))
        return;
    if (Object* old = (object->GetFlags() & Object::kFlagHasParent) ? object->GetParent() : nullptr)
    {
        // The extra reference keeps the old parent alive while the child is removed and the group
        // attributes are torn down, since both steps still use it.
        old->AddRef();
        if (ObjectGroupAttributes* group = old->GetGroupAttributes())
        {
            group->RemoveChild(object.pTarget);
            // The group attributes go with the last child. If the new parent is this same object
            // and it had one child, the count drops from 1 to 0, the attributes are destroyed here
            // and the attach step below creates them again.
            if (!group->GetChildCount())
                old->DestroyAttributes(Object::kTypeGroup, true);
        }
        old->Release();
    }
    // A parent without group attributes gets them first. If they cannot be created, AddChild is
    // skipped, and by then the object has already been taken out of its old group.
    if (parent && (parent->GetGroupAttributes() || parent->CreateAttributes(Object::kTypeGroup, true)))
        parent->GetGroupAttributes()->AddChild(object.pTarget, keepGlobalTransform, ObjectGroupAttributes::kAppend);
    // Runs after both the detach and the attach, so a plain detach is covered too; only a refused
    // cycle returns before it.
    object->InvalidateBoundingVolumesInternal(true, true);
}

String GetModelName(ObjectHandle object) { return object->GetModel() ? object->GetModel()->GetName() : String(); }

uint32 GetChildCount(ObjectHandle object)
{
    // Group attributes exist only on objects that have been given children, so null here means a
    // count of 0.
    const ObjectGroupAttributes* group = object->GetGroupAttributes();
    return group ? group->GetChildCount() : 0;
}

NewObject GetChildAt(ObjectHandle object, uint32 index)
{
    const ObjectGroupAttributes* group = object->GetGroupAttributes();
    return {group ? group->GetChildAt(index) : nullptr};
}

// A state bit that scripts set and read; `Cleared` for the bits that mean "cannot".
template <uint32 Bit, bool Cleared = false, bool (Object::*Inherited)() const = nullptr>
struct StateBit
{
    // Comparing with Cleared flips the value for the "cannot" bits. CanBeReflected set to true
    // computes true != true, which is false, and so clears kFlagCannotBeReflected.
    static void Set(ObjectHandle object, bool on) { object->SetFlags(Bit, on != Cleared); }
    // The same flip on the way back: with the "cannot" bit clear, false != true answers true.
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

// The native-only callbacks: references cross as tokens of type 0x80 (see AIScriptAPI_ObjectReferences).
int AcquireObjectReference(int count, const QelX::AIVariable* arguments, QelX::AIVariable* outputs)
{
    // The count is checked before arguments[0] is touched; a call without arguments goes on with a
    // null object.
    Object* object = count > 0 ? static_cast<Object*>(ScriptValues::ResolveHandle(ScriptValues::NativeHandle(arguments[0]),
                                                                                   ScriptHandleTable::kKindObject))
                               : nullptr;
    const uint64 token = AIScriptAPI_ObjectReferences::GetInstance().Acquire(object);
    // Zero means no token: the call then reports no results and leaves the outputs unwritten.
    if (!token)
        return 0;
    outputs[0].SetHandleValue(token);
    return 1;
}

// The token in the first argument, or 0 when there is none or it is not a handle. iHandle is read
// only after the type check, and 0 is the value the acquire callback treats as no token.
uint64 Token(int count, const QelX::AIVariable* arguments)
{
    return count > 0 && arguments[0].iType == QelX::AIVariable::kTypeHandle ? arguments[0].iHandle : 0;
}

int GetObjectHandleFromReference(int count, const QelX::AIVariable* arguments, QelX::AIVariable* outputs)
{
    // Reports one result even when the token resolves to null, unlike the acquire callback, which
    // reports none on failure.
    ScriptValues::SetHandle(outputs[0], ScriptHandleTable::kKindObject,
                            AIScriptAPI_ObjectReferences::GetInstance().Resolve(Token(count, arguments)));
    return 1;
}

int ReleaseObjectReference(int count, const QelX::AIVariable* arguments, QelX::AIVariable*)
{
    AIScriptAPI_ObjectReferences::GetInstance().Release(Token(count, arguments));
    return 0;
}

constexpr ScriptAPIConstant Number(const char* name, float value, uint32 flags = 0) { return {name, ScriptAPIConstant::kTypeNumber, {value}, flags}; }

// The controller types are positions in the kBits table of HasController, and kTypeDummy is the 0
// that IsKindOf handles apart. Changing a number here means changing the function that reads it.
constexpr ScriptAPIConstant kConstants[] = {Number("kGlobalSpace", kGlobalSpace),
                                            Number("kParentSpace", kParentSpace),
                                            Number("kLocalSpace", kLocalSpace),
                                            Number("kTypeDummy", 0),
                                            Number("kTypeCamera", Object::kTypeCamera),
                                            Number("kTypeGroup", Object::kTypeGroup),
                                            Number("kTypeLight", Object::kTypeLight),
                                            Number("kTypeSfx", Object::kTypeSfx),
                                            Number("kTypeShape", Object::kTypeShape),
                                            Number("kTypeSensor", Object::kTypeSensor),
                                            Number("kTypeOccluder", Object::kTypeOccluder, 1),
                                            Number("kTypeCollider", Object::kTypeCollider),
                                            Number("kTypeReflector", Object::kTypeReflector),
                                            Number("kTypeProjector", Object::kTypeProjector),
                                            Number("kControllerTypeAny", 0),
                                            Number("kControllerTypeAI", 1),
                                            Number("kControllerTypeAnimation", 2),
                                            Number("kControllerTypeDynamics", 3),
                                            Number("kControllerTypeNavigation", 4),
                                            Number("kControllerTypeSound", 5),
                                            Number("kTransformOptionInheritsParentTranslation", kTransformOptionInheritsParentTranslation),
                                            Number("kTransformOptionInheritsParentRotation", kTransformOptionInheritsParentRotation),
                                            Number("kTransformOptionInheritsParentScale", kTransformOptionInheritsParentScale),
                                            Number("kTransformOptionTranslationAffectedByParentRotation",
                                                   kTransformOptionTranslationAffectedByParentRotation),
                                            Number("kTransformOptionTranslationAffectedByParentScale",
                                                   kTransformOptionTranslationAffectedByParentScale)};

// The function's address is a template argument, so each row gets its own wrapper instantiation.
// The comma at the end separates the rows once the list is expanded inside the braces.
#define QUORIN_OBJECT_ROW(package, name, function, results, arguments) MakeScriptAPIFunction<&function>(package, #name, results, arguments),
constexpr ScriptAPIFunction kFunctions[] = {QUORIN_AISCRIPTAPI_OBJECT(QUORIN_OBJECT_ROW)};
#undef QUORIN_OBJECT_ROW

// These callbacks already have the native signature, so their addresses are stored directly, with
// a key computed at compile time from the package and function names.
#define QUORIN_OBJECT_NATIVE_ROW(package, name, function) {#name, &function, ScriptNativeKey::Of(package, #name)},
constexpr AIScriptAPI_Object::NativeOnly kNativeOnly[] = {QUORIN_AISCRIPTAPI_OBJECT_NATIVE(QUORIN_OBJECT_NATIVE_ROW)};
#undef QUORIN_OBJECT_NATIVE_ROW

// Constant-initialised, so GetInstance can be called even while other static objects are still
// being constructed.
constinit const AIScriptAPI_Object oPackage(ScriptAPITablePackage::MakeList(kFunctions, kConstants));
}
}

const AIScriptAPI_Object& AIScriptAPI_Object::GetInstance() { return ObjectPackage::oPackage; }

// The returned array is static and stays owned by the package; count receives its number of
// entries.
const AIScriptAPI_Object::NativeOnly* AIScriptAPI_Object::GetNativeOnly(uint32& count)
{
    count = uint32(std::size(ObjectPackage::kNativeOnly));
    return ObjectPackage::kNativeOnly;
}
}
