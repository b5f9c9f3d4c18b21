#include "EngineCore/HighLevel/XML/XMLArena.h"

#include "EngineCore/LowLevel/Core/Memory.h"

namespace Quorin::EngineCore
{
bool XMLArena::AddChunk()
{
    Chunk* chunk = static_cast<Chunk*>(QUORIN_ALLOCATE(iNextChunkSize, kMemoryTagXML));
    if (!chunk)
        return false;
    chunk->pNext = pChunks;
    chunk->iSize = iNextChunkSize;
    pChunks = chunk;
    pCursor = reinterpret_cast<char*>(chunk) + kChunkHeaderSize;
    pLimit = reinterpret_cast<char*>(chunk) + iNextChunkSize;
    if (iNextChunkSize < kLargestChunkSize)
        iNextChunkSize *= 2;
    return true;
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
    iNextChunkSize = kFirstChunkSize;
    for (FreeBlock*& list : aFreeLists)
        list = nullptr;
}

void* XMLArena::Allocate(uint32 size)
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
        if (uint32(pLimit - pCursor) < rounded && !AddChunk())
            return nullptr;
        block = pCursor;
        pCursor += rounded;
    }
    ++iLiveCount;
    return block;
}

void XMLArena::Free(void* block, uint32 size)
{
    if (!block)
        return;
    const uint32 index = (size - 1) / kGranularity;
    FreeBlock* freed = static_cast<FreeBlock*>(block);
    freed->pNext = aFreeLists[index];
    aFreeLists[index] = freed;
    if (--iLiveCount == 0)
        ReleaseChunks();
}
}
