/*
 * Turns script variables into a flat byte payload and reads them back. The writing templates send
 * their bytes to any type with an `AddData`, so one walk over a value either fills a buffer or
 * only counts, and both agree on the size. Writing and reading both recurse into nested tables,
 * with a depth that is 0 for a top-level variable. A caller writes the count first and then
 * exactly that many variables, because the reader relies on the count to know where to stop.
 */
#include "ClientCore/GameManager/EnvironmentPayload.h"

#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"

#include <cstring>

namespace Quorin::ClientCore
{
using namespace EngineCore;

namespace
{
// The fewest bytes one named entry and one table element can take.
constexpr uint32 kMinNamedSize = 5;
// An element takes at least its type byte, as a nil does. A named entry adds the four bytes of its
// name size, and since the reader accepts a name size of 0, that makes 5.
constexpr uint32 kMinElementSize = 1;

// The payload is written to a buffer, or only counted: a save can be measured before it is built.
struct ByteCounter
{
    // 64 bits wide, so that the sum over many variables does not wrap before a caller compares it
    // with its limit.
    uint64 iSize = 0;
    bool AddData(uint32 count, const void*)
    {
        iSize += count;
        return true;
    }
};

template <typename Out>
void AddWord(Out& out, uint32 value)
{
    // Split by shifts, so the order does not depend on the machine: 0x01020304 goes out as 04 03
    // 02 01.
    const uint8 bytes[4] = {uint8(value), uint8(value >> 8), uint8(value >> 16), uint8(value >> 24)};
    out.AddData(4, bytes);
}

// A size-prefixed, terminated text.
template <typename Out>
void AddText(Out& out, const String& text)
{
    // The size counts the terminator: "abc" is stored as 4, then the three letters and a 0, which
    // is 8 bytes in all.
    AddWord(out, text.GetCharCount() + 1);
    out.AddData(text.GetCharCount(), text.GetBuffer());
    out.AddData(1, "");
}

// Declared ahead because `AddNamed` and `AddValue` call each other.
template <typename Out>
void AddValue(Out& out, const AIVariable& value, uint32 depth);

template <typename Out>
void AddNamed(Out& out, const String& name, const AIVariable& value, uint32 depth)
{
    AddText(out, name);
    AddValue(out, value, depth);
}

template <typename Out>
void AddValue(Out& out, const AIVariable& value, uint32 depth)
{
    // Deeper tables than a stored form may hold are cut to nil there, as the resource writer does.
    const uint8 type = depth > AIVariable::kMaxStoredDepth && (value.GetTableValue() || value.GetHashTableValue()) ? uint8(AIVariable::kTypeNil)
                                                                                                                 : value.GetType();
    // A table that is cut still leaves its type byte, so the count written by its parent stays
    // right. The limit is the one the reader applies, which would refuse the whole payload for a
    // deeper table.
    out.AddData(1, &type);
    switch (type)
    {
    case AIVariable::kTypeNumber:
    {
        const float number = value.GetNumberValue();
        // Copies the float's bits unchanged, without reading it through a pointer of another type:
        // 1.0 becomes 0x3F800000.
        uint32 bits;
        std::memcpy(&bits, &number, 4);
        AddWord(out, bits);
        break;
    }
    case AIVariable::kTypeString: AddText(out, value.GetStringValue()); break;
    case AIVariable::kTypeBoolean:
    {
        const uint8 flag = value.GetBooleanValue() ? 1 : 0;
        out.AddData(1, &flag);
        break;
    }
    case AIVariable::kTypeTable:
    {
        const AIVariable::Table& table = *value.GetTableValue();
        AddWord(out, table.GetCount());
        for (uint32 i = 0; i < table.GetCount(); ++i)
            AddValue(out, table[i], depth + 1);
        break;
    }
    case AIVariable::kTypeObject:
        AddWord(out, value.GetObjectSceneID());
        AddWord(out, value.GetObjectID());
        break;
    case AIVariable::kTypeHashTable:
    {
        const AIVariable::HashTable& table = *value.GetHashTableValue();
        AddWord(out, table.GetCount());
        for (uint32 i = 0; i < table.GetCount(); ++i)
            AddNamed(out, table.GetKeyAt(i), table.GetAt(i), depth + 1);
        break;
    }
    case AIVariable::kTypeXML:
    {
        String text;
        value.GetXMLStoredText(text);
        AddText(out, text);
        break;
    }
    // A nil is its type byte alone. `PayloadReader::Value` mirrors this: a type it does not know
    // becomes nil and takes no further bytes.
    default: break;
    }
}

// A cursor over bytes that it does not own, which must outlive it. Each read checks `Left` before
// it moves on, so `iPosition` stays within `iSize` and the subtraction in `Left` cannot wrap.
class PayloadReader
{
public:
    PayloadReader(const uint8* data, uint32 size) : pData(data), iSize(size) {}

    uint32 Left() const { return iSize - iPosition; }

