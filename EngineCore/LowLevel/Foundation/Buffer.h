#pragma once

#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/Types.h"

#include <cstdio>

namespace Quorin::EngineCore
{
// The engine's growable byte block. Adding data past the capacity doubles it (or grows exactly when
// doubling cannot be had), so a block built by many small additions is not copied whole at each one;
// `Reserve` and `Reallocate` set an exact capacity, for callers that know the final size or want the
// spare room back. Subclasses choose their memory tag by overriding `Allocate`.
class Buffer : public TaggedObject<kMemoryTagBuffers>
{
public:
    Buffer() = default;
    virtual ~Buffer();
    // Copies go through `operator=`, which may fail for lack of memory; a silent copy would hide that.
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer& other);

    bool Reserve(uint32 size);
    // Room for `size` bytes, grown as additions grow it. False when even the exact room cannot be had.
    bool ReserveDoubling(uint32 size);
    bool Reallocate(uint32 newCapacity);
    // Refused (false) past the capacity.
    bool SetDataSize(uint32 size);

    // A null `bytes` only advances the size; the new bytes are undefined.
    bool AddData(uint32 count, const void* bytes);
    bool InsertData(uint32 count, const void* bytes, uint32 offset);
    bool InsertEmpty(uint32 count, uint32 offset);
    // Past the end the gap up to `offset` reads as zeros.
    bool SetDataAt(uint32 count, const void* bytes, uint32 offset);
    [[nodiscard]] uint32 FindData(uint32 count, const void* bytes, uint32 start) const;
    void RemoveLeft(uint32 count);
    void RemoveRange(uint32 from, uint32 to);

    // Beside the old file, flushed and renamed over it (`FileSaver`): a failure keeps the old file.
    bool SaveToFile(const char* path) const;
    // `count` 0 reads from `offset` to the end of the file, which must then be read whole. Only a
    // regular file is read (a FIFO is refused without waiting on it).
    bool LoadFromFile(const char* path, uint32 offset = 0, uint32 count = 0);
    bool LoadFromFileHandle(std::FILE* file, uint32 offset = 0, uint32 count = 0);

    // XORs [start, start + count) with the repeating key, the key stream starting at `keyPhase`.
    // Its own inverse.
    void XorData(uint32 keyLength, const unsigned char* key, uint32 start, uint32 count, uint32 keyPhase);

    [[nodiscard]] uint8* GetData() { return pData; }
    [[nodiscard]] const uint8* GetData() const { return pData; }
    [[nodiscard]] uint32 GetDataSize() const { return iSize; }
    [[nodiscard]] uint32 GetCapacity() const { return iCapacity; }

    // Bytes in front of the data: the 32-bit capacity sits right before it, the tag before that, and
    // the data stays 16-byte aligned.
    static constexpr uint32 kBlockHeaderSize = 16;

protected:
    // A new block for `size` bytes (null for 0). Overrides call `AllocateBlock` with their own tag.
    virtual bool Allocate(void*& block, uint32 size);
    static bool AllocateBlock(void*& block, uint32 size, uint8 tag, const char* sourceFile, uint32 line);
    // Frees a block with the size and tag recorded in its header.
    static void FreeBlock(void* block);

private:
    void Release();
    // Room for `size` bytes, doubling the capacity when short of it.
    bool Grow(uint64 size);

    uint32 iCapacity = 0;
    uint32 iSize = 0;
    uint8* pData = nullptr;
};
}
