/*
 * Drives the SDL host on SDL's offscreen driver, alone and beneath the application delegate. The
 * tests push made-up events onto SDL's queue or attach virtual controllers, then read the outcome
 * either by polling HostEvents from the host or by letting the application pump them into the
 * engine. The queue, the hints and the environment belong to the whole process, so tests drain
 * what window creation queued where it matters, and clear the hints they set. A window must have
 * been created before its contexts, clipboard or events can be used.
 */
#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Foundation/System.h"
#include "Platform/SDL/SDLHost.h"
#include "Platform/Shell/QelEngine_AppDelegate.h"
#include "Tests/Platform/Shell/OffscreenWindow.h"
#include "Tests/Platform/Shell/ShellFixture.h"
#include "Tests/Support/LeakCheckPause.h"

#include <GLES2/gl2.h>
#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Quorin::Testing
{
namespace
{
using Platform::HostEvent;
using Platform::SDLHost;

// The SDL host on the offscreen video driver: a real window and context with no display.
class SDLHostTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // SDL reads this variable when its video subsystem starts, so it has to be set before the
        // first window is created. The last argument replaces a value already in the environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    }

    // SDL_PushEvent copies the event and returns 1 once it is queued, 0 if a filter dropped it and
    // a negative number on error. The assertion leaves only this helper, so the calling test goes
    // on after a failed push.
    static void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1); }

    // A game in a 64 x 48 window.
    bool Launch(Platform::QelEngine_AppDelegate& application)
    {
        Platform::QelEngine_ViewLaunch launch;
        launch.sDocumentsFolder = oFolder.Path().c_str();
        launch.sMainPackURI = WriteGamePack("QelMain.kpk", "Hello", 1).c_str();
        return application.DidFinishLaunching(64, 48, Platform::QelEngine_ViewOptions(), launch, nullptr);
    }

    // The window ID stays 0, so the tests count on the host taking window events without matching
    // them to its own window.
    static SDL_Event Window(Uint8 what)
    {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = what;
        return event;
    }

    // Only the keycode is filled in and the scancode stays 0, so the host has to translate from
    // `keysym.sym`. A repeat is a second SDL_KEYDOWN with the repeat flag set.
    static SDL_Event Key(SDL_Keycode key, bool down, bool repeat = false)
    {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.keysym.sym = key;
        event.key.repeat = repeat ? 1 : 0;
        return event;
    }

    // SDL gives finger positions as fractions of the window, from 0 to 1, unlike the mouse, which
    // it gives in window coordinates. The host has to scale them by the window's size.
    static SDL_Event Finger(Uint32 type, SDL_FingerID finger, float x, float y)
    {
        SDL_Event event{};
        event.type = type;
        event.tfinger.fingerId = finger;
        event.tfinger.x = x;
        event.tfinger.y = y;
        return event;
    }

    // Each test gets a fresh host, as gtest builds a new fixture for every test. An application
    // declared in a test body refers to this host and is destroyed before it.
    SDLHost oSDL;
};

TEST_F(SDLHostTest, AWindowWithAnES2ContextOrES11WhenAsked)
{
    // Both passes use the same host, so the second one also shows that Destroy leaves it ready for
    // another Create with a different context.
    for (const bool forceGLES1 : {false, true})
    {
        SCOPED_TRACE(forceGLES1);
        ASSERT_TRUE(oSDL.Create(64, 48, forceGLES1));
        EXPECT_EQ(oSDL.GetCurrentContextAPI(), forceGLES1 ? SDLHost::kContextAPIGLES1 : SDLHost::kContextAPIGLES2);
        uint32 width = 0, height = 0;
        oSDL.GetBackingSize(width, height);
        EXPECT_EQ(width, 64u);
        EXPECT_EQ(height, 48u);
        EXPECT_NE(oSDL.GetProcAddress("glClear"), nullptr);
        EXPECT_TRUE(oSDL.MakeCurrent());
        // ES 1.1 draws with 16-bit depth.
        const auto getIntegerv = reinterpret_cast<void (*)(GLenum, GLint*)>(oSDL.GetProcAddress("glGetIntegerv"));
        ASSERT_NE(getIntegerv, nullptr);
        // Starting from -1 makes a query that writes nothing fail the comparison below instead of
        // passing by chance.
        GLint depth = -1;
        getIntegerv(GL_DEPTH_BITS, &depth);
        EXPECT_EQ(depth, forceGLES1 ? 16 : 24);
        oSDL.Destroy();
        EXPECT_EQ(oSDL.GetCurrentContextAPI(), SDLHost::kContextAPINone);
    }
    // A window with no width is refused.
    EXPECT_FALSE(oSDL.Create(0, 48, false));
}

