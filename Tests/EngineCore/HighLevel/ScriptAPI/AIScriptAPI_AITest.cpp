/*
 * Runs small Lua handlers against live AI instances and checks what the "ai" functions and the
 * members of a model's class give back and leave behind. A test loads a model from file texts held
 * in memory, puts an instance of it on a controller, calls a handler, then reads the global the
 * handler filled. The message tests add a queue: sent messages wait for a flush, and posted ones
 * must first be moved out of the delayed queue by passing time. A resolver in the fixture hands
 * each delivery to the controller the test has chosen.
 */
#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/MessageManager.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_AI.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/HighLevel/Scripting/ScriptValues.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include "Tests/Support/AIPackageRuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
// The handler stores fourteen results and prints them by a fixed count, because some are nil and
// Lua's length operator is not dependable on a table with holes. Order matters, as each call sees
// what the earlier ones stored: hits goes 3, 3 after 'x', 7 after ' 7 ', and 9 at the end.
const AITest::Files kGuard = {
    {"model.txt", "variable hits number 3\nvariable label string bob\nvariable alive boolean true\nvariable target object\n"},
    {"handlers/onRun.lua", "function Guard.onRun ( hOther )\n"
                           "  local seen = { this.hits ( ), this.hits ( 'x' ), this.hits ( ' 7 ' ), this.label ( 12 ), this.label ( ),\n"
                           "                 this.alive ( 1 ), this.alive ( false ), kindOf ( this.target ( hOther ) ),\n"
                           "                 kindOf ( this.target ( aUser ( ) ) ), this.target ( nil ), kindOf ( this.getObject ( ) ),\n"
                           "                 this.getUser ( ), ai.setget ( 'missing', 1 ), this.setBaseVariable ( 'hits', 9 ) }\n"
                           "  text = ''\n"
                           "  for i = 1, 14 do text = text .. tostring ( seen [ i ] ) .. ' ' end\n"
                           "end\n"}};

// The kind of the handle a script holds, or nil.
int KindOf(lua_State* state)
{
    // The lookup's own result is ignored; a kind still at zero is what turns into nil.
    uint8 kind = 0;
    (void)ScriptHandleTable::GetCurrent()->GetEntry(ScriptValues::LuaHandle(state, 1), kind);
    if (kind)
        lua_pushnumber(state, kind);
    else
        lua_pushnil(state);
    return 1;
}

// Gives scripts a handle that is not of the object kind. Only the variable's address is used, and
// being static it stays valid after the call returns.
int AUser(lua_State* state)
{
    static uint32 user = 0;
    ScriptValues::PushHandle(state, ScriptHandleTable::kKindUser, &user);
    return 1;
}

using AIScriptAPI_AITest = AITest::AIPackageRuntimeTest;

TEST_F(AIScriptAPI_AITest, HandlersReachTheirVariablesAndWhatTheyAreAttachedTo)
{
    AIModel* model = Load("Guard", kGuard);
    ASSERT_NE(model, nullptr);
    lua_register(State(), "kindOf", &KindOf);
    lua_register(State(), "aUser", &AUser);
    AIController controller(aObjects[0].AsObject());
    AIInstance instance(model, &controller);
    // Handler arguments are passed as AIVariable values; this one arrives in the script as hOther.
    AIVariable other;
    other.SetObjectValue(aObjects[1].AsObject());
    ASSERT_TRUE(instance.CallHandler("onRun", &other, 1));
    // Values of the wrong type leave a variable as it was; nil clears an object.
    EXPECT_EQ(Eval("text"), "3 3 7 12 12 true false 2 2 nil 2 nil nil 9 ");
    // The 9 came through setBaseVariable, which shares its callback with setget.
    EXPECT_EQ(instance.GetVariable("hits")->GetNumberValue(), 9.0f);
    EXPECT_EQ(instance.GetVariable("label")->GetStringValue(), String("12"));
    // The target held the second object until the handler passed nil; the user handle tried in
    // between did not replace it.
    EXPECT_EQ(instance.GetVariable("target")->GetObjectValue(), nullptr);
}

