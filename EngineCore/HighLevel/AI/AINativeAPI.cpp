/*
 * Keeps a sorted table of native callbacks whose keys are fixed at construction and whose
 * callbacks arrive later. The constructor takes the keys from the registry,
 * RegisterAllCallbacksOnce has the registry hand the callbacks back through RegisterCallback, and
 * Find reads them. Lookups and insertions share one binary search, so the order by key must hold
 * throughout.
 */
#include "EngineCore/HighLevel/AI/AINativeAPI.h"

#include "EngineCore/HighLevel/Scripting/ScriptAPI.h"

namespace Quorin::EngineCore
{
AINativeAPI::AINativeAPI(const ScriptAPI* registry) : pRegistry(registry)
{
    if (!pRegistry)
        return;
    pRegistry->ForEachNativeKey([this](uint32 key) {
        uint32 insertAt = 0;
        // A key given twice keeps one slot.
        if (FindSlot(key, insertAt) == kNotFound)
            aSlots.InsertAt(insertAt, Slot{key, nullptr});
    });
}

AINativeAPI::~AINativeAPI()
{
    // A table made later at the same address is a new one.
    if (pFilledLast == this)
        pFilledLast = nullptr;
}

const AINativeAPI* AINativeAPI::pFilledLast = nullptr;

void AINativeAPI::RegisterAllCallbacksOnce()
{
    if (pFilledLast == this || !pRegistry)
        return;
    pRegistry->RegisterAllNativeCallbacks(*this);
    pFilledLast = this;
}

uint32 AINativeAPI::FindSlot(uint32 key, uint32& insertAt) const
{
    uint32 low = 0;
    uint32 high = aSlots.GetCount();
    while (low < high)
    {
        const uint32 middle = low + (high - low) / 2;
        if (aSlots[middle].iKey == key)
            return middle;
        if (aSlots[middle].iKey < key)
            low = middle + 1;
        else
            high = middle;
    }
    // With keys 10, 20 and 30, a search for 25 ends with low and high both at 2, where inserting
    // 25 keeps the order.
    insertAt = low;
    return kNotFound;
}

void AINativeAPI::RegisterCallback(uint32 key, QelX::AICallback callback)
{
    uint32 insertAt = 0;
    const uint32 slot = FindSlot(key, insertAt);
    if (slot != kNotFound)
        aSlots[slot].pCallback = callback;
}

QelX::AICallback AINativeAPI::Find(uint32 key) const
{
    uint32 insertAt = 0;
    const uint32 slot = FindSlot(key, insertAt);
    return slot != kNotFound ? aSlots[slot].pCallback : nullptr;
}
}
