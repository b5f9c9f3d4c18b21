/*
 * Exercises the containers the engine is built on: growing arrays, key tables, a ring queue, an
 * item pool and a fixed-size string. Cases that must hold for many inputs run from tables of named
 * cases or from templates, which compare the container with a plain reference such as a std::map
 * or a page count worked out by hand. The tests share the per-tag counters and gates of Memory, so
 * they measure against a baseline or under a debug tag of their own, and lift a gate again before
 * moving on. The pool tests also read which memory pages are resident.
 */
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Pool.h"
#include "EngineCore/LowLevel/Foundation/Queue.h"
#include "EngineCore/LowLevel/Foundation/StaticString.h"
#include "EngineCore/LowLevel/Foundation/StringHashTable.h"
#include "EngineCore/LowLevel/Foundation/StringManager.h"
#include "Tests/Support/ResidentPages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
// Capacity starts at 4 and doubles up to 1024, then rises by 1024 a time. The count of 3073 is one
// more than 3072, so the last add forces the step to 4096.
TEST(ArrayTest, GrowthRule)
{
    Array<int, kMemoryTagDebug0> array;
    std::vector<uint32> capacities;
    for (int i = 0; i < 3073; ++i)
    {
        const uint32 before = array.GetCapacity();
        array.Add(i);
        if (array.GetCapacity() != before)
            capacities.push_back(array.GetCapacity());
    }
    const std::vector<uint32> expected = {4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 3072, 4096};
    EXPECT_EQ(capacities, expected);
    // Growth moves the items to larger blocks, so the values are read back to show that none was
    // lost on the way.
    for (int i = 0; i < 3073; ++i)
        ASSERT_EQ(array[i], i);

    Array<int, kMemoryTagDebug0> small;
    // Without an argument Grow takes the usual first step, to 4. With one it adds exactly that
    // many slots: 4 + 10 = 14, not a doubling.
    small.Grow();
    small.Grow(10);
    EXPECT_EQ(small.GetCapacity(), 14u);
}

TEST(ArrayTest, DataIsAlignedAndMemoryIsCountedUnderItsTag)
{
    // The baseline is taken before the inner scope opens. The array's destructor runs at the
    // scope's end, so the last check sees whether the block was taken off the same tag it was
    // counted under.
    const uint32 before = Memory::GetTagMemoryUsed(kMemoryTagDebug0 + 1);
    {
        Array<char, kMemoryTagDebug0 + 1> array;
        array.Add('a');
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(array.GetData()) % 16, 0u);
        EXPECT_GT(Memory::GetTagMemoryUsed(kMemoryTagDebug0 + 1), before);
    }
    EXPECT_EQ(Memory::GetTagMemoryUsed(kMemoryTagDebug0 + 1), before);
}

TEST(ArrayTest, InsertRemoveAndFreeExtra)
{
    Array<String> array;
    for (const char* text : {"a", "c", "e"})
        array.Add(String(text));
    // The inserts turn a c e into a b c e, then a b c d e. Index 5 equals the count at that point
    // and is accepted as an append, while index 9 lies past the count of 6 and is refused.
    EXPECT_TRUE(array.InsertAt(1, String("b")));
    EXPECT_TRUE(array.InsertAt(3, String("d")));
    EXPECT_TRUE(array.InsertAt(5, String("f")));
    EXPECT_FALSE(array.InsertAt(9, String("z")));
    ASSERT_EQ(array.GetCount(), 6u);
    for (uint32 i = 0; i < 6; ++i)
        EXPECT_EQ(array[i], String().Format("%c", 'a' + i));

    // Takes out two items from index 1, b and c, which leaves a d e f.
    array.RemoveAt(1, 2);
    ASSERT_EQ(array.GetCount(), 4u);
    EXPECT_EQ(array[1], "d");
    // Index 3 is valid, but 3 + 5 passes the count of 4. The range is refused whole rather than
    // cut to the one item that is there.
    array.RemoveAt(3, 5); // past the end: nothing
    EXPECT_EQ(array.GetCount(), 4u);

    Array<String> copy;
    copy.Add(String("old"));
    // Copy replaces what the target held, so "old" is gone. Append then adds the four items again,
    // and index 4 is the first of the second set.
    copy.Copy(array);
    copy.Append(array);
    EXPECT_EQ(copy.GetCount(), 8u);
    EXPECT_EQ(copy[4], "a");

    // FreeExtra cuts the capacity down to the count. RemoveAll(false) empties the array but keeps
    // its block, and a second FreeExtra on the empty array gives up the block itself, leaving a
    // null data pointer.
    array.FreeExtra();
    EXPECT_EQ(array.GetCapacity(), 4u);
    array.RemoveAll(false);
    EXPECT_EQ(array.GetCapacity(), 4u);
    array.FreeExtra();
    EXPECT_EQ(array.GetData(), nullptr);
    EXPECT_EQ(array.GetCapacity(), 0u);

    // AddEmpty returns the index of the first slot it added, here 0 because the array was empty.
    const uint32 first = array.AddEmpty(3, true);
    EXPECT_EQ(first, 0u);
    EXPECT_TRUE(array[2].IsEmpty());
}

