#pragma once

struct lua_State;

namespace Quorin::EngineCore
{
// Lua's "rep", "find", "gfind" and "gsub" as the "string" package hands them to scripts, with Lua
// 5.1's arguments, results and error texts, but bounded: the library's own run in C where the count
// hook never fires, so one call could hold a handler for minutes. Here patterns go through the
// engine's matcher, whose steps the game's instruction budget pays for, plain searches take linear
// time, and a repetition longer than the game's memory budget has left is refused before any work.
class AIScriptAPI_StringLibrary
{
public:
    static int Rep(lua_State* state);
    [[nodiscard]] static int Find(lua_State* state);
    static int GFind(lua_State* state);
    static int GSub(lua_State* state);
};
}
