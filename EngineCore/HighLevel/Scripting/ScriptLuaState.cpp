#include "EngineCore/HighLevel/Scripting/ScriptLuaState.h"

#include "EngineCore/HighLevel/Scripting/ScriptBudget.h"
#include "EngineCore/HighLevel/Scripting/ScriptLuaChunk.h"
#include "EngineCore/HighLevel/Scripting/ScriptLuaErrors.h"
#include "EngineCore/HighLevel/Scripting/ScriptLuaMemory.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <cstring>

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace Quorin::EngineCore
{
namespace
{
// Game code counts its table arguments by "n" when the table has one, as wrappers set it.
int UnpackFunction(lua_State* state) noexcept
{
    luaL_checktype(state, 1, LUA_TTABLE);
    lua_getfield(state, 1, "n");
    const int count = lua_isnumber(state, -1) ? int(lua_tointeger(state, -1)) : int(lua_objlen(state, 1));
    lua_pop(state, 1);
    const int first = luaL_optint(state, 2, 1);
    const int last = luaL_optint(state, 3, count);
    if (first > last)
        return 0;
    const int total = last - first + 1;
    if (total <= 0 || !lua_checkstack(state, total))
        return luaL_error(state, "too many results to unpack");
    for (int i = first; i <= last; ++i)
        lua_rawgeti(state, 1, i);
    return total;
}

// Lua runs one step of its collector inside whichever instruction allocates, and a step's work is
// the step multiplier times ten units: 0 (no limit), less, or a very large one makes every allocation
// a whole cycle, which no look of the clock or the count sees. Such a collector is held to the most
// eager step that stays bounded: one allocation then does at most 10,000 units (some 10 KB gone over).
constexpr int kLeastStepMultiplier = 1;
constexpr int kMostStepMultiplier = 1000;

void HoldStepMultiplier(lua_State* state)
{
    const lua_Number asked = luaL_optnumber(state, 2, 0);
    if (asked >= kLeastStepMultiplier && asked < kMostStepMultiplier + 1)
        return;
    Log::WarningF(LogCategory::kScripting, "collectgarbage (\"setstepmul\", %g) held to %d: the collector's step multiplier stays within %d to %d",
                  double(asked), kMostStepMultiplier, kLeastStepMultiplier, kMostStepMultiplier);
    lua_settop(state, 1);
    lua_pushinteger(state, kMostStepMultiplier);
}

// A number is the old form: a threshold in kilobytes, below the use collecting at once.
int CollectGarbageFunction(lua_State* state) noexcept
{
    if (lua_type(state, 1) == LUA_TNUMBER)
    {
        if (lua_tonumber(state, 1) < lua_gc(state, LUA_GCCOUNT, 0))
            lua_gc(state, LUA_GCCOLLECT, 0);
        return 0;
    }
    if (const char* option = lua_tostring(state, 1); option && std::strcmp(option, "setstepmul") == 0)
        HoldStepMultiplier(state);
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_insert(state, 1);
    lua_call(state, lua_gettop(state) - 1, LUA_MULTRET);
    return lua_gettop(state);
}

// A game's printed line is a line of its log, as `log.message` writes it: it meets the same bounds
// (cut when long, the outputs' size) as every other line, where the library's own writes to the
// standard output unbounded.
int PrintFunction(lua_State* state) noexcept
{
    const int count = lua_gettop(state);
    lua_getfield(state, LUA_GLOBALSINDEX, "tostring");
    luaL_Buffer line;
    luaL_buffinit(state, &line);
    for (int i = 1; i <= count; ++i)
    {
        if (i > 1)
            luaL_addchar(&line, '\t');
        lua_pushvalue(state, count + 1);
        lua_pushvalue(state, i);
        lua_call(state, 1, 1);
        if (!lua_isstring(state, -1))
            return luaL_error(state, "'tostring' must return a string to 'print'");
        luaL_addvalue(&line);
    }
    luaL_pushresult(&line);
    Log::Message(LogCategory::kScripting, lua_tostring(state, -1));
    return 0;
}

// Runs protected, so that a state short of memory is refused rather than a panic.
int SetUp(lua_State* state) noexcept
{
    lua_pushcfunction(state, &luaopen_base);
    lua_call(state, 0, 0);
    // Lua runs finalisers with its hooks off, where no budget could stop them: scripts get no way to
    // give a value one.
    lua_pushnil(state);
    lua_setfield(state, LUA_GLOBALSINDEX, "newproxy");
    lua_pushcfunction(state, &ScriptClocked<&PrintFunction>);
    lua_setfield(state, LUA_GLOBALSINDEX, "print");
    ScriptLuaChunk::InstallLoaders(state);
    ScriptLuaErrors::Install(state);
    lua_pushcfunction(state, &ScriptClocked<&UnpackFunction>);
    lua_setfield(state, LUA_GLOBALSINDEX, "unpack");
    lua_getfield(state, LUA_GLOBALSINDEX, "collectgarbage");
    lua_pushcclosure(state, &ScriptClocked<&CollectGarbageFunction>, 1);
    lua_setfield(state, LUA_GLOBALSINDEX, "collectgarbage");
    return 0;
}
}

int ScriptLuaState::Panic(lua_State*) noexcept
{
    Log::Error(LogCategory::kScripting, "Panic in Lua!");
    return 0;
}

lua_State* ScriptLuaState::Open(ScriptBudget* budget)
{
    lua_State* state = lua_newstate(&ScriptLuaMemory::Allocate, budget);
    if (!state)
        return nullptr;
    if (budget)
        ScriptBudget::InstallHook(state);
    lua_atpanic(state, &Panic);
    if (lua_cpcall(state, &SetUp, nullptr) != 0)
    {
        lua_close(state);
        return nullptr;
    }
    return state;
}

void ScriptLuaState::Close(lua_State* state)
{
    if (!state)
        return;
    ScriptBudget::ForgetState(state);
    lua_close(state);
}

void ScriptLuaState::BindPackage(lua_State* state, const char* name)
{
    lua_getfield(state, LUA_GLOBALSINDEX, name);
    if (lua_istable(state, -1))
        return;
    lua_pop(state, 1);
    lua_newtable(state);
    lua_pushvalue(state, -1);
    lua_setfield(state, LUA_GLOBALSINDEX, name);
}
}
