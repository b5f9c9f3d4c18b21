/*
 * Lets scripts write HUD action programs, run them by tag and drive HUD timers. A program is
 * written in order: BeginActionCommand opens a command, the push functions add its arguments, and
 * EndActionCommand closes it and finalizes the action. The functions that control one action look
 * its tag up through FindAction, which warns when it finds nothing, and check whether the action
 * is running before they act. CallAction also stores the script's values in the action before the
 * tree starts it.
 */
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_HUD_Functions.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/LogName.h"

#include <cstring>

namespace Quorin::EngineCore::HUDPackage
{
// Writing a program ---------------------------------------------------------------------------------------

void BeginActionCommand(Action action, uint32 code) { action->BeginCommand(code & 0xFF); }

// What a handle of any kind stands for, named so that the program finds it again when it runs, or
// finds that it is gone; anything else the command reads finds no object.
static HUDAction::ObjectName NameArgument(const QelX::AIVariable& argument)
{
    uint8 kind = 0;
    const ScriptHandleTable* handles = ScriptHandleTable::GetCurrent();
    // GetEntry also fills in the kind that the switch below goes by. A value that is no handle, or
    // the lack of a current table, leaves the target null and gives an empty name.
    void* target = argument.iType == QelX::AIVariable::kTypeHandle && handles ? handles->GetEntry(argument.iHandle, kind) : nullptr;
    if (!target)
        return {};
    switch (kind)
    {
    case ScriptHandleTable::kKindObject: return HUDAction::ObjectName::Of(static_cast<const Object*>(target));
    case ScriptHandleTable::kKindUser: return HUDAction::ObjectName::OfUser(static_cast<const GamePlayer*>(target)->GetID());
    case ScriptHandleTable::kKindHUDComponent: return HUDAction::ObjectName::Of(static_cast<const HUDElement*>(target));
    case ScriptHandleTable::kKindHUDAction: return HUDAction::ObjectName::Of(static_cast<const HUDAction*>(target));
    case ScriptHandleTable::kKindHUDTimer: return HUDAction::ObjectName::Of(static_cast<const HUDTimer*>(target));
    // For other kinds only the kind is kept, not which object the handle stood for.
    default: return HUDAction::ObjectName::OfKind(kind);
    }
}

void PushActionCommandArgument(Action action, QelX::AIVariable argument)
{
    switch (argument.iType)
    {
    case QelX::AIVariable::kTypeBoolean: action->PushCommandArgument(HUDAction::kValueBoolean, argument.iBoolean & 1); break;
    case QelX::AIVariable::kTypeNumber:
    {
        uint32 bits = 0;
        // The bit pattern is copied, not converted: 1.0 goes in as 0x3F800000.
        std::memcpy(&bits, &argument.fNumber, 4);
        action->PushCommandArgument(HUDAction::kValueNumber, bits);
        break;
    }
    case QelX::AIVariable::kTypeString:
        // The string travels as an address, so a null one is replaced by "" to give the command
        // something it can read.
        action->PushCommandArgument(HUDAction::kValueString, reinterpret_cast<uintptr_t>(argument.pString ? argument.pString : ""));
        break;
    default: action->PushCommandArgument(NameArgument(argument)); break;
    }
}

// Like the command code, this code is cut to its low byte: 0x105 becomes 5.
void PushActionCommandRuntimeArgument(Action action, uint32 code) { action->PushCommandRuntimeArgument(code & 0xFF); }

void EndActionCommand(Action action)
{
    // The command is closed before the action is finalized, and this happens after each command
    // rather than once for the whole program.
    action->EndCommand();
    action->Finalize();
}

// Running actions by tag ----------------------------------------------------------------------------------

// The action the tag names, or null after the function's warning.
static HUDAction* FindAction(const HUDTree& tree, ScriptText tag, const char* function)
{
    HUDAction* action = tree.GetAction(tag.ToString());
    if (!action)
        Log::WarningF(LogCategory::kScripting, "hud.%s : action '%s' not found", function, LogName(tag.pText, tag.iLength).GetBuffer());
    return action;
}

// Values past the fourth find no slot and are dropped.
static void StoreCallArguments(HUDAction& action, const ScriptArguments& arguments)
{
    // The arguments of an earlier call go first, so that a call with fewer values leaves none of
    // them behind.
    action.ClearCallArguments();
    for (uint32 i = 0; i < arguments.GetCount(); ++i)
        switch (arguments.GetType(i))
        {
        case ScriptArguments::kTypeNumber:
        {
            const float number = arguments.GetNumber(i);
            // Each value is handed over by address and size in bytes: 4 for a number, the length
            // plus the NUL for a string, 1 for a boolean.
            action.AddCallArgument(HUDAction::kValueNumber, &number, 4);
            break;
        }
        case ScriptArguments::kTypeString:
        {
            const ScriptText text = arguments.GetText(i);
            action.AddCallArgument(HUDAction::kValueString, text.pText, text.iLength + 1);
            break;
        }
        case ScriptArguments::kTypeBoolean:
        {
            const uint8 flag = arguments.GetBoolean(i) ? 1 : 0;
            action.AddCallArgument(HUDAction::kValueBoolean, &flag, 1);
            break;
        }
        // A value of another type is skipped, not stored as a gap: from (1, nil, 2) only 1 and 2
        // are added.
        default: Log::Warning(LogCategory::kScripting, "Unsupported argument type"); break;
        }
}

bool CallAction(AnyUser user, ScriptText tag, ScriptArguments arguments)
{
    HUDAction* action = FindAction(*user.pTree, tag, "callAction");
    if (!action)
        return false;
    // This check must come before StoreCallArguments, which would clear the arguments of the run
    // in progress.
    if (action->IsRunning())
    {
        Log::WarningF(LogCategory::kScripting, "hud.callAction : action '%s' already running", LogName(tag.pText, tag.iLength).GetBuffer());
        return false;
    }
    StoreCallArguments(*action, arguments);
    return user->CallAction(action);
}

void StopAction(AnyUser user, ScriptText tag)
{
    HUDAction* action = FindAction(*user.pTree, tag, "stopAction");
    // An action that is not running is left alone without a warning; only an unknown tag logs one.
    if (action && action->IsRunning())
        user->StopAction(action, false);
}

void PauseAction(AnyUser user, ScriptText tag)
{
    HUDAction* action = FindAction(*user.pTree, tag, "pauseAction");
    if (action && action->IsRunning())
        action->SetPaused(true);
}

void ResumeAction(AnyUser user, ScriptText tag)
{
    HUDAction* action = FindAction(*user.pTree, tag, "resumeAction");
    if (action && action->IsRunning())
        action->SetPaused(false);
}

void FinishAction(AnyUser user, ScriptText tag)
{
    HUDAction* action = FindAction(*user.pTree, tag, "finishAction");
    if (action && action->IsRunning())
        user->FinishAction(action, false);
}

// Without a user these two answer nothing at all, not even nil: both faces are written by hand.
template <typename Query>
struct ActionQuery
{
    // False when no user resolves; `answer` is false for a tag that names no action.
    template <typename S>
    static bool Ask(const S& source, bool& answer)
    {
        // The two flags match AnyUser: a handle that names nothing stands for the main user, and a
        // remote user is refused.
        const HUDTree* tree = ResolveUserTree(source.Handle(0), true, true);
        if (!tree)
            return false;
        const HUDAction* action = FindAction(*tree, source.Text(1), Query::kName);
        answer = action && Query::Ask(*action);
        // True tells that a user was found, not that the action runs: an unknown tag still gives
        // one result, false.
        return true;
    }
    static int Lua(lua_State* state)
    {
        bool answer = false;
        if (!Ask(ScriptFaces::LuaSource{state}, answer))
            return 0;
        ScriptValues::PushBoolean(state, answer);
        return 1;
    }
    // outputs[0] is written only when a user resolves, so the caller has to go by the returned
    // count.
    static int Native(int count, const QelX::AIVariable* arguments, QelX::AIVariable* outputs)
    {
        bool answer = false;
        if (!Ask(ScriptFaces::NativeSource{count, arguments}, answer))
            return 0;
        ScriptValues::SetBoolean(outputs[0], answer);
        return 1;
    }
};

struct RunningQuery
{
    static constexpr const char* kName = "isActionRunning";
    static bool Ask(const HUDAction& action) { return action.IsRunning(); }
};
struct PausedQuery
{
    static constexpr const char* kName = "isActionPaused";
    // Both must hold: a paused mark on an action that is not running does not count.
    static bool Ask(const HUDAction& action) { return action.IsPaused() && action.IsRunning(); }
};

constinit const ScriptRawFaces oIsActionRunning{&ActionQuery<RunningQuery>::Lua, &ActionQuery<RunningQuery>::Native};
constinit const ScriptRawFaces oIsActionPaused{&ActionQuery<PausedQuery>::Lua, &ActionQuery<PausedQuery>::Native};

// The functions for all actions take a StrictUser: unlike the calls by tag, a handle that names
// nothing does not reach the main user's HUD.
void StopAllActions(StrictUser user) { user->StopAllActions(false); }

void PauseAllActions(StrictUser user) { user->PauseAllActions(); }

void ResumeAllActions(StrictUser user) { user->ResumeAllActions(); }

void FinishAllActions(StrictUser user) { user->FinishAllActions(false); }

void SetInitialAction(AnyUser user, Action action) { user->SetInitialAction(action.pTarget); }

// Timers ------------------------------------------------------------------------------------------------------

// A timer's action is only ever replaced, never cleared.
void SetTimerOnTickAction(Timer timer, Action action) { timer->pAction = action.pTarget; }

void SetTimerTickTime(Timer timer, float seconds) { timer->fPeriod = seconds; }

void StartTimer(Timer timer) { timer->Start(); }

void StopTimer(Timer timer) { timer->Stop(); }
}