// Sizes made of a count are summed in 64 bits: about 107 million 40-byte slots pass 32 bits by a
// few bytes, and a count past 32 bits cannot be held at all. Each is refused with nothing changed.
struct Record40
{
    uint8 aBytes[40];
};
// The slots alone take 107374182 * 40 = 4294967280 bytes, 16 short of 2^32. It is what gets added
// on top of them that carries the sum past 32 bits.
constexpr uint32 kSlotsPast32Bits = 107374182;

// One request that must be refused. The function builds its own container, so cases don't affect
// one another, and returns true when the call failed and the container is as it was before.
struct HugeSizeCase
{
    const char* pName;
    std::function<bool()> fRefused;
};

const HugeSizeCase kHugeSizeCases[] = {
    {"ArrayReserve",
     [] {
         Array<Record40> array;
         return !array.Reserve(kSlotsPast32Bits) && array.GetCapacity() == 0;
     }},
    {"ArrayReserveOfMoreThan32Bits",
     [] {
         Array<uint8> array;
         // Cut to 32 bits this count would be 0, and a request for nothing would look like a
         // success.
         return !array.Reserve(uint64(1) << 32) && array.GetCapacity() == 0;
     }},
    {"ArrayAddEmptyPastTheCount",
     [] {
         Array<uint8> array;
         array.Add(7);
         // One item is there already, and 1 + 0xFFFFFFFF wraps to 0 in 32 bits. The refusal must
         // come back as kNotFound, with the first item still in place.
         return array.AddEmpty(0xFFFFFFFFu, false) == kNotFound && array.GetCount() == 1 && array[0] == 7;
     }},
    {"QueueCapacity",
     [] {
         Queue<Record40> queue;
         return !queue.SetCapacity(kSlotsPast32Bits) && queue.GetCapacity() == 0;
     }},
    {"PoolCapacity",
     [] {
         Pool<Record40> pool;
         return !pool.Create(kSlotsPast32Bits) && pool.Take() == nullptr;
     }},
    {"MemoryArray",
     [] {
         // One slot more than the other cases ask for: 107374183 * 40 = 4294967320, which in 32
         // bits would wrap to a mere 24 bytes.
         Record40* block = Memory::AllocateArray<Record40>(kSlotsPast32Bits + 1, kMemoryTagMisc, __FILE__, __LINE__);
         Memory::FreeArray(block, kSlotsPast32Bits + 1, kMemoryTagMisc);
         return block == nullptr;
     }},
};

TEST(ContainerSizeTest, SizesPastWhatABlockHoldsAreRefused)
{
    for (const HugeSizeCase& test : kHugeSizeCases)
        EXPECT_TRUE(test.fRefused()) << test.pName;
}

// A shorter key comes first whatever its bytes, so "b" stands before "aa". The values 1, 2 and 3
// are given by expected place, which lets the loop check them as i + 1.
TEST(StringHashTableTest, KeysAreOrderedByLengthThenBytes)
{
    StringHashTable<int> table;
    EXPECT_TRUE(table.Add(String("ab"), 3));
    EXPECT_TRUE(table.Add(String("b"), 1));
    EXPECT_TRUE(table.Add(String("aa"), 2));
    // A key already present is refused and keeps its old value: the lookup of "aa" below still
    // finds 2, not 99.
    EXPECT_FALSE(table.Add(String("aa"), 99));
    ASSERT_EQ(table.GetCount(), 3u);
    const char* order[] = {"b", "aa", "ab"};
    for (uint32 i = 0; i < 3; ++i)
    {
        EXPECT_EQ(table.GetKeyAt(i), order[i]);
        EXPECT_EQ(table.GetAt(i), int(i + 1));
        uint32 index;
        EXPECT_TRUE(table.SearchIndex(String(order[i]), index));
        EXPECT_EQ(index, i);
    }
    EXPECT_EQ(*table.Get(String("aa")), 2);
    EXPECT_EQ(table.Get(String("zz")), nullptr);
    EXPECT_EQ(table.Get(String("")), nullptr);

    // The removal closes the gap in keys and values together, so "ab" and its 3 both move from
    // index 2 to index 1.
    EXPECT_TRUE(table.Remove(String("aa")));
    EXPECT_FALSE(table.Remove(String("aa")));
    EXPECT_EQ(table.GetKeyAt(1), "ab");
    EXPECT_EQ(table.GetAt(1), 3);
}

