#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Quorin::EngineCore
{
// The blocks of the nodes and attributes that a document's parser makes: carved from large chunks,
// so a parse calls the allocator a few times instead of once per node. Freed blocks are kept for
// reuse by size; the chunks go back when no block is in use any more.
class XMLArena
{
public:
    static constexpr uint32 kGranularity = 16;
    static constexpr uint32 kLargestBlock = 256;

    XMLArena() = default;
    ~XMLArena() { ReleaseChunks(); }
    XMLArena(const XMLArena&) = delete;
    XMLArena& operator=(const XMLArena&) = delete;

    // Null when memory runs out or `size` is above kLargestBlock.
    void* Allocate(uint32 size);
    // `size` must be the one the block was allocated with.
    void Free(void* block, uint32 size);

    uint32 GetLiveCount() const { return iLiveCount; }

private:
    struct Chunk
    {
        Chunk* pNext;
        uint32 iSize;
    };
    struct FreeBlock
    {
        FreeBlock* pNext;
    };
    static constexpr uint32 kChunkHeaderSize = 16;
    static constexpr uint32 kFirstChunkSize = 4096;
    static constexpr uint32 kLargestChunkSize = 1024 * 1024;

    bool AddChunk();
    void ReleaseChunks();

    Chunk* pChunks = nullptr;
    char* pCursor = nullptr;
    char* pLimit = nullptr;
    uint32 iNextChunkSize = kFirstChunkSize;
    uint32 iLiveCount = 0;
    FreeBlock* aFreeLists[kLargestBlock / kGranularity] = {};
};
}
