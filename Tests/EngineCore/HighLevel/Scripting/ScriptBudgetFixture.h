#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptBudget.h"
#include "EngineCore/HighLevel/Scripting/ScriptLuaState.h"

#include <gtest/gtest.h>

#include <string>

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
}

namespace Quorin::EngineCore
{
// A Lua state under a budget of its own, with its code run as handlers are.
class ScriptBudgetTest : public ::testing::Test
{
protected:
    ~ScriptBudgetTest() override { ScriptLuaState::Close(pState); }

    // What `code` returns as text, or "error: " and the message; run as a handler, within the budget.
    std::string Run(const std::string& code)
    {
        lua_settop(pState, 0);
        oBudget.Enter();
        const bool failed = luaL_loadstring(pState, code.c_str()) != 0 || lua_pcall(pState, 0, 1, 0) != 0;
        oBudget.Leave();
        const char* text = lua_tostring(pState, -1);
        std::string result = failed ? std::string("error: ") + (text ? text : "?") : text ? text : "nil";
        lua_settop(pState, 0);
        return result;
    }

    ScriptBudget oBudget;
    lua_State* pState = ScriptLuaState::Open(&oBudget);
};
}