    bool Word(uint32& value)
    {
        if (Left() < 4)
            return false;
        const uint8* b = pData + iPosition;
        value = uint32(b[0]) | uint32(b[1]) << 8 | uint32(b[2]) << 16 | uint32(b[3]) << 24;
        iPosition += 4;
        return true;
    }
    bool Byte(uint8& value)
    {
        if (Left() < 1)
            return false;
        value = pData[iPosition++];
        return true;
    }
    // The terminated text inside its size; the size only moves the position on.
    bool Text(String& text)
    {
        uint32 size;
        if (!Word(size) || size > Left())
            return false;
        // The search for the terminator stops at the stored size, so a text without one ends
        // there. A size of 4 over "ab" and two zeros gives "ab" and still moves on by 4.
        const char* start = reinterpret_cast<const char*>(pData + iPosition);
        text.Empty();
        text.AddData(uint32(strnlen(start, size)), start);
        iPosition += size;
        return true;
    }
    // A count of items of at least `itemSize` bytes each, refused when the bytes left cannot hold them.
    bool Count(uint32& count, uint32 itemSize) { return Word(count) && uint64(count) * itemSize <= Left(); }

    bool Value(AIVariable& value, uint32 depth);
    // Values are read where they stay: copying a nested table costs as much as the table.
    bool Named(AIVariable::HashTable& table, uint32 depth)
    {
        String name;
        if (!Text(name))
            return false;
        AIVariable* slot = table.Get(name);
        if (!slot && table.Add(name, AIVariable()))
            slot = table.Get(name);
        if (!slot)
            return false;
        // A name met before starts again from nil, so the new value is not built on top of the old
        // one and the last entry of a name wins.
        slot->SetType(AIVariable::kTypeNil);
        return Value(*slot, depth);
    }

private:
    const uint8* pData;
    uint32 iSize;
    uint32 iPosition = 0;
};

bool PayloadReader::Value(AIVariable& value, uint32 depth)
{
    uint8 type;
    if (!Byte(type))
        return false;
    // Tested before a table is opened, which bounds the recursion whatever the bytes say.
    const bool tooDeep = depth > AIVariable::kMaxStoredDepth;
    uint32 word = 0;
    switch (type)
    {
    case AIVariable::kTypeNumber:
    {
        if (!Word(word))
            return false;
        float number;
        std::memcpy(&number, &word, 4);
        value.SetNumberValue(number);
        return true;
    }
    case AIVariable::kTypeString:
    {
        String text;
        if (!Text(text))
            return false;
        value.SetStringValue(text);
        return true;
    }
    case AIVariable::kTypeBoolean:
    {
        uint8 flag;
        if (!Byte(flag))
            return false;
        value.SetBooleanValue(flag != 0);
        return true;
    }
    case AIVariable::kTypeTable:
    {
        uint32 count;
        if (tooDeep || !Count(count, kMinElementSize))
            return false;
        // The type comes first, because it gives the value the table that the next line takes a
        // reference to.
        value.SetType(AIVariable::kTypeTable);
        AIVariable::Table& table = *value.GetTableValue();
        for (uint32 i = 0; i < count; ++i)
        {
            const uint32 index = table.Add(AIVariable());
            if (index >= table.GetCount() || !Value(table[index], depth + 1))
                return false;
        }
        return true;
    }
    case AIVariable::kTypeObject:
    {
        uint32 scene;
        if (!Word(scene) || !Word(word))
            return false;
        value.SetObjectValue(scene, word);
        return true;
    }
    case AIVariable::kTypeHashTable:
    {
        uint32 count;
        if (tooDeep || !Count(count, kMinNamedSize))
            return false;
        value.SetType(AIVariable::kTypeHashTable);
        for (uint32 i = 0; i < count; ++i)
            if (!Named(*value.GetHashTableValue(), depth + 1))
                return false;
        return true;
    }
    case AIVariable::kTypeXML:
    {
        String text;
        if (!Text(text))
            return false;
        value.LoadXMLText(text, true);
        return true;
    }
    default: value.SetType(AIVariable::kTypeNil); return true;
    }
}
}

void EnvironmentPayload::Store(AIVariable::HashTable& table, const String& name, const AIVariable& value)
{
    if (AIVariable* stored = table.Get(name))
        *stored = value;
    else
        table.Add(name, value);
}

void EnvironmentPayload::WriteCount(Buffer& out, uint32 count) { AddWord(out, count); }

void EnvironmentPayload::WriteVariable(Buffer& out, const String& name, const AIVariable& value) { AddNamed(out, name, value, 0); }

uint64 EnvironmentPayload::MeasureVariable(const String& name, const AIVariable& value)
{
    // A number named "hp" measures 12 bytes: 4 for the name size, 3 for the name and its
    // terminator, 1 for the type and 4 for the float.
    ByteCounter counter;
    AddNamed(counter, name, value, 0);
    return counter.iSize;
}

bool EnvironmentPayload::Read(const uint8* data, uint32 size, AIVariable::HashTable& table)
{
    PayloadReader reader(data, size);
    uint32 count;
    if (!reader.Count(count, kMinNamedSize))
        return false;
    // The table is not emptied first, so the variables join what it holds. Bytes after the last
    // counted variable are ignored.
    for (uint32 i = 0; i < count; ++i)
        if (!reader.Named(table, 0))
            return false;
    return true;
}
}
