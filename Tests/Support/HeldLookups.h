#pragma once

#include "ClientCore/Network/NameLookup.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <netdb.h>
#include <thread>

namespace Quorin::Testing
{
// A resolver whose lookups stall until the test lets them go, then answer with the loopback address:
// the stand-in for a name server that does not answer. Install it with `ClientCore::NameLookup::SetResolver(Resolve)`.
class HeldLookups
{
public:
    static void Hold()
    {
        const std::lock_guard lock(Mutex());
        Released() = false;
        Started() = 0;
    }

    static void Release()
    {
        {
            const std::lock_guard lock(Mutex());
            Released() = true;
        }
        Changed().notify_all();
    }

    static int GetStartedCount()
    {
        const std::lock_guard lock(Mutex());
        return Started();
    }

    static int Resolve(const char*, const char* service, const addrinfo* hints, addrinfo** result)
    {
        {
            std::unique_lock lock(Mutex());
            ++Started();
            // Bounded, so a failed test never leaves a thread behind for good.
            Changed().wait_for(lock, std::chrono::seconds(20), [] { return Released(); });
        }
        return getaddrinfo("127.0.0.1", service, hints, result);
    }

    // A released lookup's thread ends just after its resolver answers: true once none runs.
    static bool WaitUntilNoneRuns()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (ClientCore::NameLookup::GetRunningCount() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        return ClientCore::NameLookup::GetRunningCount() == 0;
    }

private:
    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::condition_variable& Changed()
    {
        static std::condition_variable changed;
        return changed;
    }
    static bool& Released()
    {
        static bool released = false;
        return released;
    }
    static int& Started()
    {
        static int started = 0;
        return started;
    }
};
}
