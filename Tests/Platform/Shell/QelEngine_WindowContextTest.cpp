#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Foundation/System.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "Tests/Platform/Shell/OffscreenWindow.h"
#include "Tests/Platform/Shell/ShellGameFixture.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace Quorin::Testing
{
namespace
{
using EngineCore::System;

struct WindowContextCase
{
    const char* sName;
    bool bForceGLES1;
    // Without it, Mesa refuses an OpenGL ES 2.0 context and the window falls back to 1.1.
    bool bMachineHasGLES2;
    uint32 iContextAPI;
    GLint iDepthBits;
    GLint iStencilBits;
    uint32 iDeviceType;
};

void PrintTo(const WindowContextCase& c, std::ostream* out) { *out << c.sName; }

// The player in a window on SDL's offscreen driver, with each context the window can get.
class WindowContextTest : protected OffscreenWindowHolder, public ShellGameTest, public ::testing::WithParamInterface<WindowContextCase>
{
protected:
    WindowContextTest() : ShellGameTest(oSDL) {}

    GLint Integer(GLenum name) const
    {
        const auto getIntegerv = reinterpret_cast<void (*)(GLenum, GLint*)>(oSDL.GetProcAddress("glGetIntegerv"));
        GLint value = -1;
        if (getIntegerv)
            getIntegerv(name, &value);
        return value;
    }
};

// An OpenGL ES 1.1 context draws with a 16-bit depth buffer and no stencil, whether the bundle forced
// it or the machine had no 2.0; the graphics device runs the back end the platform prefers for it.
TEST_P(WindowContextTest, TheDepthAndTheBackEndFollowTheContextTheWindowGot)
{
    const WindowContextCase& c = GetParam();
    Platform::QelEngine_ViewOptions options;
    options.bAllowGLES2 = !c.bForceGLES1;
    Tools::GameDescription game;
    game.iGameIdentifier = 1;
    {
        std::optional<WithoutGLES2> machine;
        if (!c.bMachineHasGLES2)
            machine.emplace();
        ASSERT_NO_FATAL_FAILURE(LaunchGame(game, "Games/Blank.gam", 64, 48, options));
    }
    oApplication.Run(oApplication.GetView().GetEngineFramesRun() + 2, false);

    ASSERT_TRUE(oSDL.MakeCurrent());
    EXPECT_EQ(oSDL.GetCurrentContextAPI(), c.iContextAPI);
    EXPECT_EQ(Integer(GL_DEPTH_BITS), c.iDepthBits);
    EXPECT_EQ(Integer(GL_STENCIL_BITS), c.iStencilBits);

    const EngineCore::GFXDevice* device = pKernel->GetGFXDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->IsInitialized());
    EXPECT_EQ(System::GetPreferredGraphicsDeviceType(device), c.iDeviceType);
    EXPECT_EQ(device->GetBackendType(), c.iDeviceType);
}

INSTANTIATE_TEST_SUITE_P(Contexts, WindowContextTest,
                         ::testing::Values(WindowContextCase{"GLES2", false, true, 2, 24, 8, System::kGraphicsDeviceTypeGLES2},
                                           WindowContextCase{"ForcedGLES1", true, true, 1, 16, 0, System::kGraphicsDeviceTypeGLES},
                                           WindowContextCase{"GLES1WithoutGLES2", false, false, 1, 16, 0, System::kGraphicsDeviceTypeGLES}),
                         [](const ::testing::TestParamInfo<WindowContextCase>& info) { return std::string(info.param.sName); });
}
}
