/*
 * Implements a growable byte buffer on top of the container blocks, with file loading, searching
 * and XOR scrambling. Additions and insertions go through Grow, which tries to double the
 * capacity, and then Reallocate, which copies the bytes into a new block; Reserve asks for the
 * exact size instead. The used size stays within the capacity, and Release clears both along with
 * the block. Growth can move the storage, so pointers into it must be fetched again afterwards.
 */
#include "EngineCore/LowLevel/Foundation/Buffer.h"

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/FileSaver.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/LogName.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kFileChunkSize = 524288;
// The largest payload whose size still fits 32 bits once the 16-byte header is added.
constexpr uint64 kMaxBlockSize = 0xFFFFFFFFu - Buffer::kBlockHeaderSize;

// The limit above uses Buffer's constant while the blocks are laid out with the container's, so
// the two must agree.
static_assert(Buffer::kBlockHeaderSize == ContainerBlock::kHeaderSize);

// The container block header keeps the capacity; the tag rides in a spare byte of it, so a subclass's
// block is freed with its own tag even from the base destructor.
uint8& TagOf(void* block) { return static_cast<uint8*>(block)[-8]; }

bool GetFileSize(std::FILE* file, uint64& size)
{
    struct stat status;
    if (fstat(fileno(file), &status) != 0 || status.st_size < 0)
        return false;
    size = uint64(status.st_size);
    return true;
}

// Seeks before each read, so the handle's earlier position doesn't matter. A failed seek, a read
// error and the end of the file all come back as 0.
uint32 ReadAt(std::FILE* file, uint64 offset, void* bytes, uint32 count)
{
    if (fseeko(file, off_t(offset), SEEK_SET) != 0)
        return 0;
    return uint32(std::fread(bytes, 1, count, file));
}
}

Buffer::~Buffer() { Release(); }

bool Buffer::AllocateBlock(void*& block, uint32 size, uint8 tag, const char* sourceFile, uint32 line)
{
    block = nullptr;
    // Zero bytes succeed with a null block, so a caller that needs storage must check the pointer
    // as well as the result.
    if (size == 0)
        return true;
    if (size > kMaxBlockSize)
        return false;
    block = ContainerBlock::Allocate(size, 1, tag, sourceFile, line);
    if (!block)
        return false;
    // ContainerBlock::Allocate doesn't store the tag, and FreeBlock later has nothing but the
    // block to read it from.
    TagOf(block) = tag;
    return true;
}

void Buffer::FreeBlock(void* block)
{
    if (block)
        ContainerBlock::Free(block, 1, TagOf(block));
}

bool Buffer::Allocate(void*& block, uint32 size) { return AllocateBlock(block, size, kMemoryTagBuffers, "EngineCore/LowLevel/Foundation/Buffer", 627); }

void Buffer::Release()
{
    FreeBlock(pData);
    pData = nullptr;
    iCapacity = 0;
    iSize = 0;
}

bool Buffer::Reserve(uint32 size) { return size == 0 || iCapacity >= size || Reallocate(size); }

bool Buffer::ReserveDoubling(uint32 size) { return Grow(size); }

bool Buffer::Reallocate(uint32 newCapacity)
{
    if (newCapacity == iCapacity)
        return true;
    if (newCapacity == 0)
    {
        Release();
        return true;
    }
    void* block = nullptr;
    if (!Allocate(block, newCapacity) || !block)
    {
        Log::WarningF(LogCategory::kNone, "Not enough memory to allocate buffer (%d bytes requested)", int(newCapacity));
        return false;
    }
    // Shrinking truncates: 100 bytes moved to a capacity of 60 keep the first 60.
    const uint32 keep = iSize < newCapacity ? iSize : newCapacity;
    if (keep)
        std::memcpy(block, pData, keep);
    // The old block is freed after the copy, so a refused allocation leaves the buffer as it was;
    // both blocks exist for a moment.
    FreeBlock(pData);
    pData = static_cast<uint8*>(block);
    iCapacity = newCapacity;
    iSize = keep;
    return true;
}