// A number given to a string variable keeps the text Lua gives it, not a float's.
TEST_F(AIScriptAPI_AITest, NumbersIntoStringVariablesKeepLuasText)
{
    // Keeps the variable declarations of the Guard model and swaps in another handler.
    AIModel* model = Load("Guard", {kGuard[0],
                                    {"handlers/onRun.lua",
                                     "function Guard.onRun ( )\n"
                                     "  text = this.label ( 1234567 ) .. ' ' .. this.label ( -123456789 ) .. ' ' .. this.label ( 0.1 ) .. ' ' ..\n"
                                     "         ai.setget ( 'label', 2 ^ 40 ) .. ' ' .. type ( this.label ( 16777217 ) )\n"
                                     "end\n"}});
    ASSERT_NE(model, nullptr);
    AIController controller(aObjects[0].AsObject());
    AIInstance instance(model, &controller);
    ASSERT_TRUE(instance.CallHandler("onRun", nullptr, 0));
    // A 32-bit float could not carry these digits: -123456789 would turn into -123456792, and 0.1
    // has no exact float.
    EXPECT_EQ(Eval("text"), "1234567 -123456789 0.1 1099511627776 string");
    // Each call overwrites the label, so the last number remains. 16777217 is 2^24 + 1, the first
    // whole number a float cannot hold; going through one would give 16777216.
    EXPECT_EQ(instance.GetVariable("label")->GetStringValue(), String("16777217"));
}

// A model declaring the numbers b (1) and c (2.5), with the given onRun handler.
AITest::Files KeeperFiles(const std::string& onRun)
{
    return {{"model.txt", "variable b number 1\nvariable c number 2.5\n"}, {"handlers/onRun.lua", onRun}};
}

// Accessors find variables by where they were last found: the instance's own value each time, and
// the right one still after the model's table has changed under them.
TEST_F(AIScriptAPI_AITest, VariablesAreFoundPerInstanceAndAfterTheModelsTableChanges)
{
    // With an argument the handler first stores it in c. It then reads c both through the member
    // and through ai.setget, so a wrong place in either path shows up as two different numbers.
    AIModel* model = Load("Keeper", KeeperFiles("function Keeper.onRun ( n )\n"
                                                "  if n then this.c ( n ) end\n"
                                                "  text = tostring ( this.b ( ) ) .. ' ' .. tostring ( this.c ( ) ) .. ' ' ..\n"
                                                "         tostring ( ai.setget ( 'c' ) ) .. ' ' .. tostring ( ai.setget ( 'a' ) )\n"
                                                "end\n"));
    ASSERT_NE(model, nullptr);
    AIController controller(aObjects[0].AsObject());
    AIInstance first(model, &controller);
    AIInstance second(model, &controller);
    AIVariable seven;
    // 7.25, like 2.5 and 0.5, is exact in binary, so the printed text needs no rounding.
    seven.SetNumberValue(7.25f);
    ASSERT_TRUE(first.CallHandler("onRun", &seven, 1));
    EXPECT_EQ(Eval("text"), "1 7.25 7.25 nil");
    ASSERT_TRUE(second.CallHandler("onRun", nullptr, 0));
    // The second instance still has the declared 2.5 although the first one stored 7.25 through
    // the same member.
    EXPECT_EQ(Eval("text"), "1 2.5 2.5 nil");

    // "a" sorts first: every declared name moves one place on.
    AIVariableTemplate a;
    a.oValue.SetNumberValue(0.5f);
    // In name order b moves from place 0 to 1 and c from 1 to 2. A place remembered from the
    // earlier runs would now give b's 1 where c is asked for.
    ASSERT_TRUE(model->AddVariable("a", a));
    ASSERT_TRUE(first.CallHandler("onRun", nullptr, 0));
    // The instance made before the change keeps its stored 7.25 and also gains the new variable
    // with its default of 0.5.
    EXPECT_EQ(Eval("text"), "1 7.25 7.25 0.5");
    ASSERT_TRUE(second.CallHandler("onRun", nullptr, 0));
    EXPECT_EQ(Eval("text"), "1 2.5 2.5 0.5");
}

