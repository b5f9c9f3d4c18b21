/*
 * Drives an AI controller with small models whose handlers only note that they ran. Each handler
 * appends "model:handler" to one shared list, and a test takes the list after each step to compare
 * both which handlers ran and in what order. The tests cover the life of an instance: adding,
 * initialising once, frames, activation, reset, copying and removal. They also count model
 * references, as an instance holds its model while it is in the controller.
 */
#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"

#include "Tests/Support/AITestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorin::EngineCore
{
// The tests pass only a null pointer of this type, so the declaration is enough.
class GamePlayer;

namespace
{
// Handlers are plain functions with no access to the fixture, so the list they write to is shared
// by the whole process.
std::vector<std::string>& Heard()
{
    static std::vector<std::string> heard;
    return heard;
}

// The name arrives through the user pointer given to AddHandler, so one function serves every
// handler. It also checks that the instance being called is the one marked as running.
void Record(AIInstance& instance, const AIVariable*, uint32, void* name)
{
    EXPECT_EQ(AIInstance::GetRunningInstance(), &instance);
    Heard().push_back(instance.GetModel()->GetName().GetBuffer() + std::string(":") + static_cast<const char*>(name));
}

// The caller owns one reference and must release it. The handler names are kept as bare pointers,
// so they must outlive the model; the literals used here do.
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
    // The list outlives a test, so lines left by an earlier one are dropped.
    void SetUp() override { Heard().clear(); }
    void TearDown() override
    {
        // Gives up only the test's own references; the controller, destroyed after this, may still
        // hold the models through its instances.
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
    // Adding a model again succeeds but makes no second instance: the count stays 2 for A and B,
    // and A's references are the test's and one instance's.
    EXPECT_TRUE(oController.AddAIModel(pA));
    EXPECT_TRUE(oController.AddAIModel(pB));
    EXPECT_EQ(oController.GetInstanceCount(), 2u);
    EXPECT_EQ(oController.GetInstanceAt(2), nullptr);
    EXPECT_EQ(pA->GetReferenceCount(), 2u);
    EXPECT_EQ(oController.FindInstance("B"), oController.GetInstanceAt(1));
    EXPECT_EQ(oController.FindInstance("C"), nullptr);
    // A second handler under a name already taken is refused.
    EXPECT_FALSE(pA->AddHandler("onInit", &Record, nullptr));
}

TEST_F(AIControllerTest, FramesInitialiseOnceUntilReset)
{
    oController.AddAIModel(pA);
    oController.AddAIModel(pB);
    // The first frame only initialises.
    EXPECT_TRUE(oController.RunOneFrame(0.03f));
    EXPECT_EQ(TakeHeard(), (Lines{"A:onInit"}));
    // B has no onInit, yet it was silent in the first frame: that frame was spent initialising it
    // as well.
    EXPECT_TRUE(oController.RunOneFrame(0.03f));
    EXPECT_EQ(TakeHeard(), (Lines{"A:onEnterFrame", "B:onEnterFrame"}));
    EXPECT_EQ(AIInstance::GetRunningInstance(), nullptr);

    AIVariable value;
    value.SetNumberValue(4.0f);
    oController.GetInstanceAt(0)->SetVariable("x", value);
    oController.ResetAll();
    // The model does not declare x, so a reset drops it instead of giving it a default.
    EXPECT_EQ(oController.GetInstanceAt(0)->GetVariable("x"), nullptr);
    oController.GetInstanceAt(1)->SetEnabled(false);
    pA->SetHandlerEnabled("onEnterFrame", false);
    EXPECT_FALSE(pA->HasEnabledHandler("onEnterFrame"));
    // B is disabled, so only A initialises again; the controller still reports success, while the
    // disabled instance itself returns false below.
    EXPECT_TRUE(oController.RunOneFrame(0.03f));
    EXPECT_EQ(TakeHeard(), Lines{"A:onInit"});
    EXPECT_FALSE(oController.GetInstanceAt(1)->CallHandler("onEnterFrame", nullptr, 0));
    EXPECT_FALSE(pA->SetHandlerEnabled("onMissing", true));
    EXPECT_FALSE(oController.GetInstanceAt(1)->RunOneFrame(0.03f));
}

TEST_F(AIControllerTest, ActivationReachesEnabledInstancesAndRemovalKeepsTheOrder)
{
    AIModel* activated = MakeModel("C", {"onInit", "onActivate", "onDeactivate"});
    oController.AddAIModel(pA);
    oController.AddAIModel(activated);
    oController.AddAIModel(pB);
    // A fresh instance initialises on activation; no owner object, so no onActivate then.
    oController.SendActivate();
    EXPECT_EQ(TakeHeard(), (Lines{"A:onInit", "C:onInit"}));
    oController.SendActivate();
    oController.SendDeactivate();
    EXPECT_EQ(TakeHeard(), (Lines{"C:onActivate", "C:onDeactivate"}));
    oController.GetInstanceAt(1)->SetEnabled(false);
    // C is now disabled and the other two have no activation handler, so nothing is heard.
    oController.SendActivate();
    EXPECT_EQ(TakeHeard(), Lines{});

    EXPECT_FALSE(oController.RemoveAIInstanceAt(3));
    EXPECT_TRUE(oController.RemoveAIInstanceAt(0));
    EXPECT_EQ(oController.GetInstanceCount(), 2u);
    EXPECT_EQ(oController.GetInstanceAt(0)->GetModel(), activated);
    EXPECT_EQ(oController.GetInstanceAt(1)->GetModel(), pB);
    EXPECT_EQ(pA->GetReferenceCount(), 1u);
    // Frames after the first instance left run the ones that stayed, in their order; an emptied
    // controller takes new models as a fresh one does.
    oController.GetInstanceAt(0)->SetEnabled(true);
    // The first SendActivate already initialised B and C, so this frame goes straight to
    // onEnterFrame, which C does not have.
    EXPECT_TRUE(oController.RunOneFrame(0.03f));
    EXPECT_EQ(TakeHeard(), Lines{"B:onEnterFrame"});
    // Removed from the back, so that index 0 still names the remaining instance.
    EXPECT_TRUE(oController.RemoveAIInstanceAt(1));
    EXPECT_TRUE(oController.RemoveAIInstanceAt(0));
    EXPECT_EQ(activated->GetReferenceCount(), 1u);
    oController.AddAIModel(pB);
    oController.AddAIModel(pA);
    EXPECT_EQ(oController.GetInstanceAt(0)->GetModel(), pB);
    oController.RunOneFrame(0.03f);
    // B initialises silently in this frame, so A's onInit is the only line although B comes first.
    EXPECT_EQ(TakeHeard(), Lines{"A:onInit"});
    EXPECT_TRUE(oController.RunOneFrame(0.03f));
    EXPECT_EQ(TakeHeard(), (Lines{"B:onEnterFrame", "A:onEnterFrame"}));
    activated->Release();
}

TEST_F(AIControllerTest, VariablesComeFromInitialValuesElseTheModelAndCopiesCarryThem)
{
    AIVariableTemplate speed;
    speed.oValue.SetNumberValue(1.0f);
    ASSERT_TRUE(pA->AddVariable("speed", speed));
    AIVariableTemplate label;
    label.oValue.SetStringValue("idle");
    ASSERT_TRUE(pA->AddVariable("label", label));
    oController.AddAIModel(pA);
    AIInstance* instance = oController.GetInstanceAt(0);
    EXPECT_EQ(instance->GetVariable("speed")->GetNumberValue(), 1.0f);
    EXPECT_STREQ(instance->GetVariable("label")->GetStringValue().GetBuffer(), "idle");

    AIVariable three;
    three.SetNumberValue(3.0f);
    ASSERT_TRUE(instance->SetInitialValue("speed", three));
    // Initial values wait for the next rebuild.
    EXPECT_EQ(instance->GetVariable("speed")->GetNumberValue(), 1.0f);
    // Copied while 3 is still waiting and 1 is current, so the copy must carry both: it reads 1
    // now and 3 after its own reset.
    AIController copy{static_cast<GamePlayer*>(nullptr)};
    ASSERT_TRUE(copy.CopyFrom(oController));
    EXPECT_TRUE(instance->Reset());
    EXPECT_EQ(instance->GetVariable("speed")->GetNumberValue(), 3.0f);
    // A reset also undoes initialisation, so the next frame would run onInit again.
    EXPECT_FALSE(instance->IsInitialized());
    EXPECT_EQ(copy.GetInstanceAt(0)->GetVariable("speed")->GetNumberValue(), 1.0f);
    EXPECT_TRUE(copy.ResetAll());
    EXPECT_EQ(copy.GetInstanceAt(0)->GetVariable("speed")->GetNumberValue(), 3.0f);
    EXPECT_STREQ(copy.GetInstanceAt(0)->GetVariable("label")->GetStringValue().GetBuffer(), "idle");
}

TEST_F(AIControllerTest, ForgottenObjectsLeaveTheVariablesThatNamedThem)
{
    std::vector<AITest::FakeObject> objects = {{1, 7}, {1, 8}};
    AITest::FakeObjects world(objects);
    oController.AddAIModel(pA);
    AIInstance* instance = oController.GetInstanceAt(0);
    AIVariable value;
    value.SetObjectValue(objects[0].AsObject());
    // The same local is changed and stored three times, so the checks below hold only if each
    // variable keeps its own copy.
    instance->SetVariable("target", value);
    value.SetObjectValue(objects[1].AsObject());
    instance->SetVariable("friend", value);
    value.SetNumberValue(1.0f);
    instance->SetVariable("count", value);

    // Forgetting null must leave variables that hold no object alone, such as the number here.
    oController.ForgetObject(nullptr);
    EXPECT_EQ(instance->GetVariable("count")->GetType(), AIVariable::kTypeNumber);
    oController.ForgetObject(objects[0].AsObject());
    // The variable itself stays, with its object now null, while the one naming the other object
    // is untouched.
    EXPECT_EQ(instance->GetVariable("target")->GetObjectValue(), nullptr);
    EXPECT_EQ(instance->GetVariable("friend")->GetObjectValue(), objects[1].AsObject());
    EXPECT_EQ(instance->GetVariable("count")->GetNumberValue(), 1.0f);
}
}
}
