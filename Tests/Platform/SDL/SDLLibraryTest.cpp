// The SDL loader's table over resolvers that play older and broken libraries, and the controllers
// over a table without rumble.
#include "EngineCore/LowLevel/Foundation/LogCategory.h"
#include "Platform/SDL/SDLGameControllers.h"
#include "Platform/SDL/SDLLibrary.h"
#include "Tests/Support/LogRecorder.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace Quorin::Testing
{
namespace
{
using EngineCore::Testing::LogLine;
using EngineCore::Testing::LogRecorder;
using Platform::SDLGameControllers;
using Platform::SDLLibrary;

// The calls a library lacks, null-ended; "*" lacks them all.
using Lacking = std::vector<const char*>;

// This process's SDL2 (the tests link it), but for the calls `lacking` names.
void* Find(void* lacking, const char* name)
{
    // The list has no length, so the closing null is what ends the walk; a list without it would
    // be read past its end. A null result plays a library that does not export the call.
    for (const char* const* missing = static_cast<const char* const*>(lacking); *missing; ++missing)
        if (std::strcmp(*missing, "*") == 0 || std::strcmp(*missing, name) == 0)
            return nullptr;
    return dlsym(RTLD_DEFAULT, name);
}

// Compared with the recorded lines below, so a change to the loader's wording has to be made here
// too.
const LogLine kNoRumble = {'W', EngineCore::LogCategory::kNone, "SDL host: game controllers do not rumble (SDL2 has it from 2.0.18 on)"};

TEST(SDLLibrary, AnSDL2WithoutRumbleLoadsWithRumbleOffAndOneLogLine)
{
    const struct
    {
        const char* pWhat;
        Lacking aLacking;
        // The call that Resolve reports as missing, or null when the table can be used. Rumble
        // calls are not reported here, since a library may do without them.
        const char* pMissing;
        bool bRumble;
        std::vector<LogLine> aLogged;
    } cases[] = {
        {"every call", {nullptr}, nullptr, true, {}},
        {"before 2.0.18", {"SDL_GameControllerHasRumble", nullptr}, nullptr, false, {kNoRumble}},
        {"before 2.0.9", {"SDL_GameControllerHasRumble", "SDL_GameControllerRumble", nullptr}, nullptr, false, {kNoRumble}},
        // Before 2.0.6: too old for the window.
        {"no device instance IDs", {"SDL_JoystickGetDeviceInstanceID", "SDL_GameControllerRumble", nullptr}, "SDL_JoystickGetDeviceInstanceID", false, {}},
        {"no calls at all", {"*", nullptr}, "SDL_CreateWindow", false, {}},
    };
    // The rumble warning belongs to a table that resolves without rumble. The row without device
    // instance IDs lacks a rumble call as well, yet expects no line, because that library is
    // turned down altogether.
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.pWhat);
        LogRecorder log;
        SDLLibrary table{};
        // The cast is there because the resolver's argument is a plain void pointer; Find puts the
        // const back and only reads the list.
        const char* missing = table.Resolve(&Find, const_cast<const char**>(test.aLacking.data()));
        EXPECT_STREQ(missing, test.pMissing);
        EXPECT_EQ(table.HasRumble(), test.bRumble);
        EXPECT_EQ(LogRecorder::Take(), test.aLogged);
    }
}

// A controller with motors, on a table with and without the rumble calls: only the first drives them.
TEST(SDLLibrary, ControllersDoNotRumbleOnAnSDL2WithoutIt)
{
    // Lets joystick events through without window focus. It is cleared at the end, so tests that
    // run later in this process do not inherit it.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    for (bool rumble : {true, false})
    {
        SCOPED_TRACE(rumble ? "with rumble" : "without");
        LogRecorder log;
        Lacking lacking = {nullptr};
        if (!rumble)
            lacking = {"SDL_GameControllerHasRumble", "SDL_GameControllerRumble", nullptr};
        SDLLibrary table{};
        ASSERT_EQ(table.Resolve(&Find, const_cast<const char**>(lacking.data())), nullptr);
        SDLGameControllers controllers;
        ASSERT_TRUE(controllers.Start(table));
        std::vector<Uint16> levels;
        SDL_VirtualJoystickDesc description{};
        description.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        description.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        description.naxes = SDL_CONTROLLER_AXIS_MAX;
        description.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        // SDL hands this pointer back on each rumble, so the vector has to outlive the device; the
        // detach below comes before it goes out of scope.
        description.userdata = &levels;
        // Keeps the low-frequency motor's level and ignores the other. Returning 0 tells SDL that
        // the rumble worked.
        description.Rumble = [](void* user, Uint16 low, Uint16) {
            static_cast<std::vector<Uint16>*>(user)->push_back(low);
            return 0;
        };
        const int device = SDL_JoystickAttachVirtualEx(&description);
        ASSERT_GE(device, 0) << SDL_GetError();
        SDL_Event event;
        Platform::HostEvent translated;
        // Attaching the device queues events for it. Passing them through Translate is how the
        // controllers hear of it, so the rumble call below has a controller 0 to address.
        while (SDL_PollEvent(&event))
            controllers.Translate(&event, translated);
        EXPECT_EQ(controllers.Rumble(0, 1.0f, 100), rumble);
        // Full strength, 1.0, becomes the largest 16-bit level, 65535, sent once. Without the
        // calls the list stays empty, although this device could rumble.
        EXPECT_EQ(levels, rumble ? std::vector<Uint16>{65535} : std::vector<Uint16>{});
        // Taken off within the round, so the next one does not find this device still attached.
        ASSERT_EQ(SDL_JoystickDetachVirtual(device), 0);
        controllers.Stop();
    }
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, nullptr);
}
}
}