// A class member reaches its variable without passing the name once "ai.setget" is the engine's own:
// from its first call on it gives what "ai.setget" gives for the same arguments, and leaves the
// same value behind.
TEST_F(AIScriptAPI_AITest, AccessorsAnswerAsTheGeneralFunctionDoes)
{
    // Each entry of calls is tried on the member and then on ai.setget, with c put back to 2.5
    // before both. The text shows the number of results, the first result and the value left
    // behind; a disagreement adds "~" and the general answer. Counting results tells a returned
    // nil from no result at all.
    AIModel* model = Load("Keeper", KeeperFiles("function Keeper.onRun ( )\n"
                                                "  local function all ( ... ) return select ( '#', ... ) .. ':' .. tostring ( ( ... ) ) end\n"
                                                "  text = ''\n"
                                                "  for _, call in ipairs ( calls ) do\n"
                                                "    ai.setget ( 'c', 2.5 )\n"
                                                "    local member = all ( call ( this.c ) ) .. '=' .. tostring ( this.c ( ) )\n"
                                                "    ai.setget ( 'c', 2.5 )\n"
                                                "    local general = all ( call ( function ( ... ) return ai.setget ( 'c', ... ) end ) ) .. '=' .. tostring ( ai.setget ( 'c' ) )\n"
                                                "    text = text .. member .. ( member == general and ' ' or ( '~' .. general .. ' ' ) )\n"
                                                "  end\n"
                                                "end\n"));
    ASSERT_NE(model, nullptr);
    // Must be set before the handler runs, since it loops over this global. The cases are no
    // argument, a number, text that is no number, text that is one, nil, two arguments, a boolean
    // and a table.
    ASSERT_TRUE(oRuntime.RunString("calls = { function ( f ) return f ( ) end, function ( f ) return f ( 5 ) end,\n"
                                   "          function ( f ) return f ( 'x' ) end, function ( f ) return f ( ' 7 ' ) end,\n"
                                   "          function ( f ) return f ( nil ) end, function ( f ) return f ( 1, 2 ) end,\n"
                                   "          function ( f ) return f ( true ) end, function ( f ) return f ( { } ) end }"));
    AIController controller(aObjects[0].AsObject());
    AIInstance instance(model, &controller);
    // Twice: the first call of a member finds the package's function, the later ones go straight.
    for (int run = 0; run < 2; ++run)
    {
        ASSERT_TRUE(instance.CallHandler("onRun", nullptr, 0));
        // Only 5 and ' 7 ' change the variable. Two arguments store nothing, so f(1, 2) gives 2.5
        // and leaves 2.5. The handler empties the text first, so both runs must produce the same
        // line.
        EXPECT_EQ(Eval("text"), "1:2.5=2.5 1:5=5 1:2.5=2.5 1:7=7 1:2.5=2.5 1:2.5=2.5 1:2.5=2.5 1:2.5=2.5 ");
    }
}

// A name the instance holds beyond its model's (set from the engine side) sorts before the declared
// ones: the accessors still find the declared values, and the extra name stays out of their reach.
TEST_F(AIScriptAPI_AITest, AnInstancesOwnExtraNamesLeaveTheDeclaredOnesInReach)
{
    // Adds 1 to c on every run, so a read or write that lands on another variable breaks the
    // sequence 3.5, 4.5.
    AIModel* model = Load("Keeper", KeeperFiles("function Keeper.onRun ( )\n"
                                                "  this.c ( this.c ( ) + 1 )\n"
                                                "  text = tostring ( this.b ( ) ) .. ' ' .. tostring ( this.c ( ) ) .. ' ' .. tostring ( ai.setget ( 'a' ) )\n"
                                                "end\n"));
    ASSERT_NE(model, nullptr);
    AIController controller(aObjects[0].AsObject());
    AIInstance instance(model, &controller);
    ASSERT_TRUE(instance.CallHandler("onRun", nullptr, 0));
    EXPECT_EQ(Eval("text"), "1 3.5 nil");
    AIVariable extra;
    extra.SetNumberValue(42.0f);
    // Set on the instance alone; the model still declares just b and c, which is why
    // ai.setget('a') goes on giving nil.
    ASSERT_NE(instance.SetVariable("a", extra), nullptr);
    ASSERT_TRUE(instance.CallHandler("onRun", nullptr, 0));
    EXPECT_EQ(Eval("text"), "1 4.5 nil");
    // The script's write to c must not have landed on the extra value now sorted in front of it.
    EXPECT_EQ(instance.GetVariable("a")->GetNumberValue(), 42.0f);
    EXPECT_EQ(instance.GetVariable("c")->GetNumberValue(), 4.5f);
    // Rebuilt from the declarations, the table lines up with the model's again.
    ASSERT_TRUE(instance.ResetVariables());
    ASSERT_TRUE(instance.CallHandler("onRun", nullptr, 0));
    EXPECT_EQ(Eval("text"), "1 3.5 nil");
    EXPECT_EQ(instance.GetVariable("a"), nullptr);
}

