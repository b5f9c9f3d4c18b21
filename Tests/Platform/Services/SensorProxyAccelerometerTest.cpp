/*
 * Reads the accelerometer through a scripted sensor service on a private D-Bus bus. The test turns
 * the scripted device by setting an orientation word; the service's thread announces the change,
 * and the reader under test turns the word into a gravity vector. Because the announcement crosses
 * threads and the bus, the test polls until the expected vector arrives. Claims and releases are
 * counted on the service's side, to show that the sensor is held while the reader lives and given
 * back afterwards.
 */
#include "Platform/Services/SensorProxyAccelerometer.h"

#include "Tests/Support/PrivateBus.h"
#include "Tests/Support/WaitUntil.h"

#include <gtest/gtest.h>

#include <systemd/sd-bus.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace Quorin::Platform
{
namespace
{
// A stand-in for iio-sensor-proxy on the test's bus: an accelerometer (or none) whose orientation the
// test scripts; each change is announced from the service's own thread, as the service would.
class ScriptedSensorProxy
{
public:
    ScriptedSensorProxy(const std::string& address, bool hasAccelerometer, const char* orientation)
        : bHasAccelerometer(hasAccelerometer), sOrientation(orientation),
          oService(address, "net.hadess.SensorProxy", {{"/net/hadess/SensorProxy", "net.hadess.SensorProxy", kProxy}}, this, [this](sd_bus* bus) {
              // Taking the flag and clearing it in one step gives one signal per change seen;
              // turns that come quickly after each other may share one. The signal's value is
              // fetched through the property's getter, so it carries the newest orientation.
              if (bChanged.exchange(false))
                  sd_bus_emit_properties_changed(bus, "/net/hadess/SensorProxy", "net.hadess.SensorProxy", "AccelerometerOrientation", nullptr);
          })
    {
    }
    // The handlers and the callback use the members below, so the service is stopped while those
    // still exist.
    ~ScriptedSensorProxy() { oService.Stop(); }
    bool IsReady() const { return oService.IsReady(); }
    // Stores the word first and raises the flag second. The other way round, the service could
    // announce the old word, clear the flag and leave the new one unannounced.
    void Turn(const char* orientation)
    {
        {
            const std::lock_guard<std::mutex> lock(oMutex);
            sOrientation = orientation;
        }
        bChanged = true;
    }

    std::atomic<int> iClaims{0};
    std::atomic<int> iReleases{0};

private:
    static int HasAccelerometer(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* self, sd_bus_error*)
    {
        // D-Bus booleans are passed to sd-bus as int, hence the cast.
        return sd_bus_message_append(reply, "b", int(static_cast<ScriptedSensorProxy*>(self)->bHasAccelerometer));
    }
    static int Orientation(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* self, sd_bus_error*)
    {
        ScriptedSensorProxy& service = *static_cast<ScriptedSensorProxy*>(self);
        const std::lock_guard<std::mutex> lock(service.oMutex);
        // The word is copied into the reply while the lock is held, so a turn on the test's thread
        // cannot change it halfway.
        return sd_bus_message_append(reply, "s", service.sOrientation.c_str());
    }
    static int Claim(sd_bus_message* call, void* self, sd_bus_error*)
    {
        ++static_cast<ScriptedSensorProxy*>(self)->iClaims;
        return sd_bus_reply_method_return(call, "");
    }
    static int Release(sd_bus_message* call, void* self, sd_bus_error*)
    {
        ++static_cast<ScriptedSensorProxy*>(self)->iReleases;
        return sd_bus_reply_method_return(call, "");
    }
    // The orientation is flagged as announcing its changes, which sd-bus requires of a property
    // before it sends a change signal for it.
    static constexpr sd_bus_vtable kProxy[] = {SD_BUS_VTABLE_START(0),
                                               SD_BUS_PROPERTY("HasAccelerometer", "b", &HasAccelerometer, 0, 0),
                                               SD_BUS_PROPERTY("AccelerometerOrientation", "s", &Orientation, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
                                               SD_BUS_METHOD("ClaimAccelerometer", "", "", &Claim, SD_BUS_VTABLE_UNPRIVILEGED),
                                               SD_BUS_METHOD("ReleaseAccelerometer", "", "", &Release, SD_BUS_VTABLE_UNPRIVILEGED),
                                               SD_BUS_VTABLE_END};

    bool bHasAccelerometer;
    std::mutex oMutex;
    std::string sOrientation;
    std::atomic<bool> bChanged{false};
    // Last, so the flag, the mutex and the word are there before the service can call back.
    Testing::ScriptedBusService oService;
};

// Starts at 9 on each axis, outside the -1 to 1 of the expected readings, so values that were
// never written cannot match. Exact comparison works because the expected parts are 0, 1 or -1.
struct Reading
{
    float fX = 9.0f, fY = 9.0f, fZ = 9.0f;
    bool operator==(const Reading& other) const { return fX == other.fX && fY == other.fY && fZ == other.fZ; }
};

// Reads until the reading is `expected`.
bool ReadUntil(SensorProxyAccelerometer& accelerometer, const Reading& expected)
{
    Reading reading;
    // A try counts only when Read succeeds and the vector matches, so an earlier orientation still
    // on its way just means another try.
    return Quorin::Testing::WaitUntil([&] { return accelerometer.Read(reading.fX, reading.fY, reading.fZ) && reading == expected; },
                              Quorin::Testing::kGenerousSeconds, std::chrono::milliseconds(5));
}

// Each orientation the service reports reads as gravity on the device's axes; the accelerometer is
// claimed once and released when it goes.
TEST(SensorProxyAccelerometerThreadsTest, OrientationsReadAsGravity)
{
    Testing::PrivateBus bus;
    if (!bus.IsUp())
        GTEST_SKIP() << "dbus-daemon cannot start here";
    ScriptedSensorProxy proxy(bus.GetAddress(), true, "normal");
    ASSERT_TRUE(proxy.IsReady());
    {
        SensorProxyAccelerometer accelerometer;
        EXPECT_TRUE(ReadUntil(accelerometer, {0.0f, -1.0f, 0.0f}));
        // No row expects the same vector as the one before it, and the first differs from the
        // starting one, so an old reading cannot pass for the new. "normal" closes the list to
        // check the way back.
        const struct
        {
            const char* pOrientation;
            Reading oReading;
        } kRows[] = {{"left-up", {1.0f, 0.0f, 0.0f}}, {"right-up", {-1.0f, 0.0f, 0.0f}}, {"bottom-up", {0.0f, 1.0f, 0.0f}}, {"undefined", {0.0f, 0.0f, -1.0f}}, {"normal", {0.0f, -1.0f, 0.0f}}};
        for (const auto& row : kRows)
        {
            proxy.Turn(row.pOrientation);
            EXPECT_TRUE(ReadUntil(accelerometer, row.oReading)) << row.pOrientation;
        }
        // Many reads have happened by now, so a single claim shows that reading does not claim
        // again.
        EXPECT_EQ(proxy.iClaims, 1);
        EXPECT_EQ(proxy.iReleases, 0);
    }
    // The block has ended and the reader is gone, so its release must have reached the service.
    EXPECT_EQ(proxy.iReleases, 1);
}

// No bus, a bus without the service, a service without an accelerometer: no reading, and nothing
// claimed.
TEST(SensorProxyAccelerometerThreadsTest, WithoutTheServiceOrTheSensorThereIsNoReading)
{
    Testing::PrivateBus bus;
    if (!bus.IsUp())
        GTEST_SKIP() << "dbus-daemon cannot start here";
    float x = 0.0f, y = 0.0f, z = 0.0f;
    {
        SensorProxyAccelerometer absent;
        EXPECT_FALSE(absent.Read(x, y, z));
    }
    // The bus now has the service, but it reports no accelerometer.
    ScriptedSensorProxy proxy(bus.GetAddress(), false, "normal");
    ASSERT_TRUE(proxy.IsReady());
    {
        SensorProxyAccelerometer none;
        EXPECT_FALSE(none.Read(x, y, z));
        // Asked twice, so that a second attempt after the first refusal is covered by the claim
        // count too.
        EXPECT_FALSE(none.Read(x, y, z));
    }
    EXPECT_EQ(proxy.iClaims, 0);
    EXPECT_EQ(proxy.iReleases, 0);
    // Set last, since the readers above still had to find the private bus.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/quorin-bus", 1);
    SensorProxyAccelerometer noBus;
    EXPECT_FALSE(noBus.Read(x, y, z));
}
}
}
