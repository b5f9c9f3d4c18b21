/*
 * Opens an SDL window with an OpenGL ES context, turns SDL's event queue into host events and
 * passes clipboard, text input and screensaver requests to the desktop. `Create` tries sample
 * counts and context versions through `OpenWindow` until one works, and `Destroy` takes everything
 * down but keeps the loaded library for the next `Create`. `PollEvent` offers each SDL event to
 * the controllers first and then to `Translate`. The window and context pointers and
 * `bVideoStarted` tell the other methods whether there is anything to call SDL for.
 */
#include "Platform/SDL/SDLHost.h"

#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "Platform/Host/SoftwareRasterizer.h"
#include "Platform/SDL/SDLLibrary.h"

#include <algorithm>
#include <cstdio>

namespace Quorin::Platform
{
namespace
{
using EngineCore::Log;
namespace LogCategory = EngineCore::LogCategory;

SDL_Window* Window(void* window) { return static_cast<SDL_Window*>(window); }

// One row of the table below; several SDL keys may share an engine code, as both Return keys give
// 35.
struct KeyCode
{
    SDL_Keycode iSDL;
    uint8 iEngine;
};

// The engine's named keys; letters and digits follow their ranges below.
constexpr KeyCode kKeyCodes[] = {
    {SDLK_LCTRL, 26},      {SDLK_RCTRL, 27},       {SDLK_LSHIFT, 28},   {SDLK_RSHIFT, 29},    {SDLK_UP, 30},      {SDLK_DOWN, 31},
    {SDLK_RIGHT, 32},      {SDLK_LEFT, 33},        {SDLK_ESCAPE, 34},   {SDLK_RETURN, 35},    {SDLK_KP_ENTER, 35}, {SDLK_SPACE, 36},
    {SDLK_PAGEUP, 37},     {SDLK_PAGEDOWN, 38},    {SDLK_HOME, 39},     {SDLK_END, 40},       {SDLK_INSERT, 41},  {SDLK_DELETE, 42},
    {SDLK_TAB, 43},        {SDLK_BACKSPACE, 76},   {SDLK_LALT, 112},    {SDLK_RALT, 113},     {SDLK_MENU, 115},   {SDLK_APPLICATION, 115},
};
// Letters take codes 0 to 25, F1 to F12 take 44 to 55 and digits 56 to 65. The table's codes must
// stay out of these ranges, and 255 stays free to mean no key.
constexpr uint8 kKeyA = 0;
constexpr uint8 kKeyF1 = 44;
constexpr uint8 kKey0 = 56;
constexpr uint8 kNoKey = 255;
}

SDLHost::~SDLHost() { Destroy(); }

// Each range is contiguous in SDL, so an offset is enough: `SDLK_c` gives 2, `SDLK_F3` gives 46
// and `SDLK_9` gives 65. F13 and above are outside the range and the table, so they give `kNoKey`.
uint8 SDLHost::ToEngineKeyCode(int32 sdlKey)
{
    if (sdlKey >= SDLK_a && sdlKey <= SDLK_z)
        return uint8(kKeyA + (sdlKey - SDLK_a));
    if (sdlKey >= SDLK_0 && sdlKey <= SDLK_9)
        return uint8(kKey0 + (sdlKey - SDLK_0));
    if (sdlKey >= SDLK_F1 && sdlKey <= SDLK_F12)
        return uint8(kKeyF1 + (sdlKey - SDLK_F1));
    for (const KeyCode& key : kKeyCodes)
        if (key.iSDL == sdlKey)
            return key.iEngine;
    return kNoKey;
}

void* SDLHost::NewContext(int majorVersion)
{
    // SDL reads the version when the context is made and keeps it afterwards, so it is set on each
    // call: 1 asks for 1.1, 2 for 2.0. An overlay context may ask for another version than the
    // main one.
    pSDL->SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, majorVersion);
    pSDL->SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, majorVersion == 1 ? 1 : 0);
    return pSDL->SDL_GL_CreateContext(Window(pWindow));
}

bool SDLHost::CreateContext(int majorVersion)
{
    SDL_GLContext context = NewContext(majorVersion);
    if (!context)
        return false;
    // The members are set only once the context is current. A refused one is deleted here, which
    // leaves `OpenWindow` just the window to clean up.
    if (pSDL->SDL_GL_MakeCurrent(Window(pWindow), context) != 0)
    {
        pSDL->SDL_GL_DeleteContext(context);
        return false;
    }
    pContext = context;
    iContextVersion = majorVersion;
    return true;
}

