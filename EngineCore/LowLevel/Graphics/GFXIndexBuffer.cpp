/*
 * Keeps a buffer of 2-byte or 4-byte indices together with the smallest and largest index in it.
 * Data comes in through Load, or is written between Lock and Unlock, and the range is worked out
 * anew whenever the contents may have changed. Load gets the range while copying; the other paths
 * go through ComputeIndexRange, which Unlock calls after a write. Locking, storage and the device
 * side lie in the base class GFXBufferData.
 */
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileBounds.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
// The smallest and largest of `count` indices, in one pass over their own type, copying them to
// `copy` on the way when it is given (a load then reads its indices once). The unsigned minimum and
// maximum have no instruction before SSE 4.1: a second build for AVX2 processors lets the loop run
// sixteen indices at a time.
template <typename Index, bool Copy>
void ScanRange(const uint8* data, uint8* copy, uint32 count, uint32& smallest, uint32& largest)
{
    // Read byte-wise: a file's indices may stand at any offset.
    Index low = Index(~Index(0)), high = 0;
    for (uint32 i = 0; i < count; ++i)
    {
        Index index;
        std::memcpy(&index, data + uint64(i) * sizeof(Index), sizeof(Index));
        if constexpr (Copy)
            std::memcpy(copy + uint64(i) * sizeof(Index), &index, sizeof(Index));
        low = index < low ? index : low;
        high = index > high ? index : high;
    }
    // No indices give a smallest value above the largest, an empty range. It is set explicitly
    // because the 2-byte start value would be just 0xFFFF.
    smallest = count ? low : 0xFFFFFFFF;
    largest = high;
}

// A clone's resolver runs while the program is still being relocated, before a sanitizer's runtime
// is up (the thread sanitizer's crashes there): sanitized builds keep the default build alone.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUORIN_AVX2_CLONES
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUORIN_AVX2_CLONES
#endif
#endif
#ifndef QUORIN_AVX2_CLONES
#define QUORIN_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#endif

QUORIN_AVX2_CLONES void ScanShortRange(const uint8* data, uint32 count, uint32& smallest, uint32& largest)
{
    ScanRange<uint16, false>(data, nullptr, count, smallest, largest);
}

QUORIN_AVX2_CLONES void ScanLongRange(const uint8* data, uint32 count, uint32& smallest, uint32& largest)
{
    ScanRange<uint32, false>(data, nullptr, count, smallest, largest);
}

QUORIN_AVX2_CLONES void CopyShortRange(const uint8* data, uint8* copy, uint32 count, uint32& smallest, uint32& largest)
{
    ScanRange<uint16, true>(data, copy, count, smallest, largest);
}

QUORIN_AVX2_CLONES void CopyLongRange(const uint8* data, uint8* copy, uint32 count, uint32& smallest, uint32& largest)
{
    ScanRange<uint32, true>(data, copy, count, smallest, largest);
}
}


// On success the caller owns the one reference and gives it back with Release; on failure buffer
// is null. The draw counts start out covering the whole buffer.
bool GFXIndexBuffer::Create(uint8 indexSize, uint8 dynamicKind, uint32 creationWord, uint32 count, GFXIndexBuffer*& buffer,
                            const GFXBufferObjectHost* host, uint8 dataTag)
{
    buffer = nullptr;
    if (indexSize != 2 && indexSize != 4)
        return false;
    GFXIndexBuffer* created = Allocate(dataTag);
    if (!created)
        return false;
    if (!created->AllocateData(count, indexSize, dynamicKind, creationWord, host))
    {
        Log::Error(LogCategory::kNone, "Not enough memory to allocate Index buffer data");
        // Drops the only reference, which deletes the half-built object.
        created->Release();
        return false;
    }
    created->iDrawCount = created->iSecondDrawCount = count;
    buffer = created;
    return true;
}

GFXIndexBuffer* GFXIndexBuffer::Allocate(uint8 dataTag)
{
    GFXIndexBuffer* created = new (QUORIN_HERE) GFXIndexBuffer(dataTag);
    if (!created)
        Log::Error(LogCategory::kNone, "Not enough memory to allocate index buffer");
    return created;
}

