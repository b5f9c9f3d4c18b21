/*
 * Reads the magnetic heading from the sensor service while a claim is held. `SetUpdates` checks
 * `IsPresent`, subscribes and claims, after which `ReadHeading` fetches the value, first directly
 * and then from the bus callback. `Read` polls the bus and hands out `fHeading`, so it answers
 * nothing until `SetUpdates(true)` has succeeded.
 */
#include "Platform/Services/SensorProxyCompass.h"

#include "EngineCore/LowLevel/Foundation/Log.h"

#include <systemd/sd-bus.h>

#include <cmath>

namespace Quorin::Platform
{
namespace
{
constexpr const char* kCompassService = "net.hadess.SensorProxy";
constexpr const char* kCompassPath = "/net/hadess/SensorProxy/Compass";
constexpr const char* kCompassInterface = "net.hadess.SensorProxy.Compass";

int OnCompassChanged(sd_bus_message*, void* self, sd_bus_error*)
{
    static_cast<SensorProxyCompass*>(self)->ReadHeading();
    return 0;
}
}

SensorProxyCompass::~SensorProxyCompass()
{
    // Released here because `oBus` is still open; it closes after this body.
    if (bClaimed)
        SetUpdates(false);
    pChanges = sd_bus_slot_unref(pChanges);
}

bool SensorProxyCompass::IsPresent()
{
    if (bTried)
        return bPresent;
    // The answer is kept, whether yes or no, so the service is asked once per object.
    bTried = true;
    sd_bus* bus = oBus.Get();
    int present = 0;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    bPresent = bus && sd_bus_get_property_trivial(bus, kCompassService, kCompassPath, kCompassInterface, "HasCompass", &error, 'b', &present) >= 0 && present;
    if (!bPresent)
        EngineCore::Log::MessageF(EngineCore::LogCategory::kNone, "No compass: %s", error.message ? error.message : "none on this machine");
    sd_bus_error_free(&error);
    return bPresent;
}

bool SensorProxyCompass::SetUpdates(bool on)
{
    if (!IsPresent())
        return false;
    // Already in the wanted state: nothing is sent, and the request counts as done.
    if (on == bClaimed)
        return true;
    sd_bus* bus = oBus.Get();
    // The subscription comes before the claim and is kept through a release, so a second claim
    // reuses it. Releasing needs none.
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // The heading's changes are announced once it is claimed.
    const bool taken = (!on || pChanges ||
                        sd_bus_match_signal(bus, &pChanges, kCompassService, kCompassPath, "org.freedesktop.DBus.Properties", "PropertiesChanged", &OnCompassChanged,
                                            this) >= 0) &&
                       sd_bus_call_method(bus, kCompassService, kCompassPath, kCompassInterface, on ? "ClaimCompass" : "ReleaseCompass", &error, nullptr, "") >= 0;
    if (!taken)
        EngineCore::Log::MessageF(EngineCore::LogCategory::kNone, "The compass cannot be %s: %s", on ? "claimed" : "released",
                                  error.message ? error.message : "no answer");
    sd_bus_error_free(&error);
    if (!taken)
        return false;
    // Must be set before `ReadHeading`, which fetches nothing while unclaimed. The old heading is
    // dropped so that a new claim does not start with a stale one.
    bClaimed = on;
    fHeading = -1.0;
    if (on)
        ReadHeading();
    return true;
}

void SensorProxyCompass::ReadHeading()
{
    double heading = -1.0;
    // NaN would pass the `fHeading < 0.0` test in `Read` as if it were known, so a value that is
    // not finite becomes -1.
    if (bClaimed && sd_bus_get_property_trivial(oBus.Get(), kCompassService, kCompassPath, kCompassInterface, "CompassHeading", nullptr, 'd', &heading) >= 0)
        fHeading = std::isfinite(heading) ? heading : -1.0;
}

bool SensorProxyCompass::Read(float& magneticHeading)
{
    if (!bClaimed)
        return false;
    oBus.Poll();
    // Negative means not known yet. Otherwise the remainder below brings 360 to 0 and 370.5 to
    // 10.5.
    if (fHeading < 0.0)
        return false;
    // The service's degrees from 0 up to (not including) 360.
    magneticHeading = float(std::fmod(fHeading, 360.0));
    return true;
}
}
