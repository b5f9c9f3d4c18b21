#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"

namespace Quorin::EngineCore
{
// A fixed set of items in one block, handed out and taken back through used and free lists. Items
// never move. An item is built when it is first taken: a large pool costs its block and no more
// until it is used, and hands out its items in address order all the same. A pool that keeps no used
// list leaves a taken item's links (the 16 bytes in front of its value) to its user.
template <typename T, uint8 Tag = 0, bool KeepsUsedList = true>
class Pool
{
    struct Item
    {
        Item* pNext;
        Item* pPrevious;
        T oValue;
    };

public:
    // What each item takes beside its value: its links.
    static constexpr size_t kItemOverhead = sizeof(Item) - sizeof(T);

    Pool() = default;
    explicit Pool(uint32 capacity) { Create(capacity); }
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
    ~Pool() { Destroy(); }

    bool Create(uint32 capacity)
    {
        Destroy();
        pItems = static_cast<Item*>(ContainerBlock::Allocate(capacity, sizeof(Item), Tag, "EngineCore/LowLevel/Foundation/Pool", 75));
        if (!pItems)
            return false;
        iCapacity = capacity;
        return true;
    }

    // The most recently returned item, else the first never taken; null when none is left.
    T* Take()
    {
        Item* item = pFreeHead;
        if (item)
            Unlink(pFreeHead, item);
        else if (iBuiltCount < iCapacity)
        {
            item = &pItems[iBuiltCount++];
            new (&item->oValue) T();
        }
        else
            return nullptr;
        if constexpr (KeepsUsedList)
            PushFront(pUsedHead, item);
        ++iUsedCount;
        return &item->oValue;
    }

    void Return(T* value)
    {
        Item* item = ItemOf(value);
        if constexpr (KeepsUsedList)
            Unlink(pUsedHead, item);
        PushFront(pFreeHead, item);
        --iUsedCount;
    }


    [[nodiscard]] bool Contains(const void* address) const
    {
        const char* begin = reinterpret_cast<const char*>(pItems);
        const char* at = static_cast<const char*>(address);
        return pItems && at >= begin && at < begin + iCapacity * sizeof(Item);
    }

    [[nodiscard]] const void* GetStorageBegin() const { return pItems; }
    [[nodiscard]] const void* GetStorageEnd() const { return pItems + iCapacity; }
    // From the most recently taken to the oldest.
    template <typename F>
    void ForEachUsed(F&& f) const
        requires KeepsUsedList
    {
        for (const Item* item = pUsedHead; item; item = item->pNext)
            f(item->oValue);
    }

    [[nodiscard]] bool HasFreeItems() const { return pFreeHead != nullptr || iBuiltCount < iCapacity; }
    [[nodiscard]] uint32 GetCapacity() const { return iCapacity; }
    [[nodiscard]] uint32 GetUsedCount() const { return iUsedCount; }

private:
    // By position in the block: values of any layout (polymorphic ones too) sit inside their item.
    [[nodiscard]] Item* ItemOf(T* value) const { return pItems + (reinterpret_cast<char*>(value) - reinterpret_cast<char*>(pItems)) / sizeof(Item); }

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
        for (uint32 i = 0; i < iBuiltCount; ++i)
            pItems[i].oValue.~T();
        ContainerBlock::Free(pItems, sizeof(Item), Tag);
        pItems = nullptr;
        pUsedHead = pFreeHead = nullptr;
        iCapacity = iUsedCount = iBuiltCount = 0;
    }

    Item* pItems = nullptr;
    Item* pUsedHead = nullptr;
    Item* pFreeHead = nullptr;
    uint32 iCapacity = 0;
    uint32 iUsedCount = 0;
    // Items [0, iBuiltCount) are built; the free list holds only built ones.
    uint32 iBuiltCount = 0;
};
}
