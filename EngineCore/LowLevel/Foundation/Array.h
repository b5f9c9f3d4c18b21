#pragma once

#include "EngineCore/LowLevel/Foundation/Memory.h"

#include <cstring>
#include <new>

namespace Quorin::EngineCore
{
// Storage blocks of the containers: a 16-byte header whose last word holds the slot count, then the
// data, 16-byte aligned, so a block is freed with its exact size. The word before it tells a lent block
// (see `Lend`) from one the allocator gave.
namespace ContainerBlock
{
inline constexpr uint32 kHeaderSize = 16;

inline uint32& Capacity(void* data) { return *reinterpret_cast<uint32*>(static_cast<char*>(data) - 4); }
// The word at -8 is left to the users of the blocks (Buffer keeps its tag there).
inline uint32& Lent(void* data) { return *reinterpret_cast<uint32*>(static_cast<char*>(data) - 12); }

// Lays a block of `capacity` slots out in `storage` (16-byte aligned, kHeaderSize plus the slots' bytes)
// that its owner keeps for as long as the container uses it: the container never frees it, and moves
// out of it when it must grow or shrink.
inline void* Lend(void* storage, uint32 capacity)
{
    void* data = static_cast<char*>(storage) + kHeaderSize;
    Capacity(data) = capacity;
    Lent(data) = 1;
    return data;
}

// The block of `capacity` slots; false when its size is past what the allocator describes.
[[nodiscard]] inline bool GetSize(uint64 capacity, uint32 elementSize, uint32& size) { return Memory::GetBlockSize(capacity, elementSize, kHeaderSize, size); }

inline void* Allocate(uint32 capacity, uint32 elementSize, uint8 tag, const char* file, uint32 line)
{
    uint32 size;
    char* block = GetSize(capacity, elementSize, size) ? static_cast<char*>(Memory::Allocate(size, tag, file, line)) : nullptr;
    if (!block)
        return nullptr;
    void* data = block + kHeaderSize;
    Capacity(data) = capacity;
    Lent(data) = 0;
    return data;
}

// Keeps the first `capacity` slots' bytes; null on failure with the old block untouched.
inline void* Reallocate(void* data, uint32 capacity, uint32 elementSize, uint8 tag, const char* file, uint32 line)
{
    if (!data)
        return Allocate(capacity, elementSize, tag, file, line);
    if (Lent(data))
    {
        void* moved = Allocate(capacity, elementSize, tag, file, line);
        if (moved)
            std::memcpy(moved, data, size_t(capacity < Capacity(data) ? capacity : Capacity(data)) * elementSize);
        return moved;
    }
    uint32 oldSize = 0;
    uint32 newSize;
    // The old capacity was allocated, so its size fits.
    (void)GetSize(Capacity(data), elementSize, oldSize);
    if (!GetSize(capacity, elementSize, newSize))
        return nullptr;
    char* block = static_cast<char*>(Memory::Reallocate(static_cast<char*>(data) - kHeaderSize, oldSize, newSize, tag, file, line));
    if (!block)
        return nullptr;
    data = block + kHeaderSize;
    Capacity(data) = capacity;
    return data;
}

inline void Free(void* data, uint32 elementSize, uint8 tag)
{
    uint32 size = 0;
    if (data && !Lent(data) && GetSize(Capacity(data), elementSize, size))
        Memory::Free(static_cast<char*>(data) - kHeaderSize, size, tag);
}
}

// Whether `copy`, just made of `original`, is whole: a type whose copy may be refused (a text past a
// script's memory limit stays empty) says so with an overload beside it, found by its namespace.
template <typename T>
constexpr bool IsWholeCopy(const T&, const T&)
{
    return true;
}

// A growable vector. Elements move bitwise when storage grows or when elements are inserted and removed.
template <typename T, uint8 Tag = 0>
class Array
{
public:
    // Indices stay below `kNotFound`.
    static constexpr uint64 kMaxCount = kNotFound;

    Array() = default;
    Array(const Array& other) { Copy(other); }
    Array& operator=(const Array& other)
    {
        if (this != &other)
            Copy(other);
        return *this;
    }
    ~Array() { RemoveAll(true, true); }

    [[nodiscard]] uint32 GetCount() const { return iCount; }
    [[nodiscard]] uint32 GetCapacity() const { return iCapacity; }
    [[nodiscard]] T* GetData() { return pData; }
    [[nodiscard]] const T* GetData() const { return pData; }
    T& operator[](uint32 index) { return pData[index]; }
    const T& operator[](uint32 index) const { return pData[index]; }
    [[nodiscard]] T& GetLast() { return pData[iCount - 1]; }
    T* begin() { return pData; }
    T* end() { return pData + iCount; }
    [[nodiscard]] const T* begin() const { return pData; }
    [[nodiscard]] const T* end() const { return pData + iCount; }

