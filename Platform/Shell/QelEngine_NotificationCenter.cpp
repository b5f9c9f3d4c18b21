/*
 * Queues posted notifications until the second flush call, then delivers them in order and sends
 * later posts straight to the observers. Posting and flushing are static and go through the shared
 * instance, whose flushed flag decides which path a post takes. Both paths end in the same
 * delivery step, which turns the stored texts into plain pointers and calls the observers that
 * match the name.
 */
#include "Platform/Shell/QelEngine_NotificationCenter.h"

#include "EngineCore/LowLevel/Foundation/Log.h"

namespace Quorin::Platform
{
using EngineCore::Log;
namespace LogCategory = EngineCore::LogCategory;

QelEngine_NotificationCenter& QelEngine_NotificationCenter::GetSharedInstance()
{
    static QelEngine_NotificationCenter instance;
    return instance;
}

void QelEngine_NotificationCenter::PostNotificationName(const char* name, const QelEngine_NotificationParams* params)
{
    QelEngine_NotificationCenter& center = GetSharedInstance();
    QelEngine_Notification notification;
    notification.sName = name;
    if (params)
    {
        notification.eObject = QelX::Notification::kDictionary;
        notification.oParams = *params;
    }
    if (center.bFlushed)
    {
        center.Deliver(notification);
        return;
    }
    if (!params)
        notification.eObject = QelX::Notification::kNullObject;
    // A repeated name loses its old place and goes to the end: posting A, B, A leaves B, A.
    for (uint32 i = 0; i < center.aQueue.GetCount(); ++i)
        if (center.aQueue[i].sName == notification.sName)
        {
            center.aQueue.RemoveAt(i);
            break;
        }
    center.aQueue.Add(notification);
}

void QelEngine_NotificationCenter::FlushNotifications()
{
    QelEngine_NotificationCenter& center = GetSharedInstance();
    // The first call counts to 1 and returns; the second counts to 2 and delivers. After that the
    // flag stops the count.
    if (center.bFlushed || ++center.iFrameCount < 2)
        return;
    Log::Message(LogCategory::kNone, "QelEngine_NotificationCenter flushNotifications");
    center.bFlushed = true;
    // An observer may post from here: that one passes straight through, since the flag is set.
    while (center.aQueue.GetCount())
    {
        // Copied and removed before delivery, since observers run inside the loop and may change
        // the queue. What one of them posts overtakes the entries still waiting.
        const QelEngine_Notification first = center.aQueue[0];
        center.aQueue.RemoveAt(0);
        center.Deliver(first);
    }
}

void QelEngine_NotificationCenter::AddObserver(const char* name, Observer observer, void* userData)
{
    Registration registration;
    if (name)
        registration.sName = name;
    registration.pfnObserver = observer;
    registration.pUserData = userData;
    aObservers.Add(registration);
}

void QelEngine_NotificationCenter::RemoveObserver(Observer observer, void* userData)
{
    // Counting down keeps the indexes still to visit valid after a removal. Every registration of
    // this pair goes, whatever its name.
    for (uint32 i = aObservers.GetCount(); i-- > 0;)
        if (aObservers[i].pfnObserver == observer && aObservers[i].pUserData == userData)
            aObservers.RemoveAt(i);
}

void QelEngine_NotificationCenter::Reset()
{
    bFlushed = false;
    iFrameCount = 0;
    aQueue.RemoveAll();
    aObservers.RemoveAll();
}

void QelEngine_NotificationCenter::Deliver(const QelEngine_Notification& notification) const
{
    // What observers read: plain texts that live as long as the call.
    const EngineCore::Array<QelEngine_NotificationParams::Entry>& entries = notification.oParams.GetEntries();
    EngineCore::Array<QelX::NotificationEntry> texts;
    // When an entry cannot be added, no observer is called, so none sees a partial dictionary.
    for (const QelEngine_NotificationParams::Entry& entry : entries)
        if (texts.Add({entry.sKey.GetBuffer(), entry.bNull ? nullptr : entry.sValue.GetBuffer()}) == kNotFound)
            return;
    const QelX::Notification delivered{notification.sName.GetBuffer(), notification.eObject, texts.GetCount(), texts.GetCount() ? &texts[0] : nullptr};
    // A copy: an observer may add or remove observers.
    const EngineCore::Array<Registration> observers = aObservers;
    // An empty registered name matches every notification. An observer removed during this loop is
    // still in the copy and still gets called.
    for (const Registration& registration : observers)
        if (registration.sName.IsEmpty() || registration.sName == notification.sName)
            registration.pfnObserver(delivered, registration.pUserData);
}
}
