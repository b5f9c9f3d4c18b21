#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Quorin::EngineCore
{
// A stopwatch over the wall clock. `Update` measures from the last `Reset`, so per-frame deltas
// are `Update` followed by `Reset`.
class Timer
{
public:
    Timer();

    void Reset();
    void Update();
    float GetElapsed() const { return fElapsed; }

private:
    float fElapsed = 0.0f;
    uint32 iStartSeconds = 0;
    uint32 iStartMicroseconds = 0;
};
}
