#pragma once

#include "Platform/Services/SystemBus.h"

struct sd_bus_slot;

namespace Quorin::Platform
{
// The machine's compass through iio-sensor-proxy on the system D-Bus: the magnetic heading in
// degrees clockwise from north, where the machine has a magnetometer and the bus's policy lets this
// program read it (by default only the location service may). Claimed while updates are asked for,
// released when they stop or it goes. Main thread only.
class SensorProxyCompass
{
public:
    SensorProxyCompass() = default;
    SensorProxyCompass(const SensorProxyCompass&) = delete;
    SensorProxyCompass& operator=(const SensorProxyCompass&) = delete;
    ~SensorProxyCompass();

    // Whether the service reports a compass that this program may read; asked of it once.
    [[nodiscard]] bool IsPresent();
    // Claims the compass (`on`) or releases it; true when the service took the request.
    bool SetUpdates(bool on);
    // The latest heading, after taking in what the service sent; false while unclaimed or before the
    // service knows one.
    bool Read(float& magneticHeading);

    // The bus's call when the service's properties change: the heading is read again.
    void ReadHeading();

private:
    SystemBus oBus;
    sd_bus_slot* pChanges = nullptr;
    bool bTried = false;
    bool bPresent = false;
    bool bClaimed = false;
    // Negative while unknown.
    double fHeading = -1.0;
};
}
