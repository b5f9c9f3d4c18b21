/*
 * Follows the machine's position through a client object that the location service hands out over
 * D-Bus. `Connect` runs first in every request, as it obtains the client's path that the other
 * calls are addressed to. `SetLocationUpdates` subscribes to the client's signal and starts it;
 * from then on `Poll` dispatches the signal to `ReadLocation`, which stores the fix. `GetLocation`
 * merely hands out what was stored and does not touch the bus.
 */
#include "Platform/Services/GeoClueLocation.h"

#include "EngineCore/LowLevel/Foundation/Log.h"

#include <systemd/sd-bus.h>

#include <cfloat>

namespace Quorin::Platform
{
namespace
{
constexpr const char* kService = "org.freedesktop.GeoClue2";
constexpr const char* kManagerPath = "/org/freedesktop/GeoClue2/Manager";
constexpr const char* kManagerInterface = "org.freedesktop.GeoClue2.Manager";
constexpr const char* kClientInterface = "org.freedesktop.GeoClue2.Client";
constexpr const char* kLocationInterface = "org.freedesktop.GeoClue2.Location";
// The desktop identity the service asks of its clients.
constexpr const char* kDesktopId = "QelPlayer";
// The service's level for the best accuracy the machine has.
constexpr uint32 kAccuracyExact = 8;

// The signal carries the old and the new location object's paths; the values are fetched from the
// new one. A message that cannot be read is dropped.
int OnLocationUpdated(sd_bus_message* message, void* self, sd_bus_error*)
{
    const char* previous = nullptr;
    const char* current = nullptr;
    if (sd_bus_message_read(message, "oo", &previous, &current) >= 0)
        static_cast<GeoClueLocation*>(self)->ReadLocation(current);
    return 0;
}
}

GeoClueLocation::~GeoClueLocation()
{
    // Sent while the bus is still open; `Disconnect` closes it.
    if (bStarted)
        CallClient("Stop");
    Disconnect();
}

void GeoClueLocation::Disconnect()
{
    // The slot goes before the bus it was registered on. The unref returns null, which also clears
    // the member.
    pUpdates = sd_bus_slot_unref(pUpdates);
    oBus.Close();
    bConnected = false;
}

bool GeoClueLocation::Connect()
{
    if (bTried)
        return bConnected;
    // Set before the attempt, so a failure is final for this object and later calls return without
    // asking the bus again.
    bTried = true;
    sd_bus* bus = oBus.Get();
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const char* path = nullptr;
    // The -1 stands for a missing bus and makes the steps below fall through to the failure
    // branch.
    int result = bus ? sd_bus_call_method(bus, kService, kManagerPath, kManagerInterface, "GetClient", &error, &reply, "") : -1;
    if (result >= 0)
        result = sd_bus_message_read(reply, "o", &path);
    if (result >= 0)
    {
        // `path` points into `reply`, so it is used here and in the next call before the reply is
        // released.
        sClientPath = path;
        result = sd_bus_set_property(bus, kService, path, kClientInterface, "DesktopId", &error, "s", kDesktopId);
    }
    sd_bus_message_unref(reply);
    bConnected = result >= 0;
    if (!bConnected)
    {
        EngineCore::Log::MessageF(EngineCore::LogCategory::kNone, "No location service: %s", error.message ? error.message : "no system bus");
        Disconnect();
    }
    sd_bus_error_free(&error);
    return bConnected;
}

bool GeoClueLocation::HasLocation() { return Connect(); }

bool GeoClueLocation::CallClient(const char* method)
{
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const int result = sd_bus_call_method(oBus.Get(), kService, sClientPath.GetBuffer(), kClientInterface, method, &error, nullptr, "");
    if (result < 0)
        EngineCore::Log::WarningF(EngineCore::LogCategory::kNone, "Location service refused %s: %s", method, error.message ? error.message : "");
    sd_bus_error_free(&error);
    return result >= 0;
}

bool GeoClueLocation::SetLocationUpdates(bool on)
{
    if (!Connect())
        return false;
    if (!on)
    {
        const bool stopped = CallClient("Stop");
        // A refused stop leaves `bStarted` as it was, so the destructor tries once more.
        bStarted = bStarted && !stopped;
        return stopped;
    }
    // Subscribed before the start, so the first announcement is not missed. The slot outlives a
    // stop and is reused by the next start.
    if (!pUpdates && sd_bus_match_signal(oBus.Get(), &pUpdates, nullptr, sClientPath.GetBuffer(), kClientInterface, "LocationUpdated", &OnLocationUpdated, this) < 0)
        return false;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const int level = sd_bus_set_property(oBus.Get(), kService, sClientPath.GetBuffer(), kClientInterface, "RequestedAccuracyLevel", &error, "u", kAccuracyExact);
    sd_bus_error_free(&error);
    bStarted = level >= 0 && CallClient("Start");
    return bStarted;
}

void GeoClueLocation::Poll() { oBus.Poll(); }

void GeoClueLocation::ReadLocation(const char* path)
{
    // Collected locally first: if one of the three reads fails, the previous fix stays whole
    // instead of mixing old and new values.
    double values[3] = {};
    const char* const kNames[3] = {"Latitude", "Longitude", "Altitude"};
    for (int i = 0; i < 3; ++i)
    {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        const int result = sd_bus_get_property_trivial(oBus.Get(), kService, path, kLocationInterface, kNames[i], &error, 'd', &values[i]);
        sd_bus_error_free(&error);
        if (result < 0)
            return;
    }
    fLatitude = values[0];
    fLongitude = values[1];
    // The service's mark for an unknown altitude is the lowest double.
    fAltitude = values[2] <= -DBL_MAX ? 0.0 : values[2];
    bHasFix = true;
}

bool GeoClueLocation::GetLocation(double& latitude, double& longitude, double& altitude) const
{
    // Without a fix the arguments stay untouched. Stopping the updates does not clear the fix, so
    // the last position can still be read afterwards.
    if (!bHasFix)
        return false;
    latitude = fLatitude;
    longitude = fLongitude;
    altitude = fAltitude;
    return true;
}
}
