#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FolderWriter.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/ScriptWork.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelWork.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/RecordingTextureHost.h"
#include "Tests/Support/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;
using Testing::RecordingTextureHost;
using Channels = std::array<uint32, 4>;

// The packed colour that scripts give (R in the top byte) and the buffer word (R in the low byte).
uint32 Packed(const Channels& c) { return c[0] << 24 | c[1] << 16 | c[2] << 8 | c[3]; }
uint32 Word(const Channels& c) { return c[0] | c[1] << 8 | c[2] << 16 | c[3] << 24; }
Channels Split(uint32 word) { return {word & 0xFF, (word >> 8) & 0xFF, (word >> 16) & 0xFF, word >> 24}; }

// Where the game's cache keeps what the map stores: files under the data root, written by the
// engine's save-then-rename writer, as the cache writes them.
std::string* gCacheFolder = nullptr;
bool StoreInFolder(const String& name, const Buffer& buffer)
{
    return gCacheFolder && FolderWriter::WriteFile(String(gCacheFolder->c_str()), name, buffer.GetData(), buffer.GetDataSize());
}

// What the map asks scripts to pay, recorded where the script budget would take it; while
// `gCovered` is false, nothing is covered.
uint64 gPaid = 0;
bool gCovered = true;
bool RecordPayment(uint64 work)
{
    gPaid += work;
    return gCovered;
}

class GFXPixelMapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sRoot = (oFolder / "").c_str();
        CoreServices::SetRootPath(&sRoot);
        std::filesystem::create_directories(oFolder / "Resources/PixelMaps");
        oHost.oFactory.SetCreateFunction(GFXPixelMap::kResourceType, &GFXPixelMap::Create);
        pMap = NewMap("Canvas");
    }
    void TearDown() override
    {
        if (pMap)
            pMap->Release();
        CoreServices::SetRootPath(nullptr);
        CoreServices::SetCacheStoreBufferCallback(nullptr);
        gCacheFolder = nullptr;
        ScriptWork::SetPayer(nullptr);
        gCovered = true;
    }

    GFXPixelMap* NewMap(const char* name)
    {
        return static_cast<GFXPixelMap*>(oHost.oFactory.CreateResource(GFXPixelMap::kResourceType, String(name), String(), false));
    }
    // A locked map of `width` x `height`, every pixel the buffer word `fill`.
    void Open(uint32 width, uint32 height, uint32 fill = 0)
    {
        ASSERT_TRUE(pMap->Resize(width, height));
        ASSERT_TRUE(pMap->Lock());
        pMap->Clear(__builtin_bswap32(fill));
    }
    // The positions whose pixel is not `background`.
    std::set<std::pair<uint32, uint32>> Painted(uint32 background = 0) const
    {
        std::set<std::pair<uint32, uint32>> painted;
        for (uint32 y = 0; y < pMap->GetHeight(); ++y)
            for (uint32 x = 0; x < pMap->GetWidth(); ++x)
                if (pMap->GetPixel(x, y) != background)
                    painted.insert({x, y});
        return painted;
    }

    LogRecorder oLog;
    RecordingTextureHost oHost;
    Quorin::Testing::TempFolder oFolder;
    String sRoot;
    GFXPixelMap* pMap = nullptr;
};

TEST_F(GFXPixelMapTest, SizesAreKeptWithinEightAndTheDeviceLimit)
{
    ASSERT_NE(pMap, nullptr);
    // Never sized: nothing can be drawn.
    EXPECT_FALSE(pMap->Lock());
    pMap->SetPixel(0, 0, 0xFFFFFFFF);
    EXPECT_TRUE(pMap->GetPixels().GetCount() == 0);

    ASSERT_TRUE(pMap->Resize(4, 1000));
    EXPECT_EQ(pMap->GetWidth(), 8);
    EXPECT_EQ(pMap->GetHeight(), 1000);
    EXPECT_EQ(pMap->GetTexture()->GetWidth(), 8);
    EXPECT_EQ(pMap->GetPixels().GetCount(), 8000u);
    ASSERT_TRUE(pMap->Resize(2048, 5000));
    EXPECT_EQ(pMap->GetWidth(), 2048);
    EXPECT_EQ(pMap->GetHeight(), 2048);
    // The same size again makes no new texture.
    const size_t uploads = oHost.aUploads.size();
    ASSERT_TRUE(pMap->Resize(9000, 2048));
    EXPECT_EQ(oHost.aUploads.size(), uploads);

    // A texture that cannot be made leaves the map as it was.
    oHost.bInitialized = false;
    oHost.oCaps.iMaxTextureSize = 4096;
    EXPECT_FALSE(pMap->Resize(16, 16));
    EXPECT_EQ(pMap->GetWidth(), 2048);
    EXPECT_EQ(pMap->GetPixels().GetCount(), 2048u * 2048);
}

