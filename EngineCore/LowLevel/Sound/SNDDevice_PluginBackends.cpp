/*
 * Keeps a table of audio back ends offered by plug-ins and runs at most one of them at a time.
 * Registration fills free slots and starts a back end by name if none is current; selection shuts
 * the current one down before it starts another. Calls into plug-in code go through
 * ForeignCall::Run, whose false result is treated as a throw.
 */
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/ForeignCall.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/QelX/AudioBackend.h"
#include "EngineCore/QelX/Plugin.h"

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
// A plug-in's name may be missing: it then names nothing.
const char* NameOf(const char* name) { return name ? name : ""; }
}

bool SNDDevice::RegisterAudioBackends(QelX::Plugin& plugin, uint32 maxCount)
{
    // All asked for before the device takes any, so that a plug-in that throws leaves it as it was.
    Array<PluginBackend, kMemoryTagSounds> offered;
    if (!ForeignCall::Run([&] {
            for (uint32 i = 0, count = plugin.GetAudioBackendCount(); i < count && i < maxCount; ++i)
                if (QelX::AudioBackend* backend = plugin.GetAudioBackendAt(i))
                    offered.Add({backend, NameOf(backend->GetName())});
        }))
        return false;
    // One bit per slot filled by this call: slots 0 and 2 give binary 101. A rollback then clears
    // those and leaves the slots of earlier plug-ins alone.
    uint32 taken = 0;
    for (const PluginBackend& backend : offered)
    {
        uint32 slot = 0;
        while (slot < kPluginBackendSlots && aPluginBackends[slot].pBackend)
            ++slot;
        if (slot == kPluginBackendSlots)
        {
            Log::WarningF(LogCategory::kNone, "Failed to register audio backend: %s", backend.pName);
            continue;
        }
        aPluginBackends[slot] = backend;
        taken |= 1u << slot;
        // Only a throw undoes the registration; a back end that refuses to start stays in the
        // table. No slot cleared here can be the current one, as this start is tried only while
        // none is.
        if (!pCurrentPluginBackend && SelectPluginBackend(backend.pName) == BackendStart::kThrew)
        {
            for (slot = 0; slot < kPluginBackendSlots; ++slot)
                if (taken & (1u << slot))
                    aPluginBackends[slot] = {};
            return false;
        }
        Log::MessageF(LogCategory::kNone, "Registered audio backend: %s", backend.pName);
    }
    return true;
}

bool SNDDevice::SelectAudioBackend(const char* name) { return SelectPluginBackend(name) == BackendStart::kStarted; }

SNDDevice::BackendStart SNDDevice::SelectPluginBackend(const char* name)
{
    // No name means no plug-in back end, and this counts as started. The pointer is cleared even
    // if Shutdown throws.
    if (!name || !*name)
    {
        if (pCurrentPluginBackend)
            ForeignCall::Run([this] { pCurrentPluginBackend->Shutdown(); });
        pCurrentPluginBackend = nullptr;
        return BackendStart::kStarted;
    }
    for (const PluginBackend& backend : aPluginBackends)
    {
        if (!backend.pBackend || std::strcmp(backend.pName, name) != 0)
            continue;
        // The old back end goes first, so if the new one refuses or throws, none is left selected.
        SelectPluginBackend(nullptr);
        uint32 started = 0;
        if (!ForeignCall::Run([&] { started = backend.pBackend->Init(); }))
            return BackendStart::kThrew;
        // Any result but 1 is a refusal, and the search goes on to later slots with the same name.
        if (started == 1)
        {
            pCurrentPluginBackend = backend.pBackend;
            return BackendStart::kStarted;
        }
    }
    return BackendStart::kRefused;
}

void SNDDevice::UnregisterAudioBackends()
{
    // Shut down while its pointer is still held, then the table is emptied.
    SelectPluginBackend(nullptr);
    for (PluginBackend& backend : aPluginBackends)
        backend = {};
}
}
