#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Game/GameNativePlugins.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/QelX/AIFunction.h"
#include "EngineCore/QelX/AIVariable.h"
#include "Platform/Shell/QelEngine_AppDelegate.h"
#include "Tests/Platform/Shell/ShellFixture.h"

#include <string>
#include <vector>

namespace Quorin::Testing
{
namespace
{
using Platform::HostEvent;
using Platform::QelEngine_AppDelegate;
using Platform::QelEngine_GLView;
using Platform::QelEngine_NotificationCenter;

// One interval of the active timer, in microseconds, rounded down and up.
constexpr int64_t kTickFloor = 8333;
constexpr int64_t kTickCeil = 8334;
constexpr int64_t kInactiveTick = 500000;

class AppDelegateTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        QelEngine_NotificationCenter::GetSharedInstance().AddObserver(nullptr, &Record, &aNotifications);
    }

    static void Record(const QelX::Notification& notification, void* userData)
    {
        static_cast<std::vector<std::string>*>(userData)->push_back(notification.pName);
    }

    // Launches on the scripted host with a main pack holding a game (or a missing one).
    bool Launch(bool withGame = true)
    {
        Platform::QelEngine_ViewLaunch launch;
        launch.sLibraryFolder = oFolder.Path().c_str();
        launch.sDocumentsFolder = oFolder.Path().c_str();
        launch.sCacheFolder = (oFolder / "Cache").c_str();
        launch.sMainPackURI = (withGame ? WriteGamePack("QelMain.kpk", "Hello", 1) : oFolder / "Missing.kpk").c_str();
        return oApplication.DidFinishLaunching(320, 480, Platform::QelEngine_ViewOptions(), launch, "options");
    }

    QelEngine_GLView& View() { return oApplication.GetView(); }

    std::vector<std::string> aNotifications;
    QelEngine_AppDelegate oApplication{oHost};
};

TEST_F(AppDelegateTest, LaunchStartsTheClientRunsAFrameAndATickThenTheTimerPumpsEvery120thOfASecond)
{
    // Its notification queue is where the engine's plug-ins observe.
    EXPECT_EQ(EngineCore::GameNativePlugins::GetNotificationCenter(), &QelEngine_NotificationCenter::GetSharedInstance());
    ASSERT_TRUE(Launch());
    EXPECT_TRUE(oApplication.HasView());
    EXPECT_EQ(QelEngine_ViewportWidth, 320);
    EXPECT_EQ(QelEngine_ViewportHeight, 480);
    // The frame of the start and the tick of the creation.
    EXPECT_EQ(View().GetEngineFramesRun(), 2u);
    EXPECT_EQ(oHost.iPresentCount, 1u);
    EXPECT_TRUE(View().IsAnimating());
    EXPECT_DOUBLE_EQ(View().GetAnimationInterval(), 1.0 / 120.0);
    // The creation's tick was the queue's first flush request: nothing delivered yet.
    EXPECT_TRUE(aNotifications.empty());

    struct Step
    {
        int64_t iAdvance;
        bool bTicks;
    };
    const Step steps[] = {{kTickFloor, false}, {1, true}, {0, false}, {kTickCeil, true}, {kTickCeil * 3, true}, {0, false}};
    uint32 frames = View().GetEngineFramesRun();
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.iAdvance);
        oClock.Advance(step.iAdvance);
        EXPECT_EQ(View().FireTimerIfDue(), step.bTicks);
        frames += step.bTicks ? 1 : 0;
        EXPECT_EQ(View().GetEngineFramesRun(), frames);
    }
    // The first timer tick delivered the launch.
    EXPECT_EQ(aNotifications, std::vector<std::string>{"applicationDidFinishLaunchingWithOptions"});
    EXPECT_EQ(oHost.iPresentCount, frames - 1);
}

