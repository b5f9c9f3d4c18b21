/*
 * Calls the shell's bridge functions as a host program would and checks what they change behind
 * them. A test that starts a client keeps one order: initialise it with its folders, hand it the
 * graphics host, start it with a pack, then run its frames from the test. The present flag and the
 * network answer can be read without a client. URL opener and name resolver are static settings,
 * which a test replaces and then clears so they don't reach later tests.
 */
#include "ClientCore/Network/NameLookup.h"
#include "EngineCore/QelX/AIVariable.h"
#include "Platform/Shell/URLOpener.h"
#include "Tests/Platform/Shell/ShellFixture.h"
#include "Tests/Support/FreePort.h"
#include "Tests/Support/PrivateBus.h"
#include "Tests/Support/ScriptedNetworkService.h"
#include "Tests/Support/WaitUntil.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <netdb.h>

namespace Quorin::Testing
{
namespace
{
QelX::AIVariable Number(float value)
{
    QelX::AIVariable variable;
    variable.iType = QelX::AIVariable::kTypeNumber;
    variable.fNumber = value;
    return variable;
}

// The value is stored as 1 or 0 beside its own type tag, and that tag is what tells false from the
// number 0 in the cases below.
QelX::AIVariable Boolean(bool value)
{
    QelX::AIVariable variable;
    variable.iType = QelX::AIVariable::kTypeBoolean;
    variable.iBoolean = value ? 1 : 0;
    return variable;
}

using BridgeTest = ShellTest;

// The table expects a change only for two arguments, a number whose integer part is 1 and then a
// boolean. So 1.7 counts as 1 and (1.7, false) turns presenting off, while the number 0 in place
// of false leaves it on.
TEST_F(BridgeTest, OnlyOneAndABooleanChangeThePresentFlag)
{
    struct Case
    {
        const char* pName;
        std::vector<QelX::AIVariable> aArguments;
        bool bStartPresent;
        bool bPresentAfter;
    };
    const Case cases[] = {
        {"(1, false) stops presenting", {Number(1), Boolean(false)}, true, false},
        {"(1, true) restores it", {Number(1), Boolean(true)}, false, true},
        {"(1.7, false): the integer part counts", {Number(1.7f), Boolean(false)}, true, false},
        {"(2, false) changes nothing", {Number(2), Boolean(false)}, true, true},
        {"(1, 0) changes nothing", {Number(1), Number(0)}, true, true},
        {"three arguments change nothing", {Number(1), Boolean(false), Boolean(false)}, true, true},
        {"one argument changes nothing", {Number(1)}, true, true},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pName);
        // The flag outlives a call, so each case first sets it with an accepted (1, boolean)
        // event; otherwise a result would depend on the case before.
        QelX::AIVariable start[2] = {Number(1), Boolean(test.bStartPresent)};
        QelEngine_OnEngineEvent(2, start, nullptr);
        EXPECT_EQ(QelEngine_OnEngineEvent(int(test.aArguments.size()), test.aArguments.data(), nullptr), 0);
        EXPECT_EQ(QelEngine_IsPresentEnabled(), test.bPresentAfter);
    }
}

// The start runs the application: a client left in another run mode still goes straight to its main pack.
TEST_F(BridgeTest, TheStartRunsTheClientAsTheApplication)
{
    const std::string main = WriteGamePack("QelMain.kpk", "Hello", 1);
    ASSERT_EQ(QelEngine_InitClient("unused", oFolder.Path().c_str(), (oFolder / "Cache").c_str()), 1);
    ASSERT_EQ(QelClient_SetGraphicsDeviceHost(&oHost), 1);
    QelClient_SetRunMode(0);
    EXPECT_EQ(QelEngine_StartClient(nullptr, main.c_str()), 1);
    EXPECT_TRUE(WaitUntil([] {
        QelEngine_RunClientFrame();
        return QelEngine_GetGameFrameCount() > 0;
    }));
}

TEST_F(BridgeTest, WhilePausedNoFrameAndNoPointerTouchKeyOrAccelerationReachesTheEngine)
{
    const std::string main = WriteGamePack("QelMain.kpk", "Hello", 1);
    ASSERT_EQ(QelEngine_InitClient("unused", oFolder.Path().c_str(), (oFolder / "Cache").c_str()), 1);
    ASSERT_EQ(QelClient_SetGraphicsDeviceHost(&oHost), 1);
    EXPECT_EQ(QelEngine_StartClient(nullptr, main.c_str()), 1);
    // The game can reach the host's client function, and its URLs the desktop's opener.
    EXPECT_NE(pKernel->GetClientFunction("onEngineEvent"), nullptr);
    const std::string record = oFolder / "opened";
    // This script takes the place of the desktop's opener and writes its first argument to a file,
    // which shows the exact URL passed on: the space must arrive as %20.
    const std::string opener = oFolder.Write("opener", "#!/bin/sh\nprintf '%s' \"$1\" > '" + record + "'\n");
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    Platform::URLOpener::SetProgram(opener.c_str());
    pKernel->GetHost().OpenURL(EngineCore::String("https://example.org/a b"), EngineCore::String("_blank"));
    Platform::URLOpener::SetProgram(nullptr);
    std::ifstream opened(record);
    std::string url;
    std::getline(opened, url);
    EXPECT_EQ(url, "https://example.org/a%20b");
    for (int i = 0; i < 3; ++i)
        QelEngine_RunClientFrame();
    const unsigned frames = QelEngine_GetGameFrameCount();
    ASSERT_GT(frames, 0u);
    EngineCore::INPDevice* input = Input();
    // Touch and motion are switched on before the pause, so that the zeros read during it come
    // from the pause and not from a disabled device.
    input->PlatformEnableMultiTouch();
    input->PlatformEnableJoypadMotionSensors(0, true);

    QelEngine_PauseClient(true);
    EXPECT_TRUE(QelEngine_IsClientPaused());
    EXPECT_TRUE(pKernel->GetGameFactory()->GetGameAt(0)->IsPaused());
    EXPECT_EQ(QelEngine_RunClientFrame(), 1);
    QelEngine_OnMouseMove(0.5f, 0.5f);
    QelEngine_OnMouseButtonDown();
    QelEngine_OnMouseButtonUp();
    QelEngine_OnAcceleration(1.0f, 0.0f, 0.0f);
    QelEngine_TouchSlot slots[kQelEngine_TouchSlots];
    slots[0] = {1, 1, 0.25f, 0.25f};
    QelEngine_OnMultiTouch(slots);
    QelEngine_OnKeyboardEvent('a', 0, true);
    EXPECT_EQ(input->GetQueuedMouseEventCount(), 0u);
    EXPECT_EQ(input->GetQueuedKeyboardEventCount(), 0u);
    EXPECT_EQ(input->GetTouch(0).iTapCount, 0);
    EXPECT_EQ(input->GetJoypadMotionVector(0, 0).x, 0.0f);
    // Queries still answer.
    EXPECT_EQ(QelEngine_IsMultiTouchEnabled(), 1);

    QelEngine_PauseClient(false);
    EXPECT_FALSE(pKernel->GetGameFactory()->GetGameAt(0)->IsPaused());
    QelEngine_OnMouseMove(0.5f, 0.5f);
    QelEngine_OnMultiTouch(slots);
    QelEngine_OnKeyboardEvent('a', 0, true);
    QelEngine_OnAcceleration(1.0f, 0.0f, 0.0f);
    // One event each, from after the pause: had the earlier move and key been held back instead of
    // dropped, they would be counted too. The queues are read before another frame gets a chance
    // to empty them.
    EXPECT_EQ(input->GetQueuedMouseEventCount(), 1u);
    EXPECT_EQ(input->GetQueuedKeyboardEventCount(), 1u);
    EXPECT_EQ(input->GetTouch(0).iTapCount, 1);
    EXPECT_EQ(input->GetJoypadMotionVector(0, 0).x, 1.0f);
    EXPECT_EQ(QelEngine_RunClientFrame(), 1);
    EXPECT_GT(QelEngine_GetGameFrameCount(), frames);
}
// The start sequence installs the network wake-up callback, which answers from the machine's network
// service: while it says the network is missing, a pack whose server's name does not resolve fails at
// once (not at its timeout); the answer follows the service's changes from tick to tick.
TEST_F(BridgeTest, TheNetworkWakeUpAnswersFromTheNetworkService)
{
    Platform::Testing::PrivateBus bus;
    if (!bus.IsUp())
        GTEST_SKIP() << "dbus-daemon cannot start here";
    Platform::Testing::ScriptedNetworkService service(bus.GetAddress(), 20, 1);
    ASSERT_TRUE(service.IsReady());
    // The answer starts at 1 although the service was set up with 20. QelEngine_ServeNetworkState
    // is what takes the state in, so the same query gives 0 only after it.
    EXPECT_EQ(QelEngine_WakeUpNetwork(), 1);
    QelEngine_ServeNetworkState();
    EXPECT_EQ(QelEngine_WakeUpNetwork(), 0);

    ASSERT_EQ(QelEngine_InitClient("unused", oFolder.Path().c_str(), (oFolder / "Cache").c_str()), 1);
    ASSERT_EQ(QelClient_SetGraphicsDeviceHost(&oHost), 1);
    // Each lookup fails at once with EAI_NONAME, so the result depends on no real name server and
    // the port in the URL is not reached.
    ClientCore::NameLookup::SetResolver([](const char*, const char*, const addrinfo*, addrinfo**) { return EAI_NONAME; });
    const std::string pack = "http://later.test:" + std::to_string(FreeLoopbackPort()) + "/QelMain.kpk";
    EXPECT_EQ(QelEngine_StartClient(nullptr, pack.c_str()), 1);
    // Ticks run until `done` holds.
    const auto runUntil = [](const std::function<bool()>& done) {
        // The condition is tested before each tick, so one that already holds runs no frame.
        // Within a tick the network state is served first, so the frame works with the newest
        // answer.
        return WaitUntil([&] {
            if (done())
                return true;
            QelEngine_ServeNetworkState();
            QelEngine_RunClientFrame();
            return false;
        });
    };
    // Ten seconds before its timeout would end it otherwise.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(runUntil([] { return QelEngine_IsQuitRequested() == 1; }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    EXPECT_TRUE(Logged(pack + " cannot be downloaded"));
    ClientCore::NameLookup::SetResolver(nullptr);

    service.Change(70, 4);
    // The change comes over the bus and may take some ticks to show, so the answer is polled, not
    // read once.
    EXPECT_TRUE(runUntil([] { return QelEngine_WakeUpNetwork() == 1; }));
    service.Change(30, 4);
    EXPECT_TRUE(runUntil([] { return QelEngine_WakeUpNetwork() == 0; }));
}
}
}
