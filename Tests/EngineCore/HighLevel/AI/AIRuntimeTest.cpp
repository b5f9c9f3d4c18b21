#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/Scripting/ScriptClock.h"
#include "EngineCore/HighLevel/Scripting/ScriptValues.h"
#include "EngineCore/HighLevel/Scripting/ScriptSourceShape.h"
#include "EngineCore/Kernel/Kernel.h"

#include "Tests/Support/AIRuntimeTestSupport.h"
#include "Tests/Support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
}

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;
using AITest::Files;

using AIRuntimeTest = AITest::AIRuntimeTest;

const Files kProbe = {{"model.txt", "variable hits number 0\ninitial Idle\n"},
                      {"handlers/onHit.lua", "function Probe.onHit ( a, b, c, d, e, f, g )\n"
                                             "  seen = type ( a ) .. ' ' .. tostring ( a ) .. ', ' .. type ( b ) .. ' ' .. b .. ', '\n"
                                             "      .. type ( c ) .. ' ' .. tostring ( c ) .. ', ' .. type ( d ) .. ', ' .. type ( e )\n"
                                             "      .. ', ' .. type ( f ) .. ', ' .. type ( g ) .. ', ' .. tostring ( resolves ( e ) )\n"
                                             "  kept = e\n"
                                             "  calls = ( calls or 0 ) + 1\n"
                                             "  return a * 2, b .. '!', this == Probe\n"
                                             "end\n"},
                      {"functions/twice.lua", "function Probe.twice ( n )\n  return n * 2\nend\n"},
                      {"states/Idle/onEnter.lua", "function Probe.Idle_onEnter ( )\nend\n"}};

// The object handle a script holds resolves while its call lasts.
int Resolves(lua_State* state)
{
    lua_pushboolean(state, ScriptValues::ResolveHandle(ScriptValues::LuaHandle(state, 1), ScriptHandleTable::kKindObject) != nullptr);
    return 1;
}

// Its argument count, then its arguments.
int EchoArguments(lua_State* state)
{
    lua_pushinteger(state, lua_gettop(state));
    lua_insert(state, 1);
    return lua_gettop(state);
}

// Its own upvalue, then its argument count.
int EchoUpvalue(lua_State* state)
{
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_pushinteger(state, lua_gettop(state) - 1);
    return 2;
}

TEST_F(AIRuntimeTest, AModelFromTheToolBecomesAClassWhoseHandlersTakeEveryArgumentKind)
{
    LogRecorder log;
    AIModel* model = Load("Probe", kProbe);
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(oRuntime.IsRegistered(model));
    EXPECT_EQ(LogRecorder::CountBeginningWith("Registered AIModel 'Probe'"), 1u);
    // Loading said which state handlers have no code; what follows must say nothing.
    LogRecorder::Clear();
    EXPECT_EQ(Eval("type(Probe.onHit)"), "function");
    EXPECT_EQ(Eval("type(Probe.twice)"), "function");
    EXPECT_EQ(Eval("type(Probe.hits)"), "function");
    EXPECT_EQ(Eval("type(Probe.Idle)"), "function");
    EXPECT_EQ(Eval("type(Probe.setBaseVariable)"), "function");
    lua_register(State(), "resolves", &Resolves);

    AIVariable arguments[7];
    arguments[0].SetNumberValue(0.1f);
    arguments[1].SetStringValue("hi");
    arguments[2].SetBooleanValue(true);
    arguments[4].SetObjectValue(aObjects[0].AsObject());
    arguments[5].SetObjectValue(aObjects[1].AsObject());
    aObjects[1].bGone = true;
    arguments[6].SetType(AIVariable::kTypeTable);

    AIInstance instance(model, nullptr);
    ASSERT_TRUE(instance.CallHandler("onHit", arguments, 7));
    EXPECT_EQ(Eval("seen"), "number 0.1, string hi, boolean true, nil, userdata, nil, nil, true");
    // The handle is gone with its call.
    EXPECT_EQ(oRuntime.GetHandleTable().GetCount(), 0u);
    EXPECT_EQ(Eval("resolves(kept)"), "false");

    // Results stay on the stack until the outermost call ends.
    ASSERT_TRUE(AIInstance::PushRunning(&instance, &oRuntime));
    const int count = oRuntime.CallFunction(model, "onHit", 2, arguments);
    EXPECT_EQ(Results(count), "0.2|hi!|true");
    EXPECT_EQ(oRuntime.CallFunction(model, "twice", 1, arguments), 1);
    EXPECT_EQ(Results(1), "0.2");
    EXPECT_EQ(oRuntime.CallFunction(model, "missing", 0, nullptr), -1);
    AIInstance::PopRunning(&oRuntime);
    EXPECT_EQ(lua_gettop(State()), 0);
    EXPECT_TRUE(LogRecorder::Warnings().empty());
}

