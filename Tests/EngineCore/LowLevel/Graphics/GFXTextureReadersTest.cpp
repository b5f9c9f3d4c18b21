/*
 * Writes small texture files with the tools' writer, damages some of them byte by byte, loads them
 * through the GFXTexture readers and compares what a recording host was given with what the file
 * should yield. A table drives the format and damage cases; separate tests cover decoded ATC
 * blocks, frame strips as volume textures, and decoding on a worker. In the worker tests a load
 * only starts the work: polling the texture, or the factory's pending pass, carries it on to the
 * device, and GFXTextureUpload::BeginFrame renews the upload budget that those polls share. Each
 * test makes its own host, so upload indices count from that host's first texture.
 */
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureUpload.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/PendingResources.h"
#include "Tests/Support/RecordingTextureHost.h"
#include "Tests/Support/TempFolder.h"
#include "Tests/Support/TextureFixtures.h"
#include "Tools/Texture/TextureEncoders.h"
#include "Tools/Texture/TextureFileWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <thread>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;
using Testing::RecordingTextureHost;
using Tools::TextureFileWriter;
using Tools::TextureImage;
using FileBytes = std::vector<uint8>;
using Writer = TextureFileWriter;

TextureImage Quadrants(uint32 width, uint32 height, uint8 alpha = 255) { return Quorin::Testing::TextureQuadrants(width, height, alpha); }

TextureImage Solid(uint32 size, uint8 red, uint8 green, uint8 blue)
{
    // The image comes back opaque; PVR below overwrites the alpha where a case needs another.
    TextureImage image(size, size);
    for (size_t i = 0; i < image.aPixels.size(); i += 4)
        image.aPixels[i] = red, image.aPixels[i + 1] = green, image.aPixels[i + 2] = blue, image.aPixels[i + 3] = 255;
    return image;
}

// Runs a writer on an empty buffer and hands back what it wrote. A failing writer marks the test
// as failed but the bytes still come back, because the fatal ASSERT macros cannot be used in a
// function that returns a value.
template <typename Write>
FileBytes Make(Write write)
{
    FileBytes bytes;
    EXPECT_TRUE(write(bytes));
    return bytes;
}

// The 4:4:4:4 layout gets an alpha of 0xA0 because its top four bits, 0xA, survive the cut to 4
// bits and differ from full alpha. That makes a lost or misplaced alpha visible in the first
// pixel's bytes.
FileBytes DDS(Writer::DDSLayout layout, uint32 mips, bool zlib = false, uint32 size = 8)
{
    return Make([&](FileBytes& b) { return Writer::WriteDDS(Quadrants(size, size, layout == Writer::kDDSARGB4444 ? 0xA0 : 255), layout, mips, zlib, b); });
}
// A frame count above 1 marks the image as a vertical strip; the height stays that of the whole
// strip. The pixels start after an 18-byte header, so for 8 by 16 at 24 bits they end at 18 + 384
// = 402. TGAFrameCountZero clears the two count bytes 5 further on, at 407, and the file then
// loads as a plain 8 by 16 image.
FileBytes TGA(uint32 bits, bool rle, bool topFirst, uint32 width = 8, uint32 height = 8, uint32 frames = 1)
{
    return Make([&](FileBytes& b) { return Writer::WriteTGA(Quadrants(width, height), bits, rle, topFirst, frames, b); });
}
// One flat green image serves the block-compressed cases, since a single colour decodes to exact
// bytes that the table can name. Twice the bits make no difference to the size in pixels: 16 by 16
// has a chain of five levels. An alpha below 255 makes the writer choose a kind with alpha, as
// formats 20 against 18 in the table show for two bits.
FileBytes PVR(Writer::PVRHeader header, bool etc, bool twoBit, uint32 mips, uint8 alpha = 255)
{
    TextureImage image = Solid(16, 0, 255, 0);
    for (size_t i = 3; i < image.aPixels.size(); i += 4)
        image.aPixels[i] = alpha;
    return Make([&](FileBytes& b) { return Writer::WritePVR(image, header, etc, twoBit, mips, b); });
}
// Plain 8-bit texels in a version 3 container: R,G,B, or R,G,B,A below full alpha; 16 by 16 unless
// given a size.
FileBytes PlainPVR(uint32 mips, uint8 alpha = 255, Writer::PVRHeader header = Writer::kPVRVersion3, uint32 width = 16, uint32 height = 16)
{
    TextureImage image(width, height);
    for (size_t i = 0; i < image.aPixels.size(); i += 4)
        image.aPixels[i + 1] = 255, image.aPixels[i + 3] = alpha;
    return Make([&](FileBytes& b) { return Writer::WritePlainPVR(image, header, mips, b); });
}
// Builds levels of filler blocks, since ATC data is handed on and not decoded by these cases.
// Sides are rounded up to whole blocks of 4: at 8 bytes a block, 8 by 8 takes 2 * 2 * 8 = 32
// bytes, and the levels of 4, 2 and 1 take 8 each. Level i is filled with i + 1. After the 64-byte
// header each level has a 4-byte size in front, so the second level's size stands at 64 + 4 + 32 =
// 100, where ATCLevelSizeLies patches it.
FileBytes KTX(uint32 internalFormat, uint32 blockBytes, uint32 levels)
{
    std::vector<FileBytes> data;
    for (uint32 i = 0, side = 8; i < levels; ++i, side = side > 1 ? side / 2 : 1)
        data.push_back(FileBytes(size_t((side + 3) / 4) * ((side + 3) / 4) * blockBytes, uint8(i + 1)));
    FileBytes bytes;
    Writer::WriteKTX(internalFormat, 8, 8, data, bytes);
    return bytes;
}
// Shortens a file to a given total size, header included. DDSCut keeps 128 + 100 bytes: the 128 of
// the header and 100 of the 8 * 8 * 4 = 256 its pixels need, which are the numbers its warning
// quotes.
FileBytes Cut(FileBytes bytes, size_t size)
{
    bytes.resize(size);
    return bytes;
}
// Bytes past the image, as a writer that pads its files leaves them.
FileBytes Trail(FileBytes bytes, size_t count)
{
    // The added bytes are zeros. They must not count as further levels, however many a file
    // claims.
    bytes.resize(bytes.size() + count);
    return bytes;
}
// Overwrites bytes in a copy, so the length stays the same. The offset and the values must lie
// inside the file, as nothing here checks them. Multi-byte fields are patched lowest byte first:
// {0x00, 0x80, 0, 0} at a DDS file's offset 12 is a height of 32768, and {1, 1} at offset 44 of a
// version 3 PVR is a level count of 257. In the swapped header the lowest byte comes last, hence
// offset 47. The legacy header counts levels below the top one, so a 6 there claims 7.
FileBytes Patch(FileBytes bytes, size_t offset, std::initializer_list<uint8> values)
{
    for (uint8 value : values)
        bytes[offset++] = value;
    return bytes;
}

// Capabilities a case switches on.
enum Caps : uint8
{
    // Bits, so that a row could switch on several at once; the test masks them one by one. With
    // none set, a reader has to decode the file itself or refuse it.
    kNone = 0,
    kDXT = 1,
    kPVRTC = 2,
    kETC1 = 4,
    kATC = 8
};

