/*
 * Runs lookups against a deadline on the microsecond clock: first with the ordinary resolver,
 * including input that must give null, then with one that is held so that lookups time out. The
 * resolver and the running count belong to the whole process, so the second test releases its
 * lookups and waits for their threads before it puts the ordinary resolver back.
 */
#include "ClientCore/Network/NameLookup.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Foundation/Timer.h"
#include "Tests/Support/HeldLookups.h"

#include <gtest/gtest.h>

#include <netdb.h>

namespace Quorin::ClientCore
{
namespace
{
using Testing::HeldLookups;

TEST(NameLookupThreads, AnswersInTimeAndRefusesWhatCannotBeLookedUp)
{
    const uint64 later = EngineCore::Timer::GetClockMicroseconds() + 10000000u;
    addrinfo* found = NameLookup::Resolve("127.0.0.1", 80, AF_INET, later, -1);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->ai_family, AF_INET);
    freeaddrinfo(found);
    EXPECT_EQ(NameLookup::Resolve(EngineCore::String(), 80, AF_UNSPEC, later, -1), nullptr);
    EXPECT_EQ(NameLookup::Resolve(std::string(256, 'a').c_str(), 80, AF_UNSPEC, later, -1), nullptr);
    // One past 65535, the largest port that fits 16 bits.
    EXPECT_EQ(NameLookup::Resolve("127.0.0.1", 65536, AF_UNSPEC, later, -1), nullptr);
    EXPECT_TRUE(HeldLookups::WaitUntilNoneRuns());
}

// Lookups given up on a stalled resolver keep their threads until it answers: they are counted, and
// past the limit no more start.
TEST(NameLookupThreads, AStalledResolverHoldsAtMostTheLimitOfThreads)
{
    HeldLookups::Hold();
    NameLookup::SetResolver(HeldLookups::Resolve);
    const uint64 now = EngineCore::Timer::GetClockMicroseconds();
    for (uint32 i = 0; i < NameLookup::kMaxRunning; ++i)
        EXPECT_EQ(NameLookup::Resolve("127.0.0.1", 80, AF_INET, now + 1000, -1), nullptr);
    EXPECT_EQ(NameLookup::GetRunningCount(), NameLookup::kMaxRunning);
    // Ten seconds are left, so this null comes from the limit and not from the deadline; the
    // unchanged count shows that no thread was added.
    EXPECT_EQ(NameLookup::Resolve("127.0.0.1", 80, AF_INET, now + 10000000u, -1), nullptr);
    EXPECT_EQ(NameLookup::GetRunningCount(), NameLookup::kMaxRunning);
    HeldLookups::Release();
    EXPECT_TRUE(HeldLookups::WaitUntilNoneRuns());
    NameLookup::SetResolver(nullptr);
    addrinfo* found = NameLookup::Resolve("127.0.0.1", 80, AF_INET, EngineCore::Timer::GetClockMicroseconds() + 10000000u, -1);
    EXPECT_NE(found, nullptr);
    if (found)
        freeaddrinfo(found);
}
}
}
