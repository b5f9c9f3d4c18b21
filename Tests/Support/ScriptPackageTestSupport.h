#pragma once

#include "EngineCore/HighLevel/AI/AINativeAPI.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/HighLevel/Scripting/ScriptNativeKey.h"
#include "EngineCore/HighLevel/Scripting/ScriptNativeStringPool.h"

#include "Tests/Support/ObjectTestSupport.h"
#include "Tests/Support/NativeValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace Quorin::EngineCore::Testing
{
// Both faces of one package over one handle table: its public rows bound into a Lua table of the
// package's name, and the same rows called as a plug-in calls them. Results come back as text, so
// that one expectation serves both faces.
class ScriptPackageTest : public ObjectTest
{
protected:
    explicit ScriptPackageTest(const ScriptAPIPackage& package) : rPackage(package) {}

    void SetUp() override
    {
        ObjectTest::SetUp();
        ScriptHandleTable::SetCurrent(&oHandles);
        ScriptNativeStringPool::SetCurrent(&oPool);
        pState = luaL_newstate();
        lua_newtable(pState);
        for (uint32 i = 0; i < rPackage.GetFunctionCount(); ++i)
        {
            lua_pushcfunction(pState, rPackage.GetFunctionAt(i)->pCallback);
            lua_setfield(pState, -2, rPackage.GetFunctionAt(i)->pName);
        }
        for (uint32 i = 0; i < rPackage.GetConstantCount(); ++i)
        {
            lua_pushnumber(pState, rPackage.GetConstantAt(i)->fValue);
            lua_setfield(pState, -2, rPackage.GetConstantAt(i)->pName);
        }
        lua_setglobal(pState, rPackage.GetName());
    }
    void TearDown() override
    {
        lua_close(pState);
        oHandles.Clear();
        ScriptHandleTable::SetCurrent(nullptr);
        ScriptNativeStringPool::SetCurrent(nullptr);
        ObjectTest::TearDown();
    }

    // Starts `game` with its main user running `model` (given the number "score", 5, and the state
    // "Idle"), a main object and a main camera, and the scene "Level" referenced; the game becomes
    // current and this test's tables are taken back from the runtime calls that the start ran.
    void StartUserGame(Game* game, AIModel* model)
    {
        AIVariableTemplate score;
        score.oValue.SetNumberValue(5.0f);
        ASSERT_TRUE(model->AddVariable("score", score));
        Script* const none[AIState::kHandlerCount] = {};
        ASSERT_TRUE(model->AddState("Idle", none, AIState::kFlagNoEnter | AIState::kFlagNoLoop | AIState::kFlagNoLeave));
        ASSERT_TRUE(game->AddUserAIModel(model));
        game->SetUserMainObjectModel(NewModel("Avatar"));
        game->SetUserMainCameraModel(NewModel("Eye", Object::kTypeCamera));
        game->AddReferencedScene("Level", 0);
        ASSERT_TRUE(game->Start());
        pKernel->SetCurrentGame(game);
        ScriptHandleTable::SetCurrent(&oHandles);
        ScriptNativeStringPool::SetCurrent(&oPool);
    }

    // The package's retired functions too, in the same table, as a model whose scripts name them gets them.
    void BindDeprecatedFunctions() { BindList(ScriptAPIPackage::kListDeprecated); }
    // Its second list too, which registration puts in the same table.
    void BindInternalFunctions() { BindList(ScriptAPIPackage::kListInternal); }
    void BindList(uint32 list)
    {
        lua_getglobal(pState, rPackage.GetName());
        for (uint32 i = 0; i < rPackage.GetList(list).iFunctionCount; ++i)
        {
            lua_pushcfunction(pState, rPackage.GetList(list).pFunctions[i].pCallback);
            lua_setfield(pState, -2, rPackage.GetList(list).pFunctions[i].pName);
        }
        lua_pop(pState, 1);
    }

    // The package stands between `before` and `after` in the registry's order.
    void ExpectRegisteredBetween(const char* before, const char* after) const
    {
        uint32 index = 0;
        while (AIScriptAPI::GetPackage(index) != &rPackage)
            ASSERT_LT(++index, AIScriptAPI::kPackageCount);
        EXPECT_STREQ(AIScriptAPI::GetPackageName(index - 1), before);
        EXPECT_STREQ(AIScriptAPI::GetPackageName(index + 1), after);
    }

    // Every public row is documented (flag 0) and, when it has a native face, found in
    // the native table under the key of "package.function"; answers how many have one.
    uint32 ExpectPublicRowsRegistered() const
    {
        const AIScriptAPI registry;
        AINativeAPI table(&registry);
        table.RegisterAllCallbacksOnce();
        uint32 natives = 0;
        for (uint32 i = 0; i < rPackage.GetFunctionCount(); ++i)
        {
            const ScriptAPIFunction* row = rPackage.GetFunctionAt(i);
            EXPECT_EQ(row->iFlags, 0u) << row->pName;
            EXPECT_NE(row->pCallback, nullptr) << row->pName;
            if (!row->pNativeCallback)
                continue;
            ++natives;
            EXPECT_EQ(row->iNativeKey, ScriptNativeKey::Of(rPackage.GetName(), row->pName));
            EXPECT_EQ(table.Find(row->iNativeKey), row->pNativeCallback) << row->pName;
        }
        return natives;
    }

    uint64 Handle(Object* object) { return oHandles.AddHandle(ScriptHandleTable::kKindObject, object); }
    QelX::AIVariable H(Object* object) { return Testing::Handle(Handle(object)); }
    // A Lua global holding the object's handle.
    void SetGlobal(const char* name, Object* object)
    {
        lua_pushlightuserdata(pState, reinterpret_cast<void*>(uintptr_t(Handle(object))));
        lua_setglobal(pState, name);
    }

    // How a handle result reads in the expectations.
    virtual std::string NameOf(const void*) const { return "handle"; }

    std::string Describe(const QelX::AIVariable& value)
    {
        switch (value.iType)
        {
        case QelX::AIVariable::kTypeNumber:
        {
            // Rounded, so both faces and the expectations meet whatever the float noise.
            char text[32];
            const double rounded = std::round(double(value.fNumber) * 1000.0) / 1000.0;
            std::snprintf(text, sizeof(text), "%g", rounded == 0.0 ? 0.0 : rounded);
            return text;
        }
        case QelX::AIVariable::kTypeString: return std::string("'") + value.pString + "'";
        case QelX::AIVariable::kTypeBoolean: return value.iBoolean ? "true" : "false";
        case QelX::AIVariable::kTypeHandle:
        {
            uint8 kind = 0;
            return NameOf(oHandles.GetEntry(value.iHandle, kind));
        }
        default: return "nil";
        }
    }

    // `code`'s results as text, through the Lua face.
    std::vector<std::string> RunLua(const std::string& code)
    {
        const int top = lua_gettop(pState);
        EXPECT_EQ(luaL_dostring(pState, ("return " + code).c_str()), 0) << lua_tostring(pState, -1);
        std::vector<std::string> values;
        for (int i = top + 1; i <= lua_gettop(pState); ++i)
        {
            QelX::AIVariable value;
            if (lua_isboolean(pState, i))
                value.SetBooleanValue(lua_toboolean(pState, i));
            else if (lua_type(pState, i) == LUA_TNUMBER)
                value.SetNumberValue(float(lua_tonumber(pState, i)));
            else if (lua_type(pState, i) == LUA_TSTRING)
                value.SetStringValue(lua_tostring(pState, i));
            else if (lua_islightuserdata(pState, i))
                value.SetHandleValue(uintptr_t(lua_topointer(pState, i)));
            values.push_back(Describe(value));
        }
        lua_settop(pState, top);
        return values;
    }

    // The results a plug-in's call writes, as text; `outputs` counts what was written, so a face
    // that writes more than it answers is seen.
    std::vector<std::string> RunNative(const char* name, std::vector<QelX::AIVariable> arguments, int* written = nullptr)
    {
        // Public rows first, then the internal and retired rows that have a native face.
        for (uint32 list : {ScriptAPIPackage::kListPublic, ScriptAPIPackage::kListInternal, ScriptAPIPackage::kListDeprecated})
            for (uint32 i = 0; i < rPackage.GetList(list).iFunctionCount; ++i)
            {
                const ScriptAPIFunction& row = rPackage.GetList(list).pFunctions[i];
                if (std::string(row.pName) != name || !row.pNativeCallback)
                    continue;
                QelX::AIVariable outputs[16];
                for (QelX::AIVariable& output : outputs)
                    output.iType = kUnwritten;
                const int count = row.pNativeCallback(int(arguments.size()), arguments.data(), outputs);
                if (written)
                {
                    *written = 0;
                    for (const QelX::AIVariable& output : outputs)
                        *written += output.iType != kUnwritten ? 1 : 0;
                }
                std::vector<std::string> values;
                for (int j = 0; j < count; ++j)
                    values.push_back(Describe(outputs[j]));
                return values;
            }
        ADD_FAILURE() << name;
        return {};
    }

    // One call through the native face or the Lua face.
    std::vector<std::string> RunFace(bool native, const char* lua, const char* function, const std::vector<QelX::AIVariable>& arguments)
    {
        return native ? RunNative(function, arguments) : RunLua(lua);
    }

    struct Case
    {
        const char* pLua;
        const char* pFunction;
        std::vector<QelX::AIVariable> aNative;
        std::vector<std::string> aExpected;
    };

    void ExpectBothFaces(const std::vector<Case>& cases)
    {
        for (const Case& test : cases)
        {
            EXPECT_EQ(RunLua(test.pLua), test.aExpected) << test.pLua;
            EXPECT_EQ(RunNative(test.pFunction, test.aNative), test.aExpected) << test.pLua;
        }
    }

    // The Lua call of the package's `function` with the values `arguments` pass natively; a handle
    // goes through a global holding it.
    std::string LuaCallOf(const char* function, const std::vector<QelX::AIVariable>& arguments)
    {
        std::string code = std::string(rPackage.GetName()) + "." + function + " (";
        for (size_t i = 0; i < arguments.size(); ++i)
        {
            const QelX::AIVariable& value = arguments[i];
            char text[48] = "nil";
            switch (value.iType)
            {
            case QelX::AIVariable::kTypeNumber:
                std::snprintf(text, sizeof(text), std::isnan(value.fNumber) ? "(0/0)" : "%.9g", double(value.fNumber));
                break;
            case QelX::AIVariable::kTypeBoolean: std::snprintf(text, sizeof(text), "%s", value.iBoolean ? "true" : "false"); break;
            case QelX::AIVariable::kTypeHandle:
                std::snprintf(text, sizeof(text), "hHandle%llu", static_cast<unsigned long long>(value.iHandle));
                lua_pushlightuserdata(pState, reinterpret_cast<void*>(uintptr_t(value.iHandle)));
                lua_setglobal(pState, text);
                break;
            default: break;
            }
            code += (i ? ", " : " ") + (value.iType == QelX::AIVariable::kTypeString ? "'" + std::string(value.pString) + "'" : std::string(text));
        }
        return code + " )";
    }

    // One call of the package and what it returns.
    struct Call
    {
        const char* pFunction;
        std::vector<QelX::AIVariable> aArguments;
        std::vector<std::string> aExpected;
    };

    // The calls in order through the Lua face, then again through the native face, each run from
    // the state `reset` makes.
    template <typename Reset>
    void ExpectSequence(const std::vector<Call>& calls, Reset&& reset)
    {
        for (bool native : {false, true})
        {
            reset();
            for (const Call& call : calls)
            {
                const std::string lua = LuaCallOf(call.pFunction, call.aArguments);
                EXPECT_EQ(native ? RunNative(call.pFunction, call.aArguments) : RunLua(lua), call.aExpected) << (native ? "native: " : "") << lua;
            }
        }
    }
    void ExpectSequence(const std::vector<Call>& calls)
    {
        ExpectSequence(calls, [] {});
    }

    const ScriptAPIPackage& rPackage;
    ScriptHandleTable oHandles;
    ScriptNativeStringPool oPool{256};
    lua_State* pState = nullptr;

private:
    // A type no face writes.
    static constexpr uint8 kUnwritten = 0xEE;
};
}
