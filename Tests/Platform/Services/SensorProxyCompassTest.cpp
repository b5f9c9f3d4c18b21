/*
 * Reads the compass through a scripted sensor service on a private D-Bus bus. The test sets a
 * heading, the service's thread announces it, and the compass under test hands it out for as long
 * as updates are switched on. Switching updates on claims the sensor, and switching them off or
 * destroying the compass releases it, which the service counts. Announced values arrive some time
 * after they are set, so the test polls for them.
 */
#include "Platform/Services/SensorProxyCompass.h"

#include "Tests/Support/PrivateBus.h"
#include "Tests/Support/WaitUntil.h"

#include <gtest/gtest.h>

#include <systemd/sd-bus.h>

#include <atomic>
#include <cstdlib>
#include <string>

namespace Quorin::Platform
{
namespace
{
// A stand-in for iio-sensor-proxy's compass on the test's bus: a magnetometer (or none) whose heading
// the test scripts; each change is announced from the service's own thread, as the service would.
class ScriptedCompassProxy
{
public:
    ScriptedCompassProxy(const std::string& address, bool hasCompass, double heading)
        : bHasCompass(hasCompass), fHeading(heading),
          oService(address, "net.hadess.SensorProxy", {{"/net/hadess/SensorProxy/Compass", "net.hadess.SensorProxy.Compass", kCompass}}, this,
                   [this](sd_bus* bus) {
                       // Clears the flag as it reads it, so a change is announced once. The null
                       // ends the list of property names.
                       if (bChanged.exchange(false))
                           sd_bus_emit_properties_changed(bus, "/net/hadess/SensorProxy/Compass", "net.hadess.SensorProxy.Compass", "CompassHeading",
                                                          nullptr);
                   })
    {
    }
    // Ends the service before the members its handlers use are destroyed.
    ~ScriptedCompassProxy() { oService.Stop(); }
    bool IsReady() const { return oService.IsReady(); }
    // The value goes in before the flag, so whoever sees the flag raised also finds the new
    // heading. With a single atomic number no lock is needed.
    void Turn(double heading)
    {
        fHeading = heading;
        bChanged = true;
    }

