#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/ObjectColliderAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "Tests/Support/FakeClock.h"
#include "Tests/Support/GameTestSupport.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/NavigationTestSupport.h"
#include "Tests/Support/ObjectTestSupport.h"
#include "Tests/Support/TempFolder.h"
#include "Tools/AI/AIModelSource.h"
#include "Tools/Common/BankWriter.h"
#include "Tools/Animation/AnimClipWriter.h"
#include "Tools/Scene/SceneFileWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::GameFiles;
using Testing::LogRecorder;

// The user walks into "Yard", a 5 by 5 navigation grid one unit apart. There the walker's model
// gives it a sensor sphere (ID 7), places it on the mesh and sends it to the node at (4, 0, 0),
// logging every node it reaches; the post at (2, 0, 0.5) gets a sensor sphere (ID 9) and a collider
// that its model switches off, and on again when the walker's sphere first touches its own.
const char* const kWalker = "function Walker.onEnterFrame ( )\n"
                            "  local hObject = this.getObject ( )\n"
                            "  local hScene = object.getScene ( hObject )\n"
                            "  if this.started ( ) == 0 then\n"
                            "    this.started ( 1 )\n"
                            "    sensor.add ( hObject, sensor.kShapeTypeSphere )\n"
                            "    sensor.setSphereRadiusAt ( hObject, 0, 0.3 )\n"
                            "    sensor.setIDAt ( hObject, 0, 7 )\n"
                            "    log.message ( \"placed \", navigation.setNearestNode ( hObject, hObject ) )\n"
                            "    navigation.setAcceleration ( hObject, 40 )\n"
                            "    navigation.setSpeedLimit ( hObject, 4 )\n"
                            "    for i = 0, 24 do\n"
                            "      local x, y, z = navigation.getNodeTranslation ( hScene, i )\n"
                            "      if x == 4 and z == 0 then\n"
                            "        log.message ( \"target \", navigation.setTargetNode ( hObject, i ) )\n"
                            "      end\n"
                            "    end\n"
                            "  end\n"
                            "  local n = navigation.getNode ( hObject )\n"
                            "  if n ~= this.last ( ) then\n"
                            "    this.last ( n )\n"
                            "    local x, y, z = navigation.getNodeTranslation ( hScene, n )\n"
                            "    log.message ( \"node \", x, \" \", z )\n"
                            "  end\n"
                            "  if this.arrived ( ) == 0 and navigation.getTargetNode ( hObject ) == nil then\n"
                            "    this.arrived ( 1 )\n"
                            "    local x, y, z = object.getTranslation ( hObject, object.kGlobalSpace )\n"
                            "    log.message ( \"arrived \", x, \" \", y, \" \", z )\n"
                            "  end\n"
                            "end\n";

const char* const kPost = "function Post.onEnterFrame ( )\n"
                          "  local hObject = this.getObject ( )\n"
                          "  if this.started ( ) == 0 then\n"
                          "    this.started ( 1 )\n"
                          "    sensor.add ( hObject, sensor.kShapeTypeSphere )\n"
                          "    sensor.setSphereRadiusAt ( hObject, 0, 0.3 )\n"
                          "    sensor.setIDAt ( hObject, 0, 9 )\n"
                          "    log.message ( \"collider \", collider.create ( hObject ) )\n"
                          "    collider.setAlwaysDisabled ( hObject, true )\n"
                          "    log.message ( \"post disabled \", collider.isAlwaysDisabled ( hObject ) )\n"
                          "  end\n"
                          "end\n";

const char* const kPostEvent = "function Post.onSensorCollisionBegin ( nSensorID, hTargetObject, nTargetSensorID )\n"
                               "  collider.setAlwaysDisabled ( this.getObject ( ), false )\n"
                               "  log.message ( \"post begin \", nSensorID, \" \", nTargetSensorID, \" disabled \", "
                               "collider.isAlwaysDisabled ( this.getObject ( ) ) )\n"
                               "end\n";

