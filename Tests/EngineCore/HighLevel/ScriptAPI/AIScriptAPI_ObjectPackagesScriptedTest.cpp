#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/ObjectColliderAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "Tests/Support/FakeClock.h"
#include "Tests/Support/GameTestSupport.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/NavigationTestSupport.h"
#include "Tests/Support/TempFolder.h"
#include "Tools/AI/AIModelSource.h"
#include "Tools/Scene/SceneFileWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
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

    // The mesh as the engine saves it; the two objects with their models.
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
        oRoot.Write("Scenes/Yard.scn", "");
        ASSERT_TRUE(Tools::SceneFileWriter::WriteToFile(yard, (oRoot / "Scenes/Yard.scn").c_str()));
    }

    Quorin::Testing::TempFolder oRoot;
};

TEST_F(AIScriptAPI_ObjectPackagesScriptedTest, TheWalkerReachesItsTargetPastThePostAndBothSensorsSeeEachOther)
{
    Quorin::Testing::FakeClock clock;
    Game* game = pKernel->GetGameFactory()->GetGame("Yard");
    ASSERT_NE(game, nullptr);
    aGames.push_back(game);
    ASSERT_TRUE(game->Start());
    LogRecorder log;
    for (uint32 frame = 0; frame < 80; ++frame)
    {
        clock.Advance(50000);
        ASSERT_TRUE(game->Update());
    }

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
}
}
