/*
 * Queues, delays, delivers and refuses AI messages against three controllers that share one model,
 * and compares what the model's handlers heard with exact text. A test builds a message argument
 * by argument, sends or posts it, moves time on where delays matter, and flushes. Delivery
 * resolves the target, finds the model and handler, and calls Record, which appends one line to a
 * list shared by the whole process. Flush hands that list over and empties it, so each expectation
 * covers only what arrived since the flush before. Some tests read the queue bytes directly or
 * append hand-built records, which pins the binary layout as well as the behaviour.
 */
#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/MessageManager.h"
#include "EngineCore/HighLevel/AI/MessageRecord.h"
#include "EngineCore/Kernel/Kernel.h"

#include "Tests/Support/AITestSupport.h"
#include "Tests/Support/LogRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
class GamePlayer;

namespace
{
using Testing::LogRecorder;

// Controllers stand for users 1 and 2 and for object 0x80000009; every handler records its call.
class MessageManagerTest : public ::testing::Test
{
public:
    // Builds the model completely (handlers, one state, one variable) before the controllers
    // receive it. The recorded lines live in a static, so they are cleared here to keep one test's
    // leftovers out of the next.
    void SetUp() override
    {
        Heard().clear();
        Resource* resource = nullptr;
        ASSERT_TRUE(AIModel::Create(resource));
        pModel = static_cast<AIModel*>(resource);
        pModel->SetName("M");
        // The pointer given as user data is the handler name itself, which Record later prints. It
        // has to outlive the model, which literals and the static string behind LongName() do; a
        // temporary string would leave Record reading freed memory.
        for (const char* handler : {"onHit", "onTick", "onEcho", "onDeep", LongName().c_str()})
            pModel->AddHandler(handler, &Record, const_cast<char*>(handler));
        // The state carries no scripts and its flags switch off enter, loop and leave, so changing
        // to it only changes the current state name, which StateOf can read.
        Script* const noCode[AIState::kHandlerCount] = {};
        ASSERT_TRUE(pModel->AddState("Walk", noCode, AIState::kFlagNoEnter | AIState::kFlagNoLoop | AIState::kFlagNoLeave));
        AIVariableTemplate speed;
        speed.oValue.SetNumberValue(1.0f);
        ASSERT_TRUE(pModel->AddVariable("speed", speed));
        for (AIController* controller : {&oFirst, &oSecond, &oObject})
            ASSERT_TRUE(controller->AddAIModel(pModel));
        // The fixture goes along as user data because the resolver is a static function and needs
        // a way back to this test's controllers.
        pMessages->SetTargetResolver(&Resolve, this);
        ASSERT_TRUE(pMessages->IsValid());
    }

    // Release gives back the reference that Create handed out in SetUp. The controllers are
    // members, so they are destroyed only after this has run.
    void TearDown() override
    {
        Memory::Delete(pMessages, kMemoryTagMessages);
        pModel->Release();
    }

    // The longest handler name a delivery copies whole.
    static const std::string& LongName()
    {
        // One character short of the buffer, which leaves room for the terminator.
        static const std::string name(MessageManager::kNameBufferSize - 1, 'h');
        return name;
    }

    // Static because Record can run without a fixture pointer of its own; a function-local static
    // also avoids any question of initialisation order.
    static std::vector<std::string>& Heard()
    {
        static std::vector<std::string> heard;
        return heard;
    }

    // Turns a call into one line such as "user 2:onHit(2.50,true,'')". The line is stored before
    // pfnOnHeard runs, so when that hook sends or flushes again, the outer message still stands
    // ahead of the nested ones.
    static void Record(AIInstance& instance, const AIVariable* arguments, uint32 count, void* name)
    {
        // The user data slot is taken by the handler name, so the fixture comes from spCurrent.
        // Flush sets it, so messages have to be delivered from within a Flush call.
        MessageManagerTest* self = static_cast<MessageManagerTest*>(spCurrent);
        std::string line = self->Name(instance.GetController()) + ":" + static_cast<const char*>(name) + "(";
        for (uint32 i = 0; i < count; ++i)
        {
            const AIVariable& a = arguments[i];
            line += i ? "," : "";
            switch (a.GetType())
            {
            // Four characters of the fixed notation are kept, cut and not rounded: 2.5 gives
            // "2.50", 254 gives "254." and -32768 gives "-327". Expected lines have to be written
            // in this cut form.
            case AIVariable::kTypeNumber: line += std::to_string(a.GetNumberValue()).substr(0, 4); break;
            case AIVariable::kTypeString: line += std::string("'") + a.GetStringValue().GetBuffer() + "'"; break;
            case AIVariable::kTypeBoolean: line += a.GetBooleanValue() ? "true" : "false"; break;
            case AIVariable::kTypeObject:
                line += "obj " + std::to_string(a.GetObjectSceneID()) + "/" + std::to_string(a.GetObjectID());
                break;
            default: line += "nil"; break;
            }
        }
        Heard().push_back(line + ")");
        if (self->pfnOnHeard)
            self->pfnOnHeard(*self, static_cast<const char*>(name));
    }

    // Users 1 and 2, runtime object 0x80000009 and object 12 of scene 7.
    static AIController* Resolve(uint8 kind, uint32 sceneID, uint32 target, void* data)
    {
        MessageManagerTest* self = static_cast<MessageManagerTest*>(data);
        // Bit 0x10 in the kind marks a message addressed to a user, as in the 0x11 of a user
        // event; the scene plays no part then.
        if ((kind & 0x10) && target == 1)
            return &self->oFirst;
        if ((kind & 0x10) && target == 2)
            return &self->oSecond;
        // Objects are matched by scene and ID together, so ID 12 is found in scene 7 and nowhere
        // else. Both pairs lead to the same controller, which is why their lines all read
        // "object".
        if (kind < 0x10 && ((sceneID == 0 && target == 0x80000009) || (sceneID == 7 && target == 12)))
            return &self->oObject;
        // Null stands for a target that does not exist; the message is then dropped without a
        // line.
        return nullptr;
    }

    std::string Name(const AIController* controller) const
    {
        return controller == &oFirst ? "user 1" : controller == &oSecond ? "user 2" : "object";
    }

    // The handler name travels as the first pushed argument and is taken off again before the
    // handler is called, so "onTick" sent this way is heard as "onTick()" with no arguments.
    bool Send(uint32 target, const char* handler, uint8 kind = MessageManager::kKindUserEvent, const char* model = "M")
    {
        pMessages->PushMessageArgumentString(handler);
        return pMessages->SendAIMessage(target, model, kind);
    }

