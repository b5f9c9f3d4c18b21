/*
 * Forwards one plug-in's observer calls to the shared centre and lists each registration first, so
 * that the destructor can take back whatever the plug-in left behind.
 */
#include "EngineCore/HighLevel/Game/NativePluginNotifications.h"

#include "EngineCore/LowLevel/Foundation/ForeignCall.h"
#include "EngineCore/QelX/Plugin.h"

namespace Quorin::EngineCore
{
NativePluginNotifications::~NativePluginNotifications()
{
    // The plug-in hears first, while this object and its list are still whole, so it may still
    // remove observers through it.
    ForeignCall::Run([this] { rPlugin.SetNotificationCenter(nullptr); });
    for (const Observer& observer : aObservers)
        rCenter.RemoveObserver(observer.pfnObserver, observer.pUserData);
}

void NativePluginNotifications::AddObserver(const char* name, QelX::NotificationObserver observer, void* userData)
{
    // One the list cannot hold could never be taken back.
    if (observer && aObservers.Add(Observer{observer, userData}) != kNotFound)
        rCenter.AddObserver(name, observer, userData);
}

void NativePluginNotifications::RemoveObserver(QelX::NotificationObserver observer, void* userData)
{
    // Counting down keeps the indices still to visit valid after a removal.
    for (uint32 i = aObservers.GetCount(); i-- > 0;)
        if (aObservers[i].pfnObserver == observer && aObservers[i].pUserData == userData)
            aObservers.RemoveAt(i);
    rCenter.RemoveObserver(observer, userData);
}
}