// One file and what its reader must make of it. A row needs no code of its own: the extension
// chooses the reader, and the expected values are compared with the single upload the host
// recorded.
struct ReaderCase
{
    // Also becomes the test's name in gtest, so it has to be unique in the table and made of
    // letters, digits and underscores.
    const char* pName;
    // Names the file and picks the reader, so it must be one of the keys of kReaders in the test.
    const char* pExtension;
    // Called inside the test and not when the table is built, so a writer that fails is reported
    // under the case it belongs to.
    std::function<FileBytes()> fnBytes;
    uint8 iCaps;
    // 0: refused.
    uint8 iFormat;
    // The size as uploaded, which may differ from the file's: TGAResized turns 300 by 200 into 512
    // by 256. In refused rows the sizes and levels are not compared.
    uint32 iWidth;
    uint32 iHeight;
    // Levels handed to the device. A full chain goes down to 1 by 1: five for a side of 16, ten
    // for 512 by 256. When a file claims more than it holds, textures uploaded as blocks fall back
    // to the levels present or to the top one alone, while plain pixels get their missing chain
    // made: PVRPlainLevelsPastTheData holds one level and uploads five.
    uint32 iLevels;
    // The first pixel's bytes as uploaded, when the format has plain pixels.
    FileBytes aFirstPixel;
    // A warning the case must log; empty: none.
    const char* pWarning;
};

// gtest finds this overload through the argument's type and prints the case by its name; without
// it a failure would dump the struct's raw bytes.
void PrintTo(const ReaderCase& c, std::ostream* out) { *out << c.pName; }

// Defined ahead of the table on purpose: its rows copy these vectors while the program starts, and
// variables of one source file are initialised in the order they are written.
const FileBytes kRed = {255, 0, 0}, kRedA = {255, 0, 0, 255}, kGreen = {0, 255, 0}, kGreenA = {0, 255, 0, 255};