bool SDLHost::OpenWindow(uint16 width, uint16 height, int samples, int majorVersion)
{
    // An OpenGL ES 1 drawable has 16-bit depth and no stencil, as the headless one. The depth comes
    // with the window, so a context of the other version needs a window of its own.
    pSDL->SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, majorVersion == 1 ? 16 : 24);
    pSDL->SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, majorVersion == 1 ? 0 : 8);
    // SDL wants a multisample buffer as well as a count: 4 samples set 1 and 4, none sets 0 and 0.
    pSDL->SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples ? 1 : 0);
    pSDL->SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
    // A high-density drawable has the screen's scale: there is no scale between the two to ask for.
    const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | (oSurfaceOptions.fContentScale > 1.0f ? SDL_WINDOW_ALLOW_HIGHDPI : 0);
    pWindow = pSDL->SDL_CreateWindow("QelPlayer", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, flags);
    if (pWindow && CreateContext(majorVersion))
        return true;
    // Each failed attempt removes its window, so the next one can choose another pixel format and
    // `pWindow` never points to a dead window.
    if (pWindow)
        pSDL->SDL_DestroyWindow(Window(pWindow));
    pWindow = nullptr;
    return false;
}

bool SDLHost::Create(uint16 width, uint16 height, bool forceGLES1)
{
    // A second `Create` replaces the window. The old one goes even when the new size is then
    // refused.
    Destroy();
    if (!width || !height)
    {
        Log::Warning(LogCategory::kNone, "SDL host: the window needs a width and a height");
        return false;
    }
    const char* error = nullptr;
    // The library is loaded once; later calls find `pSDL` already set.
    if (!pSDL && !(pSDL = SDLLibrary::Load(error)))
    {
        Log::WarningF(LogCategory::kNone, "SDL host: no SDL2 library (%s)", error);
        return false;
    }
    // Fingers stay fingers and the mouse stays the mouse: neither is doubled as the other.
    pSDL->SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    pSDL->SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SoftwareRasterizer::DrawOnCallingThread();
    if (pSDL->SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        Log::WarningF(LogCategory::kNone, "SDL host: no video (%s)", pSDL->SDL_GetError());
        return false;
    }
    // Set as soon as the subsystem runs, so that `Destroy` quits it if a later step fails.
    bVideoStarted = true;
    oControllers.Start(*pSDL);
    // The window's pixel format is chosen when it is made: the same as the headless surface's.
    pSDL->SDL_GL_ResetAttributes();
    // These attributes hold for each window tried below. `OpenWindow` changes only depth, stencil
    // and samples, and `NewContext` only the version.
    pSDL->SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    pSDL->SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    pSDL->SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    pSDL->SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    pSDL->SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    pSDL->SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // Where the video driver can keep the contents; a desktop window's buffers follow its own rules.
    pSDL->SDL_GL_SetAttribute(SDL_GL_RETAINED_BACKING, oSurfaceOptions.bRetainedBacking ? 1 : 0);
    // The cap keeps a huge unsigned count from turning negative as an int.
    const int asked = int(std::min<uint32>(oSurfaceOptions.iSamples, 0x7FFF));
    // Fewer samples each time the machine does not have as many, down to none.
    for (int samples = asked > 1 ? asked : 0;; samples = samples > 2 ? std::max(2, samples / 2) : 0)
    {
        // At each count version 2 is tried before 1, so a multisampled version 1 window wins over
        // a plain version 2 one. Asking for 8 tries 8, 4, 2, 0; asking for 6 tries 6, 3, 2, 0.
        if ((!forceGLES1 && OpenWindow(width, height, samples, 2)) || OpenWindow(width, height, samples, 1))
        {
            iSamples = uint32(samples);
            break;
        }
        // Zero samples is the last attempt. The error is logged before `Destroy`, whose own SDL
        // calls could replace it.
        if (!samples)
        {
            Log::WarningF(LogCategory::kNone, "SDL host: no OpenGL ES window (%s)", pSDL->SDL_GetError());
            Destroy();
            return false;
        }
        // Any count above 1 passes through 2 before 0, so this is logged at most once. A drop from
        // 8 to 4 shows only in `GetSamples`.
        if (samples == 2)
            Log::WarningF(LogCategory::kNone, "SDL host: %d samples asked, no multisampled window here: drawing without", asked);
    }
    // SDL2 can start text input along with the video, so it is stopped here until `SetTextInput`
    // asks for it.
    pSDL->SDL_StopTextInput();
    return true;
}

