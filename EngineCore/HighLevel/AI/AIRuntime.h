#pragma once

#include "EngineCore/LowLevel/Core/Array.h"

namespace QelX
{
class Plugin;
}

namespace Quorin::EngineCore
{
class AINativeAPI;
class AIScriptAPI;

// One game's script runtime: the script packages and native API it offers, and the native plug-ins
// registered into it. The Lua state and its model registry come with the script host.
class AIRuntime
{
public:
    AIRuntime() = default;
    AIRuntime(const AIRuntime&) = delete;
    AIRuntime& operator=(const AIRuntime&) = delete;

    void SetScriptAPI(AIScriptAPI* scriptAPI) { pScriptAPI = scriptAPI; }
    void SetNativeAPI(AINativeAPI* nativeAPI) { pNativeAPI = nativeAPI; }
    AIScriptAPI* GetScriptAPI() const { return pScriptAPI; }
    AINativeAPI* GetNativeAPI() const { return pNativeAPI; }

    // A new script state: every model unregistered, the registries cleared.
    void Reinitialize();
    void CollectGarbage(bool) {}
    uint32 GetGCCount() const { return 0; }
    void SetStringPoolSize(uint32 bytes) { iStringPoolSize = bytes; }
    uint32 GetStringPoolSize() const { return iStringPoolSize; }

    // Once per plug-in; false for null.
    bool RegisterPlugin(QelX::Plugin* plugin);
    // Empties the plug-in lists and keeps their storage.
    void ForgetPlugins();
    uint32 GetPluginCount() const { return aPlugins.GetCount(); }
    QelX::Plugin* GetPluginAt(uint32 index) const { return index < aPlugins.GetCount() ? aPlugins[index] : nullptr; }

private:
    AIScriptAPI* pScriptAPI = nullptr;
    AINativeAPI* pNativeAPI = nullptr;
    uint32 iStringPoolSize = 0;
    Array<QelX::Plugin*, kMemoryTagAI> aPlugins;
    // The plug-ins' functions and constants, filled when their packages are wrapped for scripts.
    Array<const void*, kMemoryTagAI> aPluginFunctions;
    Array<const void*, kMemoryTagAI> aPluginConstants;
};
}
