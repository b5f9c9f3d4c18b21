/*
 * Checks the start, drawing state, frame cycle and shutdown of a GFXDevice by running it on a GL
 * that records each call as text. The tests first set what the driver and host report, then start
 * the device, empty the call list, do one thing and compare the recorded calls, log lines or
 * capabilities with what is expected. Driver texts, integers, calls and log lines are reached
 * through static functions, as is the current context, so the tests share them and have to reset
 * or clear them at the right moment. The driver's answers must be in place before Init, which is
 * when the capabilities are worked out from them.
 */
#include "EngineCore/LowLevel/Foundation/Math.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/RecordingGL.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogLine;
using Testing::LogRecorder;
using Testing::RecordingGL;
using Testing::RecordingGLHost;

// Width and height differ from each other and from the host's 320 x 480 screen, so a swapped pair
// or a size taken from the wrong place shows up in the expected numbers.
constexpr uint16 kWidth = 64;
constexpr uint16 kHeight = 32;

// What applying a reset context of the whole target sends on OpenGL ES 2.0 with a stencil surface.
// Once a viewport was set up the context knows the target's size, and a scissor over all of it is
// no test; before, it tests.
std::vector<std::string> ResetApplyCalls(bool targetKnown)
{
    // The viewport comes first in both cases; only the scissor part that follows depends on
    // targetKnown.
    std::vector<std::string> calls = {RecordingGL::Call("glViewport", 0, 0, kWidth, kHeight)};
    if (targetKnown)
        calls.push_back(RecordingGL::Call("glDisable", GL_SCISSOR_TEST));
    else
        calls.insert(calls.end(), {RecordingGL::Call("glScissor", 0, 0, kWidth, kHeight), RecordingGL::Call("glEnable", GL_SCISSOR_TEST)});
    // The tests compare whole call lists with ==, so the order here is part of the expectation. A
    // state added to the context's apply step has to be added here at the same place, or every
    // test that uses this list fails.
    const std::vector<std::string> states = {RecordingGL::Call("glDisable", GL_BLEND),
                                             RecordingGL::Call("glBlendFunc", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA),
                                             RecordingGL::Call("glColorMask", 1, 1, 1, 1),
                                             RecordingGL::Call("glDisable", GL_CULL_FACE),
                                             RecordingGL::Call("glCullFace", GL_BACK),
                                             RecordingGL::Call("glDisable", GL_DEPTH_TEST),
                                             RecordingGL::Call("glDepthFunc", GL_LEQUAL),
                                             RecordingGL::Call("glDepthMask", 0),
                                             RecordingGL::Call("glDisable", GL_POLYGON_OFFSET_FILL),
                                             RecordingGL::Call("glPolygonOffset", 0.0f, 0.0f),
                                             RecordingGL::Call("glDisable", GL_STENCIL_TEST),
                                             RecordingGL::Call("glStencilMask", ~0u),
                                             RecordingGL::Call("glStencilFunc", GL_ALWAYS, 0, ~0u),
                                             RecordingGL::Call("glStencilOp", GL_KEEP, GL_KEEP, GL_KEEP)};
    calls.insert(calls.end(), states.begin(), states.end());
    return calls;
}

// Gives each test a host and a device that is not yet started, so a test can still change the
// context API, the driver texts or the integers before it calls Init or Start.
class GFXDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The recorder's state is static and would carry over from the test before. The reset has
        // to come ahead of any text or integer a test sets, since it would wipe them.
        RecordingGL::Reset();
        // Init fails on a device that has no host, so the host is handed over here for each test.
        oDevice.SetHost(&oHost);
    }

    // Starts on whatever API oHost reports at that moment, which is OpenGL ES 2.0 unless the test
    // changed it. The result is returned, not asserted, because one test expects the failure.
    bool Init() { return oDevice.Init({.iWidth = kWidth, .iHeight = kHeight}); }

    // Starts `device` on a current context of `api`.
    bool Start(GFXDevice& device, uint32 api)
    {
        // The API is written into the fixture's shared host and stays there after the call, so a
        // later Init() on the fixture's device sees it too.
        device.SetHost(&oHost);
        oHost.iContextAPI = api;
        return device.Init({.iWidth = kWidth, .iHeight = kHeight});
    }

    // The driver's texts; null leaves one as it is.
    static void SetDriver(const char* vendor, const char* renderer, const char* version, const char* extensions)
    {
        const std::pair<GLenum, const char*> texts[] = {{GL_VENDOR, vendor}, {GL_RENDERER, renderer}, {GL_VERSION, version}, {GL_EXTENSIONS, extensions}};
        for (const auto& [name, text] : texts)
            if (text)
                RecordingGL::Strings()[name] = text;
    }

    // Starts the fixture's device on a driver whose texts are those given.
    const GFXDeviceCaps& InitWith(uint32 api, const char* version, const char* extensions)
    {
        // The texts must be set before the start, because the device derives its capabilities from
        // them while it initializes. The vendor and renderer are passed as null and keep their
        // recorded values.
        SetDriver(nullptr, nullptr, version, extensions);
        // EXPECT is used because a gtest ASSERT can stand only in a function returning void. A
        // failed start is therefore reported, but the caller still goes on with the capabilities.
        EXPECT_TRUE(Start(oDevice, api));
        // The reference points into oDevice, so it stays usable as long as the fixture does and
        // shows later changes to the capabilities.
        return oDevice.GetCaps();
    }

    // Whether `expected` appear in the log in this order, other lines between them allowed.
    static bool LoggedInOrder(const std::vector<LogLine>& expected)
    {
        // The search position only moves forward. With a log of A, X, B the expectation {A, B}
        // holds, while {B, A} fails: B is found last and nothing is left in which to find A. An
        // empty expectation holds for any log.
        const std::vector<LogLine>& lines = LogRecorder::Lines();
        auto at = lines.begin();
        for (const LogLine& line : expected)
        {
            // The search resumes where the last match ended, which is what enforces the order;
            // starting from the beginning each time would accept the lines in any order.
            at = std::find(at, lines.end(), line);
            if (at == lines.end())
                return false;
            // Stepping past the match means a line expected twice has to be logged twice.
            ++at;
        }
        return true;
    }

    // The host is declared before the device because members are destroyed in reverse order: the
    // device, which was given a pointer to the host, goes first.
    RecordingGLHost oHost;
    GFXDevice oDevice;
};

