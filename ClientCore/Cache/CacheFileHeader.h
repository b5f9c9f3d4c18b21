#pragma once

#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::EngineCore
{
class Buffer;
}

namespace Quorin::ClientCore
{
// The small header in front of a downloaded cache file: "KXC2", a day stamp, its own size H, four
// counted texts (key, Last-Modified, ETag, Content-Length) and a line feed at H-1. A buffer the game
// stored carries the "SEC3" prefix and its length (uint32, little-endian), so that a file cut short is
// never taken as whole; the older "SEC2" prefix, which carries no length, is not accepted.
class CacheFileHeader
{
public:
    // Nothing past this many bytes is ever read as a header.
    static constexpr uint32 kReadSize = 255;
    static constexpr uint16 kSecuredSize = 8;

    // From the first bytes of a file. `iHeaderSize` is kept from the moment its field was read, even
    // when a later check refuses the header. Every length is checked against H and against the bytes
    // given before anything is copied.
    bool Parse(const uint8* data, uint32 size);
    // Whether the Content-Length text (leading blanks aside) is a decimal number equal to `contentSize`.
    bool MatchesContentSize(uint64 contentSize) const;
    // Appends the header for the four texts and `iDay`; sets `iHeaderSize`. Each text is cut to the
    // 255 bytes its length byte can count.
    bool Build(EngineCore::Buffer& out);
    // True when the first bytes of a file of `fileSize` bytes hold the prefix and the length it names
    // is what follows it.
    static bool IsSecured(const uint8* data, uint32 size, uint64 fileSize);
    static bool AppendSecuredPrefix(EngineCore::Buffer& out, uint32 contentSize);

    EngineCore::String sKey;
    EngineCore::String sLastModified;
    EngineCore::String sETag;
    EngineCore::String sContentLength;
    uint32 iDay = 0;
    uint16 iHeaderSize = 0;
};
}
