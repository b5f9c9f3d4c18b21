/*
 * Keeps elements first in, first out in raw storage from ContainerBlock, constructing each in
 * place on Push and destroying it on Pop or Clear. Both ends follow from iHead and iCount, so a
 * push moves only the count while a pop moves both. Nothing can be pushed until SetCapacity has
 * succeeded with a non-zero capacity.
 */
#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"

namespace Quorin::EngineCore
{
// A fixed-capacity ring: element k (0 the oldest) lives in slot (head + k) mod capacity.
template <typename T, uint8 Tag = 0>
class Queue
{
public:
    Queue() = default;
    explicit Queue(uint32 capacity) { SetCapacity(capacity); }
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;
    ~Queue() { SetCapacity(0); }

    // Discards the content.
    bool SetCapacity(uint32 capacity)
    {
        // Must run while iCapacity still holds the old size, since Clear finds the elements
        // through the modulo.
        Clear();
        ContainerBlock::Free(pData, sizeof(T), Tag);
        pData = nullptr;
        // With the capacity at 0 first, a failed allocation leaves a queue that refuses pushes.
        iCapacity = 0;
        if (capacity == 0)
            return true;
        pData = static_cast<T*>(ContainerBlock::Allocate(capacity, sizeof(T), Tag, "EngineCore/LowLevel/Foundation/Queue", 85));
        if (!pData)
            return false;
        iCapacity = capacity;
        return true;
    }

    // A full queue drops the item and answers false.
    bool Push(const T& item)
    {
        if (iCount == iCapacity)
            return false;
        // With capacity 4, head 3 and count 2, the item goes to slot (3 + 2) % 4 = 1.
        new (&pData[(iHead + iCount) % iCapacity]) T(item);
        ++iCount;
        return true;
    }

    // Takes the oldest element; false when empty.
    bool Pop(T& item)
    {
        if (iCount == 0)
            return false;
        T& oldest = pData[iHead];
        item = oldest;
        oldest.~T();
        iHead = (iHead + 1) % iCapacity;
        --iCount;
        return true;
    }

    void Clear()
    {
        for (uint32 k = 0; k < iCount; ++k)
            (*this)[k].~T();
        iCount = iHead = 0;
    }

    // k is not checked and has to be below iCount.
    T& operator[](uint32 k) { return pData[(iHead + k) % iCapacity]; }
    const T& operator[](uint32 k) const { return pData[(iHead + k) % iCapacity]; }
    [[nodiscard]] uint32 GetCount() const { return iCount; }
    [[nodiscard]] uint32 GetCapacity() const { return iCapacity; }
    [[nodiscard]] uint32 GetHead() const { return iHead; }
    [[nodiscard]] bool IsFull() const { return iCount == iCapacity; }
    [[nodiscard]] bool IsEmpty() const { return iCount == 0; }

private:
    T* pData = nullptr;
    uint32 iCount = 0;
    uint32 iCapacity = 0;
    uint32 iHead = 0;
};
}
