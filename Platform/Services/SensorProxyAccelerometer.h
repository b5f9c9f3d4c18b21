#pragma once

#include "Platform/Services/SystemBus.h"

struct sd_bus_slot;

namespace Quorin::Platform
{
// The machine's accelerometer through iio-sensor-proxy on the system D-Bus. The service tells which
// edge of the screen points up, not a vector: each orientation reads as the pull of gravity a device
// held that way measures, in g on the device's axes (x right, y up, z out of the screen). Claimed on
// first use, released when it goes. Main thread only.
class SensorProxyAccelerometer
{
public:
    SensorProxyAccelerometer() = default;
    SensorProxyAccelerometer(const SensorProxyAccelerometer&) = delete;
    SensorProxyAccelerometer& operator=(const SensorProxyAccelerometer&) = delete;
    ~SensorProxyAccelerometer();

    // The latest reading, after taking in what the service sent; false without the service or an
    // accelerometer.
    bool Read(float& x, float& y, float& z);

    // The bus's call when the service's properties change: the orientation is read again.
    void ReadOrientation();

private:
    bool Claim();

    SystemBus oBus;
    sd_bus_slot* pChanges = nullptr;
    bool bTried = false;
    bool bClaimed = false;
    float aReading[3] = {0.0f, 0.0f, -1.0f};
};
}