// The same content appears with and without a capability: DXT1 is uploaded as format 11 where the
// device takes it and decoded to format 1 where it does not. The decoded red is 248 and not 255,
// because the block's 5-bit 31 becomes 31 * 8. Red in 5:6:5 is 0xF800, stored as 0x00, 0xF8; in
// 4:4:4:4 with alpha 0xA it is 0xF00A, stored as 0x0A, 0xF0. A new row should state the warning in
// full enough words to tell it from the other refusals of that reader.
const ReaderCase kCases[] = {
    {"DDSDXT1", "dds", [] { return DDS(Writer::kDDSDXT1, 4); }, kDXT, 11, 8, 8, 4, {}, ""},
    {"DDSDXT3", "dds", [] { return DDS(Writer::kDDSDXT3, 1); }, kDXT, 12, 8, 8, 1, {}, ""},
    {"DDSDXT5", "dds", [] { return DDS(Writer::kDDSDXT5, 4); }, kDXT, 13, 8, 8, 4, {}, ""},
    {"DDSDXT1Decoded", "dds", [] { return DDS(Writer::kDDSDXT1, 4); }, kNone, 1, 8, 8, 4, {248, 0, 0}, ""},
    {"DDSDXT5Decoded", "dds", [] { return DDS(Writer::kDDSDXT5, 1); }, kNone, 3, 8, 8, 1, {248, 0, 0, 255}, ""},
    {"DDSBGR", "dds", [] { return DDS(Writer::kDDSBGR, 1); }, kNone, 1, 8, 8, 1, kRed, ""},
    {"DDSBGRA", "dds", [] { return DDS(Writer::kDDSBGRA, 4); }, kNone, 3, 8, 8, 4, kRedA, ""},
    {"DDSRGB565", "dds", [] { return DDS(Writer::kDDSRGB565, 4); }, kNone, 22, 8, 8, 4, {0x00, 0xF8}, ""},
    {"DDSARGB4444", "dds", [] { return DDS(Writer::kDDSARGB4444, 1); }, kNone, 27, 8, 8, 1, {0x0A, 0xF0}, ""},
    {"DDSMipCountZero", "dds", [] { return Patch(DDS(Writer::kDDSBGRA, 4), 28, {0}); }, kNone, 3, 8, 8, 1, kRedA, ""},
    {"DDSSmall", "dds", [] { return DDS(Writer::kDDSBGR, 1, false, 4); }, kNone, 1, 4, 4, 1, kRed, "smaller than 8"},
    {"DDZDXT5", "ddz", [] { return DDS(Writer::kDDSDXT5, 4, true); }, kDXT, 13, 8, 8, 4, {}, ""},
    {"DDZBGRA", "ddz", [] { return DDS(Writer::kDDSBGRA, 1, true); }, kNone, 3, 8, 8, 1, kRedA, ""},
    {"TGA24", "tga", [] { return TGA(24, false, false); }, kNone, 1, 8, 8, 4, kRed, ""},
    {"TGA32RunLength", "tga", [] { return TGA(32, true, false); }, kNone, 3, 8, 8, 4, kRedA, ""},
    {"TGATopFirst", "tga", [] { return TGA(24, true, true); }, kNone, 1, 8, 8, 4, kRed, ""},
    {"TGAResized", "tga", [] { return TGA(24, false, false, 300, 200); }, kNone, 1, 512, 256, 10, kRed, "from 300x200 to 512x256"},
    {"TGAOnePixel", "tga", [] { return TGA(24, false, false, 1, 1); }, kNone, 1, 1, 1, 1, {255, 255, 255}, ""},
    {"PVRLegacy4", "pvr", [] { return PVR(Writer::kPVRLegacy, false, false, 5); }, kPVRTC, 19, 16, 16, 5, {}, ""},
    {"PVRLegacy2Alpha", "pvr", [] { return PVR(Writer::kPVRLegacy, false, true, 1, 128); }, kPVRTC, 20, 16, 16, 1, {}, ""},
    {"PVRVersion3", "pvr", [] { return PVR(Writer::kPVRVersion3, false, false, 1); }, kPVRTC, 19, 16, 16, 1, {}, ""},
    {"PVRVersion3Swapped", "pvr", [] { return PVR(Writer::kPVRVersion3Swapped, false, true, 5); }, kPVRTC, 18, 16, 16, 5, {}, ""},
    {"PVRDecoded", "pvr", [] { return PVR(Writer::kPVRVersion3, false, false, 1); }, kNone, 1, 16, 16, 1, kGreen, ""},
    {"PVRDecodedAlpha", "pvr", [] { return PVR(Writer::kPVRLegacy, false, false, 1, 0); }, kNone, 3, 16, 16, 1, {0, 255, 0, 0}, ""},
    {"PVRPlain", "pvr", [] { return PlainPVR(5); }, kNone, 1, 16, 16, 5, kGreen, ""},
    {"PVRPlainAlpha", "pvr", [] { return PlainPVR(1, 128); }, kNone, 3, 16, 16, 1, {0, 255, 0, 128}, ""},
    {"PVRPlainSwapped", "pvr", [] { return PlainPVR(1, 255, Writer::kPVRVersion3Swapped); }, kNone, 1, 16, 16, 1, kGreen, ""},
    {"PVRPlainWhereTheDeviceTakesPVRTC", "pvr", [] { return PlainPVR(1); }, kPVRTC, 1, 16, 16, 1, kGreen, ""},
    {"ETCVersion3", "etc", [] { return PVR(Writer::kPVRVersion3, true, false, 5); }, kETC1, 23, 16, 16, 5, {}, ""},
    {"ETCLegacy", "etc", [] { return PVR(Writer::kPVRLegacy, true, false, 1); }, kETC1, 23, 16, 16, 1, {}, ""},
    // More levels claimed than the data holds: the texture keeps those there are, and the file is named.
    {"PVRSevenLevelsOverOne", "pvr", [] { return Patch(PVR(Writer::kPVRVersion3, false, false, 1), 44, {7}); }, kPVRTC, 19, 16, 16, 1, {},
     "Texture.pvr\" claims 7 mip levels, but its data holds 1"},
    {"PVR255Levels", "pvr", [] { return Patch(PVR(Writer::kPVRVersion3Swapped, false, false, 5), 47, {255}); }, kPVRTC, 19, 16, 16, 5, {},
     "Texture.pvr\" claims 255 mip levels, but its data holds 5"},
    // Past what a level count byte holds: the claim is kept to 255, not cut to its low byte (1).
    {"PVR257Levels", "pvr", [] { return Patch(PVR(Writer::kPVRVersion3, false, false, 5), 44, {1, 1}); }, kPVRTC, 19, 16, 16, 5, {},
     "Texture.pvr\" claims 257 mip levels, but its data holds 5"},
    {"PVRLegacyLevelsPastTheData", "pvr", [] { return Patch(PVR(Writer::kPVRLegacy, false, false, 1), 12, {6}); }, kPVRTC, 19, 16, 16, 1, {},
     "Texture.pvr\" claims 7 mip levels, but its data holds 1"},
    {"PVRPlainLevelsPastTheData", "pvr", [] { return Patch(PlainPVR(1), 44, {255}); }, kNone, 1, 16, 16, 5, kGreen,
     "Texture.pvr\" claims 255 mip levels, but its data holds 1"},
    // A chain goes on until both sides are 1: a tall or wide picture has levels past its short side's end.
    {"PVRPlainTall", "pvr", [] { return PlainPVR(5, 255, Writer::kPVRVersion3, 4, 16); }, kNone, 1, 4, 16, 5, kGreen, ""},
    {"PVRPlainWideLevelsPastTheChain", "pvr", [] { return Patch(PlainPVR(5, 255, Writer::kPVRVersion3, 16, 2), 44, {7}); }, kNone, 1, 16, 2, 5, kGreen,
     "Texture.pvr\" claims 7 mip levels, but its data holds 5"},
    // Bytes after the whole chain are not levels beyond 1 by 1.
    {"PVRLevelsPastTheChain", "pvr", [] { return Trail(Patch(PVR(Writer::kPVRVersion3, false, false, 5), 44, {7}), 256); }, kPVRTC, 19, 16, 16, 5, {},
     "Texture.pvr\" claims 7 mip levels, but its data holds 5"},
    // One level more than the data holds is named too; a chain short of its last level keeps the top one.
    {"PVRLastLevelMissing", "pvr", [] { return Patch(PVR(Writer::kPVRVersion3, false, false, 4), 44, {5}); }, kPVRTC, 19, 16, 16, 1, {},
     "Texture.pvr\" claims 5 mip levels, but its data holds 4"},
    {"PVRLegacyOneLevelPastTheData", "pvr", [] { return Patch(PVR(Writer::kPVRLegacy, false, false, 1), 12, {1}); }, kPVRTC, 19, 16, 16, 1, {},
     "Texture.pvr\" claims 2 mip levels, but its data holds 1"},
    {"ETCOneLevelPastTheData", "etc", [] { return Patch(PVR(Writer::kPVRVersion3, true, false, 1), 44, {2}); }, kETC1, 23, 16, 16, 1, {},
     "Texture.etc\" claims 2 mip levels, but its data holds 1"},
    {"ETCLevelsPastTheData", "etc", [] { return Patch(PVR(Writer::kPVRVersion3, true, false, 1), 44, {7}); }, kETC1, 23, 16, 16, 1, {},
     "Texture.etc\" claims 7 mip levels, but its data holds 1"},
    {"ATCRGB", "atc", [] { return KTX(0x8C92, 8, 4); }, kATC, 29, 8, 8, 4, {}, ""},
    {"ATCExplicitAlpha", "atc", [] { return KTX(0x8C93, 16, 1); }, kATC, 30, 8, 8, 1, {}, ""},
    // Damaged files and kinds the device cannot take.
    {"DDSBadMagic", "dds", [] { return Patch(DDS(Writer::kDDSBGR, 1), 0, {'X'}); }, kNone, 0, 0, 0, 0, {}, "doesn't appear to be a valid .dds file"},
    {"DDSA1R5G5B5", "dds", [] { return Patch(DDS(Writer::kDDSARGB4444, 1), 104, {0x00, 0x80, 0, 0}); }, kNone, 0, 0, 0, 0, {},
     "doesn't appear to be R5G6B5, R8G8B8, A8R8G8B8, A4R4G4B4, DXT1, DXT3, or DXT5 !"},
    {"DDSUnknownFourCC", "dds", [] { return Patch(DDS(Writer::kDDSDXT1, 1), 84, {'A', 'T', 'I', '2'}); }, kDXT, 0, 0, 0, 0, {}, "DXT5 !"},
    {"DDSCut", "dds", [] { return Cut(DDS(Writer::kDDSBGRA, 1), 128 + 100); }, kNone, 0, 0, 0, 0, {}, "is too short for its 8x8 image (100 of 256 bytes)"},
    {"DDSHugeSize", "dds", [] { return Patch(DDS(Writer::kDDSBGRA, 1), 12, {0xFF, 0xFF, 0xFF, 0xFF}); }, kNone, 0, 0, 0, 0, {},
     "has an image size the engine cannot take (8x4294967295)"},
    {"DDSHeaderOnly", "dds", [] { return Cut(DDS(Writer::kDDSBGRA, 1), 124); }, kNone, 0, 0, 0, 0, {}, ""},
    {"DDSMipsPastTheData", "dds", [] { return Patch(DDS(Writer::kDDSBGRA, 1), 28, {0xFF, 0xFF, 0xFF, 0x7F}); }, kNone, 3, 8, 8, 4, kRedA, ""},
    {"DDZBrokenStream", "ddz", [] { return Patch(DDS(Writer::kDDSBGRA, 1, true), 130, {0xFF, 0xFF, 0xFF}); }, kNone, 0, 0, 0, 0, {}, ""},
    {"DDZHugeSize", "ddz", [] { return Patch(DDS(Writer::kDDSDXT1, 1, true), 12, {0x00, 0x80, 0x00, 0x00}); }, kDXT, 0, 0, 0, 0, {},
     "too short for its 8x32768 image"},
    {"TGATooSmall", "tga", [] { return Cut(TGA(24, false, false), 17); }, kNone, 0, 0, 0, 0, {}, "Invalid size image file"},
    {"TGAColourMapped", "tga", [] { return Patch(TGA(24, false, false), 2, {1}); }, kNone, 0, 0, 0, 0, {}, "Unknown TGA image format (1)"},
    {"TGA16Bits", "tga", [] { return Patch(TGA(24, false, false), 16, {16}); }, kNone, 0, 0, 0, 0, {}, "Unknown TGA image format (0/16)"},
    {"TGARunLengthCut", "tga", [] { return Cut(TGA(32, true, false), 30); }, kNone, 0, 0, 0, 0, {}, "is too short for its 8x8 image"},
    {"TGAFrameStrip", "tga", [] { return TGA(24, false, false, 8, 16, 2); }, kNone, 0, 0, 0, 0, {}, "holds a strip of 2 frames"},
    {"TGAFrameCountZero", "tga", [] { return Patch(TGA(24, false, false, 8, 16, 2), 18 + 8 * 16 * 3 + 5, {0, 0}); }, kNone, 1, 8, 16, 5, kRed, ""},
    {"TGAOrigin", "tga", [] { return Patch(TGA(24, false, false), 8, {1}); }, kNone, 1, 8, 8, 4, kRed, "TGA internal offset not supported"},
    {"PVRBadMagic", "pvr", [] { return Patch(PVR(Writer::kPVRLegacy, false, false, 1), 44, {'X'}); }, kNone, 0, 0, 0, 0, {},
     "doesn't appear to be a valid .pvr file !"},
    {"PVRNotPVRTC", "pvr", [] { return Patch(PVR(Writer::kPVRVersion3, false, false, 1), 8, {5}); }, kNone, 0, 0, 0, 0, {},
     "doesn't appear to be compressed using PVRTC2 or PVRTC4 !"},
    // Plain texels of other widths or kinds than 8-bit unsigned bytes, and a plain file short of its image.
    {"PVRPlain16Bits", "pvr", [] { return Patch(PlainPVR(1), 12, {16}); }, kNone, 0, 0, 0, 0, {}, "doesn't appear to be compressed using PVRTC2 or PVRTC4 !"},
    {"PVRPlainLuminance", "pvr", [] { return Patch(PlainPVR(1), 8, {'l'}); }, kNone, 0, 0, 0, 0, {}, "doesn't appear to be compressed using PVRTC2 or PVRTC4 !"},
    {"PVRPlainFloats", "pvr", [] { return Patch(PlainPVR(1), 20, {12}); }, kNone, 0, 0, 0, 0, {}, "doesn't appear to be compressed using PVRTC2 or PVRTC4 !"},
    {"PVRPlainCut", "pvr", [] { return Cut(PlainPVR(1), 60 + 16 * 16 * 3 - 1); }, kNone, 0, 0, 0, 0, {}, "is too short for its 16x16 image"},
    {"ETCPlain", "etc", [] { return PlainPVR(1); }, kETC1, 0, 0, 0, 0, {}, "doesn't appear to be compressed using ETC1 !"},
    {"PVRCut", "pvr", [] { return Cut(PVR(Writer::kPVRVersion3, false, false, 1), 60 + 64); }, kNone, 0, 0, 0, 0, {}, "is too short for its 16x16 image"},
    {"PVRMetadataPastTheEnd", "pvr", [] { return Patch(PVR(Writer::kPVRVersion3, false, false, 1), 48, {0xFF, 0xFF, 0xFF, 0xFF}); }, kNone, 0, 0, 0,
     0, {}, "is too short"},
    {"ETCNotETC", "etc", [] { return Patch(PVR(Writer::kPVRLegacy, true, false, 1), 16, {25}); }, kETC1, 0, 0, 0, 0, {},
     "doesn't appear to be compressed using ETC1 !"},
    // Without the device's support the file is passed over unopened: even a damaged one says nothing.
    {"ETCWithoutTheDevice", "etc", [] { return PVR(Writer::kPVRVersion3, true, false, 1); }, kNone, 0, 0, 0, 0, {}, ""},
    {"ETCDamagedWithoutTheDevice", "etc", [] { return Patch(PVR(Writer::kPVRLegacy, true, false, 1), 16, {25}); }, kNone, 0, 0, 0, 0, {}, ""},
    {"ATCWithoutTheDevice", "atc", [] { return KTX(0x8C92, 8, 1); }, kNone, 0, 0, 0, 0, {}, ""},
    {"ATCDamagedWithoutTheDevice", "atc", [] { return Patch(KTX(0x8C92, 8, 1), 1, {'Q'}); }, kNone, 0, 0, 0, 0, {}, ""},
    {"ATCBadIdentifier", "atc", [] { return Patch(KTX(0x8C92, 8, 1), 1, {'Q'}); }, kATC, 0, 0, 0, 0, {}, "doesn't appear to be a valid .atc file !"},
    {"ATCNotATC", "atc", [] { return Patch(KTX(0x8C92, 8, 1), 28, {0x01}); }, kATC, 0, 0, 0, 0, {}, "doesn't appear to be compressed using ATC !"},
    {"ATCLevelSizeLies", "atc", [] { return Patch(KTX(0x8C92, 8, 3), 64 + 4 + 32, {0xFF, 0xFF}); }, kATC, 29, 8, 8, 1, {}, ""},
    {"ATCFirstLevelLies", "atc", [] { return Patch(KTX(0x8C92, 8, 1), 64, {0xFF, 0xFF, 0xFF, 0xFF}); }, kATC, 0, 0, 0, 0, {}, "is too short"},
    {"JPGNotAnImage", "jpg", [] { return FileBytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0}; }, kNone, 0, 0, 0, 0, {}, "doesn't appear to be a colour .jpg file"},
    {"JPGNoMarker", "jpg", [] { return FileBytes{'J', 'P', 'G'}; }, kNone, 0, 0, 0, 0, {}, ""},
};

