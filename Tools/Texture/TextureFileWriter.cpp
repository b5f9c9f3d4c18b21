/*
 * Builds complete DDS, TGA, JPEG, PVR and KTX files in memory from R,G,B,A images and appends them
 * to a byte vector, which SaveFile can then put on disk. The mipmapped writers encode a level,
 * halve the image and repeat, storing levels from largest to smallest; where a header needs the
 * encoded data's size, encoding comes before the header. The Put helpers emit fields byte by byte,
 * so the result does not depend on the host's byte order. PadPVRMetadata instead edits a finished
 * file in place and expects it to start at index 0 of the vector.
 */
#include "Tools/Texture/TextureFileWriter.h"

#include "EngineCore/LowLevel/Core/Compression.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"
#include "Tools/Common/WriterOutput.h"
#include "Tools/Texture/TextureEncoders.h"

#include <cstring>

namespace Quorin::Tools
{
namespace
{
using EngineCore::ImageUtils;

// Keeps only the low 16 bits, lowest byte first, so callers may pass a wider value unmasked:
// 0x12345 is written as 45 23.
void PutU16(std::vector<uint8>& bytes, uint32 value)
{
    bytes.push_back(uint8(value));
    bytes.push_back(uint8(value >> 8));
}

// Swapping before the little-endian write yields big-endian bytes: 0x03525650 comes out as 50 56
// 52 03, or as 03 52 56 50 when swapped.
void PutU32(std::vector<uint8>& bytes, uint32 value, bool swapped = false)
{
    if (swapped)
        value = __builtin_bswap32(value);
    PutU16(bytes, value);
    PutU16(bytes, value >> 16);
}

void PutBytes(std::vector<uint8>& bytes, const void* data, size_t size)
{
    bytes.insert(bytes.end(), static_cast<const uint8*>(data), static_cast<const uint8*>(data) + size);
}

bool HasAlpha(const TextureImage& image)
{
    // Starts at the first alpha byte and steps a whole pixel; an empty image counts as opaque.
    for (size_t i = 3; i < image.aPixels.size(); i += 4)
        if (image.aPixels[i] != 255)
            return true;
    return false;
}

// One level in a DDS layout.
std::vector<uint8> EncodeDDSLevel(const TextureImage& image, TextureFileWriter::DDSLayout layout)
{
    switch (layout)
    {
    case TextureFileWriter::kDDSDXT1:
        return TextureEncoders::EncodeDXT(image, 8, false);
    case TextureFileWriter::kDDSDXT3:
        return TextureEncoders::EncodeDXT(image, 16, false);
    case TextureFileWriter::kDDSDXT5:
        return TextureEncoders::EncodeDXT(image, 16, true);
    default:
        break;
    }
    std::vector<uint8> level;
    for (size_t i = 0; i < image.aPixels.size(); i += 4)
    {
        const uint8* p = &image.aPixels[i];
        // The 16-bit layouts cut each channel to its top bits without rounding. R,G,B,A of
        // 255,128,0,255 becomes 31 << 11 | 32 << 5 = 0xFC00 in R5G6B5 and 0xFF80 in A4R4G4B4.
        if (layout == TextureFileWriter::kDDSBGR || layout == TextureFileWriter::kDDSBGRA)
        {
            const uint8 bgra[4] = {p[2], p[1], p[0], p[3]};
            PutBytes(level, bgra, layout == TextureFileWriter::kDDSBGR ? 3 : 4);
        }
        else if (layout == TextureFileWriter::kDDSRGB565)
            PutU16(level, (p[0] >> 3) << 11 | (p[1] >> 2) << 5 | (p[2] >> 3));
        else
            PutU16(level, (p[3] >> 4) << 12 | (p[0] >> 4) << 8 | (p[1] >> 4) << 4 | (p[2] >> 4));
    }
    return level;
}
}

// The levels are encoded first because the header records the top level's byte count. With `zlib`
// only the levels are compressed: the 128 bytes of magic and header stay plain.
bool TextureFileWriter::WriteDDS(const TextureImage& image, DDSLayout layout, uint32 mipCount, bool zlib, std::vector<uint8>& bytes)
{
    if (!image.iWidth || !image.iHeight || !mipCount)
        return false;
    std::vector<uint8> body;
    uint32 linearSize = 0;
    TextureImage level = image;
    // Halving stops at 1 by 1, so a count beyond the full chain repeats that size: four levels of
    // a 4 by 2 image are 4 by 2, 2 by 1, 1 by 1 and 1 by 1.
    for (uint32 i = 0; i < mipCount; ++i, level = level.Halve())
    {
        const std::vector<uint8> encoded = EncodeDDSLevel(level, layout);
        if (i == 0)
            linearSize = uint32(encoded.size());
        PutBytes(body, encoded.data(), encoded.size());
    }
    const bool fourCC = layout == kDDSDXT1 || layout == kDDSDXT3 || layout == kDDSDXT5;
    // Indexed by the DDSLayout value, as is kMasks, so a new layout needs an entry in both tables.
    static constexpr uint32 kBits[10] = {0, 0, 0, 0, 0, 0, 24, 32, 16, 16};
    PutBytes(bytes, zlib ? "DDZ " : "DDS ", 4);
    PutU32(bytes, 124);
    // 0x1007 declares caps, height, width and pixel format, 0x80000 the linear size and 0x20000
    // the mip count.
    PutU32(bytes, 0x1007 | 0x80000 | (mipCount > 1 ? 0x20000 : 0));
    PutU32(bytes, image.iHeight);
    PutU32(bytes, image.iWidth);
    PutU32(bytes, linearSize);
    PutU32(bytes, 0);
    PutU32(bytes, mipCount);
    for (uint32 i = 0; i < 11; ++i)
        PutU32(bytes, 0);
    PutU32(bytes, 32);
    const bool alpha = layout == kDDSBGRA || layout == kDDSARGB4444;
    // 0x4 announces a four-character code, 0x40 colour masks and 0x1 an alpha mask, so B,G,R,A
    // gets 0x41.
    PutU32(bytes, fourCC ? 0x4 : 0x40 | (alpha ? 0x1 : 0));
    PutBytes(bytes, fourCC ? (layout == kDDSDXT1 ? "DXT1" : layout == kDDSDXT3 ? "DXT3" : "DXT5") : "\0\0\0\0", 4);
    PutU32(bytes, fourCC ? 0 : kBits[layout]);
    // Masks in R, G, B, A order, applied to a texel read as a little-endian integer: the bytes
    // B,G,R put red at 0xFF0000.
    static constexpr uint32 kMasks[10][4] = {{},
                                             {},
                                             {},
                                             {},
                                             {},
                                             {},
                                             {0xFF0000, 0xFF00, 0xFF, 0},
                                             {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
                                             {0xF800, 0x7E0, 0x1F, 0},
                                             {0xF00, 0xF0, 0xF, 0xF000}};
    for (uint32 mask : kMasks[layout])
        PutU32(bytes, mask);
    PutU32(bytes, 0x1000 | (mipCount > 1 ? 0x400008 : 0));
    for (uint32 i = 0; i < 4; ++i)
        PutU32(bytes, 0);
    if (!zlib)
    {
        PutBytes(bytes, body.data(), body.size());
        return true;
    }
    // Data that does not compress grows slightly under zlib, hence the spare room: a body of 10000
    // bytes gets 11124. `room` passes the capacity in and is then used as the packed size.
    uint32 room = uint32(body.size() + body.size() / 100 + 1024);
    std::vector<uint8> packed(room);
    if (!EngineCore::Compression::ZlibCompress(body.data(), uint32(body.size()), packed.data(), &room))
        return false;
    PutBytes(bytes, packed.data(), room);
    return true;
}

bool TextureFileWriter::WriteTGA(const TextureImage& image, uint32 bitsPerPixel, bool runLength, bool topFirst, uint32 frames,
                                 std::vector<uint8>& bytes)
{
    const uint32 bytesPerPixel = bitsPerPixel / 8;
    if ((bytesPerPixel != 3 && bytesPerPixel != 4) || !image.iWidth || !image.iHeight)
        return false;
    std::vector<uint8> pixels;
    for (uint32 row = 0; row < image.iHeight; ++row)
    {
        // The image starts with its bottom row, so a top-first file takes the rows in reverse:
        // with a height of 4, row 0 comes from source row 3.
        const uint32 source = topFirst ? image.iHeight - 1 - row : row;
        for (uint32 x = 0; x < image.iWidth; ++x)
            PutBytes(pixels, image.At(x, source), bytesPerPixel);
    }
    EngineCore::Buffer buffer;
    uint32 size = 0;
    if (!ImageUtils::WriteTGA(image.iWidth, image.iHeight, bytesPerPixel, pixels.data(), buffer, size, runLength, false))
        return false;
    const size_t start = bytes.size();
    PutBytes(bytes, buffer.GetData(), size);
    // Byte 17 of a TGA header is the image descriptor, whose bit 0x20 declares the top row first;
    // it must agree with the row order chosen above. `start` is added because the vector may
    // already hold other data.
    if (topFirst)
        bytes[start + 17] |= 0x20;
    if (frames > 1)
    {
        // The tag's offset counts from the start of this file, not of the vector. The tag is seven
        // bytes: the name, a zero and a 16-bit frame count. After it comes the 26-byte TGA footer,
        // whose second offset points back at the tag and whose signature's 18 bytes include the
        // terminating zero.
        const size_t tag = bytes.size() - start;
        PutBytes(bytes, "QelX", 4);
        bytes.push_back(0);
        PutU16(bytes, frames);
        PutU32(bytes, 0);
        PutU32(bytes, uint32(tag));
        PutBytes(bytes, "TRUEVISION-XFILE.", 18);
    }
    return true;
}

bool TextureFileWriter::WriteJPG(const TextureImage& image, int32 quality, std::vector<uint8>& bytes)
{
    std::vector<uint8> rgb;
    for (size_t i = 0; i < image.aPixels.size(); i += 4)
        PutBytes(rgb, &image.aPixels[i], 3);
    // The extra 4096 bytes leave room for the JPEG headers when the image is tiny.
    uint32 size = uint32(rgb.size() + 4096);
    std::vector<uint8> out(size);
    if (!ImageUtils::EncodeJPG(image.iWidth, image.iHeight, 3, rgb.data(), out.data(), size, quality))
        return false;
    PutBytes(bytes, out.data(), size);
    return true;
}

namespace
{
// A version 3 header with its metadata: `pixelFormat` the u64's low word, `bits` its high one.
void PutPVR3Header(std::vector<uint8>& bytes, bool swapped, uint32 pixelFormat, uint32 bits, uint32 width, uint32 height, uint32 mipCount)
{
    PutU32(bytes, 0x03525650, swapped);
    PutU32(bytes, 0, swapped);
    // The u64 pixel format: its low word first, or last in the other byte order.
    PutU32(bytes, swapped ? bits : pixelFormat, swapped);
    PutU32(bytes, swapped ? pixelFormat : bits, swapped);
    // In order: colour space, channel type, height, width, depth, surfaces, faces, mip count and
    // metadata size. They complete the 52 header bytes whose fixed offsets PadPVRMetadata uses.
    for (uint32 field : {0u, 0u, height, width, 1u, 1u, 1u, mipCount, TextureFileWriter::kPVRMetadataSize})
        PutU32(bytes, field, swapped);
    // Metadata the reader skips.
    PutBytes(bytes, "QelXmeta", TextureFileWriter::kPVRMetadataSize);
}
}

bool TextureFileWriter::WritePVR(const TextureImage& image, PVRHeader header, bool etc, bool twoBit, uint32 mipCount, std::vector<uint8>& bytes)
{
    if (!image.iWidth || !image.iHeight || !mipCount)
        return false;
    // ETC1 stores no alpha, so transparency is looked for only with PVRTC.
    const bool alpha = !etc && HasAlpha(image);
    std::vector<uint8> data;
    TextureImage level = image;
    for (uint32 i = 0; i < mipCount; ++i, level = level.Halve())
    {
        const std::vector<uint8> encoded = etc ? TextureEncoders::EncodeETC1(level) : TextureEncoders::EncodePVRTC(level, twoBit);
        PutBytes(data, encoded.data(), encoded.size());
    }
    // Version 3 numbers the PVRTC kinds 0 to 3, two-bit before four-bit and opaque before alpha:
    // four bits with alpha is 2 + 1 = 3.
    if (header == kPVRLegacy)
    {
        PutU32(bytes, 52);
        PutU32(bytes, image.iHeight);
        PutU32(bytes, image.iWidth);
        // The legacy field counts the levels below the top one, while version 3 stores the full
        // count.
        PutU32(bytes, mipCount - 1);
        PutU32(bytes, etc ? 54 : twoBit ? 24 : 25);
        PutU32(bytes, uint32(data.size()));
        PutU32(bytes, etc || !twoBit ? 4 : 2);
        for (uint32 mask : {0u, 0u, 0u, alpha ? 1u : 0u})
            PutU32(bytes, mask);
        PutBytes(bytes, "PVR!", 4);
        PutU32(bytes, 1);
    }
    else
        PutPVR3Header(bytes, header == kPVRVersion3Swapped, etc ? 6 : (twoBit ? 0 : 2) + (alpha ? 1 : 0), 0, image.iWidth, image.iHeight, mipCount);
    PutBytes(bytes, data.data(), data.size());
    return true;
}

bool TextureFileWriter::WritePlainPVR(const TextureImage& image, PVRHeader header, uint32 mipCount, std::vector<uint8>& bytes)
{
    // The legacy header names no plain layout the engine reads.
    if (!image.iWidth || !image.iHeight || !mipCount || header == kPVRLegacy)
        return false;
    // Decided once from the top level, so that every level has the texel size the header declares.
    const bool alpha = HasAlpha(image);
    // Version 3 describes a plain layout by channel letters in the low word and their bit counts
    // in the high one; an opaque image leaves the fourth byte of both zero.
    const uint32 names = 'r' | 'g' << 8 | 'b' << 16 | (alpha ? uint32('a') << 24 : 0), bits = alpha ? 0x08080808 : 0x080808;
    PutPVR3Header(bytes, header == kPVRVersion3Swapped, names, bits, image.iWidth, image.iHeight, mipCount);
    TextureImage level = image;
    for (uint32 i = 0; i < mipCount; ++i, level = level.Halve())
        for (size_t at = 0; at < level.aPixels.size(); at += 4)
            PutBytes(bytes, &level.aPixels[at], alpha ? 4 : 3);
    return true;
}

bool TextureFileWriter::PadPVRMetadata(std::vector<uint8>& bytes, uint32 padding)
{
    constexpr size_t kMetadataSizeAt = 48, kHeaderSize = 52;
    // A byte-swapped file starts with 3 and a legacy one with its header size, so both fail here.
    if (bytes.size() < kHeaderSize + kPVRMetadataSize || bytes[0] != 'P' || bytes[1] != 'V' || bytes[2] != 'R' || bytes[3] != 3)
        return false;
    uint32 size = 0;
    for (uint32 i = 0; i < 4; ++i)
        size |= uint32(bytes[kMetadataSizeAt + i]) << (8 * i);
    // The zeros go after the existing metadata and push the levels back. Padding a fresh file by 4
    // fills bytes 60 to 63, moves the first level from 60 to 64 and raises the size from 8 to 12.
    bytes.insert(bytes.begin() + std::ptrdiff_t(kHeaderSize + size), padding, uint8(0));
    size += padding;
    for (uint32 i = 0; i < 4; ++i)
        bytes[kMetadataSizeAt + i] = uint8(size >> (8 * i));
    return true;
}

bool TextureFileWriter::WriteATC(const TextureImage& image, bool explicitAlpha, uint32 mipCount, std::vector<uint8>& bytes)
{
    if (!image.iWidth || !image.iHeight || !mipCount)
        return false;
    std::vector<std::vector<uint8>> levels;
    TextureImage level = image;
    for (uint32 i = 0; i < mipCount; ++i, level = level.Halve())
        levels.push_back(TextureEncoders::EncodeATC(level, explicitAlpha));
    constexpr uint32 kGLATCRGB = 0x8C92, kGLATCExplicitAlpha = 0x8C93;
    WriteKTX(explicitAlpha ? kGLATCExplicitAlpha : kGLATCRGB, image.iWidth, image.iHeight, levels, bytes);
    return true;
}

void TextureFileWriter::WriteKTX(uint32 glInternalFormat, uint32 width, uint32 height, const std::vector<std::vector<uint8>>& levels,
                                 std::vector<uint8>& bytes)
{
    static constexpr uint8 kIdentifier[12] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31, 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
    PutBytes(bytes, kIdentifier, sizeof kIdentifier);
    // The base format is GL_RGB for ATC RGB and GL_RGBA for any other internal format.
    const uint32 baseFormat = glInternalFormat == 0x8C92 ? 0x1907 : 0x1908;
    for (uint32 field : {0x04030201u, 0u, 1u, 0u, glInternalFormat, baseFormat, width, height, 0u, 0u, 1u, uint32(levels.size()), 0u})
        PutU32(bytes, field);
    for (const std::vector<uint8>& level : levels)
    {
        // Each level follows its own byte count with no padding. ATC levels need none, since their
        // 8- or 16-byte blocks keep the next count on a multiple of four.
        PutU32(bytes, uint32(level.size()));
        PutBytes(bytes, level.data(), level.size());
    }
}

bool TextureFileWriter::SaveFile(const std::string& path, const std::vector<uint8>& bytes)
{
    return WriterOutput::BytesToFile(bytes.data(), bytes.size(), path.c_str(), "texture");
}
}