TEST_F(AIRuntimeTest, FaultyScriptsComeBackInTheExactTexts)
{
    const std::string longName = "AModelWhoseNameRunsFarPastTheSixtyCharactersOfTheLibrarysShortSourceName";
    struct Case
    {
        std::string sModel;
        std::string sFile;
        std::string sSource;
        std::string sMember;
        std::string sExpected;
    };
    const Case cases[] = {
        {"Faulty", "handlers/onInit.lua", "function Faulty.onInit ( )\n  local x\n\n  return x.y\nend\n", "onInit",
         "[Handler] Faulty.onInit (line 4): attempt to index local 'x' (a nil value)"},
        {"Sums", "functions/add.lua", "function Sums.add ( )\n  return 1 + missing\nend\n", "add",
         "[Function] Sums.add (line 2): attempt to perform arithmetic on global 'missing' (a nil value)"},
        {"Walker", "states/Idle/onEnter.lua", "function Walker.Idle_onEnter ( )\n\n\n  undefined ( )\nend\n", "Idle_onEnter",
         "[State] Walker.Idle_onEnter (line 4): attempt to call global 'undefined' (a nil value)"},
        {"My_Stateful", "handlers/onInit.lua", "function My_Stateful.onInit ( )\n  return #nil\nend\n", "onInit",
         "[State] My.ul_Handler_onInit (line 2): attempt to get length of a nil value"},
        {longName, "handlers/onHit.lua", "function " + longName + ".onHit ( )\n  return {} < {}\nend\n", "onHit",
         "[Handler] " + longName + ".onHit (line 2): attempt to compare two table values"},
        {"Thrower", "handlers/onHit.lua", "function Thrower.onHit ( )\n  error ( 'by hand' )\nend\n", "onHit",
         "[string \"Thrower_Handler_onHit\"]:2: by hand"},
    };
    for (const Case& test : cases)
    {
        AIModel* model = Load(test.sModel, {{test.sFile, test.sSource}});
        ASSERT_NE(model, nullptr) << test.sModel;
        EXPECT_EQ(oRuntime.CallFunction(model, test.sMember.c_str(), 0, nullptr), -1) << test.sModel;
        EXPECT_EQ(lua_tostring(State(), -1), test.sExpected);
        oRuntime.EndCall();
    }
    // Text the engine runs itself has no name.
    EXPECT_FALSE(oRuntime.RunString("local a = 1\nnope ( )"));
    EXPECT_STREQ(lua_tostring(State(), -1), "?\"] (Line 2): attempt to call global 'nope' (a nil value)");
    oRuntime.EndCall();
}

// An error that ends a handler is logged with its handler, whichever road called it; a handler's
// results reach a nested caller above whatever the call left below them.
AIInstance* gAsked = nullptr;
int AskNested(lua_State*)
{
    const int results = gAsked->CallHandlerResults("onAsk", 0, nullptr);
    return results > 0 ? results : 0;
}

