#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/QelX/NotificationCenter.h"

namespace QelX
{
class Plugin;
}

namespace Quorin::EngineCore
{
// The process's notification centre as one registered plug-in sees it: the observers it adds go when
// this goes, so no notification calls into a library that was closed.
class NativePluginNotifications : public QelX::NotificationCenter, public TaggedObject<kMemoryTagMisc>
{
public:
    NativePluginNotifications(QelX::Plugin& plugin, QelX::NotificationCenter& center) : rPlugin(plugin), rCenter(center) {}
    NativePluginNotifications(const NativePluginNotifications&) = delete;
    NativePluginNotifications& operator=(const NativePluginNotifications&) = delete;
    // Tells the plug-in it has no centre any more, then removes its observers.
    ~NativePluginNotifications() override;

    void AddObserver(const char* name, QelX::NotificationObserver observer, void* userData) override;
    void RemoveObserver(QelX::NotificationObserver observer, void* userData) override;

    [[nodiscard]] uint32 GetObserverCount() const { return aObservers.GetCount(); }

private:
    struct Observer
    {
        QelX::NotificationObserver pfnObserver;
        void* pUserData;
    };

    QelX::Plugin& rPlugin;
    QelX::NotificationCenter& rCenter;
    Array<Observer, kMemoryTagMisc> aObservers;
};
}