// Reads a header of count and index size, then the raw indices. The old data goes first, so a load
// that fails does not bring the former contents back.
bool GFXIndexBuffer::Load(File& file, const GFXBufferObjectHost* host)
{
    DestroyData();
    iDrawCount = iSecondDrawCount = 0;
    uint32 count = 0;
    uint8 version = 0;
    uint8 indexSize = 0;
    file >> count;
    // This value in place of a count marks a block with a version byte, the real count following
    // it. Without the mark the version stays 0.
    if (count == 0xFFFFFFFF)
        file >> version >> count;
    file >> indexSize;
    // One test covers the header reads above; their values are not used before it.
    if (file.HasReadPastEnd())
        return false;
    if (version > kBlockVersion || (indexSize != 2 && indexSize != 4))
    {
        Log::WarningF(LogCategory::kLoadSave, "Refused index buffer block of version %u and index size %u in '%s'", version, indexSize, file.GetPath().GetBuffer());
        return false;
    }
    if (!count)
        return true;
    // The count comes from the file, so it is held against the file's size before memory is taken.
    // The product is made in 64 bits: 0x80000000 indices of 4 bytes would wrap to 0 in 32.
    if (!FileBounds::Holds(file, uint64(count) * indexSize, "Index buffer block"))
        return false;
    if (!AllocateData(count, indexSize, kDynamicStatic, 0, host, false))
    {
        Log::Error(LogCategory::kNone, "Not enough memory to allocate Index buffer data");
        return false;
    }
    if (!Lock(kLockWrite, 0, 0, 0))
    {
        Log::Warning(LogCategory::kLoadSave, "Could not lock index buffer data while attempting to load it");
        DestroyData();
        return false;
    }
    // Copied and scanned for the range in one pass, so the unlock only uploads. The bounds check
    // above guarantees the bytes are there.
    const uint8* indices = file.ReadInPlace(indexSize, count);
    if (!indices)
    {
        // The base Unlock is called directly, here and below, because this class's own would scan
        // the data for its range a second time.
        GFXBufferData::Unlock();
        DestroyData();
        return false;
    }
    (indexSize == 2 ? CopyShortRange : CopyLongRange)(indices, static_cast<uint8*>(GetLockedPointer()), count, iMinIndex, iMaxIndex);
    GFXBufferData::Unlock();
    iDrawCount = iSecondDrawCount = count;
    return true;
}

// Writes the marked header that Load reads back. A read lock is enough, so the Unlock at the end
// leaves the range alone.
bool GFXIndexBuffer::Save(File& file)
{
    const uint32 count = GetIndexCount();
    if (count && !Lock(kLockRead, 0, 0, 0))
    {
        Log::Warning(LogCategory::kLoadSave, "Could not lock index buffer data while attempting to save it");
        return false;
    }
    // An empty buffer states an index size of 2, since Load refuses sizes other than 2 and 4 even
    // when the count is 0.
    file << uint32(0xFFFFFFFF) << kBlockVersion << count << uint8(count ? GetIndexSize() : 2);
    file.WriteBuffer(GetLockedPointer(), GetIndexSize(), count);
    Unlock();
    return true;
}

// Copies indices between buffers whose index sizes may differ, adding the offset to each when one
// is given. A count of 0 means up to the end of the source. The same buffer on both sides is
// refused, as it would have to be locked twice.
bool GFXIndexBuffer::CopyIndices(GFXIndexBuffer* source, uint32 sourceFirst, uint32 destinationFirst, uint32 count, const uint32* offset)
{
    if (!source || source == this || !source->Lock(kLockRead, sourceFirst, count, 0))
        return false;
    // The locked size tells how many there are: 24 bytes of 2-byte indices are 12. The number is
    // needed before the destination is locked, where 0 would not mean the source's length.
    if (!count)
        count = source->GetLockedSize() / source->GetIndexSize();
    if (!Lock(kLockWrite, destinationFirst, count, 0))
    {
        source->Unlock();
        return false;
    }
    // The locked pointers already start at the requested first index, while ReadIndex below counts
    // from the start of the buffer and so needs sourceFirst added.
    if (!offset && source->GetIndexSize() == GetIndexSize())
        std::memcpy(GetLockedPointer(), source->GetLockedPointer(), uint64(count) * GetIndexSize());
    else
        for (uint32 i = 0; i < count; ++i)
        {
            // A 2-byte destination keeps the low half.
            const uint32 index = source->ReadIndex(sourceFirst + i) + (offset ? *offset : 0);
            std::memcpy(static_cast<uint8*>(GetLockedPointer()) + uint64(i) * GetIndexSize(), &index, GetIndexSize());
        }
    source->Unlock();
    Unlock();
    return true;
}

