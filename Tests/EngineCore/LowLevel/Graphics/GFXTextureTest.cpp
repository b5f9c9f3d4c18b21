/*
 * Exercises how textures are created, updated, released and loaded by name, against a host that
 * records what reaches the device instead of drawing. A test sets the host's capabilities, calls
 * Create, Update or Load on the fixture's texture, then compares the texture's getters with the
 * host's recorded uploads, updates and destroyed objects. Graphic memory use, log warnings, root
 * paths and the open-file callback are reached through static functions, so tests measure memory
 * against a starting value and put paths and callbacks back when done. The loading tests extend
 * the same fixture with a temporary folder holding two roots.
 */
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/RecordingTextureHost.h"
#include "Tests/Support/TempFolder.h"
#include "Tools/Texture/TextureFileWriter.h"

#include <gtest/gtest.h>

#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;
using Testing::RecordingTextureHost;
using Tools::TextureFileWriter;
using Tools::TextureImage;

// Gives a test its own host and one texture made by it, so capabilities switched on in one test do
// not carry into the next.
class GFXTextureTest : public ::testing::Test
{
protected:
    void SetUp() override { pTexture = oHost.NewTexture(); }
    void TearDown() override
    {
        // Released here and not in a destructor, because the host is a member and still exists
        // while TearDown runs.
        if (pTexture)
            pTexture->Release();
    }

    static std::vector<uint8> Bytes(size_t count, uint8 value) { return std::vector<uint8>(count, value); }

    LogRecorder oLog;
    RecordingTextureHost oHost;
    GFXTexture* pTexture = nullptr;
};

TEST_F(GFXTextureTest, MipChainsFollowTheSizeAndWhetherPixelsCome)
{
    // Three bytes a pixel for the top level only; with a mip count of 0 the smaller levels have to
    // be generated from it.
    const std::vector<uint8> pixels = Bytes(256 * 128 * 3, 200);
    ASSERT_TRUE(
        pTexture->Create({.iFormat = 1, .iWidth = 256, .iHeight = 128, .pPixels = pixels.data(), .iPixelBytes = pixels.size(), .iMipCount = 0}));
    // Halving 256 down to 1 takes eight steps, so there are nine levels; the shorter side stays at
    // 1 once it gets there, which gives the final 2 by 1 and 1 by 1 levels.
    EXPECT_EQ(pTexture->GetMipCount(), 9);
    EXPECT_EQ(oHost.aUploads.back().iLevels, 9u);
    // Every generated level averages the one before: still 200 everywhere, down to the last pixel.
    EXPECT_EQ(oHost.aUploads.back().aData.size(), size_t((256 * 128 + 128 * 64 + 64 * 32 + 32 * 16 + 16 * 8 + 8 * 4 + 4 * 2 + 2 + 1) * 3));
    EXPECT_EQ(oHost.aUploads.back().aData.back(), 200);

    // The same request without pixels gives one level, as there is nothing to build a chain from.
    ASSERT_TRUE(pTexture->Create({.iFormat = 1, .iKind = 2, .iWidth = 256, .iHeight = 128, .iMipCount = 0}));
    EXPECT_EQ(pTexture->GetMipCount(), 1);

    // 100 is not a power of two, so even with pixels the automatic count stays at one level.
    const std::vector<uint8> odd = Bytes(100 * 64 * 3, 1);
    ASSERT_TRUE(pTexture->Create({.iFormat = 1, .iWidth = 100, .iHeight = 64, .pPixels = odd.data(), .iPixelBytes = odd.size(), .iMipCount = 0}));
    EXPECT_EQ(pTexture->GetMipCount(), 1);
    EXPECT_EQ(pTexture->GetDimension(), GFXTexture::kDimensionFlatNonPowerOfTwo);
}

