#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/HashIndex.h"

#include <type_traits>

namespace Quorin::EngineCore
{
// Keys are compared through an order policy: `Compare(a, b)` returns <0, 0 or >0. Tables without an
// order (`Unordered`) search linearly and append; ordered ones keep the keys sorted and search by halving,
// or, when the order also hashes keys (`Hash(key)`), through a side index of the hashes.
struct Unordered;

// A map held as parallel key and value arrays: entry i is (key i, value i).
template <typename K, typename V, uint8 Tag = 0, typename Order = Unordered>
class HashTable
{
    static constexpr bool kOrdered = !std::is_same_v<Order, Unordered>;
    static constexpr bool kIndexed = requires(const K& key) { Order::Hash(key); };
    struct NoIndex
    {
    };

public:
    [[nodiscard]] uint32 GetCount() const { return aKeys.GetCount(); }
    [[nodiscard]] const K& GetKeyAt(uint32 index) const { return aKeys[index]; }
    [[nodiscard]] V& GetAt(uint32 index) { return aValues[index]; }
    [[nodiscard]] const V& GetAt(uint32 index) const { return aValues[index]; }
    [[nodiscard]] const Array<K, Tag>& GetKeys() const { return aKeys; }
    [[nodiscard]] const Array<V, Tag>& GetValues() const { return aValues; }

    // False, with nothing changed, when the key is present.
    bool Add(const K& key, const V& value) { return Insert(key, &value); }
    // As `Add`, with a default value.
    bool AddEmpty(const K& key) { return Insert(key, nullptr); }

    bool Remove(const K& key)
    {
        uint32 index;
        if (!SearchIndex(key, index))
            return false;
        RemoveAt(index);
        return true;
    }

    void RemoveAt(uint32 index)
    {
        if (index >= aKeys.GetCount())
            return;
        if constexpr (kIndexed)
        {
            if (index + 1 == aKeys.GetCount())
                oIndex.RemoveLast(Order::Hash(aKeys[index]), index);
            else
                oIndex.Invalidate();
        }
        aKeys.RemoveAt(index);
        aValues.RemoveAt(index);
    }

    // For keys that number the items of a list, when item `key` leaves it: its entry goes and every
    // greater key takes one less, so the entries follow their items. The order stays as it was.
    void RemoveAndRenumber(const K& key)
        requires(kOrdered && std::is_integral_v<K>)
    {
        uint32 index = LowerBound(key, 0, aKeys.GetCount());
        if (index < aKeys.GetCount() && aKeys[index] == key)
            RemoveAt(index);
        for (uint32 i = index; i < aKeys.GetCount(); ++i)
            --aKeys[i];
        if constexpr (kIndexed)
            if (index < aKeys.GetCount())
                oIndex.Invalidate();
    }

    // Room for `capacity` entries, the key and the value storage each grown in one step, for a caller
    // that knows how many adds follow. False when memory runs out; the adds then grow as they go.
    bool Reserve(uint64 capacity) { return aKeys.Reserve(capacity) && aValues.Reserve(capacity); }

    void RemoveAll(bool freeMemory = true)
    {
        aKeys.RemoveAll(freeMemory, true);
        aValues.RemoveAll(freeMemory, true);
        if constexpr (kIndexed)
            oIndex.Clear();
    }

    bool Copy(const HashTable& other)
    {
        const bool copied = aKeys.Copy(other.aKeys) && aValues.Copy(other.aValues);
        BuildIndex();
        return copied;
    }

    [[nodiscard]] bool SearchIndex(const K& key, uint32& index) const
    {
        const uint32 count = aKeys.GetCount();
        if constexpr (!kOrdered)
        {
            for (uint32 i = 0; i < count; ++i)
                if (KeysEqual(aKeys[i], key))
                {
                    index = i;
                    return true;
                }
            return false;
        }
        else
        {
            if constexpr (kIndexed)
                if (oIndex.IsCurrent())
                {
                    index = oIndex.Find(Order::Hash(key), [&](uint32 at) { return Order::Compare(aKeys[at], key) == 0; });
                    return index != kNotFound;
                }
            const uint32 lo = LowerBound(key, 0, count);
            if (lo < count && Order::Compare(aKeys[lo], key) == 0)
            {
                index = lo;
                return true;
            }
            return false;
        }
    }

