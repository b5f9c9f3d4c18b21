/*
 * Runs a plug-in, linked into the test program, against an AI runtime and follows calls both ways
 * across the boundary. A Lua handler calls functions of the probe package, one of which calls the
 * engine back by key through oEngine, and the results return as Lua values that are compared as
 * text. oEngine and aEchoed are globals shared by the tests, while the fixture makes a new plug-in
 * object for each. Registration must come first, since it fills the engine table and makes the
 * probe functions known to Lua. Other tests cover exceptions, repeated registration and missing
 * arguments.
 */
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AINativeAPI.h"
#include "EngineCore/HighLevel/Scripting/ScriptNativeKey.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/QelX/AIConstant.h"
#include "EngineCore/QelX/AIEngineTable.h"
#include "EngineCore/QelX/AIFunction.h"
#include "EngineCore/QelX/AIPackage.h"
#include "EngineCore/QelX/Plugin.h"

#include "Tests/Support/AIPackageRuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;

size_t TableFillings()
{
    // Matches the end of the line, so the number may vary: "Registered 1608 native API functions"
    // counts as one filling.
    size_t count = 0;
    for (const Testing::LogLine& line : LogRecorder::Lines())
        count += line.sText.ends_with(" native API functions") ? 1 : 0;
    return count;
}

// A plug-in linked into the tests, written as a plug-in would be: package "probe" over static
// tables, reaching the engine only through its own engine table.
QelX::AIEngineTable<4096> oEngine; // room for every engine function the packages offer
// What "echo" was last given.
std::vector<QelX::AIVariable> aEchoed;

int Echo(int count, const QelX::AIVariable* arguments, QelX::AIVariable* results)
{
    // assign replaces what the previous call left, so a test sees the arguments of the latest
    // call.
    aEchoed.assign(arguments, arguments + count);
    for (int i = 0; i < count; ++i)
        results[i] = arguments[i];
    return count;
}

// log(flag, ...): switches the log through the engine, writes the other values as a message and
// answers what the engine says of the log then.
int LogThroughEngine(int count, const QelX::AIVariable* arguments, QelX::AIVariable* results)
{
    // All three engine calls write to the same results, and the count returned is that of the
    // last. For log(true, 'from', 1, nil, false, 'model') the count is 6: enable gets one value,
    // message the other five and isEnabled none.
    oEngine.Call(ScriptNativeKey::Of("log", "enable"), 1, arguments, results);
    if (count > 1)
        oEngine.Call(ScriptNativeKey::Of("log", "message"), count - 1, arguments + 1, results);
    return oEngine.Call(ScriptNativeKey::Of("log", "isEnabled"), 0, nullptr, results);
}

// Results past what the engine reads.
int Spill(int, const QelX::AIVariable*, QelX::AIVariable* results)
{
    // Writes 32 values but claims 1000; the model test expects Lua to see 32.
    for (int i = 0; i < 32; ++i)
        results[i].SetNumberValue(float(i));
    return 1000;
}

// A result of a type Lua has no form for ends the list.
int Odd(int, const QelX::AIVariable*, QelX::AIVariable* results)
{
    results[0].SetNumberValue(1.0f);
    // Lua gets the 1.0 and nothing more: the 3.0 behind this entry is not passed on, although the
    // returned count is 3.
    results[1].iType = 7;
    results[2].SetNumberValue(3.0f);
    return 3;
}

// A negative count reaches Lua as no results at all.
int Negative(int, const QelX::AIVariable*, QelX::AIVariable*) { return -5; }

// The library throws here even in code built without exceptions, as a plug-in's code might.
int Throwing(int, const QelX::AIVariable*, QelX::AIVariable* results)
{
    // at(1) on an empty vector throws std::out_of_range, so the return below is not reached.
    results[0].SetNumberValue(float(std::vector<int>().at(1)));
    return 1;
}

// A row's position is the index that ai.callNativePluginFunction takes: 0 is echo and 5 is
// throwing. Moving a row shifts the numbers used in the tests. The null callback of "empty" still
// counts as a function, and calling it gives no results.
const QelX::AIFunction kFunctions[] = {{"echo", &Echo},
                                       {"log", &LogThroughEngine},
                                       {"spill", &Spill},
                                       {"odd", &Odd},
                                       {"negative", &Negative},
                                       {"throwing", &Throwing},
                                       {"empty", nullptr}};

QelX::AIConstant MakeConstant(const char* name, QelX::AIVariable value) { return {name, value}; }

// A package over the static function table and its own constants. It hands out pointers into both,
// so aConstants must not change while the engine may hold them, and an index must be below the
// matching count.
class ProbePackage : public QelX::AIPackage
{
public:
    ProbePackage()
    {
        // Lua sees the string and the number, while the boolean reads as nil there, as the
        // expected text of the model test shows.
        QelX::AIVariable text, number, flag;
        text.SetStringValue("probe");
        number.SetNumberValue(42.0f);
        flag.SetBooleanValue(true);
        aConstants = {MakeConstant("kName", text), MakeConstant("kAnswer", number), MakeConstant("kFlag", flag)};
    }