// Needs a write lock, and position counts from the start of the locked part. A 2-byte buffer
// stores the low half of the index; the position is not checked.
void GFXIndexBuffer::WriteIndex(uint32 position, uint32 index)
{
    std::memcpy(static_cast<uint8*>(GetLockedPointer()) + uint64(position) * GetIndexSize(), &index, GetIndexSize());
}

// Fills the buffer with 0, 1, 2 and so on. Unlock then finds the range, 0 to 5 for six indices.
bool GFXIndexBuffer::WriteSequential()
{
    if (!Lock(kLockWrite, 0, 0, 0))
    {
        Log::Warning(LogCategory::kNone, "Could not lock index buffer data while attempting to fill it");
        return false;
    }
    for (uint32 i = 0; i < GetIndexCount(); ++i)
        WriteIndex(i, i);
    Unlock();
    return true;
}

// The object may be gone when this returns, so the caller must not use it again.
void GFXIndexBuffer::Release()
{
    if (DropReference())
        delete this;
}

bool GFXIndexBuffer::Resize(uint32 count)
{
    if (!GFXBufferData::Resize(count))
        return false;
    // The draw counts go back to the whole buffer, so a smaller count set earlier has to be set
    // again.
    iDrawCount = iSecondDrawCount = count;
    ComputeIndexRange();
    return true;
}

bool GFXIndexBuffer::SetDynamic(uint8 kind)
{
    if (kind == GetDynamicKind())
        return true;
    GFXBufferData::SetDynamic(kind);
    // The kind decides whether the range can be read from the data at all, so a change of kind
    // calls for a new one.
    ComputeIndexRange();
    return true;
}

void GFXIndexBuffer::Unlock()
{
    // A read-only lock leaves the range as it was.
    const bool written = GetLockedPointer() && GetLockMode() != kLockRead;
    // The lock's pointer and mode are read before this call, which ends the lock.
    GFXBufferData::Unlock();
    if (written)
        ComputeIndexRange();
}

// Reads from the stored data, not from a locked pointer, so position counts from the start of the
// buffer. Starting from 0 leaves the upper half of a 2-byte index clear.
uint32 GFXIndexBuffer::ReadIndex(uint32 position) const
{
    // Indices are stored little-endian, as the host reads them.
    uint32 index = 0;
    std::memcpy(&index, GetData() + uint64(position) * GetIndexSize(), GetIndexSize());
    return index;
}

// Looks at the first count indices, or at the whole buffer if it holds fewer, and returns 0 when
// there are none. The stored range is not touched.
uint32 GFXIndexBuffer::FindMaxIndex(uint32 count) const
{
    if (count > GetCount())
        count = GetCount();
    uint32 smallest = 0, largest = 0;
    if (count)
        (GetIndexSize() == 2 ? ScanShortRange : ScanLongRange)(GetData(), count, smallest, largest);
    return largest;
}

void GFXIndexBuffer::ComputeIndexRange()
{
    // For this kind the data is not scanned; the range is set so wide that it covers whatever
    // index the buffer may hold.
    if (GetDynamicKind() == kDynamicDevice)
    {
        iMinIndex = 0;
        iMaxIndex = 0xFFFFFFFF;
        return;
    }
    // Without data the previous range stays.
    if (!GetData())
        return;
    (GetIndexSize() == 2 ? ScanShortRange : ScanLongRange)(GetData(), GetCount(), iMinIndex, iMaxIndex);
}
}