    // False when the key is present; otherwise true with the index at which it keeps the order.
    [[nodiscard]] bool SearchInsertionIndex(const K& key, uint32& index) const
    {
        const uint32 count = aKeys.GetCount();
        if constexpr (!kOrdered)
        {
            index = count;
            uint32 found;
            return !SearchIndex(key, found);
        }
        else
        {
            // Keys built in order append without a search.
            if (count == 0 || Order::Compare(aKeys[count - 1], key) < 0)
            {
                index = count;
                return true;
            }
            if (Order::Compare(key, aKeys[0]) < 0)
            {
                index = 0;
                return true;
            }
            index = LowerBound(key, 0, count);
            return Order::Compare(aKeys[index], key) != 0;
        }
    }

    // A lookup through a table the caller may change may also build its index (see `HashIndex::IsDue`).
    [[nodiscard]] V* Get(const K& key)
    {
        if constexpr (kIndexed)
            if (oIndex.IsDue(aKeys.GetCount()))
                BuildIndex();
        uint32 index;
        return SearchIndex(key, index) ? &aValues[index] : nullptr;
    }
    [[nodiscard]] const V* Get(const K& key) const
    {
        uint32 index;
        return SearchIndex(key, index) ? &aValues[index] : nullptr;
    }
    [[nodiscard]] bool Contains(const K& key) const
    {
        uint32 index;
        return SearchIndex(key, index);
    }

private:
    bool Insert(const K& key, const V* value)
    {
        uint32 index;
        if (!SearchInsertionIndex(key, index) || !aKeys.InsertAt(index, key))
            return false;
        // A key or value whose copy was refused would leave an entry that lies (an empty name).
        if (!IsWholeCopy(aKeys[index], key) || !(value ? aValues.InsertAt(index, *value) : aValues.InsertEmptyAt(index)))
        {
            aKeys.RemoveAt(index);
            return false;
        }
        if (value && !IsWholeCopy(aValues[index], *value))
        {
            aKeys.RemoveAt(index);
            aValues.RemoveAt(index);
            return false;
        }
        if constexpr (kIndexed)
        {
            if (index + 1 < aKeys.GetCount())
                oIndex.Invalidate();
            else if (!oIndex.Append(Order::Hash(key), index))
                BuildIndex();
        }
        return true;
    }

    void BuildIndex()
    {
        if constexpr (kIndexed)
            oIndex.Build(aKeys.GetCount(), [this](uint32 at) { return Order::Hash(aKeys[at]); });
    }

    // First index in [lo, hi) whose key is not below `key`.
    [[nodiscard]] uint32 LowerBound(const K& key, uint32 lo, uint32 hi) const
    {
        while (lo < hi)
        {
            const uint32 mid = lo + (hi - lo) / 2;
            if (Order::Compare(aKeys[mid], key) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }

    [[nodiscard]] static bool KeysEqual(const K& a, const K& b)
    {
        if constexpr (requires { K::Equal(a, b); })
            return K::Equal(a, b);
        else
            return a == b;
    }

    Array<K, Tag> aKeys;
    Array<V, Tag> aValues;
    [[no_unique_address]] std::conditional_t<kIndexed, HashIndex<Tag>, NoIndex> oIndex;
};

template <typename K>
struct ValueOrder
{
    [[nodiscard]] static int Compare(const K& a, const K& b) { return a < b ? -1 : (b < a ? 1 : 0); }
};

// Four 32-bit words, lowest first; ordered from word 3 down.
struct uint128
{
    uint32 aWords[4] = {};

    friend bool operator==(const uint128&, const uint128&) = default;
    friend bool operator<(const uint128& a, const uint128& b)
    {
        for (int i = 3; i >= 0; --i)
            if (a.aWords[i] != b.aWords[i])
                return a.aWords[i] < b.aWords[i];
        return false;
    }
};

// The same order with a hash, for tables looked up far more often than they change: a lookup probes
// a slot or two of a side index instead of halving with branches nothing predicts.
struct IndexedIntegerOrder : ValueOrder<uint32>
{
    // Multiplicative hashing: consecutive IDs spread over the index's low bits.
    [[nodiscard]] static uint32 Hash(uint32 key) { return uint32((uint64(key) * 0x9E3779B97F4A7C15ull) >> 32); }
};

template <typename V, uint8 Tag = 0>
using IntegerHashTable = HashTable<uint32, V, Tag, ValueOrder<uint32>>;
template <typename V, uint8 Tag = 0>
using IndexedIntegerHashTable = HashTable<uint32, V, Tag, IndexedIntegerOrder>;
template <typename V, uint8 Tag = 0>
using IntegerHashTable64 = HashTable<uint64, V, Tag, ValueOrder<uint64>>;
template <typename V, uint8 Tag = 0>
using IntegerHashTable128 = HashTable<uint128, V, Tag, ValueOrder<uint128>>;
template <typename V, uint8 Tag = 0>
using PointerHashTable = HashTable<const void*, V, Tag, ValueOrder<const void*>>;
}
