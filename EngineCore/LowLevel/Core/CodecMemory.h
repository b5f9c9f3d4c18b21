#pragma once

#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/Types.h"

#include <cstddef>

#include <lzma/Types.h>

namespace Quorin::EngineCore
{
// The codec libraries' memory, from the engine allocator. They free by address alone, so each block
// carries its size in front of the data.
class CodecMemory
{
public:
    // The tag of every block the codecs work in, the libraries' own and their callers' scratch.
    static constexpr uint8 kMemoryTag = kMemoryTagBuffers;

    [[nodiscard]] static void* Allocate(size_t size);
    static void Free(void* address);

    // In the forms the LZMA SDK and zlib take.
    static ISzAlloc oLzmaAllocator;
    static void* ZlibAllocate(void* opaque, unsigned items, unsigned size);
    static void ZlibFree(void* opaque, void* address);
};
}