// On a machine without OpenGL ES 2.0 the window is made again for the 1.1 context, with the 16-bit depth
// and no stencil of an OpenGL ES 1.1 drawable, multisampled or not.
TEST_F(SDLHostTest, AWindowFallingBackToES11IsMadeAgainWithSixteenBitDepth)
{
    [[maybe_unused]] const EngineCore::Testing::LeakCheckPause pause;
    // Has to be alive while Create runs, since it is what makes the OpenGL ES 2.0 context
    // unavailable. Declared outside the loop, it covers both sample counts.
    const WithoutGLES2 machine;
    for (const uint32 samples : {0u, 4u})
    {
        SCOPED_TRACE(samples);
        Platform::HostSurfaceOptions surface;
        surface.iSamples = samples;
        oSDL.SetSurfaceOptions(surface);
        // OpenGL ES 1.1 is not forced here, so the 1.1 context checked next can only come from the
        // fallback.
        ASSERT_TRUE(oSDL.Create(64, 48, false));
        EXPECT_EQ(oSDL.GetCurrentContextAPI(), SDLHost::kContextAPIGLES1);
        const auto getIntegerv = reinterpret_cast<void (*)(GLenum, GLint*)>(oSDL.GetProcAddress("glGetIntegerv"));
        ASSERT_NE(getIntegerv, nullptr);
        GLint depth = -1, stencil = -1, drawableSamples = -1;
        getIntegerv(GL_DEPTH_BITS, &depth);
        getIntegerv(GL_STENCIL_BITS, &stencil);
        getIntegerv(GL_SAMPLES, &drawableSamples);
        EXPECT_EQ(depth, 16);
        EXPECT_EQ(stencil, 0);
        // Compared with the host's own count and not with the 4 asked for, because the machine may
        // grant fewer samples or none.
        EXPECT_EQ(uint32(drawableSamples), oSDL.GetSamples());
        oSDL.Destroy();
    }
}

// The overlay context is separate from the engine's: making one current takes the place of the
// other, and the engine's context must come back with the same API as before.
TEST_F(SDLHostTest, AMultisampledWindowWhenAskedAndAnOverlayContextOfItsOwn)
{
    // Mesa's multisampled drawables keep blocks of its own past their end.
    [[maybe_unused]] const EngineCore::Testing::LeakCheckPause pause;
    for (const bool forceGLES1 : {false, true})
    {
        SCOPED_TRACE(forceGLES1);
        Platform::HostSurfaceOptions surface;
        surface.iSamples = 8;
        oSDL.SetSurfaceOptions(surface);
        ASSERT_TRUE(oSDL.Create(64, 48, forceGLES1));
        const auto getIntegerv = reinterpret_cast<void (*)(GLenum, GLint*)>(oSDL.GetProcAddress("glGetIntegerv"));
        GLint samples = -1;
        getIntegerv(GL_SAMPLES, &samples);
        // What the machine has, at most what was asked, or none with the log line.
        EXPECT_EQ(uint32(samples), oSDL.GetSamples());
        // This holds in both directions: with no samples the line must have been logged, and with
        // any samples it must not have been.
        EXPECT_EQ(oSDL.GetSamples() == 0, Logged("SDL host: 8 samples asked, no multisampled window here"));
        EXPECT_LE(oSDL.GetSamples(), 8u);

        ASSERT_TRUE(oSDL.MakeOverlayCurrent());
        // Another context than the engine's, of OpenGL ES 2.0.
        EXPECT_EQ(oSDL.GetCurrentContextAPI(), SDLHost::kContextAPINone);
        const auto getString = reinterpret_cast<const GLubyte* (*)(GLenum)>(oSDL.GetProcAddress("glGetString"));
        // `rfind` with position 0 can only match at the start, so a result of 0 means the version
        // string begins this way. A driver may answer a request for OpenGL ES 2.0 with a later
        // compatible version, hence the 3.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(getString(GL_VERSION))).rfind("OpenGL ES 3", 0), 0u);
        ASSERT_TRUE(oSDL.MakeCurrent());
        EXPECT_EQ(oSDL.GetCurrentContextAPI(), forceGLES1 ? SDLHost::kContextAPIGLES1 : SDLHost::kContextAPIGLES2);
        EXPECT_TRUE(oSDL.MakeOverlayCurrent());
        oSDL.Destroy();
        // Destroy takes the overlay context with it, so there is nothing left to make current.
        EXPECT_FALSE(oSDL.MakeOverlayCurrent());
    }
}