class GFXTextureReadersTest : public ::testing::TestWithParam<ReaderCase>
{
protected:
    // gtest builds the fixture anew for each case, so the log, the uploads and the folder start
    // out empty. The host is destroyed before the log, which is declared first.
    LogRecorder oLog;
    RecordingTextureHost oHost;
    Quorin::Testing::TempFolder oFolder;
};

TEST_P(GFXTextureReadersTest, ReadsTheKindsAndRefusesDamage)
{
    const ReaderCase& c = GetParam();
    // The capabilities must be set before the load, since the readers choose between handing
    // blocks on and decoding them by what the device takes.
    oHost.oCaps.bTextureDXT = c.iCaps & kDXT;
    oHost.oCaps.bTexturePVRTC = c.iCaps & kPVRTC;
    oHost.oCaps.bTextureETC1 = c.iCaps & kETC1;
    oHost.oCaps.bTextureATC = c.iCaps & kATC;
    const FileBytes bytes = c.fnBytes();
    // The name is fixed because the expected warnings quote it, as in Texture.pvr.
    const String path = oFolder.Write(std::string("Texture.") + c.pExtension, std::string(bytes.begin(), bytes.end())).c_str();
    GFXTexture* texture = oHost.NewTexture();
    // Pointers to members, so that one test body can call whichever reader the extension names. A
    // key that is absent makes at() throw, which gtest reports as a failure.
    static const std::map<std::string, bool (GFXTexture::*)(const String&)> kReaders = {
        {"dds", &GFXTexture::LoadDDS}, {"ddz", &GFXTexture::LoadDDZ}, {"tga", &GFXTexture::LoadTGA}, {"jpg", &GFXTexture::LoadJPG},
        {"pvr", &GFXTexture::LoadPVR}, {"etc", &GFXTexture::LoadETC}, {"atc", &GFXTexture::LoadATC}};
    const bool loaded = (texture->*kReaders.at(c.pExtension))(path);
    EXPECT_EQ(loaded, c.iFormat != 0);
    // For a refused file this also checks that the texture's format is still 0.
    EXPECT_EQ(texture->GetPixelFormat(), c.iFormat);
    if (c.iFormat)
    {
        // Fatal, because the next line reads the first upload. One upload is expected even for a
        // file with several levels.
        ASSERT_EQ(oHost.aUploads.size(), 1u);
        const RecordingTextureHost::Upload& upload = oHost.aUploads[0];
        EXPECT_EQ(upload.iFormat, c.iFormat);
        EXPECT_EQ(upload.iWidth, c.iWidth);
        EXPECT_EQ(upload.iHeight, c.iHeight);
        EXPECT_EQ(upload.iLevels, c.iLevels);
        if (!c.aFirstPixel.empty())
        {
            // Only the leading bytes of level 0 are compared, as many as the row gives: two for
            // 16-bit formats, three or four otherwise. Rows uploaded as blocks leave the field
            // empty and skip this.
            EXPECT_EQ(FileBytes(upload.aData.begin(), upload.aData.begin() + ptrdiff_t(c.aFirstPixel.size())), c.aFirstPixel);
        }
    }
    else
        EXPECT_TRUE(oHost.aUploads.empty());
    // A row without a warning counts as warned from the start, so the search below cannot fail it.
    // For the others one recorded warning containing the text is enough, and further warnings are
    // allowed.
    bool warned = *c.pWarning == 0;
    for (const std::string& warning : LogRecorder::Warnings())
        warned = warned || warning.find(c.pWarning) != std::string::npos;
    EXPECT_TRUE(warned) << "no warning with \"" << c.pWarning << "\"";
    // An empty text is a demand for silence. That is what holds the rows without device support to
    // passing over a damaged file with no word about it.
    if (!*c.pWarning)
    {
        EXPECT_TRUE(LogRecorder::Warnings().empty());
    }
    texture->Release();
}

