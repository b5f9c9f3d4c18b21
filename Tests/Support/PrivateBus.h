#pragma once

#include <systemd/sd-bus.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <signal.h>
#include <string>
#include <thread>

namespace Quorin::Platform::Testing
{
// A bus of the test's own: a dbus-daemon with the session configuration, its address handed to the
// code as the system bus's.
class PrivateBus
{
public:
    PrivateBus()
    {
        FILE* output = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
        char line[512];
        if (output && std::fgets(line, sizeof line, output))
        {
            sAddress = line;
            sAddress.erase(sAddress.find_last_not_of("\n") + 1);
            if (std::fgets(line, sizeof line, output))
                iPid = std::atoi(line);
        }
        if (output)
            pclose(output);
        const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
        sOldAddress = old ? old : "";
        bHadAddress = old != nullptr;
        if (IsUp())
            setenv("DBUS_SYSTEM_BUS_ADDRESS", sAddress.c_str(), 1);
    }
    ~PrivateBus()
    {
        if (iPid > 0)
            kill(iPid, SIGTERM);
        if (bHadAddress)
            setenv("DBUS_SYSTEM_BUS_ADDRESS", sOldAddress.c_str(), 1);
        else
            unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
    bool IsUp() const { return !sAddress.empty() && iPid > 0; }
    const std::string& GetAddress() const { return sAddress; }
private:
    std::string sAddress;
    std::string sOldAddress;
    bool bHadAddress = false;
    int iPid = 0;
};

// A service of the test's on that bus: its objects (path, interface, table, each with `self` as
// their user data), its well-known name, and a thread of its own that serves calls, as the service's
// process would, and runs `idle` between them (for changes the test scripts, announced from that
// thread). Derived services call `Stop` first in their destructor.
class ScriptedBusService
{
public:
    struct Object
    {
        const char* pPath;
        const char* pInterface;
        const sd_bus_vtable* pTable;
    };

    ScriptedBusService(const std::string& address, const char* name, std::initializer_list<Object> objects, void* self,
                       std::function<void(sd_bus*)> idle = nullptr)
    {
        bool ready = sd_bus_new(&pBus) >= 0 && sd_bus_set_address(pBus, address.c_str()) >= 0 && sd_bus_set_bus_client(pBus, 1) >= 0 && sd_bus_start(pBus) >= 0;
        for (const Object& object : objects)
            ready = ready && sd_bus_add_object_vtable(pBus, nullptr, object.pPath, object.pInterface, object.pTable, self) >= 0;
        bReady = ready && sd_bus_request_name(pBus, name, 0) >= 0;
        if (bReady)
            oThread = std::thread([this, idle] {
                while (!bStop)
                {
                    if (idle)
                        idle(pBus);
                    if (sd_bus_process(pBus, nullptr) == 0)
                        sd_bus_wait(pBus, 10000);
                }
            });
    }
    ~ScriptedBusService()
    {
        Stop();
        sd_bus_flush_close_unref(pBus);
    }
    ScriptedBusService(const ScriptedBusService&) = delete;
    ScriptedBusService& operator=(const ScriptedBusService&) = delete;

    bool IsReady() const { return bReady; }
    void Stop()
    {
        bStop = true;
        if (oThread.joinable())
            oThread.join();
    }

private:
    sd_bus* pBus = nullptr;
    bool bReady = false;
    std::atomic<bool> bStop{false};
    std::thread oThread;
};
}