TEST(StringHashTableTest, ManyKeysInAnyOrderAreFoundAndSorted)
{
    StringHashTable<uint32> table;
    // 7919 shares no factor with 1000, so the 500 numbers are all different and none of the adds
    // is a duplicate. They come in a scattered order: 0, 919, 838 and so on.
    for (uint32 i = 0; i < 500; ++i)
        table.Add(String((i * 7919u) % 1000u, 10), i);
    // The bound is written as i + 1 < count because count - 1 would wrap to a huge number on an
    // empty table.
    for (uint32 i = 0; i + 1 < table.GetCount(); ++i)
        EXPECT_LT(StringOrder::Compare(table.GetKeyAt(i), table.GetKeyAt(i + 1)), 0);
    for (uint32 i = 0; i < 500; ++i)
        ASSERT_EQ(*table.Get(String((i * 7919u) % 1000u, 10)), i);

    StringHashTable<uint32> copy;
    copy.Copy(table);
    EXPECT_EQ(copy.GetCount(), table.GetCount());
    EXPECT_EQ(copy.GetKeyAt(17), table.GetKeyAt(17));
}

// Appends keep the hash index current; changes before the end leave it stale until lookups rebuild it.
// Every step is checked against a reference map of key numbers; `key(i)` grows with i.
template <typename Table, typename MakeKey>
void CheckLookupsThroughEveryKindOfChange(MakeKey key)
{
    Table table;
    std::map<uint32, uint32> reference;
    constexpr uint32 kKeys = 400;
    // Finds which key number stands at a table position by trying them all. If none matches it
    // returns kKeys, which the reference never holds, so erasing it does nothing and the next
    // check fails on the count.
    auto numberOf = [&](uint32 index) {
        for (uint32 i = 0; i < kKeys; ++i)
            if (key(i) == table.GetKeyAt(index))
                return i;
        return kKeys;
    };
    // Asks for all 400 key numbers, so keys that must be missing are tested as well as those
    // present. Get, Contains and SearchIndex have to agree with the reference and with one
    // another. A failed ASSERT leaves only this lambda, and the later steps still run.
    auto check = [&](const char* step) {
        ASSERT_EQ(table.GetCount(), reference.size()) << step;
        for (uint32 i = 0; i < kKeys; ++i)
        {
            const auto found = reference.find(i);
            const auto* value = table.Get(key(i));
            // Contains is called through a const reference, so it has to answer on a table it is
            // not allowed to change.
            const Table& constTable = table;
            ASSERT_EQ(value != nullptr, found != reference.end()) << step << " " << i;
            ASSERT_EQ(constTable.Contains(key(i)), found != reference.end()) << step << " " << i;
            if (value)
            {
                EXPECT_EQ(*value, found->second) << step;
                uint32 index;
                ASSERT_TRUE(table.SearchIndex(key(i), index));
                EXPECT_EQ(table.GetKeyAt(index), key(i)) << step;
            }
        }
    };
    // Even numbers in rising order, so each add lands at the end: 100 entries.
    for (uint32 i = 0; i < 200; i += 2)
    {
        table.Add(key(i), i);
        reference[i] = i;
    }
    check("appended");
    // Adds the 34 numbers 1, 7, 13 up to 199. Apart from 199 they fall between keys already there,
    // which makes 134 entries.
    for (uint32 i = 1; i < 200; i += 6)
    {
        table.Add(key(i), i);
        reference[i] = i;
    }
    check("inserted between");
    // Nothing changed since the last check, so this one runs on whatever index that check left
    // behind.
    check("looked up again");
    // The multiples of 10 are even and so all present. Twenty entries go, and 114 stay.
    for (uint32 i = 0; i < 200; i += 10)
    {
        table.Remove(key(i));
        reference.erase(i);
    }
    check("removed between");
    while (table.GetCount() > 20)
    {
        // The key number must be looked up before RemoveAt, since the position no longer exists
        // afterwards.
        reference.erase(numberOf(table.GetCount() - 1));
        table.RemoveAt(table.GetCount() - 1);
    }
    check("removed from the end");
    Table copy;
    copy.Copy(table);
    for (uint32 i = 0; i < kKeys; ++i)
        EXPECT_EQ(copy.Contains(key(i)), table.Contains(key(i)));
    // Copied over a table whose index was current for other keys: its lookups follow the copy.
    Table over;
    // These keys, 200 to 399, share none with the table, which holds numbers below 200. An index
    // kept by mistake would therefore answer wrongly for both sets.
    for (uint32 i = 200; i < kKeys; ++i)
        over.Add(key(i), i);
    // A lookup right before the copy proves that the old index is in working order when Copy
    // replaces the keys under it.
    ASSERT_NE(over.Get(key(kKeys - 1)), nullptr);
    over.Copy(table);
    for (uint32 i = 0; i < kKeys; ++i)
    {
        const auto* value = over.Get(key(i));
        ASSERT_EQ(value != nullptr, table.Contains(key(i))) << "copied over " << i;
        if (value)
        {
            EXPECT_EQ(*value, *table.Get(key(i))) << "copied over " << i;
        }
    }
    table.RemoveAll();
    reference.clear();
    check("emptied");
}

