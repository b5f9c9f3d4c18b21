#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

#include <cstring>

namespace Quorin::EngineCore
{
class AIVariable;

// The byte layout of one AI message, the unit of the queue and of what peers exchange. All fields
// are little-endian. Bytes 0-1 count the bytes after them; byte 2 is the kind; object kinds (0 to 15)
// name their target by scene ID and object ID, the others by one ID; then the AI model name (32-bit
// length counting the terminator, 0 for none), the argument count byte and the arguments, each a
// type byte and its value.
class MessageRecord
{
public:
    enum ArgumentType : uint8
    {
        kArgumentNil = 0,
        kArgumentBoolean = 1,
        kArgumentInt8 = 2,
        kArgumentUInt8 = 3,
        kArgumentInt16 = 4,
        kArgumentUInt16 = 5,
        kArgumentInt32 = 6,
        kArgumentUInt32 = 7,
        kArgumentFloat = 8,
        kArgumentString = 9,
        kArgumentObject = 10
    };

    static constexpr uint32 kSizeFieldSize = 2;
    static constexpr uint32 kMaxSize = 0xFFFF;
    // Value bytes of the fixed-size argument types, by type; strings are counted apart.
    static constexpr uint8 kFixedValueSizes[] = {0, 1, 1, 1, 2, 2, 4, 4, 4, 0, 4};

    // Where a record's parts start; all offsets from the record's first byte.
    struct Layout
    {
        uint32 iSize = 0;      // bytes after the size field
        uint8 iKind = 0;
        uint32 iSceneID = 0;   // object kinds only
        uint32 iTargetID = 0;  // object ID, user ID or scene ID
        uint32 iNameOffset = 0;
        uint32 iNameLength = 0; // with the terminator, 0 for none
        uint32 iArgumentCountOffset = 0;
        uint32 iArgumentCount = 0;
    };

    [[nodiscard]] static bool IsObjectKind(uint8 kind) { return kind < 0x10; }
    // Size, kind, target and name length.
    [[nodiscard]] static uint32 HeaderSize(uint8 kind) { return IsObjectKind(kind) ? 15 : 11; }

    static uint32 ReadU16(const uint8* bytes) { return uint32(bytes[0]) | uint32(bytes[1]) << 8; }
    static uint32 ReadU32(const uint8* bytes)
    {
        return uint32(bytes[0]) | uint32(bytes[1]) << 8 | uint32(bytes[2]) << 16 | uint32(bytes[3]) << 24;
    }
    static void WriteU16(uint8* bytes, uint32 value)
    {
        bytes[0] = uint8(value);
        bytes[1] = uint8(value >> 8);
    }
    static void WriteU32(uint8* bytes, uint32 value)
    {
        for (uint32 i = 0; i < 4; ++i)
            bytes[i] = uint8(value >> (8 * i));
    }
    static float ReadFloat(const uint8* bytes)
    {
        const uint32 bits = ReadU32(bytes);
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }
    static void WriteFloat(uint8* bytes, float value)
    {
        uint32 bits;
        std::memcpy(&bits, &value, 4);
        WriteU32(bytes, bits);
    }

    // Reads the header of the record at `record` of which `available` bytes are at hand; false when
    // any size, length or count runs past the record or past what is at hand, or the name lacks its
    // terminator.
    static bool ReadLayout(const uint8* record, uint32 available, Layout& layout);
    // Steps over the argument at `position`; false when its type is unknown or it runs past `end`.
    // `valueOffset` is where its value starts (for a string, its length field).
    static bool SkipArgument(const uint8* record, uint32 end, uint32& position, uint8& type, uint32& valueOffset);
    // Every argument fits the record and the record ends with the last one.
    static bool CheckArguments(const uint8* record, const Layout& layout);
    // The value of an argument that `SkipArgument` accepted. Objects are left to the caller.
    static void ReadValue(const uint8* record, uint8 type, uint32 valueOffset, AIVariable& value);
};

// Inline: every delivery runs them once per argument.
inline bool MessageRecord::ReadLayout(const uint8* record, uint32 available, Layout& layout)
{
    if (available < kSizeFieldSize + 1)
        return false;
    layout.iSize = ReadU16(record);
    layout.iKind = record[2];
    const uint64 end = uint64(kSizeFieldSize) + layout.iSize;
    const uint32 header = HeaderSize(layout.iKind);
    // The header and the argument count byte must fit inside the record.
    if (end > available || end < uint64(header) + 1)
        return false;
    if (IsObjectKind(layout.iKind))
    {
        layout.iSceneID = ReadU32(record + 3);
        layout.iTargetID = ReadU32(record + 7);
    }
    else
    {
        layout.iSceneID = 0;
        layout.iTargetID = ReadU32(record + 3);
    }
    layout.iNameLength = ReadU32(record + header - 4);
    layout.iNameOffset = header;
    if (uint64(header) + layout.iNameLength + 1 > end)
        return false;
    if (layout.iNameLength && record[header + layout.iNameLength - 1] != 0)
        return false;
    layout.iArgumentCountOffset = header + layout.iNameLength;
    layout.iArgumentCount = record[layout.iArgumentCountOffset];
    return true;
}

inline bool MessageRecord::SkipArgument(const uint8* record, uint32 end, uint32& position, uint8& type, uint32& valueOffset)
{
    if (position >= end)
        return false;
    type = record[position];
    if (type > kArgumentObject)
        return false;
    valueOffset = position + 1;
    uint64 next = uint64(valueOffset) + kFixedValueSizes[type];
    if (type == kArgumentString)
    {
        if (uint64(valueOffset) + 4 > end)
            return false;
        const uint32 length = ReadU32(record + valueOffset);
        next = uint64(valueOffset) + 4 + length;
        // A string carries its terminator: anything else could be read past its end.
        if (next > end || (length && record[next - 1] != 0))
            return false;
    }
    if (next > end)
        return false;
    position = uint32(next);
    return true;
}
}
