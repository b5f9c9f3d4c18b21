#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/MessageManager.h"
#include "EngineCore/LowLevel/Core/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
class GamePlayer;

namespace
{
// Controllers stand for users 1 and 2 and for object 0x80000009; every handler records its call.
class MessageManagerTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        Heard().clear();
        Resource* resource = nullptr;
        ASSERT_TRUE(AIModel::Create(resource));
        pModel = static_cast<AIModel*>(resource);
        pModel->SetName("M");
        for (const char* handler : {"onHit", "onTick", "onEcho", "onDeep"})
            pModel->AddHandler(handler, &Record, const_cast<char*>(handler));
        for (AIController* controller : {&oFirst, &oSecond, &oObject})
            ASSERT_TRUE(controller->AddAIModel(pModel));
        pMessages->SetTargetResolver(&Resolve, this);
        ASSERT_TRUE(pMessages->IsValid());
    }

    void TearDown() override
    {
        Memory::Delete(pMessages, kMemoryTagMessages);
        pModel->Release();
        Log::SetWarningCallback(nullptr);
    }

    static std::vector<std::string>& Heard()
    {
        static std::vector<std::string> heard;
        return heard;
    }

    static void Record(AIInstance& instance, const AIVariable* arguments, uint32 count, void* name)
    {
        MessageManagerTest* self = static_cast<MessageManagerTest*>(spCurrent);
        std::string line = self->Name(instance.GetController()) + ":" + static_cast<const char*>(name) + "(";
        for (uint32 i = 0; i < count; ++i)
        {
            const AIVariable& a = arguments[i];
            line += i ? "," : "";
            switch (a.GetType())
            {
            case AIVariable::kTypeNumber: line += std::to_string(a.GetNumberValue()).substr(0, 4); break;
            case AIVariable::kTypeString: line += std::string("'") + a.GetStringValue().GetBuffer() + "'"; break;
            case AIVariable::kTypeBoolean: line += a.GetBooleanValue() ? "true" : "false"; break;
            default: line += "nil"; break;
            }
        }
        Heard().push_back(line + ")");
        if (self->pfnOnHeard)
            self->pfnOnHeard(*self, static_cast<const char*>(name));
    }

    static AIController* Resolve(uint8 kind, uint32 target, void* data)
    {
        MessageManagerTest* self = static_cast<MessageManagerTest*>(data);
        if (kind == MessageManager::kKindUserEvent && target == 1)
            return &self->oFirst;
        if (kind == MessageManager::kKindUserEvent && target == 2)
            return &self->oSecond;
        if (kind == MessageManager::kKindObjectEvent && target == 0x80000009)
            return &self->oObject;
        return nullptr;
    }

    std::string Name(const AIController* controller) const
    {
        return controller == &oFirst ? "user 1" : controller == &oSecond ? "user 2" : "object";
    }

    bool Send(uint32 target, const char* handler, uint8 kind = MessageManager::kKindUserEvent, const char* model = "M")
    {
        pMessages->PushMessageArgumentString(handler);
        return pMessages->SendAIMessage(target, model, kind);
    }

    bool Post(uint32 target, const char* handler, float delay)
    {
        pMessages->PushMessageArgumentString(handler);
        return pMessages->PostAIMessage(target, "M", delay);
    }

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
    AIController oFirst{static_cast<GamePlayer*>(nullptr)};
    AIController oSecond{static_cast<GamePlayer*>(nullptr)};
    AIController oObject{static_cast<GamePlayer*>(nullptr)};
    void (*pfnOnHeard)(MessageManagerTest& self, const char* handler) = nullptr;
    int iDepth = 0;
    int iDeepest = 0;
};

using Lines = std::vector<std::string>;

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
    EXPECT_TRUE(Flush().empty());
}

TEST_F(MessageManagerTest, RecordsHaveTheLayoutTheNetworkReadersRelyOn)
{
    static std::vector<uint8> record;
    pMessages->SetFilterCallback(
        [](const uint8* bytes, void*) {
            record.assign(bytes, bytes + (bytes[0] | bytes[1] << 8));
            return true;
        },
        nullptr);
    pMessages->PushMessageArgumentString("onHit");
    pMessages->PushMessageArgumentNumber(1.0f);
    ASSERT_TRUE(pMessages->SendAIMessage(0x01020304, "M", MessageManager::kKindUserEvent));
    EXPECT_TRUE(Flush().empty());

    // Size, kind, target, model name, argument count, then "onHit" and 1.0f.
    const std::vector<uint8> expected = {30, 0,   0x11, 0x04, 0x03, 0x02, 0x01, 2, 0, 0, 0,    'M', 0, 2, 2,
                                         6,  0,   0,    0,    'o',  'n',  'H',  'i', 't', 0, 1, 0,   0, 0x80, 0x3F};
    EXPECT_EQ(record, expected);

    // Without the filter the same record is delivered.
    pMessages->SetFilterCallback(nullptr, nullptr);
    ASSERT_TRUE(Send(1, "onHit"));
    EXPECT_EQ(Flush(), Lines{"user 1:onHit()"});
}