TEST_F(AIRuntimeTest, HandlerErrorsAreLoggedAndResultsReachNestedCallers)
{
    const auto handler = [](const std::string& name, const std::string& body) {
        return std::pair<std::string, std::string>("handlers/" + name + ".lua", "function Failer." + name + " ( )\n" + body + "end\n");
    };
    AIModel* model = Load("Failer", {{"model.txt", "initial Idle\n"},
                                     handler("onInit", "  if failInit then error ( 'by hand' ) end\n"),
                                     handler("onEnterFrame", "  if failFrame then error ( { } ) end\n  local a, b = ask ( )\n  asked = tostring ( a ) .. b\n"),
                                     handler("onHit", "  local t\n  return t.x\n"),
                                     handler("onAsk", "  if failAsk then error ( 7 ) end\n  return 1, 'two'\n"),
                                     {"states/Idle/onLoop.lua", "function Failer.Idle_onLoop ( )\n  if failLoop then error ( 'in a loop' ) end\nend\n"}});
    ASSERT_NE(model, nullptr);
    lua_register(State(), "ask", &AskNested);
    AIInstance instance(model, nullptr);
    gAsked = &instance;
    LogRecorder log;
    ASSERT_TRUE(oRuntime.RunString("failInit = true"));
    EXPECT_TRUE(instance.RunOneFrame(0.03f));
    ASSERT_TRUE(oRuntime.RunString("failFrame = true"));
    EXPECT_TRUE(instance.RunOneFrame(0.03f));
    ASSERT_TRUE(oRuntime.RunString("failFrame = false"));
    ASSERT_TRUE(oRuntime.RunString("failLoop = true"));
    EXPECT_TRUE(instance.RunOneFrame(0.03f));
    EXPECT_FALSE(instance.CallHandler("onHit", nullptr, 0));
    EXPECT_EQ(Eval("asked"), "1two");
    ASSERT_TRUE(oRuntime.RunString("failAsk = true"));
    EXPECT_EQ(instance.CallHandlerResults("onAsk", 0, nullptr), -1);
    EXPECT_EQ(LogRecorder::Warnings(), (std::vector<std::string>{
                                           "[Handler] Failer.onInit (line 1): [string \"Failer_Handler_onInit\"]:2: by hand",
                                           "[Handler] Failer.onEnterFrame (line 1): error object is not a string",
                                           "[State] Failer.Idle_onLoop (line 1): [string \"Failer_State_Idle_onLoop\"]:2: in a loop",
                                           "[Handler] Failer.onHit (line 3): attempt to index local 't' (a nil value)",
                                           "[Handler] Failer.onAsk (line 1): [string \"Failer_Handler_onAsk\"]:2: 7",
                                       }));
    EXPECT_EQ(lua_gettop(State()), 0);
    gAsked = nullptr;
}

TEST_F(AIRuntimeTest, AfterAStopAndRestartTheSameHandlersRunAgain)
{
    AIModel* model = Load("Probe", kProbe);
    ASSERT_NE(model, nullptr);
    lua_register(State(), "resolves", &Resolves);
    AIVariable arguments[2];
    arguments[0].SetNumberValue(1.0f);
    arguments[1].SetStringValue("x");
    AIInstance instance(model, nullptr);
    ASSERT_TRUE(instance.CallHandler("onHit", arguments, 2));
    EXPECT_EQ(Eval("calls"), "1");

    LogRecorder log;
    ASSERT_TRUE(oRuntime.Reinitialize());
    EXPECT_FALSE(oRuntime.IsRegistered(model));
    EXPECT_EQ(LogRecorder::CountBeginningWith("Unregistered AIModel 'Probe'"), 1u);
    EXPECT_EQ(Eval("Probe"), "nil");
    lua_register(State(), "resolves", &Resolves);
    // The first call after the restart builds the class again, with its code.
    ASSERT_TRUE(instance.CallHandler("onHit", arguments, 2));
    EXPECT_TRUE(oRuntime.IsRegistered(model));
    EXPECT_EQ(Eval("calls"), "1");
    EXPECT_EQ(Eval("seen"), "number 1, string x, nil nil, nil, nil, nil, nil, false");
    EXPECT_TRUE(LogRecorder::Warnings().empty());

    // Reloading the model takes it out of the runtime; its class stays in Lua.
    ASSERT_TRUE(model->Reload());
    EXPECT_EQ(Eval("type(Probe)"), "table");
}

