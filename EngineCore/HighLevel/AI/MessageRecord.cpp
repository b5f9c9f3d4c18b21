/*
 * Validates the argument list of a received AI message and turns single arguments into AIVariable
 * values. CheckArguments walks the list with SkipArgument, and ReadValue relies on the type and
 * offset that SkipArgument reports, so it does no bounds checks itself.
 */
#include "EngineCore/HighLevel/AI/MessageRecord.h"

#include "EngineCore/HighLevel/AI/AIVariable.h"

namespace Quorin::EngineCore
{
bool MessageRecord::CheckArguments(const uint8* record, const Layout& layout)
{
    // iSize leaves out the size field, while offsets count from the record's first byte. An iSize
    // of 12 puts the end at 14.
    const uint32 end = kSizeFieldSize + layout.iSize;
    uint32 position = layout.iArgumentCountOffset + 1;
    uint8 type = 0;
    uint32 valueOffset = 0;
    for (uint32 i = 0; i < layout.iArgumentCount; ++i)
        if (!SkipArgument(record, end, position, type, valueOffset))
            return false;
    // Bytes left after the last argument fail the record too; with no arguments, the count byte
    // must be its last.
    return position == end;
}

void MessageRecord::ReadValue(const uint8* record, uint8 type, uint32 valueOffset, AIVariable& value)
{
    const uint8* bytes = record + valueOffset;
    switch (type)
    {
    case kArgumentBoolean: value.SetBooleanValue(bytes[0] != 0); break;
    // The int8 cast restores the sign before the conversion: byte 0xFF becomes -1, not 255.
    case kArgumentInt8: value.SetNumberValue(float(int8(bytes[0]))); break;
    case kArgumentUInt8: value.SetNumberValue(float(bytes[0])); break;
    case kArgumentInt16: value.SetNumberValue(float(int16(ReadU16(bytes)))); break;
    case kArgumentUInt16: value.SetNumberValue(float(ReadU16(bytes))); break;
    // A float holds whole numbers exactly only up to 2^24, so 16777217 arrives as 16777216.
    case kArgumentInt32: value.SetNumberValue(float(int32(ReadU32(bytes)))); break;
    case kArgumentUInt32: value.SetNumberValue(float(ReadU32(bytes))); break;
    case kArgumentFloat: value.SetNumberValue(ReadFloat(bytes)); break;
    case kArgumentString:
        // A null text (length 0) arrives as the empty string.
        value.SetStringValue(reinterpret_cast<const char*>(bytes + 4), ReadU32(bytes));
        break;
    // Nil and object arguments both end up here as nil.
    default: value.SetType(AIVariable::kTypeNil); break;
    }
}
}
