#include "Tests/Support/DynamicsTestSupport.h"

#include <ode/ode.h>

namespace Quorin::EngineCore
{
namespace
{
using Testing::DynamicsTest;

constexpr float kStep = SceneDynamicsManager::kDefaultTimeStep;

// Bodies that keep their speed: no gravity, no damping.
void MakeFree(DYNController& body)
{
    body.EnableGravity(false);
    body.SetLinearDamping(Vector3());
    body.SetAngularDamping(Vector3());
}

TEST_F(DynamicsTest, StepsFollowTheFrameTime)
{
    struct Case
    {
        const char* pName;
        float fFrameTime;
        uint32 iFrames;
        uint32 iSteps;
    };
    const Case cases[] = {
        {"two steps a frame at 60 Hz", 1.0f / 60.0f, 30, 60},
        {"a step every second or third frame at 200 Hz", 1.0f / 200.0f, 200, 120},
        {"frames at or below 1e-5 s count for nothing", 1e-5f, 5000, 0},
        {"a long frame runs every step it holds", 0.1f, 3, 36},
        {"a frame past 1 s counts as 1 s", 2.5f, 2, 240},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        pScene->Clear();
        Manager().Reinit();
        NewSphere(Vector3(0.0f, 1000.0f, 0.0f), 0.5f);
        Run(1.0f / 60.0f, 1);
        ASSERT_EQ(Manager().GetAccumulator(), 0.0f);
        // Float sums of 1/200 may land a hair short of the 120th step.
        const uint32 steps = Run(c.fFrameTime, c.iFrames);
        EXPECT_LE(steps, c.iSteps);
        EXPECT_GE(steps + 1, c.iSteps);
        EXPECT_LT(Manager().GetAccumulator(), kStep);
    }
}

// At 10 frames a second the physics still simulates real time: a fall of 0.5 s reaches 0.5 g.
TEST_F(DynamicsTest, SlowFramesKeepRealTime)
{
    DYNController& body = NewSphere(Vector3(0.0f, 1000.0f, 0.0f), 0.5f);
    body.SetLinearDamping(Vector3());
    Run(1.0f / 120.0f, 1);
    const uint32 steps = Run(0.1f, 5);
    EXPECT_GE(steps, 59u);
    EXPECT_LE(steps, 60u);
    EXPECT_LT(Manager().GetAccumulator(), kStep);
    EXPECT_NEAR(body.GetLinearVelocity().y, -9.81f * kStep * float(steps + 1), 1e-3f);
}

TEST_F(DynamicsTest, PassiveControllersAreNotStepped)
{
    DYNController& body = NewSphere(Vector3(0.0f, 10.0f, 0.0f), 0.5f);
    body.EnableDynamics(false);
    body.EnableCollisions(false);
    Run(1.0f / 60.0f, 1);
    // The frame above handed over the changes; nothing is left to step.
    EXPECT_EQ(Run(1.0f / 60.0f, 3), 0u);
    EXPECT_EQ(Manager().GetAccumulator(), 0.0f);
    EXPECT_EQ(PositionOf(body), Vector3(0.0f, 10.0f, 0.0f));
}

TEST_F(DynamicsTest, PausedSceneDoesNotStep)
{
    DYNController& body = NewSphere(Vector3(0.0f, 10.0f, 0.0f), 0.5f);
    pScene->SetPaused(true);
    EXPECT_EQ(Run(1.0f / 60.0f, 5), 0u);
    EXPECT_EQ(body.GetBody(), nullptr);
    pScene->SetPaused(false);
    EXPECT_EQ(Run(1.0f / 60.0f, 1), 2u);
}

TEST_F(DynamicsTest, DynamicsTimeFactorScalesTheFrame)
{
    NewSphere(Vector3(0.0f, 10.0f, 0.0f), 0.5f);
    pScene->SetDynamicsFrameTimeFactor(0.5f);
    EXPECT_EQ(Run(1.0f / 30.0f, 3), 6u);
}

TEST_F(DynamicsTest, IterationsAreHeldBetweenOneAndAHundred)
{
    const uint32 cases[][2] = {{0, 1}, {1, 1}, {37, 37}, {100, 100}, {500, 100}};
    for (const auto& c : cases)
    {
        Manager().SetIterationsPerStep(c[0]);
        EXPECT_EQ(Manager().GetIterationsPerStep(), c[1]) << c[0];
    }
}

TEST_F(DynamicsTest, ReinitPutsTheWorldSettingsBack)
{
    Manager().SetGravity(Vector3(0.0f, -1.0f, 2.0f));
    Manager().SetTimeStep(0.02f);
    Manager().SetIterationsPerStep(40);
    dVector3 gravity;
    dWorldGetGravity(Manager().GetWorld(), gravity);
    EXPECT_EQ(gravity[2], 2.0);

    Manager().Reinit();
    EXPECT_EQ(Manager().GetGravity(), Vector3(0.0f, -9.81f, 0.0f));
    dWorldGetGravity(Manager().GetWorld(), gravity);
    EXPECT_NEAR(gravity[1], -9.81, 1e-6);
    EXPECT_EQ(gravity[2], 0.0);
    EXPECT_EQ(Manager().GetTimeStep(), kStep);
    EXPECT_EQ(Manager().GetIterationsPerStep(), SceneDynamicsManager::kDefaultIterationsPerStep);
}

TEST_F(DynamicsTest, ClearedSceneStartsAFreshWorldAndBodiesLeaveWithTheirObjects)
{
    DYNController& body = NewSphere(Vector3(0.0f, 10.0f, 0.0f), 0.5f);
    Run(1.0f / 60.0f, 1);
    ASSERT_NE(body.GetBody(), nullptr);
    pScene->Clear();
    // The object lives on with the test's reference; its body went with the old world.
    EXPECT_EQ(body.GetBody(), nullptr);
    EXPECT_NE(Manager().GetWorld(), nullptr);
    EXPECT_EQ(Run(1.0f / 60.0f, 1), 0u);
}

TEST_F(DynamicsTest, ObjectMovedByScriptTeleportsItsBody)
{
    DYNController& body = NewSphere(Vector3(0.0f, 10.0f, 0.0f), 0.5f);
    MakeFree(body);
    body.SetLinearVelocity(Vector3(1.0f, 0.0f, 0.0f));
    Run(1.0f / 60.0f, 3);
    Object* object = Object::Of(body.GetOwner());
    object->GetTransform().SetTranslation(Vector3(50.0f, 0.0f, 0.0f), kGlobalSpace);
    object->Update(false);
    Run(1.0f / 60.0f, 1);
    // From the new place, one frame further along (the object shows the pose one step behind the
    // body); the old pose is forgotten.
    EXPECT_NEAR(PositionOf(body).x, 50.0f + 1.0f / 120.0f, 1e-4f);
    const dReal* p = dBodyGetPosition(body.GetBody());
    EXPECT_NEAR(p[0], 50.0f + 1.0f / 60.0f, 1e-4f);
}

TEST_F(DynamicsTest, JointsBetweenObjectsLeaveWithTheirScene)
{
    constexpr uint32 kKey = 0x1234;
    DYNController& body = NewBody(Vector3());
    DYNController& other = NewBody(Vector3(0.0f, 0.0f, 2.0f));
    for (DYNController* box : {&body, &other})
    {
        box->CreateBoxBody(Vector3(0.5f, 0.5f, 0.5f));
        MakeFree(*box);
    }
    ASSERT_TRUE(body.CreateBallJoint(kKey, other.GetOwner()));
    ASSERT_TRUE(other.CreateBallJoint(kKey, body.GetOwner()));
    Run(1.0f / 60.0f, 1);
    // Two objects holding each other must not keep each other alive once out of the scene.
    pScene->Clear();
    EXPECT_EQ(body.GetJointCount(), 0u);
    EXPECT_EQ(other.GetJointCount(), 0u);
}
}
}