// On the yard's far row the holder stands on the node at (4, 0, 4) until its 50th frame, then leaves
// the mesh. The waiter, placed at (0, 0, 4), is sent to the holder's node and logs what it reads right
// after, then, whenever it changes, the node it stands on, its target (by x), its path's node count
// and whether it moves.
const char* const kHolder = "function Holder.onEnterFrame ( )\n"
                            "  local hObject = this.getObject ( )\n"
                            "  this.frames ( this.frames ( ) + 1 )\n"
                            "  if this.frames ( ) == 1 then\n"
                            "    log.message ( \"holder placed \", navigation.setNearestNode ( hObject, hObject ) )\n"
                            "  elseif this.frames ( ) == 50 then\n"
                            "    log.message ( \"holder left \", navigation.setNearestNode ( hObject, nil ) )\n"
                            "  end\n"
                            "end\n";

const char* const kWaiter = "function Waiter.onEnterFrame ( )\n"
                            "  local hObject = this.getObject ( )\n"
                            "  local hScene = object.getScene ( hObject )\n"
                            "  if this.started ( ) == 0 then\n"
                            "    this.started ( 1 )\n"
                            "    navigation.setNearestNode ( hObject, hObject )\n"
                            "    navigation.setAcceleration ( hObject, 40 )\n"
                            "    navigation.setSpeedLimit ( hObject, 4 )\n"
                            "    navigation.setWaitTimeout ( hObject, 0.5 )\n"
                            "    local bTarget = navigation.setNearestTargetNode ( hObject, scene.getTaggedObject ( hScene, \"Holder\" ) )\n"
                            "    log.message ( \"waiter target \", bTarget, \" path \", navigation.getPathNodeCount ( hObject ) )\n"
                            "  end\n"
                            "  local x = navigation.getNodeTranslation ( hScene, navigation.getNode ( hObject ) )\n"
                            "  local nTarget = navigation.getTargetNode ( hObject )\n"
                            "  local sTarget = nTarget and navigation.getNodeTranslation ( hScene, nTarget ) or \"nil\"\n"
                            "  local sState = \"waiter at \" .. x .. \" target \" .. sTarget .. \" path \" .. navigation.getPathNodeCount ( hObject ) ..\n"
                            "                 ( navigation.getSpeed ( hObject ) > 0 and \" moving\" or \" stopped\" )\n"
                            "  if sState ~= this.state ( ) then\n"
                            "    this.state ( sState )\n"
                            "    log.message ( sState )\n"
                            "  end\n"
                            "end\n";

// The bobber's bank plays "Rest" (clip 0) until its model names the object channel and starts
// "Bob" (clip 1) once, at 20 key frames a second: the channel "Root" lifts it from (-1, 0, 3) at
// frame 10 to (-1, 4, 3) at frame 30. Every frame it logs the cursor and where it stands.
const char* const kBobber = "function Bobber.onEnterFrame ( )\n"
                            "  local hObject = this.getObject ( )\n"
                            "  if this.started ( ) == 0 then\n"
                            "    this.started ( 1 )\n"
                            "    animation.setObjectChannel ( hObject, \"Root\" )\n"
                            "    animation.setCurrentClip ( hObject, 0, 1 )\n"
                            "    animation.setPlaybackMode ( hObject, 0, animation.kPlaybackModeOnce )\n"
                            "    animation.setPlaybackSpeed ( hObject, 0, 20 )\n"
                            "    log.message ( \"clip \", animation.getClipName ( hObject, 1 ), \" \", "
                            "animation.getClipKeyFrameRangeMin ( hObject, 1 ), \" \", animation.getClipKeyFrameRangeMax ( hObject, 1 ), \" \", "
                            "animation.getClipChannelName ( hObject, 1, 0 ), \" \", "
                            "animation.getClipChannelHasTrack ( hObject, 1, 0, animation.kTrackTypeTranslation ) )\n"
                            "  end\n"
                            "  local nCursor = animation.getPlaybackCursor ( hObject, 0 )\n"
                            "  local x, y, z = object.getTranslation ( hObject, object.kGlobalSpace )\n"
                            "  log.message ( \"pose \", nCursor, \" \", x, \" \", y, \" \", z )\n"
                            "  if this.done ( ) == 0 and nCursor == animation.getPlaybackKeyFrameEnd ( hObject, 0 ) then\n"
                            "    this.done ( 1 )\n"
                            "    log.message ( \"clip done \", animation.getCurrentClip ( hObject, 0 ) )\n"
                            "  end\n"
                            "end\n";