TEST_F(GFXDeviceTest, WithoutACurrentContextNoBackEndIsChosen)
{
    oHost.iContextAPI = GFXDeviceHost::kContextAPINone;
    LogRecorder log;
    EXPECT_FALSE(Init());
    EXPECT_FALSE(oDevice.IsInitialized());
    EXPECT_EQ(oDevice.GetBackendType(), GFXDevice::kBackendNone);
    EXPECT_EQ(oDevice.GetMainRenderTarget(), nullptr);
    // The warning has to be the last line, so nothing more is logged once no back end was found.
    EXPECT_EQ(LogRecorder::Lines().back(), (LogLine{'W', 2, "Could not find a suitable 3D driver"}));
    EXPECT_EQ(LogRecorder::CountBeginningWith("Creating 3D window..."), 0u);

    // Having no host at all fails in the same way as a host that reports no context.
    GFXDevice withoutHost;
    EXPECT_FALSE(withoutHost.Init({.iWidth = kWidth, .iHeight = kHeight}));

    // A device shut down keeps naming the back end it ran, but starting again without a context
    // chooses none.
    ASSERT_TRUE(Start(oDevice, GFXDeviceHost::kContextAPIGLES2));
    ASSERT_TRUE(oDevice.Shutdown());
    EXPECT_EQ(oDevice.GetBackendType(), GFXDevice::kBackendGLES2);
    // The successful start above may have logged the window line too, so the log is emptied to
    // make the two counts below speak of the failing start alone.
    LogRecorder::Clear();
    EXPECT_FALSE(Start(oDevice, GFXDeviceHost::kContextAPINone));
    EXPECT_FALSE(oDevice.IsInitialized());
    EXPECT_EQ(oDevice.GetBackendType(), GFXDevice::kBackendNone);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Could not find a suitable 3D driver"), 1u);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Creating 3D window..."), 0u);
}

TEST_F(GFXDeviceTest, TheCurrentContextChoosesTheBackEnd)
{
    // The version is the major number times ten plus the minor, so 2.0 is 20 and 1.1 is 11. iHints
    // is the number of glHint calls expected during the start: four on the fixed-function back end
    // and none on the other.
    struct Case
    {
        uint32 iAPI;
        uint8 iBackend;
        uint32 iAPIVersion;
        bool bFixedFunction;
        size_t iHints;
    };
    const Case cases[] = {{GFXDeviceHost::kContextAPIGLES2, GFXDevice::kBackendGLES2, 20, false, 0},
                          {GFXDeviceHost::kContextAPIGLES1, GFXDevice::kBackendGLES, 11, true, 4}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.iAPI);
        // Without a reset in each round, the glHint count would also include the calls of the
        // device from the round before.
        RecordingGL::Reset();
        GFXDevice device;
        ASSERT_TRUE(Start(device, test.iAPI));
        EXPECT_EQ(device.GetBackendType(), test.iBackend);
        // This is the static getter of the context class, so it has to follow the device started
        // last, not the one of the previous round.
        EXPECT_EQ(GFXDeviceContext::GetBackendType(), test.iBackend);
        EXPECT_EQ(device.GetCaps().iCapsFilled, 1u);
        EXPECT_EQ(device.GetCaps().iAPIVersion, test.iAPIVersion);
        EXPECT_EQ(device.GetCaps().bFixedFunctionPipeline, test.bFixedFunction);
        EXPECT_EQ(device.GetCaps().bVertexPrograms, !test.bFixedFunction);
        // Both program switches follow the back end: on where vertex programs exist, off on the
        // fixed-function pipeline.
        EXPECT_EQ(device.IsProgramSwitchOn(0), !test.bFixedFunction);
        EXPECT_EQ(device.IsProgramSwitchOn(1), !test.bFixedFunction);
        EXPECT_EQ(RecordingGL::CallsOf("glHint").size(), test.iHints);
        ASSERT_NE(device.GetMainRenderTarget(), nullptr);
        EXPECT_EQ(device.GetCurrentRenderTarget(), device.GetMainRenderTarget());
        EXPECT_EQ(device.GetMainRenderTarget()->GetSurfaceWidth(), kWidth);
        // Starting a device also makes the context of its main target the current one, without a
        // call to SetCurrentRenderTarget.
        EXPECT_EQ(GFXDeviceContext::GetCurrent(), device.GetMainRenderTarget()->GetContext());
        // A second start changes nothing.
        RecordingGL::Calls().clear();
        // A different size is passed on purpose. The call still reports success, yet it sends
        // nothing to GL, so the 1 x 1 request is ignored while the device runs.
        EXPECT_TRUE(device.Init({.iWidth = 1, .iHeight = 1}));
        EXPECT_TRUE(RecordingGL::Calls().empty());
    }
}