TEST(StringHashTableTest, LookupsStayRightThroughEveryKindOfChange)
{
    // Padding to five digits gives the keys one length, so their order by length and then bytes is
    // the order of the numbers, as the shared check requires.
    CheckLookupsThroughEveryKindOfChange<StringHashTable<uint32>>([](uint32 i) { return String().Format("key_%05u", i); });
}

// Object IDs: runtime ones start high; runs of close keys with jumps between them.
TEST(IndexedIntegerHashTableTest, LookupsStayRightThroughEveryKindOfChange)
{
    // Seven keys lie 5 apart and then comes a jump: i = 6 gives an offset of 30, i = 7 gives 35 +
    // 65536 = 65571. Up to i = 399 the sum stays within 32 bits, so the keys keep rising.
    CheckLookupsThroughEveryKindOfChange<IndexedIntegerHashTable<uint32>>([](uint32 i) { return 0x80000008u + i * 5 + i / 7 * 65536; });
}

// Pairs are added largest first and chosen so that a wrong comparison would leave them in that
// order. Read as signed, 0xFFFFFFFF would be -1 and stand before 1.
TEST(IntegerHashTableTest, UnsignedOrders)
{
    IntegerHashTable<int> table;
    table.Add(0xFFFFFFFFu, 1);
    table.Add(1, 2);
    EXPECT_EQ(table.GetKeyAt(0), 1u);

    IntegerHashTable64<int> wide;
    // The low 32 bits of this key are 0, so a comparison cut to 32 bits would put it first.
    wide.Add(0x100000000ull, 1);
    wide.Add(0xFFFFFFFFull, 2);
    EXPECT_EQ(wide.GetKeyAt(0), 0xFFFFFFFFull);

    IntegerHashTable128<int> widest;
    // The last of the four words is the most significant: a 1 there outweighs three full words
    // before it.
    widest.Add(uint128{{0, 0, 0, 1}}, 1);
    widest.Add(uint128{{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0}}, 2);
    EXPECT_EQ(widest.GetAt(0), 2);

    // Where the compiler places a and b is not assumed. The test asks only that the keys come out
    // in rising address order.
    int a, b;
    PointerHashTable<int> pointers;
    pointers.Add(&b, 2);
    pointers.Add(&a, 1);
    EXPECT_EQ(*pointers.Get(&a), 1);
    EXPECT_LT(pointers.GetKeyAt(0), pointers.GetKeyAt(1));
}

TEST(HashTableTest, RemoveAllKeepsCapacityUnlessAskedToFree)
{
    IntegerHashTable<int, kMemoryTagDebug0 + 2> table;
    for (uint32 i = 0; i < 3; ++i)
        table.Add(i, int(i));
    table.Remove(1);
    EXPECT_EQ(table.GetKeyAt(1), 2u);
    EXPECT_EQ(table.GetAt(1), 2);

    // After RemoveAll(false) the blocks stay, so the next add must not change the number of live
    // allocations under the tag. RemoveAll(true) has to bring that number to 0, which works as a
    // check because the tag belongs to this table alone.
    table.RemoveAll(false);
    const uint32 count = Memory::GetTagAllocationCount(kMemoryTagDebug0 + 2);
    table.Add(5, 5);
    EXPECT_EQ(Memory::GetTagAllocationCount(kMemoryTagDebug0 + 2), count);
    table.RemoveAll(true);
    EXPECT_EQ(Memory::GetTagAllocationCount(kMemoryTagDebug0 + 2), 0u);

    // The plain HashTable keeps the order of the adds: "z" stays at index 0 although "a" came
    // later. Duplicates are refused here too.
    HashTable<String, int> unordered;
    unordered.Add(String("z"), 1);
    unordered.Add(String("a"), 2);
    EXPECT_FALSE(unordered.Add(String("z"), 3));
    EXPECT_EQ(unordered.GetKeyAt(0), "z");
    EXPECT_TRUE(unordered.AddEmpty(String("m")));
    EXPECT_EQ(*unordered.Get(String("a")), 2);
}

