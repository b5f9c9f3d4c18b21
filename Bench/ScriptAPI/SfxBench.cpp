// A frame of 1,000 sfx calls from Lua (setters and getters of two emitters' factors, half each),
// against the same loop writing and reading the values in a plain Lua table in the same state and run.
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Object/ObjectSfxAttributes.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Sfx.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/HighLevel/Scripting/ScriptLuaState.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "Bench/ScriptAPI/LuaChunkFrames.h"
#include "Tests/Support/PackageBinding.h"

#include <benchmark/benchmark.h>

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace SfxBench
{
using namespace Quorin::EngineCore;

// 500 setters and 500 getters of a frame, on emitters 0 and 1 in turn.
constexpr const char* kSfx = "local s = 0\n"
                             "for i = 1, 500 do\n"
                             "  local e = i % 2\n"
                             "  sfx.setParticleEmitterGenerationRateAt ( hFx, e, i * 0.001 )\n"
                             "  s = s + sfx.getParticleEmitterGenerationRateAt ( hFx, e )\n"
                             "end\n"
                             "return s\n";
// The same values kept in a table of two Lua tables.
constexpr const char* kBareLua = "local s = 0\n"
                                 "for i = 1, 500 do\n"
                                 "  local e = emitters [ i % 2 + 1 ]\n"
                                 "  e.rate = i * 0.001\n"
                                 "  s = s + e.rate\n"
                                 "end\n"
                                 "return s\n";

struct Fixture
{
    Fixture()
    {
        Log::SetEnabled(false);
        Resource* resource = nullptr;
        GFXParticleSystem::Create(resource);
        pSystem = static_cast<GFXParticleSystem*>(resource);
        pObject = oFactory.CreateObject(Object::kTypeSfx, 0);
        for (int i = 0; i < 2; ++i)
            pObject->GetSfxAttributes()->AddParticleSystem(pSystem);
        pState = ScriptLuaState::Open();
        Testing::BindPublicFunctions(pState, AIScriptAPI_Sfx::GetInstance());
        ScriptHandleTable::SetCurrent(&oHandles);
        lua_pushlightuserdata(pState, reinterpret_cast<void*>(uintptr_t(oHandles.AddHandle(ScriptHandleTable::kKindObject, pObject))));
        lua_setglobal(pState, "hFx");
        luaL_dostring(pState, "emitters = { { rate = 1 }, { rate = 1 } }");
    }
    ~Fixture()
    {
        lua_close(pState);
        oHandles.Clear();
        ScriptHandleTable::SetCurrent(nullptr);
        pObject->Release();
        pSystem->Release();
    }

    lua_State* pState = nullptr;
    ScriptHandleTable oHandles;
    ObjectFactory oFactory;
    GFXParticleSystem* pSystem = nullptr;
    Object* pObject = nullptr;
};

Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

void RunFrame(benchmark::State& state, const char* text)
{
    const double sum = Quorin::Bench::RunLuaChunkFrames(state, GetFixture().pState, text, 1000);
    // The rates 0.001 to 0.5 read back: floats in the engine, doubles in Lua.
    if (!state.error_occurred() && (sum < 125.2 || sum > 125.3))
        state.SkipWithError("the frame's sum is wrong");
}

void BM_SfxCalls(benchmark::State& state) { RunFrame(state, kSfx); }
BENCHMARK(BM_SfxCalls)->Unit(benchmark::kMicrosecond);

void BM_BareLuaLoop(benchmark::State& state) { RunFrame(state, kBareLua); }
BENCHMARK(BM_BareLuaLoop)->Unit(benchmark::kMicrosecond);
}