// Contexts go before their window, and the window before the video subsystem. Each step is
// guarded, so this may run twice, before any `Create`, or after one that stopped halfway.
void SDLHost::Destroy()
{
    if (pOverlayContext)
        pSDL->SDL_GL_DeleteContext(static_cast<SDL_GLContext>(pOverlayContext));
    if (pContext)
        pSDL->SDL_GL_DeleteContext(static_cast<SDL_GLContext>(pContext));
    if (pWindow)
        pSDL->SDL_DestroyWindow(Window(pWindow));
    oControllers.Stop();
    if (bVideoStarted)
        pSDL->SDL_QuitSubSystem(SDL_INIT_VIDEO);
    pContext = pWindow = pOverlayContext = nullptr;
    iContextVersion = 0;
    iSamples = 0;
    bVideoStarted = false;
}

bool SDLHost::MakeCurrent() { return pContext && pSDL->SDL_GL_MakeCurrent(Window(pWindow), static_cast<SDL_GLContext>(pContext)) == 0; }

// The overlay has its own version 2 context, made on the first call, even over a version 1 main
// context. A failed attempt leaves the pointer null, so the next call tries again. Afterwards the
// main context is no longer current: call `MakeCurrent` before drawing with it.
bool SDLHost::MakeOverlayCurrent()
{
    if (!pContext)
        return false;
    // Making a context leaves it current.
    if (!pOverlayContext)
        return (pOverlayContext = NewContext(2)) != nullptr;
    return pSDL->SDL_GL_MakeCurrent(Window(pWindow), static_cast<SDL_GLContext>(pOverlayContext)) == 0;
}

void SDLHost::Present()
{
    if (pWindow)
        pSDL->SDL_GL_SwapWindow(Window(pWindow));
}

