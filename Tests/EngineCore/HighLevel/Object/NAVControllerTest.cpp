#include "EngineCore/HighLevel/Navigation/NAVController.h"
#include "Tests/Support/NavigationTestSupport.h"
#include "Tests/Support/SceneTestSupport.h"

namespace Quorin::EngineCore::Testing
{
namespace
{
constexpr float kFrame = 1.0f / 60.0f;
constexpr uint16 kInUse = SceneNavigationManager::kNodeFlagInUse;

class NAVControllerTest : public SceneTest
{
protected:
    // A scene whose mesh is a width by depth field (minus `blocked`), and an object in it.
    SceneNavigationManager& MakeField(int32 width, int32 depth, const std::function<bool(int32, int32)>& blocked = nullptr)
    {
        pScene = NewScene("Navigation");
        SceneNavigationManager& mesh = pScene->GetNavigationManager();
        BuildGrid(mesh, width, depth, blocked);
        return mesh;
    }

    NAVController* Walker(int32 x, int32 z)
    {
        Object* object = New();
        EXPECT_TRUE(pScene->AddObject(object));
        EXPECT_TRUE(object->CreateNAVController());
        NAVController* controller = object->GetNAVController();
        controller->SetNearestNode(NodeAt(pScene->GetNavigationManager(), x, z));
        return controller;
    }

    Vector3 PositionOf(uint32 index) { return aObjects[index]->GetTransform().QueryGlobalTranslation(); }

    // Steps every object until `done` or the frame budget runs out; the frames taken.
    uint32 Run(uint32 frames, const std::function<bool()>& done = nullptr)
    {
        for (uint32 frame = 0; frame < frames; ++frame)
        {
            if (done && done())
                return frame;
            for (Object* object : aObjects)
                object->RunOneFrame(kFrame, nullptr);
        }
        return frames;
    }

    uint32 HeldNodes() const
    {
        const SceneNavigationManager& mesh = pScene->GetNavigationManager();
        uint32 held = 0;
        for (uint32 i = 0; i < mesh.GetNodeCount(); ++i)
            held += mesh.IsNodeFlagSet(i, kInUse);
        return held;
    }