    // The delay counts down in MoveDueMessages. Even a delay of 0 does not put the message in the
    // queue that Flush reads.
    bool Post(uint32 target, const char* handler, float delay)
    {
        pMessages->PushMessageArgumentString(handler);
        return pMessages->PostAIMessage(target, "M", delay);
    }

    struct Posted
    {
        uint32 iTarget;
        const char* pHandler;
        float fDelay;
    };
    // Each in turn; false once one was refused.
    bool PostAll(std::initializer_list<Posted> posts)
    {
        // all_of stops at the first refusal, so the posts behind it are not made.
        return std::all_of(posts.begin(), posts.end(), [this](const Posted& post) { return Post(post.iTarget, post.pHandler, post.fDelay); });
    }

    // Each controller was given exactly one model, so instance 0 is the one running "M". A null
    // name means no state has been entered.
    std::string StateOf(const AIController& controller)
    {
        const String* name = controller.GetInstanceAt(0)->GetCurrentStateName();
        return name ? name->GetBuffer() : "none";
    }

    // Swapping with an empty list returns the lines and clears the shared one in one step.
    // Handlers that flush again must call FlushAIMessages directly: calling this from inside would
    // take the outer flush's lines with it.
    std::vector<std::string> Flush()
    {
        spCurrent = this;
        pMessages->FlushAIMessages();
        std::vector<std::string> heard;
        heard.swap(Heard());
        return heard;
    }

