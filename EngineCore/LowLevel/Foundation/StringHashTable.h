#pragma once

#include "EngineCore/LowLevel/Foundation/HashTable.h"
#include "EngineCore/LowLevel/Foundation/String.h"

#include <cstring>

namespace Quorin::EngineCore
{
// Shorter keys first, equal lengths by bytes: most comparisons touch no text. Not alphabetical: 'b' < 'aa'.
struct StringOrder
{
    [[nodiscard]] static int Compare(const String& a, const String& b)
    {
        const uint32 x = a.GetCharCount(), y = b.GetCharCount();
        if (x != y)
            return x < y ? -1 : 1;
        return std::memcmp(a.GetBuffer(), b.GetBuffer(), x);
    }
    [[nodiscard]] static uint32 Hash(const String& key) { return HashIndex<>::HashBytes(key.GetBuffer(), key.GetCharCount()); }
};

template <typename V, uint8 Tag = 0>
using StringHashTable = HashTable<String, V, Tag, StringOrder>;
}
