#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Movie/MOVMovieManager.h"
#include "Tests/Support/FakeClock.h"
#include "Tests/Support/HeapInUse.h"
#include "Tests/Support/LiveDeviceTest.h"
#include "Tests/Support/RendererTestSupport.h"
#include "Tests/Support/TempFolder.h"
#include "Tests/Support/WaitUntil.h"
#include "Tools/Movie/OggTheoraWriter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kWhite = 0xFFFFFF;
// What the codec may change in a flat colour, with the rasteriser's 3 levels on top.
constexpr int kCodecTolerance = 9;
const uint32 kTopColours[3] = {0xE01010, 0x10C010, 0x2020E0};

// A running kernel on Mesa with a 2:1 movie opened through its movie manager: frame k's top half is
// kTopColours[k], its bottom half white. The player thread runs on a clock the test moves.
class FullScreenMovieLiveTest : public Testing::RendererLiveTestBase<64>
{
protected:
    void SetUp() override
    {
        RendererLiveTestBase<64>::SetUp();
        Tools::MovieSpec spec;
        spec.iWidth = 32;
        spec.iHeight = 16;
        spec.iFrameCount = 3;
        const std::string bytes = Tools::EncodeOggTheora(spec, [&](uint32_t frame, std::vector<uint8_t>& rgb) {
            for (uint32 row = 0; row < spec.iHeight; ++row)
                for (uint32 column = 0; column < spec.iWidth; ++column)
                {
                    const uint32 colour = row < spec.iHeight / 2 ? kTopColours[frame] : kWhite;
                    for (uint32 c = 0; c < 3; ++c)
                        rgb[(size_t(row) * spec.iWidth + column) * 3 + c] = uint8(colour >> (16 - 8 * c));
                }
        });
        const std::string path = oFiles.Write("intro.ogg", bytes);
        pMovie = pKernel->GetMOVMovieManager()->OpenExternalMovie(String(("file://" + path).c_str()));
        ASSERT_NE(pMovie, nullptr);
        // The thread takes its first stamp of the clock as it starts, before time moves: once a step has
        // ended, it has.
        const MOVPlayerThread& thread = pKernel->GetMOVMovieManager()->GetPlayerThread();
        ASSERT_TRUE(Quorin::Testing::WaitUntil([&] { return thread.GetStepCount() > 0; }));
    }
    void TearDown() override
    {
        if (pMovie)
            pMovie->Release();
        RendererLiveTestBase<64>::TearDown();
    }

    // One frame of the kernel while the game's overlay movie plays: the movie over the whole target.
    std::vector<uint8> DrawMovieFrame()
    {
        GFXDevice* device = pKernel->GetGFXDevice();
        device->BeginFrame();
        pRenderer->RenderFullScreenMovie(pMovie);
        device->EndFrame();
        return ReadTarget();
    }
    // Waits until the player's clock has reached `seconds` and a converted frame waits.
    bool WaitForClock(float seconds)
    {
        return Quorin::Testing::WaitUntil([&] { return pMovie->IsFrameReady() && pMovie->GetClock() >= seconds; });
    }
    static std::array<int, 3> Pixel(const std::vector<uint8>& pixels, uint32 x, uint32 y)
    {
        const uint8* pixel = &pixels[(size_t(y) * kSize + x) * 4];
        return {pixel[0], pixel[1], pixel[2]};
    }
    static void ExpectNear(const std::array<int, 3>& actual, const std::array<int, 3>& expected, int tolerance, const char* what)
    {
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(actual[c], expected[c], tolerance) << what << " channel " << c;
    }
    static std::array<int, 3> Rgb(uint32 colour) { return {int(colour >> 16), int(colour >> 8 & 0xFF), int(colour & 0xFF)}; }

    Quorin::Testing::FakeClock oClock;
    Quorin::Testing::TempFolder oFiles;
    MOVMovie* pMovie = nullptr;
};

TEST_P(FullScreenMovieLiveTest, TheMovieFillsTheTargetWidthBetweenBlackBarsWithTheFrameTheClockSays)
{
    // The first draw starts the movie; the player converts frame 0 and the next draw shows it.
    DrawMovieFrame();
    for (uint32 frame = 0; frame < 3; ++frame)
    {
        SCOPED_TRACE(frame);
        ASSERT_TRUE(WaitForClock(0.1f * float(frame)));
        const std::vector<uint8> pixels = DrawMovieFrame();
        // A 2:1 picture on a square target spans y -0.5..0.5: rows 16 to 47, black above and below,
        // upright, in the encoder's colours within the codec's steps and the rasteriser's 3 levels.
        ExpectNear(Pixel(pixels, 32, 4), {0, 0, 0}, 3, "bar above");
        ExpectNear(Pixel(pixels, 32, 59), {0, 0, 0}, 3, "bar below");
        ExpectNear(Pixel(pixels, 8, 24), Rgb(kTopColours[frame]), kCodecTolerance, "upper half");
        ExpectNear(Pixel(pixels, 56, 40), Rgb(kWhite), kCodecTolerance, "lower half");
        // On to the next frame's time.
        oClock.Advance(100000);
    }
}