TEST_F(GFXDeviceTest, StartingLogsTheBuildTheDisplayAndTheDriver)
{
    // This scale is what leads to the 326 ppi expected in the log and from GetDisplayPPI. It has
    // to be set before Init.
    oHost.fScreenScale = 2.0f;
    LogRecorder log;
    ASSERT_TRUE(Init());
    const std::string dashes(44, '-');
    // These are chosen lines and not the whole log, as LoggedInOrder lets others stand between
    // them. The expected size of 8 for uintptr ties the test to a 64-bit build.
    const std::vector<LogLine> expected = {{'M', 2, dashes},
                                           {'M', 2, "Size of uint64  : 8"},
                                           {'M', 2, "Size of uintptr : 8"},
                                           // The support lines agree with what the core runtime detected.
                                           {'M', 2, std::string("Support SSE     : ") + (Math::HasSSE() ? "1" : "0")},
                                           {'M', 2, std::string("Support NEON    : ") + (Math::HasNEON() ? "1" : "0")},
                                           {'M', 2, "Primary display adapter : Recorder"},
                                           {'M', 2, "Current display mode : 320 x 480 (326 ppi)"},
                                           {'M', 2, "Desired display mode : 64 x 32"},
                                           {'M', 2, "Desired multisampling taps : 0"},
                                           {'M', 2, "Valid display modes :"},
                                           {'M', 2, "00) 320 x 480"},
                                           {'M', 2, "Detecting best 3D driver..."},
                                           {'M', 2, "Creating 3D window..."},
                                           {'M', 2, "Window created : 64x32"},
                                           {'M', 2, "Surface R bits : 8"},
                                           {'M', 2, "Surface S bits : 8"},
                                           {'M', 2, "GPU Vendor : Recorder"},
                                           {'M', 2, "GPU Device : Recording GL"},
                                           {'M', 2, "GPU Driver : OpenGL ES 2.0 Recorder"},
                                           {'M', 2, "GPU Language : OpenGL ES GLSL ES 1.00"},
                                           {'M', 2, "GPU Max Texture Units............... : 8"},
                                           {'M', 2, "GPU Max Texture Size................ : 2048"},
                                           {'M', 2, "GPU Max Line Width.................. : 8.00"},
                                           {'M', 2, "GPU Max Shader Varying Vectors...... : 15"},
                                           {'M', 2, "GLES2 Extensions :"},
                                           {'M', 2, "Graphic device initialized !"}};
    EXPECT_TRUE(LoggedInOrder(expected));
    EXPECT_EQ(oDevice.GetDisplayPPI(), 326u);
    ASSERT_EQ(oDevice.GetDisplayModes().GetCount(), 1u);
    EXPECT_EQ(oDevice.GetDisplayModes()[0].iWidth, 320u);
}

// The drawable was made before the client chose: the device says what it asked and what it got.
TEST_F(GFXDeviceTest, StartingLogsTheMultisamplingAndRendererAskedAndGranted)
{
    // bShort marks the cases where the drawable has fewer taps than were asked for, such as 4
    // asked and 2 given, and where a warning is therefore due.
    struct Case
    {
        uint32 iAsked;
        GLint iDrawable;
        bool bShort;
    };
    for (const Case c : {Case{0, 0, false}, Case{4, 4, false}, Case{4, 2, true}, Case{2, 0, true}})
    {
        SCOPED_TRACE(c.iAsked);
        GFXDevice device;
        device.SetHost(&oHost);
        // There is no reset in this loop; each round overwrites the one integer it depends on. It
        // must be set before Init, which reads it to report the granted taps.
        RecordingGL::Integers()[GL_SAMPLES] = {c.iDrawable};
        LogRecorder log;
        // The reduced renderer is asked for in every case, yet the granted line expected below
        // names the full one, so the request is logged but not granted.
        ASSERT_TRUE(device.Init({.iWidth = kWidth, .iHeight = kHeight, .iMultisampleTaps = c.iAsked, .bReducedRenderer = true}));
        const std::string asked = std::to_string(c.iAsked), granted = std::to_string(c.iDrawable);
        std::vector<LogLine> expected = {{'M', 2, "Desired multisampling taps : " + asked},
                                         {'M', 2, "Desired renderer : post-render off 0, reduced 1, minimal 0, experimental 0"},
                                         {'M', 2, "Window created : 64x32"},
                                         {'M', 2, "Granted multisampling taps : " + granted}};
        // The warning stands between the granted taps and the granted renderer. For 4 asked and 2
        // given it reads "The drawable has 2 multisampling taps of the 4 desired".
        if (c.bShort)
            expected.push_back({'W', 2, "The drawable has " + granted + " multisampling taps of the " + asked + " desired"});
        expected.push_back({'M', 2, "Granted renderer : full, with post-render"});
        EXPECT_TRUE(LoggedInOrder(expected));
        // LoggedInOrder passes over extra lines, so a warning given when the taps do match would
        // slip through it; counting the warnings catches that.
        EXPECT_EQ(LogRecorder::Warnings().size(), c.bShort ? 1u : 0u);
    }
}

TEST_F(GFXDeviceTest, VendorsAndRenderersSetTheirCapabilities)
{
    // Each row pairs a driver's texts with the capabilities they must lead to. The expected
    // renderer name is also compared with sGPUDevice, so it has to arrive there unchanged.
    struct Case
    {
        const char* pVendor;
        const char* pRenderer;
        const char* pExtensions;
        uint32 iVendorCode;
        uint32 iTextureUnits;
        bool bDynamicBuffers;
        float fDepthBias;
        bool bTegra;
    };
    // The NVIDIA rows show that the vendor, the Tegra flag and the depth bias are separate
    // decisions. "NVIDIA Tegra 3" keeps the bias of 0.005 but does not count as bTegra, while the
    // "NVIDIA AP" row, which also lists GL_OES_depth_texture, is bTegra with 0.001. The Mali row
    // expects 4 texture units where the others expect 8.
    const Case cases[] = {{"Qualcomm", "Adreno", "", 2, 8, false, 0.001f, false},
                          {"ARM", "Mali-400 MP", "", 14, 4, false, 0.001f, false},
                          {"NVIDIA Corporation", "NVIDIA Tegra", "", 7, 8, true, 0.005f, true},
                          {"NVIDIA Corporation", "NVIDIA AP", "GL_OES_depth_texture", 7, 8, true, 0.001f, true},
                          {"NVIDIA Corporation", "NVIDIA Tegra 3", "", 7, 8, true, 0.005f, false},
                          {"Broadcom", "VideoCore IV", "", 13, 8, true, 0.001f, false},
                          {"Imagination Technologies", "PowerVR SGX 543", "", 10, 8, false, 0.001f, false}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pRenderer);
        RecordingGL::Reset();
        // The texts go in after the reset, which would drop them, and before the start, which
        // reads them. The version stays as the reset left it.
        SetDriver(test.pVendor, test.pRenderer, nullptr, test.pExtensions);
        GFXDevice device;
        ASSERT_TRUE(Start(device, GFXDeviceHost::kContextAPIGLES2));
        const GFXDeviceCaps& caps = device.GetCaps();
        EXPECT_EQ(caps.iGPUVendor, test.iVendorCode);
        EXPECT_EQ(caps.iMaxTextureUnits, test.iTextureUnits);
        EXPECT_EQ(caps.iMaxTextureImageUnits, test.iTextureUnits);
        EXPECT_EQ(caps.bDynamicVertexBuffers, test.bDynamicBuffers);
        EXPECT_EQ(caps.bDynamicIndexBuffers, test.bDynamicBuffers);
        EXPECT_FLOAT_EQ(caps.fDepthBias, test.fDepthBias);
        EXPECT_EQ(caps.bTegraGPU, test.bTegra);
        // This flag and the next are derived from the vendor code: 7 is the code expected for
        // NVIDIA and 10 the one for Imagination.
        EXPECT_EQ(caps.bNotNVIDIA, test.iVendorCode != 7);
        EXPECT_EQ(caps.bImaginationGPU, test.iVendorCode == 10);
        EXPECT_STREQ(caps.sGPUDevice, test.pRenderer);
    }
}