// `event` is reset first and may be partly filled even when the result is false, so use it only on
// true.
bool SDLHost::Translate(const void* sdlEvent, HostEvent& event) const
{
    const SDL_Event& in = *static_cast<const SDL_Event*>(sdlEvent);
    event = HostEvent();
    int width = 0, height = 0;
    // The size is in window points, the unit of SDL's mouse positions, so fingers and mouse share
    // one coordinate space.
    if (pWindow)
        pSDL->SDL_GetWindowSize(Window(pWindow), &width, &height);
    switch (in.type)
    {
    case SDL_QUIT:
        event.eKind = HostEvent::kQuit;
        return true;
    case SDL_WINDOWEVENT:
        if (in.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
            event.eKind = HostEvent::kFocusGained;
        else if (in.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            event.eKind = HostEvent::kFocusLost;
        else if (in.window.event == SDL_WINDOWEVENT_MINIMIZED)
            event.eKind = HostEvent::kMinimized;
        else if (in.window.event == SDL_WINDOWEVENT_RESTORED)
            event.eKind = HostEvent::kRestored;
        else
            return false;
        return true;
    case SDL_MOUSEMOTION:
        event.eKind = HostEvent::kPointerMove;
        event.fX = float(in.motion.x);
        event.fY = float(in.motion.y);
        // Motion that SDL makes up from a finger is dropped, since the finger sends events of its
        // own.
        return in.motion.which != SDL_TOUCH_MOUSEID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        // Right and middle change places: SDL's 3 becomes 1 and its 2 stays 2. Extra buttons move
        // down by one, so 4 becomes 3.
        event.eKind = HostEvent::kPointerButton;
        event.bDown = in.type == SDL_MOUSEBUTTONDOWN;
        // SDL numbers left, middle, right from 1; the engine's buttons are left, right, middle from 0.
        event.iButton = in.button.button == SDL_BUTTON_LEFT ? 0 : in.button.button == SDL_BUTTON_RIGHT ? 1 : in.button.button == SDL_BUTTON_MIDDLE ? 2 : uint8(in.button.button - 1);
        event.fX = float(in.button.x);
        event.fY = float(in.button.y);
        return in.button.which != SDL_TOUCH_MOUSEID;
    case SDL_MOUSEWHEEL:
        event.eKind = HostEvent::kPointerWheel;
        // A flipped wheel reports its values negated; turning them back gives one sign for one
        // direction on every desktop.
        event.fY = float(in.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -in.wheel.y : in.wheel.y);
        // Purely sideways scrolling has y at 0 and gives no event.
        return in.wheel.which != SDL_TOUCH_MOUSEID && in.wheel.y != 0;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
        event.eKind = in.type == SDL_FINGERDOWN ? HostEvent::kFingerDown : in.type == SDL_FINGERUP ? HostEvent::kFingerUp : HostEvent::kFingerMove;
        // The id tells fingers apart while several are down. In a window 800 wide, an x of 0.25
        // lands at 200.
        event.iFinger = uint64(in.tfinger.fingerId);
        // SDL gives fingers as fractions of the window.
        event.fX = in.tfinger.x * float(width);
        event.fY = in.tfinger.y * float(height);
        return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        event.eKind = HostEvent::kKey;
        event.bDown = in.type == SDL_KEYDOWN;
        // `sym` follows the keyboard layout, not the key's position.
        event.iKeyCode = ToEngineKeyCode(in.key.keysym.sym);
        // Held keys repeat as text, not as presses.
        return !in.key.repeat && event.iKeyCode != kNoKey;
    case SDL_TEXTINPUT:
        event.eKind = HostEvent::kText;
        // Text longer than `aText` is cut to fit and still ends in a null.
        std::snprintf(event.aText, sizeof event.aText, "%s", in.text.text);
        return true;
    default:
        return false;
    }
}

// Events that mean nothing to the host are skipped within the loop, so false means the queue is
// empty or the video is not running, not that one event was ignored.
bool SDLHost::PollEvent(HostEvent& event)
{
    if (!bVideoStarted)
        return false;
    SDL_Event in;
    while (pSDL->SDL_PollEvent(&in))
        if (oControllers.Translate(&in, event) || Translate(&in, event))
            return true;
    return false;
}

// The size is in pixels, which on a high-density screen is more than the points of
// `GetMainScreenSize`. Without a window both are 0.
void SDLHost::GetBackingSize(uint32& width, uint32& height) const
{
    int w = 0, h = 0;
    if (pWindow)
        pSDL->SDL_GL_GetDrawableSize(Window(pWindow), &w, &h);
    width = uint32(w);
    height = uint32(h);
}

// `bVideoStarted` is tested first because `pSDL` is null before the first `Create`.
bool SDLHost::SetClipboardText(const char* text) { return bVideoStarted && pSDL->SDL_SetClipboardText(text) == 0; }

bool SDLHost::GetClipboardText(EngineCore::String& text)
{
    text.Empty();
    // An empty clipboard succeeds with empty text; the result is false only when the video is not
    // running.
    if (!bVideoStarted || !pSDL->SDL_HasClipboardText())
        return bVideoStarted;
    char* clipboard = pSDL->SDL_GetClipboardText();
    if (clipboard)
        text = clipboard;
    // SDL allocated this string, so SDL has to free it.
    pSDL->SDL_free(clipboard);
    return true;
}

// SDL inhibits the desktop's screensaver while its own is disabled.
void SDLHost::SetWakeLock(bool keepAwake)
{
    // A request made while the video is down is dropped, not kept for the next `Create`.
    if (!bVideoStarted)
        return;
    if (keepAwake)
        pSDL->SDL_DisableScreenSaver();
    else
        pSDL->SDL_EnableScreenSaver();
}

// SDL sends the text events that become `kText` only while this is on; key events come either way.
void SDLHost::SetTextInput(bool on)
{
    if (!bVideoStarted)
        return;
    if (on)
        pSDL->SDL_StartTextInput();
    else
        pSDL->SDL_StopTextInput();
}

uint32 SDLHost::GetCurrentContextAPI() const
{
    // SDL is asked which context is current, so this gives none while the overlay's is, although
    // the main one still exists.
    if (!pContext || pSDL->SDL_GL_GetCurrentContext() != pContext)
        return kContextAPINone;
    return iContextVersion >= 2 ? kContextAPIGLES2 : kContextAPIGLES1;
}

// The size is the window's, in points, not the whole display's. Without a window the outputs are
// left untouched.
bool SDLHost::GetMainScreenSize(uint32& width, uint32& height) const
{
    if (!pWindow)
        return false;
    int w = 0, h = 0;
    pSDL->SDL_GetWindowSize(Window(pWindow), &w, &h);
    width = uint32(w);
    height = uint32(h);
    return true;
}

float SDLHost::GetMainScreenScale() const
{
    int windowWidth = 0, windowHeight = 0, drawableWidth = 0, drawableHeight = 0;
    if (!pWindow)
        return 0.0f;
    pSDL->SDL_GetWindowSize(Window(pWindow), &windowWidth, &windowHeight);
    pSDL->SDL_GL_GetDrawableSize(Window(pWindow), &drawableWidth, &drawableHeight);
    // Pixels per point from the widths alone: a drawable 1600 wide on a window 800 wide gives 2.
    // No window or a zero width gives 0, so callers should check before dividing by it.
    return windowWidth ? float(drawableWidth) / float(windowWidth) : 0.0f;
}

void* SDLHost::GetProcAddress(const char* name) const { return bVideoStarted ? pSDL->SDL_GL_GetProcAddress(name) : nullptr; }
}
