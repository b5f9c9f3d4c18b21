/*
 * Runs Lua chunks against chosen script packages and gives back their results as text to compare.
 * `SetUp` opens the state, makes the handle table and string pool current and then binds the
 * packages; `TearDown` closes the state before it takes those services away. A test calls the
 * one-argument `Run`, which puts the budget around the static one.
 */
#pragma once

#include "EngineCore/HighLevel/AI/AIValueHandles.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"
#include "EngineCore/HighLevel/Scripting/ScriptBudget.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/HighLevel/Scripting/ScriptLuaState.h"
#include "EngineCore/HighLevel/Scripting/ScriptNativeStringPool.h"

#include "Tests/Support/PackageBinding.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>
#include <string>

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
}

namespace Quorin::EngineCore::Testing
{
// Packages in a state under a budget, with a handle table, as a game's scripts get them: both lists
// of each package (Lua's own functions in the second) in the table of its name.
class BudgetedScriptState : public ::testing::Test
{
protected:
    // The packages are only pointed at, so they must outlive the fixture.
    explicit BudgetedScriptState(std::vector<const ScriptAPIPackage*> packages) : aPackages(std::move(packages)) {}

    void SetUp() override
    {
        pState = ScriptLuaState::Open(&oBudget);
        ASSERT_NE(pState, nullptr);
        // Set before the table becomes current, so that it is in place before a script can run.
        oHandles.SetReleaseFunction(&AIValueHandles::ReleaseOwned);
        ScriptHandleTable::SetCurrent(&oHandles);
        ScriptNativeStringPool::SetCurrent(&oPool);
        for (const ScriptAPIPackage* package : aPackages)
        {
            BindPublicFunctions(pState, *package);
            lua_getglobal(pState, package->GetName());
            for (uint32 i = 0; i < package->GetInternalFunctionCount(); ++i)
            {
                lua_pushcfunction(pState, package->GetInternalFunctionAt(i)->pCallback);
                // The function is on top and the package's table below it, at -2. Setting the
                // field pops the function, which leaves the table on top for the next turn.
                lua_setfield(pState, -2, package->GetInternalFunctionAt(i)->pName);
            }
            lua_pop(pState, 1);
        }
    }
    void TearDown() override
    {
        // Closing a Lua state runs finalizers, so the handle table and the pool stay current until
        // it is done.
        ScriptLuaState::Close(pState);
        oHandles.Clear();
        ScriptHandleTable::SetCurrent(nullptr);
        ScriptNativeStringPool::SetCurrent(nullptr);
    }

    // The chunk's results as text joined by "|", or "error: " and the message.
    static std::string Run(lua_State* state, const std::string& chunk)
    {
        std::string text;
        const int top = lua_gettop(state);
        // A failed load and a failed call both leave their message on top of the stack.
        if (luaL_loadstring(state, chunk.c_str()) || lua_pcall(state, 0, LUA_MULTRET, 0))
            text = std::string("error: ") + lua_tostring(state, -1);
        else
            for (int i = top + 1; i <= lua_gettop(state); ++i)
            {
                // Lua's own `tostring` also gives text for nil, booleans and tables, where
                // `lua_tostring` returns null. "return 1, nil" becomes "1|nil", and a chunk
                // without results gives "".
                lua_getglobal(state, "tostring");
                lua_pushvalue(state, i);
                lua_call(state, 1, 1);
                text += (i > top + 1 ? "|" : "") + std::string(lua_tostring(state, -1));
                lua_pop(state, 1);
            }
        // Drops the results or the message, so repeated runs don't fill the stack.
        lua_settop(state, top);
        return text;
    }
    // As a handler runs it: within the budget.
    std::string Run(const std::string& chunk)
    {
        oBudget.Enter();
        std::string text = Run(pState, chunk);
        // Reached after a script error too, since the protected call turns it into text.
        oBudget.Leave();
        return text;
    }

    std::vector<const ScriptAPIPackage*> aPackages;
    ScriptBudget oBudget;
    ScriptHandleTable oHandles;
    ScriptNativeStringPool oPool{4096};
    lua_State* pState = nullptr;
};
}