TEST_F(SDLHostTest, InjectedEventsBecomeHostEvents)
{
    // Width and height differ so that a finger position scaled by the wrong side would show.
    ASSERT_TRUE(oSDL.Create(200, 100, false));
    // Drop what the window's creation queued.
    HostEvent drained;
    while (oSDL.PollEvent(drained))
    {
    }
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 50;
    motion.motion.y = 25;
    SDL_Event touchMouse = motion;
    // SDL also reports a touch as mouse events carrying this ID. Passing them on would deliver the
    // same touch twice, once as a finger and once as the pointer.
    touchMouse.motion.which = SDL_TOUCH_MOUSEID;
    SDL_Event press{};
    press.type = SDL_MOUSEBUTTONDOWN;
    press.button.button = SDL_BUTTON_RIGHT;
    press.button.x = 10;
    press.button.y = 20;
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 2;
    SDL_Event flipped = wheel;
    // With the flipped direction SDL's sign is reversed, so the host must turn the 2 copied from
    // `wheel` into -2.
    flipped.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    SDL_Event sideways = wheel;
    sideways.wheel.y = 0;
    sideways.wheel.x = 1;
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // Five bytes of UTF-8 for three characters, to show that multi-byte text comes through whole.
    std::strcpy(text.text.text, "\xC3\xA9t\xC3\xA9");
    SDL_Event quit{};
    quit.type = SDL_QUIT;

    // `iCode` is the engine's key code in a kKey row and the button index in a kPointerButton row.
    // The other rows leave it at 0, and the checks below don't read it for them.
    struct Expected
    {
        HostEvent::Kind eKind;
        float fX, fY;
        uint8 iCode;
        bool bDown;
    };
    const std::pair<SDL_Event, const char*> sent[] = {
        {Window(SDL_WINDOWEVENT_FOCUS_LOST), "focus lost"},
        {Window(SDL_WINDOWEVENT_MOVED), "a move of the window: nothing"},
        {Window(SDL_WINDOWEVENT_FOCUS_GAINED), "focus gained"},
        {Window(SDL_WINDOWEVENT_MINIMIZED), "minimised"},
        {Window(SDL_WINDOWEVENT_RESTORED), "restored"},
        {motion, "pointer move"},
        {touchMouse, "a finger's doubled mouse: nothing"},
        {press, "right button"},
        {wheel, "wheel away"},
        {flipped, "wheel with natural scrolling: towards"},
        {sideways, "a sideways turn: nothing"},
        {Finger(SDL_FINGERDOWN, 3, 0.5f, 0.25f), "finger down"},
        {Finger(SDL_FINGERMOTION, 3, 1.0f, 1.0f), "finger move"},
        {Finger(SDL_FINGERUP, 3, 1.0f, 1.0f), "finger up"},
        {Key(SDLK_a, true), "a"},
        {Key(SDLK_a, true, true), "a repeated: nothing"},
        {Key(SDLK_F12, false), "F12 up"},
        {Key(SDLK_9, true), "9"},
        {Key(SDLK_RETURN, true), "return"},
        {Key(SDLK_BACKSPACE, true), "backspace"},
        {Key(SDLK_CAPSLOCK, true), "caps lock has no code: nothing"},
        {text, "text"},
        {quit, "quit"},
    };
    // The 23 events sent give these 18, in the order they were pushed; five give nothing.
    // Positions are in window coordinates: the finger at (0.5, 0.25) in the 200 x 100 window lands
    // on (100, 25). SDL's right button becomes button 1, and the letter a has key code 0.
    const Expected expected[] = {
        {HostEvent::kFocusLost, 0, 0, 0, false},  {HostEvent::kFocusGained, 0, 0, 0, false},
        {HostEvent::kMinimized, 0, 0, 0, false},  {HostEvent::kRestored, 0, 0, 0, false},
        {HostEvent::kPointerMove, 50, 25, 0, false}, {HostEvent::kPointerButton, 10, 20, 1, true},
        {HostEvent::kPointerWheel, 0, 2, 0, false},  {HostEvent::kPointerWheel, 0, -2, 0, false},
        {HostEvent::kFingerDown, 100, 25, 0, false}, {HostEvent::kFingerMove, 200, 100, 0, false},
        {HostEvent::kFingerUp, 200, 100, 0, false},  {HostEvent::kKey, 0, 0, 0, true},
        {HostEvent::kKey, 0, 0, 55, false},          {HostEvent::kKey, 0, 0, 65, true},
        {HostEvent::kKey, 0, 0, 35, true},           {HostEvent::kKey, 0, 0, 76, true},
        {HostEvent::kText, 0, 0, 0, false},          {HostEvent::kQuit, 0, 0, 0, false},
    };
    for (const auto& [event, name] : sent)
        Push(event);
    // One poll is made for each expected event, so PollEvent must skip an ignored SDL event and go
    // on to the next. Returning false there would stop the test although more events are queued.
    for (const Expected& want : expected)
    {
        HostEvent got;
        ASSERT_TRUE(oSDL.PollEvent(got));
        SCOPED_TRACE(int(want.eKind));
        EXPECT_EQ(got.eKind, want.eKind);
        EXPECT_FLOAT_EQ(got.fX, want.fX);
        EXPECT_FLOAT_EQ(got.fY, want.fY);
        // This range test relies on the finger kinds standing next to each other in the enum, from
        // kFingerDown to kFingerCancel.
        const bool finger = want.eKind >= HostEvent::kFingerDown && want.eKind <= HostEvent::kFingerCancel;
        // 255 means no key. 0 could not serve, because it is the code of the letter a.
        EXPECT_EQ(got.iKeyCode, want.eKind == HostEvent::kKey ? want.iCode : 255);
        EXPECT_EQ(got.iButton, want.eKind == HostEvent::kPointerButton ? want.iCode : 0);
        EXPECT_EQ(got.bDown, want.bDown);
        EXPECT_EQ(got.iFinger, finger ? 3u : 0u);
        EXPECT_STREQ(got.aText, want.eKind == HostEvent::kText ? "\xC3\xA9t\xC3\xA9" : "");
    }
    HostEvent none;
    // Nothing may follow the quit, which also catches an ignored event that came out late.
    EXPECT_FALSE(oSDL.PollEvent(none));
}

