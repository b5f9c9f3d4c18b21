#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"
#include "Platform/Services/SystemBus.h"

#include <atomic>

struct sd_bus_message;
struct sd_bus_slot;

namespace Quorin::Platform
{
// Whether the machine's network can be reached, as the NetworkManager service on the system D-Bus
// last said: its connection state and its connectivity. Where the bus or the service is missing the
// network counts as reachable (a connection then decides for itself); no host outside is ever
// contacted to find out. The bus is joined and read on the main thread, once a frame; the answer can
// be asked from any thread.
class NetworkConnectivity
{
public:
    NetworkConnectivity() = default;
    NetworkConnectivity(const NetworkConnectivity&) = delete;
    NetworkConnectivity& operator=(const NetworkConnectivity&) = delete;
    ~NetworkConnectivity() { Close(); }

    // Joins the bus on the first call and reads the service's state; then takes in what it announced
    // since, without waiting.
    void Poll();
    // Leaves the bus: the next poll joins it again. Reachable meanwhile.
    void Close();
    [[nodiscard]] bool IsReachable() const { return bReachable.load(std::memory_order_relaxed); }

    // The service's connection state (its NMState numbers) and connectivity (NMConnectivityState):
    // unreachable while asleep, disconnected or disconnecting, or with no connectivity unless a
    // connection is being made (which may bring it: the connection is worth another try).
    static bool IsReachable(uint32 state, uint32 connectivity);

    // The bus's calls: the service announced changed properties, or came (its state is read) or went.
    void TakeChanges(sd_bus_message* message);
    void OnServiceChanged(bool running);

private:
    void Decide();

    SystemBus oBus;
    sd_bus_slot* pChanges = nullptr;
    sd_bus_slot* pOwner = nullptr;
    bool bTried = false;
    // The service answered; its last state and connectivity.
    bool bAnswered = false;
    uint32 iState = 0;
    uint32 iConnectivity = 0;
    std::atomic<bool> bReachable{true};
};
}
