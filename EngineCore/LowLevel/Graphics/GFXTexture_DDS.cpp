/*
 * Loads textures from DDS files and from DDZ files, which have the same 128-byte header in clear
 * followed by a zlib stream. One header reader serves both loaders: it checks the magic, picks a
 * layout code and adds up the bytes of the mip levels, which the loaders then weigh against the
 * bytes at hand. The DDZ path inflates into a scratch block first. Both end in CreateFromDDSData,
 * which reorders the channels in place and hands the pixels to Create, so the buffer behind the
 * descriptor must be writable and stay alive during that call.
 */
#include "EngineCore/LowLevel/Core/Compression.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/ImageBytes.h"

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
// Four bytes of magic plus a 124-byte header. The field offsets used below count from the magic.
constexpr uint32 kDDSHeaderEnd = 128;
constexpr uint32 kPixelFormatFlagAlpha = 0x1;
constexpr uint32 kPixelFormatFlagFourCC = 0x4;
constexpr uint32 kPixelFormatFlagRGB = 0x40;
// zlib never inflates a byte into more than this many.
constexpr uint64 kMaxInflateRatio = 1032;

// Layout codes of the files, with the texture format each becomes.
enum Layout : uint8
{
    kLayoutDXT1 = 1,
    kLayoutDXT3 = 3,
    kLayoutDXT5 = 5,
    kLayoutBGR = 6,
    kLayoutBGRA = 7,
    kLayoutRGB565 = 8,
    kLayoutARGB4444 = 9
};

// The format describes the pixels after CreateFromDDSData has reordered them, which is why the BGR
// layouts map to RGB formats. 0 marks an unknown code, and CreateFromDDSData refuses it.
uint8 GetLayoutFormat(uint8 layout)
{
    switch (layout)
    {
    case kLayoutDXT1:
        return ImageUtils::kFormatDXT1;
    case kLayoutDXT3:
        return ImageUtils::kFormatDXT3;
    case kLayoutDXT5:
        return ImageUtils::kFormatDXT5;
    case kLayoutBGR:
        return ImageUtils::kFormatRGB;
    case kLayoutBGRA:
        return ImageUtils::kFormatRGBA;
    case kLayoutRGB565:
        return ImageUtils::kFormatRGB565;
    case kLayoutARGB4444:
        return GFXTexture::kFormatRGBA4444;
    default:
        return 0;
    }
}

// The layout of the header's pixel format; 0 when the readers take none.
uint8 ReadLayout(const uint8* data)
{
    const uint32 flags = ImageBytes::ReadU32(data + 80);
    const uint32 bits = ImageBytes::ReadU32(data + 88);
    // The RGB flag is tested first, so a header with both flags set is read as plain pixels and
    // its four-character code is ignored.
    if (flags & kPixelFormatFlagRGB)
    {
        if (!(flags & kPixelFormatFlagAlpha))
            return bits == 24 ? kLayoutBGR : bits == 16 ? kLayoutRGB565 : 0;
        // A1R5G5B5 has no texture format.
        if (bits == 16)
            return ImageBytes::ReadU32(data + 104) == 0x8000 ? 0 : kLayoutARGB4444;
        return bits == 32 ? kLayoutBGRA : 0;
    }
    if (flags & kPixelFormatFlagFourCC)
    {
        const uint8* fourCC = data + 84;
        if (std::memcmp(fourCC, "DXT1", 4) == 0)
            return kLayoutDXT1;
        if (std::memcmp(fourCC, "DXT3", 4) == 0)
            return kLayoutDXT3;
        if (std::memcmp(fourCC, "DXT5", 4) == 0)
            return kLayoutDXT5;
    }
    return 0;
}

// What both readers take from the header; false, after the reader's warning, when it is refused.
struct DDSFile
{
    uint32 iWidth;
    uint32 iHeight;
    uint8 iLayout;
    uint32 iMipCount;
    // The bytes the levels the header names take.
    uint64 iLevelBytes;
};

// Reads nothing past byte 107 and does not check the size itself: the caller must do so first, as
// both loaders do by asking for more than 124 bytes. The contents of out count only when true
// comes back.
bool ReadDDSFile(const String& path, const File& file, const char* magic, const char* kind, const char* layouts, DDSFile& out)
{
    const uint8* data = file.GetData();
    if (std::memcmp(data, magic, 4) != 0)
    {
        Log::WarningF(LogCategory::kLoadSave, "The file \"%s\" doesn't appear to be a valid .%s file !", path.GetBuffer(), kind);
        return false;
    }
    out.iLayout = ReadLayout(data);
    if (!out.iLayout)
    {
        Log::WarningF(LogCategory::kLoadSave, "The file \"%s\" doesn't appear to be %s !", path.GetBuffer(), layouts);
        return false;
    }
    out.iHeight = ImageBytes::ReadU32(data + 12);
    out.iWidth = ImageBytes::ReadU32(data + 16);
    out.iMipCount = ImageBytes::ReadU32(data + 28);
    if (out.iMipCount == 0)
        out.iMipCount = 1;
    // Levels past 1 x 1 hold nothing.
    out.iLevelBytes = 0;
    const uint8 format = GetLayoutFormat(out.iLayout);
    // Each side halves until it is 1, and the walk stops after the 1 x 1 level. A header of 8 x 2
    // that claims 10 levels gives 8 x 2, 4 x 1, 2 x 1 and 1 x 1, and breaks with levels at 3.
    uint32 w = out.iWidth, h = out.iHeight, levels = 0;
    for (; levels < out.iMipCount; ++levels)
    {
        out.iLevelBytes += GFXTexture::GetLevelBytes(format, w, h);
        if (w == 1 && h == 1)
            break;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    // After a break, levels is the index of the 1 x 1 level, so 3 becomes a count of 4; otherwise
    // it already equals the claimed count. A 32-bit side takes at most 31 halvings, so the count
    // stays within 32 and fits the uint8 of the descriptor.
    out.iMipCount = levels < out.iMipCount ? levels + 1 : levels;
    return true;
}
}

