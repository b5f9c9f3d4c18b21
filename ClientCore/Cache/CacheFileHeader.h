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
// stored carries the "SEC2" prefix; the save replaces a file whole, so none is ever cut. Caches written
// by earlier players also hold "SEC3" files, whose prefix adds the length (uint32, little-endian): they
// stay readable while that length matches.
class CacheFileHeader
{
public:
    // Nothing past this many bytes is ever read as a header.
    static constexpr uint32 kReadSize = 255;
    static constexpr uint16 kSecuredSize = 4;
    static constexpr uint16 kCountedSecuredSize = 8;

    // From the first bytes of a file. `iHeaderSize` is kept from the moment its field was read, even
    // when a later check refuses the header. Every length is checked against H and against the bytes
    // given before anything is copied.
    bool Parse(const uint8* data, uint32 size);
    // Whether the Content-Length text (leading blanks aside) is a decimal number equal to `contentSize`.
    bool MatchesContentSize(uint64 contentSize) const;
    // Appends the header for the four texts and `iDay`; sets `iHeaderSize`. Each text is cut to the
    // 255 bytes its length byte can count.
    bool Build(EngineCore::Buffer& out);
    // True when the first bytes of a file of `fileSize` bytes hold either prefix (and, for "SEC3", the
    // length it names is what follows it); `headerSize` becomes that prefix's size.
    static bool IsSecured(const uint8* data, uint32 size, uint64 fileSize, uint16& headerSize);
    // Whether a header of this size is one of the stored buffers' prefixes.
    static bool IsSecuredSize(uint16 headerSize) { return headerSize == kSecuredSize || headerSize == kCountedSecuredSize; }
    static bool AppendSecuredPrefix(EngineCore::Buffer& out);

    EngineCore::String sKey;
    EngineCore::String sLastModified;
    EngineCore::String sETag;
    EngineCore::String sContentLength;
    uint32 iDay = 0;
    uint16 iHeaderSize = 0;
};
}
