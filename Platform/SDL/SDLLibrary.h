#pragma once

#include <SDL2/SDL.h>

namespace Quorin::Platform
{
// Every SDL2 call the desktop host makes.
#define QUORIN_SDL_FUNCTIONS(X)                                                                                                    \
    X(SDL_CreateWindow) X(SDL_DestroyWindow) X(SDL_DisableScreenSaver) X(SDL_EnableScreenSaver) X(SDL_GL_CreateContext)          \
    X(SDL_GL_DeleteContext) X(SDL_GL_GetCurrentContext) X(SDL_GL_GetDrawableSize) X(SDL_GL_GetProcAddress) X(SDL_GL_MakeCurrent) \
    X(SDL_GL_ResetAttributes) X(SDL_GL_SetAttribute) X(SDL_GL_SwapWindow) X(SDL_GameControllerClose)                            \
    X(SDL_GameControllerGetJoystick) X(SDL_GameControllerHasRumble) X(SDL_GameControllerOpen) X(SDL_GameControllerRumble)        \
    X(SDL_GetClipboardText) X(SDL_GetError) X(SDL_GetWindowSize)     \
    X(SDL_HasClipboardText) X(SDL_InitSubSystem) X(SDL_JoystickGetDeviceInstanceID) X(SDL_JoystickInstanceID) X(SDL_PollEvent)  \
    X(SDL_QuitSubSystem) X(SDL_SetClipboardText) X(SDL_SetHint) X(SDL_StartTextInput) X(SDL_StopTextInput) X(SDL_free)

// SDL2 and the libraries it pulls in load only when a window is asked for: a headless run, the
// default, starts without them. The table holds the calls under their SDL names.
struct SDLLibrary
{
#define QUORIN_SDL_MEMBER(name) decltype(&::name) name;
    QUORIN_SDL_FUNCTIONS(QUORIN_SDL_MEMBER)
#undef QUORIN_SDL_MEMBER

    // The library's calls, loaded by the first call and kept for the process; null, with the loader's
    // reason in `error`, when the library or one of its calls is missing.
    static const SDLLibrary* Load(const char*& error);
};
}
