/*
 * Serves the JPEG library's small and large memory requests from the engine allocator. Allocate
 * stores the block's total size in a prefix and returns the address behind it; Free steps back to
 * that prefix, so the size the library passes is ignored.
 */
#include "EngineCore/LowLevel/Graphics/JPGMemoryWrapper.h"

#include "EngineCore/LowLevel/Foundation/Memory.h"

#include <cstdio>

#include <jpeglib.h>

namespace Quorin::EngineCore
{
namespace
{
// Keeps the data 16-byte aligned behind the size.
constexpr std::size_t kPrefixSize = 16;
// Keeps size plus prefix within 32 bits: the largest request, 0xFFFFFFEF, makes a total of exactly
// 0xFFFFFFFF.
constexpr std::size_t kLargestBlock = 0xFFFFFFFFu - kPrefixSize;
}

void* JPGMemoryWrapper::Allocate(std::size_t size)
{
    if (size == 0 || size > kLargestBlock)
        return nullptr;
    const uint32 total = uint32(size + kPrefixSize);
    uint8* block = static_cast<uint8*>(QUORIN_ALLOCATE(total, kMemoryTagTextures));
    if (!block)
        return nullptr;
    *reinterpret_cast<uint32*>(block) = total;
    return block + kPrefixSize;
}

void JPGMemoryWrapper::Free(void* block)
{
    if (!block)
        return;
    // Works only for pointers that came from Allocate, because the bytes in front are read as the
    // size.
    uint8* start = static_cast<uint8*>(block) - kPrefixSize;
    Memory::Free(start, *reinterpret_cast<uint32*>(start), kMemoryTagTextures);
}
}

// The library calls these through its own symbol table, so the engine's definitions take their place.
extern "C" {
void* jpeg_get_small(j_common_ptr, std::size_t size) { return Quorin::EngineCore::JPGMemoryWrapper::Allocate(size); }
void jpeg_free_small(j_common_ptr, void* block, std::size_t) { Quorin::EngineCore::JPGMemoryWrapper::Free(block); }
void* jpeg_get_large(j_common_ptr, std::size_t size) { return Quorin::EngineCore::JPGMemoryWrapper::Allocate(size); }
void jpeg_free_large(j_common_ptr, void* block, std::size_t) { Quorin::EngineCore::JPGMemoryWrapper::Free(block); }
}
