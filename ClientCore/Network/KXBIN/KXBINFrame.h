#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class Buffer;
}

namespace Quorin::ClientCore
{
// The wire layout of the binary protocol: a 17-byte header (tag, type, payload length, user field,
// target field; little-endian, no padding) followed by the payload. Every reader goes through
// `ReadHeader`, which refuses a frame before anything is allocated or copied for it.
class KXBINFrame
{
public:
    static constexpr uint32 kHeaderSize = 17;
    static constexpr uint32 kTagSize = 4;
    static constexpr const char* kClientTag = "SMN3";
    static constexpr const char* kServerTag = "SMS3";
    // The largest payload a peer may announce: an audio block or a long session list fits, a
    // header that claims more is a broken frame and never makes the receive buffer grow for it.
    static constexpr uint32 kMaxPayload = 1u << 20;
    // Accepted from every game by a server that carries it, and the reverse.
    static constexpr uint32 kWildcardGameIdentifier = 0x2A2A2A2Au;
    // Payload offsets of an AI message record: size, kind, target.
    static constexpr uint32 kRecordKindOffset = 2;
    static constexpr uint32 kRecordTargetOffset = 3;
    // The smallest record: size, kind, target, name length, argument count.
    static constexpr uint32 kMinRecordSize = 12;
    // The audio block's own fields before its data.
    static constexpr uint32 kAudioFieldsSize = 8;
    // The first byte of a user id carried after a session list or in a user-id reply.
    static constexpr uint8 kUserIDMarker = 'U';
    static constexpr uint8 kLevel = 2;

    enum Type : uint8
    {
        kTypeUserMessage = 'M',
        kTypeSceneMessage = 'B',
        kTypeAllMessage = 'C',
        kTypeAudio = 'N',
        kTypeControl = 'S',
        kTypeControlToServer = 'T',
        kTypeControlToClient = 'Y'
    };

    enum Code : uint32
    {
        kCodeJoin = 1,
        kCodeLeave = 2,
        kCodeHandshake = 4,
        kCodeUserScene = 16,
        kCodeUserWithoutScene = 32,
        kCodeAudioRecipients = 64,
        kCodePing = 256,
        kCodePong = 512,
        kCodeRefused = 1024,
        kCodeUserIDRequest = 4096,
        kCodeUserIDRequestWithJoin = 16384
    };

    struct Header
    {
        uint8 iType = 0;
        uint32 iLength = 0;
        uint32 iUser = 0;
        uint32 iTarget = 0;
    };

    static bool IsControl(uint8 type) { return type == kTypeControl || type == kTypeControlToServer || type == kTypeControlToClient; }
    static bool IsMessage(uint8 type) { return type == kTypeUserMessage || type == kTypeSceneMessage || type == kTypeAllMessage; }

    // The first frame tag at or after `start`, whichever of the two tags comes first; kNotFound
    // when neither is there.
    static uint32 FindTag(const uint8* bytes, uint32 size, uint32 start);

    enum HeaderResult : uint8
    {
        kHeaderIncomplete,
        kHeaderBroken,
        kHeaderComplete
    };
    // The header at `position`: incomplete while fewer than 17 bytes or fewer than its whole frame
    // are at hand, broken when its length is past `kMaxPayload` or a message payload is no record
    // that the header's type allows.
    static HeaderResult ReadHeader(const uint8* bytes, uint32 size, uint32 position, Header& header);
    // A message payload: its size field counts exactly the payload, its kind is one user's event
    // ('M', with the header's target) or a scene's or everybody's ('B', 'C').
    static bool IsValidRecord(uint8 type, const uint8* payload, uint32 length, uint32 headerTarget);

    static void AppendHeader(EngineCore::Buffer& out, const char* tag, uint8 type, uint32 length, uint32 user, uint32 target);
    static bool AppendU32(EngineCore::Buffer& out, uint32 value);
    static uint32 ReadU32(const uint8* bytes);
    static void WriteU32(uint8* bytes, uint32 value);
};
}
