/*
 * Makes, destroys and runs the actions and timers of a HUD tree. Creation registers an object in a
 * set of live objects and, if it has a tag, in a tag table; calls that take a pointer in order to
 * change an object check that set first. Calling an action only queues it in aRunningActions, and
 * Update runs the queue after ticking the timers and looking for ended movies. A stop acts at once
 * or waits in aActionsToStop until Update reaches it. Finishing runs an action to its end under a
 * nesting limit and a shared frame budget.
 */
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTagTable.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

namespace Quorin::EngineCore
{
namespace
{
bool RemoveFirstAction(Array<HUDAction*, kMemoryTagHUD>& list, const HUDAction* action)
{
    // Taking out the first match is enough: CallAction refuses an action that is already running,
    // and the deferred stops look before they add, so neither list holds an action twice.
    const uint32 index = list.Find(const_cast<HUDAction*>(action));
    if (index == kNotFound)
        return false;
    list.RemoveAt(index);
    return true;
}

// The shared steps of making a tagged action or timer: the tag checked, the object made, registered
// and tagged, each failure with its kind's line.
template <typename T, typename Make, typename Unmake>
T* CreateTagged(const char* kind, const char* tag, StringHashTable<T*, kMemoryTagHUD>& tags, PointerHashTable<T*, kMemoryTagHUD>& set,
                Make make, Unmake unmake)
{
    const String name(tag);
    // Checked before anything is made, so that a clash leaves nothing to undo. A null tag skips
    // the check and gives an untagged object.
    if (tag && HUDTagTable::Find(tags, name))
    {
        Log::WarningF(LogCategory::kNone, "Could not create %s : tag '%s' already in use", kind, tag);
        return nullptr;
    }
    T* object = make();
    if (!object)
    {
        Log::WarningF(LogCategory::kNone, "Could not create %s : no memory left", kind);
        return nullptr;
    }
    // Destroying goes through this set, so an object that could not be registered must be freed
    // here, by the deleter that matches how it was made.
    if (!set.Add(object, object))
    {
        Log::WarningF(LogCategory::kNone, "Could not create %s : no memory left", kind);
        unmake(object);
        return nullptr;
    }
    if (tag && !tags.Add(name, object))
        Log::WarningF(LogCategory::kNone, "Could not tag %s : tag '%s' already in use", kind, tag);
    return object;
}
}

HUDAction* HUDTree::CreateAction(const char* tag)
{
    HUDAction* action = CreateTagged<HUDAction>(
        "action", tag, hActionTags, hActions, [] { return new (QUORIN_HERE) HUDAction(); }, [](HUDAction* made) { delete made; });
    if (action)
        action->SetTree(this);
    return action;
}

HUDTimer* HUDTree::CreateTimer(const char* tag)
{
    HUDTimer* timer = CreateTagged<HUDTimer>(
        "timer", tag, hTimerTags, hTimers, [] { return QUORIN_NEW(HUDTimer, kMemoryTagHUD); },
        [](HUDTimer* made) { Memory::Delete(made, kMemoryTagHUD); });
    if (timer)
        timer->pTree = this;
    return timer;
}

void HUDTree::DestroyAction(HUDAction* action)
{
    // A pointer that is no longer registered stops here, before anything reads through it.
    if (!IsActionLive(action))
        return;
    // The set, both lists, the tags and the script handles let go of the pointer before the
    // delete. Update runs what it finds in aRunningActions without a live check, so an entry left
    // there would be used after it was freed.
    hActions.Remove(action);
    RemoveFirstAction(aRunningActions, action);
    RemoveFirstAction(aActionsToStop, action);
    HUDTagTable::Forget(hActionTags, action);
    ScriptHandleTable::ForgetTarget(action);
    delete action;
}

void HUDTree::DestroyTimer(HUDTimer* timer)
{
    if (!IsTimerLive(timer))
        return;
    hTimers.Remove(timer);
    HUDTagTable::Forget(hTimerTags, timer);
    ScriptHandleTable::ForgetTarget(timer);
    Memory::Delete(timer, kMemoryTagHUD);
}

bool HUDTree::IsActionLive(const HUDAction* action) const { return HUDTagTable::IsLive(hActions, action); }

bool HUDTree::IsTimerLive(const HUDTimer* timer) const { return HUDTagTable::IsLive(hTimers, timer); }

HUDAction* HUDTree::GetAction(const String& tag) const { return HUDTagTable::Find(hActionTags, tag); }

HUDTimer* HUDTree::GetTimer(const String& tag) const { return HUDTagTable::Find(hTimerTags, tag); }

const String* HUDTree::GetActionTag(const HUDAction* action) const { return HUDTagTable::TagOf(hActionTags, action); }

const String* HUDTree::GetTimerTag(const HUDTimer* timer) const { return HUDTagTable::TagOf(hTimerTags, timer); }

bool HUDTree::IsActionRunning(const HUDAction* action) const { return aRunningActions.Find(const_cast<HUDAction*>(action)) != kNotFound; }

bool HUDTree::CallAction(HUDAction* action)
{
    // The live check comes first because Reset reads the action, and Reset comes last so that a
    // refused call does not rewind an action in mid-run.
    if (!IsActionLive(action) || IsActionRunning(action) || !action->Reset())
        return false;
    return aRunningActions.Add(action) != kNotFound;
}

void HUDTree::RunEndedMoviesStopActions()
{
    // A movie that ended has stopped: its stop action runs once for each end.
    for (uint32 i = 0; i < hComponents.GetCount(); ++i)
    {
        HUDElement& component = *hComponents.GetAt(i);
        if (component.GetType() != HUDElement::kTypeMovie)
            continue;
        const bool ended = component.GetMovie() && component.GetMovie()->HasEnded();
        if (ended && !(component.iKindFlags & HUDElement::kKindFlagMovieEnded))
            CallAction(component.pPrimaryAction);
        // Keeping this frame's state turns a lasting condition into a single event: for ended
        // states no, yes, yes, no, yes the action is called on the second and the fifth.
        component.SetKindFlag(HUDElement::kKindFlagMovieEnded, ended);
    }
}

void HUDTree::StopComponentMovie(HUDElement& component)
{
    MOVMovie* movie = component.GetMovie();
    if (!movie)
        return;
    movie->Stop();
    // A movie component keeps its stop action in the primary slot.
    if (component.GetType() == HUDElement::kTypeMovie)
        CallAction(component.pPrimaryAction);
}

bool HUDTree::CallActionByTag(const char* tag) { return tag && CallAction(GetAction(String(tag))); }

void HUDTree::StopAction(HUDAction* action, bool deferred)
{
    if (!IsActionLive(action))
        return;
    if (deferred)
    {
        // The action stays in aRunningActions, and still counts as running, until Update takes it
        // out.
        if (aActionsToStop.Find(action) == kNotFound)
            aActionsToStop.Add(action);
        return;
    }
    // A pending deferred stop goes too; left behind, it would end the action if it were called
    // again before the next Update.
    RemoveFirstAction(aActionsToStop, action);
    RemoveFirstAction(aRunningActions, action);
}

void HUDTree::FinishAction(HUDAction* action, bool deferred)
{
    if (!IsActionLive(action))
        return;
    if (iFinishDepth >= kMaxNestedFinishes)
        Log::Warning(LogCategory::kScripting, "HUD : Actions finishing each other nest too deep: the action is stopped without finishing");
    else
    {
        // Only the outermost finish refills the budget, and only when neither Update nor
        // FinishAllActions holds it. An action that finishes another therefore spends from the
        // same budget.
        if (!iFinishDepth && !bFinishBudgetHeld)
            iFinishFramesLeft = kFinishFrameBudget;
        ++iFinishDepth;
        action->RunToEnd();
        --iFinishDepth;
    }
    // The rest may have destroyed it.
    StopAction(action, deferred);
}

// Spends one frame of the budget while a finish is under way. Outside a finish it grants the frame
// and spends nothing.
bool HUDTree::TakeFinishFrame()
{
    if (!iFinishDepth)
        return true;
    if (!iFinishFramesLeft)
        return false;
    --iFinishFramesLeft;
    return true;
}

void HUDTree::StopAllActions(bool deferred)
{
    if (!deferred)
    {
        aActionsToStop.RemoveAll();
        aRunningActions.RemoveAll();
        return;
    }
    for (HUDAction* action : aRunningActions)
        if (aActionsToStop.Find(action) == kNotFound)
            aActionsToStop.Add(action);
}

void HUDTree::FinishAllActions(bool deferred)
{
    // Finishing one may stop or destroy others: walk a copy and check each before use.
    Array<HUDAction*, kMemoryTagHUD> running(aRunningActions);
    // Inside Update the budget is already held: it is then not refilled here, and the hold is
    // still in place afterwards.
    const bool held = bFinishBudgetHeld;
    if (!held)
        iFinishFramesLeft = kFinishFrameBudget;
    bFinishBudgetHeld = true;
    for (HUDAction* action : running)
        if (IsActionLive(action) && IsActionRunning(action))
            FinishAction(action, true);
    bFinishBudgetHeld = held;
    // Also stops, without finishing them, the actions that were called during the walk and so are
    // not in the copy.
    StopAllActions(deferred);
}

void HUDTree::PauseAllActions()
{
    for (HUDAction* action : aRunningActions)
        action->SetPaused(true);
}

void HUDTree::ResumeAllActions()
{
    for (HUDAction* action : aRunningActions)
        action->SetPaused(false);
}

bool HUDTree::Update(float frameTime)
{
    if (Kernel::GetInstance()->IsShutdownRequested())
        return false;
    UpdateSounds(frameTime);
    // A call only queues its action: no timer goes during the walk.
    for (uint32 i = 0; i < hTimers.GetCount(); ++i)
        if (HUDTimer* timer = hTimers.GetAt(i); timer->Tick(frameTime))
            CallAction(timer->pAction);
    RunEndedMoviesStopActions();
    iFinishFramesLeft = kFinishFrameBudget;
    bFinishBudgetHeld = true;
    // Counted before the walk, so that actions called during it wait for the next Update. With A,
    // B, C running, A calls D and B finishes: the list becomes A, C, D and the count 2, so the
    // walk ends before D.
    uint32 count = aRunningActions.GetCount();
    for (uint32 i = 0; i < count && i < aRunningActions.GetCount();)
    {
        HUDAction* action = aRunningActions[i];
        bool finished = true;
        // A pending stop is used up here and keeps the action from running at all. Otherwise the
        // action leaves the list when Run fails or reports that it finished.
        if (!RemoveFirstAction(aActionsToStop, action) && action->Run(frameTime, finished) && !finished)
        {
            ++i;
            continue;
        }
        // The run may have moved it (a stop without deferral); take it out where it now is.
        if (i < aRunningActions.GetCount() && aRunningActions[i] == action)
            aRunningActions.RemoveAt(i);
        else
            RemoveFirstAction(aRunningActions, action);
        --count;
    }
    bFinishBudgetHeld = false;
    // What is left was asked for during the walk, for actions it had already passed or had not
    // counted, or names actions that are not running, where the removal does nothing.
    for (HUDAction* action : aActionsToStop)
        RemoveFirstAction(aRunningActions, action);
    aActionsToStop.RemoveAll(false);
    return true;
}
}
