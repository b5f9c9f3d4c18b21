#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// The blocks of the nodes and attributes that a document's parser makes, and the bytes of their names,
// values and texts: carved from large chunks, so a parse calls the allocator a few times instead of
// once per node or string. Freed blocks are kept for reuse by size; texts are not reused; the chunks
// go back when no block is in use any more, and the texts with them, as only those blocks hold them.
class XMLArena
{
public:
    static constexpr uint32 kGranularity = 16;
    static constexpr uint32 kLargestBlock = 256;

    XMLArena() = default;
    ~XMLArena() { ReleaseChunks(); }
    XMLArena(const XMLArena&) = delete;
    XMLArena& operator=(const XMLArena&) = delete;

    // Null when memory runs out or `size` is above kLargestBlock. Inline: a parse asks once per node
    // and attribute.
    void* Allocate(uint32 size)
    {
        if (size == 0 || size > kLargestBlock)
            return nullptr;
        const uint32 index = (size - 1) / kGranularity;
        const uint32 rounded = (index + 1) * kGranularity;
        void* block = aFreeLists[index];
        if (block)
            aFreeLists[index] = aFreeLists[index]->pNext;
        else
        {
            if (uint32(pLimit - pCursor) < rounded && !OpenChunk(pCursor, pLimit))
                return nullptr;
            block = pCursor;
            pCursor += rounded;
        }
        ++iLiveCount;
        return block;
    }
    // `size` must be the one the block was allocated with.
    void Free(void* block, uint32 size);
    // `size` bytes, unaligned, kept until the chunks go back; null when memory runs out.
    char* AllocateText(uint64 size) { return Bump(size, 1); }
    // The same, 16-byte aligned: storage for the arrays of a parsed node.
    void* AllocateStorage(uint64 size) { return Bump(size, kGranularity); }

    [[nodiscard]] uint32 GetLiveCount() const { return iLiveCount; }

    // True while no node or attribute of this arena holds a string or array from outside it: then
    // their owner may drop them all with `Reset` instead of visiting each.
    [[nodiscard]] bool HoldsAll() const { return bHoldsAll; }
    void MarkOutside() { bHoldsAll = false; }
    // Forgets every block at once; only for an owner that knows none is in use any more.
    void Reset();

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

    // A chunk with `size` bytes after its header; null when memory runs out.
    char* AddChunk(uint64 size);
    // A chunk of the next size for a cursor and its limit.
    bool OpenChunk(char*& cursor, char*& limit);
    char* Bump(uint64 size, uint32 alignment);
    void ReleaseChunks();

    Chunk* pChunks = nullptr;
    char* pCursor = nullptr;
    char* pLimit = nullptr;
    // Texts and node arrays have chunks of their own, so that blocks stay in their size steps.
    char* pTextCursor = nullptr;
    char* pTextLimit = nullptr;
    uint32 iNextChunkSize = kFirstChunkSize;
    uint32 iLiveCount = 0;
    bool bHoldsAll = true;
    FreeBlock* aFreeLists[kLargestBlock / kGranularity] = {};
};
}
