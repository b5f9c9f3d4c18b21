// 10,000 rows added to a HUD list from Lua and sorted by their text (read out, sorted, written back),
// against the same inserts and sort on a plain Lua table in the same state and run.
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_HUD.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/HighLevel/Scripting/ScriptLuaState.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "Bench/ScriptAPI/LuaChunkFrames.h"
#include "Tests/Support/PackageBinding.h"

#include <benchmark/benchmark.h>

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace HUDListBench
{
using namespace Quorin::EngineCore;

// The texts run backwards from "r9999" so that the sort moves every row; the last text read back
// after sorting is the greatest.
constexpr const char* kList = "hud.removeListAllItems ( hList )\n"
                              "for i = 1, 10000 do\n"
                              "  hud.addListItem ( hList, names [ i ] )\n"
                              "end\n"
                              "local n = hud.getListItemCount ( hList )\n"
                              "local t = { }\n"
                              "for i = 1, n do\n"
                              "  t [ i ] = hud.getListItemTextAt ( hList, i - 1, 0 )\n"
                              "end\n"
                              "table.sort ( t )\n"
                              "for i = 1, n do\n"
                              "  hud.setListItemTextAt ( hList, i - 1, 0, t [ i ] )\n"
                              "end\n"
                              "return hud.getListItemTextAt ( hList, n - 1, 0 ) == 'r9999' and n or 0\n";
constexpr const char* kBareLua = "local t = { }\n"
                                 "for i = 1, 10000 do\n"
                                 "  t [ #t + 1 ] = names [ i ]\n"
                                 "end\n"
                                 "table.sort ( t )\n"
                                 "return t [ #t ] == 'r9999' and #t or 0\n";

struct Fixture
{
    Fixture()
    {
        Log::SetEnabled(false);
        pList = pTree->CreateComponent(HUDElement::kTypeList, "list");
        pState = ScriptLuaState::Open();
        // The game state leaves these out; both runs sort with the library's own sort.
        for (lua_CFunction open : {luaopen_table, luaopen_string})
        {
            lua_pushcfunction(pState, open);
            lua_call(pState, 0, 0);
        }
        Testing::BindPublicFunctions(pState, AIScriptAPI_HUD::GetInstance());
        ScriptHandleTable::SetCurrent(&oHandles);
        lua_pushlightuserdata(pState, reinterpret_cast<void*>(uintptr_t(oHandles.AddHandle(ScriptHandleTable::kKindHUDComponent, pList))));
        lua_setglobal(pState, "hList");
        luaL_dostring(pState, "names = { } for i = 1, 10000 do names [ i ] = string.format ( 'r%04d', 10000 - i ) end");
    }
    ~Fixture()
    {
        lua_close(pState);
        oHandles.Clear();
        ScriptHandleTable::SetCurrent(nullptr);
        pTree->Release();
    }

    lua_State* pState = nullptr;
    ScriptHandleTable oHandles;
    HUDTree* pTree = new (QUORIN_HERE) HUDTree();
    HUDElement* pList = nullptr;
};

Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

void RunFrame(benchmark::State& state, const char* text)
{
    const double rows = Quorin::Bench::RunLuaChunkFrames(state, GetFixture().pState, text, 10000);
    if (!state.error_occurred() && rows != 10000.0)
        state.SkipWithError("the rows did not come back sorted");
}

void BM_HUDListFillAndSort(benchmark::State& state) { RunFrame(state, kList); }
BENCHMARK(BM_HUDListFillAndSort)->Unit(benchmark::kMillisecond);

void BM_BareLuaFillAndSort(benchmark::State& state) { RunFrame(state, kBareLua); }
BENCHMARK(BM_BareLuaFillAndSort)->Unit(benchmark::kMillisecond);
}