// The size is 64-bit so that a sum such as iSize + count arrives unwrapped and can be refused
// here.
bool Buffer::Grow(uint64 size)
{
    if (size <= iCapacity)
        return true;
    if (size > kMaxBlockSize)
    {
        Log::WarningF(LogCategory::kNone, "Not enough memory to allocate buffer (%d bytes requested)", int(uint32(size)));
        return false;
    }
    // From a capacity of 100, a request for 120 gives 200 and a request for 500 gives 500.
    const uint64 grown = std::min(std::max(uint64(iCapacity) * 2, size), kMaxBlockSize);
    // When the larger block is refused, the exact size is tried before giving up.
    return (grown > size && Reallocate(uint32(grown))) || Reallocate(uint32(size));
}

bool Buffer::SetDataSize(uint32 size)
{
    // Never allocates; raising the size exposes whatever bytes the block already holds.
    if (size > iCapacity)
    {
        Log::WarningF(LogCategory::kNone, "Buffer size %u is past its capacity (%u bytes)", size, iCapacity);
        return false;
    }
    iSize = size;
    return true;
}

bool Buffer::AddData(uint32 count, const void* bytes)
{
    if (count == 0)
        return true;
    if (!Grow(uint64(iSize) + count))
        return false;
    // Null bytes still extend the size, leaving the new range uninitialised for the caller to
    // fill.
    if (bytes)
        std::memcpy(pData + iSize, bytes, count);
    iSize += count;
    return true;
}

bool Buffer::InsertData(uint32 count, const void* bytes, uint32 offset)
{
    if (!bytes)
        return count == 0;
    if (offset == iSize)
        return AddData(count, bytes);
    if (!InsertEmpty(count, offset))
        return false;
    if (count)
        std::memcpy(pData + offset, bytes, count);
    return true;
}

bool Buffer::InsertEmpty(uint32 count, uint32 offset)
{
    if (count == 0)
        return true;
    if (offset > iSize)
    {
        Log::WarningF(LogCategory::kNone, "Buffer insertion at %u is past its end (%u bytes)", offset, iSize);
        return false;
    }
    if (!Grow(uint64(iSize) + count))
        return false;
    // The ranges may overlap, hence memmove: inserting 2 bytes at 3 into 10 shifts 7 bytes from 3
    // to 5. The gap keeps its old contents until it is written.
    if (offset < iSize)
        std::memmove(pData + offset + count, pData + offset, iSize - offset);
    iSize += count;
    return true;
}

bool Buffer::SetDataAt(uint32 count, const void* bytes, uint32 offset)
{
    if (!bytes)
        return count == 0;
    if (offset == iSize)
        return AddData(count, bytes);
    const uint64 end = uint64(offset) + count;
    if (!Grow(end))
        return false;
    // Writing past the end clears the gap: with 4 bytes held, a write at 10 zeroes bytes 4 to 9.
    if (offset > iSize)
        std::memset(pData + iSize, 0, offset - iSize);
    if (count)
        std::memcpy(pData + offset, bytes, count);
    if (end > iSize)
        iSize = uint32(end);
    return true;
}

uint32 Buffer::FindData(uint32 count, const void* bytes, uint32 start) const
{
    if (!bytes || start >= iSize || iSize < count)
        return kNotFound;
    if (count == 0)
        return start;
    const uint8* needle = static_cast<const uint8*>(bytes);
    const uint8* cursor = pData + start;
    // The last offset at which the needle still fits: 7 for 3 bytes in 10. It keeps memcmp inside
    // the data, and a start beyond it skips the loop.
    const uint8* const last = pData + (iSize - count);
    while (cursor <= last)
    {
        // Jumps to the next match of the first byte; the + 1 is there because `last` itself is a
        // candidate.
        cursor = static_cast<const uint8*>(std::memchr(cursor, needle[0], size_t(last - cursor) + 1));
        if (!cursor)
            break;
        if (std::memcmp(cursor, needle, count) == 0)
            return uint32(cursor - pData);
        ++cursor;
    }
    return kNotFound;
}

void Buffer::RemoveLeft(uint32 count) { RemoveRange(0, count); }

// `to` is exclusive: removing 2 to 5 from 10 bytes leaves 7. The capacity is unchanged.
void Buffer::RemoveRange(uint32 from, uint32 to)
{
    if (to > iSize)
        to = iSize;
    if (from >= to)
        return;
    std::memmove(pData + from, pData + to, iSize - to);
    iSize -= to - from;
}

