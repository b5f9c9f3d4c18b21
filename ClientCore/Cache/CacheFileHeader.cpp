/*
 * Reads, writes and recognises the small binary headers at the front of cache files. Parse and
 * Build mirror each other over one layout: ten fixed bytes, four texts that each follow a length
 * byte, and a closing line feed. ReadCounted and AppendCounted handle one text each, so a change
 * to the layout has to be made on both sides. Stored buffers carry a bare prefix instead, which
 * IsSecured tells apart by its first four bytes.
 */
#include "ClientCore/Cache/CacheFileHeader.h"

#include "EngineCore/LowLevel/Foundation/Buffer.h"

#include <cstring>

namespace Quorin::ClientCore
{
using namespace EngineCore;

namespace
{
constexpr char kMagic[4] = {'K', 'X', 'C', '2'};
constexpr char kSecuredMagic[4] = {'S', 'E', 'C', '2'};
constexpr char kCountedSecuredMagic[4] = {'S', 'E', 'C', '3'};
// Ten bytes of magic, day and size, four length bytes and the line feed: 10 + 4 + 1 = 15, the size
// of a header whose texts are all empty.
constexpr uint32 kFixedSize = 15;
constexpr uint8 kLineFeed = 0x0A;

uint32 ReadU32(const uint8* data) { return uint32(data[0]) | uint32(data[1]) << 8 | uint32(data[2]) << 16 | uint32(data[3]) << 24; }

// The counted text at `position`, which must end before the closing line feed; moves past it.
bool ReadCounted(const uint8* data, uint32 headerSize, uint32& position, String* text)
{
    if (position >= headerSize - 1)
        return false;
    const uint32 length = data[position];
    // With a header of 20 bytes the line feed sits at 19, so a text at position 10 may hold 8
    // bytes (10 + 1 + 8 = 19) but not 9.
    if (uint64(position) + 1 + length > headerSize - 1)
        return false;
    if (text)
    {
        text->Empty();
        text->AddData(length, reinterpret_cast<const char*>(data + position + 1));
    }
    position += 1 + length;
    return true;
}

bool AppendCounted(Buffer& out, const String& text)
{
    const uint8 length = uint8(text.GetCharCount() & 0xFF);
    return out.AddData(1, &length) && out.AddData(length, text.GetBuffer());
}
}

bool CacheFileHeader::Parse(const uint8* data, uint32 size)
{
    // Ten bytes reach through the size field at 8 and 9, which is read next.
    if (!data || size < 10 || std::memcmp(data, kMagic, 4) != 0)
        return false;
    iHeaderSize = uint16(data[8] | data[9] << 8);
    const uint32 headerSize = iHeaderSize;
    // The header must lie whole in the bytes read, with room for its fixed fields.
    if (headerSize >= kReadSize || headerSize < kFixedSize || headerSize > size || data[headerSize - 1] != kLineFeed)
        return false;
    uint32 position = 10;
    if (!ReadCounted(data, headerSize, position, &sKey) || !ReadCounted(data, headerSize, position, &sLastModified) ||
        !ReadCounted(data, headerSize, position, &sETag) || !ReadCounted(data, headerSize, position, &sContentLength))
        return false;
    iDay = ReadU32(data + 4) & 0xFFFF;
    return true;
}

bool CacheFileHeader::MatchesContentSize(uint64 contentSize) const
{
    const uint32 count = sContentLength.GetCharCount();
    // The response's value keeps the blank after the colon.
    uint32 first = 0;
    while (first < count && sContentLength[first] == ' ')
        ++first;
    // Nineteen digits stay below 2^64, so the sum cannot overflow; a text that is empty or all
    // blanks names no size.
    if (first == count || count - first > 19)
        return false;
    uint64 value = 0;
    for (uint32 i = first; i < count; ++i)
    {
        const char c = sContentLength[i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + uint64(c - '0');
    }
    return value == contentSize;
}

bool CacheFileHeader::Build(Buffer& out)
{
    const uint32 size = kFixedSize + (sKey.GetCharCount() & 0xFF) + (sLastModified.GetCharCount() & 0xFF) + (sETag.GetCharCount() & 0xFF) +
                        (sContentLength.GetCharCount() & 0xFF);
    iHeaderSize = uint16(size);
    const uint8 fixed[10] = {uint8(kMagic[0]), uint8(kMagic[1]),   uint8(kMagic[2]),     uint8(kMagic[3]),    uint8(iDay),
                             uint8(iDay >> 8), uint8(iDay >> 16), uint8(iDay >> 24), uint8(size), uint8(size >> 8)};
    return out.Reserve(out.GetDataSize() + size) && out.AddData(sizeof(fixed), fixed) && AppendCounted(out, sKey) &&
           AppendCounted(out, sLastModified) && AppendCounted(out, sETag) && AppendCounted(out, sContentLength) && out.AddData(1, &kLineFeed);
}

bool CacheFileHeader::IsSecured(const uint8* data, uint32 size, uint64 fileSize, uint16& headerSize)
{
    headerSize = kSecuredSize;
    if (!data || size < kSecuredSize)
        return false;
    if (std::memcmp(data, kSecuredMagic, 4) == 0)
        return true;
    if (std::memcmp(data, kCountedSecuredMagic, 4) != 0 || size < kCountedSecuredSize)
        return false;
    headerSize = kCountedSecuredSize;
    // Added in 64 bits so that a length near 2^32 cannot wrap: a prefix naming 100 bytes needs a
    // file of 108.
    return uint64(ReadU32(data + 4)) + kCountedSecuredSize == fileSize;
}

bool CacheFileHeader::AppendSecuredPrefix(Buffer& out) { return out.AddData(sizeof(kSecuredMagic), kSecuredMagic); }
}
