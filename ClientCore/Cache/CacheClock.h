#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::ClientCore
{
// Spans on the engine clock (`Timer::GetClockMicroseconds`), which tests drive.
class CacheClock
{
public:
    // A clock set back counts as the span gone: nothing waits for the clock to catch up.
    static bool HasPassed(uint64 since, uint64 now, uint64 span) { return now < since || now - since >= span; }
};
}