TEST_F(AppDelegateTest, InactiveSlowsTheTimerPausesTheGameAndMakesNoGLCallUntilActiveAgain)
{
    ASSERT_TRUE(Launch());
    oHost.aEvents = {Event(HostEvent::kFocusLost), Event(HostEvent::kFocusLost)};
    EXPECT_TRUE(oApplication.PumpEvents());
    EXPECT_FALSE(oApplication.IsActive());
    EXPECT_TRUE(QelEngine_IsClientPaused());
    EXPECT_FALSE(View().HasFramebuffer());
    EXPECT_DOUBLE_EQ(View().GetAnimationInterval(), 0.5);

    const uint32 frames = View().GetEngineFramesRun();
    const uint32 makeCurrent = oHost.iMakeCurrentCount;
    const uint32 presents = oHost.iPresentCount;
    oClock.Advance(kTickCeil);
    EXPECT_FALSE(View().FireTimerIfDue());
    oClock.Advance(kInactiveTick);
    // The tick flushes the notifications and does nothing else.
    EXPECT_TRUE(View().FireTimerIfDue());
    EXPECT_EQ(View().GetEngineFramesRun(), frames);
    EXPECT_EQ(oHost.iMakeCurrentCount, makeCurrent);
    EXPECT_EQ(oHost.iPresentCount, presents);
    EXPECT_EQ(aNotifications, (std::vector<std::string>{"applicationDidFinishLaunchingWithOptions", "applicationWillResignActive"}));

    // Twice around leaves one timer at 1/120 s.
    for (int round = 0; round < 2; ++round)
    {
        oHost.aEvents = {Event(HostEvent::kFocusGained), Event(HostEvent::kFocusLost), Event(HostEvent::kFocusGained)};
        oApplication.PumpEvents();
    }
    EXPECT_TRUE(oApplication.IsActive());
    EXPECT_FALSE(QelEngine_IsClientPaused());
    EXPECT_TRUE(View().HasFramebuffer());
    EXPECT_TRUE(View().IsAnimating());
    EXPECT_DOUBLE_EQ(View().GetAnimationInterval(), 1.0 / 120.0);
    oClock.Advance(kTickCeil);
    EXPECT_TRUE(View().FireTimerIfDue());
    EXPECT_EQ(View().GetEngineFramesRun(), frames + 1);
    EXPECT_EQ(aNotifications.back(), "applicationDidBecomeActive");
}

// A paused view runs no frame, but its ticks stand for the frames that would have run at the active
// rate: a run of N frames ends in its time whether the window has the focus or not.
TEST_F(AppDelegateTest, FramesPassWhileInactiveWithoutRunning)
{
    ASSERT_TRUE(Launch());
    oHost.aEvents = {Event(HostEvent::kFocusLost)};
    oApplication.PumpEvents();
    const uint32 run = View().GetEngineFramesRun(), passed = View().GetFramesPassed();
    EXPECT_EQ(View().GetFramesPaused(), 0u);
    EXPECT_EQ(passed, run);
    // Half a second of inactive ticks is 60 frames' time; a tick not due adds nothing.
    oClock.Advance(kInactiveTick - 1);
    EXPECT_FALSE(View().FireTimerIfDue());
    EXPECT_EQ(View().GetFramesPaused(), 0u);
    oClock.Advance(1);
    EXPECT_TRUE(View().FireTimerIfDue());
    EXPECT_EQ(View().GetFramesPaused(), 60u);
    EXPECT_EQ(View().GetFramesPassed(), passed + 60);
    // A tick a second late stands for 120 frames; a run whose frames have passed ends at once.
    oClock.Advance(2 * kInactiveTick);
    EXPECT_TRUE(View().FireTimerIfDue());
    EXPECT_EQ(View().GetFramesPassed(), passed + 180);
    EXPECT_EQ(View().GetEngineFramesRun(), run);
    oApplication.Run(passed + 180, true);
    EXPECT_EQ(View().GetFramesPassed(), passed + 180);

    // Active again, frames run and count as before.
    oHost.aEvents = {Event(HostEvent::kFocusGained)};
    oApplication.PumpEvents();
    oClock.Advance(kTickCeil);
    oApplication.Run(passed + 181, true);
    EXPECT_EQ(View().GetEngineFramesRun(), run + 1);
    EXPECT_EQ(View().GetFramesPaused(), 180u);
}

// Minimising the window sends the application to the background, restoring it brings it back, as a
// phone's goes: plug-ins hear each step once, and the engine pauses while it is away.
TEST_F(AppDelegateTest, MinimiseAndRestoreAreTheBackgroundAndTheForeground)
{
    ASSERT_TRUE(Launch());
    oHost.aEvents = {Event(HostEvent::kMinimized), Event(HostEvent::kFocusLost), Event(HostEvent::kMinimized)};
    EXPECT_TRUE(oApplication.PumpEvents());
    EXPECT_FALSE(oApplication.IsActive());
    EXPECT_TRUE(QelEngine_IsClientPaused());
    oHost.aEvents = {Event(HostEvent::kRestored), Event(HostEvent::kFocusGained), Event(HostEvent::kRestored)};
    EXPECT_TRUE(oApplication.PumpEvents());
    EXPECT_TRUE(oApplication.IsActive());
    EXPECT_FALSE(QelEngine_IsClientPaused());
    QelEngine_NotificationCenter::FlushNotifications();
    EXPECT_EQ(aNotifications, (std::vector<std::string>{"applicationDidFinishLaunchingWithOptions", "applicationWillResignActive",
                                                        "applicationDidEnterBackground", "applicationDidEnterForeground",
                                                        "applicationDidBecomeActive"}));
}

