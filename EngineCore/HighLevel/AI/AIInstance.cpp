/*
 * Runs one model's handlers and state functions for an owner, and keeps the variables and current
 * state they work on. Calls that cannot run at once are bits in iDue: Initialize, ChangeState,
 * SwitchState and the activation methods set them, and RunDue takes them in bit order while the
 * runtime's budget lasts. Handler calls and state functions meet in CallCode, which picks the
 * model's native function or the current runtime. Script code can rebind the model, so the code
 * looks states and handlers up again after running any. The stack of running instances is static,
 * shared by all of them.
 */
#include "EngineCore/HighLevel/AI/AIInstance.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Array.h"

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
// Either bit keeps the engine from calling the handler on its own; calls by name do not test these
// flags.
constexpr uint8 kEngineSkippedHandlerFlags = AIHandler::kFlagUser | AIHandler::kFlagNoCode;
constexpr const char* kEmptyXMLRootName = "xml";

// `index` is meaningful only when the result is not null. Both refer to the model's own state
// table, so they must be looked up again after any call that may rebind the model.
const AIState* FindState(const AIModel* model, const String& name, uint32& index)
{
    if (!model || !model->GetStates().SearchIndex(name, index))
        return nullptr;
    return &model->GetStates().GetAt(index);
}
}

AIInstance::AIInstance(AIModel* model, AIController* controller) : pController(controller)
{
    SetModel(model);
    // SetModel has just made the initial state current. A new instance has entered nothing, so
    // this is undone; otherwise the first Initialize would call onLeave for a state whose onEnter
    // never ran.
    iCurrentState = -1;
}

AIInstance::~AIInstance()
{
    // The runtime's list refers to this instance by address and must let go before it dies.
    if (pDueRuntime)
        pDueRuntime->ForgetDueInstance(this);
    SetModel(nullptr);
    oInitialValues.RemoveAll();
    oVariables.RemoveAll();
}

Object* AIInstance::GetOwnerObject() const { return pController ? pController->GetObject() : nullptr; }

void AIInstance::SetEnabled(bool enabled) { iFlags = uint8(enabled ? iFlags | kFlagEnabled : iFlags & ~kFlagEnabled); }

void AIInstance::SetModel(AIModel* model)
{
    // Binding the same model again changes nothing: state, variables and due calls all stay.
    if (model == pModel)
        return;
    // Due calls name the old model's states.
    iDue = 0;
    if (pModel)
        pModel->Release();
    pModel = model;
    if (pModel)
    {
        pModel->AddRef();
        uint32 index = 0;
        // The state becomes current without its onEnter, and the initialized flag is left alone:
        // binding a model to an already initialised instance does not by itself bring onInit.
        iCurrentState = FindState(pModel, pModel->GetInitialState(), index) ? int32(index) : -1;
    }
    ResetVariables();
}

const String* AIInstance::GetCurrentStateName() const
{
    // SetCurrentState stores any number and the index may have been taken from another table, so
    // the range is checked on each use. Callers rely on a non-null answer to index the state table
    // without checks of their own.
    if (!pModel || iCurrentState < 0 || uint32(iCurrentState) >= pModel->GetStates().GetCount())
        return nullptr;
    return &pModel->GetStates().GetKeyAt(uint32(iCurrentState));
}

bool AIInstance::ResetVariables()
{
    oVariables.RemoveAll();
    bMirrorsModel = false;
    if (!pModel)
        return true;
    const AIModel::VariableTable& declared = pModel->GetVariables();
    // One failed add does not stop the rest: the other variables are still made, and the result
    // reports the gap.
    bool complete = true;
    // The model's table is sorted as ours is: each name lands at the end.
    for (uint32 i = 0; i < declared.GetCount(); ++i)
    {
        const String& name = declared.GetKeyAt(i);
        const AIVariable* initial = oInitialValues.Get(name);
        const AIVariable& source = initial ? *initial : declared.GetAt(i).oValue;
        // The add stands before `complete` so that it runs even after an earlier failure.
        complete = oVariables.Add(name, source) && complete;
        // An XML value always has a root element for scripts to start from.
        XMLObject* xml = source.GetType() == AIVariable::kTypeXML && oVariables.Get(name) ? oVariables.Get(name)->GetXMLValue() : nullptr;
        if (xml && xml->IsEmpty())
            xml->AddChild(kEmptyXMLRootName, nullptr);
    }
    // Only a full copy can be addressed by the model's indices; one missing name would shift those
    // behind it.
    bMirrorsModel = complete;
    iMirroredLayout = pModel->GetVariableLayout();
    return complete;
}