Buffer& Buffer::operator=(const Buffer& other)
{
    if (this == &other)
        return *this;
    // Equal sizes reuse the block. Otherwise the old block goes first, so a refused allocation
    // leaves this buffer empty.
    if (iSize != other.iSize)
    {
        Release();
        AddData(other.iSize, other.pData);
    }
    else if (iSize)
        std::memcpy(pData, other.pData, iSize);
    return *this;
}

bool Buffer::SaveToFile(const char* path) const
{
    return FileSaver::Save(path, pData, iSize);
}

bool Buffer::LoadFromFile(const char* path, uint32 offset, uint32 count)
{
    if (!path)
        return false;
    // Opened without waiting, so that a FIFO found under a file's name is refused rather than holding
    // the caller for ever; only a regular file is read.
    const int descriptor = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat status;
    // The check is made on the open descriptor, so the file examined is the one that gets read.
    const bool regular = descriptor >= 0 && fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
    std::FILE* file = regular ? fdopen(descriptor, "rb") : nullptr;
    if (!file)
    {
        if (descriptor >= 0 && !regular)
            Log::WarningF(LogCategory::kNone, "'%s' is not a regular file : not read", LogName(path, uint32(std::strlen(path))).GetBuffer());
        // Once fdopen succeeds, fclose closes the descriptor too; on this path it is still ours to
        // close.
        if (descriptor >= 0)
            ::close(descriptor);
        return false;
    }
    const bool loaded = LoadFromFileHandle(file, offset, count);
    std::fclose(file);
    return loaded;
}

bool Buffer::LoadFromFileHandle(std::FILE* file, uint32 offset, uint32 count)
{
    if (!file)
        return false;
    iSize = 0;
    // A count of 0 means everything from `offset` to the end, and fails when nothing lies there.
    const bool wholeFile = count == 0;
    uint32 amount = count;
    if (wholeFile)
    {
        uint64 fileSize = 0;
        if (!GetFileSize(file, fileSize) || fileSize <= offset)
            return false;
        if (fileSize - offset > kMaxBlockSize)
        {
            Log::WarningF(LogCategory::kNone, "File too large for a buffer (%llu bytes)", static_cast<unsigned long long>(fileSize - offset));
            return false;
        }
        amount = uint32(fileSize - offset);
    }
    if (!Reserve(amount))
        return false;
    iSize = amount;

    uint32 done = 0;
    while (done < amount)
    {
        const uint32 chunk = amount - done < kFileChunkSize ? amount - done : kFileChunkSize;
        const uint32 read = ReadAt(file, uint64(offset) + done, pData + done, chunk);
        if (read == 0)
            break;
        done += read;
    }
    if (done == amount)
        return true;
    // A whole-file load must be complete. A counted load accepts less: asked for 100 with 40
    // available, it keeps 40 and succeeds, and even no bytes at all count as success with an empty
    // buffer.
    if (wholeFile || done == 0)
    {
        Release();
        return !wholeFile;
    }
    iSize = done;
    return true;
}

void Buffer::XorData(uint32 keyLength, const unsigned char* key, uint32 start, uint32 count, uint32 keyPhase)
{
    if (!key || keyLength == 0 || start >= iSize)
        return;
    const uint32 n = count < iSize - start ? count : iSize - start;
    uint8* bytes = pData + start;
    // The phase is the key index for the first byte, so data handled in pieces can continue the
    // key: a 3-byte key at phase 4 starts with key[1].
    uint32 k = keyPhase % keyLength;
    uint32 i = 0;
    // A key that divides 8 repeats within a word, and the phase is the same at every word: packs
    // unscramble megabytes this way, a word at a time.
    if (8 % keyLength == 0 && n >= 16)
    {
        uint8 pattern[8];
        for (uint32 j = 0; j < 8; ++j)
            pattern[j] = key[(k + j) % keyLength];
        // Copying through memcpy needs no alignment and keeps the key in memory order on either
        // endianness.
        uint64 mask;
        std::memcpy(&mask, pattern, 8);
        for (; i + 8 <= n; i += 8)
        {
            uint64 word;
            std::memcpy(&word, bytes + i, 8);
            word ^= mask;
            std::memcpy(bytes + i, &word, 8);
        }
    }
    // Handles the tail, or everything when the word path was not taken. `k` is still right because
    // each word used a whole number of keys.
    for (; i < n; ++i)
    {
        bytes[i] ^= key[k];
        if (++k == keyLength)
            k = 0;
    }
}
}