TEST_F(GFXDeviceTest, ExtensionsSetTheFlagsOfTheProgramBackEnd)
{
    // Several flags are reached here through one of several possible names: DXT through an EXT
    // name and two CHROMIUM ones, depth textures through the WEBGL name.
    const GFXDeviceCaps& caps =
        InitWith(GFXDeviceHost::kContextAPIGLES2, "OpenGL ES 2.0",
                 "GL_EXT_texture_compression_dxt1 GL_CHROMIUM_texture_compression_dxt3 GL_CHROMIUM_texture_compression_dxt5 "
                 "GL_IMG_texture_compression_pvrtc GL_OES_compressed_ETC1_RGB8_texture GL_IMG_texture_format_BGRA8888 "
                 "GL_EXT_texture_filter_anisotropic GL_WEBGL_depth_texture GL_OES_packed_depth_stencil GL_OES_mapbuffer "
                 "GL_EXT_shader_framebuffer_fetch GL_EXT_discard_framebuffer GL_OES_get_program_binary GL_EXT_multisampled_render_to_texture");
    EXPECT_TRUE(caps.bTextureDXT);
    EXPECT_TRUE(caps.bTexturePVRTC);
    EXPECT_TRUE(caps.bTextureETC1);
    // Neither ATC nor paletted textures are named in the list, so these two show that a flag stays
    // off without its extension.
    EXPECT_FALSE(caps.bTextureATC);
    EXPECT_FALSE(caps.bTexturePaletted);
    EXPECT_TRUE(caps.bTextureBGRA8888);
    EXPECT_TRUE(caps.bAnisotropicFiltering);
    EXPECT_EQ(caps.iMaxTextureAnisotropy, 16u);
    // The device's getter has to agree with the capability it stands for.
    EXPECT_EQ(oDevice.GetMaxAnisotropy(), 16u);
    EXPECT_TRUE(caps.bDepthTextures);
    EXPECT_TRUE(caps.bPackedDepthStencil);
    EXPECT_TRUE(caps.bMapBuffer);
    // GL_OES_mapbuffer brings mapping of whole buffers only; mapping a range stays off.
    EXPECT_FALSE(caps.bMapBufferRange);
    EXPECT_TRUE(caps.bFramebufferFetch);
    // Nothing in the extension list names this feature or the next two: the program back end has
    // them without an extension. The fixed-function back end leaves non-power-of-two textures off
    // even in its own extension test.
    EXPECT_TRUE(caps.bMirroredRepeat);
    EXPECT_TRUE(caps.bNonPowerOfTwoTextures);
    EXPECT_TRUE(caps.bFramebufferObjects);
    EXPECT_TRUE(caps.bStencilBuffer);
    // The discard entry point loads with the others; these two need entry points the device does not load.
    EXPECT_TRUE(caps.bDiscardFramebuffer);
    EXPECT_FALSE(caps.bProgramBinaries);
    EXPECT_FALSE(caps.bMultisampledRenderToTexture);
    // The sample limit stays at zero while rendering to multisampled textures is off, even though
    // the driver names the extension.
    EXPECT_EQ(caps.iMaxRenderSamples, 0u);
    EXPECT_EQ(caps.iMaxVertexUniforms, 256u);
    EXPECT_EQ(caps.iMaxVertexAttributes, 16u);
    EXPECT_EQ(caps.iMaxFragmentUniforms, 224u);
    EXPECT_EQ(caps.iMaxPointSize, 64u);
    EXPECT_FLOAT_EQ(caps.fMaxLineWidth, 8.0f);
    EXPECT_EQ(caps.iSurfaceDepthBits, 24u);
    // This goes with SetRenderingSuspended(true) having no effect on a started device.
    EXPECT_FALSE(caps.bCanSuspendRendering);
}

TEST_F(GFXDeviceTest, TheFixedFunctionBackEndReadsItsVersionAsANumber)
{
    // bCombine stands for both multitexturing and texture combining, and bBuffers for static
    // vertex buffers. A 1.1 driver has them without naming an extension; a 1.0 driver has them
    // only in the row that lists the extensions.
    struct Case
    {
        const char* pVersion;
        const char* pRenderer;
        const char* pExtensions;
        uint32 iAPIVersion;
        bool bCombine;
        bool bBuffers;
        bool bLimited;
    };
    // "Mesa 21.0.3" holds the text "1.0" without being a 1.0 driver.
    const Case cases[] = {{"OpenGL ES-CM 1.1 Mesa 21.0.3", "llvmpipe", "", 11, true, true, false},
                          {"OpenGL ES-CM 1.0", "Software", "", 10, false, false, true},
                          {"OpenGL ES-CM 1.0", "Software", "GL_ARB_texture_env_combine GL_OES_vertex_buffer_object", 10, true, true, true},
                          {"OpenGL ES-CM 1.1", "PowerVR MBX", "", 11, true, true, true}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pVersion);
        RecordingGL::Reset();
        SetDriver(nullptr, test.pRenderer, test.pVersion, test.pExtensions);
        GFXDevice device;
        ASSERT_TRUE(Start(device, GFXDeviceHost::kContextAPIGLES1));
        const GFXDeviceCaps& caps = device.GetCaps();
        EXPECT_EQ(caps.iAPIVersion, test.iAPIVersion);
        EXPECT_EQ(caps.bMultiTexture, test.bCombine);
        EXPECT_EQ(caps.bTextureCombine, test.bCombine);
        EXPECT_EQ(caps.bStaticVertexBuffers, test.bBuffers);
        // Extensions do not lift this flag: the 1.0 driver that names both is still limited. A 1.1
        // driver can be limited as well, as the PowerVR MBX row shows.
        EXPECT_EQ(caps.bLimitedHardware, test.bLimited);
        EXPECT_EQ(caps.iMaxTextureUnits, 4u);
        EXPECT_EQ(caps.iMaxHardwareLights, 8u);
        // The fixed-function pipeline has no generic vertex attributes, so the count is zero, not
        // a value read from the driver.
        EXPECT_EQ(caps.iMaxVertexAttributes, 0u);
        EXPECT_TRUE(caps.bFixedAlphaTest);
        // No row names the lod bias extension, so both the flag and its limit stay off, whatever
        // the version.
        EXPECT_FALSE(caps.bLodBias);
        EXPECT_EQ(caps.fMaxLodBias, 0.0f);
    }
}