bool AIInstance::Reset()
{
    const bool reset = ResetVariables();
    // Due calls are not cleared here; Initialize replaces the whole set when there is a model.
    iFlags = uint8(iFlags & ~kFlagInitialized);
    return reset;
}

bool AIInstance::Initialize()
{
    if (IsInitialized())
        return true;
    // Set before any handler runs, so that a call made from onInit finds the instance initialised
    // and does not start over.
    iFlags |= kFlagInitialized;
    if (!pModel)
        return true;
    // True only after a reset, or when a state was set from outside: the old state is left only if
    // the model has an initial state to go to and the old one has an onLeave.
    const bool leaves = GetCurrentStateName() && !pModel->GetInitialState().IsEmpty() &&
                        !(pModel->GetStates().GetAt(uint32(iCurrentState)).iFlags & AIState::kFlagNoLeave);
    if (!leaves)
        iCurrentState = -1;
    // Without the hook, or without an owner object, the owner counts as inactive and onActivate is
    // not called here.
    const auto isActive = Kernel::GetInstance()->GetHooks().pfnIsObjectActive;
    const Object* owner = GetOwnerObject();
    const bool active = owner && isActive && isActive(owner);
    // A fresh instance on an active object gets 0x02 | 0x04 | 0x10 = 0x16: onInit, onActivate,
    // then the initial state. After a reset with a state to leave, bit 0x01 joins them, 0x17, and
    // runs first.
    iDue = uint8((leaves ? kDueLeave : 0) | kDueInit | (active ? kDueActivate : 0) | kDueState);
    iDueState = kDueInitialState;
    // The result is dropped: Initialize answers true even when a spent budget leaves calls due.
    RunDue();
    return true;
}

bool AIInstance::RunDue()
{
    if (iFlags & kFlagRunningDue)
        return true;
    iFlags |= kFlagRunningDue;
    // A call the budget would skip stays due, as if it had not fallen due yet.
    while (iDue && !AIRuntime::IsCurrentBudgetSpent())
    {
        // Isolates the lowest set bit, which makes the bit values the running order: 0x16 gives
        // 0x02, then 0x04, then 0x10.
        const uint8 call = uint8(iDue & -iDue);
        // Cleared before the call, so that a handler can make the same call due again and the loop
        // will see it.
        iDue = uint8(iDue & ~call);
        RunDueCall(call);
    }
    iFlags = uint8(iFlags & ~kFlagRunningDue);
    return !iDue;
}

void AIInstance::RunDueCall(uint8 call)
{
    switch (call)
    {
    case kDueLeave:
        if (const String* current = GetCurrentStateName())
            CallStateOnLeave(current->GetBuffer());
        // The state is dropped whatever onLeave answered, unlike in SwitchState, where a failure
        // keeps it.
        iCurrentState = -1;
        break;
    case kDueInit: CallEngineHandler(EngineHandler::kInit); break;
    case kDueActivate: CallEngineHandler(EngineHandler::kActivate); break;
    case kDueDeactivate: CallEngineHandler(EngineHandler::kDeactivate); break;
    // Enters whichever state is current by now, and nothing when there is none.
    case kDueEnter:
        if (const String* current = GetCurrentStateName())
            CallStateOnEnter(current->GetBuffer());
        break;
    default:
    {
        // The model may be rebound by the handlers: its initial state is read only now.
        const bool initial = iDueState == kDueInitialState;
        // A stored index may no longer fit the table and the initial name may be empty; the change
        // is then dropped.
        if (!pModel || (initial ? pModel->GetInitialState().IsEmpty() : uint32(iDueState) >= pModel->GetStates().GetCount()))
            break;
        // A copy, because SwitchState runs handlers that may rebind the model and so lose the
        // table the name came from.
        const String name(initial ? pModel->GetInitialState() : pModel->GetStates().GetKeyAt(uint32(iDueState)));
        SwitchState(name);
        break;
    }
    }
}

