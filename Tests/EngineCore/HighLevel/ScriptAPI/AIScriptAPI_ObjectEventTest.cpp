/*
 * Checks how events travel from a running script to a model on the crate, and how models are
 * removed and report their state. A sent or posted event waits in oMessages until the test flushes
 * it, while an immediate one runs the handler inside the call. Begin() must come before any script
 * that uses hCrate; End() closes the sender's call, and the tests that flush do so after it. What
 * the handlers heard is read from the global trail, and what the engine logged from Logged().
 */
#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/MessageManager.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Object.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/QelX/AIVariable.h"

#include "Tests/Support/AIPackageRuntimeTestSupport.h"
#include "Tests/Support/NativeValues.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
// The sender's code lives in the test; the listener notes what reaches it in the global "trail".
// Scripts get the functions whose names their code holds.
const AITest::Files kSender = {{"model.txt", "variable n number 0\n"},
                               {"handlers/onSetup.lua", "function Sender.onSetup ( )\n"
                                                        "  return object.sendEvent, object.postEvent, object.sendEventImmediate, object.removeAIModel,\n"
                                                        "         object.getAIState, object.getAIModelCount, object.hasController,\n"
                                                        "         object.setReceivesCustomAIEventsWhenInactive\n"
                                                        "end\n"}};
// Each handler shows one thing: onHeard records its arguments in order, onAsk returns two values,
// onCount tells how many arguments arrived, and onLeave tries to remove the model it belongs to.
// Idle is the initial state that the state test waits for.
const AITest::Files kListener = {
    {"model.txt", "initial Idle\n"},
    {"handlers/onHeard.lua", "function Listener.onHeard ( ... )\n"
                             "  local line = ''\n"
                             "  for i = 1, select ( '#', ... ) do\n"
                             "    local v = select ( i, ... )\n"
                             "    line = line .. ( type ( v ) == 'userdata' and 'object' or tostring ( v ) ) .. ' '\n"
                             "  end\n"
                             "  trail = ( trail or '' ) .. '[' .. line .. ']'\n"
                             "end\n"},
    {"handlers/onAsk.lua", "function Listener.onAsk ( a, b ) return a + b, 'done' end\n"},
    {"handlers/onCount.lua", "function Listener.onCount ( ... ) return select ( '#', ... ) end\n"},
    {"handlers/onLeave.lua", "function Listener.onLeave ( ) object.removeAIModel ( this.getObject ( ), 'Listener' ) end\n"},
    {"states/Idle/onEnter.lua", "function Listener.Idle_onEnter ( ) end\n"}};

// A Sender instance runs and addresses the crate, whose controller holds the Listener; the game's
// queue delivers every message to that controller.
class AIScriptAPI_ObjectEventTest : public AITest::AIPackageRuntimeTest
{
protected:
    AIScriptAPI_ObjectEventTest()
    {
        // Comes first because the hooks below are lambdas without captures, which can reach the
        // fixture only through Self().
        Self() = this;
        // Starts from the hooks already set and replaces three, so the others stay as they were.
        KernelHooks hooks = Kernel::GetInstance()->GetHooks();
        hooks.pfnGetMessageManager = [](Game*) { return &Self()->oMessages; };
        // Messages name objects by IDs: the crate is object 7 of scene 1.
        hooks.pfnGetObjectIDs = [](const Object* object, uint32& sceneID, uint32& objectID) {
            // Every object gets scene 1, but only the crate gets ID 7; others get 0, which
            // pfnFindObject below does not resolve.
            sceneID = 1;
            objectID = object == &Self()->oCrate ? 7 : 0;
            return true;
        };
        hooks.pfnFindObject = [](Game*, uint32 objectID, uint32 sceneID) { return objectID == 7 && sceneID == 1 ? &Self()->oCrate : nullptr; };
        EXPECT_TRUE(Kernel::GetInstance()->SetHooks(hooks));
        // The IDs are ignored and the crate comes in as the user pointer. Its controller is asked
        // for at each delivery, because Begin() creates it only later.
        oMessages.SetTargetResolver([](uint8, uint32, uint32, void* self) { return static_cast<Object*>(self)->GetAIController(); },
                                    &oCrate);
        Log::SetWarningCallback(&Collect);
        Log::SetErrorCallback(&Collect);
        // The list is static and outlives a test, so lines from an earlier one are dropped here.
        Logged().clear();
        pSender = Load("Sender", kSender);
        pListener = Load("Listener", kListener);
        // What loading said about handlers without code is not the test's.
        Logged().clear();
        oSender.emplace(pSender, nullptr);
    }
    ~AIScriptAPI_ObjectEventTest() override
    {
        // Ends the sender's call if the test has not, while oSender still exists.
        End();
        Log::SetWarningCallback(nullptr);
        Log::SetErrorCallback(nullptr);
        Self() = nullptr;
    }