bool GFXTexture::LoadDDS(const String& path)
{
    File file;
    if (!OpenCandidate(path, file) || file.GetDataSize() <= kDDSHeaderEnd - 4)
        return false;
    DDSFile header;
    if (!ReadDDSFile(path, file, "DDS ", "dds", "R5G6B5, R8G8B8, A8R8G8B8, A4R4G4B4, DXT1, DXT3, or DXT5", header))
        return false;
    if (header.iWidth < 8 || header.iHeight < 8)
        Log::WarningF(LogCategory::kLoadSave, "The file \"%s\" has a width and/or height smaller than 8, this may crash on some systems", path.GetBuffer());
    // A file of 125 to 128 bytes gets this far without any pixels. The test keeps the unsigned
    // subtraction from wrapping.
    const uint64 present = file.GetDataSize() > kDDSHeaderEnd ? file.GetDataSize() - kDDSHeaderEnd : 0;
    if (!CheckImageSize(path, header.iWidth, header.iHeight, GetLayoutFormat(header.iLayout), present))
        return false;
    // The pixels are rewritten in place: the file is this reader's own copy.
    const DDSDescriptor descriptor{uint16(header.iWidth), uint16(header.iHeight), header.iLayout, uint8(header.iMipCount),
                                   file.GetData() + kDDSHeaderEnd};
    // Bytes behind the last counted level are left out, and a file that ends early passes on just
    // what it holds.
    return CreateFromDDSData(descriptor, present < header.iLevelBytes ? present : header.iLevelBytes);
}

bool GFXTexture::LoadDDZ(const String& path)
{
    File file;
    if (!OpenCandidate(path, file) || file.GetDataSize() <= kDDSHeaderEnd - 4)
        return false;
    DDSFile header;
    if (!ReadDDSFile(path, file, "DDZ ", "ddz", "R8G8B8, A8R8G8B8, DXT1, DXT3, or DXT5", header))
        return false;
    const uint64 compressed = file.GetDataSize() > kDDSHeaderEnd ? file.GetDataSize() - kDDSHeaderEnd : 0;
    // Room for what the header names, never more than the compressed bytes can give.
    uint64 room = header.iLevelBytes;
    // With 100 compressed bytes the room is at most 103200, however large the sides in the header
    // are.
    if (room > compressed * kMaxInflateRatio)
        room = compressed * kMaxInflateRatio;
    if (!CheckImageSize(path, header.iWidth, header.iHeight, GetLayoutFormat(header.iLayout), room))
        return false;
    uint8* block = ImageUtils::AllocateScratch(room);
    if (!block)
        return false;
    // Goes in as the capacity of the block and comes back as the number of bytes inflated. That
    // can be less than the room, so the size is checked again with the real count.
    uint32 produced = uint32(room);
    bool created = false;
    if (Compression::ZlibUncompress(file.GetData() + kDDSHeaderEnd, uint32(compressed), block, &produced) && CheckImageSize(path, header.iWidth, header.iHeight, GetLayoutFormat(header.iLayout), produced))
    {
        const DDSDescriptor descriptor{uint16(header.iWidth), uint16(header.iHeight), header.iLayout, uint8(header.iMipCount), block};
        created = CreateFromDDSData(descriptor, produced);
    }
    ImageUtils::FreeScratch(block, room);
    return created;
}

bool GFXTexture::CreateFromDDSData(const DDSDescriptor& descriptor, uint64 byteCount)
{
    const uint8 format = GetLayoutFormat(descriptor.iLayout);
    if (!format || !descriptor.pData)
        return false;
    uint8* data = descriptor.pData;
    if (descriptor.iLayout == kLayoutBGR || descriptor.iLayout == kLayoutBGRA)
    {
        const uint32 step = descriptor.iLayout == kLayoutBGR ? 3 : 4;
        // The levels are treated as one run without row padding, and a tail shorter than a pixel
        // is left alone. A second pass over the same buffer would swap the channels back.
        for (uint64 i = 0; i + step <= byteCount; i += step)
            std::swap(data[i], data[i + 2]);
    }
    else if (descriptor.iLayout == kLayoutARGB4444)
    {
        // A,R,G,B nibbles (high to low in the u16) become R,G,B,A.
        for (uint64 i = 0; i + 2 <= byteCount; i += 2)
        {
            // The low byte comes first: 0x1234 (A 1, R 2, G 3, B 4) is stored as 34 12, becomes 41
            // 23 and reads as 0x2341. Both bytes are saved first because each result needs both.
            const uint8 b0 = data[i], b1 = data[i + 1];
            data[i] = uint8((b1 >> 4) | (b0 << 4));
            data[i + 1] = uint8((b1 << 4) | (b0 >> 4));
        }
    }
    return Create({.iFormat = format,
                   .iWidth = descriptor.iWidth,
                   .iHeight = descriptor.iHeight,
                   .pPixels = data,
                   .iPixelBytes = byteCount,
                   .iMipCount = descriptor.iMipCount});
}
}
