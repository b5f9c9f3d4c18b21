#pragma once

#include <cstdint>

namespace QelX
{
// One text of a notification's object; `pValue` is null where the poster gave none.
struct NotificationEntry
{
    const char* pKey;
    const char* pValue;
};

// A notification as its observers receive it, valid during the call only: its name and its object,
// which is a dictionary of texts, the null object (posted without one while held back until the
// plug-ins were loaded), or absent.
struct Notification
{
    enum Object : std::uint8_t
    {
        kNoObject,
        kNullObject,
        kDictionary
    };

    const char* pName;
    Object eObject;
    std::uint32_t iEntryCount;
    const NotificationEntry* pEntries;
};

using NotificationObserver = void (*)(const Notification& notification, void* userData);

// The process's notification centre as a plug-in reaches it: the application's life-cycle
// notifications ("applicationDidFinishLaunchingWithOptions", "applicationWillResignActive",
// "applicationDidBecomeActive", "applicationDidEnterBackground", "applicationDidEnterForeground",
// "applicationWillTerminate", "applicationDidReceiveMemoryWarning", "applicationHandleOpenURL")
// observed by name. Main thread only.
class NotificationCenter
{
public:
    virtual ~NotificationCenter() = default;

    // Every notification of that name (of any name when `name` is null) reaches the observer.
    virtual void AddObserver(const char* name, NotificationObserver observer, void* userData) = 0;
    // Every registration of the pair goes.
    virtual void RemoveObserver(NotificationObserver observer, void* userData) = 0;
};
}
