#pragma once

#include "Platform/Shell/QelEngine_Notification.h"

namespace Quorin::Platform
{
// Holds the application's life-cycle notifications back until the engine has had time to load its
// native plug-ins, then delivers them to the observers. It is also the process's notification centre
// where plug-ins observe them by name, through the engine, which is handed it. Until flushed it keeps
// one notification per name, the latest, in posting order; from the second flush request on
// everything passes straight through. One shared instance; main thread only.
class QelEngine_NotificationCenter : public QelX::NotificationCenter
{
public:
    using Observer = QelX::NotificationObserver;

    [[nodiscard]] static QelEngine_NotificationCenter& GetSharedInstance();

    // `params` null posts with no object.
    static void PostNotificationName(const char* name, const QelEngine_NotificationParams* params);
    // Called on every tick of the frame pump.
    static void FlushNotifications();

    void AddObserver(const char* name, Observer observer, void* userData) override;
    void RemoveObserver(Observer observer, void* userData) override;

    [[nodiscard]] bool IsFlushed() const { return bFlushed; }
    [[nodiscard]] uint32 GetQueuedCount() const { return aQueue.GetCount(); }
    [[nodiscard]] int32 GetFrameCount() const { return iFrameCount; }
    // Back to the queueing state, with no observers: the state of a new process.
    void Reset();

private:
    struct Registration
    {
        EngineCore::String sName;
        Observer pfnObserver = nullptr;
        void* pUserData = nullptr;
    };

    void Deliver(const QelEngine_Notification& notification) const;

    bool bFlushed = false;
    int32 iFrameCount = 0;
    EngineCore::Array<QelEngine_Notification> aQueue;
    EngineCore::Array<Registration> aObservers;
};
}
