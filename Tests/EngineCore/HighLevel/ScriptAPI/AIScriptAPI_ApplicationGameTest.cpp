#include "Tests/Support/GameTestSupport.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/TempFolder.h"
#include "Tools/AI/AIModelSource.h"
#include "Tools/Scene/SceneFileWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::GameFiles;
using Testing::LogRecorder;

// A game on disk as a game developer writes one: the user's model "Main" enters the scene "Level"
// from its onInit, then each frame finds the tagged crate, sends it an event and flushes the events,
// and reads the frame times. The crate runs "Crate", whose instance in the scene starts with its own
// label.
class AIScriptAPI_ApplicationGameTest : public Testing::GameTest
{
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        pKernel->SetRootPath(String((oRoot.Path() + "/").c_str()));
        const String root((oRoot.Path() + "/").c_str());

        oRoot.Write("Sources/Main/model.txt", "variable frames number 0\n");
        oRoot.Write("Sources/Main/handlers/onInit.lua",
                    "function Main.onInit ( )\n"
                    "  log.message ( \"user init\" )\n"
                    "  log.message ( \"entered \", application.setCurrentUserScene ( \"Level\" ) )\n"
                    "end\n");
        oRoot.Write("Sources/Main/handlers/onEnterFrame.lua",
                    "function Main.onEnterFrame ( )\n"
                    "  this.frames ( this.frames ( ) + 1 )\n"
                    "  log.message ( \"user frame \", this.frames ( ) )\n"
                    "  local hCrate = application.getCurrentUserSceneTaggedObject ( \"Crate\" )\n"
                    "  object.sendEvent ( hCrate, \"Crate\", \"onPing\", this.frames ( ) )\n"
                    "  application.flushAIEvents ( )\n"
                    "  log.message ( \"flushed in \", application.getCurrentUserSceneName ( ) )\n"
                    "  local nLast = application.getLastFrameTime ( )\n"
                    "  log.message ( \"times \", nLast > 0, \" \", application.getTotalFrameTime ( ) >= nLast )\n"
                    "end\n");
        ASSERT_TRUE(Tools::AIModelSource::Build(String((oRoot / "Sources/Main").c_str()), "Main", root));

        oRoot.Write("Sources/Crate/model.txt", "variable label string none\n");
        oRoot.Write("Sources/Crate/handlers/onInit.lua", "function Crate.onInit ( )\n  log.message ( \"crate init \", this.label ( ) )\nend\n");
        oRoot.Write("Sources/Crate/handlers/onEnterFrame.lua", "function Crate.onEnterFrame ( )\n  log.message ( \"crate frame\" )\nend\n");
        oRoot.Write("Sources/Crate/handlers/onPing.lua", "function Crate.onPing ( n )\n  log.message ( \"crate ping \", n )\nend\n");
        ASSERT_TRUE(Tools::AIModelSource::Build(String((oRoot / "Sources/Crate").c_str()), "Crate", root));

        Tools::SceneDescription level;
        Tools::ObjectRecordDescription& crate = level.aObjects[level.aObjects.Add(Tools::ObjectRecordDescription())];
        crate.iID = 3;
        crate.AddAIModel("Crate");
        AIVariable label;
        label.SetStringValue("first crate");
        ASSERT_TRUE(crate.AddAIInitialValue("label", label));
        level.aTags.Add({String("Crate"), 3});
        oRoot.Write("Scenes/Level.scn", "");
        ASSERT_TRUE(Tools::SceneFileWriter::WriteToFile(level, (oRoot / "Scenes/Level.scn").c_str()));

        Tools::GameDescription description;
        description.aUserAIModels.Add("Main");
        description.aScenes.Add({String("Level"), 0});
        oRoot.Write("Games/Play.gam", GameFiles::Bytes(description));
    }

    // The game's own lines and the scene change, in order.
    static std::vector<std::string> ScriptLines()
    {
        std::vector<std::string> lines;
        for (const Testing::LogLine& line : LogRecorder::Lines())
            for (const char* prefix : {"user ", "crate ", "entered ", "flushed ", "times ", "Changing current user scene"})
                if (line.sText.rfind(prefix, 0) == 0)
                    lines.push_back(line.sText);
        return lines;
    }

    Quorin::Testing::TempFolder oRoot;
};

TEST_F(AIScriptAPI_ApplicationGameTest, TheUserEntersASceneWhoseObjectsStartOnTheirOwnFrame)
{
    Game* game = pKernel->GetGameFactory()->GetGame("Play");
    ASSERT_NE(game, nullptr);
    aGames.push_back(game);
    LogRecorder log;
    ASSERT_TRUE(game->Start());
    for (uint32 i = 0; i < 3; ++i)
        ASSERT_TRUE(game->Update());
    // A handler's first frame is its initialisation alone, for the user's model and the crate's alike;
    // the crate hears the event when the user flushes, before its own frame.
    EXPECT_EQ(ScriptLines(), (std::vector<std::string>{"user init", "Changing current user scene to : 'Level'", "entered true",
                                                       "crate init first crate",
                                                       "user frame 1", "crate ping 1", "flushed in Level", "times true true", "crate frame",
                                                       "user frame 2", "crate ping 2", "flushed in Level", "times true true", "crate frame"}));
}
}
}
