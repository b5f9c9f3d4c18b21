/*
 * Checks the exact GL calls the device makes for framebuffers, using a recorder in place of a
 * driver. Start feeds the recorder an extension string and a current binding, initialises the
 * device and clears the log, so that each test sees only its own calls. The tests follow a handle
 * from creation through enabling, disabling and destruction, and they also cover refused
 * attachments, incomplete statuses and missing extensions. One rule runs through them: after
 * creation, refusal, disabling or destruction of the active framebuffer, the binding found at
 * startup is restored. The recorder's state is shared by all tests, which is why it is reset
 * between runs.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureObject.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/RecordingGL.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogLine;
using Testing::LogRecorder;
using Testing::RecordingGL;
using Testing::RecordingGLHost;

// Not 0, so that restoring the binding found at startup can be told apart from simply binding
// framebuffer 0.
constexpr GLint kWindowFramebuffer = 5;

// The last field is the GL name. Each object has its own, 40, 41 or 42, so a recorded attach call
// shows which one was used. All are 32 by 16, as attachments of one framebuffer should match in
// size.
const GFXTextureObject kColorTexture = {GFXTextureObject::kKindTexture, 3, 1, 1, 32, 16, 40};
const GFXTextureObject kDepthRenderBuffer = {GFXTextureObject::kKindRenderBuffer, 15, 1, 1, 32, 16, 41};
const GFXTextureObject kDepthTexture = {GFXTextureObject::kKindTexture, 14, 1, 1, 32, 16, 42};

class GFXDeviceFramebuffersTest : public ::testing::Test
{
protected:
    // The recorder is static, so anything an earlier test left in it would otherwise be seen here.
    void SetUp() override { RecordingGL::Reset(); }

    // The window's framebuffer is bound when the device starts.
    void Start(uint32 api, const char* extensions)
    {
        // Extensions and binding are set before Init, because the device decides what it supports
        // and which framebuffer is the window's while starting.
        RecordingGL::Strings()[GL_EXTENSIONS] = extensions;
        RecordingGL::Integers()[GL_FRAMEBUFFER_BINDING] = {kWindowFramebuffer};
        oHost.iContextAPI = api;
        oDevice.SetHost(&oHost);
        ASSERT_TRUE(oDevice.Init({.iWidth = 64, .iHeight = 64}));
        // Drops the calls made by Init, so that the tests can compare whole call lists.
        RecordingGL::Calls().clear();
    }

    // The framebuffer calls so far, in order.
    static std::vector<std::string> FramebufferCalls()
    {
        // Matching on part of the name also catches the variants with an OES or EXT ending. The
        // capital F keeps out calls that only concern renderbuffers, such as glGenRenderbuffers.
        std::vector<std::string> calls;
        for (const std::string& call : RecordingGL::Calls())
            if (call.find("Framebuffer") != std::string::npos)
                calls.push_back(call);
        return calls;
    }

    RecordingGLHost oHost;
    GFXDevice oDevice;
};

TEST_F(GFXDeviceFramebuffersTest, AnOffscreenFramebufferAttachesColourAndDepthThenGoesBackToTheBinding)
{
    struct AttachCase
    {
        uint32 iAPI;
        const char* pExtensions;
        const GFXTextureObject* pDepth;
        std::string sSuffix;
    };
    // The cases vary two things: a depth renderbuffer or a depth texture, and the core entry
    // points of ES 2.0 or the OES ones that an ES 1.1 context gets from its extension.
    const AttachCase cases[] = {{GFXDeviceHost::kContextAPIGLES2, "", &kDepthRenderBuffer, ""},
                                {GFXDeviceHost::kContextAPIGLES2, "GL_OES_depth_texture", &kDepthTexture, ""},
                                {GFXDeviceHost::kContextAPIGLES1, "GL_OES_framebuffer_object", &kDepthRenderBuffer, "OES"}};
    for (const AttachCase& test : cases)
    {
        SCOPED_TRACE(test.pDepth->iName);
        Start(test.iAPI, test.pExtensions);
        const std::string s = test.sSuffix;
        // Starts as a value that is not 0, so it has to be overwritten.
        uint32 handle = 99;
        int further = 0;
        ASSERT_TRUE(oDevice.CreateOffscreenFramebuffer(&kColorTexture, test.pDepth, &further, handle));
        ASSERT_NE(handle, 0u);
        // A renderbuffer and a texture are attached by different calls. The texture call also
        // takes a target and a mip level, here level 0.
        const std::string depthAttach =
            test.pDepth->iKind == GFXTextureObject::kKindRenderBuffer
                ? RecordingGL::Call(("glFramebufferRenderbuffer" + s).c_str(), GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 41)
                : RecordingGL::Call(("glFramebufferTexture2D" + s).c_str(), GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, 42, 0);
        // The order matters: attaching and checking act on the bound framebuffer, so the new one
        // is bound first, its status is checked once both attachments are in place, and the
        // window's binding comes back last.
        EXPECT_EQ(FramebufferCalls(),
                  (std::vector<std::string>{
                      RecordingGL::Call(("glGenFramebuffers" + s).c_str(), 1, static_cast<const void*>(&handle)),
                      RecordingGL::Call(("glBindFramebuffer" + s).c_str(), GL_FRAMEBUFFER, handle),
                      RecordingGL::Call(("glFramebufferTexture2D" + s).c_str(), GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 40, 0),
                      depthAttach,
                      RecordingGL::Call(("glCheckFramebufferStatus" + s).c_str(), GL_FRAMEBUFFER),
                      RecordingGL::Call(("glBindFramebuffer" + s).c_str(), GL_FRAMEBUFFER, kWindowFramebuffer)}))
            << "the generation writes a local name";
        EXPECT_EQ(oDevice.GetOffscreenFramebufferCount(), 1u);

        // Destroying twice deletes once.
        RecordingGL::Calls().clear();
        // The handle is passed by reference and zeroed, which makes the second call harmless.
        oDevice.DestroyOffscreenFramebuffer(handle);
        oDevice.DestroyOffscreenFramebuffer(handle);
        EXPECT_EQ(handle, 0u);
        EXPECT_EQ(RecordingGL::CallsOf(("glDeleteFramebuffers" + s).c_str()).size(), 1u);
        EXPECT_EQ(oDevice.GetOffscreenFramebufferCount(), 0u);
        // The next case starts the same device again with another API, so the device is shut down
        // first and the recorder emptied after it, which also drops the calls made by the
        // shutdown.
        oDevice.Shutdown();
        RecordingGL::Reset();
    }
}

TEST_F(GFXDeviceFramebuffersTest, RefusedCombinationsLeaveNoFramebufferBehind)
{
    struct RefusedCase
    {
        const char* pName;
        // Chooses which of the two create functions the case calls.
        bool bOffscreen;
        const GFXTextureObject* pColor;
        const GFXTextureObject* pDepth;
        // Refused only once the framebuffer exists: it is deleted and the binding restored.
        bool bGenerated;
    };
    const GFXTextureObject colorRenderBuffer = {GFXTextureObject::kKindRenderBuffer, 3, 1, 1, 32, 16, 43};
    // The offscreen rows are turned down before any GL call. For a render texture only the case
    // with no attachment at all is caught that early; the other rows fail once a framebuffer has
    // been generated and must clean up after themselves.
    const RefusedCase cases[] = {
        {"offscreen without colour", true, nullptr, &kDepthRenderBuffer, false},
        {"offscreen without depth", true, &kColorTexture, nullptr, false},
        {"offscreen colour renderbuffer", true, &colorRenderBuffer, &kDepthRenderBuffer, false},
        {"render texture of nothing", false, nullptr, nullptr, false},
        {"render texture colour without depth", false, &kColorTexture, nullptr, true},
        {"render texture colour renderbuffer", false, &colorRenderBuffer, &kDepthRenderBuffer, true},
        {"render texture depth renderbuffer alone", false, nullptr, &kDepthRenderBuffer, true},
    };
    Start(GFXDeviceHost::kContextAPIGLES2, "");
    for (const RefusedCase& test : cases)
    {
        SCOPED_TRACE(test.pName);
        RecordingGL::Calls().clear();
        // A leftover value, to show that a refusal writes 0 and does not leave the caller with an
        // old handle.
        uint32 handle = 7;
        EXPECT_FALSE(test.bOffscreen ? oDevice.CreateOffscreenFramebuffer(test.pColor, test.pDepth, nullptr, handle)
                                     : oDevice.CreateRenderTextureFramebuffer(test.pColor, test.pDepth, nullptr, handle));
        EXPECT_EQ(handle, 0u);
        // Generated and deleted counts agree in every row, so no refusal leaks a GL name.
        EXPECT_EQ(RecordingGL::CallsOf("glGenFramebuffers").size(), test.bGenerated ? 1u : 0u);
        EXPECT_EQ(RecordingGL::CallsOf("glDeleteFramebuffers").size(), test.bGenerated ? 1u : 0u);
        // The refusal comes from the device's own rules, before the driver is asked for a status.
        EXPECT_TRUE(RecordingGL::CallsOf("glCheckFramebufferStatus").empty());
        if (test.bGenerated)
        {
            // Only the last bind counts: whatever was bound on the way, the window's framebuffer
            // must be current at the end.
            EXPECT_EQ(RecordingGL::CallsOf("glBindFramebuffer").back(), RecordingGL::Call("glBindFramebuffer", GL_FRAMEBUFFER, kWindowFramebuffer));
        }
    }
    EXPECT_EQ(oDevice.GetOffscreenFramebufferCount() + oDevice.GetRenderTextureFramebufferCount(), 0u);

    // A depth texture alone is a render-texture framebuffer.
    RecordingGL::Calls().clear();
    uint32 handle = 0;
    // Unlike the depth renderbuffer alone in the table above, a depth texture can be sampled
    // afterwards, so it is accepted without colour.
    ASSERT_TRUE(oDevice.CreateRenderTextureFramebuffer(nullptr, &kDepthTexture, nullptr, handle));
    EXPECT_EQ(RecordingGL::CallsOf("glFramebufferTexture2D"),
              (std::vector<std::string>{RecordingGL::Call("glFramebufferTexture2D", GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, 42, 0)}));
    EXPECT_EQ(oDevice.GetRenderTextureFramebufferCount(), 1u);
}

TEST_F(GFXDeviceFramebuffersTest, WithoutFramebufferObjectsNothingIsCreated)
{
    // ES 1.1 has framebuffer objects only through an extension, and the extension string is empty
    // here.
    Start(GFXDeviceHost::kContextAPIGLES1, "");
    // The first failed call already sets this to 0, and the second must leave it at 0.
    uint32 handle = 3;
    EXPECT_FALSE(oDevice.CreateOffscreenFramebuffer(&kColorTexture, &kDepthRenderBuffer, nullptr, handle));
    EXPECT_FALSE(oDevice.CreateRenderTextureFramebuffer(&kColorTexture, &kDepthRenderBuffer, nullptr, handle));
    EXPECT_EQ(handle, 0u);
    EXPECT_TRUE(FramebufferCalls().empty());
}

TEST_F(GFXDeviceFramebuffersTest, AnIncompleteFramebufferIsDeletedWithTheReasonLogged)
{
    struct StatusCase
    {
        GLenum iStatus;
        const char* pWarning;
    };
    // Each status has its own text. One that the device does not know, 0x1234, is logged as a
    // number padded to eight hex digits.
    const StatusCase cases[] = {
        {GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT, "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT"},
        {GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT, "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT"},
        {GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS, "GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS"},
        {0x8CDB, "GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER"},
        {GL_FRAMEBUFFER_UNSUPPORTED, "GL_FRAMEBUFFER_UNSUPPORTED"},
        {0x8D56, "GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE"},
        {0x1234, "GL_FRAMEBUFFER_UNKNOWN_ERROR(0x00001234)"},
    };
    Start(GFXDeviceHost::kContextAPIGLES2, "");
    for (const StatusCase& test : cases)
    {
        SCOPED_TRACE(test.pWarning);
        // The recorder returns this value when the device asks whether the framebuffer is
        // complete.
        RecordingGL::FramebufferStatus() = test.iStatus;
        RecordingGL::Calls().clear();
        // Made anew for each case, so the comparison below sees exactly one warning and not those
        // of earlier cases.
        LogRecorder log;
        uint32 handle = 0;
        EXPECT_FALSE(oDevice.CreateOffscreenFramebuffer(&kColorTexture, &kDepthRenderBuffer, nullptr, handle));
        EXPECT_EQ(handle, 0u);
        EXPECT_EQ(LogRecorder::Lines(), (std::vector<LogLine>{{'W', 2, test.pWarning}}));
        EXPECT_EQ(RecordingGL::CallsOf("glDeleteFramebuffers").size(), 1u);
        EXPECT_EQ(RecordingGL::CallsOf("glBindFramebuffer").back(), RecordingGL::Call("glBindFramebuffer", GL_FRAMEBUFFER, kWindowFramebuffer));
        EXPECT_EQ(oDevice.GetOffscreenFramebufferCount(), 0u);
    }
}

TEST_F(GFXDeviceFramebuffersTest, SwitchingBindsTheFramebufferAndDisablingDiscardsWhereTheDriverCan)
{
    struct DiscardCase
    {
        const char* pExtensions;
        uint8 iFlags;
        std::vector<std::string> aDiscards;
    };
    // The value 7 sets all three flags and discards colour, depth and stencil, in that order,
    // while the two named flags give a count of 2. With no flags, or without the extension, no
    // discard call is made at all.
    const DiscardCase cases[] = {
        {"GL_EXT_discard_framebuffer", 7,
         {RecordingGL::Call("glDiscardFramebufferEXT", GL_FRAMEBUFFER, 3, GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT)}},
        {"GL_EXT_discard_framebuffer", GFXDevice::kDiscardDepth | GFXDevice::kDiscardStencil,
         {RecordingGL::Call("glDiscardFramebufferEXT", GL_FRAMEBUFFER, 2, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT)}},
        {"GL_EXT_discard_framebuffer", 0, {}},
        {"", 7, {}},
    };
    for (const DiscardCase& test : cases)
    {
        SCOPED_TRACE(std::string(test.pExtensions) + " " + std::to_string(test.iFlags));
        Start(GFXDeviceHost::kContextAPIGLES2, test.pExtensions);
        // Only its address matters: the device carries the pointer along and hands it back with
        // the active data.
        int further = 0;
        uint32 handle = 0;
        ASSERT_TRUE(oDevice.CreateOffscreenFramebuffer(&kColorTexture, &kDepthRenderBuffer, &further, handle));
        RecordingGL::Calls().clear();
        ASSERT_TRUE(oDevice.EnableOffscreenFramebuffer(handle));
        EXPECT_EQ(RecordingGL::CallsOf("glBindFramebuffer"), (std::vector<std::string>{RecordingGL::Call("glBindFramebuffer", GL_FRAMEBUFFER, handle)}));
        EXPECT_EQ(oDevice.GetActiveOffscreenFramebuffer(), handle);
        // The comparison is by address: the device keeps the pointers it was given and not copies
        // of the objects.
        EXPECT_EQ(oDevice.GetActiveOffscreenData().pColor, &kColorTexture);
        EXPECT_EQ(oDevice.GetActiveOffscreenData().pFurther, &further);

        RecordingGL::Calls().clear();
        ASSERT_TRUE(oDevice.DisableOffscreenFramebuffer(test.iFlags));
        // The discard must come before the bind, because it applies to the framebuffer that is
        // bound at that moment. After the bind it would hit the window.
        std::vector<std::string> expected = test.aDiscards;
        expected.push_back(RecordingGL::Call("glBindFramebuffer", GL_FRAMEBUFFER, kWindowFramebuffer));
        EXPECT_EQ(FramebufferCalls(), expected);
        EXPECT_EQ(oDevice.GetActiveOffscreenFramebuffer(), 0u);
        EXPECT_EQ(oDevice.GetActiveOffscreenData().pColor, nullptr);
        // Disabling again still succeeds and binds nothing.
        RecordingGL::Calls().clear();
        EXPECT_TRUE(oDevice.DisableOffscreenFramebuffer(test.iFlags));
        EXPECT_TRUE(FramebufferCalls().empty());
        oDevice.Shutdown();
        RecordingGL::Reset();
    }
}

TEST_F(GFXDeviceFramebuffersTest, AnOffscreenFramebufferWaitsWhileARenderTextureIsActive)
{
    // The render texture below consists of a depth texture alone, hence the extension.
    Start(GFXDeviceHost::kContextAPIGLES2, "GL_OES_depth_texture");
    uint32 offscreen = 0, renderTexture = 0;
    ASSERT_TRUE(oDevice.CreateOffscreenFramebuffer(&kColorTexture, &kDepthRenderBuffer, nullptr, offscreen));
    ASSERT_TRUE(oDevice.CreateRenderTextureFramebuffer(nullptr, &kDepthTexture, nullptr, renderTexture));
    // No framebuffer has handle 0, so enabling it fails.
    EXPECT_FALSE(oDevice.EnableOffscreenFramebuffer(0));
    EXPECT_FALSE(oDevice.EnableRenderTextureFramebuffer(offscreen)) << "a handle of the other kind";
    ASSERT_TRUE(oDevice.EnableRenderTextureFramebuffer(renderTexture));
    RecordingGL::Calls().clear();
    // The handle is valid, but an active render texture takes precedence: the call fails without
    // binding anything or changing the active handle.
    EXPECT_FALSE(oDevice.EnableOffscreenFramebuffer(offscreen));
    EXPECT_TRUE(RecordingGL::CallsOf("glBindFramebuffer").empty());
    EXPECT_EQ(oDevice.GetActiveOffscreenFramebuffer(), 0u);
    ASSERT_TRUE(oDevice.DisableRenderTextureFramebuffer(0));
    // The refusal was only temporary. The same handle works as soon as the render texture is
    // disabled.
    EXPECT_TRUE(oDevice.EnableOffscreenFramebuffer(offscreen));
}

TEST_F(GFXDeviceFramebuffersTest, DestroyingTheActiveFramebufferGoesBackFirstAndShutdownDeletesTheRest)
{
    Start(GFXDeviceHost::kContextAPIGLES2, "");
    uint32 active = 0, idle = 0;
    ASSERT_TRUE(oDevice.CreateOffscreenFramebuffer(&kColorTexture, &kDepthRenderBuffer, nullptr, active));
    ASSERT_TRUE(oDevice.CreateRenderTextureFramebuffer(&kColorTexture, &kDepthRenderBuffer, nullptr, idle));
    ASSERT_TRUE(oDevice.EnableOffscreenFramebuffer(active));
    RecordingGL::Calls().clear();
    // Each kind destroys only its own: the other kind's handle is left alone.
    uint32 otherKinds = idle;
    oDevice.DestroyOffscreenFramebuffer(otherKinds);
    EXPECT_EQ(otherKinds, idle);
    EXPECT_TRUE(FramebufferCalls().empty());
    EXPECT_EQ(oDevice.GetRenderTextureFramebufferCount(), 1u);
    // Saved first, because destroying sets `active` to 0.
    const uint32 activeName = active;
    oDevice.DestroyOffscreenFramebuffer(active);
    // The window's framebuffer is bound before the deletion. Deleting a bound framebuffer makes GL
    // fall back to 0, which is not the window's framebuffer here.
    EXPECT_EQ(FramebufferCalls(), (std::vector<std::string>{RecordingGL::Call("glBindFramebuffer", GL_FRAMEBUFFER, kWindowFramebuffer),
                                                            RecordingGL::Call("glDeleteFramebuffers", 1, static_cast<const void*>(&active))}));
    EXPECT_NE(activeName, 0u);
    EXPECT_EQ(oDevice.GetActiveOffscreenFramebuffer(), 0u);

    RecordingGL::Calls().clear();
    oDevice.Shutdown();
    EXPECT_EQ(RecordingGL::CallsOf("glDeleteFramebuffers").size(), 1u);
    // Shutdown was not given this variable, so the device must have remembered where the creator's
    // handle lives.
    EXPECT_EQ(idle, 0u) << "the creator's handle is zeroed";
    EXPECT_EQ(oDevice.GetRenderTextureFramebufferCount(), 0u);
    // With the handle at 0 and the device already shut down, neither call finds anything left to
    // delete, so the count stays at 1.
    oDevice.DestroyRenderTextureFramebuffer(idle);
    oDevice.Shutdown();
    EXPECT_EQ(RecordingGL::CallsOf("glDeleteFramebuffers").size(), 1u);
}
}
}
