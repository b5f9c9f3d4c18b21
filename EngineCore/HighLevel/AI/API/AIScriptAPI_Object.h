#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPITablePackage.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIFunction.h"

// The package's rows: package, name, function, results, arguments; read by the package and by the
// native key check.
#define QUORIN_AISCRIPTAPI_OBJECT(F)                                                                                                       \
    F("object", getHashCode, GetHashCode, "sHashCode", "hObject")                                                                          \
    F("object", isEqualTo, IsEqualTo, "bYes", "hObject, hOtherObject")                                                                     \
    F("object", isKindOf, IsKindOf, "bYes", "hObject, kType")                                                                              \
    F("object", hasController, HasController, "bYes", "hObject, kControllerType")                                                          \
    F("object", getScene, GetScene, "hScene", "hObject")                                                                                   \
    F("object", getParent, GetParent, "hObject", "hObject")                                                                                \
    F("object", setParent, SetParent, "", "hObject, hParent, bKeepGlobalTransform")                                                        \
    F("object", getModelName, GetModelName, "sName", "hObject")                                                                            \
    F("object", getChildCount, GetChildCount, "nCount", "hObject")                                                                         \
    F("object", getChildAt, GetChildAt, "hObject", "hObject, nIndex")                                                                      \
    F("object", enableDistanceClipping, EnableDistanceClipping::Set, "", "hObject, bEnable")                                               \
    F("object", setDistanceClippingThresholds, SetDistanceClippingThresholds, "", "hObject, nInDistance, nOutDistance")                    \
    F("object", setDistanceClippingFadeTime, FadeTime::Set, "", "hObject, nTime")                                                         \
    F("object", enableDistanceActivation, EnableDistanceActivation::Set, "", "hObject, bEnable")                                           \
    F("object", setDistanceActivationThresholds, SetDistanceActivationThresholds, "", "hObject, nInDistance, nOutDistance")                \
    F("object", enableFrustumActivation, EnableFrustumActivation::Set, "", "hObject, bEnable")                                             \
    F("object", enableZoneActivation, EnableZoneActivation::Set, "", "hObject, bEnable")                                                   \
    F("object", setCanBeReflected, CanBeReflected::Set, "", "hObject, bCan")                                                               \
    F("object", setCanBeRefracted, CanBeRefracted::Set, "", "hObject, bCan")                                                               \
    F("object", setCanBeOccluded, CanBeOccluded::Set, "", "hObject, bCan")                                                                 \
    F("object", canBeReflected, CanBeReflected::GetInherited, "bCan", "hObject")                                                           \
    F("object", canBeRefracted, CanBeRefracted::GetInherited, "bCan", "hObject")                                                           \
    F("object", canBeOccluded, CanBeOccluded::Get, "bCan", "hObject")                                                                      \
    F("object", setVisible, Visible::Set, "", "hObject, bVisible")                                                                         \
    F("object", isVisible, Visible::GetInherited, "bVisible", "hObject")                                                                   \
    F("object", isActive, IsActive, "bActive", "hObject")                                                                                  \
    F("object", forceInactive, ForceInactive, "", "hObject, bForce, bRecursive")                                                           \
    F("object", setReceivesCustomAIEventsWhenInactive, ReceivesEventsWhenInactive::Set, "", "hObject, bReceives")                          \
    F("object", getReceivesCustomAIEventsWhenInactive, ReceivesEventsWhenInactive::Get, "bReceives", "hObject")

// Native callbacks without a Lua twin: plug-ins keep objects past their handles with them.
#define QUORIN_AISCRIPTAPI_OBJECT_NATIVE(F)                                                                                                \
    F("object", acquireObjectReference, AcquireObjectReference)                                                                            \
    F("object", getObjectHandleFromReference, GetObjectHandleFromReference)                                                                \
    F("object", releaseObjectReference, ReleaseObjectReference)

namespace Quorin::EngineCore
{
// The "object" package: one scene object given by a handle, its identity, hierarchy, visibility
// and activation.
class AIScriptAPI_Object : public ScriptAPITablePackage
{
public:
    struct NativeOnly
    {
        const char* pName;
        ScriptNativeFunction pCallback;
        uint32 iNativeKey;
    };

    static const AIScriptAPI_Object& GetInstance();
    static const NativeOnly* GetNativeOnly(uint32& count);

    constexpr explicit AIScriptAPI_Object(List publicList) : ScriptAPITablePackage("object", publicList) {}
};
}