    // Returns a reference so that the constructor and destructor can assign the pointer it holds.
    static AIScriptAPI_ObjectEventTest*& Self()
    {
        static AIScriptAPI_ObjectEventTest* test = nullptr;
        return test;
    }
    static std::vector<std::string>& Logged()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    // Puts the category number before the text, so a line of category 5 reads "5:object.sendEvent:
    // ...", the form the tests compare with.
    static void Collect(uint32 category, const char* text) { Logged().push_back(std::to_string(category) + ":" + text); }

    // The sender's call begins: the crate, with the listener, becomes the script's "hCrate".
    void Begin()
    {
        ASSERT_NE(pListener, nullptr);
        // Creates the controller and adds the listener only once, so a second Begin() would keep
        // the crate's models as they are.
        if (!oCrate.GetAIController())
        {
            ASSERT_TRUE(oCrate.CreateAIController());
            ASSERT_TRUE(oCrate.GetAIController()->AddAIModel(pListener));
        }
        ASSERT_TRUE(AIInstance::PushRunning(&*oSender, &oRuntime));
        bRunning = true;
        hCrate = oRuntime.AddHandle(ScriptHandleTable::kKindObject, &oCrate);
        lua_pushlightuserdata(State(), reinterpret_cast<void*>(uintptr_t(hCrate)));
        lua_setglobal(State(), "hCrate");
    }
    void End()
    {
        if (bRunning)
            AIInstance::PopRunning(&oRuntime);
        // Cleared so that the destructor's End() does not pop again after a test has called it.
        bRunning = false;
    }
    // Fails the test on a Lua error and shows its message, which Lua leaves on top of the stack.
    void Run(const std::string& code) { EXPECT_EQ(luaL_dostring(State(), code.c_str()), 0) << lua_tostring(State(), -1); }

    // The native face's result count.
    int Native(const char* name, std::vector<QelX::AIVariable> arguments)
    {
        // Looks only in list 0 and stops at the first match. A name not found gives -2, which
        // differs from the counts the tests expect, 2 and 0.
        const ScriptAPIPackage& package = AIScriptAPI_Object::GetInstance();
        QelX::AIVariable output;
        for (uint32 i = 0; i < package.GetList(0).iFunctionCount; ++i)
            if (const ScriptAPIFunction& function = package.GetList(0).pFunctions[i]; std::string(function.pName) == name)
                return function.pNativeCallback(int(arguments.size()), arguments.data(), &output);
        return -2;
    }

    MessageManager oMessages;
    AIModel* pSender = nullptr;
    AIModel* pListener = nullptr;
    std::optional<AIInstance> oSender;
    Object oCrate;
    uint64 hCrate = 0;
    bool bRunning = false;
};

TEST_F(AIScriptAPI_ObjectEventTest, EventsArriveInOrderWithTheirArgumentsAndPostedOnesAfterTheirDelay)
{
    Begin();
    // The crate lies in no scene, so it is never active.
    Run("object.setReceivesCustomAIEventsWhenInactive ( hCrate, true )");
    // The first event names the model by a folder path and still reaches it. The table and the
    // function print are there to be refused as arguments, and the event to nil has no receiver.
    Run("object.sendEvent ( hCrate, 'folder/Listener', 'onHeard', 1.5, 'two', true, nil, { }, hCrate )\n"
        "object.postEvent ( hCrate, 1, 'Listener', 'onHeard', 'late', print )\n"
        "object.sendEvent ( hCrate, 'Listener', 'onHeard', false )\n"
        "object.sendEvent ( nil, 'Listener', 'onHeard', 'lost' )\n");
    End();
    // Nothing has run yet: all these events are only queued until the flush.
    EXPECT_EQ(Trail(), "");

    oMessages.FlushAIMessages();
    // The table drops out and the arguments after it close up; nil stands for no object.
    EXPECT_EQ(Trail(), "[1.5 two true nil object ][false ]");
    // One line for the table given to sendEvent, one for print given to postEvent. The event to
    // nil logs nothing.
    EXPECT_EQ(Logged(), (std::vector<std::string>{"5:object.sendEvent: Unsupported argument : please contact support (because it should be)",
                                                  "5:Unsupported argument : please contact support (because it should be)"}));

    // The posted event has a delay of 1: after 0.5 it is still held back, and 0.5 + 0.6 = 1.1
    // passes it.
    oMessages.MoveDueMessages(0.5f);
    oMessages.FlushAIMessages();
    // Empty although the last check read two events: Trail() clears what it returns.
    EXPECT_EQ(Trail(), "");
    oMessages.MoveDueMessages(0.6f);
    oMessages.FlushAIMessages();
    EXPECT_EQ(Trail(), "[late ]");
}

