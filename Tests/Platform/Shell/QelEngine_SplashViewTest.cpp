/*
 * Tests the launch splash at three levels: through a whole application ticked by hand, through
 * splash views created directly on a folder, and through pixels read back from a headless host.
 * Time moves only where a test advances the fixture's clock, so alphas can be checked at exact
 * instants. Pictures are written to the fixture's folder before a splash is created from it, and
 * their widths show which file was picked.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "Platform/Headless/HeadlessGLHost.h"
#include "Platform/Shell/QelEngine_AppDelegate.h"
#include "Tests/Platform/Shell/ShellFixture.h"
#include "Tests/Support/LeakCheckPause.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/PNGFixtures.h"
#include "Tests/Support/PictureComparison.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace Quorin::Testing
{
namespace
{
using EngineCore::Testing::LogRecorder;
using Platform::QelEngine_AppDelegate;
using Platform::QelEngine_SplashView;

// The clock counts microseconds, so this is both the delay before the fade and half the fade's
// length.
constexpr int64_t kQuarterSecond = 250000;

class SplashViewTest : public ShellTest
{
protected:
    // The folder serves as bundle, library and documents at once, so a picture must be written
    // before this call to be found. The default height of 480 is not 568, which leaves Default.png
    // as the picture to pick.
    bool Launch(uint16 height = 480)
    {
        Platform::QelEngine_ViewLaunch launch;
        launch.sLibraryFolder = oFolder.Path().c_str();
        launch.sDocumentsFolder = oFolder.Path().c_str();
        launch.sCacheFolder = (oFolder / "Cache").c_str();
        launch.sMainPackURI = WriteGamePack("QelMain.kpk", "Hello", 1).c_str();
        launch.sBundleFolder = oFolder.Path().c_str();
        return oApplication.DidFinishLaunching(320, height, Platform::QelEngine_ViewOptions(), launch, nullptr);
    }

    // A picture of width x 1 pixels in the bundle: its width tells it apart.
    void WritePicture(const std::string& name, uint32 width) { oFolder.Write(name, WritePNG(width, 1, GradientPixels(width, 1))); }

    QelEngine_SplashView& Splash() { return oApplication.GetSplashView(); }

    // Built on the base fixture's host and, as a member of the derived class, destroyed before it.
    QelEngine_AppDelegate oApplication{oHost};
};

TEST_F(SplashViewTest, FadesAQuarterSecondAfterTheTickAtWhichTheGameHasRunTwoFramesAndIsGoneHalfASecondLater)
{
    WritePicture("Default.png", 4);
    EngineCore::Testing::RecordingGL::ProgramsBuild() = true;
    ASSERT_TRUE(Launch());
    ASSERT_TRUE(Splash().IsVisible());
    EXPECT_FLOAT_EQ(Splash().GetAlpha(), 1.0f);
    // Ticks until the game has counted two frames: the splash stays up and is drawn over each one.
    int ticks = 0;
    // The limit of 20 ticks keeps a game that never counts its frames from hanging the test; the
    // assertion after the loop tells the two ways out apart.
    while (QelEngine_GetGameFrameCount() < Platform::QelEngine_GLView::kSplashGameFrames && ticks++ < 20)
    {
        ASSERT_TRUE(Splash().IsVisible());
        const uint32 overlays = oHost.iOverlayCount;
        oApplication.GetView().DrawView();
        EXPECT_EQ(oHost.iOverlayCount, overlays + 1);
    }
    ASSERT_GE(QelEngine_GetGameFrameCount(), Platform::QelEngine_GLView::kSplashGameFrames);
    // From the moment hiding is requested the splash no longer counts as visible, yet it stays
    // shown until its fade has run out.
    EXPECT_FALSE(Splash().IsVisible());
    EXPECT_TRUE(Splash().IsShown());

    struct Step
    {
        int64_t iAdvance;
        float fAlpha;
    };
    // Advances add up. With t the time since the fade was requested, alpha is 1 - (t - 250000) /
    // 500000, held at 1 during the delay: t = 375000 gives 0.75, 500000 gives 0.5 and 750000 gives
    // 0.
    const Step steps[] = {{0, 1.0f},      {kQuarterSecond, 1.0f},       {kQuarterSecond / 2, 0.75f}, {kQuarterSecond / 2, 0.5f},
                          {kQuarterSecond - 5, 0.00001f}, {5, 0.0f}};
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.iAdvance);
        oClock.Advance(step.iAdvance);
        EXPECT_NEAR(Splash().GetAlpha(), step.fAlpha, 1e-5f);
        // A second request changes nothing: the fade started once.
        Splash().Hide();
        // Holds even at the last step, where alpha is 0: time passing does not remove the splash,
        // the next tick does.
        EXPECT_TRUE(Splash().IsShown());
    }
    // The tick after the fade takes the splash away; later ticks draw no more of it.
    oApplication.GetView().DrawView();
    EXPECT_FALSE(Splash().IsShown());
    const uint32 overlays = oHost.iOverlayCount;
    oApplication.GetView().DrawView();
    EXPECT_EQ(oHost.iOverlayCount, overlays);
}

TEST_F(SplashViewTest, PicksTheTallPictureForA568PointWindowAndFallsBackToDefault)
{
    struct Case
    {
        const char* sName;
        bool bTall;
        bool bDefault;
        bool bDamagedDefault;
        uint16 iHeight;
        uint32 iExpectedWidth; // 0: no splash
    };
    // Width 2 means the tall picture and 3 the default. The 569 row shows that the height must
    // match exactly, and the 480 row with only the tall picture that there is no fallback in that
    // direction.
    const Case cases[] = {
        {"tall window, both", true, true, false, 568, 2},
        {"other height, both", true, true, false, 480, 3},
        {"one point taller", true, true, false, 569, 3},
        {"tall window, default only", false, true, false, 568, 3},
        {"tall window, tall only", true, false, false, 568, 2},
        {"other height, tall only", true, false, false, 480, 0},
        {"none", false, false, false, 480, 0},
        {"damaged default", false, false, true, 480, 0},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.sName);
        // Clears what the case before left; removing a file that does not exist is no error here.
        std::filesystem::remove(oFolder / "Default-568h.png");
        std::filesystem::remove(oFolder / "Default.png");
        if (test.bTall)
            WritePicture("Default-568h.png", 2);
        if (test.bDefault)
            WritePicture("Default.png", 3);
        // Forty bytes keep the PNG signature and header (8 + 25 bytes) but break off inside the
        // next chunk.
        if (test.bDamagedDefault)
            oFolder.Write("Default.png", WritePNG(3, 1, GradientPixels(3, 1)).substr(0, 40));
        // Must exist before Create, so that a refusal logged there is recorded.
        LogRecorder log;
        QelEngine_SplashView splash;
        EXPECT_EQ(splash.Create(oFolder.Path().c_str(), test.iHeight), test.iExpectedWidth != 0);
        EXPECT_EQ(splash.IsVisible(), test.iExpectedWidth != 0);
        EXPECT_EQ(splash.GetPicture().GetWidth(), test.iExpectedWidth);
        EXPECT_EQ(LogRecorder::CountBeginningWith("PNG picture refused: "), test.bDamagedDefault ? 1u : 0u);
    }
    // Without a bundle folder there is nothing to look in.
    QelEngine_SplashView splash;
    EXPECT_FALSE(splash.Create("", 568));
}

// The splash drawn over a cleared frame of the headless host, against the blend worked out by hand,
// over an engine context of either version.
TEST_F(SplashViewTest, DrawsThePictureStretchedOverTheFrameAtItsAlpha)
{
    // Picture and frame have the same size, so each frame pixel matches exactly one picture pixel
    // and the expected value needs no filtering.
    constexpr uint32 kSide = 12;
    const std::vector<uint8_t> picture = GradientPixels(kSide, kSide);
    oFolder.Write("Default.png", WritePNG(kSide, kSide, picture));
    constexpr std::array<float, 4> kBackground = {0.2f, 0.4f, 0.6f, 1.0f};
    for (const bool forceGLES1 : {false, true})
    {
        SCOPED_TRACE(forceGLES1 ? "OpenGL ES 1.1 engine context" : "OpenGL ES 2.0 engine context");
        [[maybe_unused]] const EngineCore::Testing::LeakCheckPause pause;
        Platform::HeadlessGLHost host;
        ASSERT_TRUE(host.Create(kSide, kSide, forceGLES1));
        // The lambda captures nothing, so that it converts to a plain function pointer; the host
        // reaches it through the second argument.
        EngineCore::GL().Load([](const char* name, void* h) { return static_cast<Platform::HeadlessGLHost*>(h)->GetProcAddress(name); }, &host);
        QelEngine_SplashView splash;
        ASSERT_TRUE(splash.Create(oFolder.Path().c_str(), kSide));
        // Full alpha has to come first, since a fade once started does not go back.
        for (const float alpha : {1.0f, 0.5f})
        {
            SCOPED_TRACE(alpha);
            if (alpha < 1.0f)
            {
                splash.Hide();
                // Half a second is the quarter second of delay plus half of the fade: 1 - 250000 /
                // 500000 = 0.5.
                oClock.Advance(kQuarterSecond * 2);
            }
            const EngineCore::GFXGLFunctions& gl = EngineCore::GL();
            // Clearing on each pass keeps the second draw from blending over the first.
            gl.pfnClearColor(kBackground[0], kBackground[1], kBackground[2], kBackground[3]);
            gl.pfnClear(GL_COLOR_BUFFER_BIT);
            splash.Draw(host, kSide, kSide);
            // Drawing must leave the engine's own context current, as the pixels are read through
            // its functions next.
            ASSERT_EQ(host.GetCurrentContextAPI(), forceGLES1 ? 1u : 2u);
            std::vector<uint8_t> frame(kSide * kSide * 4), expected(frame.size());
            gl.pfnReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
            for (uint32 y = 0; y < kSide; ++y)
                for (uint32 x = 0; x < kSide; ++x)
                {
                    // Rows come back bottom first; the picture's first row is the top one.
                    const uint8_t* source = &picture[((kSide - 1 - y) * kSide + x) * 4];
                    const float a = source[3] / 255.0f * alpha;
                    for (uint32 c = 0; c < 4; ++c)
                    {
                        // The alpha channel is blended like the colours, with a as its source. An
                        // opaque white pixel at alpha 0.5 gives red 0.5 + 0.2 * 0.5 = 0.6, stored
                        // as 153, and alpha 0.5 * 0.5 + 0.5 = 0.75, stored as 191.
                        const float in = c < 3 ? source[c] / 255.0f : a;
                        expected[(y * kSide + x) * 4 + c] = uint8_t(std::lround(255.0f * (in * a + kBackground[c] * (1.0f - a))));
                    }
                }
            EngineCore::Testing::ExpectSamePixels(frame, expected, kSide);
        }
    }
}
}
}