// A new size's pixels never show what the memory held before: another map's image or anything else.
TEST_F(GFXPixelMapTest, NewPixelsAreZero)
{
    const struct
    {
        uint32 iWidth, iHeight;
    } cases[] = {{8, 8}, {256, 256}, {4, 1000}, {64, 8}};
    GFXPixelMap* filled = NewMap("Filled");
    ASSERT_NE(filled, nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.iWidth) + " x " + std::to_string(c.iHeight));
        // Another map filled and shrunk leaves its pixels to the allocator.
        ASSERT_TRUE(filled->Resize(256, 256));
        ASSERT_TRUE(filled->Lock());
        filled->Clear(0xB013F702);
        filled->Unlock(true);
        ASSERT_TRUE(filled->Resize(8, 8));
        GFXPixelMap* fresh = NewMap("Fresh");
        ASSERT_NE(fresh, nullptr);
        ASSERT_TRUE(fresh->Resize(c.iWidth, c.iHeight));
        // The map drawn into, then sized again, starts over from zero too.
        ASSERT_TRUE(pMap->Resize(16, 16));
        ASSERT_TRUE(pMap->Lock());
        pMap->Clear(0xFFFFFFFF);
        pMap->Unlock(true);
        ASSERT_TRUE(pMap->Resize(c.iWidth, c.iHeight + 8));
        for (GFXPixelMap* map : {fresh, pMap})
        {
            uint32 nonZero = 0;
            for (uint32 pixel : map->GetPixels())
                nonZero += pixel != 0;
            EXPECT_EQ(nonZero, 0u);
        }
        fresh->Release();
    }
    filled->Release();
}

TEST_F(GFXPixelMapTest, ASmallerMapGivesBackItsTexturesCharge)
{
    ASSERT_TRUE(pMap->Resize(16, 16));
    const uint64 small = Memory::GetTagMemoryUsed(kMemoryTagScriptValues);
    ASSERT_TRUE(pMap->Resize(256, 256));
    // The texture's bytes and the pixels' both count while the map is large.
    EXPECT_GE(Memory::GetTagMemoryUsed(kMemoryTagScriptValues), small + (256u * 256 - 16 * 16) * 8);
    ASSERT_TRUE(pMap->Resize(16, 16));
    EXPECT_EQ(Memory::GetTagMemoryUsed(kMemoryTagScriptValues), small);
}

TEST_F(GFXPixelMapTest, PixelFormatsFollowTheDevice)
{
    EXPECT_FALSE(pMap->SetPixelFormat(4));
    EXPECT_FALSE(pMap->SetPixelFormat(GFXPixelMap::kPixelFormatB8G8R8A8));
    EXPECT_TRUE(pMap->SetPixelFormat(GFXPixelMap::kPixelFormatR8G8B8A8));
    EXPECT_EQ(pMap->GetWidth(), 0);

    oHost.oCaps.bTextureBGRA8888 = true;
    oHost.oHost.iPreferred32BitFormat = 5;
    ASSERT_TRUE(pMap->SetPixelFormat(GFXPixelMap::kPixelFormatB8G8R8A8));
    EXPECT_EQ(pMap->GetWidth(), 8);
    EXPECT_EQ(pMap->GetHeight(), 8);
    EXPECT_EQ(pMap->GetTexture()->GetPixelFormat(), 5);
}

TEST_F(GFXPixelMapTest, ChangesReachTheTextureOnlyWhenApplied)
{
    Open(8, 8);
    pMap->Unlock(true);
    const size_t cleared = oHost.aUpdates.size();
    ASSERT_EQ(cleared, 1u);
    EXPECT_EQ(oHost.aUpdates.back().iWidth, 8u);
    EXPECT_EQ(oHost.aUpdates.back().iDataSize, 8u * 8 * 4);

    // Nothing changed: nothing sent.
    ASSERT_TRUE(pMap->Lock());
    pMap->Unlock(true);
    EXPECT_EQ(oHost.aUpdates.size(), cleared);

    // Drawn, unlocked without applying, then applied by a later unlock: the whole image goes.
    ASSERT_TRUE(pMap->Lock());
    pMap->DrawPoint(3, 4);
    pMap->Unlock(false);
    EXPECT_EQ(oHost.aUpdates.size(), cleared);
    pMap->SetPixel(1, 1, 0xFF0000FF);
    EXPECT_EQ(pMap->GetPixel(1, 1), 0u);
    ASSERT_TRUE(pMap->Lock());
    pMap->Unlock(true);
    ASSERT_EQ(oHost.aUpdates.size(), cleared + 1);
    EXPECT_EQ(oHost.aUpdates.back().iX + oHost.aUpdates.back().iY, 0u);
    EXPECT_EQ(oHost.aUpdates.back().iHeight, 8u);
}

