/*
 * Condenses the network service's state and connectivity into one atomic flag that other threads
 * may read. The first `Poll` subscribes to the bus and reads both values; later ones dispatch
 * signals, property changes to `TakeChanges` and the service's coming or going to
 * `OnServiceChanged`. Both store into `iState` and `iConnectivity` and leave the verdict to
 * `Decide`. Apart from the flag, the members belong to the polling thread.
 */
#include "Platform/Services/NetworkConnectivity.h"

#include "EngineCore/LowLevel/Foundation/Log.h"

#include <systemd/sd-bus.h>

#include <cstring>

namespace Quorin::Platform
{
namespace
{
constexpr const char* kNetworkService = "org.freedesktop.NetworkManager";
constexpr const char* kNetworkPath = "/org/freedesktop/NetworkManager";
constexpr const char* kNetworkInterface = "org.freedesktop.NetworkManager";

// The service's NMState values.
constexpr uint32 kNetworkAsleep = 10;
constexpr uint32 kNetworkDisconnecting = 30;
constexpr uint32 kNetworkConnecting = 40;
// Its NMConnectivityState values.
constexpr uint32 kNoConnectivity = 1;

int OnNetworkPropertiesChanged(sd_bus_message* message, void* self, sd_bus_error*)
{
    static_cast<NetworkConnectivity*>(self)->TakeChanges(message);
    return 0;
}

// The signal gives the name, its old owner and its new one. An empty new owner means that the
// service has left the bus.
int OnNetworkOwnerChanged(sd_bus_message* message, void* self, sd_bus_error*)
{
    const char* name = nullptr;
    const char* previous = nullptr;
    const char* current = nullptr;
    if (sd_bus_message_read(message, "sss", &name, &previous, &current) >= 0)
        static_cast<NetworkConnectivity*>(self)->OnServiceChanged(current && *current);
    return 0;
}
}

bool NetworkConnectivity::IsReachable(uint32 state, uint32 connectivity)
{
    // States 10 to 30 are unreachable whatever the connectivity says. Above them connectivity
    // decides: state 70 with connectivity 1 gives false, while state 40 with connectivity 1 gives
    // true, as a connection is being made.
    if (state >= kNetworkAsleep && state <= kNetworkDisconnecting)
        return false;
    return connectivity != kNoConnectivity || state == kNetworkConnecting;
}

void NetworkConnectivity::Close()
{
    // The slots are released before the bus they belong to is left.
    pChanges = sd_bus_slot_unref(pChanges);
    pOwner = sd_bus_slot_unref(pOwner);
    oBus.Leave();
    bTried = false;
    bAnswered = false;
    bReachable = true;
}

void NetworkConnectivity::Poll()
{
    if (!bTried)
    {
        // Set before joining, so a machine without the bus is not asked again every frame.
        bTried = true;
        sd_bus* bus = oBus.Get();
        // Its changes, and its coming and going, are announced; the state is read now in case it runs.
        if (bus && (sd_bus_match_signal(bus, &pChanges, kNetworkService, kNetworkPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                        &OnNetworkPropertiesChanged, this) < 0 ||
                    sd_bus_add_match(bus, &pOwner,
                                     "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',interface='org.freedesktop.DBus',"
                                     "member='NameOwnerChanged',arg0='org.freedesktop.NetworkManager'",
                                     &OnNetworkOwnerChanged, this) < 0))
            EngineCore::Log::Message(EngineCore::LogCategory::kNone, "The network service's changes cannot be followed");
        // Read after the subscriptions, so a change in between is not lost. A null bus comes
        // through here too and ends as reachable.
        OnServiceChanged(bus != nullptr);
    }
    oBus.Poll();
}

void NetworkConnectivity::OnServiceChanged(bool running)
{
    // If the second read fails, `iState` may already be new, but `bAnswered` is false and `Decide`
    // ignores both values.
    sd_bus* bus = oBus.Get();
    // Without the service (or with one that does not answer) nothing says the network is missing.
    bAnswered = running && bus && sd_bus_get_property_trivial(bus, kNetworkService, kNetworkPath, kNetworkInterface, "State", nullptr, 'u', &iState) >= 0 &&
                sd_bus_get_property_trivial(bus, kNetworkService, kNetworkPath, kNetworkInterface, "Connectivity", nullptr, 'u', &iConnectivity) >= 0;
    Decide();
}

void NetworkConnectivity::TakeChanges(sd_bus_message* message)
{
    // (interface, {name: value}, invalidated names): the values come with the announcement.
    const char* interface = nullptr;
    // The signal is shared by all interfaces of the object, so those of other interfaces are
    // turned away by name.
    if (sd_bus_message_read(message, "s", &interface) < 0 || std::strcmp(interface, kNetworkInterface) != 0 ||
        sd_bus_message_enter_container(message, 'a', "{sv}") < 0)
        return;
    bool changed = false;
    // Zero marks the end of the array and a negative result an error; either ends the loop.
    while (sd_bus_message_enter_container(message, 'e', "sv") > 0)
    {
        const char* name = nullptr;
        uint32* target = nullptr;
        if (sd_bus_message_read(message, "s", &name) >= 0)
            target = std::strcmp(name, "State") == 0 ? &iState : std::strcmp(name, "Connectivity") == 0 ? &iConnectivity : nullptr;
        // Entering with "u" also checks the type: a value of another type is not opened but
        // skipped.
        if (target && sd_bus_message_enter_container(message, 'v', "u") > 0)
        {
            // The read stands before `|| changed` on purpose: the other way round, a change of
            // State would short-circuit the read of Connectivity.
            changed = sd_bus_message_read(message, "u", target) >= 0 || changed;
            sd_bus_message_exit_container(message);
        }
        else
            sd_bus_message_skip(message, "v");
        // An entry can be left only once it is read to its end, hence the skip of unwanted values
        // above.
        sd_bus_message_exit_container(message);
    }
    if (changed)
    {
        bAnswered = true;
        Decide();
    }
}

void NetworkConnectivity::Decide()
{
    const bool reachable = !bAnswered || IsReachable(iState, iConnectivity);
    // The exchange returns the old value, so the log gets a line when the verdict flips, not with
    // every announcement. As the flag starts true, a first answer of reachable logs nothing.
    if (reachable != bReachable.exchange(reachable))
        EngineCore::Log::MessageF(EngineCore::LogCategory::kNone,
                                  reachable ? "The network can be reached (state %u, connectivity %u)" : "The network cannot be reached (state %u, connectivity %u)",
                                  unsigned(iState), unsigned(iConnectivity));
}
}