TEST_F(GFXTextureTest, DataSizeCountsEveryLevelAndRecreatingCountsOnlyTheLast)
{
    oHost.oCaps.bTextureDXT = true;
    // The counter is static and may not start at zero, so the checks below compare differences
    // from this value.
    const uint32 before = Memory::GetGraphicMemoryUsed();
    // 64 by 64 DXT1 and its six smaller levels, the last three one block each.
    const std::vector<uint8> blocks = Bytes(2048 + 512 + 128 + 32 + 8 + 8 + 8, 0);
    ASSERT_TRUE(
        pTexture->Create({.iFormat = 11, .iWidth = 64, .iHeight = 64, .pPixels = blocks.data(), .iPixelBytes = blocks.size(), .iMipCount = 7}));
    EXPECT_EQ(pTexture->GetMipCount(), 7);
    // Less than the 2744 bytes passed in: the seven levels hold 5461 pixels, which at half a byte
    // each is 2730.5, rounded down. The padding of the 2 by 2 and 1 by 1 levels to whole blocks is
    // not counted.
    EXPECT_EQ(pTexture->GetDataSize(), 2730u);
    ASSERT_TRUE(
        pTexture->Create({.iFormat = 11, .iWidth = 64, .iHeight = 64, .pPixels = blocks.data(), .iPixelBytes = blocks.size(), .iMipCount = 7}));
    // Creating again on the same texture gives up the first device object and its share of the
    // count; otherwise the difference would be 5460.
    EXPECT_EQ(Memory::GetGraphicMemoryUsed() - before, 2730u);
    EXPECT_EQ(oHost.aDestroyed.size(), 1u);

    // The mip count is left at its default here, and the size below shows that this means a single
    // level.
    const std::vector<uint8> shorts = Bytes(32 * 32 * 2, 0);
    ASSERT_TRUE(pTexture->Create({.iFormat = 27, .iWidth = 32, .iHeight = 32, .pPixels = shorts.data(), .iPixelBytes = shorts.size()}));
    EXPECT_EQ(pTexture->GetDataSize(), 32u * 32 * 2);
    pTexture->Clear();
    EXPECT_EQ(Memory::GetGraphicMemoryUsed(), before);
}

TEST_F(GFXTextureTest, AVolumeTextureCountsEverySlice)
{
    oHost.oCaps.bTexture3D = true;
    const uint32 before = Memory::GetGraphicMemoryUsed();
    struct Volume
    {
        uint8 iFormat;
        uint32 iWidth, iHeight, iDepth, iBytesPerPixel;
    };
    // A colour-grading table, a non-power-of-two one of three-byte pixels, and the fewest slices.
    for (const Volume volume : {Volume{3, 16, 16, 16, 4}, Volume{1, 12, 6, 5, 3}, Volume{3, 4, 4, 2, 4}})
    {
        SCOPED_TRACE(volume.iDepth);
        // Widened to 64 bits before multiplying. The three cases come to 16384, 1080 and 128
        // bytes.
        const uint64 expected = uint64(volume.iWidth) * volume.iHeight * volume.iDepth * volume.iBytesPerPixel;
        const std::vector<uint8> pixels = Bytes(expected, 7);
        ASSERT_TRUE(pTexture->Create({.iFormat = volume.iFormat,
                                      .iWidth = volume.iWidth,
                                      .iHeight = volume.iHeight,
                                      .iDepth = volume.iDepth,
                                      .pPixels = pixels.data(),
                                      .iPixelBytes = pixels.size()}));
        EXPECT_EQ(pTexture->GetDepth(), volume.iDepth);
        EXPECT_EQ(pTexture->GetDataSize(), expected);
        // Holds on the later passes too only because the previous volume's bytes are taken off
        // when the texture is created again.
        EXPECT_EQ(Memory::GetGraphicMemoryUsed() - before, expected);
    }
    pTexture->Clear();
    EXPECT_EQ(Memory::GetGraphicMemoryUsed(), before);
}

