#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
struct GFXBufferObject;

// How vertex and index buffers reach the GL buffer objects of a device. The device sits above the
// graphics resources, so it hands them these functions instead of being called by name. `index`
// picks the index-buffer twin of each. A buffer is made holding `data` (its whole store), or without
// contents for null.
struct GFXBufferObjectHost
{
    void* pDevice;
    bool (*pfnCreate)(void* device, bool index, GFXBufferObject*& slot, uint32 elementSize, uint32 byteSize, bool dynamic, const void* data);
    bool (*pfnUpdate)(void* device, bool index, GFXBufferObject* record, uint32 byteOffset, uint32 byteSize, const void* data, bool orphan);
    void (*pfnDestroy)(void* device, bool index, GFXBufferObject*& slot);
};
}
