/*
 * Resolves a host name on a detached thread while the caller waits for its answer, a deadline or
 * an optional cancel event. Resolve fills a lookup object, starts Run on it and polls; Run calls
 * the resolver, stores the answer, sets the done flag and then writes the event that wakes the
 * poll. Each of the two holds one share of the object, and whichever lets go last deletes it,
 * along with an answer that was not taken.
 */
#include "ClientCore/Network/NameLookup.h"

#include "EngineCore/LowLevel/Foundation/Timer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace Quorin::ClientCore
{
using namespace EngineCore;

namespace
{
std::atomic<NameLookup::Resolver> gResolver{&getaddrinfo};
std::atomic<uint32> gRunning{0};
}

void NameLookup::SetResolver(Resolver resolver) { gResolver.store(resolver ? resolver : &getaddrinfo); }

uint32 NameLookup::GetRunningCount() { return gRunning.load(); }

NameLookup::~NameLookup()
{
    if (pAnswer)
        freeaddrinfo(pAnswer);
    if (iDoneEvent >= 0)
        close(iDoneEvent);
}

void NameLookup::Release()
{
    // fetch_sub gives the count before the step: the first side sees 2 and leaves, the second sees
    // 1 and deletes.
    if (iUsers.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    delete this;
    gRunning.fetch_sub(1);
}

void* NameLookup::Run(void* self)
{
    NameLookup& lookup = *static_cast<NameLookup*>(self);
    addrinfo hints{};
    hints.ai_family = lookup.iFamily;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    if (gResolver.load()(lookup.aHost, lookup.aService[0] ? lookup.aService : nullptr, &hints, &found) != 0)
        found = nullptr;
    // The answer is stored before the flag, whose release store pairs with the acquire loads in
    // Resolve, so a set flag means a complete answer.
    lookup.pAnswer = found;
    lookup.bDone.store(true, std::memory_order_release);
    const uint64 one = 1;
    (void)!write(lookup.iDoneEvent, &one, sizeof one);
    lookup.Release();
    return nullptr;
}

addrinfo* NameLookup::Resolve(const String& host, int32 port, int family, uint64 deadline, int cancelEvent)
{
    if (host.IsEmpty() || host.GetCharCount() >= sizeof NameLookup::aHost || port > 65535 || gRunning.load() >= kMaxRunning)
        return nullptr;
    NameLookup* lookup = new (QUORIN_HERE) NameLookup();
    if (!lookup)
        return nullptr;
    gRunning.fetch_add(1);
    std::memcpy(lookup->aHost, host.GetBuffer(), host.GetCharCount());
    if (port > 0)
        std::snprintf(lookup->aService, sizeof lookup->aService, "%d", int(port));
    lookup->iFamily = family;
    lookup->iDoneEvent = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t handle;
    const bool started = lookup->iDoneEvent >= 0 && pthread_create(&handle, &attributes, &NameLookup::Run, lookup) == 0;
    pthread_attr_destroy(&attributes);
    if (!started)
    {
        // No thread holds its share.
        lookup->iUsers.store(1);
        lookup->Release();
        return nullptr;
    }
    // The wait is the caller's: bounded by its deadline and cut short by its cancel event.
    bool cancelled = false;
    while (!lookup->bDone.load(std::memory_order_acquire) && !cancelled)
    {
        const uint64 now = Timer::GetClockMicroseconds();
        if (now >= deadline)
            break;
        pollfd entries[2] = {{lookup->iDoneEvent, POLLIN, 0}, {cancelEvent, POLLIN, 0}};
        // Rounded up: 1 microsecond left gives 1 ms, where rounding down would give 0 and spin
        // until the deadline.
        const uint64 left = (deadline - now + 999) / 1000;
        if (poll(entries, cancelEvent >= 0 ? 2 : 1, int(left > 1000000 ? 1000000 : left)) < 0 && errno != EINTR)
            break;
        cancelled = (entries[1].revents & POLLIN) != 0;
    }
    addrinfo* answer = nullptr;
    // Looked at once more, so an answer that arrived just as the wait ended is still used.
    if (lookup->bDone.load(std::memory_order_acquire))
    {
        answer = lookup->pAnswer;
        // Taken out of the object, or its destructor would free what the caller now owns.
        lookup->pAnswer = nullptr;
    }
    lookup->Release();
    return answer;
}
}
