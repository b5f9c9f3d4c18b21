/*
 * Declares the table of script functions that act on one scene object, as lists that a caller
 * expands by passing a macro F. Each row names its C++ function as a bare token, so the list must
 * be expanded where names such as FadeTime::Set and GetAxis<0> are in scope. F decides what a row
 * becomes: the user package's row macro would turn resetTranslation into
 * MakeScriptAPIFunction<&ResetTranslation>("object", "resetTranslation", "", "hObject, kSpace").
 * The second list passes three arguments instead of five, so it needs an F of its own. The class
 * hands the finished lists to its base and gives native-only entries a separate way out.
 */
#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPITablePackage.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIFunction.h"

// The package's rows: package, name, function, results, arguments; read by the package and by the
// native key check.
#define QUORIN_AISCRIPTAPI_OBJECT(F)                                                                                                       \
    F("object", getHashCode, GetHashCode, "sHashCode", "hObject")                                                                      \
    F("object", isEqualTo, IsEqualTo, "bYes", "hObject, hOtherObject")                                                                 \
    F("object", isKindOf, IsKindOf, "bYes", "hObject, kType")                                                                          \
    F("object", hasController, HasController, "bYes", "hObject, kControllerType")                                                      \
    F("object", getScene, GetScene, "hScene", "hObject")                                                                               \
    F("object", getParent, GetParent, "hObject", "hObject")                                                                            \
    F("object", setParent, SetParent, "", "hObject, hParent, bKeepGlobalTransform")                                                    \
    F("object", getModelName, GetModelName, "sName", "hObject")                                                                        \
    F("object", getChildCount, GetChildCount, "nCount", "hObject")                                                                     \
    F("object", getChildAt, GetChildAt, "hObject", "hObject, nIndex")                                                                  \
    F("object", enableDistanceClipping, EnableDistanceClipping::Set, "", "hObject, bEnable")                                           \
    F("object", setDistanceClippingThresholds, SetDistanceClippingThresholds, "", "hObject, nInDistance, nOutDistance")                \
    F("object", setDistanceClippingFadeTime, FadeTime::Set, "", "hObject, nTime")                                                      \
    F("object", enableDistanceActivation, EnableDistanceActivation::Set, "", "hObject, bEnable")                                       \
    F("object", setDistanceActivationThresholds, SetDistanceActivationThresholds, "", "hObject, nInDistance, nOutDistance")            \
    F("object", enableFrustumActivation, EnableFrustumActivation::Set, "", "hObject, bEnable")                                         \
    F("object", enableZoneActivation, EnableZoneActivation::Set, "", "hObject, bEnable")                                               \
    F("object", setCanBeReflected, CanBeReflected::Set, "", "hObject, bCan")                                                           \
    F("object", setCanBeRefracted, CanBeRefracted::Set, "", "hObject, bCan")                                                           \
    F("object", setCanBeOccluded, CanBeOccluded::Set, "", "hObject, bCan")                                                             \
    F("object", canBeReflected, CanBeReflected::GetInherited, "bCan", "hObject")                                                       \
    F("object", canBeRefracted, CanBeRefracted::GetInherited, "bCan", "hObject")                                                       \
    F("object", canBeOccluded, CanBeOccluded::Get, "bCan", "hObject")                                                                  \
    F("object", sendEvent, SendEvent, "", "hObject, sAIModelName, sEventName, ...")                                                    \
    F("object", sendEventImmediate, oSendEventImmediate, "...", "hObject, sAIModelName, sEventName, ...")                              \
    F("object", postEvent, PostEvent, "", "hObject, nDelay, sAIModelName, sEventName, ...")                                            \
    F("object", setTransformOption, SetTransformOption, "bOK", "hObject, kTransformOption, bEnable")                                   \
    F("object", getTransformOption, GetTransformOption, "bEnabled", "hObject, kTransformOption")                                       \
    F("object", bindTransformToParentSkeletonJoint, BindTransformToParentSkeletonJoint, "bOK", "hObject, sJointName")                  \
    F("object", unbindTransformFromParentSkeletonJoint, UnbindTransformFromParentSkeletonJoint, "", "hObject")                         \
    F("object", getTranslation, GetTranslation, "x, y, z", "hObject, kSpace")                                                          \
    F("object", getRotation, GetRotation, "x, y, z", "hObject, kSpace")                                                                \
    F("object", getRotationQuaternion, GetRotationQuaternion, "x, y, z, w", "hObject, kSpace")                                         \
    F("object", getScale, GetScale, "x, y, z", "hObject")                                                                              \
    F("object", getDirection, GetDirection, "x, y, z", "hObject, kSpace")                                                              \
    F("object", getXAxis, GetAxis<0>, "x, y, z", "hObject, kSpace")                                                                    \
    F("object", getYAxis, GetAxis<1>, "x, y, z", "hObject, kSpace")                                                                    \
    F("object", getZAxis, GetAxis<2>, "x, y, z", "hObject, kSpace")                                                                    \
    F("object", resetTranslation, ResetTranslation, "", "hObject, kSpace")                                                             \
    F("object", matchTranslation, MatchTranslation, "", "hObject, hOtherObject, kSpace")                                               \
    F("object", setTranslation, SetTranslation, "", "hObject, nTx, nTy, nTz, kSpace")                                                  \
    F("object", translate, Translate, "", "hObject, nTx, nTy, nTz, kSpace")                                                            \
    F("object", translateTo, TranslateTo, "", "hObject, nTx, nTy, nTz, kSpace, nFactor")                                               \
    F("object", resetRotation, ResetRotation, "", "hObject, kSpace")                                                                   \
    F("object", matchRotation, MatchRotation, "", "hObject, hOtherObject, kSpace")                                                     \
    F("object", setRotation, Euler::Set, "", "hObject, nRx, nRy, nRz, kSpace")                                                         \
    F("object", setRotationYPR, YawPitchRoll::Set, "", "hObject, nYaw, nPitch, nRoll, kSpace")                                         \
    F("object", setRotationAxisAngle, AxisAngle::Set, "", "hObject, nAxisX, nAxisY, nAxisZ, nAngle, kSpace")                           \
    F("object", setRotationQuaternion, Quaternions::Set, "", "hObject, nQuatX, nQuatY, nQuatZ, nQuatW, kSpace")                        \
    F("object", rotate, Euler::Rotate, "", "hObject, nRx, nRy, nRz, kSpace")                                                           \
    F("object", rotateYPR, YawPitchRoll::Rotate, "", "hObject, nYaw, nPitch, nRoll, kSpace")                                           \
    F("object", rotateAxisAngle, AxisAngle::Rotate, "", "hObject, nAxisX, nAxisY, nAxisZ, nAngle, kSpace")                             \
    F("object", rotateQuaternion, Quaternions::Rotate, "", "hObject, nQuatX, nQuatY, nQuatZ, nQuatW, kSpace")                          \
    F("object", rotateTo, Euler::RotateTo, "", "hObject, nRx, nRy, nRz, kSpace, nFactor")                                              \
    F("object", rotateToYPR, YawPitchRoll::RotateTo, "", "hObject, nYaw, nPitch, nRoll, kSpace, nFactor")                              \
    F("object", rotateToAxisAngle, AxisAngle::RotateTo, "", "hObject, nAxisX, nAxisY, nAxisZ, nAngle, kSpace, nFactor")                \
    F("object", rotateToQuaternion, Quaternions::RotateTo, "", "hObject, nQuatX, nQuatY, nQuatZ, nQuatW, kSpace, nFactor")             \
    F("object", rotateAround, RotateAround, "", "hObject, nPx, nPy, nPz, nRx, nRy, nRz, kSpace")                                       \
    F("object", lookAt, LookAt, "", "hObject, nPx, nPy, nPz, kSpace, nFactor")                                                         \
    F("object", lookAtWithUp, LookAtWithUp, "", "hObject, nPx, nPy, nPz, nUx, nUy, nUz, kSpace, nFactor")                              \
    F("object", setUniformScale, SetUniformScale, "", "hObject, nScale")                                                               \
    F("object", setScale, SetScale, "", "hObject, nSx, nSy, nSz")                                                                      \
    F("object", setVisible, Visible::Set, "", "hObject, bVisible")                                                                     \
    F("object", isVisible, Visible::GetInherited, "bVisible", "hObject")                                                               \
    F("object", isActive, IsActive, "bActive", "hObject")                                                                              \
    F("object", forceInactive, ForceInactive, "", "hObject, bForce, bRecursive")                                                       \
    F("object", getDistanceToObject, GetDistanceToObject, "nDistance", "hObject, hOtherObject")                                        \
    F("object", getBoundingSphereRadius, GetBoundingSphereRadius, "nRadius", "hObject")                                                \
    F("object", getBoundingSphereCenter, GetBoundingSphereCenter, "x, y, z", "hObject")                                                \
    F("object", getBoundingBoxMin, GetBoundingBoxMin, "x, y, z", "hObject")                                                            \
    F("object", getBoundingBoxMax, GetBoundingBoxMax, "x, y, z", "hObject")                                                            \
    F("object", addAIModel, AddAIModel, "bOK", "hObject, sAIModel")                                                                    \
    F("object", removeAIModel, RemoveAIModel, "", "hObject, sAIModel")                                                                 \
    F("object", enableAIModel, EnableAIModel, "", "hObject, sAIModel, bEnable")                                                        \
    F("object", getAIModelCount, GetAIModelCount, "nCount", "hObject")                                                                 \
    F("object", getAIModelNameAt, GetAIModelNameAt, "sName", "hObject, nIndex")                                                        \
    F("object", hasAIModel, HasAIModel, "bYes", "hObject, sAIModel")                                                                   \
    F("object", hasAIEventHandler, HasAIEventHandler, "bYes", "hObject, sAIModel, sHandler")                                           \
    F("object", getAIState, GetAIState, "sState", "hObject, sAIModel")                                                                 \
    F("object", setReceivesCustomAIEventsWhenInactive, ReceivesEventsWhenInactive::Set, "", "hObject, bReceives")                      \
    F("object", getReceivesCustomAIEventsWhenInactive, ReceivesEventsWhenInactive::Get, "bReceives", "hObject")                        \
    F("object", setSoundBank, SetBank, "bOK", "hObject, sSoundBank")                                                                   \
    F("object", setAnimBank, SetBank, "bOK", "hObject, sAnimBank")                                                                     \
    F("object", transformVector, TransformBetween<false>, "x, y, z", "hObject, nVx, nVy, nVz, kSrcSpace, kDstSpace")                   \
    F("object", transformPoint, TransformBetween<true>, "x, y, z", "hObject, nPx, nPy, nPz, kSrcSpace, kDstSpace")

