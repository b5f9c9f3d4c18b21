#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_StringLibrary.h"

#include "EngineCore/HighLevel/Scripting/ScriptBudget.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Foundation/StringPattern.h"

#include <cstring>

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
}

// Lua errors unwind these functions with longjmp: nothing here has a destructor to skip (the
// pattern search is plain data).
namespace Quorin::EngineCore
{
namespace
{
using Search = StringPattern::Search;

constexpr const char* kSpecials = "^$*+?.([%-";

// A text of `count` characters may take its own allowance of steps, and no more than the budget has left.
uint64 StepAllowance(size_t count) { return ScriptBudget::GetWorkAllowance(StringPattern::GetStepAllowance(count)); }

// The search's steps paid from the budget; a search stopped short raises its reason.
void Settle(lua_State* state, const Search& search)
{
    ScriptBudget* budget = ScriptBudget::GetCurrent();
    if (budget)
        budget->Spend(search.GetSteps());
    if (!search.GetError())
        return;
    if (budget && budget->GetInstructionsLeft() == 0)
        luaL_error(state, "%s", budget->GetStopText());
    luaL_error(state, "%s", search.GetError());
}

// Capture `index` of the match [start, end); with no captures, capture 0 is the whole match.
void PushCapture(lua_State* state, const Search& search, uint32 index, const char* start, const char* end)
{
    if (index >= search.GetCaptureCount())
    {
        if (index != 0)
            luaL_error(state, "invalid capture index");
        lua_pushlstring(state, start, size_t(end - start));
        return;
    }
    const StringPattern::Capture& capture = search.GetCapture(index);
    if (capture.iLength == StringPattern::kCaptureOpen)
        luaL_error(state, "unfinished capture");
    if (capture.iLength == StringPattern::kCapturePosition)
        lua_pushinteger(state, lua_Integer(capture.pStart - search.GetTextStart() + 1));
    else
        lua_pushlstring(state, capture.pStart, size_t(capture.iLength));
}

// Every capture, or the whole match when there are none and `start` is given.
int PushCaptures(lua_State* state, const Search& search, const char* start, const char* end)
{
    const uint32 count = search.GetCaptureCount() == 0 && start ? 1 : search.GetCaptureCount();
    luaL_checkstack(state, int(count), "too many captures");
    for (uint32 i = 0; i < count; ++i)
        PushCapture(state, search, i, start, end);
    return int(count);
}

ptrdiff_t RelativePosition(lua_Integer position, size_t length)
{
    if (position < 0)
        position += lua_Integer(length) + 1;
    return position >= 0 ? ptrdiff_t(position) : 0;
}

// The replacement text, its "%0" to "%9" filled.
void AddReplacementText(lua_State* state, luaL_Buffer& buffer, const Search& search, const char* start, const char* end)
{
    size_t length = 0;
    const char* text = lua_tolstring(state, 3, &length);
    for (size_t i = 0; i < length; ++i)
    {
        if (text[i] != '%')
        {
            luaL_addchar(&buffer, text[i]);
            continue;
        }
        // A '%' at the very end reads the text's terminator, as the library does.
        const char c = text[++i];
        if (c < '0' || c > '9')
            luaL_addchar(&buffer, c);
        else if (c == '0')
            luaL_addlstring(&buffer, start, size_t(end - start));
        else
        {
            PushCapture(state, search, uint32(c - '1'), start, end);
            luaL_addvalue(&buffer);
        }
    }
}

void AddReplacement(lua_State* state, luaL_Buffer& buffer, const Search& search, const char* start, const char* end)
{
    switch (lua_type(state, 3))
    {
    case LUA_TFUNCTION:
    {
        lua_pushvalue(state, 3);
        const int count = PushCaptures(state, search, start, end);
        lua_call(state, count, 1);
        break;
    }
    case LUA_TTABLE:
        PushCapture(state, search, 0, start, end);
        lua_gettable(state, 3);
        break;
    default: AddReplacementText(state, buffer, search, start, end); return;
    }
    // false or nil keeps the original text.
    if (!lua_toboolean(state, -1))
    {
        lua_pop(state, 1);
        lua_pushlstring(state, start, size_t(end - start));
    }
    else if (!lua_isstring(state, -1))
        luaL_error(state, "invalid replacement value (a %s)", luaL_typename(state, -1));
    luaL_addvalue(&buffer);
}

int GFindStep(lua_State* state)
{
    size_t length = 0;
    const char* text = lua_tolstring(state, lua_upvalueindex(1), &length);
    const char* pattern = lua_tostring(state, lua_upvalueindex(2));
    Search search(text, length, pattern, StepAllowance(length));
    for (const char* at = text + lua_tointeger(state, lua_upvalueindex(3)); at <= text + length && !search.GetError(); ++at)
        if (const char* end = search.MatchAt(at))
        {
            Settle(state, search);
            // An empty match moves on by one, so the next call does not find it again.
            lua_pushinteger(state, lua_Integer(end - text) + (end == at ? 1 : 0));
            lua_replace(state, lua_upvalueindex(3));
            return PushCaptures(state, search, at, end);
        }
    Settle(state, search);
    return 0;
}
}

int AIScriptAPI_StringLibrary::Rep(lua_State* state)
{
    size_t length = 0;
    const char* text = luaL_checklstring(state, 1, &length);
    const lua_Integer count = luaL_checkinteger(state, 2);
    if (count <= 0 || length == 0)
    {
        lua_pushliteral(state, "");
        return 1;
    }
    // The result and its copy into a Lua string must both fit in what the budget has left.
    if (uint64(count) > ScriptBudget::GetByteAllowance(String::kMaxLength) / 2 / length)
        return luaL_error(state, "not enough memory");
    const size_t total = length * size_t(count);
    char* bytes = static_cast<char*>(lua_newuserdata(state, total));
    std::memcpy(bytes, text, length);
    // Doubling copies: a one-character text repeated a million times is twenty copies, not a million.
    for (size_t filled = length; filled < total;)
    {
        const size_t chunk = filled < total - filled ? filled : total - filled;
        std::memcpy(bytes + filled, bytes, chunk);
        filled += chunk;
    }
    lua_pushlstring(state, bytes, total);
    return 1;
}

int AIScriptAPI_StringLibrary::Find(lua_State* state)
{
    size_t length = 0, patternLength = 0;
    const char* text = luaL_checklstring(state, 1, &length);
    const char* pattern = luaL_checklstring(state, 2, &patternLength);
    ptrdiff_t init = RelativePosition(luaL_optinteger(state, 3, 1), length) - 1;
    if (init < 0)
        init = 0;
    else if (size_t(init) > length)
        init = ptrdiff_t(length);
    if (lua_toboolean(state, 4) || !std::strpbrk(pattern, kSpecials))
    {
        const char* found = patternLength == 0 ? text + init : static_cast<const char*>(memmem(text + init, length - size_t(init), pattern, patternLength));
        if (!found)
        {
            lua_pushnil(state);
            return 1;
        }
        lua_pushinteger(state, lua_Integer(found - text) + 1);
        lua_pushinteger(state, lua_Integer(found - text + ptrdiff_t(patternLength)));
        return 2;
    }
    const bool anchored = *pattern == '^';
    Search search(text, length, pattern + (anchored ? 1 : 0), StepAllowance(length));
    const char* start = nullptr;
    const char* end = search.Find(text + init, anchored, start);
    Settle(state, search);
    if (!end)
    {
        lua_pushnil(state);
        return 1;
    }
    lua_pushinteger(state, lua_Integer(start - text) + 1);
    lua_pushinteger(state, lua_Integer(end - text));
    return PushCaptures(state, search, nullptr, nullptr) + 2;
}

int AIScriptAPI_StringLibrary::GFind(lua_State* state)
{
    luaL_checkstring(state, 1);
    luaL_checkstring(state, 2);
    lua_settop(state, 2);
    lua_pushinteger(state, 0);
    lua_pushcclosure(state, &ScriptClocked<&GFindStep>, 3);
    return 1;
}

int AIScriptAPI_StringLibrary::GSub(lua_State* state)
{
    size_t length = 0;
    const char* text = luaL_checklstring(state, 1, &length);
    const char* pattern = luaL_checkstring(state, 2);
    const int type = lua_type(state, 3);
    const int most = luaL_optint(state, 4, int(length + 1));
    luaL_argcheck(state, type == LUA_TNUMBER || type == LUA_TSTRING || type == LUA_TFUNCTION || type == LUA_TTABLE, 3,
                  "string/function/table expected");
    const bool anchored = *pattern == '^';
    Search search(text, length, pattern + (anchored ? 1 : 0), StepAllowance(length));
    luaL_Buffer buffer;
    luaL_buffinit(state, &buffer);
    const char* at = text;
    const char* const textEnd = text + length;
    int count = 0;
    bool stopped = false;
    while (count < most)
    {
        // Each match may push a text, whose making compares it with every text of its length that
        // Lua hashes alike, or call the script: the call ends once the script is out of time.
        stopped = ScriptBudget::MustStop();
        if (stopped)
            break;
        const char* end = search.MatchAt(at);
        if (search.GetError())
            break;
        if (end)
        {
            ++count;
            AddReplacement(state, buffer, search, at, end);
        }
        if (end && end > at)
            at = end;
        else if (at < textEnd)
            luaL_addchar(&buffer, *at++);
        else
            break;
        if (anchored)
            break;
    }
    Settle(state, search);
    // A stopped script never sees the result: the rest of the text is not copied into it.
    if (!stopped)
        luaL_addlstring(&buffer, at, size_t(textEnd - at));
    luaL_pushresult(&buffer);
    lua_pushinteger(state, count);
    return 2;
}
}
