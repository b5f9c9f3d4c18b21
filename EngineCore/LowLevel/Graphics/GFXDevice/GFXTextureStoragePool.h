#pragma once

#include "EngineCore/LowLevel/Graphics/GFXTextureObject.h"

namespace Quorin::EngineCore
{
// Storage of streamed textures that went away, kept for the next one of the same shape. Making
// fresh storage is the costly part of a streamed texture's upload on a software device (its memory
// is new and slow to touch); writing a texture's levels into storage that exists is cheap. A few
// entries at most: a full pool hands its oldest back for deletion.
class GFXTextureStoragePool
{
public:
    static constexpr uint32 kCapacity = 4;

    // The name of kept storage of `shape`'s format, size and level count, no longer kept; 0 when
    // there is none.
    uint32 Take(const GFXTextureObject& shape);
    // Keeps `storage` (its name and shape); the name of the entry a full pool let go, else 0.
    uint32 Keep(const GFXTextureObject& storage);
    // The oldest name, no longer kept; 0 once the pool is empty.
    uint32 TakeOldest();
    [[nodiscard]] uint32 GetCount() const { return iCount; }

private:
    void RemoveAt(uint32 index);

    // Oldest first.
    GFXTextureObject aEntries[kCapacity];
    uint32 iCount = 0;
};
}