// Native callbacks without a Lua twin: plug-ins keep objects past their handles with them.
#define QUORIN_AISCRIPTAPI_OBJECT_NATIVE(F)                                                                                                \
    F("object", acquireObjectReference, AcquireObjectReference)                                                                            \
    F("object", getObjectHandleFromReference, GetObjectHandleFromReference)                                                                \
    F("object", releaseObjectReference, ReleaseObjectReference)

namespace Quorin::EngineCore
{
// The "object" package: one scene object given by a handle, its identity, hierarchy, placement,
// visibility and activation.
class AIScriptAPI_Object : public ScriptAPITablePackage
{
public:
    // Entry for a callback that native code reaches without a script function beside it, which is
    // why it has no results or arguments text, just as the three-argument rows above have none. It
    // is a plain aggregate with no constructor, so a table of entries can be a constant filled by
    // braces. Such initialisers go by position: name, callback, key. Changing the order of the
    // fields means changing every initialiser that relies on it.
    struct NativeOnly
    {
        // Not owned: the struct has no destructor and frees nothing, so the text must outlive the
        // entry. A string literal does, such as the one the preprocessor's # operator makes from a
        // row's bare name, where acquireObjectReference becomes "acquireObjectReference".
        const char* pName;
        // Kept as a ScriptNativeFunction rather than as a ScriptAPIFunction row, so these
        // callbacks cannot be put in the lists the constructor takes; they have to travel through
        // GetNativeOnly instead.
        ScriptNativeFunction pCallback;
        // There is no default member initialiser, so a braced entry that gives only the name and
        // the callback compiles and ends up with key 0. Give all three values when adding an
        // entry.
        uint32 iNativeKey;
    };

