#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"
#include "Platform/Host/HostEvent.h"

namespace Quorin::Platform
{
struct SDLLibrary;

// The machine's game controllers through SDL, as joypads: the first one plugged in is joypad 0 (the
// joypad the input bindings read, whose motion is the machine's accelerometer), the next ones 1 to 7.
// Left and right sticks are sticks 0 and 1 (y up); buttons keep SDL's controller numbers and the left
// and right triggers follow them as buttons with their pressure. A controller that leaves lets go of
// everything it held: SDL sends its sticks back to rest and its buttons up before it goes.
class SDLGameControllers
{
public:
    static constexpr uint8 kMaxControllers = 8;
    static constexpr uint8 kLeftTriggerButton = 21;
    static constexpr uint8 kRightTriggerButton = 22;

    SDLGameControllers() = default;
    ~SDLGameControllers() { Stop(); }
    SDLGameControllers(const SDLGameControllers&) = delete;
    SDLGameControllers& operator=(const SDLGameControllers&) = delete;

    // SDL's controller subsystem; false, with a warning, when it cannot start (the window goes on
    // without joypads).
    bool Start(const SDLLibrary& sdl);
    void Stop();
    // One SDL event: controllers that arrive are opened and those that leave closed; a stick, trigger
    // or button of an open one becomes `event`. False when the event gives no host event.
    bool Translate(const void* sdlEvent, HostEvent& event);
    // Drives the joypad's rumble (both of its motors) at `strength`, 0 still to 1 full, for
    // `milliseconds`; false when no controller is that joypad, it reports no rumble, or SDL2 has none.
    bool Rumble(uint8 joypad, float strength, uint32 milliseconds);

private:
    struct Pad
    {
        void* pController = nullptr;
        int32 iInstance = -1;
        // Left x, left y, right x, right y: a stick's event carries both of its axes.
        float aStickAxes[4] = {};
    };
    [[nodiscard]] Pad* FindPad(int32 instance);
    void Open(int32 deviceIndex);

    const SDLLibrary* pSDL = nullptr;
    Pad aPads[kMaxControllers];
    bool bStarted = false;
};
}