// A controller SDL makes up in the process, as a real one would come: plugged in, moved, pressed,
// pulled out.
TEST_F(SDLHostTest, AGameControllerBecomesJoypadZeroAndLetsGoOfEverythingWhenItLeaves)
{
    // The offscreen window never has the focus that joystick events wait for by default.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_TRUE(oSDL.Create(64, 48, false));
    // Empties the queue and keeps only the joypad events, each as "stick? joypad control x y". For
    // example "1 0 1 0.000000 1.000000" is stick 1 of joypad 0 pushed fully up, and a leading 0
    // marks a button.
    const auto take = [&] {
        std::vector<std::string> events;
        HostEvent event;
        while (oSDL.PollEvent(event))
            if (event.eKind == HostEvent::kJoypadStick || event.eKind == HostEvent::kJoypadButton)
                events.push_back(std::to_string(event.eKind == HostEvent::kJoypadStick) + " " + std::to_string(event.iJoypad) + " " +
                                 std::to_string(event.eKind == HostEvent::kJoypadStick ? event.iStick : event.iButton) + " " +
                                 std::to_string(event.fX) + " " + std::to_string(event.fY));
        return events;
    };
    take();
    SDL_VirtualJoystickDesc description{};
    description.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    description.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    description.naxes = SDL_CONTROLLER_AXIS_MAX;
    description.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    const int device = SDL_JoystickAttachVirtualEx(&description);
    ASSERT_GE(device, 0) << SDL_GetError();
    SDL_Joystick* joystick = SDL_JoystickOpen(device);
    ASSERT_NE(joystick, nullptr);
    // Plugging in alone reports no stick or button. The polling also lets the host handle SDL's
    // notice of the new device before anything on it moves.
    EXPECT_EQ(take(), std::vector<std::string>{});
    // Axes and buttons in SDL's controller order: left x and y, right x and y, the two triggers.
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    // SDL's vertical axes grow downwards, so the lowest value is fully up and is expected as y =
    // +1.
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_RIGHTY, -32768);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 16384);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1);
    const std::vector<std::string> moved = take();
    // A virtual trigger's axis runs from -32768 (at rest) to 32767: 16384 is three quarters down.
    const std::vector<std::string> expected = {"1 0 0 1.000000 0.000000", "1 0 1 0.000000 1.000000", "0 0 22 0.749992 0.000000",
                                               "0 0 0 1.000000 0.000000"};
    // The trigger comes as button 22 with its travel in x. SDL rescales the raw axis to 0..32767:
    // (16384 + 32768) / 65535 of 32767 is cut to 24575, and 24575 / 32767 gives 0.749992, not
    // exactly 0.75.
    EXPECT_EQ(moved, expected);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 0);
    EXPECT_EQ(take(), std::vector<std::string>{"0 0 0 0.000000 0.000000"});
    // Left pressed on purpose, so that a button is still held when the controller goes.
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_DPAD_UP, 1);
    EXPECT_EQ(take(), std::vector<std::string>{"0 0 11 1.000000 0.000000"});
    // Pulled out while held: the sticks come back to rest and the held buttons are let go.
    SDL_JoystickClose(joystick);
    ASSERT_EQ(SDL_JoystickDetachVirtual(device), 0);
    const std::vector<std::string> released = {"1 0 0 0.000000 0.000000", "1 0 1 0.000000 0.000000", "0 0 22 0.000000 0.000000",
                                               "0 0 11 0.000000 0.000000"};
    // Button 0 is not in the list because it was let go earlier; only the two sticks, the trigger
    // and the button still held come back to 0.
    EXPECT_EQ(take(), released);
    // The next one plugged in takes the free joypad 0 again.
    const int again = SDL_JoystickAttachVirtualEx(&description);
    ASSERT_GE(again, 0) << SDL_GetError();
    joystick = SDL_JoystickOpen(again);
    take();
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_B, 1);
    EXPECT_EQ(take(), std::vector<std::string>{"0 0 1 1.000000 0.000000"});
    SDL_JoystickClose(joystick);
    SDL_JoystickDetachVirtual(again);
    oSDL.Destroy();
    // Hints last for the whole process, so this one is cleared for the tests that run afterwards.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, nullptr);
}

