#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
struct GFXBufferObject;

// A buffer object to make: `iByteSize` bytes of `iElementSize`-byte elements, holding `pData` (its
// whole store), or without contents for null.
struct GFXBufferObjectSettings
{
    uint32 iElementSize = 0;
    uint32 iByteSize = 0;
    bool bDynamic = false;
    const void* pData = nullptr;
};

// A range of a buffer object rewritten; `bOrphan` first re-specifies the whole store.
struct GFXBufferObjectUpdate
{
    uint32 iByteOffset = 0;
    uint32 iByteSize = 0;
    const void* pData = nullptr;
    bool bOrphan = false;
};

// How vertex and index buffers reach the GL buffer objects of a device. The device sits above the
// graphics resources, so it hands them these functions instead of being called by name. `index`
// picks the index-buffer twin of each.
struct GFXBufferObjectHost
{
    void* pDevice;
    bool (*pfnCreate)(void* device, bool index, GFXBufferObject*& slot, const GFXBufferObjectSettings& settings);
    bool (*pfnUpdate)(void* device, bool index, GFXBufferObject* record, const GFXBufferObjectUpdate& update);
    void (*pfnDestroy)(void* device, bool index, GFXBufferObject*& slot);
};
}