TEST_F(AppDelegateTest, AGameThatStopsPresentingKeepsRunningFrames)
{
    ASSERT_TRUE(Launch());
    QelX::AIVariable arguments[2];
    arguments[0].iType = QelX::AIVariable::kTypeNumber;
    arguments[0].fNumber = 1.0f;
    arguments[1].iType = QelX::AIVariable::kTypeBoolean;
    arguments[1].iBoolean = 0;
    const QelX::AIFunction* function = pKernel->GetClientFunction("onEngineEvent");
    ASSERT_NE(function, nullptr);
    function->pCallback(2, arguments, nullptr);
    const uint32 presents = oHost.iPresentCount;
    oApplication.Run(View().GetEngineFramesRun() + 5, false);
    EXPECT_EQ(oHost.iPresentCount, presents);
    EXPECT_FALSE(View().IsStopped());
}

TEST_F(AppDelegateTest, AnEngineThatStopsShutsTheClientDownAndEndsTheLoop)
{
    ASSERT_TRUE(Launch(false));
    oApplication.Run(1000, false);
    EXPECT_TRUE(View().IsStopped());
    EXPECT_FALSE(View().IsAnimating());
    EXPECT_EQ(QelClient_RunFrame(), 0);
    EXPECT_LT(View().GetEngineFramesRun(), 1000u);
    EXPECT_FALSE(pKernel->IsInitialized());
    // A failure, not the game's own quit.
    EXPECT_FALSE(View().HasGameQuit());
}

// A game that quits (as `application.quit` has it) stops the loop; the view tells its own quit from a
// failure's, which the player reports as such.
TEST_F(AppDelegateTest, AGameThatQuitsStopsTheLoopAsItsOwnQuit)
{
    ASSERT_TRUE(Launch());
    oApplication.Run(View().GetEngineFramesRun() + 2, false);
    EngineCore::Game* game = pKernel->GetGameFactory()->GetGameAt(0);
    ASSERT_NE(game, nullptr);
    game->Quit();
    oApplication.Run(View().GetEngineFramesRun() + 100, false);
    EXPECT_TRUE(View().IsStopped());
    EXPECT_TRUE(View().HasGameQuit());
    EXPECT_FALSE(pKernel->IsInitialized());
}

TEST_F(AppDelegateTest, QuitTerminatesOnceAndEveryCallbackIsPostedUnderItsName)
{
    ASSERT_TRUE(Launch());
    // The idle timer is off from launch to termination: the screen stays awake.
    EXPECT_TRUE(oHost.bWakeLock);
    oApplication.WillEnterForeground();
    oApplication.DidEnterBackground();
    oApplication.DidReceiveMemoryWarning();
    EXPECT_TRUE(oApplication.HandleOpenURL(nullptr));
    oHost.aEvents = {Event(HostEvent::kQuit), Event(HostEvent::kQuit)};
    EXPECT_FALSE(oApplication.PumpEvents());
    EXPECT_TRUE(oApplication.IsTerminated());
    EXPECT_FALSE(pKernel->IsInitialized());
    EXPECT_FALSE(oHost.bWakeLock);
    // The loop does not start again.
    oApplication.Run(0, false);
    QelEngine_NotificationCenter::FlushNotifications();
    EXPECT_EQ(aNotifications,
              (std::vector<std::string>{"applicationDidFinishLaunchingWithOptions", "applicationDidEnterForeground", "applicationDidEnterBackground",
                                        "applicationDidReceiveMemoryWarning", "applicationHandleOpenURL", "applicationWillTerminate"}));
    EXPECT_TRUE(Logged("applicationDidReceiveMemoryWarning"));
}

TEST_F(AppDelegateTest, WithoutAContextLaunchCompletesWithNoViewAndNoLoop)
{
    oHost.bCreateFails = true;
    EXPECT_FALSE(Launch());
    EXPECT_FALSE(oApplication.HasView());
    oApplication.Run(10, false);
    EXPECT_EQ(View().GetEngineFramesRun(), 0u);
    EXPECT_FALSE(pKernel->IsInitialized());
}
}
}