TEST_F(AIRuntimeTest, WhateverAScriptAssignsToThisTheNextHandlerSeesItsOwnClass)
{
    const Files self = {{"handlers/onHit.lua", "function Self.onHit ( )\n  seen = tostring ( this == Self )\n  this = replacement\nend\n"}};
    const Files other = {{"handlers/onHit.lua", "function Other.onHit ( )\n  seenOther = tostring ( this == Other )\nend\n"}};
    AIModel* selfModel = Load("Self", self);
    AIModel* otherModel = Load("Other", other);
    ASSERT_NE(selfModel, nullptr);
    ASSERT_NE(otherModel, nullptr);
    AIInstance selfInstance(selfModel, nullptr);
    AIInstance otherInstance(otherModel, nullptr);
    const char* const replacements[] = {"nil", "false", "5", "'Self'", "{}", "Other", "Self", "print"};
    for (const char* replacement : replacements)
    {
        ASSERT_TRUE(oRuntime.RunString((std::string("replacement = ") + replacement).c_str()));
        ASSERT_TRUE(selfInstance.CallHandler("onHit", nullptr, 0));
        ASSERT_TRUE(selfInstance.CallHandler("onHit", nullptr, 0)) << replacement;
        EXPECT_EQ(Eval("seen"), "true") << replacement;
        // Left as the script set it until the next handler runs.
        EXPECT_EQ(Eval("rawequal(this, replacement)"), "true") << replacement;
        ASSERT_TRUE(otherInstance.CallHandler("onHit", nullptr, 0));
        EXPECT_EQ(Eval("seenOther"), "true") << replacement;
    }
    // A class rebuilt after its model was unregistered is the one "this" names.
    ASSERT_TRUE(oRuntime.RunString("replacement = Self"));
    ASSERT_TRUE(selfInstance.CallHandler("onHit", nullptr, 0));
    oRuntime.UnregisterAIModel(selfModel);
    ASSERT_TRUE(oRuntime.RunString("Self = nil"));
    ASSERT_TRUE(selfInstance.CallHandler("onHit", nullptr, 0));
    EXPECT_EQ(Eval("seen"), "true");
    EXPECT_EQ(Eval("rawequal(Self, replacement)"), "false");
}

// The package's C functions see the arguments and the first argument as a call would give them; a
// C function with upvalues keeps its own.
TEST_F(AIRuntimeTest, ClassMembersGiveCFunctionsOfThePackageTheirArgumentsAsACallWould)
{
    AIModel* model = Load("Guard", {{"model.txt", "variable speed number 2\n"}});
    ASSERT_NE(model, nullptr);
    lua_getglobal(State(), "ai");
    lua_pushcfunction(State(), &EchoArguments);
    lua_setfield(State(), -2, "setget");
    lua_pushcfunction(State(), &EchoArguments);
    lua_setfield(State(), -2, "setBaseVariable");
    lua_pushliteral(State(), "own");
    lua_pushcclosure(State(), &EchoUpvalue, 1);
    lua_setfield(State(), -2, "getLinkedObject");
    lua_settop(State(), 0);

    ASSERT_TRUE(oRuntime.RunString("function join ( ... )\n"
                                   "  local text = ''\n"
                                   "  for i = 1, select ( '#', ... ) do text = text .. ( i > 1 and ',' or '' ) .. tostring ( ( select ( i, ... ) ) ) end\n"
                                   "  return text\n"
                                   "end"));
    const auto all = [this](const std::string& call) { return Eval("join(" + call + ")"); };
    EXPECT_EQ(all("Guard.speed()"), "1,speed");
    EXPECT_EQ(all("Guard.speed(4, 5)"), "3,speed,4,5");
    EXPECT_EQ(all("Guard.setBaseVariable(1, 2, 3)"), "2,1,2");
    EXPECT_EQ(all("Guard.getObject(1, 2)"), "own,0");
}

// A member finds the package's function on its first call and keeps it; a call that found none
// keeps nothing, so the member works once the package has the function.
TEST_F(AIRuntimeTest, ClassMembersKeepThePackageFunctionTheyFirstFound)
{
    AIModel* model = Load("Guard", {{"model.txt", "variable speed number 2\n"}});
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(oRuntime.RunString("ai.setget = nil"));
    EXPECT_FALSE(oRuntime.RunString("Guard.speed()"));
    ASSERT_TRUE(oRuntime.RunString("function ai.setget ( name ) return name end"));
    EXPECT_EQ(Eval("Guard.speed()"), "speed");
    ASSERT_TRUE(oRuntime.RunString("function ai.setget ( ) return 'later' end"));
    EXPECT_EQ(Eval("Guard.speed()"), "speed");
}