TEST_F(GFXTextureTest, RefusalsLeaveTheTextureEmpty)
{
    // 16384 bytes, exactly one 64 by 64 image at four bytes a pixel; the cases below are sized
    // around this.
    const std::vector<uint8> pixels = Bytes(64 * 64 * 4, 9);
    oHost.bInitialized = false;
    EXPECT_FALSE(pTexture->Create({.iFormat = 3, .iWidth = 64, .iHeight = 64, .pPixels = pixels.data(), .iPixelBytes = pixels.size()}));
    EXPECT_EQ(LogRecorder::Warnings(), std::vector<std::string>{"Graphic device not initialized"});
    oHost.bInitialized = true;

    oHost.oCaps.bNonPowerOfTwoTextures = false;
    // 60 by 64 needs 15360 bytes, so the data is long enough and the missing capability alone
    // causes the refusal.
    EXPECT_FALSE(pTexture->Create({.iFormat = 3, .iWidth = 60, .iHeight = 64, .pPixels = pixels.data(), .iPixelBytes = pixels.size()}));
    EXPECT_EQ(LogRecorder::Warnings().back(), "Graphic device does not support non power of two textures");
    oHost.oCaps.bNonPowerOfTwoTextures = true;

    // Emptied so that the next check sees only warnings from the 4096-wide request. That image
    // would need 1048576 bytes, yet no short-data warning appears, so it is turned down before the
    // length is looked at.
    LogRecorder::Clear();
    EXPECT_FALSE(pTexture->Create({.iFormat = 3, .iWidth = 4096, .iHeight = 64, .pPixels = pixels.data(), .iPixelBytes = pixels.size()}));
    EXPECT_TRUE(LogRecorder::Warnings().empty());
    // Short data never reaches the device.
    EXPECT_FALSE(pTexture->Create({.iFormat = 3, .iWidth = 64, .iHeight = 65, .pPixels = pixels.data(), .iPixelBytes = pixels.size()}));
    EXPECT_EQ(LogRecorder::Warnings().back(), "Texture data too short: 64x65 of format 3 needs 16640 bytes, 16384 given");
    // No volume textures on this device.
    EXPECT_FALSE(pTexture->Create({.iFormat = 3, .iWidth = 32, .iHeight = 32, .iDepth = 2, .pPixels = pixels.data(), .iPixelBytes = pixels.size()}));
    // A compressed format the device lacks and cannot decode.
    EXPECT_FALSE(pTexture->Create({.iFormat = 23, .iWidth = 8, .iHeight = 8, .pPixels = pixels.data(), .iPixelBytes = 32}));
    // Checked once after all the refusals: none of them got as far as an upload, and the getters
    // still read as on a texture that was never created.
    EXPECT_TRUE(oHost.aUploads.empty());
    EXPECT_EQ(pTexture->GetPixelFormat(), 0);
    EXPECT_EQ(pTexture->GetWidth(), 0);
    EXPECT_EQ(pTexture->GetMipCount(), 0);
    EXPECT_EQ(pTexture->GetDeviceHandle(), 0u);
}

