/*
 * Serves the codec libraries from the engine allocator, whose free call wants a size that the
 * libraries do not pass.
 */
#include "EngineCore/LowLevel/Core/CodecMemory.h"

#include "EngineCore/LowLevel/Foundation/Memory.h"

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
// 16 bytes keep the data aligned.
constexpr uint32 kBlockHeaderSize = 16;
}

void* CodecMemory::Allocate(size_t size)
{
    // Compared before the header is added, since the sum would wrap in 32 bits.
    if (size > 0xFFFFFFFFu - kBlockHeaderSize)
        return nullptr;
    // The stored size includes the header: a request for 100 bytes records 116, which Free hands
    // back.
    const uint32 blockSize = uint32(size) + kBlockHeaderSize;
    uint8* block = static_cast<uint8*>(QUORIN_ALLOCATE(blockSize, kMemoryTag));
    if (!block)
        return nullptr;
    std::memcpy(block, &blockSize, sizeof(blockSize));
    return block + kBlockHeaderSize;
}

void CodecMemory::Free(void* address)
{
    if (!address)
        return;
    uint8* block = static_cast<uint8*>(address) - kBlockHeaderSize;
    uint32 blockSize;
    std::memcpy(&blockSize, block, sizeof(blockSize));
    Memory::Free(block, blockSize, kMemoryTag);
}

ISzAlloc CodecMemory::oLzmaAllocator = {[](void*, size_t size) { return Allocate(size); }, [](void*, void* address) { Free(address); }};

// Multiplied as size_t, so on a 64-bit platform an oversized product reaches Allocate unwrapped
// and is refused.
void* CodecMemory::ZlibAllocate(void*, unsigned items, unsigned size) { return Allocate(size_t(items) * size); }

void CodecMemory::ZlibFree(void*, void* address) { Free(address); }
}