// The generator names the tests after their rows in place of the default running index, so one
// case can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Files, GFXTextureReadersTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ReaderCase>& info) { return info.param.pName; });

// ATC files the tools write, read by a device that takes ATC: the blocks it is handed decode (the
// colour ends 5:5:5 and 5:6:5, the middle two a third and two thirds of the way, explicit alpha in
// 4 bits) to the image within the formats' steps. A ramp along x and, for alpha, along y.
TEST(GFXTextureReadersATC, WrittenFilesDecodeToTheirImage)
{
    LogRecorder log;
    Quorin::Testing::TempFolder folder;
    TextureImage image(16, 8);
    for (uint32 y = 0; y < image.iHeight; ++y)
        for (uint32 x = 0; x < image.iWidth; ++x)
        {
            uint8* pixel = image.At(x, y);
            // Red climbs from 0 to 240 while green falls from 255 to 15, and alpha runs from 17 to
            // 241 down the rows, so swapped channels or axes would show as large errors.
            pixel[0] = uint8(x * 16), pixel[1] = uint8(255 - x * 16), pixel[2] = 100, pixel[3] = uint8(y * 32 + 17);
        }
    for (const bool explicitAlpha : {false, true})
    {
        FileBytes bytes;
        // The whole chain, down to 1 by 1.
        ASSERT_TRUE(Writer::WriteATC(image, explicitAlpha, 5, bytes));
        // A new host for each pass keeps the upload under test at index 0.
        RecordingTextureHost host;
        host.oCaps.bTextureATC = true;
        const String path = folder.Write(explicitAlpha ? "Alpha.atc" : "Rgb.atc", std::string(bytes.begin(), bytes.end())).c_str();
        GFXTexture* texture = host.NewTexture();
        ASSERT_TRUE(texture->LoadATC(path));
        ASSERT_EQ(host.aUploads.size(), 1u);
        const RecordingTextureHost::Upload& upload = host.aUploads[0];
        EXPECT_EQ(upload.iFormat, explicitAlpha ? 30 : 29);
        EXPECT_EQ(upload.iLevels, 5u);
        const uint32 blockBytes = explicitAlpha ? 16 : 8;
        // Level 0 (4 by 2 blocks), level 1 (2 by 1), then one block for each smaller level.
        ASSERT_EQ(upload.aData.size(), size_t(8 + 2 + 3) * blockBytes);
        int32 worstColour = 0, worstAlpha = 0;
        for (uint32 by = 0; by < 2; ++by)
            for (uint32 bx = 0; bx < 4; ++bx)
            {
                // Blocks are stored row by row, four to a row at level 0. Only this level is
                // decoded; the smaller ones are covered by the size check above.
                const uint8* block = &upload.aData[(by * 4 + bx) * blockBytes];
                // The colour part is the last 8 bytes of a block: offset 0 in the 8-byte kind, and
                // offset 8 after the alpha in the 16-byte kind.
                const uint8* colour = block + blockBytes - 8;
                int32 palette[4][3];
                Tools::TextureEncoders::ExpandATCColours(uint16(colour[0] | colour[1] << 8), uint16(colour[2] | colour[3] << 8), palette);
                // The top bit of the first colour selects how the middle colours are formed. It
                // has to be clear for the thirds that this test reckons with.
                EXPECT_EQ(colour[1] & 0x80, 0) << "the interpolating mode";
                // Sixteen 2-bit palette indices, with texel 0 in the lowest bits.
                const uint32 indices = uint32(colour[4] | colour[5] << 8 | colour[6] << 16 | colour[7] << 24);
                for (uint32 texel = 0; texel < 16; ++texel)
                {
                    // Texels run along x first: in a block, texel 6 is x = 2, y = 1.
                    const uint8* source = image.At(bx * 4 + texel % 4, by * 4 + texel / 4);
                    const int32* decoded = palette[(indices >> (2 * texel)) & 3];
                    for (uint32 c = 0; c < 3; ++c)
                        worstColour = std::max(worstColour, std::abs(decoded[c] - source[c]));
                    if (explicitAlpha)
                    {
                        // Two texels share a byte, the even one in the low four bits. Multiplying
                        // by 17 spreads 0 to 15 over 0 to 255: 15 * 17 = 255.
                        const int32 alpha = ((block[texel / 2] >> (4 * (texel % 2))) & 0xF) * 17;
                        worstAlpha = std::max(worstAlpha, std::abs(alpha - source[3]));
                    }
                }
            }
        // Red and green change by 16 a texel, so the four texels across a block match the two ends
        // and the thirds between them. What is left to allow for is the rounding of the ends to 5
        // or 6 bits.
        EXPECT_LE(worstColour, 12) << explicitAlpha;
        // The alpha steps are 17 apart, so the nearest one is at most 8 away. In the pass without
        // alpha nothing is measured and the value stays 0.
        EXPECT_LE(worstAlpha, 9);
        texture->Release();
    }
}