// A controller that reports a rumble is driven at the strength asked for, both motors, for the time
// asked; one without a rumble, or a joypad no controller is, answers false.
TEST_F(SDLHostTest, AGameControllersRumbleIsDrivenWhereItHasOne)
{
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_TRUE(oSDL.Create(64, 48, false));
    // Records the levels the virtual controller receives. SDL keeps a pointer to it through
    // `userdata`, so it has to outlive the attached controller, which is detached before the test
    // ends.
    struct Motors
    {
        std::vector<std::pair<Uint16, Uint16>> aLevels;
    } motors;
    SDL_VirtualJoystickDesc description{};
    description.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    description.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    description.naxes = SDL_CONTROLLER_AXIS_MAX;
    description.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    HostEvent event;
    // No controller is plugged in yet.
    EXPECT_FALSE(oSDL.Rumble(0, 1.0f, 100));
    // Without a rumble first: joypad 0.
    const int still = SDL_JoystickAttachVirtualEx(&description);
    ASSERT_GE(still, 0) << SDL_GetError();
    // The host learns of a new controller by polling, so the queue is emptied before the joypad is
    // used.
    while (oSDL.PollEvent(event))
        ;
    EXPECT_FALSE(oSDL.Rumble(0, 1.0f, 100));
    // With one: joypad 1.
    description.userdata = &motors;
    // Captures nothing, so that it converts to the plain function pointer SDL expects; the
    // recorder comes in through `user`. Returning 0 tells SDL that the rumble worked.
    description.Rumble = [](void* user, Uint16 low, Uint16 high) {
        static_cast<Motors*>(user)->aLevels.emplace_back(low, high);
        return 0;
    };
    const int shaking = SDL_JoystickAttachVirtualEx(&description);
    ASSERT_GE(shaking, 0) << SDL_GetError();
    while (oSDL.PollEvent(event))
        ;
    EXPECT_TRUE(oSDL.Rumble(1, 0.5f, 400));
    ASSERT_FALSE(motors.aLevels.empty());
    // Half strength is 0.5 x 65535 = 32767.5, which is rounded up to 32768 for both motors.
    EXPECT_EQ(motors.aLevels[0], std::make_pair(Uint16(32768), Uint16(32768)));
    EXPECT_TRUE(oSDL.Rumble(1, 1.0f, 400));
    EXPECT_EQ(motors.aLevels.back(), std::make_pair(Uint16(65535), Uint16(65535)));
    // Index 2 is the first one with no controller, and 200 is far beyond any plugged in here; both
    // must be refused.
    EXPECT_FALSE(oSDL.Rumble(2, 1.0f, 400));
    EXPECT_FALSE(oSDL.Rumble(200, 1.0f, 400));
    // Device indices move down when an earlier device goes, so the later one is detached first and
    // `still` stays valid.
    ASSERT_EQ(SDL_JoystickDetachVirtual(shaking), 0);
    ASSERT_EQ(SDL_JoystickDetachVirtual(still), 0);
    while (oSDL.PollEvent(event))
        ;
    EXPECT_FALSE(oSDL.Rumble(1, 1.0f, 400));
    oSDL.Destroy();
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, nullptr);
}

