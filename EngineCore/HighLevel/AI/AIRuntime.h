#pragma once

#include "EngineCore/HighLevel/AI/AIEngineHandler.h"
#include "EngineCore/HighLevel/Scripting/ScriptBudget.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/HighLevel/Scripting/ScriptNativeStringPool.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/StringHashTable.h"

struct lua_State;

namespace QelX
{
class Plugin;
struct AIConstant;
struct AIFunction;
}

namespace Quorin::EngineCore
{
class AIInstance;
class AIModel;
class AINativeAPI;
class AIVariable;
class ScriptAPI;
class ScriptAPIPackage;
class Script;
struct ScriptAPIConstant;
struct ScriptAPIFunction;

// One game's script runtime: its Lua state with the classes built from AI models, the script packages
// bound into it, the native plug-ins, the instance whose code runs and the handle table through which
// script code names engine objects for one outermost call.
class AIRuntime
{
public:
    static constexpr uint32 kDefaultStringPoolSize = 0x100000;

    AIRuntime();
    ~AIRuntime();
    AIRuntime(const AIRuntime&) = delete;
    AIRuntime& operator=(const AIRuntime&) = delete;

    // The runtime of the kernel's current game; of the first game the factory holds. Inline: every
    // handler call asks. A game keeps its runtime for its whole life, so the last answer holds while
    // the game and the hook are the same and that runtime lives.
    [[nodiscard]] static AIRuntime* GetCurrent()
    {
        const Kernel* kernel = Kernel::GetInstance();
        Game* game = kernel->GetCurrentGame();
        const KernelHooks& hooks = kernel->GetHooks();
        return game && game == pLastGame && hooks.pfnGetAIRuntime == pfnLastHook ? pLastRuntime : FindCurrent(game, hooks);
    }
    [[nodiscard]] static AIRuntime* GetFirst();

    // Stores the API and binds its first package whole; the others are bound per model.
    void SetScriptAPI(ScriptAPI* scriptAPI);
    // Fills the table unless it is the one filled last in this process.
    void SetNativeAPI(AINativeAPI* nativeAPI);
    [[nodiscard]] ScriptAPI* GetScriptAPI() const { return pScriptAPI; }
    [[nodiscard]] AINativeAPI* GetNativeAPI() const { return pNativeAPI; }

    // A fresh Lua state with only the first package bound and no model registered; false when no
    // state could be opened.
    bool Reinitialize();
    bool ResetLuaState();
    [[nodiscard]] lua_State* GetLuaState() const { return pState; }
    // Forced: a full collection. Unforced: only above 95% of the memory budget.
    void CollectGarbage(bool force);
    // Kilobytes in use by Lua.
    [[nodiscard]] uint32 GetGCCount() const;

    // The game's instruction and memory limits for its scripts.
    [[nodiscard]] ScriptBudget& GetBudget() { return oBudget; }
    // Around a game frame: its handlers share one instruction budget. Once it is spent, the calls
    // still due in the frame are not made (they answer `kSkippedCall`), and the frame's end says how
    // many with one line.
    void BeginFrame();
    void EndFrame();
    static constexpr int kSkippedCall = -2;
    // A handler called now would be skipped: the current game's frame has spent its budget.
    [[nodiscard]] static bool IsCurrentBudgetSpent()
    {
        const AIRuntime* runtime = GetCurrent();
        return runtime && runtime->oBudget.IsSpent();
    }
    // Instances whose due calls cannot wait for a frame of their own (an inactive object runs none):
    // the next frame runs them first, in the order they were listed, while its budget lasts.
    bool AddDueInstance(AIInstance* instance) { return aDueInstances.Add(instance); }
    void ForgetDueInstance(AIInstance* instance);
    void RunDueInstances();