    // Grows the capacity by `extra`, or by the growth rule when `extra` is 0: 0 becomes 4, below 1024
    // it doubles, from 1024 on it grows by 1024.
    bool Grow(uint32 extra = 0)
    {
        if (extra == 0)
            extra = iCapacity == 0 ? 4 : (iCapacity < 1024 ? iCapacity : 1024);
        return Reserve(uint64(iCapacity) + extra);
    }

    void FreeExtra()
    {
        if (iCapacity == iCount)
            return;
        if (iCount == 0)
        {
            ContainerBlock::Free(pData, sizeof(T), Tag);
            pData = nullptr;
            iCapacity = 0;
            return;
        }
        Reallocate(iCount);
    }

    // Returns the new element's index, or kNotFound when growth failed.
    uint32 Add(const T& item)
    {
        if (iCount == iCapacity && !Grow())
            return kNotFound;
        new (&pData[iCount]) T(item);
        return iCount++;
    }

    uint32 AddEmpty(uint32 n = 1, bool construct = true)
    {
        if (!Reserve(uint64(iCount) + n))
            return kNotFound;
        if (construct)
            for (uint32 i = 0; i < n; ++i)
                new (&pData[iCount + i]) T();
        const uint32 first = iCount;
        iCount += n;
        return first;
    }

    bool InsertAt(uint32 index, const T& item)
    {
        if (!OpenSlot(index))
            return false;
        new (&pData[index]) T(item);
        return true;
    }

    bool InsertEmptyAt(uint32 index)
    {
        if (!OpenSlot(index))
            return false;
        new (&pData[index]) T();
        return true;
    }

    void RemoveAt(uint32 index, uint32 n = 1)
    {
        if (n == 0 || index >= iCount || n > iCount - index)
            return;
        for (uint32 i = 0; i < n; ++i)
            pData[index + i].~T();
        // Removing from the end, as stacks do, moves nothing.
        if (iCount - index - n)
            std::memmove(static_cast<void*>(pData + index), pData + index + n, (iCount - index - n) * sizeof(T));
        iCount -= n;
    }

    void RemoveLast() { RemoveAt(iCount - 1); }

    void RemoveAll(bool freeMemory = true, bool destroy = true)
    {
        if (destroy)
            for (uint32 i = 0; i < iCount; ++i)
                pData[i].~T();
        iCount = 0;
        if (freeMemory)
            FreeExtra();
    }

    bool Copy(const Array& other)
    {
        RemoveAll(false, true);
        return Append(other);
    }

    bool Append(const Array& other)
    {
        if (!Reserve(uint64(iCount) + other.iCount))
            return false;
        for (uint32 i = 0; i < other.iCount; ++i)
            new (&pData[iCount + i]) T(other.pData[i]);
        iCount += other.iCount;
        return true;
    }

    // Takes a block from `ContainerBlock::Lend` in place of this array's, which must be empty.
    void UseLentBlock(void* data)
    {
        RemoveAll(true, true);
        pData = static_cast<T*>(data);
        iCapacity = ContainerBlock::Capacity(data);
    }

    // Makes room for `capacity` elements in one step; a count past 32 bits, or a block past what the
    // allocator describes, is refused.
    bool Reserve(uint64 capacity) { return capacity <= iCapacity || (capacity <= kMaxCount && Reallocate(uint32(capacity))); }

    [[nodiscard]] uint32 Find(const T& item) const
    {
        for (uint32 i = 0; i < iCount; ++i)
            if (pData[i] == item)
                return i;
        return kNotFound;
    }

private:
    bool Reallocate(uint32 capacity)
    {
        // Elements move bitwise, so the block may move with realloc.
        T* data = static_cast<T*>(ContainerBlock::Reallocate(pData, capacity, sizeof(T), Tag, "EngineCore/LowLevel/Foundation/Array", 29));
        if (!data)
            return false;
        pData = data;
        iCapacity = capacity;
        return true;
    }

    bool OpenSlot(uint32 index)
    {
        if (index > iCount || (iCount == iCapacity && !Grow()))
            return false;
        std::memmove(static_cast<void*>(pData + index + 1), pData + index, (iCount - index) * sizeof(T));
        ++iCount;
        return true;
    }

    T* pData = nullptr;
    uint32 iCount = 0;
    uint32 iCapacity = 0;
};
}
