#include "ClientCore/Network/NameLookup.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Foundation/Timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <netdb.h>
#include <thread>

namespace Quorin::ClientCore
{
namespace
{
std::atomic<bool> gReleased{false};

int HeldResolver(const char* host, const char* service, const addrinfo* hints, addrinfo** result)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!gReleased && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return getaddrinfo(host, service, hints, result);
}

bool WaitUntilNoneRun()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (NameLookup::GetRunningCount() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return NameLookup::GetRunningCount() == 0;
}

TEST(NameLookupThreads, AnswersInTimeAndRefusesWhatCannotBeLookedUp)
{
    const uint64 later = EngineCore::Timer::GetClockMicroseconds() + 10000000u;
    addrinfo* found = NameLookup::Resolve("127.0.0.1", 80, AF_INET, later, -1);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->ai_family, AF_INET);
    freeaddrinfo(found);
    EXPECT_EQ(NameLookup::Resolve(EngineCore::String(), 80, AF_UNSPEC, later, -1), nullptr);
    EXPECT_EQ(NameLookup::Resolve(std::string(256, 'a').c_str(), 80, AF_UNSPEC, later, -1), nullptr);
    EXPECT_EQ(NameLookup::Resolve("127.0.0.1", 65536, AF_UNSPEC, later, -1), nullptr);
    EXPECT_TRUE(WaitUntilNoneRun());
}

// Lookups given up on a stalled resolver keep their threads until it answers: they are counted, and
// past the limit no more start.
TEST(NameLookupThreads, AStalledResolverHoldsAtMostTheLimitOfThreads)
{
    gReleased = false;
    NameLookup::SetResolver(HeldResolver);
    const uint64 now = EngineCore::Timer::GetClockMicroseconds();
    for (uint32 i = 0; i < NameLookup::kMaxRunning; ++i)
        EXPECT_EQ(NameLookup::Resolve("127.0.0.1", 80, AF_INET, now + 1000, -1), nullptr);
    EXPECT_EQ(NameLookup::GetRunningCount(), NameLookup::kMaxRunning);
    EXPECT_EQ(NameLookup::Resolve("127.0.0.1", 80, AF_INET, now + 10000000u, -1), nullptr);
    EXPECT_EQ(NameLookup::GetRunningCount(), NameLookup::kMaxRunning);
    gReleased = true;
    EXPECT_TRUE(WaitUntilNoneRun());
    NameLookup::SetResolver(nullptr);
    addrinfo* found = NameLookup::Resolve("127.0.0.1", 80, AF_INET, EngineCore::Timer::GetClockMicroseconds() + 10000000u, -1);
    EXPECT_NE(found, nullptr);
    if (found)
        freeaddrinfo(found);
}
}
}
