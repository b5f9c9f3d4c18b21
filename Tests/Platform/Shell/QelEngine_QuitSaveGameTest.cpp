#include "EngineCore/Kernel/Kernel.h"
#include "Tests/Platform/Shell/ShellGameFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorin::Testing
{
namespace
{
// A user model that saves, in its quit handler, how it was stopped, and logs each frame what the save
// of the run before said.
class QuitSaveGameTest : public ShellGameTest
{
protected:
    void SetUp() override
    {
        ShellGameTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(LaunchUserModelGame(
            "Keeper", {{"onInit", "function Keeper.onInit ( )\n"
                                  "    application.loadCurrentUserEnvironment ( \"Default\" )\n"
                                  "end\n"},
                       {"onEnterFrame", "function Keeper.onEnterFrame ( )\n"
                                        "    log.message ( \"Keeper: found \", application.getCurrentUserEnvironmentVariable ( \"stoppedAt\" ) )\n"
                                        "end\n"},
                       {"onApplicationWillQuit", "function Keeper.onApplicationWillQuit ( )\n"
                                                 "    application.setCurrentUserEnvironmentVariable ( \"stoppedAt\", \"a closed window\" )\n"
                                                 "    log.message ( \"Keeper: saved as it quits: \", application.saveCurrentUserEnvironment ( ) )\n"
                                                 "end\n"}}));
    }
};

// A closed window stops the game the way the player's other endings do: its quit handler still saves,
// and the next run finds the save.
TEST_F(QuitSaveGameTest, ASaveMadeAsTheWindowClosesIsFoundByTheNextRun)
{
    EXPECT_EQ(Frame({}, {"Keeper: "}), (std::vector<std::string>{"Keeper: found nil"}));
    EXPECT_EQ(Frame({Event(Platform::HostEvent::kQuit)}, {"Keeper: "}), (std::vector<std::string>{"Keeper: saved as it quits: true"}));
    ASSERT_TRUE(oApplication.IsTerminated());
    ASSERT_FALSE(pKernel->IsInitialized());

    Platform::QelEngine_AppDelegate again(oHost);
    EngineCore::Testing::LogRecorder::Clear();
    ASSERT_NO_FATAL_FAILURE(Relaunch(again));
    again.Run(again.GetView().GetEngineFramesRun() + 3, false);
    EXPECT_TRUE(Logged("Keeper: found a closed window"));
    again.WillTerminate();
}
}
}