    void SetStringPoolSize(uint32 bytes) { iStringPoolSize = bytes; }
    [[nodiscard]] uint32 GetStringPoolSize() const { return iStringPoolSize; }
    // Empties the native string pool, growing it to the configured size; false when it cannot.
    // The start of an outermost call: its text and its handles come from here. Inline: every
    // outermost call starts here.
    bool ReserveStringPool()
    {
        const bool reserved = pStringPool->Reserve(iStringPoolSize);
        ScriptNativeStringPool::SetCurrent(reserved ? pStringPool : nullptr);
        ScriptHandleTable::SetCurrent(&oHandles);
        return reserved;
    }

    // Handles live until the outermost call ends. 0 when the table cannot grow.
    uint64 AddHandle(uint8 kind, void* value, bool owns = false);
    void ClearHandles() { oHandles.Clear(); }
    [[nodiscard]] ScriptHandleTable& GetHandleTable() { return oHandles; }
    // The end of the outermost AI call: the Lua stack emptied, no current instance, no handles.
    void EndCall();
    // Pushes the instance on the running stack, readying the string pool and handles when it is the
    // outermost; false when either cannot be done. "this" is left to the caller.
    bool EnterCode(AIInstance* instance);
    // Pops the running stack: the instance below is made current again, or the outermost call ends.
    void LeaveCode();

    // Points the global "this" at the class of the instance's model.
    void SetCurrentInstance(AIInstance* instance);
    [[nodiscard]] AIInstance* GetCurrentInstance() const { return pCurrentInstance; }

    [[nodiscard]] bool IsRegistered(const AIModel* model) const
    {
        bool found = false;
        (void)FindModel(model, found);
        return found;
    }
    // Builds the model's Lua class; false when its class cannot be made or it is registered already.
    bool RegisterAIModel(AIModel* model);
    bool RegisterAIModelAPIDependencies(AIModel* model);
    bool RegisterScriptAPIPackage(const ScriptAPIPackage* package);
    // The class stays in Lua; the runtime drops its reference to the model.
    void UnregisterAIModel(AIModel* model);
    void UnregisterAllAIModels();
    [[nodiscard]] uint32 GetRegisteredModelCount() const { return aModels.GetCount(); }

    // Calls `function` of the model's class (a global function without a model) with the arguments;
    // the number of results, left on the Lua stack, or -1 when nothing could be called or it
    // failed, the error text then on the stack until the call ends; `kSkippedCall` when the budget
    // was already spent.
    int CallFunction(const AIModel* model, const char* function, uint32 argumentCount, const AIVariable* arguments);
    // The same for a name whose `functionLength` characters (terminator left out) the caller knows.
    int CallFunction(const AIModel* model, const char* function, uint32 functionLength, uint32 argumentCount, const AIVariable* arguments);
    // The function of the instance's model as `CallFunction` calls it, the instance made current and
    // "this" its class first (as `SetCurrentInstance` does), in one pass: handlers run every frame.
    // The model's class is built first when it has none; the call is bracketed by `EnterCode` and
    // `LeaveCode`, and answers -1 without calling when `EnterCode` fails.
    // `engine` says which engine handler `function` names, its name then kept interned; kCount for
    // any other. Without `keepResults` the results are dropped and 0 answered on success.
    int CallInstanceFunction(AIInstance* instance, const char* function, uint32 functionLength, uint32 argumentCount, const AIVariable* arguments,
                             EngineHandler engine, bool keepResults);
    // The engine handler's code as `CallInstanceFunction` calls it, with no arguments and its results
    // dropped: the road of every object's frame, built for that case alone.
    int CallEngineHandler(AIInstance* instance, EngineHandler engine);
    // Runs a source text; load errors are logged, run errors are not.
    bool RunString(const char* text);

    // What one plug-in may offer: the engine's own native table holds some 1600 functions, and a
    // count past these is refused rather than trusted with memory.
    static constexpr uint32 kMaxPluginPackages = 256;
    static constexpr uint32 kMaxPluginFunctions = 4096;
    static constexpr uint32 kMaxPluginConstants = 4096;

