/*
 * Drives the client through its C functions as a host platform would and checks the outcome in the
 * kernel, the input device and the recorded log. The usual order is Init, Start with a startup
 * pack, a main pack or both, then RunFrame until the awaited game or quit request is there, and
 * Shutdown. Start only asks for a pack; loading happens in the frames that follow. The kernel is
 * one object for the whole process, so tests which run the client several times shut it down
 * between rounds.
 */
#include "ClientCore/Engine/QelClient.h"
#include "ClientCore/Network/NameLookup.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Input/INPDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "Tests/Support/ClientPackFixture.h"
#include "Tests/Support/FreePort.h"
#include "Tests/Support/HostFacts.h"
#include "Tests/Support/WaitUntil.h"

#include <atomic>
#include <functional>
#include <netdb.h>
#include <string>
#include <vector>

namespace Quorin::ClientCore
{
namespace
{
using EngineCore::Game;
using EngineCore::String;
using Quorin::Testing::ClientPackTest;

// Adds the platform's call sequence and short ways to the kernel and its first game to the pack
// fixture, which supplies the folder, the graphics host, the pack writer and the log search used
// below.
class QelClientTest : public ClientPackTest
{
protected:
    // The platform's start-up calls.
    void Init()
    {
        // ASSERT macros need a function returning void, and a failing one leaves only Init, not
        // the test that called it.
        ASSERT_EQ(QelClient_Init(oFolder.Path().c_str()), 1);
        // Must follow QelClient_Init: without an engine this call returns 0, as the first test
        // below shows.
        ASSERT_EQ(QelClient_SetGraphicsDeviceHost(&oGLHost), 1);
        QelClient_SetScreenOrientation(0);
        QelClient_SetViewport(nullptr, 0, 0, 320, 480);
        QelClient_SetFullscreen(0);
        // In mode 1 a main pack may run without a startup pack; the web player test switches to 0
        // afterwards.
        QelClient_SetRunMode(1);
    }

    static void RunFrames(int count)
    {
        for (int i = 0; i < count; ++i)
            QelClient_RunFrame();
    }

    // Null as long as no game is loaded, so tests check it before using it.
    static Game* FirstGame() { return pKernel->GetGameFactory()->GetGameAt(0); }