std::string Event(const char* name, const char* label)
{
    return std::string("function Walker.") + name + " ( nSensorID, hTargetObject, nTargetSensorID )\n" + "  log.message ( \"" + label +
           " \", nSensorID, \" \", nTargetSensorID )\n" + "end\n";
}

class AIScriptAPI_ObjectPackagesScriptedTest : public Testing::GameTest
{
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        pKernel->SetRootPath(String((oRoot.Path() + "/").c_str()));
        Build("Player", "variable moved number 0\n",
              {{"onEnterFrame", "function Player.onEnterFrame ( )\n"
                                "  if this.moved ( ) == 0 then\n"
                                "    this.moved ( 1 )\n"
                                "    user.setScene ( this.getUser ( ), 'Yard' )\n"
                                "  end\n"
                                "end\n"}});
        Build("Walker", "variable started number 0\nvariable last number -1\nvariable arrived number 0\n",
              {{"onEnterFrame", kWalker},
               {"onSensorCollisionBegin", Event("onSensorCollisionBegin", "begin")},
               {"onSensorCollisionEnd", Event("onSensorCollisionEnd", "end")}});
        Build("Post", "variable started number 0\n", {{"onEnterFrame", kPost}, {"onSensorCollisionBegin", kPostEvent}});
        Build("Bobber", "variable started number 0\nvariable done number 0\n", {{"onEnterFrame", kBobber}});
        Build("Holder", "variable frames number 0\n", {{"onEnterFrame", kHolder}});
        Build("Waiter", "variable started number 0\nvariable state string\n", {{"onEnterFrame", kWaiter}});
        WriteAnimations();
        WriteYard();
        Tools::GameDescription description;
        description.aUserAIModels.Add("Player");
        description.aScenes.Add({String("Yard"), 0});
        oRoot.Write("Games/Yard.gam", GameFiles::Bytes(description));
    }

    void Build(const std::string& model, const std::string& variables, const std::vector<std::pair<std::string, std::string>>& handlers)
    {
        oRoot.Write("Sources/" + model + "/model.txt", variables);
        for (const auto& [name, code] : handlers)
            oRoot.Write("Sources/" + model + "/handlers/" + name + ".lua", code);
        ASSERT_TRUE(Tools::AIModelSource::Build(String((oRoot / ("Sources/" + model)).c_str()), model.c_str(), String((oRoot.Path() + "/").c_str())));
    }

    // "Rest" holds the root still at the origin; "Bob" lifts it.
    void WriteAnimations()
    {
        const auto clip = [&](const char* name, std::initializer_list<std::pair<uint32, Vector3>> keys) {
            Tools::AnimClipDescription description;
            Tools::AnimClipDescription::Track& track =
                description.AddTrack(description.AddChannel("Root"), AnimChannel::kTrackTranslation, AnimCurve::kTypeVector3);
            for (const auto& [frame, value] : keys)
                description.AddKey(track, frame, value.x, value.y, value.z);
            oRoot.Write(std::string("Resources/AnimClips/") + name + ".ani", "");
            ASSERT_TRUE(Tools::AnimClipWriter::WriteToFile(description, (oRoot / (std::string("Resources/AnimClips/") + name + ".ani")).c_str()));
        };
        clip("Rest", {{0, Vector3()}, {1, Vector3()}});
        clip("Bob", {{10, Vector3(-1.0f, 0.0f, 3.0f)}, {30, Vector3(-1.0f, 4.0f, 3.0f)}});
        Tools::BankDescription bank;
        bank.AddEntry(0, "Rest");
        bank.AddEntry(1, "Bob");
        oRoot.Write("Resources/AnimBanks/Bobs.anb", "");
        ASSERT_TRUE(Tools::BankWriter::WriteToFile(bank, (oRoot / "Resources/AnimBanks/Bobs.anb").c_str(), "animation bank"));
    }

    // The mesh as the engine saves it; the three objects with their models.
    void WriteYard()
    {
        SceneNavigationManager grid;
        Testing::BuildGrid(grid, 5, 5);
        File mesh;
        mesh.OpenInMemory(true);
        ASSERT_TRUE(grid.Save(mesh));
        Tools::SceneDescription yard;
        for (uint32 i = 0; i < mesh.GetDataSize(); ++i)
            yard.aNavigationContent.Add(mesh.GetData()[i]);
        yard.aObjects.Add(Tools::ObjectRecordDescription());
        yard.aObjects[0].iID = 1;
        yard.aObjects[0].AddAIModel("Walker");
        yard.aObjects.Add(Tools::ObjectRecordDescription());
        yard.aObjects[1].iID = 2;
        yard.aObjects[1].oTranslation = Vector3(2.0f, 0.0f, 0.5f);
        yard.aObjects[1].AddAIModel("Post");
        yard.aObjects.Add(Tools::ObjectRecordDescription());
        yard.aObjects[2].iID = 3;
        yard.aObjects[2].oTranslation = Vector3(-1.0f, 0.0f, 3.0f);
        yard.aObjects[2].AddAnimation("Bobs", "");
        yard.aObjects[2].AddAIModel("Bobber");
        for (const auto& [id, x, model] : {std::tuple<uint32, float, const char*>{4, 0.0f, "Waiter"}, {5, 4.0f, "Holder"}})
        {
            yard.aObjects.Add(Tools::ObjectRecordDescription());
            yard.aObjects.GetLast().iID = id;
            yard.aObjects.GetLast().oTranslation = Vector3(x, 0.0f, 4.0f);
            yard.aObjects.GetLast().AddAIModel(model);
        }
        yard.aTags.Add({String("Holder"), 5});
        oRoot.Write("Scenes/Yard.scn", "");
        ASSERT_TRUE(Tools::SceneFileWriter::WriteToFile(yard, (oRoot / "Scenes/Yard.scn").c_str()));
    }

    // The game started and run for `frames` frames of 50 ms, its log recorded; null when it fails.
    Game* Play(uint32 frames)
    {
        Quorin::Testing::FakeClock clock;
        Game* game = pKernel->GetGameFactory()->GetGame("Yard");
        if (!game)
            return nullptr;
        aGames.push_back(game);
        if (!game->Start())
            return nullptr;
        LogRecorder log;
        for (uint32 frame = 0; frame < frames; ++frame)
        {
            clock.Advance(50000);
            if (!game->Update())
                return nullptr;
        }
        return game;
    }

    Quorin::Testing::TempFolder oRoot;
};

