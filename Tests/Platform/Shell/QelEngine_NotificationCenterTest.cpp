/*
 * Checks how the shared notification center holds back, merges and delivers notifications. The
 * fixture registers an observer for every name before each test, and each delivery becomes one
 * line of text that the tests compare with the expected list. Posts made before the second flush
 * wait in a queue; later ones reach the observers within the post call itself. The center outlives
 * each test, so the tests count on the reset in teardown to bring back the holding state and drop
 * old observers.
 */
#include "Platform/Shell/QelEngine_NotificationCenter.h"
#include "Tests/Support/LogRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorin::Platform
{
namespace
{
using Center = QelEngine_NotificationCenter;

// What an observer saw: the name, then "=<value of key x>", "=null" for the null object, "=none"
// without an object.
struct Seen
{
    std::vector<std::string> aLines;

    static void Record(const QelX::Notification& notification, void* userData)
    {
        std::string line = notification.pName;
        if (notification.eObject == QelX::Notification::kNoObject)
            line += "=none";
        else if (notification.eObject == QelX::Notification::kNullObject)
            line += "=null";
        else
        {
            const QelX::NotificationEntry* entry = nullptr;
            // With no break, the last "x" would win if the key came twice. An entry left null
            // means the key is absent and gives "-", while a present key with a null value gives
            // "nil".
            for (uint32 i = 0; i < notification.iEntryCount; ++i)
                if (std::string(notification.pEntries[i].pKey) == "x")
                    entry = &notification.pEntries[i];
            line += "=" + std::string(!entry ? "-" : !entry->pValue ? "nil" : entry->pValue);
        }
        static_cast<Seen*>(userData)->aLines.push_back(line);
    }
};

class NotificationCenterTest : public ::testing::Test
{
protected:
    void SetUp() override { Center::GetSharedInstance().AddObserver(nullptr, &Seen::Record, &oSeen); }
    // Runs before the fixture's members are destroyed, so the center lets go of the pointer to
    // oSeen while it is still valid.
    void TearDown() override { Center::GetSharedInstance().Reset(); }

    static void Post(const char* name, const char* x)
    {
        // These params end with this call, yet a held notification is delivered in a later flush,
        // so the center can't lean on this object.
        QelEngine_NotificationParams params;
        params.Insert("x", x);
        Center::PostNotificationName(name, &params);
    }

    Seen oSeen;
    EngineCore::Testing::LogRecorder oLog;
};

TEST_F(NotificationCenterTest, HeldBackUntilTheSecondFlushOnePerNameTheLatestInPostingOrder)
{
    Post("applicationDidBecomeActive", "1");
    Post("applicationWillResignActive", nullptr);
    Post("applicationDidBecomeActive", "2");
    Center::PostNotificationName("applicationHandleOpenURL", nullptr);
    // Four posts under three names: "2" takes the place of "1" and moves behind
    // applicationWillResignActive.
    EXPECT_EQ(Center::GetSharedInstance().GetQueuedCount(), 3u);

    // The first request posts nothing and logs nothing.
    Center::FlushNotifications();
    EXPECT_TRUE(oSeen.aLines.empty());
    EXPECT_EQ(EngineCore::Testing::LogRecorder::CountBeginningWith("QelEngine_NotificationCenter"), 0u);
    EXPECT_FALSE(Center::GetSharedInstance().IsFlushed());

    Center::FlushNotifications();
    EXPECT_EQ(oSeen.aLines,
              (std::vector<std::string>{"applicationWillResignActive=nil", "applicationDidBecomeActive=2", "applicationHandleOpenURL=null"}));
    EXPECT_EQ(EngineCore::Testing::LogRecorder::CountBeginningWith("QelEngine_NotificationCenter flushNotifications"), 1u);
    EXPECT_EQ(Center::GetSharedInstance().GetQueuedCount(), 0u);

    // From now on everything passes straight through, a missing object as none; more flushes are idle.
    oSeen.aLines.clear();
    Center::PostNotificationName("applicationHandleOpenURL", nullptr);
    Post("applicationDidBecomeActive", "3");
    Post("applicationDidBecomeActive", "4");
    Center::FlushNotifications();
    EXPECT_EQ(oSeen.aLines, (std::vector<std::string>{"applicationHandleOpenURL=none", "applicationDidBecomeActive=3",
                                                      "applicationDidBecomeActive=4"}));
    // Three flushes have been called, but the count stops at the one that delivered the queue.
    EXPECT_EQ(Center::GetSharedInstance().GetFrameCount(), 2);
}

TEST_F(NotificationCenterTest, ANotificationPostedByAnObserverDuringTheFlushIsPostedAtOnce)
{
    struct Reposter
    {
        static void OnLaunch(const QelX::Notification&, void*) { Post("applicationDidEnterBackground", "late"); }
    };
    // oSeen was added first, so it records "a" before this observer posts "late"; "b" is still
    // queued then and comes last.
    Center::GetSharedInstance().AddObserver("applicationDidFinishLaunchingWithOptions", &Reposter::OnLaunch, nullptr);
    Post("applicationDidFinishLaunchingWithOptions", "a");
    Post("applicationWillTerminate", "b");
    Center::FlushNotifications();
    Center::FlushNotifications();
    EXPECT_EQ(oSeen.aLines, (std::vector<std::string>{"applicationDidFinishLaunchingWithOptions=a", "applicationDidEnterBackground=late",
                                                      "applicationWillTerminate=b"}));
}

TEST_F(NotificationCenterTest, ObserversHearTheirNameOnlyUntilRemoved)
{
    Seen named;
    Center& center = Center::GetSharedInstance();
    center.AddObserver("applicationWillTerminate", &Seen::Record, &named);
    // Nothing is queued yet: these two flushes only open the center, so the posts below arrive at
    // once.
    Center::FlushNotifications();
    Center::FlushNotifications();
    Post("applicationDidBecomeActive", "1");
    Post("applicationWillTerminate", "2");
    // The function is also registered with oSeen, so the user data decides which observer goes. It
    // must go before named leaves scope, as teardown runs only after that.
    center.RemoveObserver(&Seen::Record, &named);
    Post("applicationWillTerminate", "3");
    EXPECT_EQ(named.aLines, (std::vector<std::string>{"applicationWillTerminate=2"}));
    EXPECT_EQ(oSeen.aLines.size(), 3u);
}
}
}
