#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Sound/AudioBackend_OpenAL.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "Platform/Shell/QelEngine_AppDelegate.h"
#include "Tests/Platform/Shell/ShellFixture.h"
#include "Tests/Support/BuiltPaths.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace Quorin::Testing
{
namespace
{
using Platform::HostEvent;

// The sample game through the shell, its keys and clicks scripted as the headless host's are.
class SampleInputTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        std::filesystem::copy_file(Quorin::Testing::BesideTestProgram(QUORIN_SAMPLE_PACK), oFolder / "QelMain.kpk");
        Platform::QelEngine_ViewLaunch launch;
        launch.sLibraryFolder = oFolder.Path().c_str();
        launch.sDocumentsFolder = oFolder.Path().c_str();
        launch.sCacheFolder = (oFolder / "Cache").c_str();
        launch.sMainPackURI = (oFolder / "QelMain.kpk").c_str();
        ASSERT_TRUE(oApplication.DidFinishLaunching(320, 480, Platform::QelEngine_ViewOptions(), launch, nullptr));
    }

    // Runs until the engine has run `frames` frames, the host delivering `events` before the first.
    void RunTo(uint32 frames, std::vector<HostEvent> events = {})
    {
        oHost.aEvents.assign(events.begin(), events.end());
        oApplication.Run(frames, false);
    }

    static HostEvent Key(uint8 code, bool down)
    {
        HostEvent event = Event(HostEvent::kKey);
        event.iKeyCode = code;
        event.bDown = down;
        return event;
    }

    // The user's lines and the walkers' answers to them.
    static std::vector<std::string> SteeringLines()
    {
        std::vector<std::string> lines;
        for (const EngineCore::Testing::LogLine& line : EngineCore::Testing::LogRecorder::Lines())
        {
            const bool mover = line.sText.rfind("Mover ", 0) == 0;
            if (line.sText.rfind("HelloUser ", 0) == 0 || (mover && (line.sText.find(" steered ") != std::string::npos || line.sText.find(" turns ") != std::string::npos)))
                lines.push_back(line.sText);
        }
        return lines;
    }

    Platform::QelEngine_AppDelegate oApplication{oHost};
};

TEST_F(SampleInputTest, TheArrowKeysAndAClickSteerTheFirstWalker)
{
    RunTo(10);
    EngineCore::Testing::LogRecorder::Clear();
    RunTo(11, {Key(33, true)});
    RunTo(12, {Key(33, false)});
    RunTo(13, {Key(30, true), Key(30, false)});
    RunTo(15, {Key(31, true)});
    HostEvent move = Event(HostEvent::kPointerMove, 160, 240);
    HostEvent click = Event(HostEvent::kPointerButton, 160, 240);
    click.bDown = true;
    RunTo(20, {move, click});
    RunTo(70);
    // Left turns it towards the edge it came from, up doubles its pace, down halves it again; the
    // press and release of one frame come a frame apart, and the click's release never comes.
    EXPECT_EQ(SteeringLines(), (std::vector<std::string>{"HelloUser steers 0x00000002 by key 33 at frame 8", "Mover 0x00000002 steered to pace -0.05 at frame 8",
                                                         "HelloUser steers 0x00000002 by key 30 at frame 10", "Mover 0x00000002 steered to pace -0.1 at frame 10",
                                                         "HelloUser steers 0x00000002 by key 31 at frame 11", "Mover 0x00000002 steered to pace -0.05 at frame 11",
                                                         "HelloUser turns 0x00000002 by a click at 0, 0 at frame 13", "Mover 0x00000002 turns at frame 13"}));
    // Unsteered, the red walker mirrors the blue one (x = -2 at frame 60).
    EXPECT_TRUE(Logged("Mover 0x00000002 at frame 60: x = -2.55"));
    EXPECT_TRUE(Logged("Mover 0x00000003 at frame 60: x = 2"));
}
// The HUD's button at the top right of the view (its centre at 240, 29 of 320 x 480 points): its click
// reaches the user's model through the button's action, and the walkers are left alone.
TEST_F(SampleInputTest, TheHUDsButtonCountsItsClicksInsteadOfTurningAWalker)
{
    RunTo(10);
    EXPECT_TRUE(Logged("Showing the HUD true"));
    EngineCore::Testing::LogRecorder::Clear();
    HostEvent move = Event(HostEvent::kPointerMove, 240, 29);
    HostEvent press = Event(HostEvent::kPointerButton, 240, 29);
    press.bDown = true;
    HostEvent release = press;
    release.bDown = false;
    RunTo(12, {move, press});
    RunTo(14, {release});
    RunTo(16, {press, release});
    RunTo(20);
    EXPECT_EQ(SteeringLines(), (std::vector<std::string>{"HelloUser hears the HUD's button, click 1 at frame 9",
                                                         "HelloUser hears the HUD's button, click 2 at frame 13"}));
}
// The sample heard: on the loopback output, which plays only as far as the test renders it, the HUD
// button's click sounds and nothing sounded before it.
class SampleSoundTest : public SampleInputTest
{
protected:
    void SetUp() override
    {
        EngineCore::AudioBackend_OpenAL::SetOutput(EngineCore::AudioBackend_OpenAL::Output::kLoopback);
        SampleInputTest::SetUp();
    }
    void TearDown() override
    {
        SampleInputTest::TearDown();
        EngineCore::AudioBackend_OpenAL::SetOutput(EngineCore::AudioBackend_OpenAL::Output::kSystem);
    }

    // The loudest sample of the next tenth of a second of output.
    static float RenderedPeak()
    {
        EngineCore::SNDDevice* device = EngineCore::Kernel::GetInstance()->GetSNDDevice();
        auto* backend = static_cast<EngineCore::AudioBackend_OpenAL*>(device->GetActiveBackend());
        std::vector<float> samples(EngineCore::AudioBackend_OpenAL::kLoopbackRate / 10);
        EXPECT_TRUE(backend->RenderLoopback(samples.data(), uint32(samples.size())));
        float peak = 0.0f;
        for (float sample : samples)
            peak = std::max(peak, std::fabs(sample));
        return peak;
    }
};

TEST_F(SampleSoundTest, TheHUDsButtonClicksAudibly)
{
    RunTo(10);
    ASSERT_TRUE(Logged("The HUD's sounds true"));
    EXPECT_EQ(RenderedPeak(), 0.0f);
    HostEvent move = Event(HostEvent::kPointerMove, 240, 29);
    HostEvent press = Event(HostEvent::kPointerButton, 240, 29);
    press.bDown = true;
    HostEvent release = press;
    release.bDown = false;
    RunTo(12, {move, press, release});
    RunTo(14);
    ASSERT_TRUE(Logged("HelloUser hears the HUD's button, click 1 at frame 9"));
    EXPECT_GT(RenderedPeak(), 0.1f);
}
}
}