    const char* GetName() const override { return pName; }
    uint32 GetFunctionCount() const override { return uint32(std::size(kFunctions)); }
    uint32 GetConstantCount() const override { return uint32(aConstants.size()); }
    const QelX::AIFunction* GetFunctionAt(uint32 index) const override { return &kFunctions[index]; }
    const QelX::AIConstant* GetConstantAt(uint32 index) const override { return &aConstants[index]; }

    const char* pName = "probe";
    std::vector<QelX::AIConstant> aConstants;
};

class ProbePlugin : public QelX::Plugin
{
public:
    uint32 GetVersion() const override { return kEngineEventsVersion; }
    void SetContentsDirectory(const char*) override {}
    QelX::AIEngineAPI* GetAIEngineAPI() override { return pEngine; }
    // Must stay above 2, the index at which GetAIPackageAt gives the real probe package.
    uint32 GetAIPackageCount() const override { return 3; }
    // A null package and one without a name are left out.
    QelX::AIPackage* GetAIPackageAt(uint32 index) override { return index == 0 ? nullptr : (index == 1 ? &oNameless : &oPackage); }
    void SetPlatformHandle1(uint32) override {}
    void SetGraphicsDeviceHandle(void*) override {}
    void SetSoundDeviceHandle(void*) override {}
    void OnEngineEvent(uint32, void*, void*) override {}
    void SetPlatformHandle2(uint32) override {}

    // Can be set to null to play a plug-in that has no engine table.
    QelX::AIEngineAPI* pEngine = &oEngine;
    ProbePackage oPackage;
    ProbePackage oNameless;
};

// The handler joins what it sees into the variable seen, so one comparison covers it all.
// select('#', ...) counts results and so tells no result from a nil. The test e == hOther checks
// that the handle given back by the plug-in turns into the same object again.
const AITest::Files kCaller = {
    {"model.txt", "variable seen string\n"},
    {"handlers/onRun.lua",
     "function Caller.onRun ( hOther )\n"
     "  local f, g = ai.callNativePluginFunction ( 0, 'by index', false )\n"
     "  local a, b, c, d, e = probe.echo ( nil, 2.5, 'text', true, hOther )\n"
     "  local on = probe.log ( true, 'from', 1, nil, false, 'model' )\n"
     "  seen = tostring ( a ) .. ' ' .. b .. ' ' .. c .. ' ' .. tostring ( d ) .. ' ' .. tostring ( e == hOther ) .. ' '\n"
     "      .. f .. ' ' .. tostring ( g ) .. ' ' .. tostring ( on ) .. ' ' .. select ( '#', probe.spill ( ) ) .. ' '\n"
     "      .. select ( '#', probe.odd ( ) ) .. ' ' .. select ( '#', probe.negative ( ) ) .. ' ' .. select ( '#', probe.empty ( ) )\n"
     "      .. ' ' .. select ( '#', ai.callNativePluginFunction ( 99, 1 ) ) .. ' ' .. probe.kName .. ' ' .. probe.kAnswer\n"
     "      .. ' ' .. tostring ( probe.kFlag )\n"
     "end\n"}};

class AIPluginTest : public AITest::AIPackageRuntimeTest
{
protected:
    // The empty name is what gets this package left out. It is set in the constructor, before a
    // test can register the plug-in.
    AIPluginTest() { oPlugin.oNameless.pName = ""; }

    ProbePlugin oPlugin;
};

TEST_F(AIPluginTest, AModelCallsThePlugInWhichCallsTheEngineWithValuesOfEveryType)
{
    LogRecorder log;
    ASSERT_TRUE(oRuntime.RegisterPlugin(&oPlugin));
    EXPECT_EQ(oRuntime.GetPluginCount(), 1u);
    // probe.log calls through this table, so the test stops here if registration has not filled
    // it.
    ASSERT_NE(oEngine.Find(ScriptNativeKey::Of("log", "message")), nullptr);
    AIModel* model = Load("Caller", kCaller);
    ASSERT_NE(model, nullptr);

    AIInstance instance(model, nullptr);
    AIVariable other;
    other.SetObjectValue(aObjects[1].AsObject());
    ASSERT_TRUE(instance.CallHandler("onRun", &other, 1));
    // From the left: the five echoed values; the two from index 0; the log's state; 32, 1, 0 and 0
    // results from spill, odd, negative and empty; 0 for index 99, which has no function; then the
    // three constants.
    EXPECT_EQ(Eval("seen"), "nil 2.5 text true true by index false true 32 1 0 0 0 probe 42 nil");

    // The object reaches the plug-in as a handle number, never as the engine's address.
    ASSERT_EQ(aEchoed.size(), 5u);
    EXPECT_EQ(aEchoed[0].iType, QelX::AIVariable::kTypeNil);
    EXPECT_EQ(aEchoed[1].GetNumberValue(), 2.5f);
    EXPECT_STREQ(aEchoed[2].GetStringValue(), "text");
    EXPECT_TRUE(aEchoed[3].GetBooleanValue());
    EXPECT_EQ(aEchoed[4].iType, QelX::AIVariable::kTypeHandle);
    // The first entry of the call's table, whatever its generation.
    EXPECT_EQ(aEchoed[4].GetHandleValue() & 0xffffffffu, 1u);
    EXPECT_NE(aEchoed[4].GetHandleValue(), uint64(uintptr_t(aObjects[1].AsObject())));
    // The message joins its five values without separators and writes nil and false as words.
    EXPECT_EQ(LogRecorder::CountBeginningWith("from1nilfalsemodel"), 1u);
    EXPECT_TRUE(Log::IsEnabled());
}