TEST(HashTableTest, ReserveGrowsKeysAndValuesOnceForTheAddsThatFollow)
{
    StringHashTable<uint32> table;
    EXPECT_TRUE(table.Reserve(0));
    EXPECT_EQ(table.GetKeys().GetCapacity(), 0u);
    ASSERT_TRUE(table.Reserve(300));
    // The block addresses are kept to compare after the adds, because a table that grew and moved
    // could still hold the right entries.
    const String* keys = table.GetKeys().GetData();
    const uint32* values = table.GetValues().GetData();
    // Counts down from 299 to 0. Each key sorts before those already in, so every add shifts the
    // whole table and would expose a block that is too small.
    for (uint32 i = 300; i-- > 0;)
        ASSERT_TRUE(table.Add(String().Format("k%u", i), i));
    // The adds found room in the blocks reserved: neither moved nor grew.
    EXPECT_EQ(table.GetKeys().GetData(), keys);
    EXPECT_EQ(table.GetValues().GetData(), values);
    EXPECT_EQ(table.GetKeys().GetCapacity(), 300u);
    EXPECT_EQ(table.GetValues().GetCapacity(), 300u);
    EXPECT_EQ(*table.Get(String("k7")), 7u);
    // Less than it holds changes nothing; a count past 32 bits is refused.
    EXPECT_TRUE(table.Reserve(10));
    EXPECT_EQ(table.GetKeys().GetCapacity(), 300u);
    // The sum is made in 64 bits and is 2^32, which would be 0 if cut to 32.
    EXPECT_FALSE(table.Reserve(uint64(0xFFFFFFFFu) + 1));
    EXPECT_EQ(table.GetCount(), 300u);
}

// A key or value whose copy the memory refuses (a text past a script's limit stays empty) adds no
// entry, rather than one under an empty name; the same add goes through once the memory is there.
TEST(HashTableTest, AnEntryWhoseTextCopyIsRefusedIsNotAdded)
{
    // Made before a gate is set, so the 5000 characters themselves are not refused.
    const String text(std::string(5000, 't').c_str());
    // One way of adding an entry in which a long text has to be copied, as the key or as the
    // value.
    struct Case
    {
        const char* pName;
        std::function<bool(HashTable<String, String>&)> fnAdd;
    };
    const Case cases[] = {
        {"key", [&](HashTable<String, String>& table) { return table.Add(text, String("v")); }},
        {"key, empty value", [&](HashTable<String, String>& table) { return table.AddEmpty(text); }},
        {"value", [&](HashTable<String, String>& table) { return table.Add(String("k"), text); }},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pName);
        HashTable<String, String> table;
        // With room for the entries reserved beforehand, the gate meets the text copies of the add
        // and not the setting up of the table.
        ASSERT_TRUE(table.Reserve(4));
        // The gate returns true to allow an allocation. Short texts such as "k" and "v" pass,
        // while the copy of 5000 characters is over the 1000 bytes and fails.
        Memory::SetTagGate(kMemoryTagStrings, [](uint64, uint64 more) { return more < 1000; });
        const bool added = test.fnAdd(table);
        Memory::SetTagGate(kMemoryTagStrings, nullptr);
        EXPECT_FALSE(added);
        // Keys and values are counted separately. When the value is what fails, its key must not
        // stay behind, or the two arrays would no longer match by index.
        EXPECT_EQ(table.GetCount(), 0u);
        EXPECT_EQ(table.GetValues().GetCount(), 0u);
        EXPECT_TRUE(test.fnAdd(table));
        ASSERT_EQ(table.GetCount(), 1u);
        EXPECT_TRUE(table.GetKeyAt(0) == text || table.GetAt(0) == text);
    }
}

// Keys numbering a list's items follow them when one leaves: a missing key only shifts those above.
TEST(IntegerHashTableTest, RemovingANumberedItemRenumbersTheKeysAboveIt)
{
    // Values are set equal to the original keys, so they show which entry ended up under which new
    // key. Removing 2 from 0 2 5 drops that entry and turns 5 into 4, still with the value 5.
    // Removing the absent 1 turns 2 and 5 into 1 and 4.
    struct Case
    {
        const char* pName;
        std::vector<uint32> aKeys;
        uint32 iRemoved;
        std::vector<uint32> aExpectedKeys;
        std::vector<int> aExpectedValues;
    };
    const Case cases[] = {
        {"empty", {}, 0, {}, {}},
        {"the first", {0, 1, 2}, 0, {0, 1}, {1, 2}},
        {"a middle one", {0, 2, 5}, 2, {0, 4}, {0, 5}},
        {"one not there", {0, 2, 5}, 1, {0, 1, 4}, {0, 2, 5}},
        {"past the last", {0, 2}, 7, {0, 2}, {0, 2}},
    };
    for (const Case& c : cases)
    {
        // The plain and the indexed table get the same calls. In the indexed one, renumbering
        // changes keys without moving entries, and its lookups must follow the new numbers.
        SCOPED_TRACE(c.pName);
        IntegerHashTable<int> table;
        IndexedIntegerHashTable<int> indexed;
        for (uint32 key : c.aKeys)
        {
            table.Add(key, int(key));
            indexed.Add(key, int(key));
        }
        table.RemoveAndRenumber(c.iRemoved);
        indexed.RemoveAndRenumber(c.iRemoved);
        // The counts are asserted first because the loop uses the table's count to index the
        // expected vectors.
        ASSERT_EQ(table.GetCount(), c.aExpectedKeys.size());
        ASSERT_EQ(indexed.GetCount(), c.aExpectedKeys.size());
        for (uint32 i = 0; i < table.GetCount(); ++i)
        {
            EXPECT_EQ(table.GetKeyAt(i), c.aExpectedKeys[i]);
            EXPECT_EQ(*table.Get(c.aExpectedKeys[i]), c.aExpectedValues[i]);
            EXPECT_EQ(*indexed.Get(c.aExpectedKeys[i]), c.aExpectedValues[i]);
        }
    }
}

