/*
 * Carves two kinds of memory from a linked list of chunks: counted blocks in 16-byte steps, and
 * uncounted texts and arrays bumped along a second cursor. Both cursors open their chunks through
 * one growing size. When the last counted block is freed every chunk goes back, so texts live only
 * as long as some block does.
 */
#include "EngineCore/HighLevel/XML/XMLArena.h"

#include "EngineCore/LowLevel/Foundation/Memory.h"

namespace Quorin::EngineCore
{
char* XMLArena::AddChunk(uint64 size)
{
    uint32 total;
    if (!Memory::GetBlockSize(size, 1, kChunkHeaderSize, total))
        return nullptr;
    Chunk* chunk = static_cast<Chunk*>(QUORIN_ALLOCATE(total, kMemoryTagXML));
    if (!chunk)
        return nullptr;
    chunk->pNext = pChunks;
    // The full size, header included, is kept because `Memory::Free` is given it when the chunk
    // goes back.
    chunk->iSize = total;
    pChunks = chunk;
    return reinterpret_cast<char*>(chunk) + kChunkHeaderSize;
}

bool XMLArena::OpenChunk(char*& cursor, char*& limit)
{
    const uint32 chunkSize = iNextChunkSize - kChunkHeaderSize;
    char* start = AddChunk(chunkSize);
    if (!start)
        return false;
    cursor = start;
    limit = start + chunkSize;
    if (iNextChunkSize < kLargestChunkSize)
        iNextChunkSize *= 2;
    return true;
}

char* XMLArena::Bump(uint64 size, uint32 alignment)
{
    // Chunks start aligned, so the cursor's offset is what needs rounding.
    uint64 skip = uint64(-reinterpret_cast<uintptr_t>(pTextCursor)) & (alignment - 1);
    if (uint64(pTextLimit - pTextCursor) < skip + size)
    {
        // A request larger than a chunk's share gets a chunk of its own; the current one stays open.
        if (size > (iNextChunkSize - kChunkHeaderSize) / 4)
            return AddChunk(size);
        // With a next size of 4096 the limit above is 4080 / 4 = 1020 bytes, so a request that
        // gets here fits the new chunk for certain; the old chunk's tail is given up.
        if (!OpenChunk(pTextCursor, pTextLimit))
            return nullptr;
        skip = 0;
    }
    char* start = pTextCursor + skip;
    pTextCursor = start + size;
    return start;
}

void XMLArena::ReleaseChunks()
{
    while (pChunks)
    {
        Chunk* next = pChunks->pNext;
        Memory::Free(pChunks, pChunks->iSize, kMemoryTagXML);
        pChunks = next;
    }
    pCursor = pLimit = nullptr;
    pTextCursor = pTextLimit = nullptr;
    iNextChunkSize = kFirstChunkSize;
    for (FreeBlock*& list : aFreeLists)
        list = nullptr;
    // With no block left, nothing can hold anything from outside.
    bHoldsAll = true;
}

void XMLArena::Reset()
{
    ReleaseChunks();
    iLiveCount = 0;
}

void XMLArena::Free(void* block, uint32 size)
{
    if (!block)
        return;
    // Must match the step `Allocate` chose: 40 bytes give 39 / 16 = 2, the list of 48-byte blocks.
    const uint32 index = (size - 1) / kGranularity;
    FreeBlock* freed = static_cast<FreeBlock*>(block);
    freed->pNext = aFreeLists[index];
    aFreeLists[index] = freed;
    if (--iLiveCount == 0)
        ReleaseChunks();
}
}
