/*
 * Runs the log package inside a script call and compares the exact lines that reach the log,
 * through Lua code and through the native callbacks. Begin makes an instance the running call and
 * adds handles to its runtime, the calls under test then print what those handles stand for, and
 * End takes the call off again. One test instead lets a loaded model's own handler do the logging.
 * The log's on/off switch outlives a single call, so it is turned on again when the fixture goes.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Log.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scripting/ScriptValues.h"
#include "EngineCore/QelX/AIVariable.h"

#include "Tests/Support/AIPackageRuntimeTestSupport.h"
#include "Tests/Support/NativeValues.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogLine;
using Testing::LogRecorder;

// The handler calls crate and arena, which the test must register as Lua globals before it runs.
// It keeps the switch's state in the global "off" while logging is disabled, so the test can read
// it afterwards.
const AITest::Files kLogger = {{"model.txt", "variable hits number 0\n"},
                               {"handlers/onLog.lua", "function Logger.onLog ( )\n"
                                                      "  log.message ( 'hp ', 1, true, nil, crate ( ), arena ( ), {}, 0.5 )\n"
                                                      "  log.warning ( 'low' )\n"
                                                      "  log.enable ( false )\n"
                                                      "  log.error ( 'unseen' )\n"
                                                      "  off = log.isEnabled ( )\n"
                                                      "  log.enable ( true )\n"
                                                      "end\n"}};

// The script face and the native face of the package over one running call.
class AIScriptAPI_LogTest : public AITest::AIPackageRuntimeTest
{
protected:
    AIScriptAPI_LogTest()
    {
        // Objects are logged by their ID as eight hex digits, so this one prints as 0x0000002a.
        oCrate.SetID(0x2a);
        // PushArena is a plain Lua callback with no access to the fixture, so it finds the scene
        // through this static.
        Arena() = pArena;
        pModel = Load("Logger", kLogger);
        oInstance.emplace(pModel, nullptr);
    }
    ~AIScriptAPI_LogTest() override
    {
        // A test that stops between disabling and enabling would otherwise leave the log silent
        // for the tests after it.
        Log::SetEnabled(true);
        Arena() = nullptr;
        if (pArena)
            pArena->Release();
    }

    // Handles of the running call: the crate, a scene and a user.
    void Begin()
    {
        // Handles go into the runtime only once the call is running. A test that calls Begin must
        // reach End, so that the push and the pop stay paired.
        ASSERT_TRUE(AIInstance::PushRunning(&*oInstance, &oRuntime));
        hCrate = oRuntime.AddHandle(ScriptHandleTable::kKindObject, &oCrate);
        hArena = oRuntime.AddHandle(ScriptHandleTable::kKindScene, pArena);
        hUser = oRuntime.AddHandle(ScriptHandleTable::kKindUser, &iUser);
        for (const auto& [name, handle] :
             {std::pair{"hCrate", hCrate}, std::pair{"hArena", hArena}, std::pair{"hUser", hUser}, std::pair{"hNone", uint64(0)}})
        {
            // Lua carries a handle as a light userdata whose pointer value is the handle's number;
            // hNone is 0 and so becomes a null pointer.
            lua_pushlightuserdata(State(), reinterpret_cast<void*>(uintptr_t(handle)));
            lua_setglobal(State(), name);
        }
    }
    void End() { AIInstance::PopRunning(&oRuntime); }

    // Has the signature Lua wants for a C function; the returned 1 tells Lua how many values were
    // pushed.
    static int PushCrate(lua_State* state)
    {
        ScriptValues::PushHandle(state, ScriptHandleTable::kKindObject, Crate());
        return 1;
    }
    static int PushArena(lua_State* state)
    {
        ScriptValues::PushHandle(state, ScriptHandleTable::kKindScene, Arena());
        return 1;
    }
    // Returns a reference, so the same function both sets the pointer and reads it.
    static Scene*& Arena()
    {
        static Scene* arena = nullptr;
        return arena;
    }
    static Object*& Crate()
    {
        static Object* crate = nullptr;
        return crate;
    }

    // The lines one call of `code` writes, through the Lua face.
    std::vector<LogLine> RunLua(const std::string& code)
    {
        // The recorder has to exist before the chunk runs, or its lines would not be caught.
        LogRecorder log;
        EXPECT_EQ(luaL_dostring(State(), code.c_str()), 0) << code;
        return LogRecorder::Lines();
    }

    // Finds the row by name and calls its native callback directly, without Lua. Passing `result`
    // also states that the function must return one value; without it the callback must report
    // none.
    std::vector<LogLine> RunNative(const char* name, const std::vector<QelX::AIVariable>& arguments, QelX::AIVariable* result = nullptr)
    {
        const ScriptAPIPackage& package = AIScriptAPI_Log::GetInstance();
        LogRecorder log;
        QelX::AIVariable outputs[1];
        for (uint32 i = 0; i < package.GetFunctionCount(); ++i)
            if (std::string(package.GetFunctionAt(i)->pName) == name)
            {
                const int count = package.GetFunctionAt(i)->pNativeCallback(int(arguments.size()), arguments.data(), outputs);
                EXPECT_EQ(count, result ? 1 : 0) << name;
            }
        if (result)
            *result = outputs[0];
        return LogRecorder::Lines();
    }

    static constexpr auto Native = &Testing::Native;
    static constexpr auto Text = &Testing::Text;
    static constexpr auto Number = &Testing::Number;

    AIModel* pModel = nullptr;
    // Optional because an instance needs its model, which is loaded only in the constructor's
    // body.
    std::optional<AIInstance> oInstance;
    Object oCrate;
    SceneFactory oScenes;
    // Made from oScenes, so it must stay declared after it: members are initialised in the order
    // of their declaration.
    Scene* pArena = oScenes.CreateScene("Arena");
    // Only its address matters: the user handle points here and is logged as that pointer.
    uint32 iUser = 0;
    uint64 hCrate = 0, hArena = 0, hUser = 0;
};

TEST_F(AIScriptAPI_LogTest, AModelsMixedArgumentsBecomeOneExactLine)
{
    ASSERT_NE(pModel, nullptr);
    Crate() = &oCrate;
    lua_register(State(), "crate", &PushCrate);
    lua_register(State(), "arena", &PushArena);
    LogRecorder log;
    ASSERT_TRUE(oInstance->CallHandler("onLog", nullptr, 0));
    // The arguments are joined with nothing between them, so the one space comes from 'hp '
    // itself. The empty table adds no text, and 'unseen' is missing because the log was off.
    EXPECT_EQ(LogRecorder::Lines(), (std::vector<LogLine>{{'M', 5, "hp 1truenil0x0000002aArena0.5"}, {'W', 5, "low"}}));
    EXPECT_EQ(Eval("off"), "false");
    EXPECT_TRUE(Log::IsEnabled());
}

TEST_F(AIScriptAPI_LogTest, BothFacesWriteTheSameLines)
{
    ASSERT_NE(pModel, nullptr);
    Begin();
    const std::string long2000(2000, 'x');
    char user[32];
    // How %p looks depends on the platform, so the expected text is made with the same format.
    std::snprintf(user, sizeof(user), "%p", static_cast<void*>(&iUser));
    const QelX::AIVariable nil{}, yes = Testing::Boolean(true);
    struct Case
    {
        std::string sLua;
        const char* pFunction;
        std::vector<QelX::AIVariable> aNative;
        std::vector<LogLine> aLines;
    };
    // A lone text is written whole, all 2000 characters of it. With a second argument beside it
    // the text is cut to 512 characters, so 2000 x and a 1 become 512 x and "1".
    const std::vector<Case> cases = {
        {"log.message('a string', 1, true, nil)", "message", {Text("a string"), Number(1), yes, nil}, {{'M', 5, "a string1truenil"}}},
        {"log.message(2.5)", "message", {Number(2.5f)}, {{'M', 5, "2.5"}}},
        // The engine log drops empty texts.
        {"log.message()", "message", {}, {}},
        {"log.warning('" + long2000 + "')", "warning", {Text(long2000.c_str())}, {{'W', 5, long2000}}},
        {"log.warning('" + long2000 + "', 1)", "warning", {Text(long2000.c_str()), Number(1)}, {{'W', 5, std::string(512, 'x') + "1"}}},
        {"log.error(hCrate, hArena, hUser)", "error", {Native(0x80, hCrate), Native(0x80, hArena), Native(0x80, hUser)},
         {{'E', 5, std::string("0x0000002aArena") + user}}},
        // Handles that name nothing print a null pointer; other values print nothing.
        {"log.message(nil, hNone)", "message", {nil, Native(0x80, 0)}, {{'M', 5, "nil(nil)"}}},
        {"log.message(1, {}, print, 2)", "message", {Number(1), Native(7, 0), Number(2)}, {{'M', 5, "12"}}},
        // A lone argument that is text in one face only.
        {"log.message('%s%n')", "message", {Text("%s%n")}, {{'M', 5, "%s%n"}}},
    };
    for (const Case& test : cases)
    {
        EXPECT_EQ(RunLua(test.sLua), test.aLines) << test.sLua;
        EXPECT_EQ(RunNative(test.pFunction, test.aNative), test.aLines) << test.sLua;
    }
    End();
}

TEST_F(AIScriptAPI_LogTest, TheSwitchSilencesEveryLineInBothFaces)
{
    ASSERT_NE(pModel, nullptr);
    Begin();
    QelX::AIVariable enabled;
    EXPECT_TRUE(RunNative("enable", {Number(0)}).empty());
    EXPECT_TRUE(RunNative("isEnabled", {}, &enabled).empty());
    // The native boolean rule: a number is true.
    EXPECT_EQ(enabled.iType, QelX::AIVariable::kTypeBoolean);
    EXPECT_EQ(enabled.iBoolean, 1);
    RunLua("log.enable(false)");
    EXPECT_TRUE(RunLua("log.error('hidden', 1)").empty());
    EXPECT_TRUE(RunNative("error", {Text("hidden")}).empty());
    EXPECT_TRUE(RunNative("isEnabled", {}, &enabled).empty());
    EXPECT_EQ(enabled.iBoolean, 0);
    // The switch goes back on before the last line, which shows that silence came from the switch
    // and not from the calls.
    RunLua("log.enable(true)");
    EXPECT_EQ(RunLua("log.error('back')").size(), 1u);
    End();
}

TEST_F(AIScriptAPI_LogTest, TextPastTheBufferIsCutWithAWarning)
{
    ASSERT_NE(pModel, nullptr);
    Begin();
    // Each text is exactly as long as an argument may be, so none is cut on its own. Ten of 512
    // characters make 5120, more than the buffer holds.
    const std::string chunk(AIScriptAPI_Log::kStringArgumentLimit, 'y');
    std::string call = "log.message(";
    for (int i = 0; i < 10; ++i)
        call += (i ? ", '" : "'") + chunk + "'";
    const std::vector<LogLine> lines = RunLua(call + ")");
    ASSERT_EQ(lines.size(), 2u);
    // One place in the buffer is kept for the closing zero, so 4095 characters remain. The cut
    // text is logged first and the warning after it.
    EXPECT_EQ(lines[0].sText, std::string(AIScriptAPI_Log::kMessageBufferSize - 1, 'y'));
    EXPECT_EQ(lines[1], (LogLine{'W', 5, "Script log text cut to 4095 characters"}));
    End();
}

// Needs no model or running call, since it only reads the package's table.
TEST(AIScriptAPI_LogKeys, TheFunctionsKeepThePinnedNativeKeys)
{
    const ScriptAPIPackage& package = AIScriptAPI_Log::GetInstance();
    const std::vector<std::pair<std::string, uint32>> expected = {
        {"message", 0x7347f97eu}, {"warning", 0x85b455c7u}, {"error", 0x7069629bu}, {"enable", 0xb352778au}, {"isEnabled", 0xcd9d66ebu}};
    // Must hold before the loop, which uses the package's index on the expected list too.
    ASSERT_EQ(package.GetFunctionCount(), expected.size());
    for (uint32 i = 0; i < package.GetFunctionCount(); ++i)
        EXPECT_EQ(std::make_pair(std::string(package.GetFunctionAt(i)->pName), package.GetFunctionAt(i)->iNativeKey), expected[i]);
    EXPECT_EQ(package.GetInternalFunctionCount() + package.GetDeprecatedFunctionCount() + package.GetConstantCount(), 0u);
}
}
}