TEST_F(GFXPixelMapTest, PixelsAreWrittenInsideTheMapOnly)
{
    Open(8, 8);
    pMap->SetPixel(2, 3, Packed({10, 20, 30, 40}));
    EXPECT_EQ(Split(pMap->GetPixel(2, 3)), (Channels{10, 20, 30, 40}));
    // Outside the map: nothing written anywhere.
    pMap->SetPixel(8, 0, 0xFFFFFFFF);
    pMap->SetPixel(0, 8, 0xFFFFFFFF);
    pMap->SetPixel(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
    EXPECT_EQ(Painted().size(), 1u);

    // Clear writes what SetPixel writes.
    pMap->Clear(Packed({1, 2, 3, 4}));
    EXPECT_EQ(Split(pMap->GetPixel(7, 7)), (Channels{1, 2, 3, 4}));

    // A larger source is cut to the map; a smaller one fills its corner.
    std::vector<uint32> source(20 * 3, Word({9, 9, 9, 9}));
    pMap->CopyPixels(source.data(), 20, 3);
    EXPECT_EQ(Split(pMap->GetPixel(7, 2)), (Channels{9, 9, 9, 9}));
    EXPECT_EQ(Split(pMap->GetPixel(7, 3)), (Channels{1, 2, 3, 4}));
    // Too few bytes for the whole map are refused.
    std::vector<uint8> bytes(8 * 8 * 4 - 1, 0);
    pMap->SetPixels(bytes.data(), bytes.size());
    EXPECT_EQ(Split(pMap->GetPixel(0, 0)), (Channels{9, 9, 9, 9}));
    bytes.push_back(0);
    pMap->SetPixels(bytes.data(), bytes.size());
    EXPECT_EQ(pMap->GetPixel(0, 0), 0u);
}

TEST_F(GFXPixelMapTest, BlendModesCombineChannelsAsSpecified)
{
    struct Case
    {
        uint8 iMode;
        Channels aDestination;
        Channels aSource;
        Channels aExpected;
    };
    const Case cases[] = {
        // Decal: the colour moves toward the source by its alpha; alpha kept, added or taken away.
        {0, {10, 20, 30, 40}, {110, 120, 130, 51}, {30, 40, 50, 40}},
        {4, {10, 20, 30, 40}, {110, 120, 130, 51}, {30, 40, 50, 91}},
        {5, {10, 20, 30, 40}, {110, 120, 130, 51}, {30, 40, 50, 0}},
        {0, {200, 100, 50, 9}, {0, 0, 0, 255}, {0, 0, 0, 9}},
        {4, {0, 0, 0, 250}, {255, 255, 255, 255}, {255, 255, 255, 255}},
        // A source without alpha leaves every decal mode alone; the truncation goes toward zero.
        {0, {10, 20, 30, 40}, {255, 255, 255, 0}, {10, 20, 30, 40}},
        {5, {10, 20, 30, 40}, {255, 255, 255, 0}, {10, 20, 30, 40}},
        {0, {100, 100, 100, 0}, {0, 0, 0, 1}, {100, 100, 100, 0}},
        {0, {100, 100, 100, 0}, {0, 0, 0, 3}, {99, 99, 99, 0}},
        {1, {10, 20, 30, 40}, {1, 2, 3, 0}, {1, 2, 3, 0}},
        {2, {255, 128, 0, 255}, {128, 128, 128, 255}, {128, 64, 0, 255}},
        {3, {200, 10, 10, 250}, {100, 10, 10, 10}, {255, 20, 20, 255}},
        // Unknown modes write nothing.
        {6, {10, 20, 30, 40}, {1, 2, 3, 4}, {10, 20, 30, 40}},
        {7, {10, 20, 30, 40}, {1, 2, 3, 4}, {10, 20, 30, 40}},
    };
    Open(8, 8);
    for (const Case& c : cases)
    {
        pMap->SetPixel(5, 6, Packed(c.aDestination));
        pMap->SetBlendMode(c.iMode);
        pMap->WritePixel(5 + 6 * 8, Word(c.aSource));
        EXPECT_EQ(Split(pMap->GetPixel(5, 6)), c.aExpected) << "mode " << int(c.iMode);
    }
    // An index past the map is ignored.
    pMap->WritePixel(64, Word({1, 1, 1, 255}));
    EXPECT_EQ(Painted(pMap->GetPixel(0, 0)).size(), 1u);
}

TEST_F(GFXPixelMapTest, LinesAreWalkedEndToEnd)
{
    using Pixels = std::set<std::pair<uint32, uint32>>;
    struct Case
    {
        uint32 aEnds[4];
        Pixels aExpected;
    };
    const Case cases[] = {
        // Shallow, both ways, and steep: each end drawn, one pixel per column (per row when steep).
        {{0, 0, 5, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        {{5, 2, 0, 0}, {{5, 2}, {4, 2}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {{0, 0, 2, 5}, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},
        {{7, 1, 4, 1}, {{4, 1}, {5, 1}, {6, 1}, {7, 1}}},
        {{3, 0, 3, 3}, {{3, 0}, {3, 1}, {3, 2}, {3, 3}}},
        {{2, 2, 5, 5}, {{2, 2}, {3, 3}, {4, 4}, {5, 5}}},
        {{6, 6, 6, 6}, {{6, 6}}},
        // Ends past the map are pulled to its edge.
        {{5, 1, 100, 1}, {{5, 1}, {6, 1}, {7, 1}}},
        {{9, 9, 40, 40}, {{7, 7}}},
    };
    Open(8, 8);
    pMap->SetBlendMode(GFXPixelMap::kBlendModeReplace);
    pMap->SetPenColor(0xFFFFFFFF);
    for (const Case& c : cases)
    {
        pMap->Clear(0);
        pMap->DrawLine(c.aEnds[0], c.aEnds[1], c.aEnds[2], c.aEnds[3]);
        EXPECT_EQ(Painted(), c.aExpected) << c.aEnds[0] << "," << c.aEnds[1] << " to " << c.aEnds[2] << "," << c.aEnds[3];
    }
    // A one-pixel line adds once; the solid point stores the pen colour whatever the blend mode.
    pMap->Clear(0);
    pMap->SetBlendMode(GFXPixelMap::kBlendModeAdd);
    pMap->SetPenColor(Packed({10, 0, 0, 0}));
    pMap->DrawLine(1, 1, 1, 1);
    EXPECT_EQ(Split(pMap->GetPixel(1, 1)), (Channels{10, 0, 0, 0}));
    pMap->DrawPoint(1, 1);
    EXPECT_EQ(Split(pMap->GetPixel(1, 1)), (Channels{10, 0, 0, 0}));
    pMap->DrawPoint(8 + 10, 3);
    EXPECT_EQ(Split(pMap->GetPixel(7, 3)), (Channels{10, 0, 0, 0}));
    // Without the lock nothing is drawn.
    pMap->Unlock(false);
    pMap->DrawLine(0, 7, 7, 7);
    EXPECT_EQ(pMap->GetPixel(3, 7), 0u);
}

TEST_F(GFXPixelMapTest, RectanglesFillThenOutlineWithCornersTwice)
{
    Open(8, 8);
    pMap->SetBlendMode(GFXPixelMap::kBlendModeAdd);
    pMap->SetFillMode(GFXPixelMap::kFillModeSolid);
    pMap->SetFillColor(Packed({0, 5, 0, 0}));
    pMap->SetPenColor(Packed({10, 0, 0, 0}));
    // Corners in any order; the far corner lies past the map.
    pMap->DrawRectangle(20, 5, 2, 1);
    EXPECT_EQ(Split(pMap->GetPixel(2, 1)), (Channels{20, 5, 0, 0}));
    EXPECT_EQ(Split(pMap->GetPixel(7, 5)), (Channels{20, 5, 0, 0}));
    EXPECT_EQ(Split(pMap->GetPixel(4, 1)), (Channels{10, 5, 0, 0}));
    EXPECT_EQ(Split(pMap->GetPixel(7, 3)), (Channels{10, 5, 0, 0}));
    EXPECT_EQ(Split(pMap->GetPixel(4, 3)), (Channels{0, 5, 0, 0}));
    EXPECT_EQ(pMap->GetPixel(1, 1), 0u);
    EXPECT_EQ(pMap->GetPixel(2, 6), 0u);

    // No pen and no fill: nothing.
    pMap->Clear(0);
    pMap->SetPenMode(GFXPixelMap::kPenModeNone);
    pMap->SetFillMode(GFXPixelMap::kFillModeNone);
    pMap->DrawRectangle(0, 0, 7, 7);
    EXPECT_TRUE(Painted().empty());
}

TEST_F(GFXPixelMapTest, BrushesAreStampedClippedTintedAndTiled)
{
    Open(8, 8);
    // A 2 x 2 brush from the map's corner: red, green over blue, white.
    pMap->SetPixel(0, 0, Packed({255, 0, 0, 255}));
    pMap->SetPixel(1, 0, Packed({0, 255, 0, 255}));
    pMap->SetPixel(0, 1, Packed({0, 0, 255, 255}));
    pMap->SetPixel(1, 1, Packed({255, 255, 255, 255}));
    ASSERT_TRUE(pMap->CreateBrushFromRectangle(String("b"), 1, 1, 0, 0));
    EXPECT_FALSE(pMap->CreateBrushFromRectangle(String(), 0, 0, 1, 1));
    ASSERT_TRUE(pMap->CreateBrushFromRectangle(String("edge"), 6, 0, 50, 0));
    EXPECT_EQ(pMap->GetBrush(String("edge"))->iWidth, 2);
    pMap->SetBrushOrigin(String("b"), 9, 1);
    EXPECT_EQ(pMap->GetBrush(String("b"))->iOriginX, 1);

    pMap->Clear(0);
    pMap->SetBlendMode(GFXPixelMap::kBlendModeReplace);
    pMap->SetPenMode(GFXPixelMap::kPenModeBrush);
    pMap->SetPenBrush(String("b"));
    // Origin (1, 1) lands on the point: the stamp covers (3..4, 3..4).
    pMap->DrawPoint(4, 4);
    EXPECT_EQ(Split(pMap->GetPixel(3, 3)), (Channels{255, 0, 0, 255}));
    EXPECT_EQ(Split(pMap->GetPixel(4, 4)), (Channels{255, 255, 255, 255}));
    EXPECT_EQ(Painted().size(), 4u);
    // At the left edge the brush's first column falls outside; past the right edge one column shows.
    pMap->Clear(0);
    pMap->DrawPoint(0, 1);
    EXPECT_EQ(Painted(), (std::set<std::pair<uint32, uint32>>{{0, 0}, {0, 1}}));
    EXPECT_EQ(Split(pMap->GetPixel(0, 0)), (Channels{0, 255, 0, 255}));
    pMap->Clear(0);
    pMap->DrawPoint(30, 4);
    EXPECT_EQ(Painted(), (std::set<std::pair<uint32, uint32>>{{7, 3}, {7, 4}}));
    EXPECT_EQ(Split(pMap->GetPixel(7, 3)), (Channels{255, 0, 0, 255}));

    // A pen colour other than white tints the stamp.
    pMap->Clear(0);
    pMap->SetPenColor(Packed({128, 128, 128, 255}));
    pMap->DrawPoint(4, 4);
    EXPECT_EQ(Split(pMap->GetPixel(4, 4)), (Channels{128, 128, 128, 255}));
    EXPECT_EQ(Split(pMap->GetPixel(3, 3)), (Channels{128, 0, 0, 255}));

    // The fill brush tiles from the map's origin and is always tinted by the fill colour.
    pMap->Clear(0);
    pMap->SetPenMode(GFXPixelMap::kPenModeNone);
    pMap->SetFillMode(GFXPixelMap::kFillModeBrush);
    pMap->SetFillBrush(String("b"));
    pMap->SetBrushOrigin(String("b"), 0, 0);
    pMap->DrawRectangle(3, 2, 4, 3);
    EXPECT_EQ(Split(pMap->GetPixel(3, 2)), (Channels{0, 255, 0, 255}));
    EXPECT_EQ(Split(pMap->GetPixel(4, 2)), (Channels{255, 0, 0, 255}));
    EXPECT_EQ(Split(pMap->GetPixel(3, 3)), (Channels{255, 255, 255, 255}));
    EXPECT_EQ(Split(pMap->GetPixel(4, 3)), (Channels{0, 0, 255, 255}));
    EXPECT_EQ(pMap->GetPixel(5, 3), 0u);
    pMap->SetFillColor(Packed({255, 255, 255, 0}));
    pMap->DrawRectangle(3, 3, 3, 3);
    EXPECT_EQ(Split(pMap->GetPixel(3, 3)), (Channels{255, 255, 255, 0}));

    // Remaking a brush resets its origin; a destroyed one draws nothing.
    pMap->SetBrushOrigin(String("b"), 1, 1);
    ASSERT_TRUE(pMap->CreateBrushFromRectangle(String("b"), 0, 0, 0, 0));
    EXPECT_EQ(pMap->GetBrush(String("b"))->iOriginX, 0);
    pMap->DestroyBrush(String("b"));
    pMap->Clear(0);
    pMap->DrawRectangle(0, 0, 7, 7);
    EXPECT_TRUE(Painted().empty());
}

TEST_F(GFXPixelMapTest, BrushFilesAreCheckedLikeTextureFiles)
{
    Open(8, 8);
    // A 3 x 2 TGA of the project's own writer: the brush takes its pixels, alpha added.
    const uint8 rgb[3 * 2 * 3] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    Buffer tga;
    uint32 size = 0;
    ASSERT_TRUE(ImageUtils::WriteTGA(3, 2, 3, rgb, tga, size, false, false));
    oFolder.Write("Resources/Textures/Stamp.tga", std::string(reinterpret_cast<const char*>(tga.GetData()), tga.GetDataSize()));
    ASSERT_TRUE(pMap->CreateBrushFromTexture(String("s"), String("Stamp")));
    const GFXPixelMap::Brush* brush = pMap->GetBrush(String("s"));
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(brush->iWidth, 3);
    EXPECT_EQ(brush->iHeight, 2);
    EXPECT_EQ(Split(brush->aPixels[4]), (Channels{4, 5, 6, 255}));

    // A header that claims more than the file holds, a name that leaves the folder, a missing file
    // and a ".ddz" file are all refused.
    std::string cut(reinterpret_cast<const char*>(tga.GetData()), tga.GetDataSize());
    cut[12] = char(0xFF);
    cut[13] = char(0x7F);
    oFolder.Write("Resources/Textures/Cut.tga", cut);
    EXPECT_FALSE(pMap->CreateBrushFromTexture(String("c"), String("Cut")));
    EXPECT_EQ(pMap->GetBrush(String("c")), nullptr);
    EXPECT_FALSE(pMap->CreateBrushFromTexture(String("d"), String("../Resources/Textures/Stamp")));
    EXPECT_EQ(LogRecorder::Warnings().back(), "Bad resource file name: '../Resources/Textures/Stamp'");
    EXPECT_FALSE(pMap->CreateBrushFromTexture(String("m"), String("Missing")));
    oFolder.Write("Resources/Textures/Packed.ddz", "DDZ whatever");
    oFolder.Write("Resources/Textures/Packed.tga", cut);
    EXPECT_FALSE(pMap->CreateBrushFromTexture(String("p"), String("Packed")));
    EXPECT_EQ(LogRecorder::Warnings().back(), "Could not open file '" + (oFolder / "Resources/Textures/Packed.ddz") + "' : unhandled compression type");
    EXPECT_FALSE(pMap->CreateBrushFromTexture(String(), String("Stamp")));
}

TEST_F(GFXPixelMapTest, SavedImagesReadBackAndReloadTheirTexture)
{
    std::string cache = oFolder / "Resources/Textures";
    gCacheFolder = &cache;
    CoreServices::SetCacheStoreBufferCallback(&StoreInFolder);
    // A smooth picture, so that JPEG keeps it within a few steps.
    Open(16, 8);
    for (uint32 y = 0; y < 8; ++y)
        for (uint32 x = 0; x < 16; ++x)
            pMap->SetPixel(x, y, Packed({x * 12, y * 20, 128, 200}));
    pMap->Unlock(false);

    // A texture shown under the name picks up the stored image.
    GFXTexture* shown = static_cast<GFXTexture*>(oHost.oFactory.CreateResource(GFXTexture::kResourceType, String("Shot"), String(), true));
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(pMap->SaveToTexture(String("Shot")));
    EXPECT_FALSE(pMap->IsLocked());
    EXPECT_EQ(shown->GetWidth(), 16);
    EXPECT_EQ(shown->GetHeight(), 8);
    shown->Release();

    File file;
    ASSERT_TRUE(file.OpenForLoad((cache + "/Shot.tga").c_str()));
    uint32 width = 0, height = 0, bytesPerPixel = 0;
    ASSERT_TRUE(ImageUtils::ReadTGAHeader(file.GetData(), file.GetDataSize(), width, height, bytesPerPixel));
    ASSERT_EQ(bytesPerPixel, 4u);
    std::vector<uint8> decoded(16 * 8 * 4);
    ASSERT_TRUE(ImageUtils::DecodeTGA(file.GetData(), file.GetDataSize(), 16, 8, decoded.data()));
    EXPECT_EQ(0, std::memcmp(decoded.data(), pMap->GetPixels().GetData(), decoded.size()));

    ASSERT_TRUE(pMap->SaveToTexture(String("Shot.JPG")));
    ASSERT_TRUE(file.OpenForLoad((cache + "/Shot.JPG").c_str()));
    ASSERT_TRUE(ImageUtils::ReadJPGHeader(file.GetData(), file.GetDataSize(), width, height));
    EXPECT_EQ(width, 16u);
    std::vector<uint8> rgb(16 * 8 * 3);
    ASSERT_TRUE(ImageUtils::DecodeJPG(file.GetData(), file.GetDataSize(), 16, 8, rgb.data()));
    for (uint32 i = 0; i < 16 * 8; ++i)
        for (uint32 c = 0; c < 3; ++c)
            EXPECT_NEAR(rgb[i * 3 + c], int(Split(pMap->GetPixels()[i])[c]), 12) << "pixel " << i << " channel " << c;

    // Each refusal says why; a long name shows its first 200 characters.
    LogRecorder::Clear();
    EXPECT_FALSE(pMap->SaveToTexture(String("Shot.png")));
    EXPECT_FALSE(std::filesystem::exists(cache + "/Shot.png"));
    EXPECT_EQ(LogRecorder::Warnings().back(), "Pixel map not saved as \"Shot.png\": only tga and jpg images are written");
    const std::string longName = std::string(100000, 'n') + ".bmp";
    EXPECT_FALSE(pMap->SaveToTexture(String(longName.c_str())));
    EXPECT_EQ(LogRecorder::Warnings().back(), "Pixel map not saved as \"" + std::string(200, 'n') + "\": only tga and jpg images are written");
    // No cache, or a map that cannot be locked: false.
    CoreServices::SetCacheStoreBufferCallback(nullptr);
    EXPECT_FALSE(pMap->SaveToTexture(String("Other")));
    EXPECT_EQ(LogRecorder::Warnings().back(), "Pixel map not saved as \"Other\": the cache did not store the file");
    GFXPixelMap* empty = NewMap("Empty");
    EXPECT_FALSE(empty->SaveToTexture(String("Other")));
    EXPECT_EQ(LogRecorder::Warnings().back(), "Pixel map not saved as \"Other\": the map has no pixels (it was never sized)");
    empty->Release();
    EXPECT_EQ(LogRecorder::Warnings().size(), 4u);
}

uint64 Cost(GFXPixelWork::Kind kind, uint64 pixels) { return GFXPixelWork::kInstructions[kind] * pixels; }

// Each operation pays for its pixels at the weight of its kind of work, and a save for its file too;
// a refused payment leaves the work undone.
TEST_F(GFXPixelMapTest, EachOperationPaysItsPixelsByTheirKindOfWork)
{
    Buffer tga;
    uint32 size = 0;
    const std::vector<uint8> rgb(5 * 3 * 3, 7);
    ASSERT_TRUE(ImageUtils::WriteTGA(5, 3, 3, rgb.data(), tga, size, false, false));
    oFolder.Write("Resources/Textures/Stamp.tga", std::string(reinterpret_cast<const char*>(tga.GetData()), tga.GetDataSize()));
    CoreServices::SetCacheStoreBufferCallback([](const String&, const Buffer&) { return true; });
    const std::vector<uint32> source(64 * 32, 0x01020304);
    ScriptWork::SetPayer(&RecordPayment);
    // A 64 x 32 map, locked and uploaded, with a 4 x 4 brush.
    Open(64, 32);
    pMap->Unlock(true);
    ASSERT_TRUE(pMap->Lock());
    ASSERT_TRUE(pMap->CreateBrushFromRectangle(String("b"), 0, 0, 3, 3));
    pMap->SetFillBrush(String("b"));
    pMap->SetPenBrush(String("b"));

    using K = GFXPixelWork;
    const struct
    {
        const char* pName;
        std::function<void(GFXPixelMap&)> fWork;
        uint64 iCost;
    } kCases[] = {
        {"nothing", [](GFXPixelMap&) {}, 0},
        {"clear", [](GFXPixelMap& map) { map.Clear(0xFF0000FF); }, Cost(K::kCopy, 64 * 32)},
        {"pixels in", [&source](GFXPixelMap& map) { map.SetPixels(reinterpret_cast<const uint8*>(source.data()), 64 * 32 * 4); },
         Cost(K::kCopy, 64 * 32)},
        {"copy in", [&source](GFXPixelMap& map) { map.CopyPixels(source.data(), 10, 10); }, Cost(K::kCopy, 100)},
        {"upload", [](GFXPixelMap& map) { map.SetPixel(1, 1, 0); map.Unlock(true); map.Lock(); }, Cost(K::kCopy, 64 * 32)},
        {"fill", [](GFXPixelMap& map) { map.SetPenMode(GFXPixelMap::kPenModeNone); map.SetFillMode(GFXPixelMap::kFillModeSolid); map.DrawRectangle(0, 0, 9, 4); },
         Cost(K::kBlend, 50)},
        {"fill and outline", [](GFXPixelMap& map) { map.SetPenMode(GFXPixelMap::kPenModeSolid); map.DrawRectangle(0, 0, 9, 4); },
         Cost(K::kBlend, 50 + 30)},
        {"brush fill", [](GFXPixelMap& map) { map.SetPenMode(GFXPixelMap::kPenModeNone); map.SetFillMode(GFXPixelMap::kFillModeBrush); map.DrawRectangle(0, 0, 9, 4); },
         Cost(K::kBlend, 50)},
        {"line", [](GFXPixelMap& map) { map.SetPenMode(GFXPixelMap::kPenModeSolid); map.DrawLine(0, 0, 9, 3); }, Cost(K::kBlend, 10)},
        {"brush point", [](GFXPixelMap& map) { map.SetPenMode(GFXPixelMap::kPenModeBrush); map.DrawPoint(10, 10); }, Cost(K::kBlend, 16)},
        // The walk pays for its steps, each stamp for its pixels.
        {"brush line", [](GFXPixelMap& map) { map.SetPenMode(GFXPixelMap::kPenModeBrush); map.DrawLine(10, 10, 13, 10); },
         Cost(K::kCopy, 4) + Cost(K::kBlend, 4 * 16)},
        {"brush from the map", [](GFXPixelMap& map) { map.CreateBrushFromRectangle(String("c"), 0, 0, 7, 3); }, Cost(K::kAllocate, 32)},
        // The file's bytes are paid as read, its pixels as decoded.
        {"brush from a file", [](GFXPixelMap& map) { map.CreateBrushFromTexture(String("d"), String("Stamp")); },
         Cost(K::kRead, tga.GetDataSize()) + Cost(K::kDecode, 15)},
        {"resize", [](GFXPixelMap& map) { map.Resize(16, 8); map.Lock(); }, Cost(K::kAllocate, 128)},
        // Saved as uploaded: only the encoding and the file are paid.
        {"save", [](GFXPixelMap& map) { map.Unlock(true); map.SaveToTexture(String("shot")); map.Lock(); },
         Cost(K::kCopy, 128) + Cost(K::kEncode, 128) + GFXPixelWork::kInstructionsPerFile},
    };
    for (const auto& test : kCases)
    {
        SCOPED_TRACE(test.pName);
        gPaid = 0;
        test.fWork(*pMap);
        EXPECT_EQ(gPaid, test.iCost);
    }

    // Refused, the work is not done.
    Open(16, 8, 0x11223344);
    gCovered = false;
    pMap->Clear(0);
    pMap->SetFillMode(GFXPixelMap::kFillModeSolid);
    pMap->DrawRectangle(0, 0, 15, 7);
    EXPECT_TRUE(Painted(0x11223344).empty());
    EXPECT_FALSE(pMap->CreateBrushFromRectangle(String("e"), 0, 0, 1, 1));
    gPaid = 0;
    EXPECT_FALSE(pMap->CreateBrushFromTexture(String("e"), String("Stamp")));
    EXPECT_EQ(pMap->GetBrush(String("e")), nullptr);
    EXPECT_FALSE(pMap->SaveToTexture(String("shot")));
    EXPECT_FALSE(pMap->Resize(32, 32));
    EXPECT_EQ(pMap->GetWidth(), 16);
}

TEST_F(GFXPixelMapTest, TheFileKeepsOnlyTheSize)
{
    ASSERT_TRUE(pMap->Resize(256, 128));
    ASSERT_TRUE(pMap->Save(String()));
    const std::string saved = Quorin::Testing::TempFolder::Read(oFolder / "Resources/PixelMaps/Canvas.pmp");
    ASSERT_EQ(saved.size(), 8u + 8u);
    pMap->Release();
    pMap = static_cast<GFXPixelMap*>(oHost.oFactory.GetResource(GFXPixelMap::kResourceType, String("Canvas"), String(), false));
    ASSERT_NE(pMap, nullptr);
    EXPECT_EQ(pMap->GetWidth(), 256);
    EXPECT_EQ(pMap->GetHeight(), 128);
    EXPECT_TRUE(pMap->Lock());

    // A newer version and a cut file are refused.
    std::string newer = saved;
    newer[7] = 2;
    oFolder.Write("Resources/PixelMaps/Newer.pmp", newer);
    EXPECT_EQ(oHost.oFactory.GetResource(GFXPixelMap::kResourceType, String("Newer"), String(), false), nullptr);
    oFolder.Write("Resources/PixelMaps/Cut.pmp", saved.substr(0, 13));
    EXPECT_EQ(oHost.oFactory.GetResource(GFXPixelMap::kResourceType, String("Cut"), String(), false), nullptr);
}
}
}