TEST_F(GFXDeviceTest, TheFixedFunctionLodBiasComesWithItsExtension)
{
    const GFXDeviceCaps& caps = InitWith(GFXDeviceHost::kContextAPIGLES1, "OpenGL ES-CM 1.1",
                                         "GL_EXT_texture_lod_bias GL_OES_framebuffer_object GL_OES_texture_env_crossbar GL_ARB_texture_mirrored_repeat");
    // The extension turns on the flag and the limit together, and the device's getter reports the
    // same 4.0.
    EXPECT_TRUE(caps.bLodBias);
    EXPECT_FLOAT_EQ(caps.fMaxLodBias, 4.0f);
    EXPECT_FLOAT_EQ(oDevice.GetMaxMipmapBias(), 4.0f);
    EXPECT_TRUE(caps.bFramebufferObjects);
    EXPECT_TRUE(caps.bTextureCrossbar);
    EXPECT_TRUE(caps.bMirroredRepeat);
    EXPECT_FALSE(caps.bNonPowerOfTwoTextures);
}

TEST_F(GFXDeviceTest, TheExtensionTextHasNoLengthLimitButLongNamesAreNotLogged)
{
    // The prefix has 5 characters, so this name is 128 long and the next one 127. They sit on
    // either side of the limit: 127 characters are still logged and 128 are not.
    const std::string longName = "GL_X_" + std::string(123, 'a');
    const std::string longestLogged = "GL_Y_" + std::string(122, 'b');
    std::string extensions;
    // The fillers take 120 characters for the one-digit numbers, 1170 for the two-digit and 4200
    // for the three-digit ones, 5490 together, which is well above the 4096 checked below.
    for (int i = 0; i < 400; ++i)
        extensions += "GL_FILLER_" + std::to_string(i) + " ";
    extensions += longName + " " + longestLogged + " GL_OES_mapbuffer";
    ASSERT_GT(extensions.size(), 4096u);
    LogRecorder log;
    const GFXDeviceCaps& caps = InitWith(GFXDeviceHost::kContextAPIGLES2, "OpenGL ES 2.0", extensions.c_str());
    // GL_OES_mapbuffer is the very last name, so the flag can be on only if the text was read to
    // its end, past the name too long to log.
    EXPECT_TRUE(caps.bMapBuffer);
    EXPECT_EQ(LogRecorder::CountBeginningWith("    GL_X_"), 0u);
    EXPECT_EQ(LogRecorder::CountBeginningWith("    " + longestLogged), 1u);
    // Each filler must be logged exactly once, so the list is neither cut short nor repeated in
    // the log.
    EXPECT_EQ(LogRecorder::CountBeginningWith("    GL_FILLER_"), 400u);
}

TEST_F(GFXDeviceTest, TheSwapIntervalIsAByteOfAtMostFour)
{
    // Values above 4 are cut to 4, so 7 is stored as 4. A negative value is below that limit and
    // passes it, and -1 kept in an unsigned byte reads back as 255.
    const std::pair<int32, uint32> cases[] = {{2, 2}, {4, 4}, {7, 4}, {-1, 255}};
    for (const auto& [value, stored] : cases)
    {
        oDevice.SetSwapInterval(value);
        EXPECT_EQ(oDevice.GetSwapInterval(), stored) << value;
    }
}

TEST_F(GFXDeviceTest, RenderingCannotBeSuspendedSoFlushAndPresentKeepWorking)
{
    ASSERT_TRUE(Init());
    // The request is ignored without an error, so the calls that follow have to reach GL as usual.
    oDevice.SetRenderingSuspended(true);
    EXPECT_FALSE(oDevice.IsRenderingSuspended());
    RecordingGL::Calls().clear();
    // The argument chooses whether to wait: false sends glFlush, which returns at once, and true
    // sends glFinish, which blocks until GL has finished its work.
    oDevice.Flush(false);
    oDevice.Flush(true);
    EXPECT_EQ(RecordingGL::Calls(), (std::vector<std::string>{"glFlush()", "glFinish()"}));
    EXPECT_TRUE(oDevice.Present());
    EXPECT_EQ(oDevice.GetPresentedFrameCount(), 1u);
}

TEST_F(GFXDeviceTest, PresentMovesTheFrameStatisticsAndCountsFrames)
{
    ASSERT_TRUE(Init());
    // Statistics are collected in the current frame's record. Present hands that record over as
    // the last frame's and starts the current one again from zero.
    oDevice.EditFrameStatistics().iDrawCalls = 5;
    oDevice.EditFrameStatistics().iTriangles = 40;
    oDevice.EditFrameStatistics().fShaderCompileTime = 0.25f;
    EXPECT_TRUE(oDevice.Present());
    EXPECT_EQ(oDevice.GetLastFrameStatistics().iDrawCalls, 5u);
    EXPECT_EQ(oDevice.GetLastFrameStatistics().iTriangles, 40u);
    EXPECT_EQ(oDevice.GetLastFrameStatistics().fShaderCompileTime, 0.25f);
    EXPECT_EQ(oDevice.GetFrameStatistics().iDrawCalls, 0u);
    const float firstTime = oDevice.GetDeviceTime();
    EXPECT_TRUE(oDevice.Present());
    // The second frame drew nothing, so its zeros replace the 5 and 40 from before: each Present
    // overwrites the last frame's record and does not add to it.
    EXPECT_EQ(oDevice.GetLastFrameStatistics().iDrawCalls, 0u);
    EXPECT_EQ(oDevice.GetLastFrameStatistics().iTriangles, 0u);
    EXPECT_EQ(oDevice.GetPresentedFrameCount(), 2u);
    // Two presents can fall on the same clock reading, so the time only has to not run backwards.
    EXPECT_GE(oDevice.GetDeviceTime(), firstTime);
}

