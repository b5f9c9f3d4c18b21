/*
 * Hands out kept texture names by exact shape or by age, from an array that stays packed and in
 * order of arrival. It deletes no texture itself: a name it returns is the caller's to reuse or
 * delete.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXTextureStoragePool.h"

namespace Quorin::EngineCore
{
uint32 GFXTextureStoragePool::Take(const GFXTextureObject& shape)
{
    for (uint32 i = 0; i < iCount; ++i)
    {
        const GFXTextureObject& entry = aEntries[i];
        if (entry.iFormat != shape.iFormat || entry.iWidth != shape.iWidth || entry.iHeight != shape.iHeight || entry.iLevelCount != shape.iLevelCount)
            continue;
        const uint32 name = entry.iName;
        RemoveAt(i);
        return name;
    }
    return 0;
}

uint32 GFXTextureStoragePool::Keep(const GFXTextureObject& storage)
{
    if (storage.iName == 0)
        return 0;
    // Room is made before the append, which keeps the index below kCapacity.
    const uint32 dropped = iCount == kCapacity ? TakeOldest() : 0;
    aEntries[iCount++] = storage;
    return dropped;
}

uint32 GFXTextureStoragePool::TakeOldest()
{
    if (iCount == 0)
        return 0;
    const uint32 name = aEntries[0].iName;
    RemoveAt(0);
    return name;
}

// Needs index below iCount; shifting the later entries down preserves their age order.
void GFXTextureStoragePool::RemoveAt(uint32 index)
{
    for (uint32 i = index + 1; i < iCount; ++i)
        aEntries[i - 1] = aEntries[i];
    --iCount;
}
}
