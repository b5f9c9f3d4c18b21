#pragma once

struct lua_State;

namespace Quorin::EngineCore
{
class ScriptBudget;

// Opening and closing the engine's Lua states: the engine allocator, the panic function, the base
// library (with coroutines) and what the engine changes in it: loaders that refuse precompiled
// input, "pcall" and "xpcall" that rebuild error texts, an "unpack" that honours "n", a
// "collectgarbage" that still accepts a number (0 collects everything), a "print" that logs, and no
// "newproxy".
class ScriptLuaState
{
public:
    // Null when no state could be made. With a budget, the state's memory and instructions are
    // counted against it (it must outlive the state).
    static lua_State* Open(ScriptBudget* budget = nullptr);
    static void Close(lua_State* state);
    // Pushes the global table `name`, made first when the global is not a table.
    static void BindPackage(lua_State* state, const char* name);
    // Logs "Panic in Lua!"; the library then ends the process.
    static int Panic(lua_State* state) noexcept;
};
}
