#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"

#include <bit>
#include <type_traits>

namespace Quorin::EngineCore
{
// A fixed set of items in one block, handed out and taken back through used and free lists. Items
// never move. An item is built when it is first taken: a large pool costs its block and no more
// until it is used, and hands out its items in address order all the same. A pool that keeps no used
// list leaves a taken item's links (the 16 bytes in front of its value) to its user. A pool of plain
// bytes may give the system back its pages that hold only free items while others live.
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
        if (!item && (aGivenPages[0] | aGivenPages[1]))
            item = TakeBackPage();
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
        ++iReturnedSinceGiveBack;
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

    // Gives the system back every whole page of the block that holds only free items, and returns how
    // many it gave. Their items leave the free list; once the others are taken, a page is taken back at a
    // time and its items, read as zero, serve again. Costs a walk of the free list: for a pool whose
    // used items went few.
    uint32 GiveBackFreePages()
        requires std::is_trivially_destructible_v<T> && std::is_trivially_default_constructible_v<T>;
    // Items returned since the pages were last given back (or since the pool was made).
    [[nodiscard]] uint32 GetReturnedSinceGiveBack() const { return iReturnedSinceGiveBack; }
    // The pages given back and not yet taken back.
    [[nodiscard]] uint32 GetGivenPageCount() const { return uint32(std::popcount(aGivenPages[0]) + std::popcount(aGivenPages[1])); }

    [[nodiscard]] bool HasFreeItems() const { return pFreeHead != nullptr || iBuiltCount < iCapacity || (aGivenPages[0] | aGivenPages[1]); }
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

    // The whole pages inside the block, by number, the first at `first`; past kMaxGivenPages none is given.
    static constexpr uint32 kMaxGivenPages = 128;
    // Pools with more items are never walked for free pages: their marks live on the stack.
    static constexpr uint32 kMaxPagedItems = 8192;
    void GetWholePages(uintptr_t& first, uint32& count) const
    {
        const uintptr_t page = Memory::GetPageSize();
        const uintptr_t begin = reinterpret_cast<uintptr_t>(pItems);
        first = (begin + page - 1) / page;
        const uintptr_t end = (begin + uintptr_t(iCapacity) * sizeof(Item)) / page;
        count = end > first ? uint32(end - first < kMaxGivenPages ? end - first : kMaxGivenPages) : 0;
    }
    [[nodiscard]] bool IsGiven(uintptr_t first, uintptr_t page) const
    {
        return page >= first && page - first < kMaxGivenPages && (aGivenPages[(page - first) / 64] >> ((page - first) % 64) & 1);
    }
    // The items on page `first + index`, from `begin` to `last`.
    void GetItemsOn(uintptr_t first, uint32 index, uint32& begin, uint32& last) const
    {
        const uintptr_t page = Memory::GetPageSize();
        const uintptr_t at = (first + index) * page - reinterpret_cast<uintptr_t>(pItems);
        begin = uint32(at / sizeof(Item));
        last = uint32((at + page - 1) / sizeof(Item));
    }
    // Whether item `index` lies on a given page other than `page` too.
    [[nodiscard]] bool IsOnOtherGivenPage(uintptr_t first, uint32 index, uintptr_t page) const
    {
        const uintptr_t pageSize = Memory::GetPageSize();
        const uintptr_t begin = reinterpret_cast<uintptr_t>(pItems + index);
        for (uintptr_t at = begin / pageSize; at <= (begin + sizeof(Item) - 1) / pageSize; ++at)
            if (at != page && IsGiven(first, at))
                return true;
        return false;
    }
    [[gnu::noinline]] Item* TakeBackPage();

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
        aGivenPages[0] = aGivenPages[1] = 0;
        iReturnedSinceGiveBack = 0;
    }

    Item* pItems = nullptr;
    Item* pUsedHead = nullptr;
    Item* pFreeHead = nullptr;
    uint32 iCapacity = 0;
    uint32 iUsedCount = 0;
    // Items [0, iBuiltCount) are built; the free list holds only built ones.
    uint32 iBuiltCount = 0;
    // Whole pages given back, by number from the block's first: their items are in no list, all free.
    uint64 aGivenPages[2] = {};
    uint32 iReturnedSinceGiveBack = 0;
};

