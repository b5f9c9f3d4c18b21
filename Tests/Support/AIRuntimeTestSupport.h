#pragma once

#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"

#include "Tests/Support/AITestSupport.h"

#include <string>
#include <vector>

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
}

namespace Quorin::EngineCore::AITest
{
using Files = std::vector<std::pair<std::string, std::string>>;

// A game's runtime as the kernel's current game hands it out, with two live objects and ways to read
// the Lua state; `Registry` as for `AIRuntimeResourceTestOn`.
template <typename Registry>
class AIRuntimeTestOn : public AITest::AIRuntimeResourceTestOn<Registry>
{
protected:
    AIRuntimeTestOn() { this->aObjects = {{1, 10, true, false}, {1, 11, true, false}}; }

    lua_State* State() const { return this->oRuntime.GetLuaState(); }

    // A Lua global holding a handle to `object` for the running call.
    void SetObjectGlobal(const char* name, void* object)
    {
        lua_pushlightuserdata(State(), reinterpret_cast<void*>(uintptr_t(this->oRuntime.AddHandle(ScriptHandleTable::kKindObject, object))));
        lua_setglobal(State(), name);
    }

    // `expression` evaluated in the runtime's state, through "tostring".
    std::string Eval(const std::string& expression)
    {
        const int top = lua_gettop(State());
        std::string value;
        if (luaL_loadstring(State(), ("return tostring(" + expression + ")").c_str()) != 0 || lua_pcall(State(), 0, 1, 0) != 0)
            value = std::string("error: ") + lua_tostring(State(), -1);
        else
            value = lua_tostring(State(), -1);
        lua_settop(State(), top);
        return value;
    }

    // The text the scripts appended to the global "trail" since the last look.
    std::string Trail()
    {
        const std::string trail = Eval("trail or ''");
        luaL_dostring(State(), "trail = nil");
        return trail;
    }

    // The values an outermost call left on the stack, through "tostring", joined by "|".
    std::string Results(int count)
    {
        std::string values;
        for (int i = lua_gettop(State()) - count + 1; i <= lua_gettop(State()); ++i)
        {
            lua_getglobal(State(), "tostring");
            lua_pushvalue(State(), i);
            lua_call(State(), 1, 1);
            values += (values.empty() ? "" : "|") + std::string(lua_tostring(State(), -1));
            lua_pop(State(), 1);
        }
        return values;
    }
};
using AIRuntimeTest = AIRuntimeTestOn<AIRoomScriptAPI>;
}