// A member of another model's class, called from a handler, reaches the running instance's variable
// of that name, wherever its own model declares it; a name the running model lacks gives nil.
TEST_F(AIScriptAPI_AITest, AnotherModelsAccessorsReachTheRunningInstancesVariableByName)
{
    // Other.c is called while a Keeper instance runs, so it must act on Keeper's c: 2.5 + 1 gives
    // 3.5, then 4.5 on the second run. Keeper declares no z, hence the nil.
    AIModel* keeper = Load("Keeper", KeeperFiles("function Keeper.onRun ( )\n"
                                                 "  Other.c ( Other.c ( ) + 1 )\n"
                                                 "  text = tostring ( Other.c ( ) ) .. ' ' .. tostring ( this.c ( ) ) .. ' ' .. tostring ( Other.z ( ) )\n"
                                                 "end\n"));
    // "a" and "z" around "c": its index differs from the keeper's.
    AIModel* other = Load("Other", {{"model.txt", "variable a number 8\nvariable c number 9\nvariable z number 10\n"},
                                    {"handlers/onRun.lua", "function Other.onRun ( )\n  text = tostring ( this.c ( ) ) .. ' ' .. tostring ( this.z ( ) )\nend\n"}});
    ASSERT_NE(keeper, nullptr);
    ASSERT_NE(other, nullptr);
    AIController controller(aObjects[0].AsObject());
    AIInstance keeping(keeper, &controller);
    AIInstance others(other, &controller);
    // The two instances take turns, so the members of Other serve a foreign instance and their own
    // one alternately. Whatever a member remembers from one call must not mislead the next.
    for (int run = 0; run < 2; ++run)
    {
        ASSERT_TRUE(keeping.CallHandler("onRun", nullptr, 0));
        EXPECT_EQ(Eval("text"), run ? "4.5 4.5 nil" : "3.5 3.5 nil");
        ASSERT_TRUE(others.CallHandler("onRun", nullptr, 0));
        EXPECT_EQ(Eval("text"), "9 10");
    }
    EXPECT_EQ(keeping.GetVariable("c")->GetNumberValue(), 4.5f);
    // Still the declared 9: the keeper's additions never reached the other model's instance.
    EXPECT_EQ(others.GetVariable("c")->GetNumberValue(), 9.0f);
}

// Eval runs its text outside any handler, so the functions have no instance to act on even though
// the model is loaded.
TEST_F(AIScriptAPI_AITest, WithoutARunningInstanceEveryFunctionGivesNil)
{
    ASSERT_NE(Load("Guard", kGuard), nullptr);
    EXPECT_EQ(Eval("ai.setget('hits', 4)"), "nil");
    EXPECT_EQ(Eval("ai.setBaseVariable('hits')"), "nil");
    EXPECT_EQ(Eval("ai.getLinkedObject()"), "nil");
    EXPECT_EQ(Eval("ai.getLinkedUser()"), "nil");
}