TEST_F(AIRuntimeTest, ModelsInNestedFoldersKeepTheirAccessorsAndFunctions)
{
    AIModel* model = Load("Enemies/Elite/Guard", {{"model.txt", "variable speed number 2\ninitial Run\n"},
                                                  {"functions/think.lua", "function Guard.think ( n )\n  return n + ( bonus or 0 )\nend\n"},
                                                  {"states/Run/onEnter.lua", "function Guard.Run_onEnter ( )\nend\n"},
                                                  {"handlers/onInit.lua", "function Guard.onInit ( )\n  return this.speed ( 5 )\nend\n"}});
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(oRuntime.IsRegistered(model));
    ASSERT_TRUE(oRuntime.RunString("function ai.setget ( ... ) return select ( '#', ... ), ... end\n"
                                   "function ai.sendStateChange ( ... ) return ... end\n"
                                   "function ai.setBaseVariable ( ... ) return select ( '#', ... ) end\n"
                                   "bonus = 10"));
    const std::string guard = "_G['Enemies/Elite'].Guard";
    EXPECT_EQ(Eval(guard + ".think(1)"), "11");
    EXPECT_EQ(Eval("select(2, " + guard + ".speed(1, nil))"), "speed");
    EXPECT_EQ(Eval(guard + ".speed(1, nil, 3)"), "4");
    EXPECT_EQ(Eval(guard + ".Run()"), "Run");
    EXPECT_EQ(Eval(guard + ".setBaseVariable(1, 2, 3)"), "2");
    EXPECT_EQ(Eval(guard + ".setBaseVariable()"), "2");

    AIInstance instance(model, nullptr);
    ASSERT_TRUE(AIInstance::PushRunning(&instance, &oRuntime));
    EXPECT_EQ(oRuntime.CallFunction(model, "onInit", 0, nullptr), 3);
    EXPECT_EQ(Results(3), "2|speed|5");
    AIInstance::PopRunning(&oRuntime);
}

TEST_F(AIRuntimeTest, ModelNamesAreDataAndNeverCode)
{
    LogRecorder log;
    ASSERT_TRUE(oRuntime.RunString("function ai.setget ( name ) return name end"));
    const char* accessor = ")end error('injected') --";
    for (const char* name : {"Evil\"]=nil os=nil--", "9Lives"})
    {
        Resource* resource = nullptr;
        ASSERT_TRUE(AIModel::Create(resource));
        AIModel* model = static_cast<AIModel*>(resource);
        aModels.push_back(model);
        model->SetName(name);
        AIVariableTemplate variable;
        variable.oValue.SetNumberValue(1.0f);
        ASSERT_TRUE(model->AddVariable(accessor, variable));
        const bool digit = name[0] == '9';
        EXPECT_EQ(oRuntime.RegisterAIModel(model), !digit) << name;
        if (!digit)
        {
            lua_getglobal(State(), name);
            ASSERT_TRUE(lua_istable(State(), -1));
            lua_settop(State(), 0);
        }
        // A model without a class cannot be called.
        EXPECT_EQ(oRuntime.CallFunction(model, accessor, 0, nullptr), digit ? -1 : 1);
        if (!digit)
        {
            EXPECT_STREQ(lua_tostring(State(), -1), accessor);
        }
        oRuntime.EndCall();
    }
    EXPECT_TRUE(LogRecorder::Warnings().empty());
    EXPECT_FALSE(oRuntime.RegisterAIModel(aModels[0]));
    EXPECT_EQ(LogRecorder::Warnings(), std::vector<std::string>{"Failed registering AIModel 'Evil\"]=nil os=nil--'"});
}

// A model built by the tool, whose files the test then changes as a crafted pack would.
class AIRuntimeContentTest : public AIRuntimeTest
{
protected:
    // The model loaded from its files, kept for the test, and what its "onInit" sets `ran` to.
    std::string LoadAndRunOnInit(const char* name)
    {
        AIModel* model = Get<AIModel>(name);
        if (!model)
            return "no model";
        aModels.push_back(model);
        EXPECT_EQ(oRuntime.CallFunction(model, "onInit", 0, nullptr), 0);
        std::string ran = Eval("ran");
        oRuntime.EndCall();
        return ran;
    }
    // The kept model read again from its files into a fresh runtime: the warnings it logged, and its
    // "onInit" has no code.
    std::vector<std::string> Reload()
    {
        LogRecorder log;
        EXPECT_TRUE(oRuntime.Reinitialize());
        EXPECT_TRUE(aModels[0]->Reload());
        if (!oRuntime.IsRegistered(aModels[0]))
        {
            EXPECT_TRUE(oRuntime.RegisterAIModel(aModels[0]));
        }
        EXPECT_EQ(oRuntime.CallFunction(aModels[0], "onInit", 0, nullptr), -1);
        oRuntime.EndCall();
        return LogRecorder::Warnings();
    }
};