    static inline void* spCurrent = nullptr;
    MessageManager* pMessages = QUORIN_NEW(MessageManager, kMemoryTagMessages);
    AIModel* pModel = nullptr;
    // The cast gives the null pointer a type for the constructor; the forward declaration of
    // GamePlayer is enough for that. No player object is involved in these tests.
    AIController oFirst{static_cast<GamePlayer*>(nullptr)};
    AIController oSecond{static_cast<GamePlayer*>(nullptr)};
    AIController oObject{static_cast<GamePlayer*>(nullptr)};
    // Called after every recorded message when set. It is a plain function pointer, so the lambdas
    // assigned to it cannot capture and get the fixture as a parameter.
    void (*pfnOnHeard)(MessageManagerTest& self, const char* handler) = nullptr;
    // Used by the nesting test: handlers running at the moment, the most that ran at once, and how
    // many messages the handler has been through.
    int iDepth = 0;
    int iDeepest = 0;
    int iSent = 0;
};

using Lines = std::vector<std::string>;

// Sending succeeds whenever the message could be queued. An unknown user 3, a model "Other" that
// the controller lacks and a handler the model lacks all return true from Send and vanish only at
// delivery, without disturbing the messages around them.
TEST_F(MessageManagerTest, QueuedMessagesReachTheirTargetsInOrderWithTheirArguments)
{
    pMessages->PushMessageArgumentString("onHit");
    pMessages->PushMessageArgumentNumber(2.5f);
    pMessages->PushMessageArgumentBoolean(true);
    pMessages->PushMessageArgumentString("");
    ASSERT_TRUE(pMessages->SendAIMessage(2, "M", MessageManager::kKindUserEvent));
    ASSERT_TRUE(Send(1, "onTick"));
    ASSERT_TRUE(Send(3, "onTick"));
    ASSERT_TRUE(Send(1, "onTick", MessageManager::kKindUserEvent, "Other"));
    ASSERT_TRUE(Send(1, "onMissing"));
    ASSERT_TRUE(Send(0x80000009, "onHit", MessageManager::kKindObjectEvent));
    EXPECT_EQ(Flush(), (Lines{"user 2:onHit(2.50,true,'')", "user 1:onTick()", "object:onHit()"}));
    // A delivered message is gone from the queue, so a second flush has nothing to do.
    EXPECT_TRUE(Flush().empty());
}

TEST_F(MessageManagerTest, RecordsHaveTheLayoutTheNetworkReadersRelyOn)
{
    // Static so that the filter, a captureless lambda, can reach it.
    static std::vector<uint8> record;
    pMessages->SetFilterCallback(
        [](const uint8* bytes, void*) {
            // The first two bytes hold the size, low byte first, and do not count themselves; here
            // 28 follow, so 30 are copied.
            record.assign(bytes, bytes + 2 + (bytes[0] | bytes[1] << 8));
            // True takes the message away before delivery, which is why the flush below hears
            // nothing.
            return true;
        },
        nullptr);
    pMessages->PushMessageArgumentString("onHit");
    pMessages->PushMessageArgumentNumber(1.0f);
    ASSERT_TRUE(pMessages->SendAIMessage(0x01020304, "M", MessageManager::kKindUserEvent));
    EXPECT_TRUE(Flush().empty());

    // Size, kind, user, model name, argument count, then "onHit" and 1.0f.
    const std::vector<uint8> expected = {28, 0,   0x11, 0x04, 0x03, 0x02, 0x01, 2, 0, 0, 0,    'M', 0, 2, 9,
                                         6,  0,   0,    0,    'o',  'n',  'H',  'i', 't', 0, 8, 0,   0, 0x80, 0x3F};
    EXPECT_EQ(record, expected);

    // Without the filter the same record is delivered.
    pMessages->SetFilterCallback(nullptr, nullptr);
    ASSERT_TRUE(Send(1, "onHit"));
    EXPECT_EQ(Flush(), Lines{"user 1:onHit()"});
}

// A message sent to wait for budget that comes up once the frame's budget is spent is kept for the
// next frame, ahead of what was queued since, in its order; the others are delivered (to be skipped,
// for script handlers). A reset forgets what waits.
TEST_F(MessageManagerTest, MessagesThatWaitForBudgetComeUpInTheNextFrame)
{
    // The hook cannot capture, so it reads the runtime through this static pointer.
    static AIRuntime* runtime = nullptr;
    AIRuntime spent;
    runtime = &spent;
    Kernel* kernel = Kernel::GetInstance();
    // The kernel is one instance for the whole process. Its hooks and current game are saved here
    // and put back at the end, so that later tests do not meet this runtime.
    const KernelHooks saved = kernel->GetHooks();
    Game* const game = kernel->GetCurrentGame();
    KernelHooks hooks = saved;
    hooks.pfnGetAIRuntime = [](Game*) { return runtime; };
    ASSERT_TRUE(kernel->SetHooks(hooks));
    // The hook ignores the game it is given, so the pointer only has to be something other than
    // null.
    kernel->SetCurrentGame(reinterpret_cast<Game*>(&runtime));
    const auto send = [this](uint32 target, const char* handler, bool waits) {
        pMessages->PushMessageArgumentString(handler);
        return pMessages->SendAIMessage(target, "M", MessageManager::kKindUserEvent, waits);
    };
    ScriptBudget& budget = spent.GetBudget();

    ASSERT_TRUE(send(1, "onHit", true) && send(1, "onTick", false) && send(1, "onEcho", true));
    budget.BeginFrame();
    // Spends the largest 64-bit amount, which leaves nothing of the frame's budget. Of the three
    // queued messages only the one sent with waits set to false comes through.
    budget.Spend(~0ull);
    EXPECT_EQ(Flush(), Lines{"user 1:onTick()"});
    budget.EndFrame();
    ASSERT_TRUE(send(2, "onDeep", false));
    // A step of no length is enough to bring back the messages held for budget, whereas a posted
    // message needs a step with time in it.
    pMessages->MoveDueMessages(0.0f);
    EXPECT_EQ(Flush(), (Lines{"user 1:onHit()", "user 1:onEcho()", "user 2:onDeep()"}));

    ASSERT_TRUE(send(1, "onHit", true));
    budget.BeginFrame();
    budget.Spend(~0ull);
    EXPECT_TRUE(Flush().empty());
    budget.EndFrame();
    // The held message is in neither the flush nor the delayed queue's countdown at this point, so
    // the reset is shown to clear that store too.
    pMessages->Reset();
    pMessages->MoveDueMessages(0.0f);
    EXPECT_TRUE(Flush().empty());

    kernel->SetCurrentGame(game);
    kernel->SetHooks(saved);
    // The runtime is a local of this test; the static pointer must not go on pointing at it.
    runtime = nullptr;
}

// A message is due when its delay is less than the step. The 0.5 post goes to 0.25, 0.125 and 0
// without falling due, passes a step of 0 because 0 is not less than 0, and arrives with the next
// 0.125. All values are powers of two, so the float subtraction is exact and the comparison with 0
// is reliable.
TEST_F(MessageManagerTest, DelayedMessagesJoinTheQueueWhenTheirTimeHasCome)
{
    ASSERT_TRUE(Post(1, "onTick", 0.5f));
    ASSERT_TRUE(Post(2, "onTick", 0.0f));
    EXPECT_TRUE(Flush().empty());
    pMessages->MoveDueMessages(0.25f);
    EXPECT_EQ(Flush(), Lines{"user 2:onTick()"});
    pMessages->MoveDueMessages(0.125f);
    EXPECT_TRUE(Flush().empty());
    // A delay run down to exactly 0 waits for a step with time in it.
    pMessages->MoveDueMessages(0.125f);
    EXPECT_TRUE(Flush().empty());
    pMessages->MoveDueMessages(0.0f);
    EXPECT_TRUE(Flush().empty());
    pMessages->MoveDueMessages(0.125f);
    EXPECT_EQ(Flush(), Lines{"user 1:onTick()"});
    pMessages->MoveDueMessages(1.0f);
    EXPECT_TRUE(Flush().empty());
}

// User 7 becomes user 2 in the queued message and in the posted one. The two messages to
// 0x80000009 stay silent for different reasons: the object event because the object was forgotten,
// the user event because the resolver knows no user with that number.
TEST_F(MessageManagerTest, RenamedUsersAndForgottenObjectsAreRetargetedInBothQueues)
{
    ASSERT_TRUE(Send(7, "onTick"));
    ASSERT_TRUE(Post(7, "onHit", 0.0f));
    ASSERT_TRUE(Send(0x80000009, "onHit", MessageManager::kKindObjectEvent));
    ASSERT_TRUE(Send(0x80000009, "onTick", MessageManager::kKindUserEvent));
    pMessages->ChangeUserID(7, 2);
    pMessages->ForgetObject(0x80000009);
    pMessages->MoveDueMessages(0.01f);
    EXPECT_EQ(Flush(), (Lines{"user 2:onTick()", "user 2:onHit()"}));
}

TEST_F(MessageManagerTest, ResetDropsEverythingIncludingTheMessageBeingBuilt)
{
    ASSERT_TRUE(Send(1, "onTick"));
    ASSERT_TRUE(Post(1, "onTick", 0.0f));
    // Left unfinished on purpose. If the reset kept it, "onTick" sent below would become the
    // second argument and the line would read onHit('onTick').
    pMessages->PushMessageArgumentString("onHit");
    pMessages->Reset();
    pMessages->MoveDueMessages(1.0f);
    EXPECT_TRUE(Flush().empty());
    ASSERT_TRUE(Send(2, "onTick"));
    EXPECT_EQ(Flush(), Lines{"user 2:onTick()"});
}

TEST_F(MessageManagerTest, ArgumentsPastTheLimitAreDroppedAndOversizedOnesSpoilTheMessage)
{
    LogRecorder log;
    const std::vector<std::string>& warnings = LogRecorder::Warnings();
    // The handler name and 254 numbers fit; the 256th argument is dropped and the message still goes.
    pMessages->PushMessageArgumentString("onHit");
    // With the handler name this makes 256 pushes against a limit of 255, so only the last number
    // is lost. The 254 that remain are joined by 253 commas in the recorded line.
    for (int i = 0; i < 255; ++i)
        pMessages->PushMessageArgumentNumber(1.0f);
    EXPECT_EQ(warnings, std::vector<std::string>{"Too many message arguments (max 255)"});
    ASSERT_TRUE(pMessages->SendAIMessage(1, "M", MessageManager::kKindUserEvent));
    ASSERT_TRUE(Send(2, "onTick"));
    const Lines heard = Flush();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(std::count(heard[0].begin(), heard[0].end(), ','), 253);
    EXPECT_EQ(heard[1], "user 2:onTick()");

    // Texts that a record's size field cannot count are refused, never cut, and so is their message.
    for (size_t length : {size_t(70000), size_t(65600)})
    {
        // Empties the list that the warnings reference stays bound to, so each round counts its
        // own two.
        LogRecorder::Clear();
        pMessages->PushMessageArgumentString("onHit");
        // The size field has 16 bits. Stored cut, a length of 70000 would read as 4464 and 65600
        // as 64, giving a record that looks valid but ends in the wrong place.
        EXPECT_FALSE(pMessages->PushMessageArgumentString(std::string(length, 'x').c_str()));
        EXPECT_FALSE(pMessages->SendAIMessage(1, "M", MessageManager::kKindUserEvent));
        EXPECT_EQ(warnings.size(), 2u);
    }
    // The largest text that fits still travels whole.
    pMessages->PushMessageArgumentString("onHit");
    // The whole record takes 65031 bytes: 14 up to the argument count, 11 for "onHit" and 65006
    // for the text. The size field then holds 65029, within 65535.
    EXPECT_TRUE(pMessages->PushMessageArgumentString(std::string(65000, 'x').c_str()));
    EXPECT_TRUE(pMessages->SendAIMessage(1, "M", MessageManager::kKindUserEvent));
    ASSERT_EQ(Flush().size(), 1u);
    ASSERT_TRUE(Send(1, "onTick"));
    EXPECT_EQ(Flush(), Lines{"user 1:onTick()"});
}

// Messages already queued when the flush begins are not bounces. The first echo and the tick are
// delivered, then three echoes sent meanwhile use up the limit of 3. The third of them has sent
// one more, and the next flush delivers it.
TEST_F(MessageManagerTest, MessagesQueuedWhileFlushingAreBoundedPerFlush)
{
    pMessages->SetMaxEventBouncesPerFrame(3);
    pfnOnHeard = [](MessageManagerTest& self, const char* handler) {
        if (std::string(handler) == "onEcho")
            self.Send(1, "onEcho");
    };
    ASSERT_TRUE(Send(1, "onEcho"));
    ASSERT_TRUE(Send(2, "onTick"));
    EXPECT_EQ(Flush(), (Lines{"user 1:onEcho()", "user 2:onTick()", "user 1:onEcho()", "user 1:onEcho()", "user 1:onEcho()"}));
    pfnOnHeard = nullptr;
    EXPECT_EQ(Flush(), Lines{"user 1:onEcho()"});
    EXPECT_TRUE(Flush().empty());
}

// Each handler sends one more and flushes again, 40 times: the flushes nest to their depth limit,
// and the deepest one that may run handles the rest as its bounces.
TEST_F(MessageManagerTest, FlushesNestedInHandlersStopAtTheirDepthLimit)
{
    LogRecorder log;
    const std::vector<std::string>& warnings = LogRecorder::Warnings();
    // Set high enough that the bounce limit stays out of the way and only the depth limit acts.
    pMessages->SetMaxEventBouncesPerFrame(100);
    pfnOnHeard = [](MessageManagerTest& self, const char*) {
        // Counts up on entry and down at the end of the handler, so iDepth is the number of
        // handlers on the stack and must be back at 0 afterwards.
        self.iDeepest = std::max(self.iDeepest, ++self.iDepth);
        if (self.iSent++ < 40)
        {
            self.Send(1, "onDeep");
            self.pMessages->FlushAIMessages();
        }
        --self.iDepth;
    };
    ASSERT_TRUE(Send(1, "onDeep"));
    // The first message and the 40 sent by handlers. The last handler finds iSent at 40 and sends
    // nothing.
    EXPECT_EQ(Flush().size(), 41u);
    EXPECT_EQ(iDeepest, int(MessageManager::kMaxNestedFlushes));
    EXPECT_EQ(iDepth, 0);
    // Handlers 1 to 31 open the flushes at depths 2 to 32. Handler 32 is refused, and so are
    // handlers 33 to 40, which run as bounces in that deepest flush: 9 warnings, or 40 - 32 + 1.
    EXPECT_EQ(warnings, std::vector<std::string>(40 - MessageManager::kMaxNestedFlushes + 1,
                                                 "Too many recursive events flushing calls (max 32), ignored."));
    EXPECT_TRUE(Flush().empty());
}

// A nested flush counts its own bounces: when it reaches the limit, the flush that holds it goes on
// with what it held back, up to its own limit.
TEST_F(MessageManagerTest, ANestedFlushThatReachesItsLimitLeavesTheRestToTheOuterOne)
{
    LogRecorder log;
    const std::vector<std::string>& warnings = LogRecorder::Warnings();
    pMessages->SetMaxEventBouncesPerFrame(2);
    pfnOnHeard = [](MessageManagerTest& self, const char* handler) {
        if (std::string(handler) == "onDeep")
        {
            // The nested flush delivers this echo and two bounces, leaving a fourth echo queued.
            // The tick sent afterwards lines up behind it, so the outer flush spends its two
            // bounces on that echo and the tick. The fifth echo, sent by the fourth, is left for
            // the next frame; each flush that hit its limit gave one warning.
            self.Send(1, "onEcho");
            self.pMessages->FlushAIMessages();
            self.Send(2, "onTick");
        }
        else if (std::string(handler) == "onEcho")
            self.Send(1, "onEcho");
    };
    ASSERT_TRUE(Send(2, "onDeep"));
    // The nested flush: its first echo and two bounces; the outer flush: two bounces of its own.
    EXPECT_EQ(Flush(), (Lines{"user 2:onDeep()", "user 1:onEcho()", "user 1:onEcho()", "user 1:onEcho()", "user 1:onEcho()", "user 2:onTick()"}));
    EXPECT_EQ(warnings, std::vector<std::string>(2, "New messages limit per frame reached, delaying some messages to next frame"));
    pfnOnHeard = nullptr;
    EXPECT_EQ(Flush(), (Lines{"user 1:onEcho()"}));
    EXPECT_TRUE(Flush().empty());
}

// Records as another process writes them, field by field.
class RawRecord
{
public:
    // Takes one ID for a user or a scene and two, scene then object, for an object. Two bytes are
    // reserved for the size, which Bytes() fills in, and the last byte written is an argument
    // count of 0.
    RawRecord(uint8 kind, std::vector<uint32> target, const char* model)
    {
        aBytes = {0, 0, kind};
        for (uint32 id : target)
            U32(id);
        U32(uint32(std::strlen(model) + 1));
        aBytes.insert(aBytes.end(), model, model + std::strlen(model) + 1);
        aBytes.push_back(0);
    }
    // The length on the wire includes the terminator: "onHit" is written as type 9, length 6 and
    // six bytes.
    RawRecord& String(const std::string& text)
    {
        Argument(9);
        U32(uint32(text.size() + 1));
        aBytes.insert(aBytes.end(), text.begin(), text.end());
        aBytes.push_back(0);
        return *this;
    }
    // Writes the value as given, with no check that its width suits the type, so a test decides
    // every byte itself.
    RawRecord& Raw(uint8 type, std::vector<uint8> value)
    {
        Argument(type);
        aBytes.insert(aBytes.end(), value.begin(), value.end());
        return *this;
    }
    // Works on a copy, so the builder keeps its empty size field and could still grow. The size
    // leaves out its own two bytes: the 25 bytes of an "onHit" event to user 1 on "M" give 23.
    std::vector<uint8> Bytes() const
    {
        std::vector<uint8> bytes = aBytes;
        bytes[0] = uint8(bytes.size() - 2);
        bytes[1] = uint8((bytes.size() - 2) >> 8);
        return bytes;
    }
    // The argument count sits right after the model name.
    size_t CountOffset() const { return iCountOffset; }

private:
    // Low byte first whatever the host's byte order, as the records require.
    void U32(uint32 value)
    {
        for (int i = 0; i < 4; ++i)
            aBytes.push_back(uint8(value >> (8 * i)));
    }
    void Argument(uint8 type)
    {
        // Before the first argument the count is the last byte, which is how its place is found.
        // Zero can mean "not known yet" because the size field occupies offset 0. CountOffset() is
        // therefore meaningful only once an argument was added.
        if (!iCountOffset)
            iCountOffset = aBytes.size() - 1;
        ++aBytes[iCountOffset];
        aBytes.push_back(type);
    }