TEST_F(AIPluginTest, AnExceptionFromThePlugInStopsAtTheCallAsNoResult)
{
    LogRecorder log;
    ASSERT_TRUE(oRuntime.RegisterPlugin(&oPlugin));
    // Called by name, then by index 5, the row of throwing. Both routes must stop the exception
    // and warn, hence two equal warnings.
    EXPECT_EQ(Eval("select('#', probe.throwing(1))"), "0");
    EXPECT_EQ(Eval("select('#', ai.callNativePluginFunction(5))"), "0");
    EXPECT_EQ(LogRecorder::Warnings(), (std::vector<std::string>(2, "A native plug-in function failed with an exception")));
}

TEST_F(AIPluginTest, TheEngineTableIsFilledOncePerRegistrationAndAPlugInOnlyOnce)
{
    LogRecorder log;
    ASSERT_TRUE(oRuntime.RegisterPlugin(&oPlugin));
    EXPECT_FALSE(oRuntime.RegisterPlugin(&oPlugin));
    EXPECT_FALSE(oRuntime.RegisterPlugin(nullptr));
    EXPECT_EQ(oRuntime.GetPluginCount(), 1u);
    EXPECT_EQ(TableFillings(), 1u);
    // The nameless package offers the same function table, so a count of one table's rows shows
    // that it added nothing.
    EXPECT_EQ(oRuntime.GetPluginFunctionCount(), uint32(std::size(kFunctions)));

    // A rebuilt Lua state gets the plug-in's packages again, their indices from 0.
    ASSERT_TRUE(oRuntime.Reinitialize());
    EXPECT_EQ(oRuntime.GetPluginFunctionCount(), uint32(std::size(kFunctions)));
    EXPECT_EQ(Eval("probe.kName"), "probe");
    EXPECT_EQ(Eval("probe.echo(7)"), "7");
    EXPECT_EQ(Eval("ai.callNativePluginFunction(0, 'again')"), "again");
    // The engine table belongs to the plug-in and not to the Lua state, so the rebuild brings the
    // packages back without filling it again.
    EXPECT_EQ(TableFillings(), 1u);
}

TEST_F(AIPluginTest, APlugInWithoutAnEngineTableStillServesItsPackages)
{
    oPlugin.pEngine = nullptr;
    ASSERT_TRUE(oRuntime.RegisterPlugin(&oPlugin));
    // echo makes no engine call, so it works without a table. It returns two values, of which Eval
    // gives the first.
    EXPECT_EQ(Eval("probe.echo('only', 1)"), "only");
    oRuntime.ForgetPlugins();
    EXPECT_EQ(oRuntime.GetPluginCount(), 0u);
    // Once the plug-ins are forgotten, index 0 no longer leads to echo and the call gives no
    // results.
    EXPECT_EQ(Eval("select('#', ai.callNativePluginFunction(0, 1))"), "0");
}

TEST_F(AIPluginTest, TheKernelTableIsFilledByTheFirstRuntimeOnly)
{
    LogRecorder log;
    AINativeAPI table(&oAPI);
    oRuntime.SetNativeAPI(&table);
    EXPECT_NE(table.Find(ScriptNativeKey::Of("log", "enable")), nullptr);
    AIRuntime second;
    // The second runtime takes the table as it is, so the log still shows one filling.
    second.SetNativeAPI(&table);
    EXPECT_EQ(second.GetNativeAPI(), &table);
    EXPECT_EQ(TableFillings(), 1u);
}

// Engine callbacks given fewer values than they take read the missing ones as nil.
TEST(AINativeFaces, MissingArgumentsReadAsNil)
{
    const AIScriptAPI registry;
    AINativeAPI table(&registry);
    registry.RegisterAllNativeCallbacks(table);
    // The log switch outlives this test and the next call turns it off, so its state is kept here
    // and put back afterwards.
    const bool enabled = Log::IsEnabled();
    QelX::AIVariable results[4];
    // Without a value the flag reads as nil, which counts as false and switches the log off. The 0
    // is the number of results.
    EXPECT_EQ(table.Find(ScriptNativeKey::Of("log", "enable"))(0, nullptr, results), 0);
    EXPECT_FALSE(Log::IsEnabled());
    Log::SetEnabled(enabled);
    // A count of -3 must be treated as no values, since there is nothing to read behind the null
    // pointer.
    EXPECT_EQ(table.Find(ScriptNativeKey::Of("log", "message"))(-3, nullptr, results), 0);
}
}
}