    std::atomic<int> iClaims{0};
    std::atomic<int> iReleases{0};

private:
    static int HasCompass(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* self, sd_bus_error*)
    {
        return sd_bus_message_append(reply, "b", int(static_cast<ScriptedCompassProxy*>(self)->bHasCompass));
    }
    static int Heading(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* self, sd_bus_error*)
    {
        // Loaded explicitly, because an atomic cannot be passed through variable arguments.
        return sd_bus_message_append(reply, "d", static_cast<ScriptedCompassProxy*>(self)->fHeading.load());
    }
    static int Claim(sd_bus_message* call, void* self, sd_bus_error*)
    {
        // Raised before the reply goes out, so the count is up to date once the caller has its
        // answer.
        ++static_cast<ScriptedCompassProxy*>(self)->iClaims;
        return sd_bus_reply_method_return(call, "");
    }
    static int Release(sd_bus_message* call, void* self, sd_bus_error*)
    {
        ++static_cast<ScriptedCompassProxy*>(self)->iReleases;
        return sd_bus_reply_method_return(call, "");
    }
    // The presence property has no change flag, as it is fixed when the service is built; the
    // heading has one, because its changes are announced.
    static constexpr sd_bus_vtable kCompass[] = {SD_BUS_VTABLE_START(0),
                                                 SD_BUS_PROPERTY("HasCompass", "b", &HasCompass, 0, 0),
                                                 SD_BUS_PROPERTY("CompassHeading", "d", &Heading, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
                                                 SD_BUS_METHOD("ClaimCompass", "", "", &Claim, SD_BUS_VTABLE_UNPRIVILEGED),
                                                 SD_BUS_METHOD("ReleaseCompass", "", "", &Release, SD_BUS_VTABLE_UNPRIVILEGED),
                                                 SD_BUS_VTABLE_END};

    bool bHasCompass;
    std::atomic<double> fHeading;
    std::atomic<bool> bChanged{false};
    // The last member, so the heading and the flag exist before the service gets a pointer to this
    // object.
    Testing::ScriptedBusService oService;
};

// Reads until the heading is `expected`.
bool ReadHeadingUntil(SensorProxyCompass& compass, float expected)
{
    // Starts each try at -9, which no test expects, so a heading from an earlier try cannot match.
    // The headings used, such as 359.5 and 271.25, are exact in a float, so plain equality is
    // enough.
    return Quorin::Testing::WaitUntil([&] {
        float heading = -9.0f;
        return compass.Read(heading) && heading == expected;
    });
}

// The heading follows the service while the compass is claimed; an unknown heading reads as none;
// the compass is released when updates stop and when it goes.
TEST(SensorProxyCompassThreadsTest, TheHeadingFollowsTheServiceWhileClaimed)
{
    Testing::PrivateBus bus;
    if (!bus.IsUp())
        GTEST_SKIP() << "dbus-daemon cannot start here";
    ScriptedCompassProxy proxy(bus.GetAddress(), true, 90.0);
    ASSERT_TRUE(proxy.IsReady());
    {
        SensorProxyCompass compass;
        float heading = -9.0f;
        EXPECT_TRUE(compass.IsPresent());
        // Without updates there is no heading, although the service has one ready, and asking for
        // it does not claim the sensor.
        EXPECT_FALSE(compass.Read(heading));
        EXPECT_EQ(proxy.iClaims, 0);
        EXPECT_TRUE(compass.SetUpdates(true));
        // Switching on what is already on succeeds without a second claim, as the count below
        // shows.
        EXPECT_TRUE(compass.SetUpdates(true));
        EXPECT_EQ(proxy.iClaims, 1);
        EXPECT_TRUE(ReadHeadingUntil(compass, 90.0f));
        // 0 is a heading like the others, north, and must not be taken for an unknown one.
        for (double turned : {0.0, 359.5, 271.25})
        {
            proxy.Turn(turned);
            EXPECT_TRUE(ReadHeadingUntil(compass, float(turned))) << turned;
        }
        // Not known: the last heading is not kept as the current one.
        proxy.Turn(-1.0);
        // Polled, because the last heading may still be read until the announcement arrives.
        EXPECT_TRUE(Quorin::Testing::WaitUntil([&] { return !compass.Read(heading); }));
        EXPECT_TRUE(compass.SetUpdates(false));
        EXPECT_EQ(proxy.iReleases, 1);
        // Turned while nothing is claimed: the read after it must fail, and 12 must be there once
        // updates are on again.
        proxy.Turn(12.0);
        EXPECT_FALSE(compass.Read(heading));
        EXPECT_TRUE(compass.SetUpdates(true));
        EXPECT_TRUE(ReadHeadingUntil(compass, 12.0f));
    }
    // Two claims, from the two times updates went from off to on. The releases are one from
    // switching off and one from destroying the compass with updates still on.
    EXPECT_EQ(proxy.iClaims, 2);
    EXPECT_EQ(proxy.iReleases, 2);
}

// No bus, a bus without the service, a service without a magnetometer: no compass, nothing claimed.
TEST(SensorProxyCompassThreadsTest, WithoutTheServiceOrTheSensorThereIsNoCompass)
{
    Testing::PrivateBus bus;
    if (!bus.IsUp())
        GTEST_SKIP() << "dbus-daemon cannot start here";
    float heading = 0.0f;
    {
        // Nobody offers the service on this bus yet; it joins after this block.
        SensorProxyCompass absent;
        EXPECT_FALSE(absent.IsPresent());
        EXPECT_FALSE(absent.SetUpdates(true));
        EXPECT_FALSE(absent.Read(heading));
    }
    // A heading of 90 is scripted although there is no sensor, so a compass that skipped the
    // presence check could find a value to read.
    ScriptedCompassProxy proxy(bus.GetAddress(), false, 90.0);
    ASSERT_TRUE(proxy.IsReady());
    {
        SensorProxyCompass none;
        EXPECT_FALSE(none.IsPresent());
        EXPECT_FALSE(none.SetUpdates(true));
        EXPECT_FALSE(none.Read(heading));
    }
    EXPECT_EQ(proxy.iClaims, 0);
    // Comes after the checks that need the private bus, because it changes the address for the
    // whole process.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/quorin-bus", 1);
    SensorProxyCompass noBus;
    EXPECT_FALSE(noBus.IsPresent());
}
}
}