bool AIInstance::ChangeState(const char* name)
{
    if (!name || !pModel)
        return false;
    const String stateName(name);
    uint32 index = 0;
    // An unknown state or a disabled instance is refused before any waiting call is run.
    if (!FindState(pModel, stateName, index) || !IsEnabled())
        return false;
    if (!IsInitialized())
        Initialize();
    // Earlier calls go first, so the new state does not overtake them. Inside a due call this
    // returns at once: a change made in onInit happens immediately, and the initial state, still
    // due, follows it.
    RunDue();
    // Initialisation may have changed the model.
    if (!FindState(pModel, stateName, index))
        return false;
    if (AIRuntime::IsCurrentBudgetSpent())
    {
        // A later change overrides one still due.
        iDueState = int32(index);
        iDue |= kDueState;
        // True here means accepted, not yet entered.
        return true;
    }
    return SwitchState(stateName);
}

bool AIInstance::SwitchState(const String& name)
{
    uint32 index = 0;
    if (!FindState(pModel, name, index))
        return false;
    if (int32(index) == iCurrentState)
        return true;
    if (const String* current = GetCurrentStateName())
    {
        const bool leaves = !(pModel->GetStates().GetAt(uint32(iCurrentState)).iFlags & AIState::kFlagNoLeave);
        // Any -1 counts as a refusal, also when the function could not be called at all; the
        // current state then stays.
        if (leaves && CallStateOnLeave(current->GetBuffer()) == -1)
            return false;
    }
    // onLeave may have rebound the model.
    if (!FindState(pModel, name, index))
        return false;
    // Set before onEnter, so that the handler sees the new state as current. If onEnter fails the
    // answer is false, yet the new state stays.
    iCurrentState = int32(index);
    if (pModel->GetStates().GetAt(index).iFlags & AIState::kFlagNoEnter)
        return true;
    // onLeave may have used up the budget; the state has changed already and only its onEnter
    // waits.
    if (AIRuntime::IsCurrentBudgetSpent())
    {
        iDue |= kDueEnter;
        return true;
    }
    return CallStateOnEnter(name.GetBuffer()) != -1;
}

int AIInstance::CallStateOnEnter(const char* name) { return CallState(name, AIState::kHandlerNames[AIState::kEnter]); }
int AIInstance::CallStateOnLoop(const char* name) { return CallState(name, AIState::kHandlerNames[AIState::kLoop]); }
int AIInstance::CallStateOnLeave(const char* name) { return CallState(name, AIState::kHandlerNames[AIState::kLeave]); }

int AIInstance::CallState(const char* name, const char* handler)
{
    if (!name)
        return -1;
    const size_t nameLength = std::strlen(name);
    const size_t handlerLength = std::strlen(handler);
    // A 4-character state and a 7-character handler give 4 + 1 + 7 = 12. The terminator is not
    // counted, so the longest name accepted is 255.
    const size_t length = nameLength + 1 + handlerLength;
    // A longer name cannot name a state function: refused rather than cut into another name.
    if (length >= kFunctionNameSize)
        return -1;
    char function[kFunctionNameSize];
    std::memcpy(function, name, nameLength);
    function[nameLength] = '_';
    std::memcpy(function + nameLength + 1, handler, handlerLength + 1);
    // With no handler entry the call goes straight to the runtime. Neither the enabled flag nor
    // initialisation is checked on this road, which lets the due calls use it.
    return CallCode(function, uint32(length), 0, nullptr, nullptr, false);
}

bool AIInstance::CallHandler(const String& name, const AIVariable* arguments, uint32 argumentCount)
{
    return CallNamedHandler(name.GetBuffer(), name.GetCharCount(), argumentCount, arguments, false) >= 0;
}

int AIInstance::CallHandlerResults(const char* name, uint32 argumentCount, const AIVariable* arguments)
{
    return name ? CallNamedHandler(name, uint32(std::strlen(name)), argumentCount, arguments, true) : -1;
}

inline int AIInstance::CallNamedHandler(const char* name, uint32 length, uint32 argumentCount, const AIVariable* arguments, bool keepResults)
{
    return IsEnabled() && pModel ? CallFoundHandler(name, length, pModel->GetHandler(name, length), argumentCount, arguments, keepResults) : -1;
}

