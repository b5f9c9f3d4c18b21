#include "Platform/Services/NetworkConnectivity.h"

#include "Tests/Support/PrivateBus.h"
#include "Tests/Support/WaitUntil.h"
#include "Tests/Support/ScriptedNetworkService.h"

#include <gtest/gtest.h>

#include <systemd/sd-bus.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

namespace Quorin::Platform
{
namespace
{
using Testing::ScriptedNetworkService;

// Polls until the answer is `reachable`.
bool PollUntil(NetworkConnectivity& connectivity, bool reachable)
{
    return Quorin::Testing::WaitUntil([&] {
        connectivity.Poll();
        return connectivity.IsReachable() == reachable;
    });
}

// The service's numbers: states 10 asleep, 20 disconnected, 30 disconnecting, 40 connecting, 50 to 70
// connected; connectivity 0 unknown, 1 none, 2 portal, 3 limited, 4 full.
TEST(NetworkConnectivityTest, OnlyAMissingConnectionOrNoConnectivityIsUnreachable)
{
    const struct
    {
        uint32 iState;
        uint32 iConnectivity;
        bool bReachable;
    } kRows[] = {{0, 0, true},   {70, 4, true},  {60, 3, true},  {50, 2, true},  {70, 0, true},  {40, 1, true},  {40, 0, true},
                 {10, 0, false}, {20, 1, false}, {20, 4, false}, {30, 4, false}, {70, 1, false}, {0, 1, false}, {9, 0, true}, {31, 0, true}};
    for (const auto& row : kRows)
        EXPECT_EQ(NetworkConnectivity::IsReachable(row.iState, row.iConnectivity), row.bReachable) << row.iState << " " << row.iConnectivity;
}

// The answer follows what the service announces, and what it says when it comes; it goes back to
// reachable when the service goes.
TEST(NetworkConnectivityThreadsTest, TheAnswerFollowsTheService)
{
    Testing::PrivateBus bus;
    if (!bus.IsUp())
        GTEST_SKIP() << "dbus-daemon cannot start here";
    auto service = std::make_unique<ScriptedNetworkService>(bus.GetAddress(), 20, 1);
    ASSERT_TRUE(service->IsReady());
    NetworkConnectivity connectivity;
    EXPECT_TRUE(connectivity.IsReachable());
    connectivity.Poll();
    EXPECT_FALSE(connectivity.IsReachable());
    service->Change(70, 4);
    EXPECT_TRUE(PollUntil(connectivity, true));
    service->Change(10, 1);
    EXPECT_TRUE(PollUntil(connectivity, false));
    service.reset();
    EXPECT_TRUE(PollUntil(connectivity, true));
    service = std::make_unique<ScriptedNetworkService>(bus.GetAddress(), 30, 4);
    ASSERT_TRUE(service->IsReady());
    EXPECT_TRUE(PollUntil(connectivity, false));

    // Left, it answers reachable until it joins again.
    connectivity.Close();
    EXPECT_TRUE(connectivity.IsReachable());
    connectivity.Poll();
    EXPECT_FALSE(connectivity.IsReachable());
}

// No bus, or a bus without the service: nothing says the network is missing.
TEST(NetworkConnectivityThreadsTest, WithoutTheServiceTheNetworkIsReachable)
{
    Testing::PrivateBus bus;
    if (!bus.IsUp())
        GTEST_SKIP() << "dbus-daemon cannot start here";
    {
        NetworkConnectivity connectivity;
        connectivity.Poll();
        connectivity.Poll();
        EXPECT_TRUE(connectivity.IsReachable());
    }
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/quorin-bus", 1);
    NetworkConnectivity noBus;
    noBus.Poll();
    EXPECT_TRUE(noBus.IsReachable());
}
}
}