    // Hands out a const reference, so callers share the package without owning it and cannot
    // change it through the result. The public constructor does not itself stop other instances
    // from being made; sharing one depends on callers coming through here. The user package does
    // the same with a constinit object in its source file, which is ready before any dynamic
    // initialisation runs.
    static const AIScriptAPI_Object& GetInstance();
    // The pointer carries no length, so walk the entries only up to the value left in count. As
    // count is a non-const reference, the caller has to pass a uint32 variable of its own; a
    // literal or a temporary does not compile. The entries are const and stay with the package:
    // read them, do not free them. Code that goes through the script function lists alone does not
    // meet these callbacks, so anything that must cover the whole native side has to ask here as
    // well.
    static const NativeOnly* GetNativeOnly(uint32& count);

    // Being constexpr lets the package be built at compile time from constant lists, so no other
    // static initialiser can see it half made. All three parameters have the same type: swapping
    // two of them compiles and files functions under the wrong heading, so keep the order public,
    // internal, deprecated. The user package passes a public list alone, and its constructor is
    // explicit because a single List could otherwise convert to a package silently. The "object"
    // given to the base is the same text the rows carry as their first field; renaming the package
    // means changing both.
    constexpr AIScriptAPI_Object(List publicList, List internalList, List deprecatedList)
        : ScriptAPITablePackage("object", publicList, internalList, deprecatedList)
    {
    }
};
}