    // Once per plug-in, false for null or again: its packages bound into Lua and its engine table,
    // when it has one, filled. False too when the plug-in throws while it is asked.
    bool RegisterPlugin(QelX::Plugin* plugin);
    // A Lua table per named package of the plug-in, a wrapper per function and its constants as
    // fields (strings, numbers, else nil); false without a Lua state, and nothing bound when the
    // plug-in throws while it describes its packages or answers a count past its bound.
    bool RegisterPluginPackages(QelX::Plugin* plugin);
    // Every registered plug-in's packages again, after the Lua state was rebuilt.
    bool RegisterAllPluginPackages();
    // The plug-ins stay; their functions and constants are forgotten, indices restarting at 0.
    void ForgetPluginFunctions();
    // Empties the plug-in lists and keeps their storage.
    void ForgetPlugins();
    // One plug-in whose registration failed: its functions stay bound but call nothing, so that no
    // script reaches code about to be unloaded.
    void ForgetPlugin(QelX::Plugin* plugin);
    [[nodiscard]] uint32 GetPluginFunctionCount() const { return aPluginFunctions.GetCount(); }
    // The plug-in function at `index` of the list called with the Lua arguments after the first
    // `skipped`; the number of results pushed, none for an index past the list or a null callback.
    int CallPluginFunction(lua_State* state, uint32 index, int skipped) const;
    [[nodiscard]] uint32 GetPluginCount() const { return aPlugins.GetCount(); }
    [[nodiscard]] QelX::Plugin* GetPluginAt(uint32 index) const { return index < aPlugins.GetCount() ? aPlugins[index] : nullptr; }

private:
    struct RegisteredModel
    {
        AIModel* pModel;
        // The class table, held in the registry so that calls need not walk the globals.
        int iClassRef;
        // Its address, to tell whether "this" holds it already.
        const void* pClass;
    };

    struct ClassBuild;

    // Inline: a call looks its model up several times, and it is nearly always the last one found.
    [[nodiscard]] uint32 FindModel(const AIModel* model, bool& found) const
    {
        found = iLastModelIndex < aModels.GetCount() && aModels[iLastModelIndex].pModel == model;
        return found ? iLastModelIndex : SearchModel(model, found);
    }
    [[nodiscard]] uint32 SearchModel(const AIModel* model, bool& found) const;
    // `GetCurrent` past its shortcut: asks the kernel's hook and remembers a runtime found.
    static AIRuntime* FindCurrent(Game* game, const KernelHooks& hooks);
    // `EnterCode`, `LeaveCode` and `EndCall`, forced inline into the handler road.
    [[gnu::always_inline]] bool EnterRunning(AIInstance* instance);
    [[gnu::always_inline]] void LeaveRunning();
    [[gnu::always_inline]] void EndOutermostCall();
    // `CallInstanceFunction`, forced inline into its two faces.
    [[gnu::always_inline]] int CallInstanceCode(AIInstance* instance, const char* function, uint32 functionLength, uint32 argumentCount,
                                                const AIVariable* arguments, EngineHandler engine, bool keepResults);
    // The function call of `CallInstanceFunction` once the instance runs, its model registered.
    [[gnu::always_inline]] int CallRunningInstance(AIInstance* instance, const RegisteredModel* model, const char* function, uint32 functionLength,
                                                   uint32 argumentCount, const AIVariable* arguments, EngineHandler engine, bool keepResults);
    // Builds a class in Lua, run protected; its light userdata argument is a `ClassBuild`.
    static int BuildClass(lua_State* state) noexcept;
    // Compiles and runs one member's source text into the class at `classIndex`; with a folder (its table at
    // `folderIndex`, else 0) the code runs in the folder's table and the class's functions see the
    // globals again afterwards.
    bool LoadCompiledChunk(Script* script, int folderIndex, int classIndex);
    // The kernel holds the chunk that failed last; always false.
    static bool RecordFailedChunk(Script* script);
    void BindPackageMember(const ScriptAPIPackage* package, const char* name, const ScriptAPIFunction* function, const ScriptAPIConstant* constant);
    void PushArgument(const AIVariable& argument);
    // Makes the global "this" the model's class (nil for none) unless it holds it already, and leaves
    // the class pushed.
    [[gnu::always_inline]] void PushClassAsThis(const RegisteredModel* model);
    // Pushes the Lua string of a function name; the last name is kept interned, as handler calls
    // repeat it.
    void PushFunctionName(const char* function, uint32 length);
    void ForgetBindings();
    // The Lua face of every plug-in function; its upvalues are the runtime and the function's index.
    static int PluginFunctionWrapper(lua_State* state) noexcept;
    // The arguments pushed after the function at `called`, which is called protected with the message
    // handler at `handlerIndex`; the number of its results (0 when they are not kept), -1 when it
    // failed. Forced inline with the protected call: each handler call otherwise paid two more calls
    // of glue.
    [[gnu::always_inline]] int CallPushed(int handlerIndex, int called, uint32 argumentCount, const AIVariable* arguments, bool keepResults = true);
    // Logs the error value at `error`, which ended the function named at `name` of the class at
    // `classIndex`: the texts of run-time errors, built here from the function's chunk when the value
    // does not carry them (memory, native functions). Allocates nothing in Lua.
    void LogEndedCall(int classIndex, int name, int error);
    // `lua_pcall` of script code, within the budget.
    [[gnu::always_inline]] int ProtectedCall(int argumentCount, int resultCount, int handlerIndex);