// The fifth push into four slots is refused and overwrites nothing. Popping 1 moves the head to
// slot 1, and 6 goes into the freed slot 0. Indexing counts from the head, so queue[0] is 2 and
// queue[3] is 6.
TEST(QueueTest, RingSlotsAndOverflow)
{
    Queue<int> queue(4);
    for (int i = 1; i <= 5; ++i)
        queue.Push(i);
    ASSERT_EQ(queue.GetCount(), 4u);
    EXPECT_EQ(queue[3], 4);

    int oldest = 0;
    EXPECT_TRUE(queue.Pop(oldest));
    EXPECT_EQ(oldest, 1);
    EXPECT_TRUE(queue.Push(6));
    EXPECT_EQ(queue.GetHead(), 1u);
    EXPECT_EQ(queue[0], 2);
    EXPECT_EQ(queue[3], 6);

    // Setting a new capacity drops what the queue held, even though three of its four numbers were
    // never popped besides the 6.
    queue.SetCapacity(2);
    EXPECT_EQ(queue.GetCount(), 0u);
    EXPECT_FALSE(queue.Pop(oldest));
}

TEST(PoolTest, HandsOutUntilEmptyAndReusesTheLastReturned)
{
    Pool<String> pool(2);
    String* first = pool.Take();
    String* second = pool.Take();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // An empty pool answers with null and does not grow.
    EXPECT_EQ(pool.Take(), nullptr);
    EXPECT_TRUE(pool.Contains(first));
    int outside;
    EXPECT_FALSE(pool.Contains(&outside));

    *first = "kept until the pool dies";
    pool.Return(first);
    EXPECT_EQ(pool.GetUsedCount(), 1u);
    // The item returned last goes out first, so the same address comes back.
    EXPECT_EQ(pool.Take(), first);
    pool.Return(second);
    pool.Return(first);
    EXPECT_EQ(pool.GetUsedCount(), 0u);
}

// Counts its constructions and destructions.
struct PoolCounted
{
    // The counters are shared by all objects of the type, so a test has to reset them before it
    // counts.
    static inline int iBuilt = 0;
    static inline int iDestroyed = 0;
    PoolCounted() { ++iBuilt; }
    ~PoolCounted() { ++iDestroyed; }
};

TEST(PoolTest, BuildsItemsWhenFirstTakenInAddressOrderAndDestroysOnlyThose)
{
    PoolCounted::iBuilt = PoolCounted::iDestroyed = 0;
    {
        // The pool is made for 1000 items without constructing one. Construction waits until an
        // item is first taken.
        Pool<PoolCounted> pool(1000);
        EXPECT_EQ(PoolCounted::iBuilt, 0);
        EXPECT_TRUE(pool.HasFreeItems());
        PoolCounted* first = pool.Take();
        PoolCounted* second = pool.Take();
        EXPECT_EQ(PoolCounted::iBuilt, 2);
        EXPECT_LT(first, second);
        // A returned item goes out again before any item not yet built.
        pool.Return(first);
        EXPECT_EQ(pool.Take(), first);
        EXPECT_EQ(PoolCounted::iBuilt, 2);
        // With nothing returned left to reuse, the pool builds the next item, which lies above the
        // last one built.
        EXPECT_GT(pool.Take(), second);
        EXPECT_EQ(PoolCounted::iBuilt, 3);
        EXPECT_EQ(pool.GetUsedCount(), 3u);
    }
    // Three items were built and three destroyed, so Return ran no destructor and the 997 slots
    // never used were left alone.
    EXPECT_EQ(PoolCounted::iDestroyed, 3);

    Pool<PoolCounted> single(1);
    EXPECT_NE(single.Take(), nullptr);
    EXPECT_FALSE(single.HasFreeItems());
    EXPECT_EQ(single.Take(), nullptr);
    // The count runs on from the first pool: three items there and one here.
    EXPECT_EQ(PoolCounted::iBuilt, 4);
}

// Which items a game keeps of a full pool: by index, or by where the item lies.
using KeepRule = bool (*)(uint32 index, uintptr_t begin, uintptr_t end);

