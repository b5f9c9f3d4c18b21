// A handler call through the engine (the running-instance bracket, the string pool and handle table
// of an outermost call, "this", the class and the arguments as engine values) against a bare
// `lua_pcall` of the same Lua function with the same arguments, in the same state and run. The
// difference is the engine's cost per call.
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/AIScriptAPI.h"
#include "EngineCore/HighLevel/Scripting/Script.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"

#include <benchmark/benchmark.h>

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
}

namespace
{
using namespace Quorin::EngineCore;

AIRuntime* gRuntime = nullptr;

// One runtime with one model whose handler returns its first argument.
struct Fixture
{
    Fixture()
    {
        Log::SetEnabled(false);
        Kernel* kernel = Kernel::GetInstance();
        KernelHooks hooks = kernel->GetHooks();
        hooks.pfnGetAIRuntime = [](Game*) { return gRuntime; };
        kernel->SetHooks(hooks);
        kernel->SetCurrentGame(reinterpret_cast<Game*>(&oAPI));
        gRuntime = &oRuntime;
        oRuntime.SetScriptAPI(&oAPI);

        Resource* resource = nullptr;
        Script::Create(resource);
        Script* script = static_cast<Script*>(resource);
        script->SetName("Bench_Handler_onHit");
        script->SetText("function Bench.onHit ( a, b )\n  return a\nend\n");
        AIModel::Create(resource);
        pModel = static_cast<AIModel*>(resource);
        pModel->SetName("Bench");
        pModel->AddScriptHandler("onHit", script, AIHandler::kFlagUser);
        script->Release();
        oRuntime.RegisterAIModel(pModel);
        pInstance = QUORIN_NEW(AIInstance, kMemoryTagAI, pModel, nullptr);
        aArguments[0].SetNumberValue(3.0f);
        aArguments[1].SetStringValue("hit");
    }
    ~Fixture()
    {
        Memory::Delete(pInstance, kMemoryTagAI);
        pModel->Release();
        Kernel::GetInstance()->SetCurrentGame(nullptr);
    }

    AIScriptAPI oAPI;
    AIRuntime oRuntime;
    AIModel* pModel = nullptr;
    AIInstance* pInstance = nullptr;
    AIVariable aArguments[2];
    const String sName{"onHit"};
};

Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

void BM_BareProtectedCall(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    lua_State* lua = fixture.oRuntime.GetLuaState();
    lua_getglobal(lua, "Bench");
    lua_getfield(lua, -1, "onHit");
    const int function = luaL_ref(lua, LUA_REGISTRYINDEX);
    lua_settop(lua, 0);
    for (auto _ : state)
    {
        lua_rawgeti(lua, LUA_REGISTRYINDEX, function);
        lua_pushnumber(lua, 3.0);
        lua_pushlstring(lua, "hit", 3);
        benchmark::DoNotOptimize(lua_pcall(lua, 2, LUA_MULTRET, 0));
        lua_settop(lua, 0);
    }
    luaL_unref(lua, LUA_REGISTRYINDEX, function);
}
BENCHMARK(BM_BareProtectedCall);

void BM_EngineHandlerCall(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    if (!fixture.pInstance->CallHandler(fixture.sName, fixture.aArguments, 2))
        state.SkipWithError("the handler did not run");
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.pInstance->CallHandler(fixture.sName, fixture.aArguments, 2));
}
BENCHMARK(BM_EngineHandlerCall);
}
