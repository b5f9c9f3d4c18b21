/*
 * Counts frame time only while running and reports at most one period per tick, dropping any time
 * beyond it.
 */
#include "EngineCore/HighLevel/HUD/HUDTimer.h"

namespace Quorin::EngineCore
{
bool HUDTimer::Tick(float frameTime)
{
    if (!IsRunning())
        return false;
    fElapsedTime += frameTime;
    if (fElapsedTime < fPeriod)
        return false;
    fElapsedTime = 0.0f;
    return true;
}

void HUDTimer::Start()
{
    if (!IsPaused())
        fElapsedTime = 0.0f;
    iFlags = kFlagRunning;
}
}