TEST_F(GFXDeviceTest, MakingTheCurrentTargetCurrentAgainTouchesNothing)
{
    ASSERT_TRUE(Init());
    RecordingGL::Calls().clear();
    EXPECT_TRUE(oDevice.SetCurrentRenderTarget(oDevice.GetMainRenderTarget()));
    EXPECT_TRUE(RecordingGL::Calls().empty());
    // Away from it the context is applied and flushed; back to it, applied again.
    EXPECT_TRUE(oDevice.SetCurrentRenderTarget(nullptr));
    EXPECT_EQ(GFXDeviceContext::GetCurrent(), nullptr);
    // No viewport has been applied on this context yet, so the target's size is not known to it
    // and the list with the scissor test enabled is the right one.
    std::vector<std::string> expected = ResetApplyCalls(false);
    expected.push_back("glFlush()");
    EXPECT_EQ(RecordingGL::Calls(), expected);
    // A frame needs a current target, so it is refused between the two switches.
    EXPECT_FALSE(oDevice.BeginFrame());
    EXPECT_TRUE(oDevice.SetCurrentRenderTarget(oDevice.GetMainRenderTarget()));
    EXPECT_EQ(GFXDeviceContext::GetCurrent(), oDevice.GetMainRenderTarget()->GetContext());
}

TEST_F(GFXDeviceTest, TheSceneClearsWithTheDefaultColourInsideTheViewport)
{
    ASSERT_TRUE(Init());
    // The colour is read as red, green, blue, alpha from the highest byte down: 0x33 is 51 of 255
    // or 0.2, 0x66 is 0.4, 0x99 is 0.6 and 0xFF is 1.0, the values glClearColor must get.
    oDevice.SetDefaultClearColor(0x336699FF);
    // The viewport is given as fractions of the target in the order x, y, width, height. On 64 x
    // 32 this gives x = 32, y = 0, width = 32 and height = 16.
    const float view[4] = {0.5f, 0.0f, 0.5f, 0.5f};
    oDevice.GetMainRenderTarget()->SetViewport(view);
    RecordingGL::Calls().clear();
    // glClear obeys the write masks and the scissor but ignores the viewport. That is why the
    // masks have to be opened and the scissor set to the viewport's rectangle before the clear;
    // otherwise it would miss buffers or spill over the whole target.
    ASSERT_TRUE(oDevice.BeginScene(true, true, 1));
    EXPECT_TRUE(oDevice.IsInScene());
    // Rows count from the bottom, as GL counts them: a viewport 0 up starts at row 0.
    std::vector<std::string> expected = {RecordingGL::Call("glColorMask", 1, 1, 1, 1),
                                               RecordingGL::Call("glDepthMask", 1),
                                               RecordingGL::Call("glStencilMask", ~0u),
                                               RecordingGL::Call("glViewport", 32, 0, 32, 16),
                                               RecordingGL::Call("glScissor", 32, 0, 32, 16),
                                               RecordingGL::Call("glEnable", GL_SCISSOR_TEST),
                                               RecordingGL::Call("glClearColor", 0.2f, 0.4f, 0.6f, 1.0f),
                                               RecordingGL::Call("glClearDepthf", 1.0f),
                                               RecordingGL::Call("glClearStencil", 0),
                                               RecordingGL::Call("glClear", GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT)};
    // Then the reset state over the whole target.
    const std::vector<std::string> reset = ResetApplyCalls(true);
    // The clear has set up a viewport by now, so the context knows the target's size and the
    // full-target scissor becomes a plain glDisable.
    expected.insert(expected.end(), reset.begin(), reset.end());
    EXPECT_EQ(RecordingGL::Calls(), expected);
    // Scenes do not nest: a second BeginScene fails while one is open, and EndScene fails once it
    // is closed.
    EXPECT_FALSE(oDevice.BeginScene(false, false, 0));
    EXPECT_TRUE(oDevice.EndScene());
    EXPECT_FALSE(oDevice.IsInScene());
    EXPECT_FALSE(oDevice.EndScene());

    // A stencil flag other than 1 clears nothing, and no flag clears nothing at all.
    RecordingGL::Calls().clear();
    ASSERT_TRUE(oDevice.BeginScene(false, false, 2));
    EXPECT_TRUE(RecordingGL::CallsOf("glClear").empty());
}

// The scene's fog ends with the scene: whatever a draw left on is off for the next one.
TEST_F(GFXDeviceTest, EndingTheSceneTurnsItsFogOff)
{
    ASSERT_TRUE(Init());
    ASSERT_TRUE(oDevice.BeginScene(true, true, 1));
    // The flag is set while the scene is open, as a draw would leave it, so that EndScene has
    // something to turn off.
    oDevice.EditInputDatas().bFog = true;
    EXPECT_TRUE(oDevice.EndScene());
    EXPECT_FALSE(oDevice.GetInputDatas().bFog);
}