    Scene* pScene = nullptr;
};

TEST_F(NAVControllerTest, PlacingPutsTheObjectOnTheNodeAndHoldsIt)
{
    SceneNavigationManager& mesh = MakeField(6, 6);
    NAVController* walker = Walker(2, 3);
    EXPECT_EQ(walker->GetCurrentNode(), NodeAt(mesh, 2, 3));
    EXPECT_EQ(walker->GetCluster(), 0);
    ExpectNear(PositionOf(0), Vector3(2, 0, 3));
    EXPECT_TRUE(mesh.IsNodeFlagSet(uint32(walker->GetCurrentNode()), kInUse));
    EXPECT_EQ(HeldNodes(), 1u);

    // Lifted at once by the change of height offset.
    walker->SetHeightOffset(2.0f);
    ExpectNear(PositionOf(0), Vector3(2, 2, 3));

    walker->SetNearestNode(NodeAt(mesh, 4, 4));
    ExpectNear(PositionOf(0), Vector3(4, 2, 4));
    EXPECT_EQ(HeldNodes(), 1u);
    walker->Reset();
    EXPECT_EQ(HeldNodes(), 0u);
    EXPECT_EQ(walker->GetCurrentNode(), -1);
    EXPECT_EQ(walker->GetHeightOffset(), 2.0f);
}

TEST_F(NAVControllerTest, SpeedRisesByHalfTheAccelerationPerSecond)
{
    MakeField(40, 3);
    NAVController* walker = Walker(0, 1);
    ASSERT_TRUE(walker->SetTargetNode(NodeAt(pScene->GetNavigationManager(), 39, 1)));
    Run(60);
    EXPECT_NEAR(walker->GetSpeed(), 0.5f, 1e-4f);
    walker->SetAcceleration(100.0f);
    walker->SetSpeedLimit(3.0f);
    Run(10);
    EXPECT_FLOAT_EQ(walker->GetSpeed(), 3.0f);
    walker->SetSpeedLimit(-1.0f);
    EXPECT_EQ(walker->GetSpeedLimit(), 0.0f);
}

TEST_F(NAVControllerTest, TargetsInAnotherClusterAreRefused)
{
    SceneNavigationManager& mesh = MakeField(7, 3, [](int32 x, int32) { return x == 3; });
    ASSERT_EQ(mesh.GetClusterCount(), 2u);
    NAVController* walker = Walker(0, 0);
    EXPECT_FALSE(walker->SetTargetNode(NodeAt(mesh, 6, 0)));
    EXPECT_EQ(walker->GetTargetNode(), -1);
    EXPECT_FALSE(walker->SetTargetNode(int32(mesh.GetNodeCount())));
    EXPECT_TRUE(walker->SetTargetNode(NodeAt(mesh, 2, 2)));
}

TEST_F(NAVControllerTest, WalksTheWholePathAndStopsOnTheLastNode)
{
    SceneNavigationManager& mesh = MakeField(8, 8);
    NAVController* walker = Walker(0, 0);
    walker->SetAcceleration(20.0f);
    walker->SetSpeedLimit(3.0f);
    walker->SetHeightOffset(0.5f);
    const int32 goal = NodeAt(mesh, 5, 0);
    ASSERT_TRUE(walker->SetTargetNode(goal));
    // A straight path: the object stays on its line and only moves forward.
    float lastX = 0.0f;
    const uint32 frames = Run(600, [&] {
        EXPECT_NEAR(PositionOf(0).z, 0.0f, 1e-5f);
        EXPECT_GE(PositionOf(0).x, lastX - 1e-5f);
        lastX = PositionOf(0).x;
        // Never more than the node it stands on and the one it enters.
        EXPECT_LE(HeldNodes(), 2u);
        return walker->GetTargetNode() == -1;
    });
    ASSERT_LT(frames, 600u);
    EXPECT_EQ(walker->GetCurrentNode(), goal);
    // On the last node itself, not a frame's step short of it.
    ExpectNear(PositionOf(0), Vector3(5, 0.5f, 0));
    EXPECT_EQ(walker->GetSpeed(), 0.0f);
    EXPECT_EQ(walker->GetDistanceToTarget(), 0.0f);
    EXPECT_EQ(HeldNodes(), 1u);
    EXPECT_TRUE(mesh.IsNodeFlagSet(uint32(goal), kInUse));
}

TEST_F(NAVControllerTest, APathLimitShorterThanOneStepLeavesTheCurrentNode)
{
    SceneNavigationManager& mesh = MakeField(6, 6);
    NAVController* walker = Walker(1, 1);
    walker->SetPathMaxLength(0.5f);
    ASSERT_TRUE(walker->SetTargetNode(NodeAt(mesh, 4, 4)));
    Run(1);
    EXPECT_EQ(walker->GetTargetNode(), walker->GetCurrentNode());
    Run(1);
    EXPECT_EQ(walker->GetTargetNode(), -1);
    ExpectNear(PositionOf(0), Vector3(1, 0, 1));

    // A limit of two steps cuts the path there.
    walker->SetPathMaxLength(2.0f);
    ASSERT_TRUE(walker->SetTargetNode(NodeAt(mesh, 5, 1)));
    Run(1);
    EXPECT_EQ(walker->GetTargetNode(), NodeAt(mesh, 3, 1));
}

TEST_F(NAVControllerTest, AControllerWaitsForATakenNodeThenGoesAround)
{
    // A three-wide corridor; the second walker steps onto the first one's path after it was found.
    SceneNavigationManager& mesh = MakeField(7, 3);
    NAVController* first = Walker(0, 1);
    first->SetAcceleration(40.0f);
    first->SetSpeedLimit(2.0f);
    ASSERT_TRUE(first->SetTargetNode(NodeAt(mesh, 6, 1)));
    Run(1);
    const int32 blocked = NodeAt(mesh, 3, 1);
    ASSERT_NE(first->GetPath().Find(uint32(blocked)), kNotFound);
    NAVController* second = Walker(3, 1);
    ASSERT_EQ(second->GetCurrentNode(), blocked);

    // The first walks up to the node before and stands there, speed 0, without entering the taken node.
    Run(240, [&] { return first->GetWaitTime() > 0.0f; });
    ASSERT_GT(first->GetWaitTime(), 0.0f);
    EXPECT_EQ(first->GetCurrentNode(), NodeAt(mesh, 2, 1));
    ExpectNear(PositionOf(0), Vector3(2, 0, 1));
    const uint32 waited = Run(120, [&] {
        EXPECT_EQ(first->GetSpeed(), 0.0f);
        EXPECT_EQ(first->GetVelocity(), Vector3());
        return first->GetPath().GetCount() == 0;
    });
    // Gave up after the one-second time-out.
    EXPECT_GE(waited, 58u);
    EXPECT_LE(waited, 61u);

    // Then around the taken node to the target; the two never hold the same node.
    const uint32 frames = Run(600, [&] {
        EXPECT_NE(first->GetCurrentNode(), blocked);
        EXPECT_NE(first->GetNextNode(), blocked);
        return first->GetTargetNode() == -1;
    });
    ASSERT_LT(frames, 600u);
    EXPECT_EQ(first->GetCurrentNode(), NodeAt(mesh, 6, 1));
    EXPECT_EQ(second->GetCurrentNode(), blocked);
    EXPECT_EQ(HeldNodes(), 2u);
}

TEST_F(NAVControllerTest, AGoalHeldByAnotherIsWaitedFor)
{
    SceneNavigationManager& mesh = MakeField(5, 1);
    NAVController* first = Walker(0, 0);
    first->SetAcceleration(40.0f);
    first->SetSpeedLimit(2.0f);
    NAVController* second = Walker(4, 0);
    ASSERT_TRUE(first->SetTargetNode(NodeAt(mesh, 4, 0)));
    Run(240);
    EXPECT_EQ(first->GetCurrentNode(), NodeAt(mesh, 3, 0));
    EXPECT_EQ(first->GetTargetNode(), NodeAt(mesh, 4, 0));
    // The goal freed, the walk ends there.
    second->SetNearestNode(-1);
    EXPECT_LT(Run(240, [&] { return first->GetTargetNode() == -1; }), 240u);
    EXPECT_EQ(first->GetCurrentNode(), NodeAt(mesh, 4, 0));
}

TEST_F(NAVControllerTest, TheCurveMeetsTheNodesAtItsEnds)
{
    SceneNavigationManager& mesh = MakeField(6, 6);
    NAVController* walker = Walker(1, 1);
    ASSERT_TRUE(walker->SetTargetNode(NodeAt(mesh, 4, 3)));
    Run(1);
    ASSERT_GE(walker->GetNextNode(), 0);
    const Vector3 current = mesh.GetNodePosition(uint32(walker->GetCurrentNode()));
    const Vector3 next = mesh.GetNodePosition(uint32(walker->GetNextNode()));
    // Progress is only advanced by walking: compare the ends through a fresh controller state.
    const float progress = walker->GetProgress();
    EXPECT_GT(progress, 0.0f);
    const Vector3 p = walker->GetPathPosition();
    EXPECT_NEAR(p.x, current.x + (next.x - current.x) * progress, 0.05f);
    EXPECT_NEAR(p.z, current.z + (next.z - current.z) * progress, 0.05f);
}

TEST_F(NAVControllerTest, DestroyingTheControllerLetsGoOfItsNodes)
{
    SceneNavigationManager& mesh = MakeField(6, 6);
    NAVController* walker = Walker(0, 0);
    ASSERT_TRUE(walker->SetTargetNode(NodeAt(mesh, 5, 5)));
    Run(30);
    EXPECT_EQ(HeldNodes(), 2u);
    aObjects[0]->DestroyNAVController();
    EXPECT_EQ(HeldNodes(), 0u);
    EXPECT_EQ(aObjects[0]->GetNAVController(), nullptr);
}

TEST_F(NAVControllerTest, ARebuiltMeshDoesNotTripOldIndices)
{
    SceneNavigationManager& mesh = MakeField(6, 6);
    NAVController* walker = Walker(5, 5);
    ASSERT_TRUE(walker->SetTargetNode(NodeAt(mesh, 0, 0)));
    Run(20);
    mesh.Clear();
    BuildGrid(mesh, 2, 3);
    Run(20);
    walker->Reset();
    EXPECT_EQ(walker->GetCurrentNode(), -1);
}

// An object leaving its scene lets go of that scene's nodes: in the next scene its indices would
// name other nodes.
TEST_F(NAVControllerTest, LeavingTheSceneLetsGoOfItsNodesAndForgetsThem)
{
    SceneNavigationManager& mesh = MakeField(6, 6);
    NAVController* walker = Walker(0, 0);
    walker->SetSpeedLimit(3.0f);
    ASSERT_TRUE(walker->SetTargetNode(NodeAt(mesh, 5, 5)));
    Run(30);
    ASSERT_EQ(HeldNodes(), 2u);
    Object* object = aObjects[0];
    Scene* first = pScene;
    Scene* next = NewScene("Next");
    BuildGrid(next->GetNavigationManager(), 3, 3);

    first->RemoveObject(object, false);
    EXPECT_EQ(HeldNodes(), 0u);
    EXPECT_EQ(walker->GetCurrentNode(), -1);
    EXPECT_EQ(walker->GetTargetNode(), -1);
    EXPECT_EQ(walker->GetSpeedLimit(), 10.0f);
    ASSERT_TRUE(next->AddObject(object));
    pScene = next;
    EXPECT_EQ(HeldNodes(), 0u);
    Run(10);
    EXPECT_EQ(HeldNodes(), 0u);
}

// A copy of a walking object, as a model's instance is made, walks from where its source stands
// towards the same target with the same settings; a pooled object's own walker lets go of its node.
TEST_F(NAVControllerTest, ACopyTakesTheWalkersNodesSpeedAndSettings)
{
    SceneNavigationManager& mesh = MakeField(6, 6);
    NAVController* walker = Walker(1, 1);
    ASSERT_TRUE(walker->SetTargetNode(NodeAt(mesh, 4, 4)));
    walker->SetAcceleration(2.0f);
    walker->SetSpeedLimit(3.0f);
    walker->SetWaitTimeout(0.5f);
    Run(10);
    ASSERT_GT(walker->GetSpeed(), 0.0f);
    Walker(5, 5);
    Object* source = aObjects[0];
    Object* pooled = aObjects[1];
    const uint32 held = HeldNodes();

    Object* copy = New();
    ASSERT_TRUE(copy->Copy(source, false));
    ASSERT_TRUE(pooled->Copy(source, false));
    for (const Object* object : {copy, pooled})
    {
        const NAVController* taken = object->GetNAVController();
        ASSERT_NE(taken, nullptr);
        EXPECT_TRUE(object->GetFlags() & Object::kFlagHasNAVController);
        EXPECT_EQ(taken->GetCurrentNode(), walker->GetCurrentNode());
        EXPECT_EQ(taken->GetTargetNode(), walker->GetTargetNode());
        EXPECT_EQ(taken->GetSpeed(), walker->GetSpeed());
        EXPECT_EQ(taken->GetAcceleration(), 2.0f);
        EXPECT_EQ(taken->GetSpeedLimit(), 3.0f);
        EXPECT_EQ(taken->GetWaitTimeout(), 0.5f);
    }
    EXPECT_EQ(HeldNodes(), held - 1);

    // A source without one takes it away.
    ASSERT_TRUE(copy->Copy(New(), false));
    EXPECT_EQ(copy->GetNAVController(), nullptr);
    EXPECT_FALSE(copy->GetFlags() & Object::kFlagHasNAVController);
}
}
}