TEST_F(AIScriptAPI_ObjectEventTest, AnImmediateEventRunsTheHandlerAtOnceAndGivesItsResults)
{
    Begin();
    // Results go into globals so that Eval() can read them afterwards. select ( '#', ... ) counts
    // the results, which tells no result at all from a single nil.
    Run("a, b = object.sendEventImmediate ( hCrate, 'folder/Listener', 'onAsk', 2, 3 )\n"
        "none = select ( '#', object.sendEventImmediate ( hCrate, 'Nobody', 'onAsk', 2, 3 ) )\n"
        "missing = select ( '#', object.sendEventImmediate ( hCrate, 'Listener', 'onNothing' ) )\n"
        "local many = { }\n"
        "for i = 1, 70 do many [ i ] = i end\n"
        "counted = object.sendEventImmediate ( hCrate, 'Listener', 'onCount', unpack ( many ) )\n"
        "skipped = object.sendEventImmediate ( hCrate, 'Listener', 'onCount', 1, { }, 2 )\n");
    EXPECT_EQ(Eval("a .. ' ' .. b"), "5 done");
    // An unknown model and a missing handler both give no results, without a Lua error or a log
    // line.
    EXPECT_EQ(Eval("none"), "0");
    EXPECT_EQ(Eval("missing"), "0");
    // The handler's array holds 64 values; the rest are cut and said so.
    EXPECT_EQ(Eval("counted"), "64");
    // The table between 1 and 2 is left out, so two arguments reach the handler.
    EXPECT_EQ(Eval("skipped"), "2");
    // The 70 numbers sent to onCount lose 70 - 64 = 6; the second line is for the table.
    EXPECT_EQ(Logged(), (std::vector<std::string>{"5:object.sendEventImmediate: only 64 arguments are passed to the handler, 6 more are dropped",
                                                  "5:object.sendEventImmediate: Unsupported argument : please contact support (because it should be)"}));

    // Plug-ins learn the count alone.
    const QelX::AIVariable crate = Testing::Handle(hCrate);
    // onAsk returns the sum and 'done', so the count is 2.
    EXPECT_EQ(Native("sendEventImmediate", {crate, Testing::Text("Listener"), Testing::Text("onAsk"), Testing::Number(1), Testing::Number(2)}), 2);
    // Without a handler name nothing can run, and the count is 0.
    EXPECT_EQ(Native("sendEventImmediate", {crate, Testing::Text("Listener")}), 0);
}

TEST_F(AIScriptAPI_ObjectEventTest, AModelIsRemovedUnlessItsCodeIsRunning)
{
    Begin();
    // The listener's own handler cannot take it away.
    Run("object.sendEventImmediate ( hCrate, 'Listener', 'onLeave' )");
    EXPECT_EQ(Eval("object.getAIModelCount ( hCrate )"), "1");
    // Nor can a folder path: removal wants the resource name.
    Run("object.removeAIModel ( hCrate, 'folder/Listener' )");
    EXPECT_EQ(Eval("object.getAIModelCount ( hCrate )"), "1");

    // Works now because no listener code is running; the running instance is the sender's.
    Run("object.removeAIModel ( hCrate, 'Listener' )");
    EXPECT_EQ(Eval("object.getAIModelCount ( hCrate )"), "0");
    // Taking away the last model takes the AI controller with it.
    EXPECT_EQ(Eval("object.hasController ( hCrate, object.kControllerTypeAI )"), "false");
    // Removing again, with no controller left, must pass without a Lua error.
    Run("object.removeAIModel ( hCrate, 'Listener' )");
}

TEST_F(AIScriptAPI_ObjectEventTest, TheAIStateNamesTheCurrentStateOfTheModel)
{
    Begin();
    // The crate now holds two models, of which only the listener declares states.
    ASSERT_TRUE(oCrate.GetAIController()->AddAIModel(pSender));
    // The initial state becomes current when the instance first runs.
    EXPECT_EQ(Eval("object.getAIState ( hCrate, 'Listener' )"), "");
    // The event's result is not used; it is sent only to make the listener run once, so that Idle
    // becomes current.
    Run("object.sendEventImmediate ( hCrate, 'Listener', 'onAsk', 1, 1 )");
    EXPECT_EQ(Eval("object.getAIState ( hCrate, 'Listener' )"), "Idle");
    // A model without states, an unknown model and a nil object all read as an empty text.
    EXPECT_EQ(Eval("object.getAIState ( hCrate, 'Sender' )"), "");
    EXPECT_EQ(Eval("object.getAIState ( hCrate, 'Nobody' )"), "");
    EXPECT_EQ(Eval("object.getAIState ( nil, 'Listener' )"), "");
}
}
}
