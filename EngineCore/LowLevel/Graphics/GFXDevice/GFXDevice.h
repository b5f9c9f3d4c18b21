#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Quorin::EngineCore
{
// The graphics device. The kernel only constructs it; the client initialises it once it has a window.
class GFXDevice
{
public:
    // Releases what initialisation made: a device that was never initialised has nothing to release.
    bool Shutdown();
    bool IsInitialized() const { return (iDeviceFlags & kDeviceFlagInitialized) != 0; }
    // Hands the queued rendering commands to the back end (with `finish`, waits for them); nothing
    // before the device is initialised.
    void Flush(bool finish);

private:
    static constexpr uint32 kDeviceFlagInitialized = 0x1;

    uint32 iDeviceFlags = 0;
};
}
