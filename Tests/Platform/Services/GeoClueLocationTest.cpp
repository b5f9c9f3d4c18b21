/*
 * Runs the location input against a scripted location service, with real D-Bus messages on a
 * private bus. The test drives LocationManager, which gets its data from a GeoClueLocation set as
 * its source, and that one talks to the scripted service. Starting the client is answered and then
 * followed by a signal naming a location object, whose coordinates show up in the manager after an
 * Update. Counters, identity and accuracy are shared between the service's thread and the test, so
 * they are atomic or behind a mutex. The source is a static setting of the manager and has to be
 * taken back once the object behind it goes.
 */
#include "Platform/Services/GeoClueLocation.h"

#include "EngineCore/LowLevel/Foundation/LocationManager.h"

#include "Tests/Support/PrivateBus.h"
#include "Tests/Support/WaitUntil.h"

#include <gtest/gtest.h>

#include <systemd/sd-bus.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <signal.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace Quorin::Platform
{
namespace
{
using EngineCore::LocationManager;

// A stand-in for the location service on that bus, scripted with the fix it reports: a manager that
// hands out one client, the client's identity, accuracy, start and stop, and one location object
// announced when the client starts. It runs on a thread of its own, as a service would in its process.
class ScriptedGeoClue
{
public:
    // Both paths are used twice, to register the objects and to name them in replies and signals,
    // so the two uses cannot drift apart.
    static constexpr const char* kClientPath = "/org/freedesktop/GeoClue2/Client/1";
    static constexpr const char* kLocationPath = "/org/freedesktop/GeoClue2/Location/1";

    // Passes itself to the bus service as the handlers' user data, so everything the handlers
    // touch has to be built before that member.
    ScriptedGeoClue(const std::string& address, double latitude, double longitude, double altitude)
        : fLatitude(latitude), fLongitude(longitude), fAltitude(altitude),
          oService(address, "org.freedesktop.GeoClue2",
                   {{"/org/freedesktop/GeoClue2/Manager", "org.freedesktop.GeoClue2.Manager", kManager},
                    {kClientPath, "org.freedesktop.GeoClue2.Client", kClient},
                    {kLocationPath, "org.freedesktop.GeoClue2.Location", kLocation}},
                   this)
    {
    }
    // Stops the service before the members go, since its handlers read and write them.
    ~ScriptedGeoClue() { oService.Stop(); }
    bool IsReady() const { return oService.IsReady(); }

    // Raised on the service's thread and read on the test's, hence atomic.
    std::atomic<int> iStarts{0};
    std::atomic<int> iStops{0};
    std::atomic<uint32> iAccuracy{0};
    // Returns a copy made under the lock, so the caller's text stays valid when the service stores
    // a new one.
    std::string GetDesktopId()
    {
        const std::lock_guard<std::mutex> lock(oMutex);
        return sDesktopId;
    }

private:
    static int GetClient(sd_bus_message* call, void*, sd_bus_error*) { return sd_bus_reply_method_return(call, "o", kClientPath); }
    // Sends the reply before the signal, so the client learns that the start worked before it
    // hears of a location. The signal carries the old and the new location; "/" stands for no
    // earlier one.
    static int Start(sd_bus_message* call, void* self, sd_bus_error*)
    {
        ScriptedGeoClue& service = *static_cast<ScriptedGeoClue*>(self);
        ++service.iStarts;
        const int replied = sd_bus_reply_method_return(call, "");
        sd_bus_emit_signal(sd_bus_message_get_bus(call), kClientPath, "org.freedesktop.GeoClue2.Client", "LocationUpdated", "oo", "/", kLocationPath);
        return replied;
    }
    static int Stop(sd_bus_message* call, void* self, sd_bus_error*)
    {
        // Counted before the reply, so a caller that has the answer in hand also finds the count
        // raised.
        ++static_cast<ScriptedGeoClue*>(self)->iStops;
        return sd_bus_reply_method_return(call, "");
    }
    static int ReadDesktopId(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* self, sd_bus_error*)
    {
        return sd_bus_message_append(reply, "s", static_cast<ScriptedGeoClue*>(self)->GetDesktopId().c_str());
    }
    static int WriteDesktopId(sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void* self, sd_bus_error*)
    {
        ScriptedGeoClue& service = *static_cast<ScriptedGeoClue*>(self);
        // The text read points into the message and lives no longer than it, so it is copied into
        // the string. If the read fails the pointer is not used and an empty identity is stored.
        const char* text = nullptr;
        const int read = sd_bus_message_read(value, "s", &text);
        const std::lock_guard<std::mutex> lock(service.oMutex);
        service.sDesktopId = read >= 0 ? text : "";
        // A negative result makes sd-bus answer the write with an error.
        return read;
    }
    static int GetAccuracy(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* self, sd_bus_error*)
    {
        // The value goes through variable arguments, which cannot take an atomic, so it is first
        // turned into the plain 32-bit number that "u" asks for.
        return sd_bus_message_append(reply, "u", uint32(static_cast<ScriptedGeoClue*>(self)->iAccuracy));
    }
    static int SetAccuracy(sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void* self, sd_bus_error*)
    {
        // Stays 0 when the message holds no such number, and that 0 is then stored.
        uint32 level = 0;
        const int read = sd_bus_message_read(value, "u", &level);
        static_cast<ScriptedGeoClue*>(self)->iAccuracy = level;
        return read;
    }

    // Serves three properties and tells them apart by the name sd-bus passes in. Whatever is
    // neither latitude nor longitude gets the altitude, so a fourth property on this getter would
    // need a branch of its own.
    static int GetFix(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void* self, sd_bus_error*)
    {
        const ScriptedGeoClue& service = *static_cast<ScriptedGeoClue*>(self);
        const std::string name(property);
        return sd_bus_message_append(reply, "d", name == "Latitude" ? service.fLatitude : name == "Longitude" ? service.fLongitude : service.fAltitude);
    }

    // sd-bus keeps a pointer to a table instead of copying it, so the tables are static. The
    // offset 0 in the property entries means that the getters and setters receive the user data
    // unchanged, as a pointer to this object.
    static constexpr sd_bus_vtable kManager[] = {SD_BUS_VTABLE_START(0), SD_BUS_METHOD("GetClient", "", "o", &GetClient, SD_BUS_VTABLE_UNPRIVILEGED), SD_BUS_VTABLE_END};
    static constexpr sd_bus_vtable kClient[] = {SD_BUS_VTABLE_START(0),
                                                SD_BUS_METHOD("Start", "", "", &Start, SD_BUS_VTABLE_UNPRIVILEGED),
                                                SD_BUS_METHOD("Stop", "", "", &Stop, SD_BUS_VTABLE_UNPRIVILEGED),
                                                SD_BUS_WRITABLE_PROPERTY("DesktopId", "s", &ReadDesktopId, &WriteDesktopId, 0, SD_BUS_VTABLE_UNPRIVILEGED),
                                                SD_BUS_WRITABLE_PROPERTY("RequestedAccuracyLevel", "u", &GetAccuracy, &SetAccuracy, 0, SD_BUS_VTABLE_UNPRIVILEGED),
                                                SD_BUS_SIGNAL("LocationUpdated", "oo", 0),
                                                SD_BUS_VTABLE_END};
    // Marked constant because the coordinates are set once in the constructor; no change of them
    // is ever announced.
    static constexpr sd_bus_vtable kLocation[] = {SD_BUS_VTABLE_START(0),
                                                  SD_BUS_PROPERTY("Latitude", "d", &GetFix, 0, SD_BUS_VTABLE_PROPERTY_CONST),
                                                  SD_BUS_PROPERTY("Longitude", "d", &GetFix, 0, SD_BUS_VTABLE_PROPERTY_CONST),
                                                  SD_BUS_PROPERTY("Altitude", "d", &GetFix, 0, SD_BUS_VTABLE_PROPERTY_CONST),
                                                  SD_BUS_VTABLE_END};

    // Guards sDesktopId, which the service's thread writes while the test may be reading it.
    std::mutex oMutex;
    std::string sDesktopId;
    double fLatitude;
    double fLongitude;
    double fAltitude;
    // Declared last, so it is built after the mutex and the values its handlers use.
    Testing::ScriptedBusService oService;
};

// Frames run until the fix arrives.
bool UpdateUntilFix(LocationManager& location)
{
    // Takes any latitude other than 0 as the fix, since 0 is the resting value. A service scripted
    // at latitude 0 would therefore run into the timeout.
    return Quorin::Testing::WaitUntil(
        [&] {
            location.Update();
            return location.GetLatitude() != 0.0f;
        },
        Quorin::Testing::kGenerousSeconds, std::chrono::milliseconds(5));
}

class GeoClueLocationThreadsTest : public ::testing::Test
{
protected:
    // A failed ASSERT leaves the test early; clearing the source here keeps the next test from
    // seeing a pointer to a service that is gone.
    void TearDown() override { LocationManager::SetSource(nullptr); }
};

// Without a system bus, and on a bus without the service: location is not supported, requests are
// refused, the values rest at 0 and -1.
TEST_F(GeoClueLocationThreadsTest, WithoutTheServiceLocationIsNotSupported)
{
    for (const bool withBus : {false, true})
    {
        Testing::PrivateBus bus;
        if (withBus && !bus.IsUp())
        {
            GTEST_SKIP() << "dbus-daemon cannot start here";
        }
        // The first round names a socket that does not exist, so there is no bus to connect to;
        // the second has a running bus on which nobody offers the service.
        if (!withBus)
            setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/quorin-bus", 1);
        GeoClueLocation service;
        LocationManager::SetSource(&service);
        LocationManager location;
        EXPECT_FALSE(location.AreLocationUpdatesSupported()) << withBus;
        EXPECT_FALSE(location.AreHeadingUpdatesSupported()) << withBus;
        EXPECT_FALSE(location.EnableLocationUpdates(true)) << withBus;
        EXPECT_FALSE(location.AreLocationUpdatesEnabled()) << withBus;
        location.Update();
        EXPECT_EQ(location.GetLatitude(), 0.0f);
        EXPECT_EQ(location.GetMagneticHeading(), -1.0f);
        // Has to come before the end of the round, where the service object is destroyed.
        LocationManager::SetSource(nullptr);
    }
}

// With the service: the client introduces itself, asks for the best accuracy, and the fix the service
// announces reaches the location input; a stop clears the input back to its resting values.
TEST_F(GeoClueLocationThreadsTest, TheServicesFixReachesTheLocationInput)
{
    Testing::PrivateBus bus;
    if (!bus.IsUp())
        GTEST_SKIP() << "dbus-daemon cannot start here";
    // The altitude is the lowest finite double, which is how GeoClue says that it does not know
    // the height.
    ScriptedGeoClue geoclue(bus.GetAddress(), 48.8584, 2.2945, -1.7976931348623157e308);
    ASSERT_TRUE(geoclue.IsReady());
    {
        GeoClueLocation service;
        LocationManager::SetSource(&service);
        LocationManager location;
        EXPECT_TRUE(location.AreLocationUpdatesSupported());
        EXPECT_FALSE(location.AreHeadingUpdatesSupported());
        EXPECT_FALSE(location.EnableHeadingUpdates(true));
        EXPECT_EQ(geoclue.GetDesktopId(), "QelPlayer");

        // Before the first fix the position reads 0.
        location.Update();
        EXPECT_EQ(location.GetLatitude(), 0.0f);
        EXPECT_TRUE(location.EnableLocationUpdates(true));
        // Asking again while enabled also succeeds, and it sends another start, which the count of
        // starts below includes.
        EXPECT_TRUE(location.EnableLocationUpdates(true));
        EXPECT_TRUE(location.AreLocationUpdatesEnabled());
        EXPECT_EQ(geoclue.iAccuracy, 8u);
        ASSERT_TRUE(UpdateUntilFix(location));
        // The service sends doubles and the input holds floats, so the comparison allows for
        // rounding.
        EXPECT_FLOAT_EQ(location.GetLatitude(), 48.8584f);
        EXPECT_FLOAT_EQ(location.GetLongitude(), 2.2945f);
        // An unknown altitude reads 0; the headings stay off.
        EXPECT_EQ(location.GetAltitude(), 0.0f);
        EXPECT_EQ(location.GetMagneticHeading(), -1.0f);

        EXPECT_TRUE(location.EnableLocationUpdates(false));
        EXPECT_FALSE(location.AreLocationUpdatesEnabled());
        location.Update();
        EXPECT_EQ(location.GetLatitude(), 0.0f);
        EXPECT_EQ(geoclue.iStops, 1);

        // Enabled again, and left enabled: the input stops the service's client as it goes.
        EXPECT_TRUE(location.EnableLocationUpdates(true));
        // Two starts from the two enabling calls above and one from this call make 3.
        EXPECT_EQ(geoclue.iStarts, 3);
    }
    // One stop came from switching updates off and the second from the end of the block, where the
    // manager and its source went away with updates still on.
    EXPECT_EQ(geoclue.iStops, 2);
}
}
}