    std::vector<uint8> aBytes;
    size_t iCountOffset = 0;
};

TEST_F(MessageManagerTest, AnEventToAnObjectHasTheExactBytesPeersExpect)
{
    std::vector<AITest::FakeObject> objects = {{7, 12}};
    AITest::FakeObjects world(objects);
    pMessages->PushMessageArgumentString("onHit");
    pMessages->PushMessageArgumentNumber(1.5f);
    // Only the last part of the model path goes into the record, "Enemy" with a length of 6. The
    // post below names the model without a folder and yields the same bytes.
    ASSERT_TRUE(pMessages->SendAIMessage(objects[0].AsObject(), "Folder/Enemy", MessageManager::kKindObjectEvent));
    const std::vector<uint8> expected = {36, 0, 1, 7, 0, 0, 0, 12, 0, 0, 0, 6, 0,   0,   0,   'E', 'n', 'e', 'm',
                                         'y', 0, 2, 9, 6, 0, 0, 0,  'o', 'n', 'H', 'i', 't', 0, 8,   0,   0,   0xC0, 0x3F};
    const CommandBuffer& queue = pMessages->GetQueue();
    EXPECT_EQ(std::vector<uint8>(queue.GetData(), queue.GetData() + queue.GetDataSize()), expected);

    // A posted one is the same record behind its delay.
    pMessages->PushMessageArgumentString("onHit");
    pMessages->PushMessageArgumentNumber(1.5f);
    ASSERT_TRUE(pMessages->PostAIMessage(objects[0].AsObject(), "Enemy", 2.0f));
    // The delay of 2.0f as its four float bytes, 0x40000000 with the low byte first.
    std::vector<uint8> delayed = {0, 0, 0, 0x40};
    delayed.insert(delayed.end(), expected.begin(), expected.end());
    const CommandBuffer& later = pMessages->GetDelayedQueue();
    EXPECT_EQ(std::vector<uint8>(later.GetData(), later.GetData() + later.GetDataSize()), delayed);
}

// Each queue holds at most its bound: a message that would pass it is dropped with a warning, one
// that fills it exactly still goes, and once the queue is delivered messages go again.
TEST_F(MessageManagerTest, AFullQueueDropsWhatComesNext)
{
    LogRecorder log;
    // A message of this form takes 32 bytes plus the text: 14 up to the argument count, 12 for
    // "onTick" and 6 for the empty text's type, length and terminator.
    const auto sendWith = [this](size_t length) {
        pMessages->PushMessageArgumentString("onTick");
        pMessages->PushMessageArgumentString(std::string(length, 'x').c_str());
        return pMessages->SendAIMessage(1, "M", MessageManager::kKindUserEvent);
    };
    const CommandBuffer& queue = pMessages->GetQueue();
    ASSERT_TRUE(sendWith(0));
    // Measured with an empty text, so the sums below hold without repeating the record layout.
    const uint32 base = queue.GetDataSize();
    size_t sent = 1;
    // Goes on while another full-size message fits. With 32 bytes per message on top of the text,
    // 279 of them follow the first one and leave 28256 bytes.
    for (; queue.GetDataSize() + base + 60000 <= MessageManager::kMaxQueueBytes; ++sent)
        ASSERT_TRUE(sendWith(60000));
    // Exactly the room left, then one byte more than none.
    const uint32 room = MessageManager::kMaxQueueBytes - queue.GetDataSize();
    // Needed before the subtraction below: these are unsigned values, and a room smaller than the
    // base would wrap to a huge text length.
    ASSERT_GE(room, base);
    // A text of 28225 makes a record of 28257 bytes, one over. The refusal must leave nothing
    // behind in the queue, or the exact fit that follows would fail.
    EXPECT_FALSE(sendWith(room - base + 1));
    EXPECT_EQ(LogRecorder::CountBeginningWith("AI message for 'M' dropped : message queue full (max 16777216 bytes)"), 1u);
    EXPECT_TRUE(sendWith(room - base));
    EXPECT_EQ(queue.GetDataSize(), MessageManager::kMaxQueueBytes);
    EXPECT_FALSE(Send(1, "onTick"));
    EXPECT_EQ(queue.GetDataSize(), MessageManager::kMaxQueueBytes);
    // Every accepted message arrives, including the one that filled the queue; none of them counts
    // against the bounce limit, since all were waiting before the flush.
    EXPECT_EQ(Flush().size(), sent + 1);
    EXPECT_TRUE(Send(1, "onTick"));

    // The delayed queue likewise.
    uint32 posted = 0;
    // The upper bound ends the loop even if no post is refused, and the check below then fails.
    // With its 4-byte delay an entry takes 60036 bytes, so 279 fit and the next is refused, below
    // the bound of 281.
    for (; posted < MessageManager::kMaxQueueBytes / 60000 + 2; ++posted)
    {
        pMessages->PushMessageArgumentString("onTick");
        pMessages->PushMessageArgumentString(std::string(60000, 'x').c_str());
        if (!pMessages->PostAIMessage(1, "M", 1.0f))
            break;
    }
    EXPECT_LT(posted, MessageManager::kMaxQueueBytes / 60000 + 2);
    EXPECT_LE(pMessages->GetDelayedQueue().GetDataSize(), MessageManager::kMaxQueueBytes);
}

TEST_F(MessageManagerTest, APingPongStopsAtTheDefaultBounceLimitAndGoesOnNextFrame)
{
    LogRecorder log;
    const std::vector<std::string>& warnings = LogRecorder::Warnings();
    pfnOnHeard = [](MessageManagerTest& self, const char*) { self.Send(1, "onEcho"); };
    ASSERT_TRUE(Send(1, "onEcho"));
    // The message that was waiting, then 512 of the new ones.
    EXPECT_EQ(Flush().size(), 513u);
    EXPECT_EQ(warnings, std::vector<std::string>{"New messages limit per frame reached, delaying some messages to next frame"});
    // The one message held back opens this flush as a waiting message, so again 512 bounces follow
    // it.
    EXPECT_EQ(Flush().size(), 513u);
    pfnOnHeard = nullptr;
    EXPECT_EQ(Flush().size(), 1u);
    EXPECT_TRUE(Flush().empty());
}

// Both messages sent by the echo handler overtake the tick that was already waiting, yet keep
// their own order. Putting each one singly at the front would have turned them round.
TEST_F(MessageManagerTest, PrioritisedBouncesGoFirstInTheirSendingOrder)
{
    pMessages->SetPrioritizeEventBounces(true);
    pfnOnHeard = [](MessageManagerTest& self, const char* handler) {
        if (std::string(handler) == "onEcho")
        {
            self.Send(2, "onHit");
            self.Send(2, "onDeep");
        }
    };
    ASSERT_TRUE(Send(1, "onEcho"));
    ASSERT_TRUE(Send(2, "onTick"));
    EXPECT_EQ(Flush(), (Lines{"user 1:onEcho()", "user 2:onHit()", "user 2:onDeep()", "user 2:onTick()"}));
}

// The first step of 0.125 takes only the delay of 0.0625. The step of 1.0 then covers all the rest
// at once, and they still come out by delay: the two of 0.25 in posting order, then 0.5, then
// 0.75.
TEST_F(MessageManagerTest, DelayedMessagesArriveByDelayAndEqualDelaysKeepTheirOrder)
{
    ASSERT_TRUE(Post(1, "onHit", 0.5f));
    ASSERT_TRUE(Post(2, "onTick", 0.25f));
    ASSERT_TRUE(Post(1, "onDeep", 0.25f));
    ASSERT_TRUE(Post(2, "onEcho", 0.75f));
    ASSERT_TRUE(Post(1, "onTick", 0.0625f));
    pMessages->MoveDueMessages(0.125f);
    EXPECT_EQ(Flush(), Lines{"user 1:onTick()"});
    pMessages->MoveDueMessages(1.0f);
    EXPECT_EQ(Flush(), (Lines{"user 2:onTick()", "user 1:onDeep()", "user 1:onHit()", "user 2:onEcho()"}));
}

// Posts placed after the one placed before them, before it, and after time has moved every entry.
TEST_F(MessageManagerTest, PostsBehindALongerDelayKeepTheOrderOfDelaysAcrossFrames)
{
    ASSERT_TRUE(PostAll({{1, "onHit", 1.0f}, {1, "onTick", 0.0f}, {2, "onTick", 0.0f}, {1, "onEcho", 0.5f}, {1, "onDeep", 0.25f}, {2, "onEcho", 0.5f}, {2, "onHit", 0.0f}}));
    pMessages->MoveDueMessages(0.125f);
    EXPECT_EQ(Flush(), (Lines{"user 1:onTick()", "user 2:onTick()", "user 2:onHit()"}));
    // Left: onDeep 0.125, both onEcho 0.375, onHit 0.875.
    ASSERT_TRUE(PostAll({{2, "onDeep", 0.375f}, {2, "onTick", 0.0625f}}));
    pMessages->MoveDueMessages(0.25f);
    EXPECT_EQ(Flush(), (Lines{"user 2:onTick()", "user 1:onDeep()"}));
    pMessages->MoveDueMessages(1.0f);
    EXPECT_EQ(Flush(), (Lines{"user 1:onEcho()", "user 2:onEcho()", "user 2:onDeep()", "user 1:onHit()"}));
}

// The flush started by the first handler empties the queue before that handler returns, so the
// outer flush has nothing left and no message is delivered twice.
TEST_F(MessageManagerTest, ANestedFlushDeliversEverythingAfterTheCurrentMessage)
{
    // Static for the captureless lambda, and set again by hand because a static keeps its value if
    // the test runs more than once.
    static size_t heardInside;
    heardInside = 0;
    pfnOnHeard = [](MessageManagerTest& self, const char* handler) {
        if (std::string(handler) != "onEcho")
            return;
        // The result is 1 although this flush delivers two messages, so it is not a count of them.
        EXPECT_EQ(self.pMessages->FlushAIMessages(), 1);
        // Three lines: the echo's own, recorded before this hook ran, and the two from the nested
        // flush.
        heardInside = Heard().size();
    };
    ASSERT_TRUE(Send(1, "onEcho"));
    ASSERT_TRUE(Send(2, "onTick"));
    ASSERT_TRUE(Send(1, "onHit"));
    EXPECT_EQ(Flush(), (Lines{"user 1:onEcho()", "user 2:onTick()", "user 1:onHit()"}));
    EXPECT_EQ(heardInside, 3u);
}

TEST_F(MessageManagerTest, AGoneObjectsMessagesAreDroppedAndArgumentsNamingItArriveEmpty)
{
    std::vector<AITest::FakeObject> objects = {{7, 12}, {7, 13}};
    AITest::FakeObjects world(objects);
    Object* target = objects[0].AsObject();
    pMessages->PushMessageArgumentString("onHit");
    pMessages->PushMessageArgumentHandle(objects[1].AsObject());
    // A null object is a valid argument and is heard as "obj 0/0", the same form that a gone
    // object's handle takes below.
    pMessages->PushMessageArgumentHandle(nullptr);
    ASSERT_TRUE(pMessages->SendAIMessage(target, "M", MessageManager::kKindObjectEvent));
    EXPECT_EQ(Flush(), Lines{"object:onHit(obj 7/13,obj 0/0)"});

    pMessages->PushMessageArgumentString("onHit");
    ASSERT_TRUE(pMessages->SendAIMessage(target, "M", MessageManager::kKindObjectEvent));
    pMessages->PushMessageArgumentString("onDeep");
    ASSERT_TRUE(pMessages->PostAIMessage(target, "M", 0.5f));
    pMessages->PushMessageArgumentString("onHit");
    pMessages->PushMessageArgumentHandle(target);
    ASSERT_TRUE(pMessages->SendAIMessage(1, "M", MessageManager::kKindUserEvent));
    // Covers three places at once: a queued message to the object, a posted one, and a handle
    // inside a message to somebody else. The first two are dropped, while the third is still
    // delivered with its handle emptied.
    pMessages->ClearObjectReferences(target);
    // An object made afterwards with the same IDs hears what is sent to it from then on.
    pMessages->PushMessageArgumentString("onTick");
    pMessages->PushMessageArgumentHandle(target);
    ASSERT_TRUE(pMessages->SendAIMessage(target, "M", MessageManager::kKindObjectEvent));
    EXPECT_EQ(Flush(), (Lines{"user 1:onHit(obj 0/0)", "object:onTick(obj 7/12)"}));
    pMessages->MoveDueMessages(1.0f);
    EXPECT_TRUE(Flush().empty());
}

TEST_F(MessageManagerTest, AGoneObjectsMessagesAreSkippedWhereTheyWaitAndTheOthersKeepTheirOrder)
{
    // One object goes and one stays, with their messages interleaved in both queues, so a skip
    // that took too much or too little would shift the neighbours.
    std::vector<AITest::FakeObject> objects = {{7, 12}, {0, 0x80000009, false}};
    AITest::FakeObjects world(objects);
    Object* gone = objects[0].AsObject();
    Object* staying = objects[1].AsObject();
    const auto sendTo = [this](Object* target, const char* handler) {
        pMessages->PushMessageArgumentString(handler);
        return pMessages->SendAIMessage(target, "M", MessageManager::kKindObjectEvent);
    };
    const auto postTo = [this](Object* target, const char* handler, float delay) {
        pMessages->PushMessageArgumentString(handler);
        return pMessages->PostAIMessage(target, "M", delay);
    };
    ASSERT_TRUE(sendTo(gone, "onHit"));
    ASSERT_TRUE(Send(1, "onEcho"));
    ASSERT_TRUE(sendTo(staying, "onTick"));
    ASSERT_TRUE(sendTo(gone, "onDeep"));
    ASSERT_TRUE(Send(2, "onDeep"));
    ASSERT_TRUE(postTo(gone, "onHit", 0.25f));
    ASSERT_TRUE(postTo(staying, "onTick", 0.5f));

    // Going away leaves both queues as they are: its messages are told apart when their turn comes.
    const CommandBuffer& queue = pMessages->GetQueue();
    const CommandBuffer& delayed = pMessages->GetDelayedQueue();
    const auto bytes = [](const CommandBuffer& buffer) { return std::vector<uint8>(buffer.GetData(), buffer.GetData() + buffer.GetDataSize()); };
    // Copies, because the references above follow the live queues and would compare them with
    // themselves.
    const std::vector<uint8> queued = bytes(queue), waiting = bytes(delayed);
    objects[0].bGone = true;
    pMessages->ClearObjectReferences(gone);
    EXPECT_EQ(bytes(queue), queued);
    EXPECT_EQ(bytes(delayed), waiting);

    // A filter still sees the skipped ones with their targets emptied.
    static std::vector<std::string> seen;
    seen.clear();
    pMessages->SetFilterCallback(
        [](const uint8* record, void*) {
            // In an object record the scene follows the kind at offset 3 and the object ID comes
            // at offset 7. User records hold the user at offset 3, so they are left out of the
            // list.
            if (MessageRecord::IsObjectKind(record[2]))
                seen.push_back(std::to_string(MessageRecord::ReadU32(record + 3)) + "/" + std::to_string(MessageRecord::ReadU32(record + 7)));
            // False lets the message go on to delivery; the filter only watches.
            return false;
        },
        nullptr);
    EXPECT_EQ(Flush(), (Lines{"user 1:onEcho()", "object:onTick()", "user 2:onDeep()"}));
    // 2147483657 is 0x80000009 in decimal. The two emptied targets appear in the places their
    // messages had in the queue.
    EXPECT_EQ(seen, (std::vector<std::string>{"0/0", "0/2147483657", "0/0"}));
    seen.clear();
    pMessages->MoveDueMessages(1.0f);
    EXPECT_EQ(Flush(), Lines{"object:onTick()"});
    EXPECT_EQ(seen, (std::vector<std::string>{"0/0", "0/2147483657"}));
}

// Past a few dozen objects gone with messages pending, the queues are walked once to empty what named
// them; objects gone before and after that walk are told apart alike.
TEST_F(MessageManagerTest, ManyObjectsGoneWhileMessagesWaitNeverHearThemAndArriveEmpty)
{
    std::vector<AITest::FakeObject> objects = {{7, 12}, {7, 13}};
    // Twice the number that can be remembered singly, so the walk is certain to happen while the
    // messages wait.
    for (uint32 i = 0; i < MessageManager::kMaxGoneObjects * 2; ++i)
        objects.push_back({7, 100 + i});
    AITest::FakeObjects world(objects);
    const size_t last = objects.size() - 1;
    pMessages->PushMessageArgumentString("onHit");
    ASSERT_TRUE(pMessages->SendAIMessage(objects[0].AsObject(), "M", MessageManager::kKindObjectEvent));
    pMessages->PushMessageArgumentString("onTick");
    // Names the second object to go, the last one to go and the one that stays. The first two must
    // arrive as 0/0 and the third as 7/13, whichever way their absence was noted.
    for (const size_t named : {size_t(2), last, size_t(1)})
        pMessages->PushMessageArgumentHandle(objects[named].AsObject());
    ASSERT_TRUE(pMessages->PostAIMessage(1, "M", 0.5f));
    // The first goes before the walk, the last after it.
    pMessages->ClearObjectReferences(objects[0].AsObject());
    // Starts at 2 to pass over object 7/13, which must survive.
    for (size_t i = 2; i < objects.size(); ++i)
        pMessages->ClearObjectReferences(objects[i].AsObject());
    EXPECT_TRUE(Flush().empty());
    pMessages->MoveDueMessages(1.0f);
    EXPECT_EQ(Flush(), Lines{"user 1:onTick(obj 0/0,obj 0/0,obj 7/13)"});

    // Nothing waits any more: a new object of the same IDs hears what it is sent.
    pMessages->PushMessageArgumentString("onEcho");
    pMessages->PushMessageArgumentHandle(objects[0].AsObject());
    ASSERT_TRUE(pMessages->SendAIMessage(objects[0].AsObject(), "M", MessageManager::kKindObjectEvent));
    EXPECT_EQ(Flush(), Lines{"object:onEcho(obj 7/12)"});
}

TEST_F(MessageManagerTest, RecordsFromElsewhereChangeStatesAndVariablesAndCarryEveryNumberType)
{
    std::vector<uint8> bytes;
    // Joins the records end to end without separators; the size at the front of each is all that
    // tells the reader where the next begins.
    const auto add = [&bytes](const RawRecord& record) {
        const std::vector<uint8> more = record.Bytes();
        bytes.insert(bytes.end(), more.begin(), more.end());
    };
    add(RawRecord(MessageManager::kKindUserStateChange, {1}, "M").String("Walk"));
    // A variable change carries the variable's name and then its value. The four bytes are -5 as a
    // signed 32-bit integer, which arrives as the number -5.0.
    add(RawRecord(MessageManager::kKindUserVariableChange, {2}, "M").String("speed").Raw(6, {0xFB, 0xFF, 0xFF, 0xFF}));
    add(RawRecord(MessageManager::kKindUserVariableChange, {2}, "M").String("undeclared").Raw(1, {1}));
    // One argument for each remaining type. 0xFE is -2 when signed and 254 when not; the bytes 00
    // 80 are -32768 or 32768, printed as "-327" and "3276" by the four-character cut. Type 0 has
    // no value bytes, and the handle of type 10 arrives as "obj 0/0".
    add(RawRecord(MessageManager::kKindUserEvent, {1}, "M")
            .String("onHit")
            .Raw(2, {0xFE})
            .Raw(3, {0xFE})
            .Raw(4, {0x00, 0x80})
            .Raw(5, {0x00, 0x80})
            .Raw(7, {0x10, 0, 0, 0})
            .Raw(0, {})
            .Raw(10, {0x78, 0x56, 0x34, 0x12}));
    add(RawRecord(MessageManager::kKindSceneEvent, {3}, "M").String("onHit"));
    ASSERT_TRUE(pMessages->AppendRawMessage(bytes.data(), uint32(bytes.size())));
    EXPECT_EQ(Flush(), Lines{"user 1:onHit(-2.0,254.,-327,3276,16.0,nil,obj 0/0)"});
    EXPECT_EQ(StateOf(oFirst), "Walk");
    EXPECT_EQ(oSecond.GetInstanceAt(0)->GetVariable("speed")->GetNumberValue(), -5.0f);
    // A change to a variable the model does not declare is passed over and does not create it.
    EXPECT_EQ(oSecond.GetInstanceAt(0)->GetVariable("undeclared"), nullptr);
}

TEST_F(MessageManagerTest, MalformedRecordsFromElsewhereAreRefusedWhole)
{
    const std::vector<uint8> good = RawRecord(MessageManager::kKindUserEvent, {1}, "M").String("onHit").Bytes();
    // The count byte sits at offset 13: 2 for the size, 1 for the kind, 4 for the user, 4 for the
    // name length and 2 for "M" with its terminator. The cases below find the first argument's
    // type at c + 1 and its length from c + 2 to c + 5.
    const size_t count = RawRecord(MessageManager::kKindUserEvent, {1}, "M").String("onHit").CountOffset();
    using Change = std::vector<uint8> (*)(std::vector<uint8>, size_t);
    struct Case
    {
        const char* pName;
        Change pfnChange;
    };
    const Case cases[] = {
        {"empty", [](std::vector<uint8>, size_t) { return std::vector<uint8>{}; }},
        {"size field cut", [](std::vector<uint8>, size_t) { return std::vector<uint8>{9}; }},
        {"size beyond the bytes", [](std::vector<uint8> r, size_t) { return ++r[0], r; }},
        {"shorter than a header", [](std::vector<uint8>, size_t) { return std::vector<uint8>{4, 0, 0x11, 1, 0, 0, 0}; }},
        {"name length beyond the record", [](std::vector<uint8> r, size_t) { return r[7] = 0xFF, r; }},
        {"name without terminator", [](std::vector<uint8> r, size_t c) { return r[c - 1] = 'x', r; }},
        {"more arguments than bytes", [](std::vector<uint8> r, size_t c) { return ++r[c], r; }},
        {"fewer arguments than bytes", [](std::vector<uint8> r, size_t c) { return --r[c], r; }},
        {"unknown argument type", [](std::vector<uint8> r, size_t c) { return r[c + 1] = 11, r; }},
        {"string beyond the record", [](std::vector<uint8> r, size_t c) { return r[c + 2] = 0xF0, r; }},
        {"huge string length", [](std::vector<uint8> r, size_t c) { return r[c + 5] = 0xFF, r; }},
        {"string without terminator", [](std::vector<uint8> r, size_t) { return r.back() = 'x', r; }},
        {"bytes past the last argument", [](std::vector<uint8> r, size_t) { return r.push_back(0), ++r[0], r; }},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pName);
        // A good record first: it stays, what follows the bad one is not read.
        std::vector<uint8> bytes = good;
        const std::vector<uint8> bad = test.pfnChange(good, count);
        bytes.insert(bytes.end(), bad.begin(), bad.end());
        bytes.insert(bytes.end(), good.begin(), good.end());
        // The empty case is the control: with nothing between them, the two good records are
        // accepted and both are heard. In every other case the call reports failure, yet the
        // record before the bad one is still delivered.
        EXPECT_EQ(pMessages->AppendRawMessage(bytes.data(), uint32(bytes.size())), bad.empty());
        EXPECT_EQ(Flush().size(), bad.empty() ? 2u : 1u);
    }
}

// The model has a handler for the longest name that fits. Cut to the buffer, both longer names
// would turn into exactly that one and call it, so silence here shows that they are refused and
// not shortened. Sending them still succeeds, because the name is looked at only on delivery.
TEST_F(MessageManagerTest, NamesLongerThanTheNameBufferAreRefused)
{
    ASSERT_TRUE(Send(1, LongName().c_str()));
    EXPECT_EQ(Flush().size(), 1u);
    ASSERT_TRUE(Send(1, (LongName() + "h").c_str()));
    ASSERT_TRUE(Send(1, std::string(60000, 'h').c_str()));
    EXPECT_TRUE(Flush().empty());
}
}
}
