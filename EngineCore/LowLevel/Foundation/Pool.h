#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"

namespace Quorin::EngineCore
{
// A fixed set of items built once, handed out and taken back through used and free lists. Items never move.
template <typename T, uint8 Tag = 0>
class Pool
{
    struct Item
    {
        Item* pNext;
        Item* pPrevious;
        T oValue;
    };

public:
    Pool() = default;
    explicit Pool(uint32 capacity) { Create(capacity); }
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
    ~Pool() { Destroy(); }

    // Builds every item and links them all into the free list in address order.
    bool Create(uint32 capacity)
    {
        Destroy();
        pItems = static_cast<Item*>(ContainerBlock::Allocate(capacity, sizeof(Item), Tag, "EngineCore/LowLevel/Foundation/Pool", 75));
        if (!pItems)
            return false;
        for (uint32 i = 0; i < capacity; ++i)
        {
            Item* item = &pItems[i];
            new (&item->oValue) T();
            item->pNext = i + 1 < capacity ? &pItems[i + 1] : nullptr;
            item->pPrevious = i > 0 ? &pItems[i - 1] : nullptr;
        }
        pFreeHead = capacity ? pItems : nullptr;
        iCapacity = capacity;
        return true;
    }

    // The first free item, or null when none is left.
    T* Take()
    {
        Item* item = pFreeHead;
        if (!item)
            return nullptr;
        Unlink(pFreeHead, item);
        PushFront(pUsedHead, item);
        ++iUsedCount;
        return &item->oValue;
    }

    void Return(T* value)
    {
        Item* item = ItemOf(value);
        Unlink(pUsedHead, item);
        PushFront(pFreeHead, item);
        --iUsedCount;
    }

    bool Contains(const void* address) const
    {
        const char* begin = reinterpret_cast<const char*>(pItems);
        const char* at = static_cast<const char*>(address);
        return pItems && at >= begin && at < begin + iCapacity * sizeof(Item);
    }

    const void* GetStorageBegin() const { return pItems; }
    const void* GetStorageEnd() const { return pItems + iCapacity; }
    // From the most recently taken to the oldest.
    template <typename F>
    void ForEachUsed(F&& f) const
    {
        for (const Item* item = pUsedHead; item; item = item->pNext)
            f(item->oValue);
    }

    bool HasFreeItems() const { return pFreeHead != nullptr; }
    uint32 GetCapacity() const { return iCapacity; }
    uint32 GetUsedCount() const { return iUsedCount; }

private:
    // By position in the block: values of any layout (polymorphic ones too) sit inside their item.
    Item* ItemOf(T* value) const { return pItems + (reinterpret_cast<char*>(value) - reinterpret_cast<char*>(pItems)) / sizeof(Item); }

    static void Unlink(Item*& head, Item* item)
    {
        if (item->pPrevious)
            item->pPrevious->pNext = item->pNext;
        else
            head = item->pNext;
        if (item->pNext)
            item->pNext->pPrevious = item->pPrevious;
    }

    static void PushFront(Item*& head, Item* item)
    {
        item->pPrevious = nullptr;
        item->pNext = head;
        if (head)
            head->pPrevious = item;
        head = item;
    }

    void Destroy()
    {
        if (!pItems)
            return;
        for (uint32 i = 0; i < iCapacity; ++i)
            pItems[i].oValue.~T();
        ContainerBlock::Free(pItems, sizeof(Item), Tag);
        pItems = nullptr;
        pUsedHead = pFreeHead = nullptr;
        iCapacity = iUsedCount = 0;
    }

    Item* pItems = nullptr;
    Item* pUsedHead = nullptr;
    Item* pFreeHead = nullptr;
    uint32 iCapacity = 0;
    uint32 iUsedCount = 0;
};
}