// Where the device makes 3D textures, a strip's frames become the slices of one: the rows as decoded,
// bottom frame first, each frame as high as the image over the frame count. A strip of more frames
// than rows is refused.
TEST(GFXTextureReadersVolumes, AFrameStripBecomesAVolumeTextureOfItsFrames)
{
    // What an 8 by 16 image cut into iFrames should become. The height is the whole-number
    // quotient: 16 / 2 = 8, and 16 / 3 = 5 with one row left over. 16 frames are the limit at one
    // row each, and a depth of 0 stands for the refusal of 17.
    struct Strip
    {
        uint32 iFrames;
        uint32 iHeight;
        uint32 iDepth;
    };
    for (const Strip strip : {Strip{2, 8, 2}, Strip{3, 5, 3}, Strip{16, 1, 16}, Strip{17, 0, 0}})
    {
        SCOPED_TRACE(strip.iFrames);
        LogRecorder log;
        RecordingTextureHost host;
        host.oCaps.bTexture3D = true;
        Quorin::Testing::TempFolder folder;
        const FileBytes bytes = TGA(24, false, false, 8, 16, strip.iFrames);
        const String path = folder.Write("Strip.tga", std::string(bytes.begin(), bytes.end())).c_str();
        GFXTexture* texture = host.NewTexture();
        EXPECT_EQ(texture->LoadTGA(path), strip.iDepth != 0);
        // A refused strip leaves the empty texture as it was.
        EXPECT_EQ(texture->GetDepth(), strip.iDepth ? strip.iDepth : 1u);
        if (strip.iDepth)
        {
            // The strip of three frames is the one whose slices, 5 high, are not a power of two,
            // and the texture must say so in its dimension.
            EXPECT_EQ(texture->GetDimension(), strip.iHeight == 5 ? GFXTexture::kDimensionVolumeNonPowerOfTwo : GFXTexture::kDimensionVolume);
            ASSERT_EQ(host.aUploads.size(), 1u);
            const RecordingTextureHost::Upload& upload = host.aUploads[0];
            EXPECT_EQ(upload.iWidth, 8u);
            EXPECT_EQ(upload.iHeight, strip.iHeight);
            EXPECT_EQ(upload.iDepth, strip.iDepth);
            // Volume textures are uploaded without a mip chain.
            EXPECT_EQ(upload.iLevels, 1u);
            FileBytes decoded(size_t(8) * 16 * 3);
            ASSERT_TRUE(ImageUtils::DecodeTGA(bytes.data(), uint32(bytes.size()), 8, 16, decoded.data()));
            // Three frames of 5 rows use 8 * 5 * 3 * 3 = 360 of the 384 decoded bytes. The last
            // decoded row belongs to no frame and is cut off before the comparison.
            decoded.resize(size_t(8) * strip.iHeight * strip.iDepth * 3);
            EXPECT_EQ(upload.aData, decoded);
            EXPECT_TRUE(LogRecorder::Warnings().empty());
        }
        else
        {
            EXPECT_TRUE(host.aUploads.empty());
            // The number can be written out because 17 is the only count in the list that is
            // refused.
            EXPECT_EQ(LogRecorder::CountBeginningWith("The file \"" + std::string(path.GetBuffer()) + "\" holds a strip of 17 frames"), 1u);
        }
        texture->Release();
    }
}

// The levels a background load hands the device are those creation makes from the decoded image,
// whether the decoder made the chain itself (a device with mipmaps) or there is none to make.
TEST(GFXTextureReadersThreads, AJPEGLoadUploadsWhatCreationMakesFromTheDecodedImage)
{
    Quorin::Testing::TempFolder folder;
    const FileBytes bytes = Make([](FileBytes& b) { return Writer::WriteJPG(Quadrants(64, 32), 90, b); });
    const String path = folder.Write("Photo.jpg", std::string(bytes.begin(), bytes.end())).c_str();
    // The reference pixels are decoded here at the photo's own size. Both sides are powers of two
    // already, so the load has no reason to resize and the results can be compared byte for byte.
    FileBytes decoded(size_t(64) * 32 * 3);
    ASSERT_TRUE(ImageUtils::DecodeJPG(bytes.data(), uint32(bytes.size()), 64, 32, decoded.data()));
    for (const bool mipmaps : {true, false})
    {
        RecordingTextureHost host;
        host.oCaps.bMipmaps = mipmaps;
        GFXTexture* loaded = host.NewTexture();
        ASSERT_TRUE(loaded->LoadJPG(path));
        // The load has to be finished before the second texture is created, or the order of the
        // two uploads would not be certain.
        ASSERT_TRUE(Testing::FinishPendingResources(host.oFactory));
        GFXTexture* made = host.NewTexture();
        // A level count of 0 leaves the chain to creation: it makes all the levels where the
        // device has mipmaps and only the top one where it has not.
        ASSERT_TRUE(made->Create({.iFormat = 1,
                                  .iFlags = GFXTexture::kFlagCompressAtUpload,
                                  .iWidth = 64,
                                  .iHeight = 32,
                                  .pPixels = decoded.data(),
                                  .iPixelBytes = decoded.size(),
                                  .iMipCount = 0}));
        ASSERT_EQ(host.aUploads.size(), 2u);
        // A side of 64 halves down to 1 in seven levels: 64, 32, 16, 8, 4, 2, 1.
        EXPECT_EQ(host.aUploads[0].iLevels, mipmaps ? 7u : 1u);
        EXPECT_EQ(host.aUploads[0].iLevels, host.aUploads[1].iLevels);
        EXPECT_EQ(host.aUploads[0].aData, host.aUploads[1].aData) << "mipmaps " << mipmaps;
        EXPECT_EQ(loaded->GetDataSize(), made->GetDataSize());
        loaded->Release();
        made->Release();
    }
}