TEST_F(GFXDeviceTest, ClearsSetOnlyWhatTheBackEndNeeds)
{
    struct Case
    {
        uint32 iAPI;
        GLint iStencilBits;
        std::vector<std::string> aCalls;
    };
    // Both rows ask for colour and stencil on a surface without stencil bits. The program back end
    // then leaves the stencil out altogether. The fixed-function one still sets the stencil mask,
    // sets the depth and stencil clear values and passes the stencil bit to glClear, though no
    // depth bit, as depth was not asked for.
    const Case cases[] = {{GFXDeviceHost::kContextAPIGLES2,
                           0,
                           {RecordingGL::Call("glColorMask", 1, 0, 1, 0), RecordingGL::Call("glViewport", 0, 0, 64, 32),
                            RecordingGL::Call("glDisable", GL_SCISSOR_TEST), RecordingGL::Call("glClearColor", 1.0f, 0.0f, 0.0f, 1.0f),
                            RecordingGL::Call("glClear", GL_COLOR_BUFFER_BIT)}},
                          {GFXDeviceHost::kContextAPIGLES1,
                           0,
                           {RecordingGL::Call("glColorMask", 1, 0, 1, 0), RecordingGL::Call("glStencilMask", ~0u),
                            RecordingGL::Call("glViewport", 0, 0, 64, 32), RecordingGL::Call("glDisable", GL_SCISSOR_TEST),
                            RecordingGL::Call("glClearColor", 1.0f, 0.0f, 0.0f, 1.0f),
                            RecordingGL::Call("glClearDepthf", 1.0f), RecordingGL::Call("glClearStencil", 0),
                            RecordingGL::Call("glClear", GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT)}}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.iAPI);
        RecordingGL::Reset();
        // Set after the reset, which would undo it, and before the start, where bStencilBuffer is
        // decided from it.
        RecordingGL::Integers()[GL_STENCIL_BITS] = {test.iStencilBits};
        GFXDevice device;
        ASSERT_TRUE(Start(device, test.iAPI));
        EXPECT_FALSE(device.GetCaps().bStencilBuffer);
        RecordingGL::Calls().clear();
        // The colour 0xFF0000FF becomes 1, 0, 0, 1 for glClearColor, and the write flags become 1,
        // 0, 1, 0 for glColorMask.
        EXPECT_TRUE(device.Clear(
            {.bColor = true, .bStencil = true, .bRefreshViewport = true, .iColor = 0xFF0000FF, .aColorWrite = {true, false, true, false}}));
        EXPECT_EQ(RecordingGL::Calls(), test.aCalls);
    }
}

TEST_F(GFXDeviceTest, OnlyTheFixedFunctionFrameSetsTheAmbientLight)
{
    for (uint32 api : {GFXDeviceHost::kContextAPIGLES1, GFXDeviceHost::kContextAPIGLES2})
    {
        SCOPED_TRACE(api);
        RecordingGL::Reset();
        GFXDevice device;
        ASSERT_TRUE(Start(device, api));
        // Ending a frame that was not begun is refused.
        EXPECT_FALSE(device.EndFrame());
        RecordingGL::Calls().clear();
        EXPECT_TRUE(device.BeginFrame());
        EXPECT_FALSE(device.BeginFrame());
        // The refused second BeginFrame must not send the light again, so the count on the
        // fixed-function back end is one and not two.
        EXPECT_EQ(RecordingGL::CallsOf("glLightModelfv").size(), api == GFXDeviceHost::kContextAPIGLES1 ? 1u : 0u);
        EXPECT_TRUE(device.EndFrame());
    }
}

TEST_F(GFXDeviceTest, ReadPixelsClampsToTheTargetAndReadsRowsFromTheTop)
{
    // Width and height are passed by reference: they carry the size asked for in and the size
    // really read out. That is why they are variables, and why they are set anew before later
    // calls.
    uint16 width = 1, height = 1;
    uint8 pixel[4];
    EXPECT_FALSE(oDevice.ReadPixels(0, 0, width, height, pixel));
    ASSERT_TRUE(Init());
    const GLubyte color[4] = {10, 20, 30, 40};
    // The recorder fills what glReadPixels returns with this colour. Its four channels differ, so
    // a swapped channel would show.
    std::copy(color, color + 4, RecordingGL::ReadColor());
    RecordingGL::Calls().clear();
    // From (60, 30) a 10 x 10 block reaches past the 64 x 32 target on both sides: 64 - 60 leaves
    // 4 columns and 32 - 30 leaves 2 rows.
    width = height = 10;
    // The buffer has room for the full 100 pixels and starts at zero, so bytes written beyond the
    // clamped size can be noticed.
    std::vector<uint8> pixels(width * height * 4, 0);
    ASSERT_TRUE(oDevice.ReadPixels(60, 30, width, height, pixels.data()));
    EXPECT_EQ(width, 4u);
    EXPECT_EQ(height, 2u);
    // GL counts rows from the bottom, so row 30 from the top is 32 - 1 - 30 = 1 and row 31 is 0.
    // The rows are read one at a time to put the top one first. The second starts 16 bytes in,
    // because rows are packed by the clamped width of 4 pixels and not by the 10 asked for.
    const std::vector<std::string> expected = {RecordingGL::Call("glPixelStorei", GL_PACK_ALIGNMENT, 1),
                                               RecordingGL::Call("glReadPixels", 60, 1, 4, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data()),
                                               RecordingGL::Call("glReadPixels", 60, 0, 4, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data() + 16)};
    EXPECT_EQ(RecordingGL::Calls(), expected);
    for (size_t i = 0; i < 4u * 4 * 2; ++i)
        EXPECT_EQ(pixels[i], color[i % 4]) << i;
    // The 4 x 2 pixels take 32 bytes; the byte right after them must still be zero.
    EXPECT_EQ(pixels[4u * 4 * 2], 0u);

    width = height = 1;
    // Column 64 and row 32 are the first ones outside the target, as the last valid ones are 63
    // and 31. With nothing left to read the call fails instead of returning an empty block.
    EXPECT_FALSE(oDevice.ReadPixels(64, 0, width, height, pixels.data()));
    EXPECT_FALSE(oDevice.ReadPixels(0, 32, width, height, pixels.data()));
    width = 0;
    EXPECT_FALSE(oDevice.ReadPixels(0, 0, width, height, pixels.data()));
}

