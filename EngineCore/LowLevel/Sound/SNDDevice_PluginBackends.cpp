#include "EngineCore/LowLevel/Sound/SNDDevice.h"

#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/QelX/AudioBackend.h"
#include "EngineCore/QelX/Plugin.h"

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
// A plug-in's name may be missing: it then names nothing.
const char* NameOf(const QelX::AudioBackend& backend)
{
    const char* name = backend.GetName();
    return name ? name : "";
}
}

bool SNDDevice::RegisterAudioBackends(QelX::Plugin& plugin, uint32 maxCount)
{
    const uint32 count = plugin.GetAudioBackendCount();
    for (uint32 i = 0; i < count && i < maxCount; ++i)
    {
        QelX::AudioBackend* backend = plugin.GetAudioBackendAt(i);
        if (!backend)
            continue;
        QelX::AudioBackend** slot = nullptr;
        for (QelX::AudioBackend*& candidate : aPluginBackends)
            if (!slot && !candidate)
                slot = &candidate;
        if (!slot)
        {
            Log::WarningF(LogCategory::kNone, "Failed to register audio backend: %s", NameOf(*backend));
            continue;
        }
        *slot = backend;
        if (!pCurrentPluginBackend)
            SelectAudioBackend(NameOf(*backend));
        Log::MessageF(LogCategory::kNone, "Registered audio backend: %s", NameOf(*backend));
    }
    return true;
}

bool SNDDevice::SelectAudioBackend(const char* name)
{
    if (!name || !*name)
    {
        if (pCurrentPluginBackend)
            pCurrentPluginBackend->Shutdown();
        pCurrentPluginBackend = nullptr;
        return true;
    }
    for (QelX::AudioBackend* backend : aPluginBackends)
    {
        if (!backend || std::strcmp(NameOf(*backend), name) != 0)
            continue;
        SelectAudioBackend(nullptr);
        if (backend->Init() == 1)
        {
            pCurrentPluginBackend = backend;
            return true;
        }
    }
    return false;
}

void SNDDevice::UnregisterAudioBackends()
{
    SelectAudioBackend(nullptr);
    for (QelX::AudioBackend*& backend : aPluginBackends)
        backend = nullptr;
}
}
