#pragma once

// The two sides of a scripted-scene race. The engine's: a started game, current, whose scene holds
// objects that each run one AI model made of the given handlers and number variables, their code as
// the engine loads it (source text, and the chunk in which the model's package names are found).
// The baseline: a bare Lua 5.1 state running the same handler text over plain tables, one per
// object, with the engine's functions written in plain Lua.
#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/MessageManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HighLevelServices.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scripting/Script.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "Tools/AI/LuaChunkCompiler.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace Quorin::EngineCore::Bench
{
constexpr float kSceneFrame = 1.0f / 60.0f;

struct ScriptedHandler
{
    const char* pName;
    std::string sText;
};

class ScriptedScene
{
public:
    // `variables` are number variables with their initial values; `objectVariables` name other
    // objects, set per instance by `SetObjectVariable`.
    ScriptedScene(const char* modelName, const std::vector<ScriptedHandler>& handlers, const std::vector<std::pair<const char*, float>>& variables,
                  const std::vector<const char*>& objectVariables, int objectCount, const char* sceneName = "Bench")
    {
        Log::SetEnabled(false);
        Kernel* kernel = Kernel::GetInstance();
        HighLevelServices::Install();
        kernel->Init(1);
        pGame = new (QUORIN_HERE) Game();
        pGame->Start();
        kernel->SetCurrentGame(pGame);
        pScene = kernel->GetSceneFactory()->CreateScene(sceneName);
        // Object values find their objects among the game's scenes.
        pGame->AddReferencedScene(sceneName, 0);

        Resource* resource = nullptr;
        AIModel::Create(resource);
        pModel = static_cast<AIModel*>(resource);
        pModel->SetName(modelName);
        for (const auto& [name, value] : variables)
        {
            AIVariableTemplate variable;
            variable.oValue.SetNumberValue(value);
            pModel->AddVariable(name, variable);
        }
        for (const char* name : objectVariables)
        {
            AIVariableTemplate variable;
            variable.oValue.SetObjectValue(nullptr);
            pModel->AddVariable(name, variable);
        }
        for (const ScriptedHandler& handler : handlers)
        {
            Script::Create(resource);
            Script* script = static_cast<Script*>(resource);
            String scriptName;
            AIModel::BuildHandlerScriptName(scriptName, pModel->GetName(), handler.pName);
            script->SetName(scriptName);
            script->SetText(handler.sText.c_str());
            Buffer chunk;
            String error;
            Tools::LuaChunkCompiler::Compile(handler.sText.c_str(), scriptName, chunk, error);
            script->SetChunk(chunk.GetDataSize(), chunk.GetData());
            pModel->AddScriptHandler(handler.pName, script, 0);
            script->Release();
        }
        pGame->GetAIRuntime()->RegisterAIModel(pModel);

        for (int i = 0; i < objectCount; ++i)
        {
            Object* object = kernel->GetObjectFactory()->CreateObject(0, 0);
            object->CreateAIController();
            object->GetAIController()->AddAIModel(pModel);
            pScene->AddObject(object);
            aObjects.push_back(object);
        }
    }
    ScriptedScene(const ScriptedScene&) = delete;
    ScriptedScene& operator=(const ScriptedScene&) = delete;

    AIInstance* GetInstance(int index) const { return aObjects[size_t(index)]->GetAIController()->GetInstanceAt(0); }
    void SetObjectVariable(int index, const char* name, const Object* value) const
    {
        AIVariable variable;
        variable.SetObjectValue(value);
        GetInstance(index)->SetVariable(name, variable);
    }
    float GetNumberVariable(int index, const char* name) const
    {
        const AIVariable* variable = GetInstance(index)->GetVariable(name);
        return variable ? variable->GetNumberValue() : 0.0f;
    }

    // The scene's frame, then the messages its handlers queued, as the game's frame runs them. The
    // frame number moves as the game's does: the queue counts its deliveries per frame.
    void Frame() const
    {
        CoreServices::SetFrameNumber(CoreServices::GetFrameNumber() + 1);
        pScene->Update(kSceneFrame, Scene::kEveryFrame);
        pGame->GetMessageManager()->FlushAIMessages();
    }

    Game* pGame = nullptr;
    Scene* pScene = nullptr;
    AIModel* pModel = nullptr;
    std::vector<Object*> aObjects;
};

// A started game whose user is in a scene of `count` objects running the model: its frame is the
// game's own (`Game::Update`, as the kernel runs it each frame).
struct ScriptedGame : ScriptedScene
{
    ScriptedGame(const char* model, const std::vector<ScriptedHandler>& handlers, const std::vector<std::pair<const char*, float>>& variables,
                 const std::vector<const char*>& objectVariables, int count, const char* sceneName)
        : ScriptedScene(model, handlers, variables, objectVariables, count, sceneName)
    {
        if (GamePlayer* user = pGame->GetPlayer(pGame->GetMainUserID()))
            user->SetScene(pScene);
    }
    bool GameFrame() const { return pGame->Update(); }
};

// A plain Lua state with the same handlers over plain tables: `setup` defines the engine's functions
// in Lua, `this` names the table of the object being run ("current"), as the engine's "this" does.
class BareScene
{
public:
    BareScene(const char* modelName, const std::vector<ScriptedHandler>& handlers, const std::string& setup, int objectCount)
    {
        pState = luaL_newstate();
        luaL_openlibs(pState);
        std::string text = setup + modelName + " = { }\n";
        for (const ScriptedHandler& handler : handlers)
            text += handler.sText;
        bLoaded = luaL_dostring(pState, text.c_str()) == 0;
        lua_getglobal(pState, modelName);
        lua_getfield(pState, -1, handlers.front().pName);
        iHandler = luaL_ref(pState, LUA_REGISTRYINDEX);
        lua_settop(pState, 0);
        for (int i = 0; i < objectCount; ++i)
        {
            lua_getglobal(pState, "newObject");
            lua_pushinteger(pState, i);
            bLoaded = lua_pcall(pState, 1, 1, 0) == 0 && bLoaded;
            aTables.push_back(luaL_ref(pState, LUA_REGISTRYINDEX));
        }
    }
    ~BareScene() { lua_close(pState); }
    BareScene(const BareScene&) = delete;
    BareScene& operator=(const BareScene&) = delete;

    // The first handler once per table, each call protected as the engine protects its own; the
    // number of calls that failed.
    int CallEach()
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
    // The global function `name`, protected; false when it failed.
    bool Call(const char* name)
    {
        lua_getglobal(pState, name);
        return lua_pcall(pState, 0, 0, 0) == 0;
    }
    double GetField(int index, const char* field)
    {
        lua_rawgeti(pState, LUA_REGISTRYINDEX, aTables[size_t(index)]);
        lua_getfield(pState, -1, field);
        const double value = lua_tonumber(pState, -1);
        lua_settop(pState, 0);
        return value;
    }

    lua_State* pState = nullptr;
    bool bLoaded = false;
    int iHandler = LUA_NOREF;
    std::vector<int> aTables;
};

// The processor time of the calling thread, in seconds: unlike the wall clock it leaves out the
// time the thread waited for a core on a loaded machine.
inline double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Both sides in one benchmark, in alternating blocks of frames: whatever else loads the machine
// weighs on both alike, where two benchmarks run one after the other each meet their own load. A
// block keeps its side's data warm after its first frame. Each side is a callable running one frame,
// false when it failed. The counters are each side's processor time per frame and their ratio, and
// the ratio of their wall times. The number of frames each side ran.
template <typename EngineFrame, typename BareFrame>
int64_t RunInterleaved(benchmark::State& state, int itemsPerFrame, EngineFrame&& engineFrame, BareFrame&& bareFrame)
{
    constexpr int kBlock = 8;
    using Clock = std::chrono::steady_clock;
    Clock::duration engineWall{}, bareWall{};
    double engine = 0.0, bare = 0.0;
    bool failed = false;
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        const double startSeconds = ThreadSeconds();
        for (int i = 0; i < kBlock; ++i)
            failed = !engineFrame() || failed;
        const Clock::time_point middle = Clock::now();
        const double middleSeconds = ThreadSeconds();
        for (int i = 0; i < kBlock; ++i)
            failed = !bareFrame() || failed;
        bare += ThreadSeconds() - middleSeconds;
        bareWall += Clock::now() - middle;
        engine += middleSeconds - startSeconds;
        engineWall += middle - start;
    }
    if (failed)
        state.SkipWithError("a frame failed");
    const double frames = double(state.iterations()) * kBlock;
    state.counters["engine_us"] = engine * 1e6 / frames;
    state.counters["bare_us"] = bare * 1e6 / frames;
    state.counters["ratio"] = bare > 0.0 ? engine / bare : 0.0;
    state.counters["wall_ratio"] = bareWall.count() > 0 ? std::chrono::duration<double>(engineWall) / std::chrono::duration<double>(bareWall) : 0.0;
    state.SetItemsProcessed(int64_t(frames) * itemsPerFrame);
    return int64_t(frames);
}
}