// Every handler and state function appends what it got to the global "trail".
const AITest::Files kPinger = {
    {"model.txt", "initial Idle\n"},
    {"handlers/onStart.lua", "function Pinger.onStart ( hOther )\n"
                             "  this.sendEvent ( 'onHeard', 1.5, 'two', true, nil, hOther )\n"
                             "  this.postEvent ( 2, 'onHeard', 'late' )\n"
                             "  this.sendEvent ( 'onHeard', false, { }, aUser ( ), this.getObject ( ) )\n"
                             "  local many = { }\n"
                             "  for i = 1, 300 do many [ i ] = i end\n"
                             "  ai.sendEvent ( 'onCount', unpack ( many ) )\n"
                             "end\n"},
    {"handlers/onHeard.lua", "function Pinger.onHeard ( ... )\n"
                             "  local line = ''\n"
                             "  for i = 1, select ( '#', ... ) do line = line .. describe ( ( select ( i, ... ) ) ) .. ' ' end\n"
                             "  trail = ( trail or '' ) .. '[' .. line .. ']'\n"
                             "end\n"},
    {"handlers/onCount.lua", "function Pinger.onCount ( ... )\n"
                             "  trail = ( trail or '' ) .. select ( '#', ... ) .. ':' .. tostring ( ( select ( 254, ... ) ) )\n"
                             "end\n"},
    {"handlers/onPing.lua", "function Pinger.onPing ( ) this.sendEvent ( 'onHeard', 'ping' ) end\n"},
    {"handlers/onGo.lua", "function Pinger.onGo ( )\n"
                          "  this.sendStateChange ( 'Run' )\n"
                          "  ai.changeState ( 'Run' )\n"
                          "  this.sendStateChange ( 'Nowhere' )\n"
                          "  this.postStateChange ( 1, 'Idle' )\n"
                          "end\n"},
    {"states/Idle/onEnter.lua", "function Pinger.Idle_onEnter ( ) trail = ( trail or '' ) .. 'Idle_onEnter,' end\n"},
    {"states/Idle/onLeave.lua", "function Pinger.Idle_onLeave ( ) trail = ( trail or '' ) .. 'Idle_onLeave,' end\n"},
    {"states/Run/onEnter.lua", "function Pinger.Run_onEnter ( ) trail = ( trail or '' ) .. 'Run_onEnter,' end\n"},
    {"states/Run/onLeave.lua", "function Pinger.Run_onLeave ( ) trail = ( trail or '' ) .. 'Run_onLeave,' end\n"}};

// The running instance's controller receives its own messages through the game's queue.
class AIScriptAPI_AIMessageTest : public AITest::AIPackageRuntimeTest
{
protected:
    AIScriptAPI_AIMessageTest()
    {
        // Set before the hook below is installed, because that lambda captures nothing and finds
        // the fixture through Self() when called.
        Self() = this;
        // Takes the current hooks, changes one and sets them all again, so the others stay as they
        // were.
        KernelHooks hooks = Kernel::GetInstance()->GetHooks();
        hooks.pfnGetMessageManager = [](Game*) { return &Self()->oMessages; };
        EXPECT_TRUE(Kernel::GetInstance()->SetHooks(hooks));
        // Runs once for each delivered message: it notes the kind and target ID, then returns
        // whatever pTarget holds at that moment. The fixture itself is passed along as the last
        // argument.
        oMessages.SetTargetResolver(
            [](uint8 kind, uint32, uint32 target, void* self) {
                AIScriptAPI_AIMessageTest* test = static_cast<AIScriptAPI_AIMessageTest*>(self);
                test->aRouted.push_back(std::to_string(kind) + ":" + std::to_string(target));
                return test->pTarget;
            },
            this);
        Log::SetWarningCallback(&Collect);
        Log::SetErrorCallback(&Collect);
        // The lines are static and outlive a fixture, so an earlier test's output has to be thrown
        // away.
        Logged().clear();
    }
    // The log callbacks are taken down before Self() is cleared, so nothing goes on collecting
    // once the fixture is gone.
    ~AIScriptAPI_AIMessageTest() override
    {
        Log::SetWarningCallback(nullptr);
        Log::SetErrorCallback(nullptr);
        Self() = nullptr;
    }

    static AIScriptAPI_AIMessageTest*& Self()
    {
        static AIScriptAPI_AIMessageTest* test = nullptr;
        return test;
    }
    // Static because Collect is a plain callback and gets no fixture passed in.
    static std::vector<std::string>& Logged()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    static void Collect(uint32 category, const char* text) { Logged().push_back(std::to_string(category) + ":" + text); }

