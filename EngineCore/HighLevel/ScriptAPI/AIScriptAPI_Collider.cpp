/*
 * Lets scripts add and remove an object's collider attributes and switch two options on them.
 * Create has to come first: the Option functions look the attributes up on each call, and without
 * them a set is dropped and a get answers false. The row table ties these functions to their
 * script names, and oPackage hands the table out through GetInstance.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Collider.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectColliderAttributes.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPIConventions.h"

namespace Quorin::EngineCore
{
namespace
{
namespace ColliderPackage
{
// True only when the attributes were really made: an object left without them is not reported as
// given them.
bool Create(AIScriptObject object)
{
    // A second create answers false and leaves the attributes already there untouched.
    if (object->HasType(Object::kTypeCollider))
        return false;
    return object->CreateAttributes(Object::kTypeCollider, true) && object->GetColliderAttributes();
}

void Destroy(AIScriptObject object)
{
    // Destroying twice, or without a create, does nothing.
    if (object->HasType(Object::kTypeCollider))
        object->DestroyAttributes(Object::kTypeCollider, true);
}

// One option flag of the attributes: set through its operation, false without attributes.
template <void (ObjectColliderAttributes::*Setter)(bool), bool (ObjectColliderAttributes::*Getter)() const>
struct Option
{
    // Nothing is remembered for an object without attributes, so an option set before create is
    // lost.
    static void Set(AIScriptObject object, bool set)
    {
        if (ObjectColliderAttributes* collider = object->GetColliderAttributes())
            (collider->*Setter)(set);
    }
    static bool Get(AIScriptObject object)
    {
        const ObjectColliderAttributes* collider = object->GetColliderAttributes();
        // The null test comes first, so the getter runs only on real attributes.
        return collider && (collider->*Getter)();
    }
};
using AlwaysDisabled = Option<&ObjectColliderAttributes::SetAlwaysDisabled, &ObjectColliderAttributes::IsAlwaysDisabled>;
using DisabledWhenInactive = Option<&ObjectColliderAttributes::SetDisabledWhenObjectInactive, &ObjectColliderAttributes::IsDisabledWhenObjectInactive>;

// Each Option alias fills two rows, its Set and its Get.
constexpr ScriptAPIFunction kFunctions[] = {
    ScriptAPIRow<&Create>("collider", "create", "bOK", "hObject"),
    ScriptAPIRow<&Destroy>("collider", "destroy", "", "hObject"),
    ScriptAPIRow<&AlwaysDisabled::Set>("collider", "setAlwaysDisabled", "", "hObject, bSet"),
    ScriptAPIRow<&AlwaysDisabled::Get>("collider", "isAlwaysDisabled", "bYes", "hObject"),
    ScriptAPIRow<&DisabledWhenInactive::Set>("collider", "setDisabledWhenObjectInactive", "", "hObject, bSet"),
    ScriptAPIRow<&DisabledWhenInactive::Get>("collider", "isDisabledWhenObjectInactive", "bYes", "hObject")};

// constinit makes the compiler refuse a package that would need building at run time.
constinit const ScriptAPIPackage oPackage("collider", ScriptAPIPackage::MakeList(kFunctions));
}
}

const ScriptAPIPackage& AIScriptAPI_Collider::GetInstance() { return ColliderPackage::oPackage; }
}
