#pragma once

#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/StringHashTable.h"

namespace QelX
{
class NotificationCenter;
class Plugin;
}

namespace Quorin::EngineCore
{
class AIRuntime;
class NativePluginNotifications;
class XMLNode;

// The native plug-ins a game references and those registered while it runs, and the table of the
// plug-ins linked into the program.
class GameNativePlugins
{
public:
    // The engine events sent to native plug-ins.
    enum NativePluginEvent : uint32
    {
        kEventGameStarted = 0x7CBB0AEF,
        kEventFrameBegins = 0x9791C035,
        kEventFrameEnds = 0x6A05F39A,
        kEventPaused = 0x3458CD8D,
        kEventResumed = 0x2D9073A7,
        kEventApplicationWillQuit = 0x1802643E,
        kEventRenderBegins = 0x7D99BEB9,
        kEventRenderEnds = 0x5ECCBEF5
    };
    static constexpr uint32 kStaticCapacity = 64;

    GameNativePlugins() = default;
    GameNativePlugins(const GameNativePlugins&) = delete;
    GameNativePlugins& operator=(const GameNativePlugins&) = delete;
    ~GameNativePlugins();

    // An identifier listed already is ignored.
    void AddReference(const String& identifier);
    void RemoveReferences() { aReferences.RemoveAll(); }
    [[nodiscard]] const Array<String, kMemoryTagMisc>& GetReferences() const { return aReferences; }

    // Registers the linked plug-ins with the runtime, their contents under `folder`; true when all of
    // them and every referenced one were registered.
    bool RegisterReferenced(const String& folder, AIRuntime* runtime);
    bool RegisterStatic(uint32 index, const String& folder, AIRuntime* runtime);
    // A plug-in in its own folder under `folder`: loaded only when its manifest's certificate chains
    // to the trust store, its signature ("Manifest.xml.sig") verifies, its library matches the
    // manifest's digest and needs no library the manifest does not name. A failure leaves no record.
    bool Register(const String& identifier, const String& folder, AIRuntime* runtime);
    // A file of PEM certificates; empty trusts no plug-in.
    void SetTrustStore(const String& path) { sTrustStore = path; }
    [[nodiscard]] const String& GetTrustStore() const { return sTrustStore; }
    [[nodiscard]] static bool IsSafeIdentifier(const String& identifier);
    void Unregister(AIRuntime* runtime);
    // Codes other than the engine events are not sent.
    void SendEvent(uint32 code);
    [[nodiscard]] uint32 GetCount() const { return oRegistered.GetCount(); }
    [[nodiscard]] bool IsRegistered(const String& identifier) const { return oRegistered.Contains(identifier); }

    // The plug-ins linked into the program, entered before the kernel starts.
    static bool AddStatic(QelX::Plugin* instance, const char* identifier);
    static void RemoveStatics();
    [[nodiscard]] static uint32 GetStaticCount();
    [[nodiscard]] static QelX::Plugin* GetStaticInstance(uint32 index);
    [[nodiscard]] static const char* GetStaticIdentifier(uint32 index);

    // The process's notification centre, set by the platform layer (null: none). Each plug-in
    // registered from then on observes it by name until its game lets it go.
    static void SetNotificationCenter(QelX::NotificationCenter* center);
    [[nodiscard]] static QelX::NotificationCenter* GetNotificationCenter();

    static constexpr const char* kPlatformFolder = "Linux";
    static constexpr const char* kSignatureSuffix = ".sig";
    static constexpr const char* kManifestName = "Manifest.xml";
    static constexpr char kManifestEndMarker[] = "</manifest>";
    // A manifest's first "platform" element of this platform's type without a toolset, or null.
    [[nodiscard]] static const XMLNode* FindPlatform(const XMLNode& files);
    // The length of a manifest's text up to the end of its first end marker, or all of it.
    [[nodiscard]] static uint64 FindManifestEnd(const uint8* text, uint64 size);

private:
    // Asks the record's plug-in for its version (kept in the record) and hands it its folder and the
    // platform's values; false when it threw.
    static bool SetUp(GameFactory::PluginInfo& record, const String& folder, const String& identifier);
    // Takes a plug-in whose registration failed out of the runtime and the table, its library closed.
    void Drop(const String& identifier, AIRuntime* runtime);
    // Only once the registration succeeded: nothing drops the plug-in before its game lets it go.
    void GiveNotificationCenter(const GameFactory::PluginInfo& record);
    // Every plug-in's observers go, before any library closes.
    void TakeNotificationCenters();

    String sTrustStore;
    Array<String, kMemoryTagMisc> aReferences;
    StringHashTable<GameFactory::PluginInfo, kMemoryTagMisc> oRegistered;
    Array<NativePluginNotifications*, kMemoryTagMisc> aNotifications;
};
}