TEST_F(AIRuntimeContentTest, CompiledCodeFromContentIsNeverRun)
{
    const std::string text = "function Old.onInit ( )\n  ran = 'text'\nend\n";
    // A chunk patched after the tool made it, as a crafted pack would carry it: Lua would run it as it is.
    std::string chunk = AITest::Compile("function Old.onInit ( )\n  ran = 'chunk'\nend\n", "Old_Handler_onInit");
    const size_t constant = chunk.find("chunk");
    ASSERT_NE(constant, std::string::npos);
    chunk.replace(constant, 5, "patch");
    ASSERT_TRUE(BuildModel("Old", {{"handlers/onInit.lua", text}}));
    oFolder.Write(ScriptPath("Old_Handler_onInit"), chunk);
    EXPECT_EQ(LoadAndRunOnInit("Old"), "text");

    // Without its text, the member has no code, and the log names it.
    ASSERT_TRUE(std::filesystem::remove(oFolder / ScriptPath("Old_Handler_onInit", "lua")));
    EXPECT_EQ(Reload(), std::vector<std::string>{"Refused script 'Old_Handler_onInit': compiled code without its source text is not loaded"});
    EXPECT_EQ(Eval("ran"), "nil");
}

// A model's code is compiled at load within the bound the tools keep: a handler with the longest run of
// `and` the bound allows loads and runs; one more, in a text the tool did not write, is refused with
// its line before the compiler's quadratic time, and the member has no code.
TEST_F(AIRuntimeContentTest, AModelsCodeKeepsTheBoundOnOperatorRuns)
{
    const auto handler = [](uint32 count) {
        std::string text = "function Long.onInit ( )\n  local a = 1\n  ran = a";
        for (uint32 i = 0; i < count; ++i)
            text += " and a";
        return text + "\nend\n";
    };
    ASSERT_TRUE(BuildModel("Long", {{"handlers/onInit.lua", handler(ScriptSourceShape::kMaxOperatorRun)}}));
    EXPECT_EQ(LoadAndRunOnInit("Long"), "1");
    oFolder.Write(ScriptPath("Long_Handler_onInit", "lua"), handler(ScriptSourceShape::kMaxOperatorRun + 1));
    EXPECT_EQ(Reload(), (std::vector<std::string>{"LUA Error ! Unable to load buffer",
                                                  "[string \"Long_Handler_onInit\"]:3: more than 512 'and' and 'or' operators in one "
                                                  "expression, the most one may have"}));
}

// The calling thread kept on one core with seven threads that spin there, each given as much of it:
// the thread runs an eighth of the time that passes, as on a loaded machine.
class StarvedThread
{
public:
    StarvedThread()
    {
        CPU_ZERO(&oBefore);
        pthread_getaffinity_np(pthread_self(), sizeof oBefore, &oBefore);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &oBefore))
            {
                CPU_SET(cpu, &one);
                break;
            }
        pthread_setaffinity_np(pthread_self(), sizeof one, &one);
        // Started after the narrowing: they take the same core.
        for (std::thread& spinner : aSpinners)
            spinner = std::thread([this] {
                while (!bStop.load(std::memory_order_relaxed))
                {
                }
            });
    }
    ~StarvedThread()
    {
        bStop = true;
        for (std::thread& spinner : aSpinners)
            spinner.join();
        pthread_setaffinity_np(pthread_self(), sizeof oBefore, &oBefore);
    }

private:
    cpu_set_t oBefore;
    std::atomic<bool> bStop{false};
    std::thread aSpinners[7];
};

// A model's code compiled at load is held to the bound by the thread's running time: loaded while the
// player is starved of its core, a model whose compile runs a third of the bound, and takes far longer
// than the bound by the clock on the wall, loads and runs.
TEST_F(AIRuntimeContentTest, AModelCompiledWhileTheThreadIsStarvedLoads)
{
    std::string body;
    for (int i = 0; i < 40000; ++i)
        body += "  x = " + std::to_string(i) + "\n";
    const auto handler = [&body](const char* model) { return std::string("function ") + model + ".onInit ( )\n" + body + "  ran = 'loaded'\nend\n"; };
    ASSERT_TRUE(BuildModel("Measured", {{"handlers/onInit.lua", handler("Measured")}}));
    ASSERT_TRUE(BuildModel("Starved", {{"handlers/onInit.lua", handler("Starved")}}));
    // The same text's load, unstarved, sets the bound.
    const uint64 started = ScriptClock::ThreadTime();
    ASSERT_EQ(LoadAndRunOnInit("Measured"), "loaded");
    const uint64 ran = ScriptClock::ThreadTime() - started;
    oRuntime.GetBudget().SetTimeLimit(3 * ran > 50'000'000 ? 3 * ran : 50'000'000);
    const auto wall = std::chrono::steady_clock::now();
    {
        const StarvedThread starved;
        EXPECT_EQ(LoadAndRunOnInit("Starved"), "loaded");
    }
    // The wall's clock passed the bound: the load was starved indeed.
    EXPECT_GT(std::chrono::steady_clock::now() - wall, std::chrono::nanoseconds(oRuntime.GetBudget().GetTimeLimit()));
    oRuntime.GetBudget().SetTimeLimit(ScriptBudget::kDefaultTimeLimit);
}

