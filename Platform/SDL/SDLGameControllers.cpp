/*
 * Keeps a table of open SDL controllers and turns their events into joypad events. A device-added
 * event fills a slot and a device-removed event clears it, and the slot's index is the joypad
 * number that stick, trigger and button events carry and that `Rumble` takes. `Translate` opens
 * and closes controllers through the library pointer `Start` stores, so `Start` comes first.
 */
#include "Platform/SDL/SDLGameControllers.h"

#include "EngineCore/LowLevel/Foundation/Log.h"
#include "Platform/SDL/SDLLibrary.h"

#include <algorithm>
#include <iterator>

namespace Quorin::Platform
{
namespace
{
using EngineCore::Log;
namespace LogCategory = EngineCore::LogCategory;

// An SDL header with more than 21 buttons stops the build here, since button 21 would share its
// number with the left trigger.
static_assert(SDL_CONTROLLER_BUTTON_MAX <= SDLGameControllers::kLeftTriggerButton, "the triggers follow SDL's buttons");

// SDL's axes run from -32768 to 32767, y growing downwards.
float Axis(int16 value) { return std::clamp(float(value) / 32767.0f, -1.0f, 1.0f); }
}

bool SDLGameControllers::Start(const SDLLibrary& sdl)
{
    if (bStarted)
        return true;
    pSDL = &sdl;
    // A failure leaves `bStarted` false, so `Stop` has nothing to undo and a later `Start` tries
    // again.
    if (pSDL->SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
    {
        Log::WarningF(LogCategory::kNone, "SDL host: no game controllers (%s)", pSDL->SDL_GetError());
        return false;
    }
    // The controllers already plugged in arrive as device events.
    bStarted = true;
    return true;
}

void SDLGameControllers::Stop()
{
    if (!bStarted)
        return;
    // The handles belong to the subsystem, so they are closed before it quits.
    for (Pad& pad : aPads)
        if (pad.pController)
            pSDL->SDL_GameControllerClose(static_cast<SDL_GameController*>(pad.pController));
    std::fill(std::begin(aPads), std::end(aPads), Pad());
    pSDL->SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    bStarted = false;
}

// The instance id stays with a controller while it is plugged in, unlike its device index. An
// empty slot holds -1, which SDL also returns for a bad index, so the handle is tested too.
SDLGameControllers::Pad* SDLGameControllers::FindPad(int32 instance)
{
    for (Pad& pad : aPads)
        if (pad.pController && pad.iInstance == instance)
            return &pad;
    return nullptr;
}

void SDLGameControllers::Open(int32 deviceIndex)
{
    // A controller announced twice keeps its slot and is not opened again.
    if (FindPad(pSDL->SDL_JoystickGetDeviceInstanceID(deviceIndex)))
        return;
    // The lowest free slot is taken: if joypad 0 leaves while 1 stays, the next arrival becomes 0
    // and 1 keeps its number.
    Pad* free = std::find_if(std::begin(aPads), std::end(aPads), [](const Pad& pad) { return !pad.pController; });
    if (free == std::end(aPads))
    {
        Log::Warning(LogCategory::kNone, "SDL host: a game controller past the eighth is left out");
        return;
    }
    SDL_GameController* controller = pSDL->SDL_GameControllerOpen(deviceIndex);
    if (!controller)
    {
        Log::WarningF(LogCategory::kNone, "SDL host: a game controller could not be opened (%s)", pSDL->SDL_GetError());
        return;
    }
    *free = Pad();
    free->pController = controller;
    free->iInstance = pSDL->SDL_JoystickInstanceID(pSDL->SDL_GameControllerGetJoystick(controller));
}

bool SDLGameControllers::Translate(const void* sdlEvent, HostEvent& event)
{
    const SDL_Event& in = *static_cast<const SDL_Event*>(sdlEvent);
    event = HostEvent();
    Pad* pad = nullptr;
    switch (in.type)
    {
    case SDL_CONTROLLERDEVICEADDED:
        // `which` is a device index when a controller arrives, but an instance id in the other
        // controller events.
        Open(in.cdevice.which);
        return false;
    case SDL_CONTROLLERDEVICEREMOVED:
        if ((pad = FindPad(in.cdevice.which)))
        {
            pSDL->SDL_GameControllerClose(static_cast<SDL_GameController*>(pad->pController));
            *pad = Pad();
        }
        return false;
    case SDL_CONTROLLERAXISMOTION:
        if (!(pad = FindPad(in.caxis.which)))
            return false;
        event.iJoypad = uint8(pad - aPads);
        if (in.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || in.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT)
        {
            event.eKind = HostEvent::kJoypadButton;
            event.iButton = in.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT ? kLeftTriggerButton : kRightTriggerButton;
            // A trigger runs from 0 to 32767, so 16384 gives about 0.5; anything below rest counts
            // as 0.
            event.fX = std::max(Axis(in.caxis.value), 0.0f);
            return true;
        }
        // `aStickAxes` has four entries, so higher axes must stop here.
        if (in.caxis.axis >= 4)
            return false;
        // Odd axes are the sticks' y, which grows upwards here.
        pad->aStickAxes[in.caxis.axis] = in.caxis.axis & 1 ? 0.0f - Axis(in.caxis.value) : Axis(in.caxis.value);
        event.eKind = HostEvent::kJoypadStick;
        event.iStick = uint8(in.caxis.axis / 2);
        // Each SDL event moves one axis and the other comes from the last value stored: axis 3 is
        // stick 1, read from entries 2 and 3.
        event.fX = pad->aStickAxes[2 * event.iStick];
        event.fY = pad->aStickAxes[2 * event.iStick + 1];
        return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (!(pad = FindPad(in.cbutton.which)) || in.cbutton.button >= kLeftTriggerButton)
            return false;
        event.eKind = HostEvent::kJoypadButton;
        event.iJoypad = uint8(pad - aPads);
        event.iButton = in.cbutton.button;
        event.fX = in.type == SDL_CONTROLLERBUTTONDOWN ? 1.0f : 0.0f;
        return true;
    default:
        return false;
    }
}

bool SDLGameControllers::Rumble(uint8 joypad, float strength, uint32 milliseconds)
{
    // `bStarted` is tested first because `pSDL` is null until `Start`.
    if (!bStarted || !pSDL->HasRumble() || joypad >= kMaxControllers || !aPads[joypad].pController)
        return false;
    SDL_GameController* controller = static_cast<SDL_GameController*>(aPads[joypad].pController);
    if (!pSDL->SDL_GameControllerHasRumble(controller))
        return false;
    // The half rounds to the nearest level: 0.5 gives 32768, and 1 gives 65535.5, cut to 65535, so
    // it cannot overflow.
    const Uint16 level = Uint16(std::clamp(strength, 0.0f, 1.0f) * 65535.0f + 0.5f);
    return pSDL->SDL_GameControllerRumble(controller, level, level, milliseconds) == 0;
}
}