    // The pointer stays usable across Init and Shutdown: tests ask it for IsInitialized while no
    // engine is running.
    static inline EngineCore::Kernel* const pKernel = EngineCore::Kernel::GetInstance();
};

TEST_F(QelClientTest, WithoutAnEngineNothingHappens)
{
    // Called before Init, queries answer 0, null or an empty text, and commands return without
    // effect. The last check makes sure that none of them started the engine on its own.
    EXPECT_EQ(QelClient_RunFrame(), 0);
    EXPECT_EQ(QelClient_IsQuitRequested(), 0);
    EXPECT_EQ(QelClient_GetGameFrameCount(), 0u);
    EXPECT_EQ(QelClient_IsStartupGameRunning(), 0);
    EXPECT_EQ(QelClient_RegisterEngineEventHandler("onEngineEvent", "record"), 0);
    EXPECT_EQ(QelClient_SetGraphicsDeviceHost(&oGLHost), 0);
    QelClient_Start(nullptr, "QelMain.kpk", nullptr);
    QelClient_Pause(1);
    QelClient_OnMovieFinished();
    QelClient_SetNetworkWakeUpCallback([](void*, void*) { return 0; }, nullptr);
    EXPECT_EQ(QelClient_IsVirtualKeyboardNeeded(), 0);
    EXPECT_EQ(QelClient_GetVirtualKeyboardTarget(), nullptr);
    // The text is an empty string and not null, so a host can read it without a check, unlike the
    // target above.
    EXPECT_STREQ(QelClient_GetVirtualKeyboardText(), "");
    QelClient_SetVirtualKeyboardText("lost");
    QelClient_SetVirtualKeyboardText(nullptr);
    QelClient_CloseVirtualKeyboard();
    QelClient_Shutdown();
    EXPECT_FALSE(pKernel->IsInitialized());
}

// No startup pack: the configuration beside the main pack is read and the main pack runs, whether it
// is given as a URI or as a path. What widens the client's trust comes from the settings folder only:
// the pack's folder is one content writes to.
TEST_F(QelClientTest, AMainPackAloneRunsWithTheConfigurationBesideIt)
{
    const std::string main = WriteGamePack("Game/QelMain.kpk", "Hello", 1);
    // HostKey differs between the two files, so the 8 expected below can only come from the one
    // beside the pack. SOCKSProxy stands in that same file and must be refused with a log line.
    oFolder.Write("settings/QelClient.cfg", "HostKey=7\n");
    oFolder.Write("Game/QelClient.cfg", "HostKey=8\nSOCKSProxy=127.0.0.1:9\n");
    for (const std::string& given : {main, "file://" + main})
    {
        SCOPED_TRACE(given);
        // Without this the second round could pass on log lines left by the first.
        EngineCore::Testing::LogRecorder::Clear();
        Init();
        EXPECT_EQ(QelClient_IsQuitRequested(), 0);
        QelClient_Start(nullptr, given.c_str(), nullptr);
        RunFrames(3);
        ASSERT_NE(FirstGame(), nullptr);
        EXPECT_STREQ(FirstGame()->GetName().GetBuffer(), "Hello");
        // Three client frames count as two game frames, since one of them passes before the game
        // runs.
        EXPECT_EQ(QelClient_GetGameFrameCount(), 2u);
        // The game draws on the device the platform's host was handed to.
        const EngineCore::GFXDevice* device = pKernel->GetGFXDevice();
        EXPECT_TRUE(device->IsInitialized());
        EXPECT_EQ(device->GetHost(), &oGLHost);
        const String* key = pKernel->GetClientOptions().Get("HostKey");
        ASSERT_NE(key, nullptr);
        EXPECT_STREQ(key->GetBuffer(), "8");
        EXPECT_TRUE(Logged("'SOCKSProxy' of '" + (oFolder / "Game/QelClient.cfg") + "' is ignored"));
        // The log shows a URI in both rounds, so a plain path has been turned into one.
        EXPECT_TRUE(Logged("Loading file://" + main));
        QelClient_Shutdown();
        EXPECT_FALSE(pKernel->IsInitialized());
    }
}

TEST_F(QelClientTest, TheStartupGameHearsOfTheMainPack)
{
    const std::string startup = WriteGamePack("QelStartup.kpk", "Startup", 2);
    const std::string main = WriteGamePack("QelMain.kpk", "Hello", 1);
    // The startup pack as a plain path or a "file://" URI alike.
    for (const std::string& given : {startup, "file://" + startup})
    {
        SCOPED_TRACE(given);
        Init();
        QelClient_Start(given.c_str(), main.c_str(), nullptr);
        // Start returns before the game is loaded, so the answer turns to 1 only after the frames
        // below.
        EXPECT_EQ(QelClient_IsStartupGameRunning(), 0);
        RunFrames(3);
        ASSERT_NE(FirstGame(), nullptr);
        EXPECT_STREQ(FirstGame()->GetName().GetBuffer(), "Startup");
        EXPECT_EQ(QelClient_IsStartupGameRunning(), 1);
        // The startup game learns of the main pack through its own variables. The plain path
        // arrives as a URI, and the null configuration argument arrives as the word "none".
        EXPECT_EQ(Variable(FirstGame(), "QelStartUpOptions.PackURI"), "file://" + main);
        EXPECT_EQ(Variable(FirstGame(), "QelStartUpOptions.ConfigURI"), "none");

        // Handing over as the startup game's launch would.
        QelClient_Start(nullptr, main.c_str(), nullptr);
        // The flag drops with the call itself, before a frame has replaced the startup game.
        EXPECT_EQ(QelClient_IsStartupGameRunning(), 0);
        RunFrames(1);
        ASSERT_NE(FirstGame(), nullptr);
        EXPECT_STREQ(FirstGame()->GetName().GetBuffer(), "Hello");
        EXPECT_EQ(QelClient_IsStartupGameRunning(), 0);
        // The startup game has been removed and not merely joined by the main one.
        EXPECT_EQ(pKernel->GetGameFactory()->GetGameCount(), 1u);
        QelClient_Shutdown();
    }
}

TEST_F(QelClientTest, TheWebPlayerNeedsAStartupPack)
{
    const std::string main = WriteGamePack("QelMain.kpk", "Hello", 1);
    Init();
    // Overrides the mode set by Init. With 0 a main pack alone is not loaded, and this is not
    // treated as a reason to quit either.
    QelClient_SetRunMode(0);
    QelClient_Start(nullptr, main.c_str(), nullptr);
    RunFrames(3);
    EXPECT_EQ(FirstGame(), nullptr);
    EXPECT_EQ(QelClient_IsQuitRequested(), 0);
}

TEST_F(QelClientTest, AMissingPackIsAQuitRequest)
{
    Init();
    QelClient_Start(nullptr, (oFolder / "Missing.kpk").c_str(), nullptr);
    // Stops at the first quit request and allows at most three frames for it, so a client that
    // never gives up fails the test instead of hanging it.
    for (int i = 0; i < 3 && !QelClient_IsQuitRequested(); ++i)
        QelClient_RunFrame();
    EXPECT_EQ(QelClient_IsQuitRequested(), 1);
    EXPECT_TRUE(Logged("file://" + (oFolder / "Missing.kpk") + " cannot be found"));
}

// The host's wake-up callback reaches the engine's connections: while it says the network is there a
// pack that cannot be fetched yet (its server's name does not resolve) is tried again; once it says
// the network is not, the download fails and the client stops.
TEST_F(QelClientTest, TheWakeUpCallbackDecidesWhetherAConnectionNotMadeIsTriedAgain)
{
    // The fields are atomic, so Ask may be called from another thread than the test's. The user
    // pointer leads a plain function back to this object, and bWithoutManager stays true once a
    // call has come without a manager.
    struct Probe
    {
        std::atomic<int> iAnswer{1};
        std::atomic<int> iCalls{0};
        std::atomic<bool> bWithoutManager{false};
        static int Ask(void* user, void* manager)
        {
            Probe& probe = *static_cast<Probe*>(user);
            ++probe.iCalls;
            probe.bWithoutManager = probe.bWithoutManager || !manager;
            return probe.iAnswer;
        }
    } probe;
    Init();
    QelClient_SetNetworkWakeUpCallback(&Probe::Ask, &probe);
    // Answers every lookup with "name not known", so the test needs no real name service and no
    // connection can be made.
    NameLookup::SetResolver([](const char*, const char*, const addrinfo*, addrinfo**) { return EAI_NONAME; });
    const std::string pack = "http://later.test:" + std::to_string(Testing::FreeLoopbackPort()) + "/QelMain.kpk";
    QelClient_Start(nullptr, pack.c_str(), nullptr);
    // Frames run until `done` holds.
    const auto runUntil = [](const std::function<bool()>& done) {
        // The condition is tested before each frame, so no further frame runs once it holds.
        return Testing::WaitUntil([&] {
            if (done())
                return true;
            QelClient_RunFrame();
            return false;
        });
    };
    // Three calls prove that the connection is tried again. A quit request ends the wait as well,
    // so that a client giving up too early fails at the next check instead of running into the
    // time limit.
    ASSERT_TRUE(runUntil([&] { return probe.iCalls >= 3 || QelClient_IsQuitRequested(); }));
    EXPECT_EQ(QelClient_IsQuitRequested(), 0);
    EXPECT_EQ(QelClient_IsWaitingForPack(), 1);
    // From here the host reports no network, so the next question ends the download and leads to
    // the quit request.
    probe.iAnswer = 0;
    EXPECT_TRUE(runUntil([] { return QelClient_IsQuitRequested() == 1; }));
    EXPECT_TRUE(Logged(pack + " cannot be downloaded"));
    EXPECT_FALSE(probe.bWithoutManager);
    // The resolver is shared by the process, so the real one has to be back before another test
    // looks up a name.
    NameLookup::SetResolver(nullptr);
}

// The host's URL opener sits behind the HTTP manager: a game's empty URL never reaches it, and a URL
// without a target comes with "_self".
TEST_F(QelClientTest, TheHostOpensOnlyURLsThatAreNotEmptyWithTheirTarget)
{
    // Static, so the lambda can reach it without a capture. It therefore survives a repeated run
    // of the test and has to be cleared first.
    static std::vector<std::string> opened;
    opened.clear();
    Init();
    QelClient_SetOpenURLCallback([](const char* url, const char* target, void* user) {
        // The user pointer is checked here as well: a wrong one adds "|no user" to the entry and
        // breaks the comparison below.
        opened.push_back(std::string(url) + "|" + target + (user == &opened ? "" : "|no user"));
    }, &opened);
    pKernel->GetHost().OpenURL(EngineCore::String(""), EngineCore::String("_blank"));
    pKernel->GetHost().OpenURL(EngineCore::String("https://example.org/"), EngineCore::String(""));
    pKernel->GetHost().OpenURL(EngineCore::String("https://example.org/b"), EngineCore::String("_blank"));
    // Three calls leave two entries: the empty URL was dropped, although it had a target.
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/|_self", "https://example.org/b|_blank"}));
}

TEST_F(QelClientTest, PauseAndResumeOnlyChangeWhatDiffers)
{
    const std::string main = WriteGamePack("QelMain.kpk", "Hello", 1);
    Init();
    QelClient_Start(nullptr, main.c_str(), nullptr);
    RunFrames(2);
    Game* game = FirstGame();
    ASSERT_NE(game, nullptr);
    // Resuming a game that is not paused must change nothing, just as the second Pause(1) below
    // must not stack: a single Pause(0) is enough to resume.
    QelClient_Pause(0);
    EXPECT_TRUE(game->IsRunning());
    EXPECT_FALSE(game->IsPaused());
    QelClient_Pause(1);
    EXPECT_TRUE(game->IsPaused());
    QelClient_Pause(1);
    EXPECT_TRUE(game->IsPaused());
    // Client frames go on during the pause, but the game's count stands still. After resuming, one
    // frame adds exactly one, so the paused frames are not caught up.
    const unsigned frames = QelClient_GetGameFrameCount();
    RunFrames(2);
    EXPECT_EQ(QelClient_GetGameFrameCount(), frames);
    EXPECT_EQ(QelClient_IsQuitRequested(), 0);
    QelClient_Pause(0);
    EXPECT_FALSE(game->IsPaused());
    RunFrames(1);
    EXPECT_EQ(QelClient_GetGameFrameCount(), frames + 1);
}

TEST_F(QelClientTest, EngineEventHandlersNeedANameAFunctionAndAFreeName)
{
    Init();
    // The kernel keeps only the record's address.
    alignas(16) static const char function[16] = {};
    EXPECT_EQ(QelClient_RegisterEngineEventHandler("", function), 0);
    EXPECT_EQ(QelClient_RegisterEngineEventHandler(nullptr, function), 0);
    // Registrations outlive the kernel's runs and so this test: each run of it takes a name of its own.
    static int run = 0;
    const std::string name = "onEngineEvent" + std::to_string(run++);
    // A refused registration must not use up the name, or the valid one on the next line would
    // fail.
    EXPECT_EQ(QelClient_RegisterEngineEventHandler(name.c_str(), nullptr), 0);
    EXPECT_EQ(QelClient_RegisterEngineEventHandler(name.c_str(), function), 1);
    EXPECT_EQ(static_cast<const void*>(pKernel->GetClientFunction(name.c_str())), static_cast<const void*>(function));
    // A name can be taken once only, even when the same function is given again.
    EXPECT_EQ(QelClient_RegisterEngineEventHandler(name.c_str(), function), 0);
}
// The log describes the machine it runs on, read by the test on its own.
TEST_F(QelClientTest, TheLogsMachineFactsAreTheHostsOwn)
{
    const Testing::HostFacts host;
    // Set before Init, because the lines compared below are logged while it runs. Display Settings
    // must show this size and not the 320 by 480 viewport that Init sets.
    EngineCore::System::SetScreenSize(64, 48);
    Init();
    std::vector<std::string> expected;
    // One line per processor, then four single lines: a host with two processors gives six in all.
    for (long i = 0; i < host.iProcessors; ++i)
        expected.push_back("Processor " + std::to_string(i) + " : " + host.sProcessor);
    expected.push_back("Processor Type : " + host.sProcessor);
    expected.push_back("Processor Speed : " + std::to_string(host.iProcessorMHz) + "MHz");
    expected.push_back("Display Settings : 64 x 48");
    expected.push_back("OSVersion : " + host.sOSName + " " + host.sOSRelease);
    std::vector<std::string> logged;
    // rfind with position 0 matches only at the start of the text, so lines that merely contain
    // these words are left out.
    for (const auto& line : EngineCore::Testing::LogRecorder::Lines())
        if (line.iCategory == 110 && (line.sText.rfind("Processor", 0) == 0 || line.sText.rfind("Display", 0) == 0 || line.sText.rfind("OSVersion", 0) == 0))
            logged.push_back(line.sText);
    // Comparing whole lists also catches a missing, extra or misplaced line.
    EXPECT_EQ(logged, expected);
    for (const char* phone : {"ARM1176JZF", "620MHz", "iPhone OS"})
        for (const std::string& line : logged)
            EXPECT_EQ(line.find(phone), std::string::npos) << line;
}

TEST_F(QelClientTest, InputReachesTheInputDevice)
{
    // Input that arrives before the engine exists is dropped; the touch call reports this by
    // returning 0.
    QelClient_OnMouseMove(1.0f, 2.0f);
    EXPECT_EQ(QelClient_OnMultiTouch(1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0), 0);
    Init();
    EngineCore::INPDevice* input = pKernel->GetINPDevice();
    ASSERT_NE(input, nullptr);

    QelClient_OnMouseMove(10.0f, 20.0f);
    QelClient_OnMouseButtonDown();
    // Events are held back until the device's Update, so the old position still counts here. One
    // Update then applies both the move and the button press.
    EXPECT_EQ(input->GetPointerPosition().x, 0.0f);
    input->Update();
    EXPECT_EQ(input->GetPointerPosition().x, 10.0f);
    EXPECT_EQ(input->GetPointerPosition().y, 20.0f);
    EXPECT_TRUE(input->IsMouseButtonDown(0));
    QelClient_OnMouseButtonUp();
    input->Update();
    EXPECT_FALSE(input->IsMouseButtonDown(0));

    QelClient_OnAcceleration(0.5f, -1.0f, 0.25f);
    // The sample was delivered before the joypads were set up and their sensors enabled, and it
    // must still be the one returned.
    input->PlatformInitJoypads();
    input->PlatformEnableJoypadMotionSensors(0, true);
    const EngineCore::Vector3 motion = input->GetJoypadMotionVector(0, 0);
    EXPECT_EQ(motion.x, 0.5f);
    EXPECT_EQ(motion.y, -1.0f);
    EXPECT_EQ(motion.z, 0.25f);

    // Every slot full, then only the third touch: it moves to the first slot and the others clear.
    EXPECT_EQ(QelClient_OnMultiTouch(1, 1, 1, 1, 1, 2, 2, 2, 1, 3, 3, 3, 1, 4, 4, 4, 1, 5, 5, 5), 5);
    EXPECT_EQ(input->GetTouch(4).iTapCount, 5);
    // Each group of four holds phase, tap count, x and y. Only the third has a tap count above 0,
    // so it alone is kept; the second shows that a phase of 2 is not enough when the tap count is
    // -1. The result is 5 all the same, so it does not tell how many touches were kept.
    EXPECT_EQ(QelClient_OnMultiTouch(0, 0, 1, 1, 2, -1, 2, 2, 3, 1, 30.0f, 40.0f, 0, 0, 4, 4, 0, 0, 5, 5), 5);
    const EngineCore::INPDevice::TouchState first = input->GetTouch(0);
    EXPECT_EQ(first.iPhase, 3);
    EXPECT_EQ(first.iTapCount, 1);
    EXPECT_EQ(first.fX, 30.0f);
    EXPECT_EQ(first.fY, 40.0f);
    // Slots 1 to 4 still held touches from the call before, so zeros here mean that they were
    // cleared. The slot is printed as int because a uint8 would be streamed as a character.
    for (uint8 slot = 1; slot < 5; ++slot)
    {
        const EngineCore::INPDevice::TouchState touch = input->GetTouch(slot);
        EXPECT_EQ(touch.iPhase, 0) << int(slot);
        EXPECT_EQ(touch.iTapCount, 0) << int(slot);
        EXPECT_EQ(touch.fX, 0.0f) << int(slot);
    }

    QelClient_OnKeyboardEvent('a', 0, 1);
    EXPECT_EQ(input->GetQueuedKeyboardEventCount(), 1u);

    // The answer follows the device's own switch and does not depend on touches having been
    // delivered: they were accepted above while it was still 0.
    EXPECT_EQ(QelClient_IsMultiTouchEnabled(), 0);
    input->PlatformEnableMultiTouch();
    EXPECT_EQ(QelClient_IsMultiTouchEnabled(), 1);
}
}
}
