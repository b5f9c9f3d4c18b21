/*
 * Reads and writes the frames of the binary protocol in raw byte buffers. `FindTag` locates a
 * possible frame start, and `ReadHeader` then decodes the fields there and checks length and
 * payload, passing message payloads to `IsValidRecord`. `ReadHeader` doesn't check the tag itself,
 * so its position has to come from a tag search. No state is kept between calls.
 */
#include "ClientCore/Network/KXBIN/KXBINFrame.h"

#include "EngineCore/HighLevel/AI/MessageRecord.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"

#include <cstring>

namespace Quorin::ClientCore
{
using namespace EngineCore;

uint32 KXBINFrame::ReadU32(const uint8* bytes) { return MessageRecord::ReadU32(bytes); }

void KXBINFrame::WriteU32(uint8* bytes, uint32 value) { MessageRecord::WriteU32(bytes, value); }

bool KXBINFrame::AppendU32(Buffer& out, uint32 value)
{
    uint8 bytes[4];
    WriteU32(bytes, value);
    return out.AddData(4, bytes);
}

uint32 KXBINFrame::FindTag(const uint8* bytes, uint32 size, uint32 start)
{
    // Both tags share their first three bytes: one scan finds either.
    for (uint32 i = start; size >= kTagSize && i <= size - kTagSize; ++i)
    {
        // Searches only starts that leave room for a whole tag: with size 10 and i 3 it covers 4
        // bytes, offsets 3 to 6, so the reads up to `i + 3` stay inside.
        const void* found = std::memchr(bytes + i, 'S', size - kTagSize + 1 - i);
        if (!found)
            return kNotFound;
        i = uint32(static_cast<const uint8*>(found) - bytes);
        if (bytes[i + 1] == 'M' && (bytes[i + 2] == 'N' || bytes[i + 2] == 'S') && bytes[i + 3] == '3')
            return i;
    }
    return kNotFound;
}

KXBINFrame::HeaderResult KXBINFrame::ReadHeader(const uint8* bytes, uint32 size, uint32 position, Header& header)
{
    // The first test keeps the unsigned subtraction from wrapping.
    if (position > size || size - position < kHeaderSize)
        return kHeaderIncomplete;
    const uint8* frame = bytes + position;
    header.iType = frame[4];
    header.iLength = ReadU32(frame + 5);
    header.iUser = ReadU32(frame + 9);
    header.iTarget = ReadU32(frame + 13);
    // Tested before the wait for the payload, so an oversized length is refused as soon as the
    // header is in.
    if (header.iLength > kMaxPayload)
        return kHeaderBroken;
    if (size - position - kHeaderSize < header.iLength)
        return kHeaderIncomplete;
    if (IsMessage(header.iType) && !IsValidRecord(header.iType, frame + kHeaderSize, header.iLength, header.iTarget))
        return kHeaderBroken;
    // The block's first field counts its data alone: a length of 108 needs 100 there.
    if (header.iType == kTypeAudio && (header.iLength < kAudioFieldsSize || ReadU32(frame + kHeaderSize) != header.iLength - kAudioFieldsSize))
        return kHeaderBroken;
    return kHeaderComplete;
}

bool KXBINFrame::IsValidRecord(uint8 type, const uint8* payload, uint32 length, uint32 headerTarget)
{
    // The size field leaves itself out of its count. The minimum keeps the kind and target reads
    // below inside the payload.
    if (length < kMinRecordSize || MessageRecord::ReadU16(payload) + MessageRecord::kSizeFieldSize != length)
        return false;
    const uint8 kind = payload[kRecordKindOffset];
    // Peers address users and scenes only: a record for an object of this engine never comes in.
    switch (type)
    {
    case kTypeUserMessage:
        return kind == 0x11 && ReadU32(payload + kRecordTargetOffset) == headerTarget;
    case kTypeSceneMessage:
        return kind == 0x22;
    default:
        return kind == 0x11 || kind == 0x22;
    }
}

void KXBINFrame::AppendHeader(Buffer& out, const char* tag, uint8 type, uint32 length, uint32 user, uint32 target)
{
    uint8 header[kHeaderSize];
    std::memcpy(header, tag, kTagSize);
    header[4] = type;
    WriteU32(header + 5, length);
    WriteU32(header + 9, user);
    // `KXBINRequest::SendFrameToUser` overwrites this field in queued frames at offset 13, so the
    // offsets here, in `ReadHeader` and there must change together.
    WriteU32(header + 13, target);
    out.AddData(kHeaderSize, header);
}
}
