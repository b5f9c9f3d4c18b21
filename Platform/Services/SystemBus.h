#pragma once

struct sd_bus;

namespace Quorin::Platform
{
// The machine's system D-Bus as the platform services use it: joined once on first use, calls bounded
// in time so a service that stopped answering never holds a frame, and read without waiting.
class SystemBus
{
public:
    SystemBus() = default;
    SystemBus(const SystemBus&) = delete;
    SystemBus& operator=(const SystemBus&) = delete;
    ~SystemBus() { Close(); }

    // The bus, joined on the first call; null when there is none (and on every later call).
    [[nodiscard]] sd_bus* Get();
    void Close();
    // Closes it; the next `Get` joins again.
    void Leave()
    {
        Close();
        bTried = false;
    }
    // Hands what arrived to the bus's callbacks, a bounded number of messages at most.
    void Poll();

private:
    sd_bus* pBus = nullptr;
    bool bTried = false;
};
}
