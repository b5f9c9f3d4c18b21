#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::ClientCore
{
// Joins the chunks of a chunked HTTP body as its bytes arrive, in whatever pieces: each piece is
// decoded in place (the data never takes more room than its framing did), so a body streams
// through a buffer of one read's size. It never logs: a refusal's reason is kept for the caller.
class HTTPChunkedDecoder
{
public:
    enum Result : int
    {
        kResultMalformed = -1,
        kResultMoreNeeded = 0,
        kResultEnded = 1
    };
    // Longest size line (extensions included) and most trailer bytes after the last chunk.
    static constexpr uint32 kMaxSizeLine = 1024;
    static constexpr uint32 kMaxTrailer = 64u << 10;

    // `limit`: the most data bytes the whole body may hold.
    explicit HTTPChunkedDecoder(uint64 limit) : iLimit(limit) {}

    // Decodes `count` bytes: the chunk data among them moves to the front of `bytes` and `produced`
    // tells how many there are. Bytes after the body's end are left out; once refused, nothing more
    // is decoded.
    int Decode(uint8* bytes, uint32 count, uint32& produced);
    // The input ended: a body short of its end is refused, with why.
    int Finish();
    int GetResult() const { return iState == kStateEnded ? kResultEnded : iState == kStateRefused ? kResultMalformed : kResultMoreNeeded; }
    uint64 GetDecodedSize() const { return iDecoded; }
    // Why the body was refused; null while it is not.
    const char* GetRefusal() const { return pRefusal; }

private:
    enum State : uint8
    {
        kStateSize,
        kStateSizeRest,
        kStateData,
        kStateDataEnd,
        kStateDataEndLF,
        kStateTrailer,
        kStateEnded,
        kStateRefused
    };
    int Refuse(const char* why);
    void EndSizeLine();

    uint64 iLimit;
    uint64 iDecoded = 0;
    uint64 iChunkLeft = 0;
    uint32 iLineLength = 0;
    uint32 iDigits = 0;
    uint32 iTrailerBytes = 0;
    // The trailer line so far is a lone CR.
    bool bLoneCR = false;
    State iState = kStateSize;
    const char* pRefusal = nullptr;
};
}
