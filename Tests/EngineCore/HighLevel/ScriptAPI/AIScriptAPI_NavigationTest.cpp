/*
 * Drives the navigation package's script functions against a small hand-built mesh and compares
 * their results, as text, with expected values. SetUp builds one scene, its nodes and four
 * objects; the test bodies then pass handles of these to lists of calls, or to single calls
 * through the Lua and the native face. Controller, node flags and walker position carry over from
 * one call to the next, so the steps of a sequence depend on their order. Reset undoes that state
 * between runs. Paths and movement come about only in the last test, which updates the scene
 * itself.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Navigation.h"
#include "EngineCore/HighLevel/Navigation/NAVController.h"
#include "EngineCore/HighLevel/Scene/Scene.h"

#include "Tests/Support/NavigationTestSupport.h"
#include "Tests/Support/ScriptPackageTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using namespace Testing;
using Values = std::vector<std::string>;
using Mesh = SceneNavigationManager;

// A scene whose mesh is a 7 by 5 grid without its middle column x = 3: two clusters, x 0 to 2 and
// x 4 to 6. "Walker" stands in the scene at the origin, "Marker" at (1, 0, 2), "Beacon" at
// (6, 0, 4) in the other cluster; "Stray" is in no scene.
class AIScriptAPI_NavigationTest : public ScriptPackageTest
{
protected:
    AIScriptAPI_NavigationTest() : ScriptPackageTest(AIScriptAPI_Navigation::GetInstance()) {}

    // The scene must exist before Add puts objects into it, and the handles come last because they
    // are made from the finished objects. pStray is made with New alone, so it has a handle but
    // belongs to no scene.
    void SetUp() override
    {
        ScriptPackageTest::SetUp();
        pScene = NewScene("Maze");
        BuildGrid(Nodes(), 7, 5, [](int32 x, int32) { return x == 3; });
        // Stops here unless leaving out column 3 really split the grid: the refusals for targets
        // across the gap would mean nothing on a connected mesh.
        ASSERT_EQ(Nodes().GetClusterCount(), 2u);
        pWalker = Add(Vector3());
        pMarker = Add(Vector3(1.0f, 0.0f, 2.0f));
        pBeacon = Add(Vector3(6.0f, 0.0f, 4.0f));
        pStray = New();
        oWalker = H(pWalker);
        oMarker = H(pMarker);
        oBeacon = H(pBeacon);
        oStray = H(pStray);
        oScene = Testing::Handle(oHandles.AddHandle(ScriptHandleTable::kKindScene, pScene));
    }

    // Uses EXPECT rather than ASSERT because a fatal assertion cannot be used in a function that
    // returns a value; a failed add is reported and the object is still placed and returned.
    Object* Add(const Vector3& position)
    {
        Object* object = New();
        EXPECT_TRUE(pScene->AddObject(object));
        Place(object, position);
        return object;
    }

    Mesh& Nodes() const { return pScene->GetNavigationManager(); }
    // The node at grid cell (x, z), as a number argument and as a result.
    QelX::AIVariable NodeArgument(int32 x, int32 z) const { return Number(float(NodeAt(Nodes(), x, z))); }
    // The result form of a node: its index as decimal text, to be compared with what a call
    // returns. Indices are looked up by cell, so apart from the first node the tests do not depend
    // on how the mesh numbers them.
    std::string Node(int32 x, int32 z) const { return std::to_string(NodeAt(Nodes(), x, z)); }

    // The walker back at the origin without a controller; every node free and enabled.
    void Reset()
    {
        // The controller goes first, taking its node, target and settings with it, so the next run
        // starts from a walker that is off the mesh and has default settings.
        pWalker->DestroyNAVController();
        Place(pWalker, Vector3());
        // Clears both flags on each node, whatever set them, so a node switched off or held in one
        // run cannot change the answers of the next.
        for (uint32 i = 0; i < Nodes().GetNodeCount(); ++i)
            Nodes().SetNodeFlag(int32(i), Mesh::kNodeFlagInUse | Mesh::kNodeFlagDisabled, false);
    }

    Scene* pScene = nullptr;
    Object* pWalker = nullptr;
    Object* pMarker = nullptr;
    Object* pBeacon = nullptr;
    Object* pStray = nullptr;
    QelX::AIVariable oWalker, oMarker, oBeacon, oStray, oScene;
};

// One long story: off the mesh, onto node (1, 2), through accepted and refused targets, and off
// the mesh again. A refused target across the gap leaves no target set, and an index past the end
// also clears the one set before.
TEST_F(AIScriptAPI_NavigationTest, PlacedOnTheNearestNodeAndTargetedWithinItsCluster)
{
    // A default-constructed variable is nil; given as the second object it means "no object",
    // which takes the walker off the mesh in setNearestNode and is refused by
    // setNearestTargetNode.
    const QelX::AIVariable none{};
    // No scene update runs between these steps, so a target may be set while the path is still
    // empty and speed, velocity and distance are 0. The beacon at (6, 0, 4) lies in the right
    // cluster; the closest node on the walker's side is (2, 4), four units away.
    ExpectSequence({{"getNode", {oWalker}, {"nil"}},
                    {"setTargetNode", {oWalker, NodeArgument(1, 1)}, {"false"}},
                    // Leaving the mesh needs no controller and makes none.
                    {"setNearestNode", {oWalker, none}, {"true"}},
                    {"getPathMaxLength", {oWalker}, {"3.40282e+38"}},
                    {"setNearestNode", {oWalker, oMarker}, {"true"}},
                    {"getNode", {oWalker}, {Node(1, 2)}},
                    {"getPathMaxLength", {oWalker}, {"3.40282e+38"}},
                    // False for the node the walker holds, true for a free one.
                    {"isNodeInUse", {oScene, NodeArgument(1, 2)}, {"false"}},
                    {"isNodeInUse", {oScene, NodeArgument(1, 1)}, {"true"}},
                    {"getTargetNode", {oWalker}, {"nil"}},
                    {"setTargetNode", {oWalker, NodeArgument(5, 2)}, {"false"}},
                    {"getTargetNode", {oWalker}, {"nil"}},
                    {"setTargetNode", {oWalker, NodeArgument(0, 4)}, {"true"}},
                    {"setTargetNode", {oWalker, NodeArgument(0, 4)}, {"true"}},
                    {"getTargetNode", {oWalker}, {Node(0, 4)}},
                    // -1 reads as node 0, the first of the sorted grid.
                    {"setTargetNode", {oWalker, Number(-1)}, {"true"}},
                    {"getTargetNode", {oWalker}, {Node(0, 0)}},
                    {"setTargetNode", {oWalker, Number(float(Nodes().GetNodeCount()))}, {"false"}},
                    {"getTargetNode", {oWalker}, {"nil"}},
                    // The node of the walker's cluster nearest to the beacon, over the gap.
                    {"setNearestTargetNode", {oWalker, oBeacon}, {"true"}},
                    {"getTargetNode", {oWalker}, {Node(2, 4)}},
                    {"setNearestTargetNode", {oWalker, none}, {"false"}},
                    {"setRandomTargetNode", {oWalker}, {"true"}},
                    {"getPathNodeCount", {oWalker}, {"0"}},
                    {"getPathNodeAt", {oWalker, Number(0)}, {"nil"}},
                    {"getSpeed", {oWalker}, {"0"}},
                    {"getVelocity", {oWalker}, {"0", "0", "0"}},
                    {"getTargetNodeDistance", {oWalker}, {"0"}},
                    // Leaving the mesh frees the node.
                    {"setNearestNode", {oWalker, none}, {"true"}},
                    {"getNode", {oWalker}, {"nil"}},
                    {"isNodeInUse", {oScene, NodeArgument(1, 2)}, {"true"}}},
                   [this] { Reset(); });
    // Reading the controller here relies on the state of the last step still being in place; a
    // Reset after the sequence would have destroyed it.
    const int32 random = pWalker->GetNAVController()->GetTargetNode();
    // The random pick cannot be foretold, so just its cluster is checked: node (0, 0) stands for
    // the left cluster, and a target with x from 4 to 6 would fail. A negative index means that no
    // target is left.
    EXPECT_TRUE(random < 0 || Nodes().GetNodeCluster(uint32(random)) == Nodes().GetNodeCluster(uint32(NodeAt(Nodes(), 0, 0))));
}

TEST_F(AIScriptAPI_NavigationTest, SettingsStoreTheirValuesAndTheHeightOffsetLiftsTheObject)
{
    // The first step makes the controller, whose defaults the next three read. Negative values are
    // treated differently: the speed limit turns -5 into 0, while acceleration and wait timeout
    // keep -5 and -2. Text with blanks around a number, " 4 ", reads as 4.
    ExpectSequence({{"setNearestNode", {oWalker, oMarker}, {"true"}},
                    {"getAcceleration", {oWalker}, {"1"}},
                    {"getSpeedLimit", {oWalker}, {"10"}},
                    {"getWaitTimeout", {oWalker}, {"1"}},
                    {"setAcceleration", {oWalker, Number(-5)}, {}},
                    {"getAcceleration", {oWalker}, {"-5"}},
                    {"setSpeedLimit", {oWalker, Number(-5)}, {}},
                    {"getSpeedLimit", {oWalker}, {"0"}},
                    {"setSpeedLimit", {oWalker, Text(" 4 ")}, {}},
                    {"getSpeedLimit", {oWalker}, {"4"}},
                    {"setWaitTimeout", {oWalker, Number(-2)}, {}},
                    {"getWaitTimeout", {oWalker}, {"-2"}},
                    {"setPathMaxLength", {oWalker, Number(3)}, {}},
                    {"getPathMaxLength", {oWalker}, {"3"}},
                    {"setHeightOffset", {oWalker, Number(2)}, {}},
                    {"getHeightOffset", {oWalker}, {"2"}}},
                   [this] { Reset(); });
    // The walker stands on node (1, 2) at height 0 and the offset of 2 raises it to y = 2. The
    // test calls no scene update, so the setters themselves must have moved it.
    ExpectNear(pWalker->GetTransform().QueryGlobalTranslation(), Vector3(1.0f, 2.0f, 2.0f));

    // Without a controller, or a scene: the defaults, and nothing is made.
    ExpectSequence({{"setNearestNode", {oStray, oMarker}, {"false"}},
                    {"getNode", {oStray}, {"nil"}},
                    {"setAcceleration", {oStray, Number(3)}, {}},
                    {"getAcceleration", {oStray}, {"0"}},
                    {"getSpeedLimit", {oStray}, {"0"}},
                    {"getWaitTimeout", {oStray}, {"0"}},
                    {"getHeightOffset", {oStray}, {"0"}},
                    {"getPathMaxLength", {oStray}, {"3.40282e+38"}},
                    {"getVelocity", {oStray}, {"0", "0", "0"}},
                    {"getPathNodeCount", {oStray}, {"0"}},
                    {"setRandomTargetNode", {oStray}, {"false"}},
                    {"setNearestTargetNode", {oStray, oMarker}, {"false"}},
                    {"getPathMaxLength", {oScene}, {"3.40282e+38"}},
                    {"setNearestNode", {oScene, oMarker}, {"false"}}});
    // Setters on an object without a controller must not make one. The zeros read above show the
    // same thing, as a fresh controller would have answered 1, 10 and 1.
    EXPECT_EQ(pStray->GetNAVController(), nullptr);
    // A controller of an object in no scene takes no target.
    ASSERT_TRUE(pStray->CreateNAVController());
    // The same refusals now have another cause: the controller exists, but without a scene there
    // is no mesh to take a node from.
    ExpectSequence({{"setTargetNode", {oStray, Number(0)}, {"false"}}, {"setRandomTargetNode", {oStray}, {"false"}}});
}

TEST_F(AIScriptAPI_NavigationTest, NodesOfTheSceneAreReadAndSwitchedByIndex)
{
    // Six columns of five nodes make 30, so the valid indices are 0 to 29 and this is the first
    // one past the end.
    const QelX::AIVariable count = Number(float(Nodes().GetNodeCount()));
    // The number 0 switches a node on, because it counts as true as in Lua, where just nil and
    // false are false. The first box spans x 0 to 2, y -1 to 1 and z 0 to 2, so (0, 3) is outside
    // by z and (4, 1) by x. The second box has no height and still reaches the nodes, which lie at
    // y = 0.
    ExpectSequence({{"getNodeTranslation", {oScene, NodeArgument(2, 3)}, {"2", "0", "3"}},
                    {"isNodeOnBorder", {oScene, NodeArgument(0, 0)}, {"true"}},
                    {"isNodeOnBorder", {oScene, NodeArgument(1, 2)}, {"false"}},
                    {"isNodeEnabled", {oScene, NodeArgument(1, 2)}, {"true"}},
                    {"enableNode", {oScene, NodeArgument(1, 2), Boolean(false)}, {}},
                    {"isNodeEnabled", {oScene, NodeArgument(1, 2)}, {"false"}},
                    {"enableNode", {oScene, NodeArgument(1, 2), Number(0)}, {}},
                    {"isNodeEnabled", {oScene, NodeArgument(1, 2)}, {"true"}},
                    // Corners in either order; nodes on the box's faces count.
                    {"enableNodesInBox", {oScene, Number(2), Number(1), Number(2), Number(0), Number(-1), Number(0), Boolean(false)}, {}},
                    {"isNodeEnabled", {oScene, NodeArgument(2, 2)}, {"false"}},
                    {"isNodeEnabled", {oScene, NodeArgument(0, 0)}, {"false"}},
                    {"isNodeEnabled", {oScene, NodeArgument(0, 3)}, {"true"}},
                    {"isNodeEnabled", {oScene, NodeArgument(4, 1)}, {"true"}},
                    {"enableNodesInBox", {oScene, Number(0), Number(0), Number(0), Number(2), Number(0), Number(2), Boolean(true)}, {}},
                    {"isNodeEnabled", {oScene, NodeArgument(2, 2)}, {"true"}},
                    // An index equal to the count names no node.
                    {"getNodeTranslation", {oScene, count}, {"nil", "nil", "nil"}},
                    {"isNodeOnBorder", {oScene, count}, {"false"}},
                    {"isNodeEnabled", {oScene, count}, {"false"}},
                    {"isNodeInUse", {oScene, count}, {"false"}},
                    {"enableNode", {oScene, count, Boolean(false)}, {}},
                    // An object handle is no scene handle.
                    {"isNodeEnabled", {oWalker, NodeArgument(0, 0)}, {"false"}},
                    {"getNodeTranslation", {oWalker, NodeArgument(0, 0)}, {"nil", "nil", "nil"}},
                    {"enableNode", {oWalker, NodeArgument(0, 0), Boolean(false)}, {}},
                    {"isNodeEnabled", {oScene, NodeArgument(0, 0)}, {"true"}}},
                   [this] { Reset(); });
}

// The controller walks its path frame by frame; the package reads its way.
TEST_F(AIScriptAPI_NavigationTest, AWalkerFollowsItsPathToTheTarget)
{
    // Both faces walk the whole way from the same start, hence the Reset at the top of the loop.
    for (bool native : {false, true})
    {
        SCOPED_TRACE(native ? "native" : "Lua");
        Reset();
        const auto call = [&](const char* function, std::vector<QelX::AIVariable> arguments) {
            return RunFace(native, LuaCallOf(function, arguments).c_str(), function, arguments);
        };
        // Given itself as the second object, the walker takes the node nearest to where it stands,
        // (0, 0).
        EXPECT_EQ(call("setNearestNode", {oWalker, oWalker}), Values{"true"});
        EXPECT_EQ(call("setSpeedLimit", {oWalker, Number(2)}), Values{});
        EXPECT_EQ(call("setAcceleration", {oWalker, Number(8)}), Values{});
        EXPECT_EQ(call("setTargetNode", {oWalker, NodeArgument(2, 4)}), Values{"true"});
        ASSERT_TRUE(pScene->Update(0.1f, 1));
        // Entered the first node of a path of diagonal and straight steps.
        const uint32 path = pWalker->GetNAVController()->GetPath().GetCount();
        EXPECT_GE(path, 1u);
        EXPECT_EQ(call("getPathNodeCount", {oWalker}), Values{std::to_string(path)});
        // The path is stored from its end: entry 0 is the target, and an index equal to the count
        // gives nil.
        EXPECT_EQ(call("getPathNodeAt", {oWalker, Number(0)}), Values{Node(2, 4)});
        EXPECT_EQ(call("getPathNodeAt", {oWalker, Number(float(path))}), Values{"nil"});
        // One frame of 0.1 seconds has brought the walker to 0.4, still below its limit of 2.
        EXPECT_EQ(call("getSpeed", {oWalker}), Values{"0.4"});
        EXPECT_EQ(call("isNodeInUse", {oScene, NodeArgument(0, 0)}), Values{"false"});
        // Arrival clears the target, which ends the loop. Two diagonal and two straight steps are
        // about 4.8 units, or some 2.4 seconds at speed 2, so the 9.8 seconds allowed are ample
        // and a walker that gets stuck fails the checks below instead of hanging the test.
        for (uint32 frame = 2; frame < 100 && pWalker->GetNAVController()->GetTargetNode() >= 0; ++frame)
            ASSERT_TRUE(pScene->Update(0.1f, frame));
        EXPECT_EQ(call("getNode", {oWalker}), Values{Node(2, 4)});
        EXPECT_EQ(call("getTargetNode", {oWalker}), Values{"nil"});
        ExpectNear(pWalker->GetTransform().QueryGlobalTranslation(), Vector3(2.0f, 0.0f, 4.0f));
        EXPECT_EQ(call("isNodeInUse", {oScene, NodeArgument(0, 0)}), Values{"true"});
    }
}
}
}
