// The AI message record readers of `MessageParser`, which pick the messages bound for distant users.
#include "ClientCore/Messaging/MessageParser.h"

#include "EngineCore/LowLevel/Foundation/CommandBuffer.h"

#include <cstring>

namespace Quorin::ClientCore
{
using namespace EngineCore;

namespace
{
constexpr uint8 kRecordUser = 0x11;
constexpr uint8 kRecordSession = 0x22;

// Bounds-checked reading of a record; every offset is relative to its read position.
class RecordBytes
{
public:
    explicit RecordBytes(const CommandBuffer& record) : pData(record.GetData()), iSize(record.GetDataSize()), iStart(record.GetReadPosition()) {}

    // Byte and Word check nothing themselves, so a Has that covers them must come first. The
    // 64-bit sum cannot wrap for a 32-bit length taken from the record.
    bool Has(uint64 offset, uint64 count) const { return uint64(iStart) + offset + count <= iSize; }
    uint8 Byte(uint64 offset) const { return pData[iStart + offset]; }
    uint32 Word(uint64 offset) const
    {
        // Put together low byte first, so 34 12 00 00 reads as 0x1234 at any alignment.
        const uint8* b = pData + iStart + offset;
        return uint32(b[0]) | uint32(b[1]) << 8 | uint32(b[2]) << 16 | uint32(b[3]) << 24;
    }
    // A text that ends with a zero within `count` bytes.
    bool Text(uint64 offset, uint64 count, String& out) const
    {
        if (!count || !Has(offset, count))
            return false;
        const char* text = reinterpret_cast<const char*>(pData + iStart + offset);
        const void* end = std::memchr(text, 0, size_t(count));
        if (!end)
            return false;
        out.AddData(uint32(static_cast<const char*>(end) - text), text);
        return true;
    }
    uint64 Start() const { return iStart; }

private:
    const uint8* pData;
    uint32 iSize;
    uint32 iStart;
};
}

// Only the target that fits the record's kind is written; the other keeps its value.
bool MessageParser::ReadMessageTarget(const CommandBuffer& record, uint32& userTarget, uint32& sessionTarget)
{
    const RecordBytes bytes(record);
    if (!bytes.Has(0, 7))
        return false;
    const uint8 kind = bytes.Byte(2);
    if (kind != kRecordUser && kind != kRecordSession)
        return false;
    (kind == kRecordUser ? userTarget : sessionTarget) = bytes.Word(3);
    return true;
}

// With a model length of 4 and a handler length of 6, the model is at 11, the argument count at
// 15, the handler length at 17, the handler at 21 and the end at 27, all from the read position.
// The returned end is absolute, with the read position added.
uint32 MessageParser::ReadMessageHandler(const CommandBuffer& record, String& modelAndHandler, uint8& argumentCount)
{
    const RecordBytes bytes(record);
    if (!bytes.Has(0, 11) || bytes.Byte(2) != kRecordUser)
        return kNotFound;
    const uint64 modelLength = bytes.Word(7);
    const uint64 countAt = 11 + modelLength;
    if (!bytes.Has(countAt, 6))
        return kNotFound;
    const uint64 handlerLength = bytes.Word(countAt + 2);
    const uint64 end = bytes.Start() + countAt + 6 + handlerLength;
    // Text appends, so the model and handler end up joined with nothing between them. The outputs
    // are set only after both were read, so a refused record leaves them unchanged.
    String text;
    if (end >= kNotFound || !bytes.Text(11, modelLength, text) || !bytes.Text(countAt + 6, handlerLength, text))
        return kNotFound;
    modelAndHandler = text;
    argumentCount = bytes.Byte(countAt);
    return uint32(end);
}
}
