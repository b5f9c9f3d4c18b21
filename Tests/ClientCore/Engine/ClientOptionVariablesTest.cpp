/*
 * Publishes client options as "QelOption." environment variables of the main user's player and
 * checks the way back, from edited variables into a ClientOptions and its file. Write fills the
 * environment for the options or the about screen. Watch then looks at the Message_ flags: a set
 * QuitOnOK flag makes it take over the edited values and save them, and a set ClearCacheNow flag
 * makes it return true. The fixture gives each test a 320x480 screen and a main user with an empty
 * environment, so whole environments can be compared.
 */
#include "ClientCore/Engine/ClientOptionVariables.h"
#include "ClientCore/Engine/ClientOptions.h"
#include "ClientCore/Engine/ConfigFile.h"
#include "EngineCore/LowLevel/Foundation/System.h"
#include "Tests/Support/EnvironmentLines.h"
#include "Tests/Support/GameTestSupport.h"
#include "Tests/Support/HostFacts.h"
#include "Tests/Support/StandInEngine.h"
#include "Tests/Support/TempFolder.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace Quorin::ClientCore
{
namespace
{
using EngineCore::AIVariable;
using EngineCore::Game;
using EngineCore::GamePlayer;
using EngineCore::System;
using EngineCore::Testing::GameTest;
using Testing::StandInEngine;
using Lines = std::vector<std::string>;
using Testing::Environment;

// The OS, memory and processor are the host's own.
const Testing::HostFacts kHost;
// Lines expected for both the options and the about screen, as name=type:value, where type 1 marks
// a number, 2 a text and 3 a boolean. kHost has to stay defined above this list, which reads it
// during static initialisation. The Mode line has to stay second, because the about test replaces
// it by index.
const Lines kAlways = {"QelOption.OS=2:" + kHost.sOSName,
                       "QelOption.Mode=2:options",
                       "QelOption.Video=2:Recorder",
                       "QelOption.Engine=2:2.2.0.6",
                       "QelOption.Memory=2:" + std::to_string(kHost.iMemoryMegabytes) + " Mo",
                       "QelOption.Language=2:US",
                       "QelOption.Processor=2:" + kHost.sProcessor,
                       "QelOption.Message_QuitOnOK=3:false",
                       "QelOption.Message_ClearCacheNow=3:false"};

// Sorts a copy, so the caller's list keeps its order. With both sides sorted, the comparisons do
// not depend on the order in which variables are stored.
Lines Sorted(Lines lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

class ClientOptionVariablesTest : public GameTest
{
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        // Has to precede any Bind, which takes the display mode from it. The expected FullHeight
        // 480 and Res0 320x480 come from here.
        System::SetScreenSize(320, 480);
        pGame = NewGame();
        pUser = pGame->CreatePlayer(pGame->GetMainUserID(), Game::kNextRuntimeObjectID, Game::kNextRuntimeObjectID);
        // A fatal failure in SetUp keeps the test body from running with a null pUser.
        ASSERT_NE(pUser, nullptr);
        pUser->ClearEnvironment();
    }
    void TearDown() override
    {
        System::SetScreenSize(0, 0);
        GameTest::TearDown();
    }

    // The lookup result is used unchecked, even for names that nothing has written yet, so these
    // helpers rely on it to supply a variable for a missing name.
    void SetNumber(const char* name, float value) { pUser->GetEnvironmentVariable(name)->SetNumberValue(value); }
    void SetBoolean(const char* name, bool value) { pUser->GetEnvironmentVariable(name)->SetBooleanValue(value); }
    bool Boolean(const char* name) { return pUser->GetEnvironmentVariable(name)->GetBooleanValue(); }

    Testing::TempFolder oFolder;
    Game* pGame = nullptr;
    GamePlayer* pUser = nullptr;
};

TEST_F(ClientOptionVariablesTest, TheOptionsScreenSeesTheSystemAndEveryOption)
{
    ClientOptions options;
    options.Bind(StandInEngine());
    options.SetFailsafe(true);
    options.SetRenderLevel(2);
    options.SetAALevel(3);
    options.SetShadowLevel(1);
    options.SetReflectLevel(1);
    options.SetResWidth(200);
    options.SetSoundLevel(-20);
    options.SetMusicLevel(70);
    options.SetEmptyCacheOnQuit(true);
    EXPECT_TRUE(ClientOptionVariables::Write(*pGame, &options, ClientOptionVariables::kRunModeOptions));

    Lines expected = kAlways;
    // Three values differ from what was set or left alone: render level 2 comes out as RenderType
    // 0 with failsafe on, the height that was never set comes out as the screen's 480, and Res0 is
    // the one mode taken by Bind. Width 200 fits within 320 and stays.
    const Lines levels = {"QelOption.AALevel=1:3",         "QelOption.PostRELevel=1:0",        "QelOption.ShadowLevel=1:1",
                          "QelOption.ReflectLevel=1:1",    "QelOption.RenderType=1:0",         "QelOption.FullWidth=1:200",
                          "QelOption.FullHeight=1:480",    "QelOption.Res0=2:320x480",         "QelOption.SoundLevel=1:-20",
                          "QelOption.MusicLevel=1:70",     "QelOption.FailSafeForced=3:true",  "QelOption.EmptyCacheOnQuit=3:true"};
    expected.insert(expected.end(), levels.begin(), levels.end());
    EXPECT_EQ(Sorted(Environment(pUser)), Sorted(expected));
}

TEST_F(ClientOptionVariablesTest, TheAboutScreenAndAGameWithoutOptions)
{
    EXPECT_TRUE(ClientOptionVariables::Write(*pGame, nullptr, ClientOptionVariables::kRunModeAbout));
    Lines expected = kAlways;
    expected[1] = "QelOption.Mode=2:about";
    EXPECT_EQ(Sorted(Environment(pUser)), Sorted(expected));
}

TEST_F(ClientOptionVariablesTest, NothingIsWrittenWithoutTheMainUser)
{
    pGame->DestroyPlayer(pGame->GetMainUserID());
    GamePlayer* other = pGame->CreatePlayer(5, Game::kNextRuntimeObjectID, Game::kNextRuntimeObjectID);
    ASSERT_NE(other, nullptr);
    // Emptied so that the last check can tell that neither call fell back to this player.
    other->ClearEnvironment();
    ClientOptions options;
    EXPECT_FALSE(ClientOptionVariables::Write(*pGame, &options, ClientOptionVariables::kRunModeOptions));
    EXPECT_FALSE(ClientOptionVariables::Watch(*pGame, options));
    EXPECT_TRUE(Environment(other).empty());
}

TEST_F(ClientOptionVariablesTest, ClearingTheCacheIsAskedOnce)
{
    ClientOptions options;
    // Watching before anything was written must not create the variables it looks for, hence the
    // empty environment afterwards.
    EXPECT_FALSE(ClientOptionVariables::Watch(*pGame, options));
    EXPECT_TRUE(Environment(pUser).empty());

    ClientOptionVariables::Write(*pGame, &options, ClientOptionVariables::kRunModeOptions);
    SetBoolean("QelOption.Message_ClearCacheNow", true);
    // Watch returns true for the request and sets the flag back to false, so the next call returns
    // false and the cache is not cleared twice.
    EXPECT_TRUE(ClientOptionVariables::Watch(*pGame, options));
    EXPECT_FALSE(Boolean("QelOption.Message_ClearCacheNow"));
    EXPECT_FALSE(ClientOptionVariables::Watch(*pGame, options));
}

TEST_F(ClientOptionVariablesTest, KeepingTheOptionsTakesTheEditedValuesAndSavesThem)
{
    const std::string path = oFolder / "QelClient.cfg";
    ClientOptions options;
    options.SetConfigPath(path.c_str());
    ClientOptionVariables::Write(*pGame, &options, ClientOptionVariables::kRunModeOptions);
    // Fractions are cut towards zero, not rounded: 1.7 gives 1, 2.9 gives 2 and -3.5 gives -3.
    // Values without an int32 counterpart are settled too: NaN gives 0 and 1e30 the largest int32.
    SetNumber("QelOption.RenderType", 1.7f);
    SetNumber("QelOption.AALevel", 2.9f);
    SetNumber("QelOption.FullWidth", 1024.0f);
    SetNumber("QelOption.FullHeight", 768.0f);
    SetNumber("QelOption.SoundLevel", -3.5f);
    SetNumber("QelOption.MusicLevel", std::numeric_limits<float>::quiet_NaN());
    SetNumber("QelOption.ShadowLevel", 1e30f);
    SetBoolean("QelOption.EmptyCacheOnQuit", true);
    SetBoolean("QelOption.Message_QuitOnOK", true);
    // The result reports a cache request, not a save, so it stays false although the options are
    // taken over here.
    EXPECT_FALSE(ClientOptionVariables::Watch(*pGame, options));
    EXPECT_FALSE(Boolean("QelOption.Message_QuitOnOK"));

    EXPECT_EQ(options.GetRenderLevel(), 1);
    EXPECT_EQ(options.GetAALevel(), 2);
    EXPECT_EQ(options.GetResWidth(), 1024);
    EXPECT_EQ(options.GetResHeight(), 768);
    EXPECT_EQ(options.GetSoundLevel(), -3);
    EXPECT_EQ(options.GetMusicLevel(), 0);
    EXPECT_EQ(options.GetShadowLevel(), std::numeric_limits<int32>::max());
    EXPECT_TRUE(options.IsEmptyCacheOnQuit());

    ConfigFile file(1, path.c_str());
    int32 level = -1;
    EXPECT_TRUE(file.GetInt("RenderLevel", level));
    EXPECT_EQ(level, 1);
    EXPECT_TRUE(file.GetInt("ResWidth", level));
    EXPECT_EQ(level, 1024);
}

TEST_F(ClientOptionVariablesTest, MissingVariablesLeaveTheirOptions)
{
    const std::string path = oFolder / "QelClient.cfg";
    ClientOptions options;
    options.SetConfigPath(path.c_str());
    options.SetAALevel(3);
    // The one variable present. Watch has to skip the absent level variables instead of reading
    // them as 0, which would turn AA level 3 into 0.
    SetBoolean("QelOption.Message_QuitOnOK", true);
    EXPECT_FALSE(ClientOptionVariables::Watch(*pGame, options));
    EXPECT_EQ(options.GetAALevel(), 3);
    EXPECT_TRUE(std::filesystem::exists(path));
}
}
}