// One pattern of use for a pool: how many items are taken, and which of them stay in use through
// two rounds of giving pages back.
struct PageCase
{
    const char* sName;
    uint32 iItemBytes;
    uint32 iBuilt;
    // Kept at the first walk, and the fewer still kept at the second.
    KeepRule pfnFirst;
    // Must keep a subset of what pfnFirst keeps. An item kept only here would already have been
    // returned in the first round, yet the checks would count it as in use.
    KeepRule pfnThen;
};

uintptr_t PageSize() { return uintptr_t(sysconf(_SC_PAGESIZE)); }

// Whether [begin, end) crosses a page edge whose page number is a multiple of `step`.
bool IsAcrossEdge(uintptr_t begin, uintptr_t end, uintptr_t step)
{
    // The end is exclusive, so the last byte is end - 1, and an item that stops exactly at an edge
    // does not cross it. The page number tested is that of the last byte.
    return begin / PageSize() != (end - 1) / PageSize() && ((end - 1) / PageSize()) % step == 0;
}

// A byte that tells item `index` apart.
unsigned char Mark(uint32 index) { return static_cast<unsigned char>(index * 7 + 1); }

// Takes and marks items, returns those the first rule drops, gives pages back, and does the same
// with the second rule. It then drains the pool, refills it and gives back once more. After each
// stage the page counts are compared with counts made here from the item addresses, and the kept
// items are read byte by byte.
template <uint32 N>
void PlayPageCase(const PageCase& test)
{
    using Block = StringManager::MemoryBlock<N>;
    // 8192 items of 16 bytes or 1024 of 256. The cases that build 8192 or 1024 items therefore use
    // the pool to the full.
    const uint32 capacity = N <= 32 ? 8192 : 8192 * 32 / N;
    Pool<Block> pool(capacity);
    const void* storageBegin = pool.GetStorageBegin();
    const void* storageEnd = pool.GetStorageEnd();
    // Only pages that lie wholly inside the storage can be given back, as the ones at its ends may
    // be shared with other memory.
    const uint32 whole = Testing::CountWholePages(storageBegin, storageEnd);
    std::vector<Block*> items;
    for (uint32 i = 0; i < test.iBuilt; ++i)
    {
        items.push_back(pool.Take());
        std::memset(items.back()->aBytes, Mark(i), N);
    }
    // Whole pages that no byte of a kept item's lies on; the item's links in front of it count.
    const auto expectGiven = [&](KeepRule keep) {
        std::set<uintptr_t> held;
        for (uint32 i = 0; i < items.size(); ++i)
        {
            const uintptr_t begin = reinterpret_cast<uintptr_t>(items[i]) - Pool<Block>::kItemOverhead;
            const uintptr_t end = reinterpret_cast<uintptr_t>(items[i]) + N;
            if (keep(i, begin, end))
                for (uintptr_t page = begin / PageSize(); page <= (end - 1) / PageSize(); ++page)
                    held.insert(page);
        }
        uint32 given = whole;
        // Rounds up to the first page that lies wholly in the storage. With pages of 4096 bytes,
        // storage beginning at 4100 has its first whole page at number 2.
        const uintptr_t first = (reinterpret_cast<uintptr_t>(storageBegin) + PageSize() - 1) / PageSize();
        // A kept item can lie on a partial page at either end of the storage. Such a page was
        // never in the count, so it takes nothing off.
        for (uintptr_t page : held)
            given -= page >= first && page < first + whole;
        return given;
    };
    const auto isKept = [&](KeepRule keep, uint32 i) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(items[i]);
        return keep(i, at - Pool<Block>::kItemOverhead, at + N);
    };
    const auto expectKeptWhole = [&](KeepRule keep) {
        for (uint32 i = 0; i < items.size(); ++i)
        {
            if (!isKept(keep, i))
                continue;
            for (uint32 at = 0; at < N; ++at)
                ASSERT_EQ(static_cast<unsigned char>(items[i]->aBytes[at]), Mark(i)) << "item " << i;
        }
    };

    for (uint32 i = 0; i < items.size(); ++i)
        if (!isKept(test.pfnFirst, i))
            pool.Return(items[i]);
    // The call returns the pages given by this walk alone, while GetGivenPageCount holds the
    // total. That is why the second walk's result is added to the first.
    uint32 given = pool.GiveBackFreePages();
    EXPECT_EQ(given, expectGiven(test.pfnFirst));
    EXPECT_EQ(pool.GetGivenPageCount(), given);
    // A bound and not an equality, since pages of items that were never taken may not be resident
    // either.
    EXPECT_LE(Testing::CountResidentPages(storageBegin, storageEnd), whole - given);
    expectKeptWhole(test.pfnFirst);

    // Fewer kept: pages beside those already given go too, an item across both edges included.
    for (uint32 i = 0; i < items.size(); ++i)
        if (isKept(test.pfnFirst, i) && !isKept(test.pfnThen, i))
            pool.Return(items[i]);
    given += pool.GiveBackFreePages();
    EXPECT_EQ(given, expectGiven(test.pfnThen));
    EXPECT_EQ(pool.GetGivenPageCount(), given);
    EXPECT_LE(Testing::CountResidentPages(storageBegin, storageEnd), whole - given);
    expectKeptWhole(test.pfnThen);

    // Every free item serves again, once, none of them a kept one, the given pages last.
    std::set<Block*> kept;
    for (uint32 i = 0; i < items.size(); ++i)
        if (isKept(test.pfnThen, i))
            kept.insert(items[i]);
    std::set<Block*> taken;
    // Draining the pool brings out the returned items, those on given pages and those never built.
    // The set shows an item handed out twice, and the fill would damage a kept item if the two
    // overlapped.
    for (Block* item = pool.Take(); item; item = pool.Take())
    {
        EXPECT_TRUE(pool.Contains(item));
        EXPECT_FALSE(kept.count(item));
        EXPECT_TRUE(taken.insert(item).second);
        std::memset(item->aBytes, 0xEE, N);
    }
    EXPECT_EQ(taken.size(), capacity - kept.size());
    EXPECT_FALSE(pool.HasFreeItems());
    // With every free item taken again, no page counts as given any longer.
    EXPECT_EQ(pool.GetGivenPageCount(), 0u);
    expectKeptWhole(test.pfnThen);

    // And once they are back, the same pages go again.
    for (Block* item : taken)
        pool.Return(item);
    // The total was back at 0, so this one walk has to find the full number by itself.
    EXPECT_EQ(pool.GiveBackFreePages(), expectGiven(test.pfnThen));
    expectKeptWhole(test.pfnThen);
}