// A member whose chunk fails when it runs stays held by the kernel, one reference more than a sound one.
TEST_F(AIRuntimeTest, TheKernelHoldsTheChunkThatFailedLast)
{
    AIModel* model = Load("Broken", {{"handlers/onBad.lua", "error ( 'boom' )\nfunction Broken.onBad ( ) end\n"},
                                     {"handlers/onGood.lua", "function Broken.onGood ( ) end\n"}});
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(oRuntime.IsRegistered(model));
    const AIHandler* bad = model->GetHandlers().Get(String("onBad"));
    const AIHandler* good = model->GetHandlers().Get(String("onGood"));
    ASSERT_TRUE(bad && bad->pScript && good && good->pScript);
    EXPECT_EQ(bad->pScript->GetReferenceCount(), good->pScript->GetReferenceCount() + 1);
    Kernel::GetInstance()->SetFailedScript(nullptr);
    EXPECT_EQ(bad->pScript->GetReferenceCount(), good->pScript->GetReferenceCount());
}

TEST_F(AIRuntimeTest, AnEndlessLoopOrAMemoryBombStopsWithTheScriptsErrorAndTheNextFrameRuns)
{
    AIModel* model = Load("Bomb", {{"handlers/onSpin.lua", "function Bomb.onSpin ( )\n  while true do end\nend\n"},
                                   {"handlers/onCatch.lua", "function Bomb.onCatch ( )\n  local ok, e = pcall ( function ( ) while true do end end )\n"
                                                            "  caught = e\n  while true do end\nend\n"},
                                   {"handlers/onGrow.lua", "function Bomb.onGrow ( )\n  local s = 'x'\n  while true do s = s .. s end\nend\n"},
                                   {"handlers/onGrowCaught.lua", "function Bomb.onGrowCaught ( )\n"
                                                                 "  grown = tostring ( pcall ( function ( ) local s = 'x' while true do s = s .. s end end ) )\nend\n"},
                                   {"handlers/onTick.lua", "function Bomb.onTick ( )\n  ticks = ( ticks or 0 ) + 1\nend\n"}});
    ASSERT_NE(model, nullptr);
    ScriptBudget& budget = oRuntime.GetBudget();
    budget.SetByteLimit(budget.GetBytesInUse() + (size_t(16) << 20));
    // The bytes a bomb makes cost instructions too: its budget buys more than 16 MiB.
    constexpr uint64 kBombInstructions = 20'000'000;
    struct Case
    {
        const char* pHandler;
        const char* pError;
        uint64 iInstructions;
    };
    const Case cases[] = {
        {"onSpin", "[Handler] Bomb.onSpin (line 2): instruction budget exceeded", 100000},
        // The script's own pcall passes the stop on: the handler ends where the budget ran out.
        {"onCatch", "[Handler] Bomb.onCatch (line 2): instruction budget exceeded", 100000},
        {"onGrow", "not enough memory", kBombInstructions},
    };
    int frame = 0;
    for (const Case& test : cases)
    {
        budget.SetInstructionLimit(test.iInstructions);
        EXPECT_EQ(oRuntime.CallFunction(model, test.pHandler, 0, nullptr), -1) << test.pHandler;
        EXPECT_STREQ(lua_tostring(State(), -1), test.pError);
        oRuntime.EndCall();
        oRuntime.CollectGarbage(false);
        EXPECT_EQ(oRuntime.CallFunction(model, "onTick", 0, nullptr), 0) << test.pHandler;
        oRuntime.EndCall();
        EXPECT_EQ(Eval("ticks"), std::to_string(++frame));
    }
    EXPECT_EQ(Eval("caught"), "nil");
    EXPECT_EQ(oRuntime.CallFunction(model, "onGrowCaught", 0, nullptr), 0);
    oRuntime.EndCall();
    EXPECT_EQ(Eval("grown"), "false");
    EXPECT_LE(budget.GetBytesInUse(), budget.GetByteLimit());
}

