#pragma once

#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Foundation/Timer.h"

#include <atomic>

struct addrinfo;

namespace Quorin::ClientCore
{
// A host name's addresses, looked up on a thread of its own so that the waiting side can give up:
// `getaddrinfo` cannot be interrupted and may sit for the resolver's own timeouts. A lookup that is
// given up finishes alone and drops its answer; nothing ever waits for it.
class NameLookup : public EngineCore::TaggedObject<EngineCore::kMemoryTagNetwork>
{
public:
    // Stands in for `getaddrinfo` (tests); its answers are freed with `freeaddrinfo`.
    using Resolver = int (*)(const char* host, const char* service, const ::addrinfo* hints, ::addrinfo** result);

    // The addresses of `host` (with `port` as the service when it is not 0) of `family`, or null when
    // the name does not resolve, `deadline` (stopwatch microseconds) passes or `cancelEvent` becomes
    // readable. The caller frees the answer with `freeaddrinfo`.
    static ::addrinfo* Resolve(const EngineCore::String& host, int32 port, int family, uint64 deadline, int cancelEvent);
    // The deadline, in stopwatch microseconds, `seconds` from now: what the lookups and the socket waits take.
    static uint64 DeadlineIn(uint32 seconds) { return EngineCore::Timer::GetClockMicroseconds() + uint64(seconds) * 1000000u; }

    // Lookups given up still hold a thread until the resolver answers: past this many running, a
    // stalled resolver gets no more and names do not resolve.
    static constexpr uint32 kMaxRunning = 64;

    // Null puts `getaddrinfo` back.
    static void SetResolver(Resolver resolver);
    // Lookups whose thread has not ended yet, given up or not.
    static uint32 GetRunningCount();

private:
    NameLookup() = default;
    ~NameLookup();
    static void* Run(void* self);
    // Each side lets go once; the last one frees the lookup and an answer nobody took.
    void Release();

    // Host names are at most 253 characters; the rest is room for the terminator.
    char aHost[256] = {};
    char aService[12] = {};
    int iFamily = 0;
    int iDoneEvent = -1;
    ::addrinfo* pAnswer = nullptr;
    std::atomic<bool> bDone{false};
    std::atomic<int> iUsers{2};
};
}
