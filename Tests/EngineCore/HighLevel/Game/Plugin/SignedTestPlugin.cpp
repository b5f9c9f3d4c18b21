// A plug-in library built as a real one is: it reaches the engine only through the table the engine
// fills, and reports every engine event it hears as a log message through that table, as does the
// audio back end it offers when the engine starts or stops it, and every application notification it
// observes by name (all the life cycle's but the memory warning).
#include "EngineCore/HighLevel/Scripting/ScriptNativeKey.h"
#include "EngineCore/QelX/AIEngineTable.h"
#include "EngineCore/QelX/AIVariable.h"
#include "EngineCore/QelX/AudioBackend.h"
#include "EngineCore/QelX/NotificationCenter.h"
#include "EngineCore/QelX/Plugin.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
QelX::AIEngineTable<4096> oEngine; // room for every engine function the packages offer

void Say(const char* text)
{
    QelX::AIVariable argument, result;
    argument.SetStringValue(text);
    oEngine.Call(Quorin::EngineCore::ScriptNativeKey::Of("log", "message"), 1, &argument, &result);
}

// An audio back end that says when the engine starts and stops it.
class SignedTestBackend : public QelX::AudioBackend
{
public:
    const char* GetName() const override { return "Signed"; }
    std::uint32_t Init() override
    {
        Say("signed backend started");
        return 1;
    }
    void Shutdown() override { Say("signed backend stopped"); }
};

SignedTestBackend oBackend;

// "signed plugin notified <name>", and the URL of one that carries it.
void OnNotification(const QelX::Notification& notification, void*)
{
    std::string text = std::string("signed plugin notified ") + notification.pName;
    for (std::uint32_t i = 0; i < notification.iEntryCount; ++i)
        if (std::strcmp(notification.pEntries[i].pKey, "url") == 0 && notification.pEntries[i].pValue)
            text += std::string(" ") + notification.pEntries[i].pValue;
    Say(text.c_str());
}

constexpr const char* kObserved[] = {"applicationDidFinishLaunchingWithOptions", "applicationWillResignActive", "applicationDidBecomeActive",
                                     "applicationDidEnterBackground",            "applicationDidEnterForeground", "applicationWillTerminate",
                                     "applicationHandleOpenURL"};

class SignedTestPlugin : public QelX::Plugin
{
public:
    std::uint32_t GetVersion() const override { return kNotificationsVersion; }
    void SetContentsDirectory(const char*) override {}
    QelX::AIEngineAPI* GetAIEngineAPI() override { return &oEngine; }
    std::uint32_t GetAIPackageCount() const override { return 0; }
    QelX::AIPackage* GetAIPackageAt(std::uint32_t) override { return nullptr; }
    void SetPlatformHandle1(std::uint32_t) override {}
    void SetGraphicsDeviceHandle(void*) override {}
    void SetSoundDeviceHandle(void*) override {}
    void OnEngineEvent(std::uint32_t code, void*, void*) override
    {
        char text[64];
        std::snprintf(text, sizeof(text), "signed plugin heard %08x", unsigned(code));
        Say(text);
    }
    void SetPlatformHandle2(std::uint32_t) override {}
    std::uint32_t GetAudioBackendCount() const override { return 1; }
    QelX::AudioBackend* GetAudioBackendAt(std::uint32_t) override { return &oBackend; }
    void SetNotificationCenter(QelX::NotificationCenter* center) override
    {
        if (center)
            for (const char* name : kObserved)
                center->AddObserver(name, &OnNotification, nullptr);
    }
};

SignedTestPlugin oPlugin;
}

extern "C" __attribute__((visibility("default"))) QelX::Plugin* GetPlugin() { return &oPlugin; }
