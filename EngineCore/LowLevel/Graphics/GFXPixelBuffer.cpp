/*
 * Provides pixel blocks in system memory, reached through a lock that checks the range asked for.
 * Create returns an object complete with its bytes, or null; Lock sets the pointer that
 * GetLockedData returns and Unlock clears it.
 */
#include "EngineCore/LowLevel/Graphics/GFXPixelBuffer.h"

#include "EngineCore/LowLevel/Foundation/Log.h"

namespace Quorin::EngineCore
{
bool GFXPixelBuffer::Create(uint32 pixelCount, uint32 format, GFXPixelBuffer*& buffer)
{
    buffer = nullptr;
    if (format < 1 || format > 4)
    {
        Log::Error(LogCategory::kNone, "Unknown pixel buffer pixel format");
        return false;
    }
    GFXPixelBuffer* created = new (QUORIN_HERE) GFXPixelBuffer();
    if (!created)
    {
        Log::Error(LogCategory::kNone, "Not enough memory to allocate pixel buffer");
        return false;
    }
    created->iPixelCount = pixelCount;
    created->iFormat = format;
    created->iBytesPerPixel = format == 2 || format == 4 ? 4 : 3;
    uint32 size = 0;
    // A count of 0 succeeds without allocating; Lock then refuses it, as no first pixel lies below
    // 0.
    if (pixelCount && (!Memory::GetBlockSize(pixelCount, created->iBytesPerPixel, 0, size) ||
                       !(created->pData = Memory::AllocateArray<uint8>(size, kMemoryTagTextures, __FILE__, __LINE__))))
    {
        Log::Error(LogCategory::kNone, "Not enough memory to allocate pixel buffer data");
        created->Release();
        return false;
    }
    buffer = created;
    return true;
}

// The size is worked out again from the members, so neither may change after Create.
GFXPixelBuffer::~GFXPixelBuffer() { Memory::FreeArray(pData, iPixelCount * iBytesPerPixel, kMemoryTagTextures); }

void GFXPixelBuffer::Release()
{
    if (DropReference())
        delete this;
}

// The end is summed in 64 bits: first 10 with count 0xFFFFFFFF would wrap to 9 in 32 bits and
// pass.
bool GFXPixelBuffer::Lock(uint32 mode, uint32 first, uint32 count)
{
    if (iPixelCount == 0)
        Log::Warning(LogCategory::kDebug, "Locking an empty pixel buffer");
    pLocked = nullptr;
    // The range stays inside the buffer: a pointer past it would let a writer run over other memory.
    if (first >= iPixelCount || (count && uint64(first) + count > iPixelCount))
        return false;
    pLocked = pData + uint64(first) * iBytesPerPixel;
    iLockMode = mode;
    return true;
}

void GFXPixelBuffer::Unlock()
{
    iLockMode = kUnlocked;
    pLocked = nullptr;
}
}