    // What `GetCurrent` answered last, and for which game; forgotten with the runtime.
    static inline Game* pLastGame = nullptr;
    static inline AIRuntime* (*pfnLastHook)(Game*) = nullptr;
    static inline AIRuntime* pLastRuntime = nullptr;

    AIInstance* pCurrentInstance = nullptr;
    ScriptAPI* pScriptAPI = nullptr;
    AINativeAPI* pNativeAPI = nullptr;
    uint32 iStringPoolSize = kDefaultStringPoolSize;
    // The shared pool, found once.
    ScriptNativeStringPool* pStringPool = &ScriptNativeStringPool::GetShared();
    ScriptHandleTable oHandles;
    // Before the state, which counts against it until it closes.
    ScriptBudget oBudget;
    uint32 iSkippedCalls = 0;
    Array<AIInstance*, kMemoryTagAI> aDueInstances;
    Array<RegisteredModel, kMemoryTagAI> aModels;
    // Where the last search ended: one call looks its model up several times. The entries are unique
    // and sorted, so a matching entry is always the right one, however the list changed since.
    mutable uint32 iLastModelIndex = 0;
    StringHashTable<uint8, kMemoryTagAI> oRootNames;
    Array<QelX::Plugin*, kMemoryTagAI> aPlugins;
    // A function or constant of a plug-in with the plug-in that offered it, so that a plug-in is
    // forgotten without asking it again.
    template <typename Row>
    struct PluginRow
    {
        const Row* pRow;
        QelX::Plugin* pOwner;
    };
    // The plug-ins' functions and constants, filled when their packages are wrapped for scripts.
    Array<PluginRow<QelX::AIFunction>, kMemoryTagAI> aPluginFunctions;
    Array<PluginRow<QelX::AIConstant>, kMemoryTagAI> aPluginConstants;
    // What is present in Lua already, kept sorted by address.
    Array<const void*, kMemoryTagAI> aBoundPackages;
    Array<const void*, kMemoryTagAI> aBoundFunctions;
    Array<const void*, kMemoryTagAI> aBoundConstants;
    lua_State* pState = nullptr;
    int iMessageHandlerRef = 0;
    // The interned key "this", held in the registry.
    int iThisKeyRef = 0;
    // The engine handlers' names, interned and held in the registry.
    int aEngineNameRefs[uint32(EngineHandler::kCount)] = {};
    // The function names called last, held in the registry and their texts compared here rather
    // than hashed again by Lua: a handler that sends to another at once alternates two names.
    struct FunctionName
    {
        String sText;
        int iRef = 0;
    };
    static constexpr uint32 kFunctionNameCount = 4;
    FunctionName aFunctionNames[kFunctionNameCount];
    uint32 iNextFunctionName = 0;
};
}
