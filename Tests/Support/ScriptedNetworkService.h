/*
 * Serves two D-Bus properties from atomics that the test writes and the bus callbacks read. A
 * change only stores the new values and raises a flag; the callback given to the bus service takes
 * the flag and emits one signal for both properties. Emitting makes sd-bus call the property
 * getters, so the signal carries the values held at that moment.
 */
#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"
#include "Tests/Support/PrivateBus.h"

#include <systemd/sd-bus.h>

#include <atomic>
#include <string>

namespace Quorin::Platform::Testing
{
// A stand-in for NetworkManager on the test's bus: its connection state and connectivity, which the
// test scripts; each change is announced from the service's own thread, as the service would.
class ScriptedNetworkService
{
public:
    ScriptedNetworkService(const std::string& address, uint32 state, uint32 connectivity)
        : iState(state), iConnectivity(connectivity),
          oService(address, "org.freedesktop.NetworkManager", {{"/org/freedesktop/NetworkManager", "org.freedesktop.NetworkManager", kTable}}, this,
                   [this](sd_bus* bus) {
                       // The flag is cleared before the getters run, so a change arriving
                       // meanwhile raises it again for the next call. Two changes before one call
                       // give a single signal with the later values.
                       if (bChanged.exchange(false))
                           sd_bus_emit_properties_changed(bus, "/org/freedesktop/NetworkManager", "org.freedesktop.NetworkManager", "State",
                                                          "Connectivity", nullptr);
                   })
    {
    }
    ~ScriptedNetworkService() { oService.Stop(); }
    bool IsReady() const { return oService.IsReady(); }
    void Change(uint32 state, uint32 connectivity)
    {
        // Values go in before the flag, so a thread that sees the flag also reads them.
        iState = state;
        iConnectivity = connectivity;
        bChanged = true;
    }

private:
    static int ReadState(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* self, sd_bus_error*)
    {
        return sd_bus_message_append(reply, "u", static_cast<ScriptedNetworkService*>(self)->iState.load());
    }
    static int ReadConnectivity(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* self, sd_bus_error*)
    {
        return sd_bus_message_append(reply, "u", static_cast<ScriptedNetworkService*>(self)->iConnectivity.load());
    }
    static constexpr sd_bus_vtable kTable[] = {SD_BUS_VTABLE_START(0),
                                               SD_BUS_PROPERTY("State", "u", &ReadState, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
                                               SD_BUS_PROPERTY("Connectivity", "u", &ReadConnectivity, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
                                               SD_BUS_VTABLE_END};

    std::atomic<uint32> iState;
    std::atomic<uint32> iConnectivity;
    std::atomic<bool> bChanged{false};
    // Declared last, so the atomics its callbacks read are initialised before it is built.
    ScriptedBusService oService;
};
}
