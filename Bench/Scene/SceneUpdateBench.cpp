// One scene frame of 1,000 objects, each running an AI model whose onEnterFrame moves its object
// through the object package, against the same handler body called in a bare `lua_pcall` loop over
// 1,000 plain tables (with an `object.translate` and a `this.getObject` written in plain Lua), in the
// same run. The engine's side holds everything its frame does: the activation decision, the call
// bracket of every instance, the handle of `this.getObject`, the translation and the sensor pass.
#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/HighLevelServices.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scripting/Script.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "Tools/AI/LuaChunkCompiler.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace SceneUpdateBench
{
using namespace Quorin;
using namespace Quorin::EngineCore;

constexpr int kObjects = 1000;
constexpr float kFrame = 1.0f / 60.0f;
const std::string kHandler = "function Mover.onEnterFrame ( )\n"
                             "  object.translate ( this.getObject ( ), 0.01, 0, 0, object.kGlobalSpace )\n"
                             "end\n";

// A started game, current, whose scene holds the objects; their instances are initialised by a first
// frame so that every timed frame calls onEnterFrame.
struct EngineFixture
{
    EngineFixture()
    {
        Log::SetEnabled(false);
        Kernel* kernel = Kernel::GetInstance();
        HighLevelServices::Install();
        kernel->Init(1);
        pGame = new (QUORIN_HERE) Game();
        pGame->Start();
        kernel->SetCurrentGame(pGame);
        pScene = kernel->GetSceneFactory()->CreateScene("Bench");

        Resource* resource = nullptr;
        Script::Create(resource);
        Script* script = static_cast<Script*>(resource);
        script->SetName("Mover_Handler_onEnterFrame");
        // The packages a model's code names are found in its compiled chunk.
        Buffer chunk;
        String error;
        Tools::LuaChunkCompiler::Compile(kHandler.c_str(), script->GetName(), chunk, error);
        script->SetChunk(chunk.GetDataSize(), chunk.GetData());
        AIModel::Create(resource);
        pModel = static_cast<AIModel*>(resource);
        pModel->SetName("Mover");
        pModel->AddScriptHandler("onEnterFrame", script, 0);
        script->Release();
        pGame->GetAIRuntime()->RegisterAIModel(pModel);

        for (int i = 0; i < kObjects; ++i)
        {
            Object* object = kernel->GetObjectFactory()->CreateObject(0, 0);
            object->CreateAIController();
            object->GetAIController()->AddAIModel(pModel);
            pScene->AddObject(object);
            aObjects.push_back(object);
        }
        pScene->Update(kFrame, Scene::kEveryFrame);
    }

    float FirstX() const { return aObjects.front()->GetTransform().GetTranslation().x; }

    Game* pGame = nullptr;
    Scene* pScene = nullptr;
    AIModel* pModel = nullptr;
    std::vector<Object*> aObjects;
};

EngineFixture& GetEngineFixture()
{
    static EngineFixture fixture;
    return fixture;
}

// A plain Lua state with the same handler over plain tables: `this.getObject` gives the table of the
// object being run, which the loop sets before each call as the engine sets `this`.
struct BareFixture
{
    BareFixture()
    {
        pState = luaL_newstate();
        luaL_openlibs(pState);
        const std::string setup = "object = { kGlobalSpace = 0 }\n"
                                  "function object.translate ( o, x, y, z, space ) o.x = o.x + x o.y = o.y + y o.z = o.z + z end\n"
                                  "this = { getObject = function ( ) return current end }\n"
                                  "Mover = { }\n" +
                                  kHandler;
        luaL_dostring(pState, setup.c_str());
        lua_getglobal(pState, "Mover");
        lua_getfield(pState, -1, "onEnterFrame");
        iHandler = luaL_ref(pState, LUA_REGISTRYINDEX);
        lua_settop(pState, 0);
        for (int i = 0; i < kObjects; ++i)
        {
            lua_createtable(pState, 0, 3);
            for (const char* axis : {"x", "y", "z"})
            {
                lua_pushnumber(pState, 0.0);
                lua_setfield(pState, -2, axis);
            }
            aTables.push_back(luaL_ref(pState, LUA_REGISTRYINDEX));
        }
    }

    int Frame()
    {
        int failures = 0;
        for (int table : aTables)
        {
            lua_rawgeti(pState, LUA_REGISTRYINDEX, table);
            lua_setglobal(pState, "current");
            lua_rawgeti(pState, LUA_REGISTRYINDEX, iHandler);
            failures += lua_pcall(pState, 0, 0, 0) != 0;
        }
        return failures;
    }

    double FirstX()
    {
        lua_rawgeti(pState, LUA_REGISTRYINDEX, aTables.front());
        lua_getfield(pState, -1, "x");
        const double x = lua_tonumber(pState, -1);
        lua_settop(pState, 0);
        return x;
    }

    lua_State* pState = nullptr;
    int iHandler = LUA_NOREF;
    std::vector<int> aTables;
};

BareFixture& GetBareFixture()
{
    static BareFixture fixture;
    return fixture;
}

void BM_BareHandlerLoop(benchmark::State& state)
{
    BareFixture& fixture = GetBareFixture();
    const double before = fixture.FirstX();
    for (auto _ : state)
        if (fixture.Frame())
            state.SkipWithError("a handler failed");
    if (!(fixture.FirstX() > before))
        state.SkipWithError("the tables did not move");
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_BareHandlerLoop)->Unit(benchmark::kMicrosecond);

void BM_SceneUpdate(benchmark::State& state)
{
    EngineFixture& fixture = GetEngineFixture();
    const float before = fixture.FirstX();
    for (auto _ : state)
        fixture.pScene->Update(kFrame, Scene::kEveryFrame);
    if (!(fixture.FirstX() > before))
        state.SkipWithError("the objects did not move");
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_SceneUpdate)->Unit(benchmark::kMicrosecond);
}