TEST_F(AIScriptAPI_ObjectPackagesScriptedTest, TheWalkerReachesItsTargetPastThePostAndBothSensorsSeeEachOther)
{
    Game* game = Play(80);
    ASSERT_NE(game, nullptr);

    std::vector<std::string> lines;
    for (const auto& line : LogRecorder::Lines())
        if (line.cLevel == 'M')
            lines.push_back(line.sText);
    const auto at = [&](const std::string& text) {
        const auto found = std::find(lines.begin(), lines.end(), text);
        EXPECT_NE(found, lines.end()) << text;
        return found - lines.begin();
    };
    std::vector<std::string> nodes;
    for (const std::string& line : lines)
        if (line.rfind("node ", 0) == 0)
            nodes.push_back(line);
    EXPECT_EQ(nodes, (std::vector<std::string>{"node 0 0", "node 1 0", "node 2 0", "node 3 0", "node 4 0"}));
    EXPECT_LT(at("placed true"), at("node 0 0"));
    EXPECT_LT(at("target true"), at("node 1 0"));
    EXPECT_LT(at("post disabled true"), at("post begin 9 7 disabled false"));
    EXPECT_EQ(at("collider true"), at("post disabled true") - 1);
    // The spheres touch while the walker passes within 0.6 of the post, between nodes 1 and 3.
    EXPECT_LT(at("node 1 0"), at("begin 7 9"));
    EXPECT_LT(at("begin 7 9"), at("end 7 9"));
    EXPECT_LT(at("end 7 9"), at("node 4 0"));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "begin 7 9"), 1);
    EXPECT_LT(at("node 4 0"), at("arrived 4 0 0"));

    const Scene* yard = game->GetPlayerAt(0)->GetScene();
    ASSERT_NE(yard, nullptr);
    const Object* post = yard->FindObject(2);
    ASSERT_NE(post, nullptr);
    ASSERT_NE(post->GetColliderAttributes(), nullptr);
    EXPECT_FALSE(post->GetColliderAttributes()->IsAlwaysDisabled());
    EXPECT_EQ(post->GetSensorAttributes()->GetSensorCount(), 1u);
}

