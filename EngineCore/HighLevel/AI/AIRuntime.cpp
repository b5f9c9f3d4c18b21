#include "EngineCore/HighLevel/AI/AIRuntime.h"

#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIValueHandles.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/AIVariableAccess.h"
#include "EngineCore/HighLevel/Scripting/Script.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPI.h"
#include "EngineCore/HighLevel/Scripting/ScriptLuaChunk.h"
#include "EngineCore/HighLevel/Scripting/ScriptLuaErrors.h"
#include "EngineCore/HighLevel/Scripting/ScriptLuaState.h"
#include "EngineCore/HighLevel/Scripting/ScriptNativeStringPool.h"
#include "EngineCore/HighLevel/Scripting/ScriptValues.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/SameChars.h"

#include <algorithm>
#include <cstring>
#include <iterator>

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
}

namespace Quorin::EngineCore
{
namespace
{
constexpr int kAllArguments = -1;
// Unforced collections run past this share of the memory budget.
constexpr float kCollectRatio = 0.95f;

// A class member that forwards its call to a function of the "ai" package, with a fixed first
// argument (upvalue 2, when `First`) and the caller's arguments (all of them, or exactly `Limit`). A C
// function without upvalues runs on this member's own frame: a second call bracket would cost about
// as much as the member's work ("this.getObject" runs in most handlers). The limit and the presence
// of the first argument are compiled in: accessors run several times per handler, and every Lua
// call spared counts.
//
// The package's function is found on the member's first call and kept in upvalue 3: no global and
// table lookups per call. When it is a plain C function its code is kept in upvalue 4 as well, so
// later calls go straight to it. Otherwise the function is left pushed, and null returned.
lua_CFunction FindForwarded(lua_State* state)
{
    lua_pushvalue(state, lua_upvalueindex(3));
    if (lua_isnil(state, -1))
    {
        lua_pop(state, 1);
        lua_getfield(state, LUA_GLOBALSINDEX, "ai");
        lua_pushvalue(state, lua_upvalueindex(1));
        lua_gettable(state, -2);
        lua_remove(state, -2);
        lua_pushvalue(state, -1);
        lua_replace(state, lua_upvalueindex(3));
    }
    lua_CFunction direct = lua_tocfunction(state, -1);
    if (direct && lua_getupvalue(state, -1, 1))
    {
        lua_pop(state, 1);
        return nullptr;
    }
    if (!direct)
        return nullptr;
    lua_pop(state, 1);
    lua_pushlightuserdata(state, reinterpret_cast<void*>(direct));
    lua_replace(state, lua_upvalueindex(4));
    return direct;
}

template <int Limit, bool First>
int ForwardToAI(lua_State* state) noexcept
{
    if constexpr (Limit != kAllArguments)
        lua_settop(state, Limit);
    // A fixed limit is the count itself: no call to ask for it.
    const int count = (Limit != kAllArguments ? Limit : lua_gettop(state)) + (First ? 1 : 0);
    auto direct = reinterpret_cast<lua_CFunction>(lua_touserdata(state, lua_upvalueindex(4)));
    if (!direct && !(direct = FindForwarded(state)))
        lua_insert(state, 1);
    if constexpr (First)
    {
        lua_pushvalue(state, lua_upvalueindex(2));
        lua_insert(state, direct ? 1 : 2);
    }
    if (direct)
    {
        // The room Lua leaves every C function; a member that takes no argument and adds none only
        // shrank the stack, and has that room still.
        if constexpr (Limit != 0 || First)
            lua_checkstack(state, LUA_MINSTACK);
        return direct(state);
    }
    lua_call(state, count, LUA_MULTRET);
    return lua_gettop(state);
}

// The limits the class members use; any other is refused where the members are listed.
constexpr bool IsForwardedLimit(int limit) { return limit == kAllArguments || limit == 0 || limit == 2; }

template <bool First>
lua_CFunction SelectForwarder(int limit)
{
    switch (limit)
    {
    case 0: return &ForwardToAI<0, First>;
    case 2: return &ForwardToAI<2, First>;
    default: return &ForwardToAI<kAllArguments, First>;
    }
}

// A variable member: `ForwardToAI` with the variable's name first, until "ai.setget" is found to be
// the engine's own; from then on the variable is reached without passing its name through the stack
// again (each accessor runs several times per handler). Upvalue 5 keeps the variable's index in its
// model's declarations with their layout: an instance that mirrors that layout holds it at that
// index, with no name to look up. Any other instance (another model's, or one whose table no longer
// mirrors) finds it by name. Once "ai.setget" is known to be the engine's (it is found once and kept),
// the slot carries a mark saying so (above any index a model's table can hold), and the accessor
// reads one upvalue instead of two.
constexpr uint64 kSetGetFound = uint64(1) << 31;

int ForwardToVariable(lua_State* state) noexcept
{
    uint64 slot = uint64(reinterpret_cast<uintptr_t>(lua_touserdata(state, lua_upvalueindex(5))));
    if (!(slot & kSetGetFound))
    {
        if (lua_touserdata(state, lua_upvalueindex(4)) != reinterpret_cast<void*>(&ScriptClocked<&AIVariableAccess::SetGet>))
            return ForwardToAI<kAllArguments, true>(state);
        slot |= kSetGetFound;
        lua_pushlightuserdata(state, reinterpret_cast<void*>(uintptr_t(slot)));
        lua_replace(state, lua_upvalueindex(5));
    }
    slot &= ~kSetGetFound;
    AIInstance* instance = AIInstance::GetRunningInstance();
    if (AIVariable* variable = instance ? instance->GetMirroredVariable(uint32(slot >> 32), uint32(slot)) : nullptr)
    {
        // Most accessor calls read a number: pushed from here, one call less.
        if (variable->GetType() == AIVariable::kTypeNumber && lua_gettop(state) == 0)
        {
            ScriptValues::PushNumber(state, variable->GetNumberValue());
            return 1;
        }
        return AIVariableAccess::SetGetVariable(state, variable, 1);
    }
    size_t length = 0;
    const char* name = lua_tolstring(state, lua_upvalueindex(2), &length);
    return AIVariableAccess::SetGetNamed(state, name, uint32(length), 1);
}

// `extra` upvalues pushed already go after the four of every forwarder.
void PushForwarder(lua_State* state, const char* function, const char* first, lua_CFunction forwarder, int extra = 0)
{
    lua_pushstring(state, function);
    if (first)
        lua_pushstring(state, first);
    else
        lua_pushnil(state);
    lua_pushnil(state);
    lua_pushnil(state);
    for (int i = 0; i < extra; ++i)
        lua_pushvalue(state, -4 - extra);
    lua_pushcclosure(state, forwarder, 4 + extra);
    if (extra)
    {
        lua_replace(state, -1 - extra);
        lua_pop(state, extra - 1);
    }
}

void PushForwarder(lua_State* state, const char* function, const char* first, int limit)
{
    PushForwarder(state, function, first, first ? SelectForwarder<true>(limit) : SelectForwarder<false>(limit));
}

struct StandardFunction
{
    const char* pName;
    const char* pTarget;
    int iLimit;
};
constexpr StandardFunction kStandardFunctions[] = {{"getObject", "getLinkedObject", 0},
                                                   {"getUser", "getLinkedUser", 0},
                                                   {"sendEvent", "sendEvent", kAllArguments},
                                                   {"postEvent", "postEvent", kAllArguments},
                                                   {"postStateChange", "postStateChange", kAllArguments},
                                                   {"sendStateChange", "sendStateChange", kAllArguments},
                                                   {"setBaseVariable", "setBaseVariable", 2}};
static_assert(std::all_of(std::begin(kStandardFunctions), std::end(kStandardFunctions),
                          [](const StandardFunction& function) { return IsForwardedLimit(function.iLimit); }));

// Sorted sets of addresses.
uint32 LowerBound(const Array<const void*, kMemoryTagAI>& set, const void* item)
{
    uint32 lo = 0, hi = set.GetCount();
    while (lo < hi)
    {
        const uint32 mid = (lo + hi) / 2;
        if (set[mid] < item)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

bool ContainsSorted(const Array<const void*, kMemoryTagAI>& set, const void* item)
{
    const uint32 at = LowerBound(set, item);
    return at < set.GetCount() && set[at] == item;
}

void InsertSorted(Array<const void*, kMemoryTagAI>& set, const void* item)
{
    if (!ContainsSorted(set, item))
        set.InsertAt(LowerBound(set, item), item);
}

void PushConstant(lua_State* state, const ScriptAPIConstant& constant)
{
    if (constant.iType == ScriptAPIConstant::kTypeString)
        lua_pushstring(state, constant.pText ? constant.pText : "");
    else if (constant.iType == ScriptAPIConstant::kTypeNumber)
        ScriptValues::PushNumber(state, constant.fValue);
    else
        lua_pushnil(state);
}
}

struct AIRuntime::ClassBuild
{
    AIRuntime* pRuntime;
    AIModel* pModel;
    const char* pRoot;
    bool bRootKnown;
    int iClassRef = LUA_NOREF;
    const void* pClass = nullptr;
};

AIRuntime::AIRuntime()
{
    aModels.Reserve(64);
    oHandles.SetReleaseFunction(&AIValueHandles::ReleaseOwned);
    Reinitialize();
}

AIRuntime::~AIRuntime()
{
    if (pLastRuntime == this)
    {
        pLastGame = nullptr;
        pLastRuntime = nullptr;
    }
    for (uint32 i = 0; i < aDueInstances.GetCount(); ++i)
        aDueInstances[i]->pDueRuntime = nullptr;
    UnregisterAllAIModels();
    ForgetBindings();
    ForgetPlugins();
    if (ScriptHandleTable::GetCurrent() == &oHandles)
        ScriptHandleTable::SetCurrent(nullptr);
    oHandles.Clear();
    ScriptLuaState::Close(pState);
}

AIRuntime* AIRuntime::FindCurrent(Game* game, const KernelHooks& hooks)
{
    AIRuntime* runtime = game && hooks.pfnGetAIRuntime ? hooks.pfnGetAIRuntime(game) : nullptr;
    if (runtime)
    {
        pLastGame = game;
        pfnLastHook = hooks.pfnGetAIRuntime;
        pLastRuntime = runtime;
    }
    return runtime;
}

AIRuntime* AIRuntime::GetFirst()
{
    Kernel* kernel = Kernel::GetInstance();
    const KernelHooks& hooks = kernel->GetHooks();
    GameFactory* factory = kernel->GetGameFactory();
    if (!factory || !hooks.pfnGetGameCount || !hooks.pfnGetGameAt || !hooks.pfnGetAIRuntime || hooks.pfnGetGameCount(factory) == 0)
        return nullptr;
    Game* game = hooks.pfnGetGameAt(factory, 0);
    return game ? hooks.pfnGetAIRuntime(game) : nullptr;
}

// Life cycle ------------------------------------------------------------------------------------

void AIRuntime::SetScriptAPI(ScriptAPI* scriptAPI)
{
    pScriptAPI = scriptAPI;
    if (!pScriptAPI)
        return;
    aBoundPackages.Reserve(aBoundPackages.GetCount() + 64);
    aBoundFunctions.Reserve(aBoundFunctions.GetCount() + 512);
    aBoundConstants.Reserve(aBoundConstants.GetCount() + 256);
    if (pScriptAPI->GetPackageCount())
        RegisterScriptAPIPackage(pScriptAPI->GetPackageAt(0));
}

bool AIRuntime::Reinitialize()
{
    UnregisterAllAIModels();
    ForgetBindings();
    if (!ResetLuaState())
        return false;
    SetScriptAPI(pScriptAPI);
    RegisterAllPluginPackages();
    Log::Message(LogCategory::kDebug, "Registered scripting packages");
    ReserveStringPool();
    CollectGarbage(true);
    return true;
}

void AIRuntime::ForgetBindings()
{
    aBoundPackages.RemoveAll(false);
    aBoundFunctions.RemoveAll(false);
    aBoundConstants.RemoveAll(false);
    ForgetPluginFunctions();
}

bool AIRuntime::ResetLuaState()
{
    if (pState)
    {
        CollectGarbage(true);
        ScriptLuaState::Close(pState);
    }
    pState = ScriptLuaState::Open(&oBudget);
    if (!pState)
        return false;
    ScriptLuaErrors::PushMessageHandler(pState);
    iMessageHandlerRef = luaL_ref(pState, LUA_REGISTRYINDEX);
    lua_pushliteral(pState, "this");
    iThisKeyRef = luaL_ref(pState, LUA_REGISTRYINDEX);
    for (uint32 i = 0; i < uint32(EngineHandler::kCount); ++i)
    {
        lua_pushlstring(pState, kEngineHandlerNames[i].pText, kEngineHandlerNames[i].iLength);
        aEngineNameRefs[i] = luaL_ref(pState, LUA_REGISTRYINDEX);
    }
    for (FunctionName& name : aFunctionNames)
    {
        lua_pushliteral(pState, "");
        name.iRef = luaL_ref(pState, LUA_REGISTRYINDEX);
        name.sText.Empty();
    }
    Log::Message(LogCategory::kDebug, "Reinitialized Lua");
    return true;
}

void AIRuntime::BeginFrame()
{
    oBudget.BeginFrame();
    iSkippedCalls = 0;
}

void AIRuntime::EndFrame()
{
    oBudget.EndFrame();
    if (iSkippedCalls)
        Log::WarningF(LogCategory::kScripting, "Instruction budget spent for this frame : %u handler calls skipped", iSkippedCalls);
}

void AIRuntime::ForgetDueInstance(AIInstance* instance)
{
    const uint32 index = aDueInstances.Find(instance);
    if (index < aDueInstances.GetCount())
        aDueInstances.RemoveAt(index);
}

void AIRuntime::RunDueInstances()
{
    // Taken off the list before its calls run: they may list others, or end the frame's budget.
    while (aDueInstances.GetCount() && !oBudget.IsSpent())
    {
        AIInstance* instance = aDueInstances[0];
        aDueInstances.RemoveAt(0);
        instance->pDueRuntime = nullptr;
        if (!instance->RunDue() && aDueInstances.InsertAt(0, instance))
            instance->pDueRuntime = this;
    }
}

void AIRuntime::CollectGarbage(bool force)
{
    if (pState && (force || oBudget.GetUseRatio() > kCollectRatio))
        lua_gc(pState, LUA_GCCOLLECT, 0);
}

uint32 AIRuntime::GetGCCount() const { return pState ? uint32(lua_gc(pState, LUA_GCCOUNT, 0)) : 0; }

uint64 AIRuntime::AddHandle(uint8 kind, void* value, bool owns) { return oHandles.AddHandle(kind, value, owns); }

void AIRuntime::EndCall() { EndOutermostCall(); }

inline void AIRuntime::EndOutermostCall()
{
    if (pState)
        lua_settop(pState, 0);
    pCurrentInstance = nullptr;
    ClearHandles();
}

bool AIRuntime::EnterCode(AIInstance* instance) { return EnterRunning(instance); }

void AIRuntime::LeaveCode() { LeaveRunning(); }

inline bool AIRuntime::EnterRunning(AIInstance* instance)
{
    if (AIInstance::IsRunningStackEmpty() && !ReserveStringPool())
        return false;
    return AIInstance::PushRunningEntry(instance);
}

inline void AIRuntime::LeaveRunning()
{
    if (AIInstance* outer = AIInstance::PopRunningEntry())
        SetCurrentInstance(outer);
    else
        EndOutermostCall();
}

// Models ----------------------------------------------------------------------------------------

uint32 AIRuntime::SearchModel(const AIModel* model, bool& found) const
{
    uint32 lo = 0, hi = aModels.GetCount();
    while (lo < hi)
    {
        const uint32 mid = (lo + hi) / 2;
        if (aModels[mid].pModel < model)
            lo = mid + 1;
        else
            hi = mid;
    }
    found = lo < aModels.GetCount() && aModels[lo].pModel == model;
    if (found)
        iLastModelIndex = lo;
    return lo;
}

bool AIRuntime::RegisterAIModel(AIModel* model)
{
    if (!pState || !model || !RegisterAIModelAPIDependencies(model))
        return false;
    if (model->GetShortName().IsEmpty())
        model->SplitName();
    const String& shortName = model->GetShortName();
    if (shortName.IsEmpty() || (shortName[0] >= '0' && shortName[0] <= '9'))
        return false;
    String path;
    if (model->GetFolders().GetCount())
        (path = model->GetFolders()[0]) += ".";
    path += shortName;
    bool found = false;
    const uint32 index = FindModel(model, found);
    if (found)
    {
        Log::WarningF(LogCategory::kScripting, "Failed registering AIModel '%s'", path.GetBuffer());
        return false;
    }
    const String& root = model->GetFolders().GetCount() ? model->GetFolders()[0] : shortName;
    ClassBuild build{this, model, root.GetBuffer(), oRootNames.Contains(root)};
    if (lua_cpcall(pState, &BuildClass, &build) != 0)
    {
        Log::WarningF(LogCategory::kScripting, "%s", lua_tostring(pState, -1));
        lua_pop(pState, 1);
        return false;
    }
    if (!build.bRootKnown)
        oRootNames.Add(root, 0);
    CollectGarbage(true);
    if (!aModels.InsertAt(index, {model, build.iClassRef, build.pClass}))
    {
        luaL_unref(pState, LUA_REGISTRYINDEX, build.iClassRef);
        return false;
    }
    model->AddRef();
    Log::MessageF(LogCategory::kDebug, "Registered AIModel '%s'", path.GetBuffer());
    return true;
}

int AIRuntime::BuildClass(lua_State* state) noexcept
{
    ClassBuild& build = *static_cast<ClassBuild*>(lua_touserdata(state, 1));
    AIModel& model = *build.pModel;
    lua_settop(state, 0);
    if (build.bRootKnown)
        ScriptLuaState::BindPackage(state, build.pRoot);
    else
    {
        lua_newtable(state);
        lua_pushvalue(state, -1);
        lua_setfield(state, LUA_GLOBALSINDEX, build.pRoot);
    }
    int folderIndex = 0;
    if (model.GetFolders().GetCount())
    {
        folderIndex = 1;
        lua_newtable(state);
        lua_pushvalue(state, -1);
        lua_setfield(state, folderIndex, model.GetShortName().GetBuffer());
    }
    const int classIndex = lua_gettop(state);

    const AIModel::VariableTable& variables = model.GetVariables();
    for (uint32 i = 0; i < variables.GetCount(); ++i)
    {
        const uint64 slot = uint64(model.GetVariableLayout()) << 32 | i;
        lua_pushlightuserdata(state, reinterpret_cast<void*>(uintptr_t(slot)));
        PushForwarder(state, "setget", variables.GetKeyAt(i).GetBuffer(), &ForwardToVariable, 1);
        lua_setfield(state, classIndex, variables.GetKeyAt(i).GetBuffer());
    }
    for (const StandardFunction& function : kStandardFunctions)
    {
        PushForwarder(state, function.pTarget, nullptr, function.iLimit);
        lua_setfield(state, classIndex, function.pName);
    }
    AIRuntime& runtime = *build.pRuntime;
    const AIModel::FunctionTable& functions = model.GetFunctions();
    for (uint32 i = 0; i < functions.GetCount(); ++i)
        if (functions.GetAt(i).pScript)
            runtime.LoadCompiledChunk(functions.GetAt(i).pScript, folderIndex, classIndex);
    const AIModel::StateTable& states = model.GetStates();
    for (uint32 i = 0; i < states.GetCount(); ++i)
    {
        for (Script* script : states.GetAt(i).apScripts)
            if (script)
                runtime.LoadCompiledChunk(script, folderIndex, classIndex);
        PushForwarder(state, "sendStateChange", states.GetKeyAt(i).GetBuffer(), kAllArguments);
        lua_setfield(state, classIndex, states.GetKeyAt(i).GetBuffer());
    }
    const AIModel::HandlerTable& handlers = model.GetHandlers();
    for (uint32 i = 0; i < handlers.GetCount(); ++i)
        if (handlers.GetAt(i).pScript)
            runtime.LoadCompiledChunk(handlers.GetAt(i).pScript, folderIndex, classIndex);
    lua_pushvalue(state, classIndex);
    build.iClassRef = luaL_ref(state, LUA_REGISTRYINDEX);
    build.pClass = lua_topointer(state, classIndex);
    lua_settop(state, 0);
    return 0;
}

bool AIRuntime::LoadCompiledChunk(Script* script, int folderIndex, int classIndex)
{
    const String& text = script->GetText();
    const char* name = script->GetName().GetBuffer();
    // Lua does not check compiled chunks: one patched instruction reads memory. Game code is compiled
    // here from its text, and a member that carries only compiled code gets none.
    if (text.IsEmpty())
    {
        if (script->GetChunk().GetDataSize())
            Log::WarningF(LogCategory::kScripting, "Refused script '%s': compiled code without its source text is not loaded", name);
        return RecordFailedChunk(script);
    }
    if (ScriptLuaChunk::LoadText(pState, text.GetBuffer(), text.GetCharCount(), name) != 0)
    {
        Log::Warning(LogCategory::kScripting, "LUA Error ! Unable to load buffer");
        Log::WarningF(LogCategory::kScripting, "%s", lua_tostring(pState, -1));
        lua_pop(pState, 1);
        return RecordFailedChunk(script);
    }
    if (folderIndex)
    {
        lua_pushvalue(pState, folderIndex);
        lua_setfenv(pState, -2);
    }
    lua_rawgeti(pState, LUA_REGISTRYINDEX, iMessageHandlerRef);
    lua_insert(pState, -2);
    const bool ran = ProtectedCall(0, 0, -2) == 0;
    if (!ran)
        Log::WarningF(LogCategory::kScripting, "%s", lua_tostring(pState, -1));
    lua_pop(pState, ran ? 1 : 2);
    if (folderIndex)
    {
        lua_pushnil(pState);
        while (lua_next(pState, classIndex))
        {
            if (lua_isfunction(pState, -1))
            {
                lua_pushvalue(pState, LUA_GLOBALSINDEX);
                lua_setfenv(pState, -2);
            }
            lua_pop(pState, 1);
        }
    }
    return ran || RecordFailedChunk(script);
}

bool AIRuntime::RecordFailedChunk(Script* script)
{
    // Held until the next failure or the kernel's shutdown.
    Kernel::GetInstance()->SetFailedScript(script);
    return false;
}

void AIRuntime::UnregisterAIModel(AIModel* model)
{
    bool found = false;
    const uint32 index = FindModel(model, found);
    if (!found)
        return;
    if (pState)
        luaL_unref(pState, LUA_REGISTRYINDEX, aModels[index].iClassRef);
    aModels.RemoveAt(index);
    Log::MessageF(LogCategory::kDebug, "Unregistered AIModel '%s'", model->GetName().GetBuffer());
    model->Release();
}

void AIRuntime::UnregisterAllAIModels()
{
    while (aModels.GetCount())
        UnregisterAIModel(aModels[0].pModel);
    oRootNames.RemoveAll();
    Log::Message(LogCategory::kDebug, "Unregistered all AIModels");
}

// Packages --------------------------------------------------------------------------------------

void AIRuntime::BindPackageMember(const ScriptAPIPackage* package, const char* name, const ScriptAPIFunction* function,
                                  const ScriptAPIConstant* constant)
{
    ScriptLuaState::BindPackage(pState, package->GetName());
    InsertSorted(aBoundPackages, package);
    if (function)
    {
        if (function->pCallback)
            lua_pushcfunction(pState, function->pCallback);
        else
            lua_pushnil(pState);
        InsertSorted(aBoundFunctions, function);
    }
    else
    {
        PushConstant(pState, *constant);
        InsertSorted(aBoundConstants, constant);
    }
    lua_setfield(pState, -2, name);
    lua_pop(pState, 1);
}

bool AIRuntime::RegisterScriptAPIPackage(const ScriptAPIPackage* package)
{
    if (!pState || !package)
        return false;
    for (const ScriptAPIPackageList& list : kScriptAPIPackageLists)
        for (uint32 i = 0, n = (package->*list.pfnFunctionCount)(); i < n; ++i)
            if (const ScriptAPIFunction* function = (package->*list.pfnFunctionAt)(i); function->pName)
                BindPackageMember(package, function->pName, function, nullptr);
    for (const ScriptAPIPackageList& list : kScriptAPIPackageLists)
        for (uint32 i = 0, n = (package->*list.pfnConstantCount)(); i < n; ++i)
            if (const ScriptAPIConstant* constant = (package->*list.pfnConstantAt)(i); constant->pName)
                BindPackageMember(package, constant->pName, nullptr, constant);
    // The package exists in Lua even when it has no member yet.
    ScriptLuaState::BindPackage(pState, package->GetName());
    lua_pop(pState, 1);
    InsertSorted(aBoundPackages, package);
    CollectGarbage(true);
    return true;
}

bool AIRuntime::RegisterAIModelAPIDependencies(AIModel* model)
{
    if (!pState || !pScriptAPI || !model || !model->BuildAPIDependencies(pScriptAPI))
        return false;
    const auto& functions = model->GetAPIFunctionsDependencies();
    for (uint32 i = 0; i < functions.GetCount(); ++i)
    {
        const AIModel::APIFunctionsDependency& dependency = functions.GetAt(i);
        if (dependency.pFunction->pName && !ContainsSorted(aBoundFunctions, dependency.pFunction))
            BindPackageMember(dependency.pPackage, dependency.pFunction->pName, dependency.pFunction, nullptr);
    }
    const auto& constants = model->GetAPIConstantsDependencies();
    for (uint32 i = 0; i < constants.GetCount(); ++i)
    {
        const AIModel::APIConstantsDependency& dependency = constants.GetAt(i);
        if (dependency.pConstant->pName && !ContainsSorted(aBoundConstants, dependency.pConstant))
            BindPackageMember(dependency.pPackage, dependency.pConstant->pName, nullptr, dependency.pConstant);
    }
    CollectGarbage(true);
    return true;
}

// Calls -----------------------------------------------------------------------------------------

void AIRuntime::SetCurrentInstance(AIInstance* instance)
{
    pCurrentInstance = instance;
    if (!instance || !pState)
        return;
    bool found = false;
    const uint32 index = FindModel(instance->GetModel(), found);
    PushClassAsThis(found ? &aModels[index] : nullptr);
    lua_pop(pState, 1);
}

inline void AIRuntime::PushClassAsThis(const RegisteredModel* model)
{
    // Calls in a row mostly run one class: a raw read spares rewriting the global, and still sees
    // what a script may have assigned to "this" itself.
    lua_rawgeti(pState, LUA_REGISTRYINDEX, iThisKeyRef);
    lua_rawget(pState, LUA_GLOBALSINDEX);
    // The class is alive in the registry: nothing else has its address, so what "this" holds is
    // then the class itself.
    const bool current = model ? lua_topointer(pState, -1) == model->pClass : lua_isnil(pState, -1);
    if (current)
        return;
    lua_pop(pState, 1);
    if (model)
        lua_rawgeti(pState, LUA_REGISTRYINDEX, model->iClassRef);
    else
        lua_pushnil(pState);
    lua_rawgeti(pState, LUA_REGISTRYINDEX, iThisKeyRef);
    lua_pushvalue(pState, -2);
    lua_rawset(pState, LUA_GLOBALSINDEX);
}

void AIRuntime::PushFunctionName(const char* function, uint32 length)
{
    for (const FunctionName& name : aFunctionNames)
        if (HasSameChars(name.sText, function, length))
        {
            lua_rawgeti(pState, LUA_REGISTRYINDEX, name.iRef);
            return;
        }
    FunctionName& name = aFunctionNames[iNextFunctionName];
    iNextFunctionName = (iNextFunctionName + 1) % kFunctionNameCount;
    lua_pushlstring(pState, function, length);
    lua_pushvalue(pState, -1);
    lua_rawseti(pState, LUA_REGISTRYINDEX, name.iRef);
    name.sText.Assign(function, length + 1);
}

void AIRuntime::PushArgument(const AIVariable& argument)
{
    switch (argument.GetType())
    {
    case AIVariable::kTypeNumber: ScriptValues::PushNumber(pState, argument.GetNumberValue()); break;
    case AIVariable::kTypeString: ScriptValues::PushString(pState, argument.GetStringValue().GetBuffer(), argument.GetStringValue().GetCharCount()); break;
    case AIVariable::kTypeBoolean: lua_pushboolean(pState, argument.GetBooleanValue()); break;
    case AIVariable::kTypeObject:
        if (const uint64 handle = AddHandle(ScriptHandleTable::kKindObject, argument.GetObjectValue()))
            lua_pushlightuserdata(pState, reinterpret_cast<void*>(uintptr_t(handle)));
        else
            lua_pushnil(pState);
        break;
    default: lua_pushnil(pState); break;
    }
}

int AIRuntime::CallFunction(const AIModel* model, const char* function, uint32 argumentCount, const AIVariable* arguments)
{
    return function ? CallFunction(model, function, uint32(std::strlen(function)), argumentCount, arguments) : -1;
}

int AIRuntime::CallFunction(const AIModel* model, const char* function, uint32 functionLength, uint32 argumentCount, const AIVariable* arguments)
{
    if (!pState || !function)
        return -1;
    const int base = lua_gettop(pState);
    // Lua leaves LUA_MINSTACK free slots above the base of the running frame: most calls fit there.
    if (base + int(argumentCount) + 4 > LUA_MINSTACK && !lua_checkstack(pState, int(argumentCount) + 4))
        return -1;
    lua_rawgeti(pState, LUA_REGISTRYINDEX, iMessageHandlerRef);
    if (model)
    {
        bool found = false;
        const uint32 index = FindModel(model, found);
        if (!found)
        {
            lua_settop(pState, base);
            return -1;
        }
        // The class stays below the function until the call ends: cheaper than taking it out.
        lua_rawgeti(pState, LUA_REGISTRYINDEX, aModels[index].iClassRef);
        PushFunctionName(function, functionLength);
        lua_rawget(pState, -2);
    }
    else
    {
        PushFunctionName(function, functionLength);
        lua_gettable(pState, LUA_GLOBALSINDEX);
    }
    // The message handler, the class when there is one, then the function.
    return CallPushed(base + 1, base + (model ? 3 : 2), argumentCount, arguments);
}

inline int AIRuntime::CallPushed(int handlerIndex, int called, uint32 argumentCount, const AIVariable* arguments, bool keepResults)
{
    // A call left unmade: it would only be stopped at the hook's first look.
    const auto skip = [this, handlerIndex] {
        lua_settop(pState, handlerIndex - 1);
        ++iSkippedCalls;
        return kSkippedCall;
    };
    if (oBudget.IsSpent())
        return skip();
    // Each text pushed is compared with every text of its length that Lua hashes alike: between an
    // event's arguments the clock is looked at too (the calls that wait for a frame with budget left
    // take none).
    for (uint32 i = 0; i < argumentCount; ++i)
    {
        if (i && oBudget.IsLate())
            return skip();
        PushArgument(arguments[i]);
    }
    if (ProtectedCall(int(argumentCount), keepResults ? LUA_MULTRET : 0, handlerIndex) != 0)
        return -1;
    return keepResults ? lua_gettop(pState) - called + 1 : 0;
}

int AIRuntime::CallInstanceFunction(AIInstance* instance, const char* function, uint32 functionLength, uint32 argumentCount,
                                    const AIVariable* arguments, EngineHandler engine, bool keepResults)
{
    return CallInstanceCode(instance, function, functionLength, argumentCount, arguments, engine, keepResults);
}

int AIRuntime::CallEngineHandler(AIInstance* instance, EngineHandler engine)
{
    const EngineHandlerName& name = kEngineHandlerNames[uint32(engine)];
    return CallInstanceCode(instance, name.pText, name.iLength, 0, nullptr, engine, false);
}

inline int AIRuntime::CallInstanceCode(AIInstance* instance, const char* function, uint32 functionLength, uint32 argumentCount,
                                       const AIVariable* arguments, EngineHandler engine, bool keepResults)
{
    // Script code needs its class before "this" can name it; the class is built outside the call.
    AIModel* model = instance->GetModel();
    bool found = false;
    uint32 index = FindModel(model, found);
    if (!found)
    {
        RegisterAIModel(model);
        index = FindModel(model, found);
    }
    if (!EnterRunning(instance))
        return -1;
    int results = -1;
    if (found && pState && function)
        results = CallRunningInstance(instance, &aModels[index], function, functionLength, argumentCount, arguments, engine, keepResults);
    else
        SetCurrentInstance(instance);
    LeaveRunning();
    return results;
}

inline int AIRuntime::CallRunningInstance(AIInstance* instance, const RegisteredModel* model, const char* function, uint32 functionLength,
                                          uint32 argumentCount, const AIVariable* arguments, EngineHandler engine, bool keepResults)
{
    pCurrentInstance = instance;
    const int base = lua_gettop(pState);
    // The message handler, the class, then the function and its arguments.
    const int called = base + 3;
    // Lua leaves LUA_MINSTACK free slots above the base of the running frame: most calls fit there.
    if (called + int(argumentCount) + 3 > LUA_MINSTACK && !lua_checkstack(pState, int(argumentCount) + 5))
    {
        SetCurrentInstance(instance);
        return -1;
    }
    lua_rawgeti(pState, LUA_REGISTRYINDEX, iMessageHandlerRef);
    PushClassAsThis(model);
    const bool known = engine < EngineHandler::kCount;
    if (known)
        lua_rawgeti(pState, LUA_REGISTRYINDEX, aEngineNameRefs[uint32(engine)]);
    else
    {
        // Another name stays below the function: an error that ends the call is logged with it. An
        // engine handler's name is pushed again from the registry only then.
        PushFunctionName(function, functionLength);
        lua_pushvalue(pState, -1);
    }
    lua_rawget(pState, base + 2);
    // What is left below the results is cleared with the outermost call, as the handler and the
    // class are: results come off the top.
    const int results = CallPushed(base + 1, known ? called : called + 1, argumentCount, arguments, keepResults);
    if (results < 0 && results != kSkippedCall)
    {
        if (known)
            lua_rawgeti(pState, LUA_REGISTRYINDEX, aEngineNameRefs[uint32(engine)]);
        LogEndedCall(base + 2, known ? lua_gettop(pState) : base + 3, known ? -2 : -1);
    }
    return results;
}

void AIRuntime::LogEndedCall(int classIndex, int name, int error)
{
    static constexpr uint32 kTextSize = 1024;
    // Texts only: converting a number would allocate, which a budget spent can refuse.
    const char* message = lua_type(pState, error) == LUA_TSTRING ? lua_tostring(pState, error) : "error object is not a string";
    for (const char* form : {"[Handler] ", "[Function] ", "[State] "})
        if (std::strncmp(message, form, std::strlen(form)) == 0)
        {
            Log::WarningF(LogCategory::kScripting, "%s", message);
            return;
        }
    lua_pushvalue(pState, name);
    lua_rawget(pState, classIndex);
    lua_Debug frame;
    if (lua_type(pState, -1) != LUA_TFUNCTION || !lua_getinfo(pState, ">S", &frame))
    {
        lua_pop(pState, 1);
        Log::WarningF(LogCategory::kScripting, "%s", message);
        return;
    }
    char text[kTextSize];
    ScriptLuaErrors::FormatText(frame.source, frame.linedefined, message, text, sizeof text);
    Log::WarningF(LogCategory::kScripting, "%s", text);
}

bool AIRuntime::RunString(const char* text)
{
    if (!pState)
        return false;
    if (!text || !*text)
        return true;
    if (ScriptLuaChunk::LoadText(pState, text, uint32(std::strlen(text)), nullptr) != 0)
    {
        Log::WarningF(LogCategory::kScripting, "%s", lua_tostring(pState, -1));
        lua_pop(pState, 1);
        return false;
    }
    lua_rawgeti(pState, LUA_REGISTRYINDEX, iMessageHandlerRef);
    lua_insert(pState, -2);
    return ProtectedCall(0, LUA_MULTRET, lua_gettop(pState) - 1) == 0;
}

inline int AIRuntime::ProtectedCall(int argumentCount, int resultCount, int handlerIndex)
{
    oBudget.Enter();
    const int status = lua_pcall(pState, argumentCount, resultCount, handlerIndex);
    oBudget.Leave();
    return status;
}
}