TEST_F(AIRuntimeTest, HandlesLastOneOutermostCall)
{
    int target = 0;
    ASSERT_TRUE(oRuntime.ReserveStringPool());
    const uint64 first = oRuntime.AddHandle(ScriptHandleTable::kKindObject, &target);
    const uint64 second = oRuntime.AddHandle(ScriptHandleTable::kKindObject, &target);
    EXPECT_NE(first, second);
    EXPECT_EQ(ScriptValues::ResolveHandle(first, ScriptHandleTable::kKindObject), &target);
    EXPECT_EQ(ScriptValues::ResolveHandle(second, ScriptHandleTable::kKindObject), &target);
    oRuntime.EndCall();
    ASSERT_TRUE(oRuntime.ReserveStringPool());
    oRuntime.AddHandle(ScriptHandleTable::kKindObject, &aObjects[0]);
    EXPECT_EQ(ScriptValues::ResolveHandle(first, ScriptHandleTable::kKindObject), nullptr);
    oRuntime.EndCall();

    // Owned tables are freed when the call ends, under the tag the engine makes them with: another
    // would leave the script values' count wrong, and the memory budget of every later test with it.
    ASSERT_TRUE(oRuntime.ReserveStringPool());
    AIVariable::Table* table = QUORIN_NEW(AIVariable::Table, AIVariable::kMemoryTag);
    table->AddEmpty(3);
    EXPECT_NE(oRuntime.AddHandle(ScriptHandleTable::kKindTable, table, true), 0u);
    oRuntime.EndCall();
    EXPECT_EQ(oRuntime.GetHandleTable().GetCount(), 0u);
}
}

// The kernel's current game is a stand-in (see `FakeObjects`); the hook's answer is what a game
// would hand out.
TEST_F(AIRuntimeTest, TheCurrentRuntimeFollowsTheGameTheHookAndTheRuntimesEnd)
{
    static AIRuntime* answer = nullptr;
    Kernel* kernel = Kernel::GetInstance();
    const KernelHooks saved = kernel->GetHooks();
    Game* const game = kernel->GetCurrentGame();
    ASSERT_NE(game, nullptr);
    KernelHooks hooks = saved;
    hooks.pfnGetAIRuntime = [](Game*) { return answer; };
    ASSERT_TRUE(kernel->SetHooks(hooks));

    auto other = std::make_unique<AIRuntime>();
    answer = other.get();
    EXPECT_EQ(AIRuntime::GetCurrent(), other.get());
    EXPECT_EQ(AIRuntime::GetCurrent(), other.get());
    // A runtime that ends is never answered again, even for the same game and hook.
    other.reset();
    answer = &oRuntime;
    EXPECT_EQ(AIRuntime::GetCurrent(), &oRuntime);

    // Another hook is asked.
    hooks.pfnGetAIRuntime = [](Game*) -> AIRuntime* { return nullptr; };
    ASSERT_TRUE(kernel->SetHooks(hooks));
    EXPECT_EQ(AIRuntime::GetCurrent(), nullptr);
    hooks.pfnGetAIRuntime = nullptr;
    ASSERT_TRUE(kernel->SetHooks(hooks));
    EXPECT_EQ(AIRuntime::GetCurrent(), nullptr);

    // Another game is asked, and no game has none.
    other = std::make_unique<AIRuntime>();
    hooks.pfnGetAIRuntime = [](Game* asked) { return asked == reinterpret_cast<Game*>(&answer) ? answer : nullptr; };
    ASSERT_TRUE(kernel->SetHooks(hooks));
    answer = other.get();
    EXPECT_EQ(AIRuntime::GetCurrent(), nullptr);
    kernel->SetCurrentGame(reinterpret_cast<Game*>(&answer));
    EXPECT_EQ(AIRuntime::GetCurrent(), other.get());
    kernel->SetCurrentGame(nullptr);
    EXPECT_EQ(AIRuntime::GetCurrent(), nullptr);

    kernel->SetCurrentGame(game);
    other.reset();
    answer = nullptr;
    EXPECT_TRUE(kernel->SetHooks(saved));
    EXPECT_EQ(AIRuntime::GetCurrent(), &oRuntime);
}
}
