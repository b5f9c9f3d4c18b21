/*
 * Turns the sensor service's orientation names into fixed gravity vectors. The first `Read` goes
 * through `Claim`, which checks for the sensor, subscribes, claims it and fetches the current
 * orientation. Later reads poll the bus, whose callback runs `ReadOrientation` and replaces
 * `aReading` before it is copied out.
 */
#include "Platform/Services/SensorProxyAccelerometer.h"

#include "EngineCore/LowLevel/Foundation/Log.h"

#include <systemd/sd-bus.h>

#include <cstdlib>
#include <cstring>

namespace Quorin::Platform
{
namespace
{
constexpr const char* kProxyService = "net.hadess.SensorProxy";
constexpr const char* kProxyPath = "/net/hadess/SensorProxy";
constexpr const char* kProxyInterface = "net.hadess.SensorProxy";

// The edge of the screen that points up, and what a device held so measures. Lying flat, or when the
// service cannot tell, the screen faces up.
struct Orientation
{
    const char* pName;
    float aReading[3];
};
// With "left-up" the left edge points up, so gravity pulls towards the right edge: x is 1. In
// "normal" it pulls towards the bottom edge: y is -1.
constexpr Orientation kOrientations[] = {
    {"normal", {0.0f, -1.0f, 0.0f}},
    {"bottom-up", {0.0f, 1.0f, 0.0f}},
    {"left-up", {1.0f, 0.0f, 0.0f}},
    {"right-up", {-1.0f, 0.0f, 0.0f}},
};
constexpr float kFlat[3] = {0.0f, 0.0f, -1.0f};

int OnPropertiesChanged(sd_bus_message*, void* self, sd_bus_error*)
{
    static_cast<SensorProxyAccelerometer*>(self)->ReadOrientation();
    return 0;
}
}

SensorProxyAccelerometer::~SensorProxyAccelerometer()
{
    // The body runs before `oBus` is destroyed, so the release still has its connection.
    if (bClaimed)
        sd_bus_call_method(oBus.Get(), kProxyService, kProxyPath, kProxyInterface, "ReleaseAccelerometer", nullptr, nullptr, "");
    pChanges = sd_bus_slot_unref(pChanges);
}

bool SensorProxyAccelerometer::Claim()
{
    if (bTried)
        return bClaimed;
    // One attempt per object; a failure is remembered and later reads return false at once.
    bTried = true;
    sd_bus* bus = oBus.Get();
    // An int, not a bool: sd-bus writes a 'b' value as an int.
    int present = 0;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    bClaimed = bus && sd_bus_get_property_trivial(bus, kProxyService, kProxyPath, kProxyInterface, "HasAccelerometer", &error, 'b', &present) >= 0 && present &&
               sd_bus_match_signal(bus, &pChanges, nullptr, kProxyPath, "org.freedesktop.DBus.Properties", "PropertiesChanged", &OnPropertiesChanged, this) >= 0 &&
               sd_bus_call_method(bus, kProxyService, kProxyPath, kProxyInterface, "ClaimAccelerometer", &error, nullptr, "") >= 0;
    if (!bClaimed)
        EngineCore::Log::MessageF(EngineCore::LogCategory::kNone, "No accelerometer: %s", error.message ? error.message : "none on this machine");
    sd_bus_error_free(&error);
    // The signal tells of later changes only, so the orientation at the time of the claim is asked
    // for here.
    if (bClaimed)
        ReadOrientation();
    return bClaimed;
}

void SensorProxyAccelerometer::ReadOrientation()
{
    char* name = nullptr;
    // On failure the last reading stays.
    if (sd_bus_get_property_string(oBus.Get(), kProxyService, kProxyPath, kProxyInterface, "AccelerometerOrientation", nullptr, &name) < 0)
        return;
    // Flat is the default, so a name outside the table, such as "undefined", reads as lying flat.
    const float* reading = kFlat;
    for (const Orientation& orientation : kOrientations)
        if (std::strcmp(name, orientation.pName) == 0)
            reading = orientation.aReading;
    std::memcpy(aReading, reading, sizeof aReading);
    // sd-bus allocated the string for the caller, who must free it.
    std::free(name);
}

bool SensorProxyAccelerometer::Read(float& x, float& y, float& z)
{
    if (!Claim())
        return false;
    oBus.Poll();
    x = aReading[0];
    y = aReading[1];
    z = aReading[2];
    return true;
}
}