    // Values as the trail shows them; objects by their place among the test's objects.
    static int Describe(lua_State* state)
    {
        // Starts from the type's name, which is what nil keeps, and so does a handle that matches
        // none of the test's objects.
        std::string text = lua_typename(state, lua_type(state, 1));
        if (lua_type(state, 1) == LUA_TLIGHTUSERDATA)
        {
            const void* target = ScriptValues::ResolveHandle(ScriptValues::LuaHandle(state, 1), ScriptHandleTable::kKindObject);
            for (size_t i = 0; i < Self()->aObjects.size(); ++i)
                if (target == Self()->aObjects[i].AsObject())
                    text = "object" + std::to_string(i);
        }
        else if (!lua_isnil(state, 1))
            text = lua_tostring(state, 1) ? lua_tostring(state, 1) : (lua_toboolean(state, 1) ? "true" : "false");
        lua_pushstring(state, text.c_str());
        return 1;
    }

    // Loads the model onto pTarget, so a test that wants another controller must change pTarget
    // before calling this. Returns null if loading or attaching fails.
    AIInstance* Start()
    {
        AIModel* model = Load("Pinger", kPinger);
        if (!model || !pTarget->AddAIModel(model))
            return nullptr;
        lua_register(State(), "describe", &Describe);
        lua_register(State(), "aUser", &AUser);
        AIInstance* instance = pTarget->GetInstanceAt(0);
        // One frame lets the instance enter its initial state. Reading the trail straight after
        // throws away what that entry wrote, so tests begin with an empty trail in Idle.
        instance->RunOneFrame(0.03f);
        Trail();
        // What loading said about handlers without code is not the test's.
        Logged().clear();
        return instance;
    }

    MessageManager oMessages;
    AIController oController{aObjects[0].AsObject()};
    // Where the model is attached and where deliveries go; the user test points it at a controller
    // of its own.
    AIController* pTarget = &oController;
    // Each delivery's kind and target ID.
    std::vector<std::string> aRouted;
};

TEST_F(AIScriptAPI_AIMessageTest, SelfEventsArriveInOrderWithTheirValues)
{
    AIInstance* instance = Start();
    ASSERT_NE(instance, nullptr);
    AIVariable other;
    other.SetObjectValue(aObjects[1].AsObject());
    ASSERT_TRUE(instance->CallHandler("onStart", &other, 1));
    // Sending only queues: the handler has returned and nothing has been delivered yet.
    EXPECT_EQ(Trail(), "");

    oMessages.FlushAIMessages();
    // nil and handles of other kinds travel as no object; a table is left out.
    EXPECT_EQ(Trail(), "[1.5 two true nil object1 ][false nil object0 ]254:254");
    // Each argument past the message's 255 is refused with its own warning.
    std::vector<std::string> expected = {"5:Unsupported argument : please contact support (because it should be)",
                                         "5:Unsupported handle argument type : only use object handles"};
    // 300 - 254 makes 46 refusals, appended after the two warnings above, which stand in the order
    // of the arguments that caused them.
    expected.resize(expected.size() + 300 - 254, "5:Too many message arguments (max 255)");
    EXPECT_EQ(Logged(), expected);

    // Posted: waits for its delay.
    oMessages.MoveDueMessages(1.5f);
    oMessages.FlushAIMessages();
    EXPECT_EQ(Trail(), "");
    oMessages.MoveDueMessages(1.0f);
    oMessages.FlushAIMessages();
    EXPECT_EQ(Trail(), "[late ]");
}

TEST_F(AIScriptAPI_AIMessageTest, StateChangesLeaveThenEnterOnlyForAnotherKnownState)
{
    AIInstance* instance = Start();
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(instance->CallHandler("onGo", nullptr, 0));
    EXPECT_EQ(Trail(), "");
    oMessages.FlushAIMessages();
    // Three requests were flushed but one change happened: the second finds the instance already
    // in Run, and Nowhere is not a state of the model.
    EXPECT_EQ(Trail(), "Idle_onLeave,Run_onEnter,");
    EXPECT_EQ(*instance->GetCurrentStateName(), String("Run"));

    // Passes the delay of 1 given to the posted change back to Idle.
    oMessages.MoveDueMessages(1.5f);
    oMessages.FlushAIMessages();
    EXPECT_EQ(Trail(), "Run_onLeave,Idle_onEnter,");
    EXPECT_EQ(*instance->GetCurrentStateName(), String("Idle"));
    // All four requests were routed, including the two without effect, so unwanted changes are
    // dropped on delivery and not when sent.
    EXPECT_EQ(aRouted, (std::vector<std::string>{"2:10", "2:10", "2:10", "2:10"}));
}