int AIInstance::CallFoundHandler(const char* name, uint32 length, const AIHandler* handler, uint32 argumentCount, const AIVariable* arguments,
                                 bool keepResults)
{
    if (!handler || handler->bDisabled)
        return -1;
    // Whatever is due runs before the handler, so a handler called by name does not come ahead of
    // onInit, unless the call is nested in a due one. If the budget ends first, the handler is
    // still passed on to CallCode.
    if (!IsInitialized() || iDue)
    {
        if (!IsInitialized())
            Initialize();
        else
            RunDue();
        // Initialisation may disable the instance, switch the handler off or rebind the model.
        handler = IsEnabled() && pModel ? pModel->GetHandler(name, length) : nullptr;
        if (!handler || handler->bDisabled)
            return -1;
    }
    return CallCode(name, length, argumentCount, arguments, handler, keepResults);
}

void AIInstance::CallEngineHandler(EngineHandler which)
{
    if (!IsEnabled() || !pModel)
        return;
    const AIHandler* handler = pModel->GetEngineHandler(which);
    if (!handler || (handler->iFlags & kEngineSkippedHandlerFlags) || handler->bDisabled)
        return;
    // The names are the engine's own literals: referred to, never copied.
    const EngineHandlerName& name = kEngineHandlerNames[uint32(which)];
    // Calls directly, without running due calls: RunDueCall comes through here with later bits
    // still set, and RunOneFrame has already run them.
    if (IsInitialized())
    {
        CallCode(name.pText, name.iLength, 0, nullptr, handler, false, which);
        return;
    }
    // A handler that resets the instance amid its due calls can lead here; this road initialises
    // it again first.
    CallFoundHandler(name.pText, name.iLength, handler, 0, nullptr, false);
}

inline int AIInstance::CallCode(const char* function, uint32 functionLength, uint32 argumentCount, const AIVariable* arguments, const AIHandler* handler,
                                bool keepResults, EngineHandler engine)
{
    AIRuntime* runtime = AIRuntime::GetCurrent();
    // Native code needs no runtime. It answers 0 once called, even when results were asked for,
    // and a failed push means it is not called and nothing is popped.
    if (handler && handler->pfnFunction)
    {
        if (!PushRunning(this, runtime))
            return -1;
        handler->pfnFunction(*this, arguments, argumentCount, handler->pUserData);
        PopRunning(runtime);
        return 0;
    }
    if (!runtime)
        return -1;
    // Engine handlers take nothing and give nothing back: the runtime has a road for them alone.
    if (engine < EngineHandler::kCount && !argumentCount && !keepResults)
        return runtime->CallEngineHandler(this, engine);
    return runtime->CallInstanceFunction(this, function, functionLength, argumentCount, arguments, engine, keepResults);
}

void AIInstance::RunStateLoop()
{
    // A name also proves that the model exists and the index is in range, which the next line
    // needs.
    if (const String* current = GetCurrentStateName())
        if (!(pModel->GetStates().GetAt(uint32(iCurrentState)).iFlags & AIState::kFlagNoLoop))
            CallStateOnLoop(current->GetBuffer());
}

void AIInstance::OnActivate()
{
    if (!IsInitialized())
    {
        // Initialize asks whether the owner is active and makes onActivate due itself; adding it
        // here would call it twice.
        Initialize();
        return;
    }
    // A deactivation not yet heard and this activation cancel out: the model last heard the object
    // active, as it is again, and hears neither, as if neither had fallen due.
    if (iDue & kDueDeactivate)
    {
        iDue = uint8(iDue & ~kDueDeactivate);
        return;
    }
    iDue |= kDueActivate;
    RunDue();
}

void AIInstance::OnDeactivate()
{
    // An instance not yet initialised has not heard onActivate, so there is nothing to take back.
    if (!IsInitialized())
        return;
    // The same the other way round: the model never heard the object active.
    if (iDue & kDueActivate)
    {
        iDue = uint8(iDue & ~kDueActivate);
        return;
    }
    iDue |= kDueDeactivate;
    if (RunDue())
        return;
    // An inactive object runs no frames of its own: the runtime runs its due calls at the next frame's start.
    if (AIRuntime* runtime = AIRuntime::GetCurrent(); runtime && !pDueRuntime && runtime->AddDueInstance(this))
        pDueRuntime = runtime;
}