// A pool whose used items went few gives back the pages that hold none of them, never one a live item
// lies on (across a page's edge too), and its given items serve again, each once.
TEST(PoolTest, PagesHoldingOnlyFreeItemsGoBackAndTheirItemsServeAgain)
{
    const auto none = [](uint32, uintptr_t, uintptr_t) { return false; };
    const auto all = [](uint32, uintptr_t, uintptr_t) { return true; };
    const auto every7 = [](uint32 i, uintptr_t, uintptr_t) { return i % 7 == 3; };
    const auto every128 = [](uint32 i, uintptr_t, uintptr_t) { return i % 128 == 5; };
    const auto every256 = [](uint32 i, uintptr_t, uintptr_t) { return i % 256 == 5; };
    const auto every1024 = [](uint32 i, uintptr_t, uintptr_t) { return i % 1024 == 5; };
    // The items that cross every fourth page edge, and every eighth.
    const auto across4 = [](uint32, uintptr_t begin, uintptr_t end) { return IsAcrossEdge(begin, end, 4); };
    const auto across8 = [](uint32, uintptr_t begin, uintptr_t end) { return IsAcrossEdge(begin, end, 8); };
    // A page of 4096 bytes holds at most 16 items of 256 bytes, so keeping one in 256 leaves long
    // runs of free pages: 4 items stay of 1024. In the pool built in part, 600 items are taken and
    // 424 are never touched, yet the final drain must serve those too.
    const PageCase cases[] = {
        {"none kept", 256, 1024, none, none},
        {"all kept", 256, 1024, all, all},
        {"one in 7: every page holds one", 256, 1024, every7, every7},
        {"one in 256", 256, 1024, every256, every256},
        {"one in 128, then one in 256", 256, 1024, every128, every256},
        {"across page edges", 256, 1024, across4, across8},
        {"one in 256 of a pool built in part", 256, 600, every256, every256},
        {"none kept of a pool never used", 256, 0, none, none},
        {"small items, one in 1024", 16, 8192, every1024, every1024},
        {"small items across page edges", 16, 8192, across4, across8},
    };
    for (const PageCase& test : cases)
    {
        SCOPED_TRACE(test.sName);
        // The item size is a template argument, so the run-time number has to choose between the
        // two instances. Any size but 16 plays as 256.
        if (test.iItemBytes == 16)
            PlayPageCase<16>(test);
        else
            PlayPageCase<256>(test);
    }
}

TEST(StaticStringTest, CutsAtCapacityAndSearchesLikeString)
{
    // Eight bytes hold seven characters and the terminator, and GetLength counts the terminator.
    StaticString<8> text("abcdefghij");
    EXPECT_STREQ(text.GetBuffer(), "abcdefg");
    EXPECT_EQ(text.GetLength(), 8u);
    text = "a/b/c";
    EXPECT_EQ(text.FindFirst("/"), 1u);
    EXPECT_EQ(text.FindLastOf("/"), 3u);
    EXPECT_EQ(text.FindFirst("/", 0, kNotFound, true, false), String("a/b/c").FindFirst("/"));
    // Five characters are in and two more fit, so "/dd" is cut to "/d".
    text.Append("/dd");
    EXPECT_STREQ(text.GetBuffer(), "a/b/c/d");
}
}
}
