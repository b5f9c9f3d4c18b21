#pragma once

#include <SDL2/SDL.h>

namespace Quorin::Platform
{
// Every SDL2 call the desktop host needs, all of them in SDL 2.0.6 and later.
#define QUORIN_SDL_FUNCTIONS(X)                                                                                                    \
    X(SDL_CreateWindow) X(SDL_DestroyWindow) X(SDL_DisableScreenSaver) X(SDL_EnableScreenSaver) X(SDL_GL_CreateContext)          \
    X(SDL_GL_DeleteContext) X(SDL_GL_GetCurrentContext) X(SDL_GL_GetDrawableSize) X(SDL_GL_GetProcAddress) X(SDL_GL_MakeCurrent) \
    X(SDL_GL_ResetAttributes) X(SDL_GL_SetAttribute) X(SDL_GL_SwapWindow) X(SDL_GameControllerClose)                            \
    X(SDL_GameControllerGetJoystick) X(SDL_GameControllerOpen) X(SDL_GetClipboardText) X(SDL_GetError) X(SDL_GetWindowSize)      \
    X(SDL_HasClipboardText) X(SDL_InitSubSystem) X(SDL_JoystickGetDeviceInstanceID) X(SDL_JoystickInstanceID) X(SDL_PollEvent)  \
    X(SDL_QuitSubSystem) X(SDL_SetClipboardText) X(SDL_SetHint) X(SDL_StartTextInput) X(SDL_StopTextInput) X(SDL_free)
// The game controllers' rumble, in SDL 2.0.18 and later: an older SDL2 opens the window without it.
#define QUORIN_SDL_RUMBLE_FUNCTIONS(X) X(SDL_GameControllerHasRumble) X(SDL_GameControllerRumble)

// SDL2 and the libraries it pulls in load only when a window is asked for: a headless run, the
// default, starts without them. The table holds the calls under their SDL names.
struct SDLLibrary
{
#define QUORIN_SDL_MEMBER(name) decltype(&::name) name;
    QUORIN_SDL_FUNCTIONS(QUORIN_SDL_MEMBER)
    QUORIN_SDL_RUMBLE_FUNCTIONS(QUORIN_SDL_MEMBER)
#undef QUORIN_SDL_MEMBER

    // The address of the call `name` in `library`, null when it has none: `dlsym`'s shape.
    using Resolver = void* (*)(void* library, const char* name);

    [[nodiscard]] bool HasRumble() const { return SDL_GameControllerHasRumble && SDL_GameControllerRumble; }
    // Fills the table through `resolve`; answers the first call the host needs that is missing, null
    // when none is. Without a rumble call, rumble is off and the log says so.
    [[nodiscard]] const char* Resolve(Resolver resolve, void* library);
    // The library's calls, loaded by the first call and kept for the process; null, with the loader's
    // reason in `error`, when the library or one of the calls the host needs is missing.
    static const SDLLibrary* Load(const char*& error);
};
}