template <typename T, uint8 Tag, bool KeepsUsedList>
uint32 Pool<T, Tag, KeepsUsedList>::GiveBackFreePages()
    requires std::is_trivially_destructible_v<T> && std::is_trivially_default_constructible_v<T>
{
    static_assert(kMaxGivenPages == 8 * sizeof aGivenPages);
    iReturnedSinceGiveBack = 0;
    uintptr_t first;
    uint32 count;
    GetWholePages(first, count);
    if (!count || iCapacity > kMaxPagedItems || sizeof(Item) > Memory::GetPageSize())
        return 0;
    // Free items: those in the free list and those never built.
    uint64 isFree[kMaxPagedItems / 64] = {};
    for (const Item* item = pFreeHead; item; item = item->pNext)
        isFree[(item - pItems) / 64] |= uint64(1) << ((item - pItems) % 64);
    for (uint32 i = iBuiltCount; i < iCapacity; ++i)
        isFree[i / 64] |= uint64(1) << (i % 64);
    // And those on pages given before, which are in no list.
    for (uint32 index = 0; index < count; ++index)
        if (IsGiven(first, first + index))
        {
            uint32 begin, last;
            GetItemsOn(first, index, begin, last);
            for (uint32 i = begin; i <= last; ++i)
                isFree[i / 64] |= uint64(1) << (i % 64);
        }
    uint64 given[2] = {};
    for (uint32 index = 0; index < count; ++index)
    {
        if (IsGiven(first, first + index))
            continue;
        uint32 begin, last;
        GetItemsOn(first, index, begin, last);
        bool allFree = true;
        for (uint32 i = begin; i <= last && allFree; ++i)
            allFree = isFree[i / 64] >> (i % 64) & 1;
        if (!allFree)
            continue;
        // Marked first: an item on this page and the next leaves the list once, here.
        aGivenPages[index / 64] |= uint64(1) << (index % 64);
        given[index / 64] |= uint64(1) << (index % 64);
        for (uint32 i = begin; i <= last; ++i)
            if (i < iBuiltCount && !IsOnOtherGivenPage(first, i, first + index))
                Unlink(pFreeHead, &pItems[i]);
    }
    // Out of the list before the pages go: their links read as zero afterwards.
    const uintptr_t page = Memory::GetPageSize();
    uint32 pages = 0;
    for (uint32 index = 0; index < count;)
    {
        uint32 end = index;
        while (end < count && (given[end / 64] >> (end % 64) & 1))
            ++end;
        if (end > index)
            Memory::GiveBackPages(reinterpret_cast<void*>((first + index) * page), (end - index) * page);
        pages += end - index;
        index = end + 1;
    }
    return pages;
}

template <typename T, uint8 Tag, bool KeepsUsedList>
typename Pool<T, Tag, KeepsUsedList>::Item* Pool<T, Tag, KeepsUsedList>::TakeBackPage()
{
    uintptr_t first;
    uint32 count;
    GetWholePages(first, count);
    while (!pFreeHead && (aGivenPages[0] | aGivenPages[1]))
    {
        const uint32 word = aGivenPages[0] ? 0 : 1;
        const uint32 index = word * 64 + uint32(std::countr_zero(aGivenPages[word]));
        aGivenPages[word] &= aGivenPages[word] - 1;
        uint32 begin, last;
        GetItemsOn(first, index, begin, last);
        // Items never built stay for `Take` to build in order; one on a page still given waits for it.
        for (uint32 i = begin; i <= last && i < iBuiltCount; ++i)
            if (!IsOnOtherGivenPage(first, i, first + index))
                PushFront(pFreeHead, &pItems[i]);
    }
    return pFreeHead;
}
}