// Compressed images the device lacks are decoded during creation, unless background decoding is on:
// then a worker decodes them and the pending step uploads what creation would have uploaded. Images
// the device takes, and images with no decoder, are never left to a worker.
TEST(GFXTextureReadersThreads, BackgroundDecodingLeavesCompressedImagesTheDeviceLacksToAWorker)
{
    Quorin::Testing::TempFolder folder;
    const struct
    {
        const char* pName;
        const char* pExtension;
        FileBytes aBytes;
        bool (GFXTexture::*pfnLoad)(const String&);
        bool bDevicePVRTC;
        // Whether a worker is expected to take the decode once background decoding is on. It is
        // false for the blocks the device takes and for the plain pixels.
        bool bBackground;
    } cases[] = {
        {"PVRTC4 with levels", "pvr", PVR(Writer::kPVRLegacy, false, false, 5), &GFXTexture::LoadPVR, false, true},
        {"PVRTC2 with alpha", "pvr", PVR(Writer::kPVRVersion3, false, true, 1, 128), &GFXTexture::LoadPVR, false, true},
        {"DXT5", "dds", DDS(Writer::kDDSDXT5, 4), &GFXTexture::LoadDDS, false, true},
        {"PVRTC the device takes", "pvr", PVR(Writer::kPVRLegacy, false, false, 5), &GFXTexture::LoadPVR, true, false},
        {"plain pixels", "tga", TGA(32, false, false), &GFXTexture::LoadTGA, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pName);
        const String path = folder.Write(std::string("Image.") + c.pExtension, std::string(c.aBytes.begin(), c.aBytes.end())).c_str();
        RecordingTextureHost host;
        host.oCaps.bTexturePVRTC = c.bDevicePVRTC;
        host.oCaps.bTextureDXT = false;
        // The same file is loaded first with background decoding off, which gives upload 0 as the
        // yardstick for upload 1.
        GFXTexture* direct = host.NewTexture();
        ASSERT_TRUE((direct->*c.pfnLoad)(path));
        EXPECT_FALSE(direct->HasBackgroundWork());
        ASSERT_EQ(host.aUploads.size(), 1u);

        GFXTexture::SetBackgroundDecoding(true);
        GFXTexture* background = host.NewTexture();
        const bool loaded = (background->*c.pfnLoad)(path);
        // The switch is static and so shared by all textures. It goes off before the result is
        // asserted, because a failing ASSERT leaves the test at once and would otherwise leave it
        // on for the tests that follow.
        GFXTexture::SetBackgroundDecoding(false);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(background->HasBackgroundWork(), c.bBackground);
        // A texture whose decode is left to a worker has no size and no upload until the pending
        // step runs. The other cases are complete as soon as the load returns.
        EXPECT_EQ(background->GetWidth(), c.bBackground ? 0u : direct->GetWidth());
        EXPECT_EQ(host.aUploads.size(), c.bBackground ? 1u : 2u);
        // Also run for the cases with nothing in the background, where it must not add an upload.
        ASSERT_TRUE(Testing::FinishPendingResources(host.oFactory));
        ASSERT_EQ(host.aUploads.size(), 2u);
        EXPECT_EQ(background->GetPixelFormat(), direct->GetPixelFormat());
        EXPECT_EQ(background->GetWidth(), direct->GetWidth());
        EXPECT_EQ(background->GetMipCount(), direct->GetMipCount());
        EXPECT_EQ(host.aUploads[1].iFormat, host.aUploads[0].iFormat);
        EXPECT_EQ(host.aUploads[1].iLevels, host.aUploads[0].iLevels);
        EXPECT_EQ(host.aUploads[1].aData, host.aUploads[0].aData);
        direct->Release();
        background->Release();
    }
}

// A square image of ramps along x and y, not opaque.
TextureImage Ramps(uint32 side)
{
    TextureImage image(side, side);
    for (uint32 y = 0; y < side; ++y)
        for (uint32 x = 0; x < side; ++x)
        {
            uint8* pixel = image.At(x, y);
            // The values wrap at 256, so a side of 512 repeats the pattern four times. The alpha
            // of 200 forces decoding to four bytes a texel, on which the byte counts of the tests
            // below rest.
            pixel[0] = uint8(x), pixel[1] = uint8(y), pixel[2] = uint8(x ^ y), pixel[3] = 200;
        }
    return image;
}

// A decoded image of 256 x 256 with its chain (349,524 bytes of R,G,B,A: the texels are not opaque;
// its rows divide a slice) reaches the device in
// steps: its storage first, then slices of at most a slice's bytes, level 0 first. Until the last
// one the texture has no device object to draw with; then its levels hold what a one-shot upload of
// the same file gives.
TEST(GFXTextureReadersThreads, ADecodedImageReachesTheDeviceInBoundedSlicesAndMatchesTheOneShotUpload)
{
    Quorin::Testing::TempFolder folder;
    const TextureImage image = Ramps(256);
    const FileBytes bytes = Make([&](FileBytes& b) { return Writer::WritePVR(image, Writer::kPVRLegacy, false, false, 9, b); });
    const String path = folder.Write("Large.pvr", std::string(bytes.begin(), bytes.end())).c_str();
    RecordingTextureHost host;
    GFXTexture* direct = host.NewTexture();
    ASSERT_TRUE(direct->LoadPVR(path));
    ASSERT_EQ(host.aUploads.size(), 1u);
    // A copy, not a reference: later uploads make the host's vector grow, which may move its
    // elements.
    const std::vector<uint8> oneShot = host.aUploads[0].aData;
    // Nine levels from 256 down to 1 hold 65536 + 16384 + 4096 + 1024 + 256 + 64 + 16 + 4 + 1 =
    // 87381 texels, at 4 bytes each.
    ASSERT_EQ(oneShot.size(), 349524u);

    GFXTexture::SetBackgroundDecoding(true);
    GFXTexture* streamed = host.NewTexture();
    const bool loaded = streamed->LoadPVR(path);
    GFXTexture::SetBackgroundDecoding(false);
    ASSERT_TRUE(loaded);
    // The decode runs on its worker; the step after it makes the storage, without pixels. Each poll
    // here is a frame of its own.
    while (host.aUploads.size() < 2)
    {
        // Without a new frame the budget of the last one could be spent, and the poll would then
        // make no progress.
        GFXTextureUpload::BeginFrame();
        ASSERT_FALSE(streamed->IsBackgroundWorkDone());
        std::this_thread::yield();
    }
    EXPECT_EQ(host.aUploads[1].iLevels, 9u);
    // The storage step has written no pixels yet, so every slice is still to come and can be
    // counted below.
    EXPECT_TRUE(host.aUpdates.empty());
    // Rounded up, as the last slice is usually not full. With slices of 131072 bytes, for example,
    // 349524 bytes would take three steps. The count is exact because a step goes on into the next
    // level when the current one ends.
    const uint32 expectedSteps = uint32((oneShot.size() + GFXTextureUpload::kSliceBytes - 1) / GFXTextureUpload::kSliceBytes);
    uint32 steps = 0;
    // The limit on the steps turns an upload that does not finish into a failed count instead of
    // an endless loop.
    for (bool done = false; !done && steps <= expectedSteps;)
    {
        EXPECT_TRUE(streamed->HasBackgroundWork());
        // While slices are missing no handle is given out, so a half-filled texture cannot be
        // drawn with.
        EXPECT_EQ(streamed->GetDeviceHandle(), 0u);
        const size_t before = host.aUpdates.size();
        GFXTextureUpload::BeginFrame();
        done = streamed->IsBackgroundWorkDone();
        ++steps;
        uint64 written = 0;
        // One step can write parts of several levels, each as an update of its own, so it is their
        // sum that must stay within a slice.
        for (size_t u = before; u < host.aUpdates.size(); ++u)
            written += host.aUpdates[u].iDataSize;
        EXPECT_GT(written, 0u);
        EXPECT_LE(written, GFXTextureUpload::kSliceBytes);
    }
    EXPECT_EQ(steps, expectedSteps);
    EXPECT_FALSE(streamed->HasBackgroundWork());
    // The handle that appears is that of the storage made in the first step; finishing creates no
    // further texture.
    EXPECT_EQ(streamed->GetDeviceHandle(), host.aUploads[1].iName);
    EXPECT_EQ(streamed->GetMipCount(), direct->GetMipCount());
    EXPECT_EQ(host.aUpdates.front().iLevel, 0);
    EXPECT_EQ(host.aUpdates.back().iLevel, 8);
    // The host applies the slices to the storage it recorded, so the assembled levels can be
    // compared whole with the one-shot upload.
    EXPECT_EQ(host.aUploads[1].aData, oneShot);

    GFXTexture::SetBackgroundDecoding(true);
    // Loading into the same texture again drops its finished image and starts over, with the new
    // storage as the third upload.
    ASSERT_TRUE(streamed->LoadPVR(path));
    GFXTexture::SetBackgroundDecoding(false);
    while (host.aUploads.size() < 3)
    {
        GFXTextureUpload::BeginFrame();
        ASSERT_FALSE(streamed->IsBackgroundWorkDone());
        std::this_thread::yield();
    }
    // One more frame writes a first slice and leaves the rest, so that Clear meets an upload that
    // is half way.
    GFXTextureUpload::BeginFrame();
    ASSERT_FALSE(streamed->IsBackgroundWorkDone());
    // Streamed storage goes back to the device for the next texture of its shape, the finished
    // image's as the reload drops it and the one dropped half way; the one-shot upload's is destroyed.
    streamed->Clear();
    EXPECT_FALSE(streamed->HasBackgroundWork());
    EXPECT_EQ(host.aReleased, (std::vector<uint32>{host.aUploads[1].iName, host.aUploads[2].iName}));
    // The cleared texture must not keep the factory waiting: the pending pass still has to come to
    // an end.
    ASSERT_TRUE(Testing::FinishPendingResources(host.oFactory));
    direct->Release();
    streamed->Release();
    // The streamed texture's storage has already gone back through the released list, so its
    // release adds nothing here.
    EXPECT_EQ(host.aDestroyed, std::vector<uint32>{host.aUploads[0].iName});
}