TEST_F(MessageManagerTest, DelayedMessagesJoinTheQueueWhenTheirTimeHasCome)
{
    ASSERT_TRUE(Post(1, "onTick", 0.5f));
    ASSERT_TRUE(Post(2, "onTick", 0.0f));
    EXPECT_TRUE(Flush().empty());
    pMessages->MoveDueMessages(0.25f);
    EXPECT_EQ(Flush(), Lines{"user 2:onTick()"});
    pMessages->MoveDueMessages(0.125f);
    EXPECT_TRUE(Flush().empty());
    pMessages->MoveDueMessages(0.125f);
    EXPECT_EQ(Flush(), Lines{"user 1:onTick()"});
    pMessages->MoveDueMessages(1.0f);
    EXPECT_TRUE(Flush().empty());
}

TEST_F(MessageManagerTest, RenamedUsersAndForgottenObjectsAreRetargetedInBothQueues)
{
    ASSERT_TRUE(Send(7, "onTick"));
    ASSERT_TRUE(Post(7, "onHit", 0.0f));
    ASSERT_TRUE(Send(0x80000009, "onHit", MessageManager::kKindObjectEvent));
    ASSERT_TRUE(Send(0x80000009, "onTick", MessageManager::kKindUserEvent));
    pMessages->ChangeUserID(7, 2);
    pMessages->ForgetObject(0x80000009);
    pMessages->MoveDueMessages(0.0f);
    EXPECT_EQ(Flush(), (Lines{"user 2:onTick()", "user 2:onHit()"}));
}

TEST_F(MessageManagerTest, ResetDropsEverythingIncludingTheMessageBeingBuilt)
{
    ASSERT_TRUE(Send(1, "onTick"));
    ASSERT_TRUE(Post(1, "onTick", 0.0f));
    pMessages->PushMessageArgumentString("onHit");
    pMessages->Reset();
    pMessages->MoveDueMessages(1.0f);
    EXPECT_TRUE(Flush().empty());
    ASSERT_TRUE(Send(2, "onTick"));
    EXPECT_EQ(Flush(), Lines{"user 2:onTick()"});
}

TEST_F(MessageManagerTest, AMessageWithTooManyArgumentsIsDroppedAndTheNextIsClean)
{
    static int warnings;
    warnings = 0;
    Log::SetWarningCallback([](uint32, const char*) { ++warnings; });
    pMessages->PushMessageArgumentString("onHit");
    for (int i = 0; i < 255; ++i)
        pMessages->PushMessageArgumentNumber(float(i));
    EXPECT_FALSE(pMessages->SendAIMessage(1, "M", MessageManager::kKindUserEvent));
    EXPECT_EQ(warnings, 1);

    // 254 numbers and the handler name fit.
    pMessages->PushMessageArgumentString("onHit");
    for (int i = 0; i < 254; ++i)
        pMessages->PushMessageArgumentNumber(1.0f);
    ASSERT_TRUE(pMessages->SendAIMessage(1, "M", MessageManager::kKindUserEvent));
    ASSERT_TRUE(Send(2, "onTick"));
    const Lines heard = Flush();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(std::count(heard[0].begin(), heard[0].end(), ','), 253);
    EXPECT_EQ(heard[1], "user 2:onTick()");

    // A text that cannot fit one record.
    pMessages->PushMessageArgumentString(std::string(70000, 'x').c_str());
    EXPECT_FALSE(pMessages->SendAIMessage(1, "M", MessageManager::kKindUserEvent));
    EXPECT_EQ(warnings, 2);
}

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

TEST_F(MessageManagerTest, FlushesNestedInHandlersStopAtTheirDepthLimit)
{
    pMessages->SetMaxEventBouncesPerFrame(100);
    pfnOnHeard = [](MessageManagerTest& self, const char*) {
        self.iDeepest = std::max(self.iDeepest, ++self.iDepth);
        self.Send(1, "onDeep");
        self.pMessages->FlushAIMessages();
        --self.iDepth;
    };
    ASSERT_TRUE(Send(1, "onDeep"));
    EXPECT_EQ(Flush().size(), 101u);
    EXPECT_EQ(iDeepest, int(MessageManager::kMaxNestedFlushes));
    EXPECT_EQ(iDepth, 0);
}
}
}