TEST_P(FullScreenMovieLiveTest, WithoutAFrameTheTargetIsBlack)
{
    const std::vector<uint8> pixels = DrawMovieFrame();
    for (const auto& [x, y] : {std::pair{32u, 32u}, std::pair{2u, 2u}, std::pair{60u, 50u}})
        ExpectNear(Pixel(pixels, x, y), {0, 0, 0}, 3, "black");
    GFXDevice* device = pKernel->GetGFXDevice();
    device->BeginFrame();
    pRenderer->RenderFullScreenMovie(nullptr);
    device->EndFrame();
    ExpectNear(Pixel(ReadTarget(), 32, 32), {0, 0, 0}, 3, "no movie");
}

// A 2:1 movie of three upright stripes (columns 0-15 red, 16-31 green, 32-63 blue) on the square
// target: whole, it spans rows 16 to 47 one texel a pixel between black bars; filling, it spans every
// row two pixels a texel and shows image columns 16 to 47 alone, green on the left half and blue on
// the right, its red stripe cropped.
TEST_P(FullScreenMovieLiveTest, FillingTheTargetCropsWhatPassesItsEdges)
{
    Tools::MovieSpec spec;
    spec.iWidth = 64;
    spec.iHeight = 32;
    spec.iFrameCount = 2;
    constexpr uint32 kRed = 0xE01010, kGreen = 0x10C010, kBlue = 0x2020E0;
    const std::string bytes = Tools::EncodeOggTheora(spec, [&](uint32_t, std::vector<uint8_t>& rgb) {
        for (uint32 row = 0; row < spec.iHeight; ++row)
            for (uint32 column = 0; column < spec.iWidth; ++column)
            {
                const uint32 colour = column < 16 ? kRed : column < 32 ? kGreen : kBlue;
                for (uint32 c = 0; c < 3; ++c)
                    rgb[(size_t(row) * spec.iWidth + column) * 3 + c] = uint8(colour >> (16 - 8 * c));
            }
    });
    MOVMovie* stripes = pKernel->GetMOVMovieManager()->OpenExternalMovie(String(("file://" + oFiles.Write("stripes.ogg", bytes)).c_str()));
    ASSERT_NE(stripes, nullptr);
    const auto draw = [&](bool fill) {
        GFXDevice* device = pKernel->GetGFXDevice();
        device->BeginFrame();
        pRenderer->RenderFullScreenMovie(stripes, fill);
        device->EndFrame();
        return ReadTarget();
    };
    draw(true);
    ASSERT_TRUE(Quorin::Testing::WaitUntil([&] { return stripes->IsFrameReady(); }));
    const std::vector<uint8> filled = draw(true);
    ExpectNear(Pixel(filled, 12, 32), Rgb(kGreen), kCodecTolerance, "filled, left");
    ExpectNear(Pixel(filled, 56, 32), Rgb(kBlue), kCodecTolerance, "filled, right");
    ExpectNear(Pixel(filled, 12, 2), Rgb(kGreen), kCodecTolerance, "filled, top row");
    ExpectNear(Pixel(filled, 48, 61), Rgb(kBlue), kCodecTolerance, "filled, bottom row");
    const std::vector<uint8> whole = draw(false);
    ExpectNear(Pixel(whole, 6, 32), Rgb(kRed), kCodecTolerance, "whole, left");
    ExpectNear(Pixel(whole, 24, 32), Rgb(kGreen), kCodecTolerance, "whole, middle");
    ExpectNear(Pixel(whole, 56, 32), Rgb(kBlue), kCodecTolerance, "whole, right");
    ExpectNear(Pixel(whole, 12, 2), {0, 0, 0}, 3, "whole, bar above");
    ExpectNear(Pixel(whole, 48, 61), {0, 0, 0}, 3, "whole, bar below");
    stripes->Release();
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, FullScreenMovieLiveTest, ::testing::Values(true, false), Testing::BackEndName);

using PresentedFramesLiveTest = Testing::RendererLiveTestBase<256>;

// Frames of a movie without a picture yet, presented as the headless platform presents them: each
// frame's commands reach the driver as it is presented, so what the driver holds does not grow with
// the frames. (It kept every frame's commands for as long as nothing read the surface: 1.5 KB a frame
// here, 65 KB on the fixed-function back end.) Its pool of frames in flight may still grow now and
// then; the stretch that grew least shows what the frames themselves cost.
TEST_P(PresentedFramesLiveTest, FramesWithoutAPictureLeaveTheDriverHoldingNoMore)
{
    GFXDevice* device = pKernel->GetGFXDevice();
    const auto present = [&](uint32 frames) {
        for (uint32 i = 0; i < frames; ++i)
        {
            device->BeginFrame();
            pRenderer->RenderFullScreenMovie(nullptr, true);
            device->EndFrame();
            oHeadless.Get()->Present();
        }
        return Quorin::Testing::HeapBytesInUse();
    };
    size_t before = present(100);
    ptrdiff_t least = PTRDIFF_MAX;
    for (uint32 stretch = 0; stretch < 5; ++stretch)
    {
        const size_t after = present(400);
        least = std::min(least, ptrdiff_t(after) - ptrdiff_t(before));
        before = after;
    }
    EXPECT_LT(least, 32 * 1024);
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, PresentedFramesLiveTest, ::testing::Values(true, false), Testing::BackEndName);
}
}