// Each push that succeeds needs one PopRunning with the same `runtime`, since that argument picks
// the road back; a failed push needs none.
bool AIInstance::PushRunning(AIInstance* instance, AIRuntime* runtime)
{
    if (!runtime)
        return PushRunningEntry(instance);
    if (!runtime->EnterCode(instance))
        return false;
    runtime->SetCurrentInstance(instance);
    return true;
}

void AIInstance::PopRunning(AIRuntime* runtime)
{
    if (runtime)
        runtime->LeaveCode();
    else
        PopRunningEntry();
}

AIVariable* AIInstance::GetDeclaredVariable(const char* name, uint32 length)
{
    const uint32 index = pModel ? pModel->FindVariableIndex(name, length) : kNotFound;
    if (index == kNotFound)
        return nullptr;
    // Our table was built from the declarations, in their order: the model's index is ours, with no
    // name to compare, until either table changes.
    if (bMirrorsModel && iMirroredLayout == pModel->GetVariableLayout())
        return &oVariables.GetAt(index);
    const String& key = pModel->GetVariables().GetKeyAt(index);
    // Even when the tables no longer match as a whole, the name is often at the same position, so
    // one comparison may save the search.
    if (index < oVariables.GetCount() && StringOrder::Compare(oVariables.GetKeyAt(index), key) == 0)
        return &oVariables.GetAt(index);
    AIVariable* variable = oVariables.Get(key);
    // Missing altogether, for instance when declared after the last reset: it starts from the
    // model's default, and the instance's initial value is not consulted.
    return variable ? variable : SetVariable(key, pModel->GetVariables().GetAt(index).oValue);
}

AIVariable* AIInstance::SetVariable(const String& name, const AIVariable& value)
{
    // Overwriting moves no entry, so the mirror of the model's table stays valid.
    if (AIVariable* variable = oVariables.Get(name))
    {
        *variable = value;
        return variable;
    }
    // A name added among ours may shift the declared ones.
    bMirrorsModel = false;
    return oVariables.Add(name, value) ? oVariables.Get(name) : nullptr;
}

bool AIInstance::SetInitialValue(const String& name, const AIVariable& value)
{
    if (AIVariable* initial = oInitialValues.Get(name))
    {
        *initial = value;
        return true;
    }
    // The name is not checked against the model; ResetVariables looks up declared names only, so
    // an undeclared one is kept but has no effect.
    return oInitialValues.Add(name, value);
}

bool AIInstance::LoadVariables(File& file, uint32 version)
{
    if (!pModel)
        return false;
    // Version 3 runs this once, versions 1 and 2 twice. Each list is a count byte followed by that
    // many pairs of name and value.
    for (uint32 list = version >= 3 ? 1 : 2; list > 0; --list)
    {
        uint8 count = 0;
        file >> count;
        for (uint32 i = 0; i < count; ++i)
        {
            String name;
            file >> name;
            const AIVariableTemplate* declared = pModel->GetVariable(name);
            // The check covers values held before the call and those of the first list too, so a
            // name may not return in the second. Entries read before a failure stay.
            if (file.HasReadPastEnd() || !declared || oInitialValues.Get(name))
                return false;
            AIVariable value;
            if (!value.Load(file) || !oInitialValues.Add(name, value))
                return false;
        }
    }
    return true;
}

void AIInstance::ForgetObject(const Object* object)
{
    if (!object)
        return;
    for (uint32 i = 0; i < oVariables.GetCount(); ++i)
        oVariables.GetAt(i).ForgetObject(object);
}


bool AIInstance::IsRunning(const AIInstance* instance)
{
    // Compares addresses only and does not read through `instance`.
    for (const AIInstance* running : aRunningStack)
        if (running == instance)
            return true;
    return false;
}

void AIInstance::ClearRunningStack()
{
    aRunningStack.RemoveAll(true);
    // The innermost entry is cached beside the stack and must be cleared with it, or
    // GetRunningInstance would go on answering an instance no longer listed.
    pRunning = nullptr;
}
}
