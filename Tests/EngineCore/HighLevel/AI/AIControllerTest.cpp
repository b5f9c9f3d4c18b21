#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorin::EngineCore
{
class GamePlayer;

namespace
{
std::vector<std::string>& Heard()
{
    static std::vector<std::string> heard;
    return heard;
}

void Record(AIInstance& instance, const AIVariable*, uint32, void* name)
{
    EXPECT_EQ(AIInstance::GetRunningInstance(), &instance);
    Heard().push_back(instance.GetModel()->GetName().GetBuffer() + std::string(":") + static_cast<const char*>(name));
}

AIModel* MakeModel(const char* name, std::vector<const char*> handlers)
{
    Resource* resource = nullptr;
    EXPECT_TRUE(AIModel::Create(resource));
    AIModel* model = static_cast<AIModel*>(resource);
    model->SetName(name);
    for (const char* handler : handlers)
        EXPECT_TRUE(model->AddHandler(handler, &Record, const_cast<char*>(handler)));
    return model;
}

class AIControllerTest : public ::testing::Test
{
protected:
    void SetUp() override { Heard().clear(); }
    void TearDown() override
    {
        pA->Release();
        pB->Release();
    }

    std::vector<std::string> TakeHeard()
    {
        std::vector<std::string> heard;
        heard.swap(Heard());
        return heard;
    }

    AIModel* pA = MakeModel("A", {"onInit", "onEnterFrame"});
    AIModel* pB = MakeModel("B", {"onEnterFrame"});
    AIController oController{static_cast<GamePlayer*>(nullptr)};
};

using Lines = std::vector<std::string>;

TEST_F(AIControllerTest, EachModelRunsOnceAndHoldsItsModel)
{
    EXPECT_FALSE(oController.AddAIModel(nullptr));
    EXPECT_TRUE(oController.AddAIModel(pA));
    EXPECT_TRUE(oController.AddAIModel(pA));
    EXPECT_TRUE(oController.AddAIModel(pB));
    EXPECT_EQ(oController.GetInstanceCount(), 2u);
    EXPECT_EQ(oController.GetInstanceAt(2), nullptr);
    EXPECT_EQ(pA->GetReferenceCount(), 2u);
    EXPECT_EQ(oController.FindInstance("B"), oController.GetInstanceAt(1));
    EXPECT_EQ(oController.FindInstance("C"), nullptr);
    EXPECT_FALSE(pA->AddHandler("onInit", &Record, nullptr));
}

TEST_F(AIControllerTest, FramesInitialiseOnceUntilReset)
{
    oController.AddAIModel(pA);
    oController.AddAIModel(pB);
    EXPECT_TRUE(oController.RunOneFrame(0.03f));
    EXPECT_EQ(TakeHeard(), (Lines{"A:onInit", "A:onEnterFrame", "B:onEnterFrame"}));
    EXPECT_TRUE(oController.RunOneFrame(0.03f));
    EXPECT_EQ(TakeHeard(), (Lines{"A:onEnterFrame", "B:onEnterFrame"}));
    EXPECT_EQ(AIInstance::GetRunningInstance(), nullptr);

    AIVariable value;
    value.SetNumberValue(4.0f);
    oController.GetInstanceAt(0)->SetVariable("x", value);
    oController.ResetAll();
    EXPECT_EQ(oController.GetInstanceAt(0)->GetVariable("x"), nullptr);
    oController.GetInstanceAt(1)->SetEnabled(false);
    pA->SetHandlerEnabled("onEnterFrame", false);
    EXPECT_FALSE(pA->HasEnabledHandler("onEnterFrame"));
    EXPECT_TRUE(oController.RunOneFrame(0.03f));
    EXPECT_EQ(TakeHeard(), Lines{"A:onInit"});
    EXPECT_FALSE(oController.GetInstanceAt(1)->CallHandler("onEnterFrame", nullptr, 0));
    EXPECT_FALSE(pA->SetHandlerEnabled("onMissing", true));
}

TEST_F(AIControllerTest, ForgottenObjectsBecomeNil)
{
    oController.AddAIModel(pA);
    AIInstance* instance = oController.GetInstanceAt(0);
    Object* object = reinterpret_cast<Object*>(&oController);
    Object* other = reinterpret_cast<Object*>(this);
    AIVariable value;
    value.SetObjectValue(object);
    instance->SetVariable("target", value);
    value.SetObjectValue(other);
    instance->SetVariable("friend", value);
    value.SetNumberValue(1.0f);
    instance->SetVariable("count", value);

    oController.ForgetObject(nullptr);
    EXPECT_EQ(instance->GetVariable("count")->GetType(), AIVariable::kTypeNumber);
    oController.ForgetObject(object);
    EXPECT_EQ(instance->GetVariable("target")->GetType(), AIVariable::kTypeNil);
    EXPECT_EQ(instance->GetVariable("friend")->GetObjectValue(), other);
    EXPECT_EQ(instance->GetVariable("count")->GetNumberValue(), 1.0f);
}

TEST(AIVariableTest, AssignmentCopiesTypeFlagsStatusAndValue)
{
    Object* object = reinterpret_cast<Object*>(0x1000);
    AIVariable sources[5];
    sources[1].SetNumberValue(2.5f);
    sources[2].SetStringValue("text");
    sources[3].SetBooleanValue(true);
    sources[4].SetObjectValue(object);
    for (AIVariable& source : sources)
    {
        source.SetFlags(3);
        source.SetStatus(2);
        AIVariable copy;
        copy.SetStringValue("previous");
        copy = source;
        EXPECT_EQ(copy.GetType(), source.GetType());
        EXPECT_EQ(copy.GetFlags(), 3u);
        EXPECT_EQ(copy.GetStatus(), 2u);
        EXPECT_EQ(copy.GetNumberValue(), source.GetNumberValue());
        EXPECT_EQ(copy.GetStringValue(), source.GetStringValue());
        EXPECT_EQ(copy.GetBooleanValue(), source.GetBooleanValue());
        EXPECT_EQ(copy.GetObjectValue(), source.GetObjectValue());
    }
    EXPECT_EQ(sources[0].GetType(), AIVariable::kTypeNil);
    EXPECT_EQ(sources[2].GetStringValue(), "text");

    AIVariable self;
    self.SetStringValue("self");
    const AIVariable& alias = self;
    self = alias;
    self.SetStringValue(self.GetStringValue());
    EXPECT_EQ(self.GetStringValue(), "self");

    // Values this build cannot hold yet leave the variable nil; a type change empties the value.
    self.SetType(AIVariable::kTypeTable);
    EXPECT_EQ(self.GetType(), AIVariable::kTypeNil);
    self.SetType(AIVariable::kTypeString);
    EXPECT_TRUE(self.GetStringValue().IsEmpty());
    self.SetType(AIVariable::kTypeNumber);
    EXPECT_EQ(self.GetNumberValue(), 0.0f);
    EXPECT_EQ(self.GetObjectValue(), nullptr);
}
}
}
