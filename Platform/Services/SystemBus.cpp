/*
 * Holds one lazily opened connection to the system bus and dispatches its messages in bounded
 * batches.
 */
#include "Platform/Services/SystemBus.h"

#include "EngineCore/LowLevel/Foundation/Types.h"

#include <systemd/sd-bus.h>

namespace Quorin::Platform
{
namespace
{
// Two seconds for each method call.
constexpr uint64 kCallTimeoutMicroseconds = 2000000;
// So that a flood of messages cannot hold the frame.
constexpr int kMaxMessagesPerPoll = 64;
}

sd_bus* SystemBus::Get()
{
    if (bTried)
        return pBus;
    bTried = true;
    if (sd_bus_open_system(&pBus) < 0)
        pBus = nullptr;
    else
        sd_bus_set_method_call_timeout(pBus, kCallTimeoutMicroseconds);
    return pBus;
}

// `bTried` stays set, so `Get` then answers null until `Leave` resets it.
void SystemBus::Close() { pBus = sd_bus_flush_close_unref(pBus); }

void SystemBus::Poll()
{
    int handled = 0;
    // Zero means nothing is left, negative a failure; both end the loop.
    while (pBus && handled < kMaxMessagesPerPoll && sd_bus_process(pBus, nullptr) > 0)
        ++handled;
}
}
