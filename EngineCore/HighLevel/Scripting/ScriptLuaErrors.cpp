#include "EngineCore/HighLevel/Scripting/ScriptLuaErrors.h"

#include "EngineCore/HighLevel/Scripting/ScriptBudget.h"

#include <cstdio>
#include <cstring>

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
}

namespace Quorin::EngineCore
{
namespace
{
constexpr size_t kErrorTextSize = 1024;
// The registry key of the handler: the address of this byte.
const char kHandlerKey = 0;

struct Marker
{
    const char* pText;
    const char* pFormat;
};
constexpr Marker kMarkers[] = {{"_Function", "[Function] %s.%s (line %d): %s"},
                               {"_Handler", "[Handler] %s.%s (line %d): %s"},
                               {"_State", "[State] %s.%s (line %d): %s"}};

}

void ScriptLuaErrors::BuildChunkId(const char* source, char* out)
{
    const size_t room = kChunkIdSize - 1;
    if (source[0] == '=' || source[0] == '@')
    {
        std::snprintf(out, kChunkIdSize, "%.*s", int(room - 1), source + 1);
        return;
    }
    size_t length = std::strcspn(source, "\n\r");
    const size_t limit = room - std::strlen("[string \"...\"]");
    const bool cut = length > limit || source[length] != 0;
    if (length > limit)
        length = limit;
    std::snprintf(out, kChunkIdSize, "[string \"%.*s%s\"]", int(length), source, cut ? "..." : "");
}

namespace
{
// Where the library's position prefix ("short_src:line: ") ends in `message`, or its start.
const char* SkipPositionPrefix(const char* message, const char* shortSource, int line)
{
    char prefix[96];
    std::snprintf(prefix, sizeof(prefix), "%s:%d: ", shortSource, line);
    const size_t length = std::strlen(prefix);
    return std::strncmp(message, prefix, length) == 0 ? message + length : message;
}

// A script may catch its own errors, never the budget's stop: once the instructions are spent, the
// error goes on through every protected call up to the engine's. With `ownText` the error on the top
// is the engine handler's text, naming the line the stop met; what a game's own handler made of it
// (or its failure) would hide why the script ended.
void PassOnSpentBudget(lua_State* state, bool failed, bool ownText)
{
    const ScriptBudget* budget = ScriptBudget::Of(state);
    if (!failed || !budget || !budget->IsSpent())
        return;
    if (!ownText)
        lua_pushstring(state, budget->GetStopText());
    lua_error(state);
}

// The status and the results (or the error) of a protected call made with the function at 1.
int ProtectedCallResults(lua_State* state, int status, bool ownText)
{
    PassOnSpentBudget(state, status != 0, ownText);
    lua_pushboolean(state, status == 0);
    lua_replace(state, 1);
    return lua_gettop(state);
}

int ProtectedCallFunction(lua_State* state) noexcept
{
    luaL_checkany(state, 1);
    ScriptLuaErrors::PushMessageHandler(state);
    lua_insert(state, 1);
    return ProtectedCallResults(state, lua_pcall(state, lua_gettop(state) - 2, LUA_MULTRET, 1), true);
}

// The game's own handler receives the rebuilt text, unless the budget is spent: the library runs a
// message handler that the count hook's stop left without hooks, so a spinning one would never end.
int ChainedHandler(lua_State* state) noexcept
{
    ScriptLuaErrors::MessageHandler(state);
    if (const ScriptBudget* budget = ScriptBudget::Of(state); budget && budget->IsSpent())
        return 1;
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_insert(state, -2);
    lua_call(state, 1, 1);
    return 1;
}

int ExtendedProtectedCallFunction(lua_State* state) noexcept
{
    luaL_checkany(state, 2);
    lua_settop(state, 2);
    lua_pushcclosure(state, &ChainedHandler, 1);
    lua_insert(state, 1);
    return ProtectedCallResults(state, lua_pcall(state, 0, LUA_MULTRET, 1), false);
}

// A coroutine's error ends at its `resume`: the budget's stop goes on from there.
int ResumeFunction(lua_State* state) noexcept
{
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_insert(state, 1);
    lua_call(state, lua_gettop(state) - 1, LUA_MULTRET);
    PassOnSpentBudget(state, !lua_toboolean(state, 1), false);
    return lua_gettop(state);
}
}

void ScriptLuaErrors::FormatText(const char* source, int line, const char* message, char* out, uint32 capacity)
{
    char chunkId[kChunkIdSize];
    BuildChunkId(source, chunkId);
    const char* rest = std::strlen(chunkId) > 9 ? chunkId + 9 : chunkId + std::strlen(chunkId);
    const Marker* found = nullptr;
    const char* at = nullptr;
    for (const Marker& marker : kMarkers)
        if (const char* where = std::strstr(rest, marker.pText); where && (!at || where < at))
        {
            at = where;
            found = &marker;
        }
    if (!found)
    {
        std::snprintf(out, capacity, "%s (Line %d): %s", rest, line, message);
        return;
    }
    const char* name = at + std::strlen(found->pText) + 1;
    if (name > rest + std::strlen(rest))
        name = rest + std::strlen(rest);
    const size_t nameLength = std::strcspn(name, "\"");
    char model[kChunkIdSize];
    char member[kChunkIdSize];
    std::snprintf(model, sizeof(model), "%.*s", int(at - rest), rest);
    std::snprintf(member, sizeof(member), "%.*s", int(nameLength), name);
    std::snprintf(out, capacity, found->pFormat, model, member, line, message);
}

int ScriptLuaErrors::MessageHandler(lua_State* state) noexcept
{
    lua_Debug frame;
    if (!lua_isstring(state, 1) || !lua_getstack(state, 1, &frame) || !lua_getinfo(state, "Sl", &frame) || frame.currentline < 0 ||
        std::strcmp(frame.what, "C") == 0)
        return 1;
    const char* message = SkipPositionPrefix(lua_tostring(state, 1), frame.short_src, frame.currentline);
    char text[kErrorTextSize];
    FormatText(frame.source, frame.currentline, message, text, sizeof(text));
    ScriptBudget* budget = ScriptBudget::Of(state);
    if (budget)
        budget->OpenErrorTextReserve(true);
    lua_pushstring(state, text);
    if (budget)
        budget->OpenErrorTextReserve(false);
    return 1;
}

void ScriptLuaErrors::PushMessageHandler(lua_State* state)
{
    lua_pushlightuserdata(state, const_cast<char*>(&kHandlerKey));
    lua_rawget(state, LUA_REGISTRYINDEX);
}

void ScriptLuaErrors::Install(lua_State* state)
{
    lua_pushlightuserdata(state, const_cast<char*>(&kHandlerKey));
    lua_pushcfunction(state, &MessageHandler);
    lua_rawset(state, LUA_REGISTRYINDEX);
    lua_pushcfunction(state, &ScriptClocked<&ProtectedCallFunction>);
    lua_setfield(state, LUA_GLOBALSINDEX, "pcall");
    lua_pushcfunction(state, &ScriptClocked<&ExtendedProtectedCallFunction>);
    lua_setfield(state, LUA_GLOBALSINDEX, "xpcall");
    lua_getfield(state, LUA_GLOBALSINDEX, "coroutine");
    if (!lua_istable(state, -1))
    {
        lua_pop(state, 1);
        return;
    }
    lua_getfield(state, -1, "resume");
    lua_pushcclosure(state, &ScriptClocked<&ResumeFunction>, 1);
    lua_setfield(state, -2, "resume");
    lua_pop(state, 1);
}
}