TEST_F(GFXTextureTest, CompressedFormatsTheDeviceLacksAreDecodedAndTheirChainMadeAgain)
{
    // One white DXT1 block over 4 by 4 pixels: white expands to 248, 252, 248.
    const uint8 block[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    // Three levels are asked for but the eight bytes hold only the first. After decoding, the 2 by
    // 2 and 1 by 1 levels are averaged from the decoded pixels.
    ASSERT_TRUE(pTexture->Create({.iFormat = 11, .iWidth = 4, .iHeight = 4, .pPixels = block, .iPixelBytes = sizeof block, .iMipCount = 3}));
    // Read only until the next Create, since a further upload may move the elements this refers
    // to.
    const RecordingTextureHost::Upload& upload = oHost.aUploads.back();
    EXPECT_EQ(upload.iFormat, 1);
    EXPECT_EQ(upload.iLevels, 3u);
    EXPECT_EQ(pTexture->GetPixelFormat(), 1);
    // Three bytes a pixel over 16, 4 and 1 pixels: 63 bytes in the decoded format, with all levels
    // in one buffer.
    ASSERT_EQ(upload.aData.size(), size_t((16 + 4 + 1) * 3));
    for (size_t i = 0; i < upload.aData.size(); i += 3)
        EXPECT_EQ(std::vector<uint8>(upload.aData.begin() + i, upload.aData.begin() + i + 3), (std::vector<uint8>{248, 252, 248}));

    // A solid opaque PVRTC image decodes to its colour: blocks of colour A = pure red.
    std::vector<uint8> pvrtc;
    // Four blocks of eight bytes make the 32 bytes that 8 by 8 pixels take at half a byte each.
    for (uint32 i = 0; i < 4; ++i)
        for (uint8 byte : {0, 0, 0, 0, 0x00, 0xFC, 0x00, 0xFC})
            pvrtc.push_back(byte);
    ASSERT_TRUE(pTexture->Create({.iFormat = 19, .iWidth = 8, .iHeight = 8, .pPixels = pvrtc.data(), .iPixelBytes = pvrtc.size()}));
    EXPECT_EQ(oHost.aUploads.back().iFormat, 1);
    EXPECT_EQ(std::vector<uint8>(oHost.aUploads.back().aData.begin(), oHost.aUploads.back().aData.begin() + 3), (std::vector<uint8>{255, 0, 0}));

    // Handed on unchanged, nothing is decoded: the device refuses what it cannot take.
    EXPECT_FALSE(pTexture->Create(
        {.iFormat = 11, .iFlags = GFXTexture::kFlagsUnchanged, .iWidth = 4, .iHeight = 4, .pPixels = block, .iPixelBytes = sizeof block}));
}

TEST_F(GFXTextureTest, LevelsThatComeWithTheDataAreUsedOnlyWhenTheChainIsWhole)
{
    // With the format supported the blocks go up as they are, so the smaller levels can come only
    // from the data itself.
    oHost.oCaps.bTextureDXT = true;
    // 16 by 16: levels of 128, 32, 8, 8 and 8 bytes.
    const std::vector<uint8> whole = Bytes(128 + 32 + 8 + 8 + 8, 7);
    // A count of 0 asks for the full chain, and the 184 bytes hold all five levels from 16 by 16
    // down to 1 by 1.
    ASSERT_TRUE(pTexture->Create({.iFormat = 11, .iWidth = 16, .iHeight = 16, .pPixels = whole.data(), .iPixelBytes = whole.size(), .iMipCount = 0}));
    EXPECT_EQ(oHost.aUploads.back().iLevels, 5u);
    // The chain is cut by the end of the data: only the top level is left.
    ASSERT_TRUE(
        pTexture->Create({.iFormat = 11, .iWidth = 16, .iHeight = 16, .pPixels = whole.data(), .iPixelBytes = whole.size() - 1, .iMipCount = 0}));
    EXPECT_EQ(oHost.aUploads.back().iLevels, 1u);
    EXPECT_EQ(pTexture->GetMipCount(), 1);
    // A file that names three levels for a 16 by 16 image: a mipmapping sampler would find it incomplete.
    ASSERT_TRUE(pTexture->Create({.iFormat = 11, .iWidth = 16, .iHeight = 16, .pPixels = whole.data(), .iPixelBytes = whole.size(), .iMipCount = 3}));
    EXPECT_EQ(oHost.aUploads.back().iLevels, 1u);
}

TEST_F(GFXTextureTest, UpdatesWriteRectanglesOrWholeChains)
{
    // 256, 64, 16 and 4 bytes: the whole chain of an 8 by 8 image, 340 bytes in all.
    const std::vector<uint8> pixels = Bytes(8 * 8 * 4 + 4 * 4 * 4 + 2 * 2 * 4 + 4, 1);
    ASSERT_TRUE(pTexture->Create({.iFormat = 3, .iWidth = 8, .iHeight = 8, .pPixels = pixels.data(), .iPixelBytes = pixels.size(), .iMipCount = 0}));
    const uint32 name = pTexture->GetDeviceHandle();
    // No rectangle means the whole top level. It needs 256 of the 340 bytes, and the surplus is
    // accepted.
    EXPECT_TRUE(pTexture->Update({.pPixels = pixels.data(), .iPixelBytes = pixels.size()}));
    // Two by two pixels at four bytes each is exactly 16 bytes; one byte fewer is refused below.
    EXPECT_TRUE(pTexture->Update({.pPixels = pixels.data(), .iPixelBytes = 16, .iX = 2, .iY = 3, .iWidth = 2, .iHeight = 2}));
    // Past the texture's edge, or fewer bytes than the rectangle.
    EXPECT_FALSE(pTexture->Update({.pPixels = pixels.data(), .iPixelBytes = 16, .iX = 7, .iWidth = 2, .iHeight = 2}));
    EXPECT_FALSE(pTexture->Update({.pPixels = pixels.data(), .iPixelBytes = 15, .iWidth = 2, .iHeight = 2}));
    // Refused updates leave no record, so only the two successful ones are counted. The first
    // refusal reached column 9 of 8.
    ASSERT_EQ(oHost.aUpdates.size(), 2u);
    EXPECT_EQ(oHost.aUpdates[0].iWidth, 8u);
    EXPECT_EQ(oHost.aUpdates[1].iX, 2u);
    EXPECT_EQ(oHost.aUpdates[1].iY, 3u);

    oHost.aUpdates.clear();
    // A level count of 0 writes the full chain, recorded as one update per level: 8, 4, 2 and 1
    // pixels wide.
    EXPECT_TRUE(pTexture->Update({.pPixels = pixels.data(), .iPixelBytes = pixels.size(), .iLevels = 0}));
    ASSERT_EQ(oHost.aUpdates.size(), 4u);
    EXPECT_EQ(oHost.aUpdates[3].iLevel, 3);
    EXPECT_EQ(oHost.aUpdates[3].iWidth, 1u);
    // Updates write into the device object made by Create and do not replace it.
    EXPECT_EQ(oHost.aUpdates[0].iName, name);
    // A chain write that is not whole, and one short of its last level.
    EXPECT_FALSE(pTexture->Update({.pPixels = pixels.data(), .iPixelBytes = pixels.size(), .iX = 1, .iLevels = 0}));
    EXPECT_FALSE(pTexture->Update({.pPixels = pixels.data(), .iPixelBytes = pixels.size() - 1, .iLevels = 0}));
}

TEST_F(GFXTextureTest, ShorthandsPickTheirFormatsAndPlaceholders)
{
    // This kind is created without pixels and gets no placeholder, so the upload carries no data.
    ASSERT_TRUE(pTexture->CreateRGBA({.iKind = GFXTexture::kKindRenderTextureEmpty, .iWidth = 32, .iHeight = 32}));
    EXPECT_EQ(pTexture->GetPixelFormat(), 3);
    EXPECT_TRUE(oHost.aUploads.back().aData.empty());
    // Without pixels the shorthand fills the image with 0xFF bytes; this format takes two bytes a
    // pixel, hence 128 of them.
    ASSERT_TRUE(pTexture->CreateRGB({.iWidth = 8, .iHeight = 8}));
    EXPECT_EQ(pTexture->GetPixelFormat(), 22);
    EXPECT_EQ(oHost.aUploads.back().aData, Bytes(8 * 8 * 2, 0xFF));
    ASSERT_TRUE(pTexture->CreateLuminance({.iWidth = 4, .iHeight = 4}));
    EXPECT_EQ(oHost.aUploads.back().aData, Bytes(16, 0xFF));
    // A render buffer has no upload, so its format is checked in the host's separate list.
    ASSERT_TRUE(pTexture->CreateDepth({.iKind = GFXTexture::kKindRenderBuffer, .iWidth = 64, .iHeight = 32}));
    EXPECT_EQ(pTexture->GetDeviceObject().iKind, GFXTextureObject::kKindRenderBuffer);
    EXPECT_EQ(oHost.aRenderBuffers.back().iFormat, GFXTexture::kFormatDepth24);
    // Not every shorthand takes every kind: alpha is refused as a render buffer, and so is 16-bit
    // depth with kind 4.
    EXPECT_FALSE(pTexture->CreateAlpha({.iKind = GFXTexture::kKindRenderBuffer, .iWidth = 4, .iHeight = 4}));
    EXPECT_FALSE(pTexture->CreateDepth16({.iKind = 4, .iWidth = 4, .iHeight = 4}));
}

// The candidates under both roots, by extension.
class GFXTextureLoadTest : public GFXTextureTest
{
protected:
    void SetUp() override
    {
        // The base fixture has to run first, as it creates the texture that the tests load into.
        GFXTextureTest::SetUp();
        // The trailing slash matters: WriteStone appends "Resources/" directly to what follows the
        // folder's path.
        sRoot = (oFolder / "data/").c_str();
        sOverride = (oFolder / "override/").c_str();
        // Only the main root is set; a test that wants the override root sets it itself.
        CoreServices::SetRootPath(&sRoot);
    }
    void TearDown() override
    {
        // Both roots are static state, and they point at strings owned by this fixture, so they
        // are unset before it goes away.
        CoreServices::SetRootPath(nullptr);
        CoreServices::SetOverrideRootPath(nullptr);
        GFXTextureTest::TearDown();
    }

    // A solid image of `size` in the kind `extension` under `root`, as "Textures/Stone".
    void WriteStone(const String& root, const char* extension, uint32 size, uint8 red)
    {
        // Four bytes a pixel; the loop fills in red and full alpha.
        TextureImage image(size, size);
        for (size_t i = 0; i < image.aPixels.size(); i += 4)
            image.aPixels[i] = red, image.aPixels[i + 1] = 0, image.aPixels[i + 2] = 0, image.aPixels[i + 3] = 255;
        std::vector<uint8> bytes;
        // A failed ASSERT leaves only this helper, not the test that called it, so the test would
        // carry on without the file.
        if (std::string(extension) == "tga")
            ASSERT_TRUE(TextureFileWriter::WriteTGA(image, 24, false, false, 1, bytes));
        else
            ASSERT_TRUE(TextureFileWriter::WritePVR(image, TextureFileWriter::kPVRVersion3, false, false, 1, bytes));
        // Skips the temporary folder's path and the separator after it, because Write takes a path
        // relative to the folder: "data/" becomes "data/Resources/Textures/Stone.pvr".
        oFolder.Write(std::string(root.GetBuffer() + oFolder.Path().size() + 1) + "Resources/Textures/Stone." + extension,
                      std::string(bytes.begin(), bytes.end()));
    }

    Quorin::Testing::TempFolder oFolder;
    String sRoot;
    String sOverride;
};

TEST_F(GFXTextureLoadTest, TheOverrideRootWinsThenTheFirstKindInOrder)
{
    // The three files differ in size, so the loaded width tells which one was picked.
    WriteStone(sRoot, "pvr", 8, 10);
    WriteStone(sOverride, "tga", 4, 20);
    WriteStone(sOverride, "pvr", 16, 30);
    pTexture->SetName("Stone");
    CoreServices::SetOverrideRootPath(&sOverride);
    ASSERT_TRUE(pTexture->Load());
    // 16 means the override's pvr was taken ahead of the tga beside it, 4 wide, and ahead of the
    // main root's pvr, 8 wide.
    EXPECT_EQ(pTexture->GetWidth(), 16);

    CoreServices::SetOverrideRootPath(nullptr);
    // Reload searches again and does not reuse the path found before, so it now reaches the main
    // root.
    ASSERT_TRUE(pTexture->Reload());
    EXPECT_EQ(pTexture->GetWidth(), 8);
}

TEST_F(GFXTextureLoadTest, ANameWithoutFilesLoadsAsAnEmptyTexture)
{
    pTexture->SetName("Missing");
    // A missing file is not an error: Load succeeds silently and the texture stays empty. A name
    // that climbs out with "../" does fail.
    EXPECT_TRUE(pTexture->Load());
    EXPECT_EQ(pTexture->GetPixelFormat(), 0);
    EXPECT_EQ(pTexture->GetDeviceHandle(), 0u);
    EXPECT_TRUE(LogRecorder::Warnings().empty());
    pTexture->SetName("../Outside");
    EXPECT_FALSE(pTexture->Load());
}

// With neither root set (a pack mounted at the top), the candidates are the bare paths.
TEST_F(GFXTextureLoadTest, WithoutRootsTheBarePathsAreTried)
{
    CoreServices::SetRootPath(nullptr);
    // Static because the callback captures nothing and so cannot reach a local; cleared first,
    // since the contents would outlast a repeated run.
    static std::vector<uint8> tga;
    tga.clear();
    ASSERT_TRUE(TextureFileWriter::WriteTGA(TextureImage(4, 4), 32, false, false, 1, tga));
    File::SetOpenFileCallback(
        [](String& path, Buffer& file, float& progress, uint32&, uint32& total, void*) {
            progress = 1.0f;
            total = uint32(tga.size());
            // Any other candidate path returns false, so the search moves on until it asks for
            // exactly this one.
            return path == "Resources/Textures/Stone.tga" && file.AddData(uint32(tga.size()), tga.data());
        },
        nullptr);
    pTexture->SetName("Stone");
    // EXPECT and not ASSERT, so that a failed load still reaches the line that removes the
    // callback.
    EXPECT_TRUE(pTexture->Load());
    File::SetOpenFileCallback(nullptr, nullptr);
    EXPECT_EQ(pTexture->GetWidth(), 4);
}
}
}
