/*
 * Checks how view options travel from a settings file in a folder to the drawable and the running
 * view. The first test reads files into QelEngine_ViewOptions without starting an engine. The
 * tests on the fixture hand options to a view, directly or through the application delegate, and
 * then compare what reached the host's surface, the engine's viewport, the recorded GL calls and
 * the log. The last two create a real headless drawable and ask GL itself for its sample count and
 * depth. Log, GL recorder, client and kernel are shared between views, so tests that make several
 * views clear the records and stop the client in between.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "Platform/Headless/HeadlessGLHost.h"
#include "Platform/Shell/QelEngine_AppDelegate.h"
#include "Platform/Shell/QelEngine_ViewOptions.h"
#include "Tests/Platform/Shell/ShellFixture.h"
#include "Tests/Support/LeakCheckPause.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/TempFolder.h"

#include <cmath>
#include <string>

namespace Quorin::Testing
{
namespace
{
using EngineCore::Testing::LogRecorder;
using EngineCore::Testing::RecordingGL;
using Platform::QelEngine_ViewOptions;

TEST(ViewOptionsTest, ReadsTheBundlesSettingsAsTheirKindsAndKeepsDefaultsForMissingKeys)
{
    struct Case
    {
        const char* sName;
        const char* sFile; // null: no file
        // The inverse of the key in the file: QelOptionForceGLES1=YES expects false here.
        bool bAllowGLES2;
        int32 iMovie;
        float fScale;
        int32 iSamples;
        bool bRetained;
        int iNative;
        // True where the scale is rejected: the read then logs one line and leaves fScale at its
        // default of 1.
        bool bScaleRefused;
    };
    // Numbers are read up to the first character that doesn't fit, so " 4x" gives 4 samples and "
    // 007" counts as a yes. The native orientations keep only their low byte: 300 - 256 = 44. A
    // key with other capitals or a missing letter is ignored, which leaves the defaults of the
    // first two rows.
    const Case cases[] = {
        {"no file", nullptr, true, 0, 1.0f, 0, true, 1, false},
        {"empty file", "", true, 0, 1.0f, 0, true, 1, false},
        {"every key",
         "QelOptionForceGLES1=YES\nQelOptionMoviePlayerOrientations=4\nQelOptionContentScaleFactor=2.5\nQelOptionMSAASamples=16\n"
         "QelOptionRetainedBacking=NO\nQelOptionNativeOrientations=5\n",
         false, 4, 2.5f, 16, false, 5, false},
        {"booleans as numbers", "QelOptionForceGLES1=1\nQelOptionRetainedBacking=0\n", false, 0, 1.0f, 0, false, 1, false},
        {"booleans by their first letter", "QelOptionForceGLES1=true\nQelOptionRetainedBacking=nope\n", false, 0, 1.0f, 0, false, 1, false},
        {"leading zeros and blanks", "QelOptionForceGLES1=  007\nQelOptionMSAASamples= 4x\n", false, 0, 1.0f, 4, true, 1, false},
        {"a no", "QelOptionForceGLES1=NO\n", true, 0, 1.0f, 0, true, 1, false},
        {"orientation past a byte", "QelOptionNativeOrientations=300\n", true, 0, 1.0f, 0, true, 44, false},
        {"zero scale", "QelOptionContentScaleFactor=0\n", true, 0, 1.0f, 0, true, 1, true},
        {"negative scale", "QelOptionContentScaleFactor=-2\n", true, 0, 1.0f, 0, true, 1, true},
        {"scale of no number", "QelOptionContentScaleFactor=big\n", true, 0, 1.0f, 0, true, 1, true},
        {"keys are exact", "qeloptionforcegles1=YES\nQelOptionMSAASample=4\n", true, 0, 1.0f, 0, true, 1, false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.sName);
        TempFolder folder;
        if (test.sFile)
            folder.Write(QelEngine_ViewOptions::kFileName, test.sFile);
        // A recorder for each case: three rows in succession expect exactly one refusal, so lines
        // from an earlier row must not be counted.
        LogRecorder log;
        QelEngine_ViewOptions options;
        options.Read(folder.Path().c_str());
        EXPECT_EQ(options.bAllowGLES2, test.bAllowGLES2);
        EXPECT_EQ(options.iMoviePlayerOrientations, test.iMovie);
        EXPECT_FLOAT_EQ(options.fContentScale, test.fScale);
        EXPECT_EQ(options.iMSAASamples, test.iSamples);
        EXPECT_EQ(options.bRetainedBacking, test.bRetained);
        EXPECT_EQ(int(options.iNativeOrientations), test.iNative);
        EXPECT_EQ(LogRecorder::CountBeginningWith("QelOptionContentScaleFactor "), test.bScaleRefused ? 1u : 0u);
    }
}

// Fixture for views over the inherited oHost. A test sets the host's backing size before the
// launch and afterwards reads from oHost.oSurface what the view asked for.
class ViewPlatformOptionsTest : public ShellTest
{
protected:
    bool Launch(const QelEngine_ViewOptions& options)
    {
        Platform::QelEngine_ViewLaunch launch;
        launch.sLibraryFolder = oFolder.Path().c_str();
        launch.sDocumentsFolder = oFolder.Path().c_str();
        launch.sCacheFolder = (oFolder / "Cache").c_str();
        launch.sMainPackURI = WriteGamePack("QelMain.kpk", "Hello", 1).c_str();
        return oApplication.DidFinishLaunching(320, 480, options, launch, nullptr);
    }

    // One view of many in a test: the client it started goes with it.
    void StopClient()
    {
        // The client is shut down before the kernel. Tests with several views call this while the
        // old view still exists, so the next InitWithFrame finds both stopped.
        QelClient_Shutdown();
        pKernel->Shutdown();
    }

    Platform::QelEngine_AppDelegate oApplication{oHost};
};

TEST_F(ViewPlatformOptionsTest, TheDrawableIsAskedForTheSamplesAndScaleAndTheCappedCountReplacesTheOption)
{
    struct Case
    {
        int32 iAsked;
        // What the view requests from the host. Requests of 1 or less become 0, so -3 does not
        // wrap to a huge unsigned count.
        uint32 iHostSamples;
        // What the view reports once it is running: 16 is passed to the host unchanged, but the
        // view then answers 4.
        uint32 iViewSamples;
    };
    // The machine has at most 4.
    const Case cases[] = {{0, 0, 0}, {1, 0, 0}, {-3, 0, 0}, {2, 2, 2}, {4, 4, 4}, {16, 16, 4}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.iAsked);
        QelEngine_ViewOptions options;
        options.iMSAASamples = test.iAsked;
        options.fContentScale = 3.0f;
        options.bRetainedBacking = false;
        Platform::QelEngine_GLView view(oHost);
        ASSERT_TRUE(view.InitWithFrame(320, 480, options, Platform::QelEngine_ViewLaunch()));
        EXPECT_EQ(oHost.oSurface.iSamples, test.iHostSamples);
        EXPECT_FLOAT_EQ(oHost.oSurface.fContentScale, 3.0f);
        EXPECT_FALSE(oHost.oSurface.bRetainedBacking);
        EXPECT_EQ(view.GetMSAASamples(), test.iViewSamples);
        StopClient();
    }
}

TEST_F(ViewPlatformOptionsTest, TheContentScaleIsTheDrawablesPixelsPerPointAndTheEngineViewportItsPixels)
{
    // The backing size has to be set before the launch, which derives the scale from it: 640
    // pixels / 320 points = 2.
    oHost.iBackingWidth = 640;
    oHost.iBackingHeight = 960;
    ASSERT_TRUE(Launch(QelEngine_ViewOptions()));
    EXPECT_FLOAT_EQ(oApplication.GetView().GetContentScale(), 2.0f);
    EXPECT_EQ(QelEngine_ViewportWidth, 640);
    EXPECT_EQ(QelEngine_ViewportHeight, 960);
    // A point of the view is still a point: its middle is the middle.
    float x = 0.0f, y = 0.0f;
    // The input is in points, and the middle of the view maps to the origin. Dividing by the 640
    // pixels instead would put 160 at a quarter of the width.
    oApplication.GetView().ToDeviceCoordinates(160.0f, 240.0f, x, y);
    EXPECT_FLOAT_EQ(x, 0.0f);
    EXPECT_FLOAT_EQ(y, 0.0f);
}

TEST_F(ViewPlatformOptionsTest, EachFrameDiscardsTheDrawablesDepthWhereTheContextCan)
{
    for (const bool extension : {false, true})
    {
        SCOPED_TRACE(extension);
        // The extension string is in place before the view is initialised, and the call record is
        // cleared after that, so only the calls made by DrawView count.
        RecordingGL::Strings()[GL_EXTENSIONS] = extension ? "GL_OES_rgb8_rgba8 GL_EXT_discard_framebuffer" : "GL_OES_rgb8_rgba8";
        Platform::QelEngine_GLView view(oHost);
        ASSERT_TRUE(view.InitWithFrame(320, 480, QelEngine_ViewOptions(), Platform::QelEngine_ViewLaunch()));
        RecordingGL::Calls().clear();
        view.DrawView();
        // One attachment is expected, named GL_DEPTH_EXT, which is the name for the depth of the
        // default framebuffer; framebuffer objects use attachment names instead.
        const std::vector<std::string> expected = {RecordingGL::Call("glDiscardFramebufferEXT", GL_FRAMEBUFFER, 1, GL_DEPTH_EXT)};
        EXPECT_EQ(RecordingGL::CallsOf("glDiscardFramebufferEXT"), extension ? expected : std::vector<std::string>());
        // Not while the engine has a framebuffer of its own bound.
        RecordingGL::Integers()[GL_FRAMEBUFFER_BINDING] = {7};
        RecordingGL::Calls().clear();
        view.DrawView();
        EXPECT_TRUE(RecordingGL::CallsOf("glDiscardFramebufferEXT").empty());
        // Removed again so that the next round draws with no such binding.
        RecordingGL::Integers().erase(GL_FRAMEBUFFER_BINDING);
        StopClient();
    }
}

TEST_F(ViewPlatformOptionsTest, OrientationsHaveNoMeaningOnADesktopAndSaySoOnce)
{
    // Both values differ from the defaults, 1 and 0, and both must appear in a single log line.
    QelEngine_ViewOptions options;
    options.iNativeOrientations = 4;
    options.iMoviePlayerOrientations = 2;
    ASSERT_TRUE(Launch(options));
    EXPECT_EQ(LogRecorder::CountBeginningWith("QelOptionNativeOrientations 4, QelOptionMoviePlayerOrientations 2: the view does not turn"), 1u);
    oApplication.WillTerminate();
    StopClient();
    // The defaults say nothing.
    Platform::QelEngine_GLView view(oHost);
    // Drops the line logged by the first launch, which would otherwise spoil the count of zero
    // below.
    LogRecorder::Clear();
    ASSERT_TRUE(view.InitWithFrame(320, 480, QelEngine_ViewOptions(), Platform::QelEngine_ViewLaunch()));
    EXPECT_EQ(LogRecorder::CountBeginningWith("QelOptionNativeOrientations"), 0u);
}

// The headless host's drawable: multisampled when asked (or drawing without, saying so, where the
// display has no such surface), and as many pixels per point as the content scale capped by the screen.
TEST(HeadlessSurfaceOptionsTest, MultisamplingAndContentScaleShapeThePbuffer)
{
    // Works by its lifetime alone: declared outside the loop, it is released only after the last
    // host is gone.
    [[maybe_unused]] const EngineCore::Testing::LeakCheckPause pause;
    struct Case
    {
        uint32 iSamples;
        float fContentScale;
        float fScreenScale;
        uint32 iWidth;
        uint32 iHeight;
    };
    // The size is 20 x 10 points times the smaller of the two scales: content 4 on a screen of 2
    // gives 40 x 20, while content 0.5 stays below the screen's 2 and gives 10 x 5.
    const Case cases[] = {{4, 1.0f, 1.0f, 20, 10}, {64, 2.0f, 1.0f, 20, 10}, {0, 4.0f, 2.0f, 40, 20}, {1, 0.5f, 2.0f, 10, 5}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(std::to_string(test.iSamples) + " samples, scale " + std::to_string(test.fContentScale));
        LogRecorder log;
        Platform::HeadlessGLHost host;
        Platform::HostSurfaceOptions surface;
        surface.iSamples = test.iSamples;
        surface.fContentScale = test.fContentScale;
        // Screen scale and surface options come before Create, which shapes the drawable from
        // them.
        host.SetScreenScale(test.fScreenScale);
        host.SetSurfaceOptions(surface);
        ASSERT_TRUE(host.Create(20, 10, false));
        uint32 width = 0, height = 0;
        host.GetBackingSize(width, height);
        EXPECT_EQ(width, test.iWidth);
        EXPECT_EQ(height, test.iHeight);
        // The GL function table is shared, so it is loaded again from each new host once that host
        // has been created. The lambda captures nothing and gets the host through the void
        // pointer.
        EngineCore::GL().Load([](const char* name, void* h) { return static_cast<Platform::HeadlessGLHost*>(h)->GetProcAddress(name); }, &host);
        // Starts at -1 so that a query that writes nothing cannot pass for a count of 0.
        GLint samples = -1;
        EngineCore::GL().pfnGetIntegerv(GL_SAMPLES, &samples);
        EXPECT_EQ(uint32(samples), host.GetSamples());
        const bool fellBack = LogRecorder::CountBeginningWith("Headless GL host: ") != 0;
        // Either outcome is accepted, since it depends on the display: a logged fallback with 0
        // samples, or no message and a count from 2 up to the number asked. Requests of 0 and 1
        // both mean no multisampling.
        if (test.iSamples > 1)
            EXPECT_TRUE(fellBack ? host.GetSamples() == 0 : host.GetSamples() > 1 && host.GetSamples() <= test.iSamples);
        else
            EXPECT_EQ(host.GetSamples(), 0u);
    }
}
// An OpenGL ES 1.1 drawable has 16-bit depth; an OpenGL ES 2.0 one 24.
TEST(HeadlessSurfaceOptionsTest, AnES1DrawableHasSixteenBitDepth)
{
    [[maybe_unused]] const EngineCore::Testing::LeakCheckPause pause;
    // The flag is passed as Create's last argument, and the depth is what GL must then report for
    // that context.
    for (const auto& [forceGLES1, depth] : {std::pair{true, 16}, {false, 24}})
    {
        SCOPED_TRACE(forceGLES1 ? "ES 1.1" : "ES 2.0");
        Platform::HeadlessGLHost host;
        ASSERT_TRUE(host.Create(16, 16, forceGLES1));
        EngineCore::GL().Load([](const char* name, void* h) { return static_cast<Platform::HeadlessGLHost*>(h)->GetProcAddress(name); }, &host);
        GLint bits = -1;
        EngineCore::GL().pfnGetIntegerv(GL_DEPTH_BITS, &bits);
        EXPECT_EQ(bits, depth);
    }
}
}
}
