#pragma once

#include "EngineCore/HighLevel/AI/AIEngineHandler.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/StringHashTable.h"

namespace Quorin::EngineCore
{
class AIController;
struct AIHandler;
class AIModel;
class AIRuntime;
class File;
class Object;

// One AI model running on an object or a user: the model, the instance's own variables, its current
// state and whether it runs.
class AIInstance
{
    // Its list of instances whose calls wait lets go of them.
    friend class AIRuntime;

public:
    static constexpr uint8 kFlagInitialized = 0x1;
    static constexpr uint8 kFlagEnabled = 0x2;
    // Its due calls are running: calls nested in them do not run the rest out of turn.
    static constexpr uint8 kFlagRunningDue = 0x4;
    // A state's function name with its longest suffix and the terminator fits this buffer.
    static constexpr uint32 kFunctionNameSize = 256;

    // Holds one reference on the model; no state until one is entered.
    AIInstance(AIModel* model, AIController* controller);
    ~AIInstance();
    AIInstance(const AIInstance&) = delete;
    AIInstance& operator=(const AIInstance&) = delete;

    [[nodiscard]] AIModel* GetModel() const { return pModel; }
    [[nodiscard]] AIController* GetController() const { return pController; }
    [[nodiscard]] Object* GetOwnerObject() const;
    [[nodiscard]] bool IsEnabled() const { return (iFlags & kFlagEnabled) != 0; }
    [[nodiscard]] bool IsInitialized() const { return (iFlags & kFlagInitialized) != 0; }
    void SetEnabled(bool enabled);

    // Binds another model: its initial state becomes current and the variables are rebuilt.
    void SetModel(AIModel* model);
    // Index into the model's state table, -1 for none.
    [[nodiscard]] int32 GetCurrentState() const { return iCurrentState; }
    void SetCurrentState(int32 state) { iCurrentState = state; }
    // The model's name of the current state, null for none.
    [[nodiscard]] const String* GetCurrentStateName() const;

    // Calls the model's handler of that name when the instance is enabled and the handler is not
    // disabled: its native function, or its code in the game's script runtime (the model's class is
    // built on its first call). A fresh instance initialises first. False when nothing was called
    // or the code failed.
    bool CallHandler(const String& name, const AIVariable* arguments, uint32 argumentCount);
    // The same, with the count of values the code returned, -1 when nothing was called or it failed.
    int CallHandlerResults(const char* name, uint32 argumentCount, const AIVariable* arguments);

    // Leaves the current state (a failing onLeave keeps it) and enters the named one; entering the
    // current state calls nothing. In a frame whose budget is spent, the change waits for the next
    // frame that can run its calls.
    bool ChangeState(const char* name);
    int CallStateOnEnter(const char* name);
    int CallStateOnLoop(const char* name);
    int CallStateOnLeave(const char* name);

    // Runs the due calls while the budget lasts; false when some are still due. Nested in a due
    // call it leaves them to the one running.
    bool RunDue();

    // onInit, onActivate (active owner object only) and the initial state's onEnter, once until the
    // next reset. What a spent budget would skip is due until a frame can run it.
    bool Initialize();
    // The first frame initialises and does nothing else; later ones run onEnterFrame, then the
    // current state's onLoop. Inline: the scene's frame runs it for every scripted object.
    bool RunOneFrame(float)
    {
        if (!IsEnabled())
            return false;
        if (!IsInitialized())
            return Initialize();
        // The frame's own handlers come after what earlier frames could not run.
        if (iDue && !RunDue())
            return true;
        CallEngineHandler(EngineHandler::kEnterFrame);
        // The handler may have changed the state. Most models have none: the index says so first.
        if (iCurrentState >= 0)
            RunStateLoop();
        return true;
    }
    // An activation and a deactivation that wait for a frame with budget cancel out.
    void OnActivate();
    void OnDeactivate();
    // The variables start afresh and the instance initialises again; the state is kept, so the next
    // initialisation leaves it first.
    bool Reset();
    // Every variable from the instance's initial value, else the model's default.
    bool ResetVariables();

    [[nodiscard]] AIVariable* GetVariable(const String& name) { return oVariables.Get(name); }
    // The instance's value of the variable its model declares under the `length` bytes at `name`,
    // made from the model's default on first use; null when the model declares none.
    [[nodiscard]] AIVariable* GetDeclaredVariable(const char* name, uint32 length);
    // Adds the variable when missing; null when the table cannot grow.
    AIVariable* SetVariable(const String& name, const AIVariable& value);
    // Taken by the variables at the next `ResetVariables`.
    bool SetInitialValue(const String& name, const AIVariable& value);
    [[nodiscard]] const StringHashTable<AIVariable, kMemoryTagAI>& GetInitialValues() const { return oInitialValues; }
    bool CopyInitialValues(const AIInstance& source) { return oInitialValues.Copy(source.oInitialValues); }
    // The initial values of a record section: one list from version 3, two before. Only variables
    // the model declares, each once; the first other entry ends the reading with false.
    bool LoadVariables(File& file, uint32 version);
    // Variables that name the object become the null object reference.
    void ForgetObject(const Object* object);

