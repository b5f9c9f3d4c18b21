/*
 * Checks that the tree refers only to live objects: first the tag tables, then parents and
 * children, the actions of timers and the actions of components. Each dead reference is logged as
 * a warning and the check goes on, so one call reports them all. Nothing is repaired; the result
 * is false if anything was found.
 */
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTagTable.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <initializer_list>

namespace Quorin::EngineCore
{
namespace
{
// Tags whose object is no longer live.
template <typename T>
bool CheckTags(const StringHashTable<T*, kMemoryTagHUD>& tags, const PointerHashTable<T*, kMemoryTagHUD>& live, const char* format)
{
    // The format is used with the tag as its one argument, so it must hold exactly one %s.
    bool valid = true;
    for (uint32 i = 0; i < tags.GetCount(); ++i)
        if (!HUDTagTable::IsLive(live, tags.GetAt(i)))
        {
            Log::WarningF(LogCategory::kDebug, format, tags.GetKeyAt(i).GetBuffer());
            valid = false;
        }
    return valid;
}
}

bool HUDTree::CheckValidity() const
{
    bool valid = CheckTags(hComponentTags, hComponents, "Component with tagged as '%s' has been destroyed but is already referenced");
    // The call stands before "&& valid" on purpose: the other way round, a bad component tag would
    // skip the check of the action tags.
    valid = CheckTags(hActionTags, hActions, "Action with tagged as '%s' has been destroyed but is already referenced") && valid;
    valid = CheckTags(hTimerTags, hTimers, "Timer with tagged as '%s' has been destroyed but is already referenced") && valid;
    // The index is the position in the table walked, not a tag. A component with several dead
    // references is reported once for each.
    const auto report = [&](const char* format, uint32 index) {
        Log::WarningF(LogCategory::kDebug, format, int32(index));
        valid = false;
    };
    for (uint32 i = 0; i < hComponents.GetCount(); ++i)
    {
        const HUDElement* component = hComponents.GetAt(i);
        if (component->GetParent() && !IsComponentLive(component->GetParent()))
            report("Component %d has a parent that have been destroyed but that is already referenced", i);
        if (component->TakesChildren())
            for (const HUDElement* child : component->GetChildren())
                if (!IsComponentLive(child))
                    report("Component %d has a child that have been destroyed but that is already referenced", i);
    }
    for (uint32 i = 0; i < hTimers.GetCount(); ++i)
        if (hTimers.GetAt(i)->pAction && !IsActionLive(hTimers.GetAt(i)->pAction))
            report("Timer %d is referencing an action that has been destroyed", i);
    for (uint32 i = 0; i < hComponents.GetCount(); ++i)
    {
        const HUDElement* component = hComponents.GetAt(i);
        const uint8 type = component->GetType();
        // The kind's own actions: which of the two slots a kind uses.
        const bool primary = type == HUDElement::kTypeButton || type == HUDElement::kTypeList || type == HUDElement::kTypeCheck ||
                             type == HUDElement::kTypeMovie;
        // An edit or slider uses only the secondary slot, a list or movie only the primary one,
        // buttons and checks both. A slot the kind does not use is passed as null below and so
        // never reported.
        const bool secondary = type == HUDElement::kTypeButton || type == HUDElement::kTypeEdit || type == HUDElement::kTypeSlider || type == HUDElement::kTypeCheck;
        for (const HUDAction* action : {component->pOnGainFocusAction, component->pOnLooseFocusAction, component->pOnMouseEnterAction,
                                        component->pOnMouseLeaveAction, primary ? component->pPrimaryAction : nullptr,
                                        secondary ? component->pSecondaryAction : nullptr})
            if (action && !IsActionLive(action))
                report("Component %d is referencing an action that has been destroyed", i);
    }
    return valid;
}
}
