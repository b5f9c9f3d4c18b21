/*
 * Checks how user.setScene finds a scene by name, using a real game loaded from files in a
 * temporary folder. A test gives the names to visit, NewWalkerGame writes them into a Lua handler,
 * builds the AI model and starts a game whose user runs it, and RunFrames lets the handler walk
 * the list. Results are read from the user's scene, the game's count of referenced scenes and the
 * recorded log.
 */
#include "Tests/Support/GameTestSupport.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/SceneFileFixtures.h"
#include "Tests/Support/TempFolder.h"
#include "Tools/AI/AIModelSource.h"
#include "Tools/Scene/SceneFileWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorin::EngineCore
{
namespace
{
using Testing::GameFiles;
using Testing::LogRecorder;

// A game on disk whose main user runs the Walker model: on its second frame its handler moves the user
// with user.setScene and logs the scene it lands in.
class AIScriptAPI_UserTest : public Testing::GameTest
{
protected:
    void SetUp() override
    {
        // The base goes first, since pKernel is used right after it.
        GameTest::SetUp();
        pKernel->SetRootPath(String((oRoot.Path() + "/").c_str()));
        ASSERT_TRUE(Testing::WriteCrateScene(oRoot, "Scenes/Level.scn"));
    }

    // From its second frame on, the user goes to the next of `sceneNames` each frame.
    Game* NewWalkerGame(const std::string& sceneNames, const char* referencedScene)
    {
        oRoot.Write("Sources/Walker/model.txt", "variable frames number 0\n");
        // The names are pasted into a Lua table, so they must be quoted and separated by commas.
        // Lua tables start at 1: the first run looks up index 0 and finds nothing, the second gets
        // the first name, and runs past the last name do nothing.
        oRoot.Write("Sources/Walker/handlers/onEnterFrame.lua",
                    "function Walker.onEnterFrame ( )\n"
                    "  local tNames = { " + sceneNames + " }\n"
                    "  this.frames ( this.frames ( ) + 1 )\n"
                    "  local sName = tNames[this.frames ( ) - 1]\n"
                    "  if sName then\n"
                    "    local hScene = user.setScene ( this.getUser ( ), sName )\n"
                    "    log.message ( \"Now in \", hScene )\n"
                    "  end\n"
                    "end\n");
        EXPECT_TRUE(Tools::AIModelSource::Build(String((oRoot / "Sources/Walker").c_str()), "Walker", String((oRoot.Path() + "/").c_str())));
        Tools::GameDescription description;
        description.aUserAIModels.Add("Walker");
        // With null the game lists no scene at all, so a scene counted later was added by the
        // move.
        if (referencedScene)
            description.aScenes.Add({String(referencedScene), 0});
        oRoot.Write("Games/Walk.gam", GameFiles::Bytes(description));
        Game* game = pKernel->GetGameFactory()->GetGame("Walk");
        // ASSERT_NE needs a void function, so null goes back to the caller, which must check it
        // before running frames.
        EXPECT_NE(game, nullptr);
        if (!game)
            return nullptr;
        aGames.push_back(game);
        EXPECT_TRUE(game->Start());
        return game;
    }

    // Past the frame on which the handler changes the scene.
    static void RunFrames(Game* game)
    {
        // Five runs look up indexes 0 to 4, enough for a list of up to four names.
        for (uint32 i = 0; i < 5; ++i)
            ASSERT_TRUE(game->Update());
    }

    Quorin::Testing::TempFolder oRoot;
};

TEST_F(AIScriptAPI_UserTest, AUserMovesIntoASceneReadFromItsFile)
{
    Game* game = NewWalkerGame("'Level'", "Level");
    ASSERT_NE(game, nullptr);
    LogRecorder log;
    RunFrames(game);
    GamePlayer* user = game->GetPlayerAt(0);
    // The list has one name, so the later frames leave the user where the second one put them.
    Scene* scene = user->GetScene();
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(scene->IsLoaded());
    EXPECT_EQ(scene->GetName(), String("Level"));
    EXPECT_NE(scene->FindTaggedObject("Crate"), nullptr);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Changing user 0 scene to : 'Level'"), 1u);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Scene 'Level' loaded in "), 1u);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Now in Level"), 1u);
}

TEST_F(AIScriptAPI_UserTest, APlainNameTheGameDoesNotHoldLeavesTheUserWithoutAScene)
{
    Game* game = NewWalkerGame("'Level', 'Level', 'Elsewhere'", "Level");
    ASSERT_NE(game, nullptr);
    LogRecorder log;
    RunFrames(game);
    EXPECT_EQ(game->GetPlayerAt(0)->GetScene(), nullptr);
    // The second move, into the scene the user is in, is no change.
    EXPECT_EQ(LogRecorder::CountBeginningWith("Changing user 0 scene to : 'Level'"), 1u);
    // setScene returns the scene even when the user is already in it, so both moves log it.
    EXPECT_EQ(LogRecorder::CountBeginningWith("Now in Level"), 2u);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Changing user 0 scene to : 'Elsewhere'"), 1u);
    // The failed move still takes the user out of Level, and setScene returns nil.
    EXPECT_EQ(LogRecorder::CountBeginningWith("Now in nil"), 1u);
    // Only Level from the game's description is counted: the failed name added no reference.
    EXPECT_EQ(game->GetReferencedSceneCount(), 1u);
}

TEST_F(AIScriptAPI_UserTest, ANameWithAFolderIsReferencedFirst)
{
    // A name's folder part comes before the scenes folder.
    oRoot.Write("Deep/Scenes/Cave.scn", "");
    Tools::SceneDescription deep;
    ASSERT_TRUE(Tools::SceneFileWriter::WriteToFile(deep, (oRoot / "Deep/Scenes/Cave.scn").c_str()));
    Game* game = NewWalkerGame("'Deep/Cave'", nullptr);
    ASSERT_NE(game, nullptr);
    RunFrames(game);
    Scene* scene = game->GetPlayerAt(0)->GetScene();
    ASSERT_NE(scene, nullptr);
    // The scene keeps its folder in its name, without the Scenes part of the file path.
    EXPECT_EQ(scene->GetName(), String("Deep/Cave"));
    EXPECT_EQ(game->GetReferencedSceneCount(), 1u);
}
}
}