TEST_F(GFXDeviceTest, ShutdownReleasesTheWindowAndLogsByBackEnd)
{
    {
        LogRecorder log;
        // Shutting down a device that was not started succeeds and logs nothing.
        EXPECT_TRUE(oDevice.Shutdown());
        EXPECT_TRUE(LogRecorder::Lines().empty());
    }
    for (uint32 api : {GFXDeviceHost::kContextAPIGLES1, GFXDeviceHost::kContextAPIGLES2})
    {
        SCOPED_TRACE(api);
        GFXDevice device;
        ASSERT_TRUE(Start(device, api));
        // Whoever still holds the window's target keeps it, without the device's context.
        GFXRenderTarget* window = device.GetMainRenderTarget();
        // This reference is the test's own. It keeps the target alive through Shutdown so that it
        // can be examined afterwards.
        window->AddRef();
        const uint8 backend = device.GetBackendType();
        // The number in the last three log lines depends on the back end, 2 on the fixed-function
        // one and 0 on the other, while the first line has 2 on both.
        const uint32 category = api == GFXDeviceHost::kContextAPIGLES1 ? 2 : 0;
        // Created after the start, so that the exact comparison below sees the shutdown's lines
        // alone.
        LogRecorder log;
        EXPECT_TRUE(device.Shutdown());
        // Here the whole log is compared, not a selection: the current target is released before
        // the default one, and no other line may appear.
        EXPECT_EQ(LogRecorder::Lines(), (std::vector<LogLine>{{'M', 2, "Graphic device shutting down..."},
                                                              {'M', category, "Releasing current render target..."},
                                                              {'M', category, "Releasing default render target..."},
                                                              {'M', category, "Graphic device shut down..."}}));
        EXPECT_FALSE(device.IsInitialized());
        EXPECT_EQ(device.GetBackendType(), backend);
        EXPECT_EQ(device.GetMainRenderTarget(), nullptr);
        EXPECT_EQ(device.GetCurrentRenderTarget(), nullptr);
        EXPECT_EQ(GFXDeviceContext::GetCurrent(), nullptr);
        EXPECT_EQ(window->GetContext(), nullptr);
        // One reference remains, the one taken above, which shows that the device gave up its own.
        // The Release that follows is the last one, so the pointer must not be used after it.
        EXPECT_EQ(window->GetReferenceCount(), 1u);
        window->Release();
    }
}

TEST_F(GFXDeviceTest, OnlyAWindowsTargetMovesInItsWindow)
{
    ASSERT_TRUE(Init());
    GFXRenderTarget* window = oDevice.GetMainRenderTarget();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->SetOffset(12, 34));
    EXPECT_EQ(window->GetOriginX(), 12);
    EXPECT_EQ(window->GetOriginY(), 34);
    // Setting the same offset again is still a success and leaves the position unchanged.
    EXPECT_TRUE(window->SetOffset(12, 34));
    EXPECT_EQ(window->GetOriginX(), 12);

    // This target was not made by the device for a window. SetOffset reports success on it too, so
    // the return value does not tell whether it moved; the origin staying at 0 does.
    GFXRenderTarget* offscreen = new (QUORIN_HERE) GFXRenderTarget();
    EXPECT_TRUE(offscreen->SetOffset(12, 34));
    EXPECT_EQ(offscreen->GetOriginX(), 0);
    EXPECT_EQ(offscreen->GetOriginY(), 0);
    offscreen->Release();
}

TEST_F(GFXDeviceTest, TheScreenComesFromTheHost)
{
    // The device has not been started here: the screen size and the context API need only the
    // host, and without one they read as 0 and kContextAPINone.
    EXPECT_EQ(oDevice.GetMainScreenWidth(), 320u);
    EXPECT_EQ(oDevice.GetMainScreenHeight(), 480u);
    EXPECT_EQ(oDevice.GetCurrentContextAPI(), GFXDeviceHost::kContextAPIGLES2);
    GFXDevice withoutHost;
    EXPECT_EQ(withoutHost.GetMainScreenWidth(), 0u);
    EXPECT_EQ(withoutHost.GetCurrentContextAPI(), GFXDeviceHost::kContextAPINone);

    struct Case
    {
        float fScale;
        const char* pMachine;
        uint32 iDPI;
    };
    // The density depends on both scale and model: at scale 2.0 "iPhone5,2" gives 326 but
    // "iPad3,4" gives 264, while "iPad2,7" gives 326 again. Without a machine name the result is
    // 160. A scale of 0 does not lead to 0: "x86_64" then gives 163, the same as a phone at scale
    // 1.0.
    const Case cases[] = {{1.0f, "iPhone5,2", 163}, {2.0f, "iPhone5,2", 326}, {2.0f, "iPad3,4", 264}, {1.0f, "iPad2,5", 163},
                          {2.0f, "iPad2,7", 326},   {1.0f, nullptr, 160},     {0.0f, "x86_64", 163},   {0.0f, nullptr, 160}};
    for (const Case& test : cases)
        EXPECT_EQ(GFXDevice::ComputeScreenDPI(test.fScale, test.pMachine), test.iDPI) << test.fScale << " " << (test.pMachine ? test.pMachine : "?");
}

TEST_F(GFXDeviceTest, EveryEntryPointHasAName)
{
    GFXGLFunctions table;
    // Load returns the number of entry points it could not find, so 0 means the recorder knows
    // each name the table asks for.
    EXPECT_EQ(table.Load([](const char* name, void*) { return RecordingGL::Resolve(name); }, nullptr), 0u);
    // The same table, now filled, is loaded again with a resolver that finds nothing. The loop
    // below then shows that a failed lookup clears the old pointer instead of keeping it.
    EXPECT_EQ(table.Load([](const char*, void*) -> void* { return nullptr; }, nullptr), GFXGLFunctions::GetEntryCount());
    for (uint32 i = 0; i < GFXGLFunctions::GetEntryCount(); ++i)
    {
        // rfind with a start position of 0 can match only at the very beginning, so the result is
        // 0 exactly when the name begins with "gl".
        EXPECT_EQ(std::string(GFXGLFunctions::GetEntryName(i)).rfind("gl", 0), 0u) << i;
        EXPECT_FALSE(table.IsEntryLoaded(i));
    }
    // The index one past the last entry gives null, not a read beyond the names.
    EXPECT_EQ(GFXGLFunctions::GetEntryName(GFXGLFunctions::GetEntryCount()), nullptr);
}
}
}