TEST_F(AIScriptAPI_AIMessageTest, AUserInstanceAddressesItsUserByID)
{
    // Freed through Release by a custom deleter. Declared before the controller that points at it,
    // so it is destroyed after that controller.
    const std::unique_ptr<GamePlayer, void (*)(GamePlayer*)> user(new (QUORIN_HERE) GamePlayer(), [](GamePlayer* player) { player->Release(); });
    user->SetID(7);
    AIController userController(user.get());
    // Has to come before Start, which attaches the model to whatever pTarget holds.
    pTarget = &userController;
    AIInstance* instance = Start();
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(instance->CallHandler("onPing", nullptr, 0));
    ASSERT_TRUE(instance->CallHandler("onGo", nullptr, 0));
    oMessages.FlushAIMessages();
    EXPECT_EQ(Trail(), "[ping ]Idle_onLeave,Run_onEnter,");
    oMessages.MoveDueMessages(1.5f);
    oMessages.FlushAIMessages();
    EXPECT_EQ(Trail(), "Run_onLeave,Idle_onEnter,");
    // The event travels as kind 17 and the four state requests as kind 18, all aimed at the user's
    // ID 7, where an object's instance used kind 2.
    EXPECT_EQ(aRouted, (std::vector<std::string>{"17:7", "18:7", "18:7", "18:7", "18:7"}));
}

TEST_F(AIScriptAPI_AIMessageTest, WithoutARunningInstanceNothingIsQueued)
{
    ASSERT_NE(Start(), nullptr);
    for (const char* call : {"ai.sendEvent('onHeard', 1)", "ai.postEvent(1, 'onHeard')", "ai.sendStateChange('Run')",
                             "ai.postStateChange(1, 'Run')", "ai.changeState('Run')"})
    {
        // select('#', ...) counts results, so "0" means the call returned nothing; a returned nil
        // would count as 1.
        EXPECT_EQ(Eval(std::string("select('#', ") + call + ")"), "0") << call;
    }
    // Both queues are checked because the posting calls would land in the delayed one.
    EXPECT_EQ(oMessages.GetQueue().GetDataSize(), 0u);
    EXPECT_EQ(oMessages.GetDelayedQueue().GetDataSize(), 0u);
}

// Pins the order of the rows as well as their names, since the deprecated entries are compared
// with internal ones by index.
TEST(AIScriptAPI_AIList, TheFunctionsAreInternalOrDeprecatedWithNoNativeFace)
{
    const ScriptAPIPackage& package = AIScriptAPI_AI::GetInstance();
    EXPECT_EQ(package.GetFunctionCount() + package.GetConstantCount(), 0u);
    std::vector<std::string> names;
    for (uint32 i = 0; i < package.GetInternalFunctionCount(); ++i)
    {
        names.push_back(package.GetInternalFunctionAt(i)->pName);
        EXPECT_EQ(package.GetInternalFunctionAt(i)->pNativeCallback, nullptr);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"setget", "getLinkedObject", "getLinkedUser", "sendStateChange", "postStateChange", "sendEvent",
                                               "postEvent", "callNativePluginFunction"}));
    ASSERT_EQ(package.GetDeprecatedFunctionCount(), 2u);
    EXPECT_STREQ(package.GetDeprecatedFunctionAt(0)->pName, "setBaseVariable");
    // The old names are aliases: setBaseVariable runs the callback of setget at index 0, and
    // changeState that of sendStateChange at index 3. A change to either callback therefore
    // changes the old name too.
    EXPECT_EQ(package.GetDeprecatedFunctionAt(0)->pCallback, package.GetInternalFunctionAt(0)->pCallback);
    EXPECT_STREQ(package.GetDeprecatedFunctionAt(1)->pName, "changeState");
    EXPECT_EQ(package.GetDeprecatedFunctionAt(1)->pCallback, package.GetInternalFunctionAt(3)->pCallback);
}
}
}