// Textures on their way to the device draw their steps from one budget a frame, whoever polls them
// (here the factory's pending pass, then an owner polling each texture greedily): a frame makes one
// texture's storage and writes nothing else, or writes at most the budget's slices.
TEST(GFXTextureReadersThreads, TexturesOnTheirWayShareOneUploadBudgetAFrame)
{
    Quorin::Testing::TempFolder folder;
    // 512 x 512 with its chain: level 0 alone takes eight slices.
    const TextureImage image = Ramps(512);
    const FileBytes bytes = Make([&](FileBytes& b) { return Writer::WritePVR(image, Writer::kPVRLegacy, false, false, 10, b); });
    const String path = folder.Write("Large.pvr", std::string(bytes.begin(), bytes.end())).c_str();
    RecordingTextureHost host;
    std::vector<GFXTexture*> textures;
    GFXTexture::SetBackgroundDecoding(true);
    for (uint32 i = 0; i < 3; ++i)
    {
        textures.push_back(host.NewTexture());
        ASSERT_TRUE(textures.back()->LoadPVR(path));
    }
    GFXTexture::SetBackgroundDecoding(false);
    // Time for the decodes, so that the first frames find several textures ready for the device.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    // The most that all textures together may write between two calls of BeginFrame.
    const uint64 budgetBytes = uint64(GFXTextureUpload::kStepsPerFrame) * GFXTextureUpload::kSliceBytes;
    uint32 storageFrames = 0;
    uint64 mostWritten = 0;
    bool pending = true;
    // The deadline only ends a decode that never finishes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (uint32 frame = 0; pending && std::chrono::steady_clock::now() < deadline; ++frame)
    {
        SCOPED_TRACE(frame);
        GFXTextureUpload::BeginFrame();
        // Marks where this frame's records begin, so that the checks below see only what its own
        // polls added.
        const size_t made = host.aUploads.size(), updates = host.aUpdates.size();
        pending = host.oFactory.UpdatePendingResources() != 0;
        // These polls come after the factory's pass in the same frame, one more for each texture
        // than a frame has steps, so a budget kept per texture or per caller would be overrun. The
        // call stands left of the || because it has to run even when pending is already true.
        for (GFXTexture* texture : textures)
            for (uint32 poll = 0; poll <= GFXTextureUpload::kStepsPerFrame; ++poll)
                pending = !texture->IsBackgroundWorkDone() || pending;
        uint64 written = 0;
        for (size_t u = updates; u < host.aUpdates.size(); ++u)
            written += host.aUpdates[u].iDataSize;
        EXPECT_LE(host.aUploads.size() - made, 1u);
        if (host.aUploads.size() > made)
        {
            ++storageFrames;
            // Making storage uses up the whole frame, for the other textures as well as for the
            // one it belongs to.
            EXPECT_EQ(written, 0u);
        }
        EXPECT_LE(written, budgetBytes);
        mostWritten = std::max(mostWritten, written);
        std::this_thread::yield();
    }
    // Shows that the loop ended because the textures were done and not because the deadline
    // passed.
    EXPECT_FALSE(pending);
    EXPECT_EQ(storageFrames, 3u);
    // The fullest frame reached the budget exactly, so the limit was really met and the steps were
    // not merely slow. One level 0 alone has more bytes than that frame could write if its eight
    // slices exceed the steps of a frame.
    EXPECT_EQ(mostWritten, budgetBytes);
    for (GFXTexture* texture : textures)
    {
        EXPECT_EQ(texture->GetWidth(), 512u);
        EXPECT_NE(texture->GetDeviceHandle(), 0u);
        texture->Release();
    }
    // A finished streamed texture's storage goes back to the device for reuse.
    EXPECT_EQ(host.aReleased.size(), 3u);
    EXPECT_TRUE(host.aDestroyed.empty());
}

TEST(GFXTextureReadersThreads, AJPEGIsDecodedInTheBackgroundAndFinishedByThePendingStep)
{
    LogRecorder log;
    RecordingTextureHost host;
    Quorin::Testing::TempFolder folder;
    // 20 by 12 decodes straight at 32 by 16.
    const FileBytes bytes = Make([](FileBytes& b) { return Writer::WriteJPG(Quadrants(20, 12), 95, b); });
    const String path = folder.Write("Photo.jpg", std::string(bytes.begin(), bytes.end())).c_str();
    GFXTexture* texture = host.NewTexture();
    ASSERT_TRUE(texture->LoadJPG(path));
    // JPEG decoding goes to a worker even though SetBackgroundDecoding was not turned on, so a
    // true result means only that the load has started.
    EXPECT_TRUE(texture->HasBackgroundWork());
    ASSERT_TRUE(Testing::FinishPendingResources(host.oFactory));
    EXPECT_FALSE(texture->HasBackgroundWork());
    EXPECT_EQ(texture->GetPixelFormat(), 1);
    EXPECT_EQ(texture->GetWidth(), 32);
    EXPECT_EQ(texture->GetHeight(), 16);
    ASSERT_EQ(host.aUploads.size(), 1u);
    // 32 by 16 has six levels: 32, 16, 8, 4, 2 and 1 along the longer side.
    EXPECT_EQ(host.aUploads[0].iLevels, 6u);
    const uint8* first = host.aUploads[0].aData.data();
    // JPEG is lossy and the image was scaled as well, so the red of the first pixel is checked
    // within 8 and not exactly.
    EXPECT_NEAR(first[0], 255, 8);
    EXPECT_NEAR(first[1], 0, 8);
    EXPECT_NEAR(first[2], 0, 8);

    // Reloading while a decode runs waits for it and drops its pixels.
    ASSERT_TRUE(texture->LoadJPG(path));
    // Format 0 afterwards shows that the dropped decode left nothing behind in the texture.
    texture->Clear();
    EXPECT_FALSE(texture->HasBackgroundWork());
    EXPECT_EQ(texture->GetPixelFormat(), 0);
    // Runs the pending pass until it has nothing left, so that the factory no longer waits on the
    // texture when it is released.
    while (host.oFactory.UpdatePendingResources())
        ;
    texture->Release();
}
}
}
