// Random patterns and subjects through the pattern search. Where the pattern uses only the syntax
// the script library shares (no look-behind, whole text), Lua 5.1's string.find is the oracle.
//
// Input: a byte choosing the search start, a byte choosing the range end (255: the whole text),
// then the pattern, a zero byte, and the subject.
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/String.h"

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace Quorin;
using namespace Quorin::EngineCore;

namespace
{
std::string gWarning;
int gWarningCount = 0;

void OnWarning(uint32, const char* text)
{
    gWarning = text;
    ++gWarningCount;
}

[[noreturn]] void Fail(const std::string& what, const std::string& pattern, const std::string& subject)
{
    std::fprintf(stderr, "%s\n  pattern '%s'\n  subject '%s'\n", what.c_str(), pattern.c_str(), subject.c_str());
    std::abort();
}

lua_State* Lua()
{
    static lua_State* state = [] {
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        return L;
    }();
    return state;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool installed = (Log::SetWarningCallback(OnWarning), true);
    (void)installed;
    if (size < 2)
        return 0;
    const uint32 fromChoice = data[0], toChoice = data[1];
    const std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
    const size_t split = rest.find('\0');
    const std::string pattern = rest.substr(0, split);
    std::string subject = split == std::string::npos ? std::string() : rest.substr(split + 1);
    subject = subject.substr(0, subject.find('\0'));

    const String text(subject.c_str());
    const uint32 length = text.GetLength();
    const uint32 from = length ? fromChoice % (length + 1) : fromChoice;
    const uint32 to = toChoice == 255 ? kNotFound : toChoice;

    gWarningCount = 0;
    int start = -1, end = -1;
    const bool found = text.FindFirstMatching(pattern.c_str(), start, end, from, to);
    if (gWarningCount > 1)
        Fail("more than one warning for one search", pattern, subject);
    if (found)
    {
        const uint32 rangeEnd = to >= text.GetCharCount() ? text.GetCharCount() : to;
        if (gWarningCount || start < int(from) || end < start || uint32(end) > rangeEnd)
            Fail("match outside the range or with a warning", pattern, subject);
    }

    // The oracle covers the shared syntax on whole, non-empty texts.
    if (to != kNotFound || pattern.empty() || subject.empty() || from >= length || pattern.find("%f(") != std::string::npos)
        return 0;
    // An abandoned search or a refused pattern may take the library exponential time.
    if (gWarningCount)
        return 0;

    lua_State* L = Lua();
    lua_getglobal(L, "string");
    lua_getfield(L, -1, "find");
    lua_pushlstring(L, subject.data(), subject.size());
    lua_pushstring(L, pattern.c_str());
    lua_pushinteger(L, lua_Integer(from) + 1);
    if (lua_pcall(L, 3, 2, 0) != 0)
    {
        const std::string error = lua_tostring(L, -1);
        lua_settop(L, 0);
        // Captures are not returned here, so an unclosed one is no fault.
        if (error == "unfinished capture")
            return 0;
        Fail("library refused a pattern the engine accepted: " + error, pattern, subject);
    }
    const bool luaFound = !lua_isnil(L, -2);
    const int luaStart = luaFound ? int(lua_tointeger(L, -2)) - 1 : -1;
    const int luaEnd = luaFound ? int(lua_tointeger(L, -1)) : -1;
    lua_settop(L, 0);
    if (luaFound != found || (found && (luaStart != start || luaEnd != end)))
        Fail("engine " + std::to_string(found) + " " + std::to_string(start) + ".." + std::to_string(end) + ", library " + std::to_string(luaFound) +
                 " " + std::to_string(luaStart) + ".." + std::to_string(luaEnd),
             pattern, subject);
    return 0;
}
