// A frame of 10,000 pixels drawn from Lua into a 100 x 100 pixel map (locked, set pixel by pixel,
// unlocked, so uploaded), against the same loop writing the four components of each pixel into a plain
// Lua table in the same state and run.
#include "Bench/Rendering/HeadlessKernel.h"
#include "Bench/ScriptAPI/LuaChunkFrames.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_PixelMap.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/HighLevel/Scripting/ScriptLuaState.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "Tests/Support/PackageBinding.h"

#include <benchmark/benchmark.h>

#include <string>

// Both benchmarks run a Lua chunk through RunFrame on one shared fixture, which owns the headless
// kernel, the pixel map and the Lua state. The fixture publishes what the chunks work on as Lua
// globals, hMap for the pixel map and pixels for the plain table, so it must be complete before
// either chunk runs. Each chunk returns the last red value it wrote, and RunFrame turns a wrong
// one into a benchmark error.
extern "C"
{
#include <lauxlib.h>
#include <lua.h>
}

namespace PixelMapScriptBench
{
using namespace Quorin;
using namespace Quorin::EngineCore;

// For i = 9999, x is 99 and the row is (9999 - 99) / 100 = 99. Red carries x, so the pixel read
// back while the map is still locked gives 99.
constexpr const char* kPixelMap = "pixelmap.lock ( hMap )\n"
                                  "for i = 0, 9999 do\n"
                                  "  local x = i % 100\n"
                                  "  pixelmap.setPixel ( hMap, x, ( i - x ) / 100, x, 128, 64, 255 )\n"
                                  "end\n"
                                  "local red = pixelmap.getPixel ( hMap, 99, 99 )\n"
                                  "pixelmap.unlock ( hMap )\n"
                                  "return red\n";
// Lua tables count from 1: for i = 9999, k is 39996, so the last red lies at 39997.
constexpr const char* kBareLua = "for i = 0, 9999 do\n"
                                 "  local x = i % 100\n"
                                 "  local k = i * 4\n"
                                 "  pixels [ k + 1 ] = x\n"
                                 "  pixels [ k + 2 ] = 128\n"
                                 "  pixels [ k + 3 ] = 64\n"
                                 "  pixels [ k + 4 ] = 255\n"
                                 "end\n"
                                 "return pixels [ 39997 ]\n";

struct Fixture
{
    Fixture() : oKernel(16)
    {
        Log::SetEnabled(false);
        pMap = static_cast<GFXPixelMap*>(
            oKernel.pKernel->GetResourceFactory()->CreateResource(GFXPixelMap::kResourceType, "Bench/Canvas", String(), true));
        bReady = oKernel.IsReady() && pMap && pMap->Resize(100, 100);
        pState = ScriptLuaState::Open();
        Testing::BindPublicFunctions(pState, AIScriptAPI_PixelMap::GetInstance());
        ScriptHandleTable::SetCurrent(&oHandles);
        lua_pushlightuserdata(pState, reinterpret_cast<void*>(uintptr_t(oHandles.AddHandle(ScriptHandleTable::kKindPixelMap, pMap))));
        lua_setglobal(pState, "hMap");
        // 100 x 100 pixels of 4 components are 40000 entries, filled beforehand so that the timed
        // loop overwrites slots and never grows the table.
        luaL_dostring(pState, "pixels = { } for i = 1, 40000 do pixels [ i ] = 0 end");
    }
    ~Fixture()
    {
        lua_close(pState);
        oHandles.Clear();
        ScriptHandleTable::SetCurrent(nullptr);
        if (pMap)
            pMap->Release();
    }

    // Declared first, so destroyed last: the kernel outlives the map's release in the destructor
    // body.
    Bench::HeadlessKernel oKernel;
    GFXPixelMap* pMap = nullptr;
    bool bReady = false;
    lua_State* pState = nullptr;
    ScriptHandleTable oHandles;
};

Fixture& GetFixture()
{
    // Built on the first call, outside the timed loop, and kept until the process exits.
    static Fixture fixture;
    return fixture;
}

void RunFrame(benchmark::State& state, const char* text)
{
    Fixture& fixture = GetFixture();
    if (!fixture.bReady)
    {
        state.SkipWithError("no pixel map on a headless device");
        return;
    }
    const double last = Bench::RunLuaChunkFrames(state, fixture.pState, text, 10000);
    // The last pixel's red: 99 (components are bytes).
    if (!state.error_occurred() && last != 99.0)
        state.SkipWithError(("the last pixel's red is " + std::to_string(last)).c_str());
}

void BM_PixelMapFrame(benchmark::State& state) { RunFrame(state, kPixelMap); }
BENCHMARK(BM_PixelMapFrame)->Unit(benchmark::kMicrosecond);

// Skipped too when the fixture isn't ready, although its chunk touches no pixel map.
void BM_BareLuaFrame(benchmark::State& state) { RunFrame(state, kBareLua); }
BENCHMARK(BM_BareLuaFrame)->Unit(benchmark::kMicrosecond);
}
