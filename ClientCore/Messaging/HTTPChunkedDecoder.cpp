/*
 * Turns a chunked body into plain data with a state machine that can stop after any byte and go on
 * in the next call. Decode takes framing byte by byte and chunk data in runs: size line, data,
 * line end, next size line, until a size of 0 leads to the trailer and its empty line. The state
 * and counters live in the object, so pieces must come in order. Finish is for the moment the
 * input stops; an ended or refused body keeps its result.
 */
#include "ClientCore/Messaging/HTTPChunkedDecoder.h"

#include <cstring>

namespace Quorin::ClientCore
{
namespace
{
int HexDigit(uint8 c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
}

int HTTPChunkedDecoder::Refuse(const char* why)
{
    pRefusal = why;
    iState = kStateRefused;
    return kResultMalformed;
}

void HTTPChunkedDecoder::EndSizeLine()
{
    // The trailer counts its first line from here; a length left over from the size line would
    // hide an empty trailer.
    iLineLength = 0;
    iDigits = 0;
    if (iChunkLeft == 0)
    {
        iState = kStateTrailer;
        return;
    }
    // The chunk fits the limit by itself by now. This refuses one whose announced size would push
    // the total past it, before its data is taken.
    if (iDecoded + iChunkLeft > iLimit)
    {
        Refuse("body too large");
        return;
    }
    iState = kStateData;
}

int HTTPChunkedDecoder::Finish()
{
    if (iState == kStateEnded || iState == kStateRefused)
        return GetResult();
    return Refuse(iState == kStateData ? "chunk longer than sent" : "body cut before its last chunk");
}

int HTTPChunkedDecoder::Decode(uint8* bytes, uint32 count, uint32& produced)
{
    produced = 0;
    uint32 at = 0;
    while (at < count && iState != kStateEnded && iState != kStateRefused)
    {
        if (iState == kStateData)
        {
            const uint32 run = iChunkLeft < uint64(count - at) ? uint32(iChunkLeft) : count - at;
            if (produced != at)
                std::memmove(bytes + produced, bytes + at, run);
            produced += run;
            at += run;
            // Reaches 0 with the chunk's last byte, which is also the value the next size line's
            // digits build on.
            iChunkLeft -= run;
            iDecoded += run;
            if (!iChunkLeft)
                iState = kStateDataEnd;
            continue;
        }
        const uint8 c = bytes[at++];
        switch (iState)
        {
        case kStateSize:
        {
            const int digit = HexDigit(c);
            if (digit >= 0)
            {
                if (++iLineLength > kMaxSizeLine)
                    return Refuse("size line too long");
                // Tested before multiplying, so the size cannot wrap: with a limit of 100, size 6
                // and digit 5, (100 - 5) / 16 is 5 and the 6 is refused, as 6 * 16 + 5 would be
                // 101.
                if (uint64(digit) > iLimit || iChunkLeft > (iLimit - uint64(digit)) / 16)
                    return Refuse("chunk too large");
                iChunkLeft = iChunkLeft * 16 + uint64(digit);
                ++iDigits;
            }
            else if (!iDigits || (c != ';' && c != '\r' && c != ' ' && c != '\n'))
                return Refuse("bad chunk size");
            else if (c == '\n')
                EndSizeLine();
            else
            {
                ++iLineLength;
                iState = kStateSizeRest;
            }
            break;
        }
        case kStateSizeRest:
            if (c == '\n')
                EndSizeLine();
            else if (++iLineLength > kMaxSizeLine)
                return Refuse("size line too long");
            break;
        case kStateDataEnd:
        case kStateDataEndLF:
            // The data ends with CR LF or a bare LF.
            if (c == '\r' && iState == kStateDataEnd)
                iState = kStateDataEndLF;
            else if (c == '\n')
                iState = kStateSize;
            else
                return Refuse("chunk not ended by a line end");
            break;
        case kStateTrailer:
            if (++iTrailerBytes > kMaxTrailer)
                return Refuse("trailer too long");
            // Trailer lines are skipped up to the empty one (nothing, or a lone CR, before its LF).
            if (c == '\n')
            {
                if (iLineLength == 0 || bLoneCR)
                    iState = kStateEnded;
                iLineLength = 0;
            }
            else
                bLoneCR = iLineLength++ == 0 && c == '\r';
            break;
        default:
            break;
        }
    }
    return GetResult();
}
}