    // The instance whose handler runs now, null outside handlers.
    // Inline: script functions ask for it on every call.
    [[nodiscard]] static AIInstance* GetRunningInstance() { return pRunning; }
    // The variable at `index` of the declarations of layout `layout`, when this instance's table
    // mirrors that layout and its model still declares it; null otherwise (the caller then finds it
    // by name).
    // Inline: accessors ask for it on every call.
    [[nodiscard]] AIVariable* GetMirroredVariable(uint32 layout, uint32 index)
    {
        return bMirrorsModel && iMirroredLayout == layout && pModel && pModel->GetVariableLayout() == layout && index < oVariables.GetCount()
                   ? &oVariables.GetAt(index)
                   : nullptr;
    }
    // Is its code running, or waiting for a nested call to return.
    [[nodiscard]] static bool IsRunning(const AIInstance* instance);
    // Empties the stack of instances whose code is running and frees its storage.
    static void ClearRunningStack();
    // Brackets every call into an instance's code. The outermost push readies the runtime (string
    // pool, handles) and fails when it cannot; the last pop ends the call there. `runtime` may be
    // null for native handlers outside a game.
    static bool PushRunning(AIInstance* instance, AIRuntime* runtime);
    static void PopRunning(AIRuntime* runtime);
    // The running stack alone, for the runtime's own bracket around script code. Inline: every
    // handler call passes here.
    [[nodiscard]] static bool IsRunningStackEmpty() { return aRunningStack.GetCount() == 0; }
    static bool PushRunningEntry(AIInstance* instance)
    {
        if (aRunningStack.Add(instance) == kNotFound)
            return false;
        pRunning = instance;
        return true;
    }
    // Pops the innermost entry; answers the one running now, null when none is.
    static AIInstance* PopRunningEntry()
    {
        if (aRunningStack.GetCount())
            aRunningStack.RemoveLast();
        pRunning = aRunningStack.GetCount() ? aRunningStack.GetLast() : nullptr;
        return pRunning;
    }

private:
    // Calls due but not yet run, because the frame's budget was spent when they fell due; they run
    // in this order (a pending state's onEnter before a later change).
    static constexpr uint8 kDueLeave = 0x01;
    static constexpr uint8 kDueInit = 0x02;
    static constexpr uint8 kDueActivate = 0x04;
    static constexpr uint8 kDueEnter = 0x08;
    static constexpr uint8 kDueState = 0x10;
    static constexpr uint8 kDueDeactivate = 0x20;
    // `iDueState` when the change due is to the model's initial state, read when it runs.
    static constexpr int32 kDueInitialState = -2;

    void RunDueCall(uint8 call);
    // Leaves the current state for the one of that name and enters it; the onEnter a spent budget
    // would skip becomes due.
    bool SwitchState(const String& name);
    // A handler the engine calls on its own: skipped when undeclared or flagged for scripts only.
    void CallEngineHandler(EngineHandler which);
    // The current state's onLoop unless the state has none.
    void RunStateLoop();
    // The function "<name>_<handler>" of state `name`.
    int CallState(const char* name, const char* handler);
    // Without `keepResults` the code's results are dropped and a success answers 0.
    // The name is the `length` characters at `name`, which the caller keeps for the whole call.
    int CallNamedHandler(const char* name, uint32 length, uint32 argumentCount, const AIVariable* arguments, bool keepResults);
    // `handler` is the model's entry for `name` (null when it has none), looked up by the caller.
    int CallFoundHandler(const char* name, uint32 length, const AIHandler* handler, uint32 argumentCount, const AIVariable* arguments,
                         bool keepResults);
    // Native code when `handler` has some, else the model's function of that name in the runtime.
    // `engine` tells the runtime which of its interned engine handler names `function` is, kCount for none.
    // Forced inline: its three callers are the handler roads, and one frame less per call counts.
    [[gnu::always_inline]] int CallCode(const char* function, uint32 functionLength, uint32 argumentCount, const AIVariable* arguments,
                                        const AIHandler* handler, bool keepResults, EngineHandler engine = EngineHandler::kCount);

    AIModel* pModel = nullptr;
    AIController* pController;
    uint8 iFlags = kFlagEnabled;
    int32 iCurrentState = -1;
    uint8 iDue = 0;
    int32 iDueState = -1;
    // The runtime whose list holds this instance, while its due calls wait there.
    AIRuntime* pDueRuntime = nullptr;
    StringHashTable<AIVariable, kMemoryTagAI> oVariables;
    // `oVariables` holds exactly the model's declarations of layout `iMirroredLayout`, index for index.
    bool bMirrorsModel = false;
    uint32 iMirroredLayout = 0;
    StringHashTable<AIVariable, kMemoryTagAI> oInitialValues;
    // The instances whose code runs, the innermost last; the last kept beside it.
    static inline Array<AIInstance*, kMemoryTagAI> aRunningStack;
    static inline AIInstance* pRunning = nullptr;
};
}