// A target is taken at once, its path found in the next frame's step: the path reads 0 nodes until
// then. A walker whose target node another object holds walks up to the node beside it and waits
// there, its target kept and its speed 0: its path still holds the target until the wait timeout,
// then it gives the path up and searches again every frame, finding the node still held, so the path
// reads 0 from then on. The target turns nil only once the walker reaches it, after the holder left.
TEST_F(AIScriptAPI_ObjectPackagesScriptedTest, AWalkerWaitsBesideItsHeldTargetUntilTheHolderLeaves)
{
    ASSERT_NE(Play(80), nullptr);
    std::vector<std::string> lines;
    for (const auto& line : LogRecorder::Lines())
        if (line.cLevel == 'M' && (line.sText.rfind("waiter ", 0) == 0 || line.sText.rfind("holder ", 0) == 0))
            lines.push_back(line.sText);
    const auto at = [&](const std::string& text) {
        const auto found = std::find(lines.begin(), lines.end(), text);
        EXPECT_NE(found, lines.end()) << text;
        return found - lines.begin();
    };
    at("holder placed true");
    // Waiting beside the held node, then past the timeout.
    EXPECT_LT(at("waiter target true path 0"), at("waiter at 3 target 4 path 1 stopped"));
    EXPECT_EQ(at("waiter at 3 target 4 path 0 stopped"), at("waiter at 3 target 4 path 1 stopped") + 1);
    EXPECT_EQ(at("holder left true"), at("waiter at 3 target 4 path 0 stopped") + 1);
    // Free again: the walker goes on and reaches it.
    EXPECT_LT(at("holder left true"), at("waiter at 4 target nil path 0 stopped"));
    EXPECT_EQ(lines.back(), "waiter at 4 target nil path 0 stopped");
    for (size_t i = 0; i < size_t(at("holder left true")); ++i)
        EXPECT_EQ(lines[i].find("target nil"), std::string::npos) << lines[i];
}

// The bobber's clip, started by its script: each frame shows the pose of the cursor the frame before
// (the controller poses, then advances, then the script runs), until the once-played clip stands at
// its end.
TEST_F(AIScriptAPI_ObjectPackagesScriptedTest, AScriptPlaysAClipThatLiftsTheBobberToItsEnd)
{
    Game* game = Play(40);
    ASSERT_NE(game, nullptr);

    struct Pose
    {
        float fCursor;
        Vector3 oPosition;
    };
    std::vector<Pose> poses;
    std::vector<std::string> others;
    for (const auto& line : LogRecorder::Lines())
    {
        Pose pose;
        if (line.cLevel != 'M')
            continue;
        if (std::sscanf(line.sText.c_str(), "pose %f %f %f %f", &pose.fCursor, &pose.oPosition.x, &pose.oPosition.y, &pose.oPosition.z) == 4)
            poses.push_back(pose);
        else if (line.sText.rfind("clip ", 0) == 0)
            others.push_back(line.sText);
    }
    EXPECT_EQ(others, (std::vector<std::string>{"clip Bob 10 30 Root true", "clip done 1"}));
    ASSERT_GE(poses.size(), 25u);
    // The frame that starts the clip: its cursor at the first key frame, the bobber where it stood.
    EXPECT_EQ(poses[0].fCursor, 10.0f);
    Testing::ExpectNear(poses[0].oPosition, Vector3(-1.0f, 0.0f, 3.0f));
    for (size_t i = 1; i < poses.size(); ++i)
    {
        SCOPED_TRACE(i);
        const float shown = poses[i - 1].fCursor;
        EXPECT_NEAR(poses[i].fCursor, std::fmin(shown + 1.0f, 30.0f), 1e-3f);
        Testing::ExpectNear(poses[i].oPosition, Vector3(-1.0f, 0.2f * (shown - 10.0f), 3.0f), 1e-3f);
    }
    EXPECT_EQ(poses.back().fCursor, 30.0f);
    Testing::ExpectNear(poses.back().oPosition, Vector3(-1.0f, 4.0f, 3.0f));

    const Object* bobber = game->GetPlayerAt(0)->GetScene()->FindObject(3);
    ASSERT_NE(bobber, nullptr);
    ASSERT_NE(bobber->GetAnimController(), nullptr);
    EXPECT_EQ(bobber->GetAnimController()->GetLayer(0)->iClipIndex, 1u);
}
}
}