TEST_F(SDLHostTest, KeyCodesFollowTheEnginesTable)
{
    // Samples from each run of codes: letters start at 0, so z is 25; F1 is 44, so F12 is 55;
    // digits start at 56, so 9 is 65. The keypad's Enter shares 35 with Return, and a key with no
    // code gives 255.
    const std::pair<SDL_Keycode, uint8> keys[] = {
        {SDLK_a, 0},      {SDLK_z, 25},      {SDLK_LCTRL, 26}, {SDLK_RSHIFT, 29},   {SDLK_UP, 30},      {SDLK_LEFT, 33},
        {SDLK_ESCAPE, 34}, {SDLK_SPACE, 36}, {SDLK_END, 40},   {SDLK_TAB, 43},      {SDLK_F1, 44},      {SDLK_0, 56},
        {SDLK_LALT, 112}, {SDLK_RALT, 113},  {SDLK_MENU, 115}, {SDLK_KP_ENTER, 35}, {SDLK_PRINTSCREEN, 255},
    };
    for (const auto& [key, code] : keys)
        EXPECT_EQ(SDLHost::ToEngineKeyCode(key), code) << key;
}

TEST_F(SDLHostTest, TheClipboardKeepsText)
{
    // Starts with other text, so the comparison at the end passes only if the read replaced it.
    EngineCore::String text("left over");
    EXPECT_FALSE(oSDL.SetClipboardText("before the window"));
    ASSERT_TRUE(oSDL.Create(64, 48, false));
    EXPECT_TRUE(oSDL.SetClipboardText("copi\xC3\xA9"));
    EXPECT_TRUE(oSDL.GetClipboardText(text));
    EXPECT_STREQ(text.GetBuffer(), "copi\xC3\xA9");
}

