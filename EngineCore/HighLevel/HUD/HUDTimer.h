#pragma once

#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class HUDAction;
class HUDTree;

// A periodic trigger of a HUD: while running it counts frame time, and each time its period is
// reached its tree calls its action. Made and destroyed only by its tree; the action is not held.
class HUDTimer
{
public:
    static constexpr uint32 kFlagRunning = 0x1;
    static constexpr uint32 kFlagPaused = 0x2;

    // True when the period was reached in this tick; the count then starts again from 0.
    bool Tick(float frameTime);

    // A start from the stopped state counts from 0; from a pause it goes on.
    void Start();
    void Pause() { iFlags = kFlagPaused; }
    void Stop() { iFlags = 0; }
    [[nodiscard]] bool IsRunning() const { return (iFlags & kFlagRunning) != 0; }
    [[nodiscard]] bool IsPaused() const { return (iFlags & kFlagPaused) != 0; }

    float fElapsedTime = 0.0f;
    uint32 iFlags = 0;
    float fPeriod = 1.0f;
    HUDAction* pAction = nullptr;
    HUDTree* pTree = nullptr;
};
}
