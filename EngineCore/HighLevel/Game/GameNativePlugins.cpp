#include "EngineCore/HighLevel/Game/GameNativePlugins.h"

#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/System.h"
#include "EngineCore/QelX/Plugin.h"

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kPluginHandle1Version = 0x01090006;
constexpr uint32 kPluginHandle2Version = 0x01090100;
constexpr uint32 kNewestKnownPluginVersion = 0x02000000;

// Plug-ins linked into the program; filled before the kernel starts.
struct StaticPluginTable
{
    uint32 iCount = 0;
    QelX::Plugin* aInstances[GameNativePlugins::kStaticCapacity] = {};
    const char* aIdentifiers[GameNativePlugins::kStaticCapacity] = {};
};
StaticPluginTable gStaticPlugins;

bool IsNativePluginEvent(uint32 code)
{
    switch (code)
    {
    case GameNativePlugins::kEventGameStarted:
    case GameNativePlugins::kEventFrameBegins:
    case GameNativePlugins::kEventFrameEnds:
    case GameNativePlugins::kEventPaused:
    case GameNativePlugins::kEventResumed:
    case GameNativePlugins::kEventApplicationWillQuit:
    case GameNativePlugins::kEventRenderBegins:
    case GameNativePlugins::kEventRenderEnds: return true;
    default: return false;
    }
}
}

void GameNativePlugins::AddReference(const String& identifier)
{
    if (aReferences.Find(identifier) == kNotFound)
        aReferences.Add(identifier);
}

bool GameNativePlugins::RegisterReferenced(const String& folder, AIRuntime* runtime)
{
    Log::MessageF(3, "Found %d statically linked native plugin", int(GetStaticCount()));
    bool registered = true;
    for (uint32 i = 0; i < GetStaticCount(); ++i)
        registered = RegisterStatic(i, folder, runtime) && registered;
    // Plug-ins in folders need their manifest read and their certificate checked, which comes with
    // the plug-in loader: until then they are reported as not registered.
    for (const String& identifier : aReferences)
    {
        Log::WarningF(3, "Could not register native plugin : %s", identifier.GetBuffer());
        registered = false;
    }
    return registered;
}

void GameNativePlugins::SetUp(QelX::Plugin* plugin, const String& folder, const String& identifier)
{
    String contents(folder);
    contents += identifier;
    contents += "/Contents";
    plugin->SetContentsDirectory(contents.GetBuffer());
    const uint32 version = plugin->GetVersion();
    if (version >= kPluginHandle1Version)
        plugin->SetPlatformHandle1(System::GetPlatformHandle1());
    // This platform has no native graphics or sound handle to give.
    if (version >= QelX::Plugin::kEngineEventsVersion)
    {
        plugin->SetGraphicsDeviceHandle(nullptr);
        plugin->SetSoundDeviceHandle(nullptr);
    }
    if (version >= kPluginHandle2Version)
        plugin->SetPlatformHandle2(System::GetPlatformHandle2());
}

bool GameNativePlugins::RegisterStatic(uint32 index, const String& folder, AIRuntime* runtime)
{
    const char* identifier = GetStaticIdentifier(index);
    QelX::Plugin* plugin = GetStaticInstance(index);
    if (!identifier || !identifier[0])
    {
        Log::WarningF(3, "Failed to register statically linked native plugin %d : no identifier found.", int(index));
        return false;
    }
    if (!plugin)
    {
        Log::WarningF(3, "Failed to register statically linked native plugin %d (%s) : no instance found.", int(index), identifier);
        return false;
    }
    if (plugin->GetVersion() > kNewestKnownPluginVersion)
        Log::WarningF(3, "Statically linked native plugin file %d (%s) has been compiled with a more recent SDK version", int(index),
                      identifier);
    SetUp(plugin, folder, identifier);
    if (!runtime || !runtime->RegisterPlugin(plugin))
    {
        Log::WarningF(3, "Could not register statically linked native plugin %d (%s)", int(index), identifier);
        return false;
    }
    const String key(identifier);
    if (!oRegistered.Contains(key) && oRegistered.AddEmpty(key))
    {
        GameFactory::PluginInfo& record = *oRegistered.Get(key);
        record.pPlugin = plugin;
        record.sName = key;
    }
    Log::MessageF(3, "Registered statically linked native plugin %d (%s)", int(index), identifier);
    return true;
}

void GameNativePlugins::Unregister(AIRuntime* runtime)
{
    // The sound device forgets the plug-ins' audio back ends once it takes them.
    if (runtime)
        runtime->ForgetPlugins();
    for (uint32 i = 0; i < oRegistered.GetCount(); ++i)
    {
        GameFactory::PluginInfo& record = oRegistered.GetAt(i);
        if (record.bPersistent)
            continue;
        record.oLibrary.Close();
        Log::MessageF(3, "Unregistered native plugin file : %s", record.sName.GetBuffer());
    }
    oRegistered.RemoveAll();
}

void GameNativePlugins::SendEvent(uint32 code)
{
    if (!IsNativePluginEvent(code))
        return;
    for (uint32 i = 0; i < oRegistered.GetCount(); ++i)
    {
        QelX::Plugin* plugin = oRegistered.GetAt(i).pPlugin;
        if (plugin && plugin->GetVersion() >= QelX::Plugin::kEngineEventsVersion)
            plugin->OnEngineEvent(code, nullptr, nullptr);
    }
}

bool GameNativePlugins::AddStatic(QelX::Plugin* instance, const char* identifier)
{
    if (gStaticPlugins.iCount == kStaticCapacity)
        return false;
    gStaticPlugins.aInstances[gStaticPlugins.iCount] = instance;
    gStaticPlugins.aIdentifiers[gStaticPlugins.iCount] = identifier;
    ++gStaticPlugins.iCount;
    return true;
}

void GameNativePlugins::RemoveStatics() { gStaticPlugins = StaticPluginTable(); }

uint32 GameNativePlugins::GetStaticCount() { return gStaticPlugins.iCount; }

QelX::Plugin* GameNativePlugins::GetStaticInstance(uint32 index)
{
    return index < gStaticPlugins.iCount ? gStaticPlugins.aInstances[index] : nullptr;
}

const char* GameNativePlugins::GetStaticIdentifier(uint32 index)
{
    return index < gStaticPlugins.iCount ? gStaticPlugins.aIdentifiers[index] : nullptr;
}
}