// The wake lock is SDL's screensaver inhibit, and reaches it from the engine once the view is up.
TEST_F(SDLHostTest, TheWakeLockInhibitsTheScreensaver)
{
    ASSERT_TRUE(oSDL.Create(64, 48, false));
    // SDL's query tells whether the screensaver may run, so a held wake lock reads as false.
    oSDL.SetWakeLock(true);
    EXPECT_FALSE(SDL_IsScreenSaverEnabled());
    oSDL.SetWakeLock(false);
    EXPECT_TRUE(SDL_IsScreenSaverEnabled());

    Platform::QelEngine_AppDelegate application(oSDL);
    ASSERT_TRUE(Launch(application));
    EngineCore::System::SetWakeLock(true);
    EXPECT_FALSE(SDL_IsScreenSaverEnabled());
    EngineCore::System::SetWakeLock(false);
    EXPECT_TRUE(SDL_IsScreenSaverEnabled());
}

// A window that lost the focus pauses its game, and a run of N frames still ends in its time: the
// paused ticks stand for the frames they would have run.
TEST_F(SDLHostTest, ARunOfFramesEndsInAWindowThatLostTheFocus)
{
    Platform::QelEngine_AppDelegate application(oSDL);
    ASSERT_TRUE(Launch(application));
    Push(Window(SDL_WINDOWEVENT_FOCUS_LOST));
    // The focus loss has to be handled before the counters are read, so that the game is already
    // paused when the run starts.
    application.PumpEvents();
    ASSERT_TRUE(QelEngine_IsClientPaused());
    // Two counters are compared: the engine's frames stand still while paused, whereas the frames
    // passed go on counting.
    const uint32 run = application.GetView().GetEngineFramesRun(), passed = application.GetView().GetFramesPassed();

    // The clock moves as a wall clock would; a run that would not end is ended by a quit, late.
    std::atomic<bool> done{false};
    // Run keeps the main thread busy, so the test's clock is advanced from a second one.
    std::thread clock([this, &done] {
        // The deadline uses the real steady clock, since the test's own clock is the one being
        // pushed forward here.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done && std::chrono::steady_clock::now() < deadline)
        {
            oClock.Advance(1000);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        if (!done)
            SDL_PushEvent(&quit);
    });
    application.Run(passed + 120, true);
    // Set before the join, or the thread would go on to its deadline and push a quit.
    done = true;
    clock.join();
    // A quit from the clock thread would have terminated the application, so this shows that the
    // run ended by its frame count.
    EXPECT_FALSE(application.IsTerminated());
    EXPECT_GE(application.GetView().GetFramesPassed(), passed + 120);
    EXPECT_EQ(application.GetView().GetEngineFramesRun(), run);
}

// The whole road: SDL events into the application, which pauses, feeds the engine and quits.
TEST_F(SDLHostTest, FocusFingersAndQuitDriveTheApplication)
{
    Platform::QelEngine_AppDelegate application(oSDL);
    ASSERT_TRUE(Launch(application));
    application.PumpEvents();
    // Clears what the launch left behind, so that the finger is the first input the checks see.
    Input()->Update();

    Push(Finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f));
    application.PumpEvents();
    Input()->Update();
    EXPECT_TRUE(Input()->IsMouseButtonDown(0));
    // Engine positions are centred on the window, so a finger halfway across is at x = 0.
    EXPECT_NEAR(Input()->GetPointerPosition().x, 0.0f, 1e-6f);

    Push(Window(SDL_WINDOWEVENT_FOCUS_LOST));
    // Queued behind the focus loss and handled in the same pump: the finger's release must not
    // reach the engine's mouse queue once the game is paused.
    Push(Finger(SDL_FINGERUP, 1, 0.0f, 0.0f));
    application.PumpEvents();
    EXPECT_FALSE(application.IsActive());
    EXPECT_TRUE(QelEngine_IsClientPaused());
    EXPECT_EQ(Input()->GetQueuedMouseEventCount(), 0u);

    Push(Window(SDL_WINDOWEVENT_FOCUS_GAINED));
    application.PumpEvents();
    EXPECT_FALSE(QelEngine_IsClientPaused());
    application.Run(application.GetView().GetEngineFramesRun() + 3, false);
    EXPECT_GT(QelEngine_GetGameFrameCount(), 2u);

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    Push(quit);
    // The quit pushed above is what ends this run.
    application.Run(0, true);
    EXPECT_TRUE(application.IsTerminated());
    // Once the application has terminated, the client has no frame left to run and answers 0.
    EXPECT_EQ(QelClient_RunFrame(), 0);
}
}
}
