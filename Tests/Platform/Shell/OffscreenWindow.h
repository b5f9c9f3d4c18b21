#pragma once

#include "Platform/SDL/SDLHost.h"
#include "Tests/Support/LeakCheckPause.h"
#include "Tests/Support/ScopedEnvironment.h"

#include <cstdlib>

namespace Quorin::Testing
{
// A window of its own on SDL's offscreen video driver, made before the application that uses it (and
// llvmpipe's blocks held by its generated code not counted as leaks).
struct OffscreenWindowHolder
{
    OffscreenWindowHolder() { setenv("SDL_VIDEODRIVER", "offscreen", 1); }
    EngineCore::Testing::LeakCheckPause oPause;
    Platform::SDLHost oSDL;
};

// While it lives, Mesa offers OpenGL ES 1.1 at most to the displays opened: a machine without OpenGL
// ES 2.0. A display keeps what it was opened with; the environment is put back as it was.
class WithoutGLES2
{
public:
    WithoutGLES2() { oEnvironment.Set("MESA_GLES_VERSION_OVERRIDE", "1.1"); }

private:
    ScopedEnvironment oEnvironment;
};
}
