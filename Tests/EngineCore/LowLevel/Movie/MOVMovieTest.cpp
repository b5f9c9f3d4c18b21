#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/MovieTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace Quorin::EngineCore::Testing
{
namespace
{
using Tools::MovieSpec;

// Flat colours survive the codec within a few steps; edges of a moving bar a few more.
constexpr int kFlatTolerance = 6;
const std::vector<uint32> kColours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x404040, 0xC08020, 0x20A0E0, 0x000000, 0x808080, 0xE0E020};

MovieSpec Spec(uint32 frames, uint32 rate = 10)
{
    MovieSpec spec;
    spec.iWidth = 64;
    spec.iHeight = 32;
    spec.iRateNumerator = rate;
    spec.iFrameCount = frames;
    return spec;
}

enum class Side
{
    kWidth,
    kHeight
};

// Rewrites the frame width or height, in 16-pixel blocks, of the movie's Theora header (the body of
// its first page: "\x80theora", three version bytes, then width and height big-endian) and the
// page's checksum.
std::string WithFrameSideInBlocks(std::string file, Side side, uint16 blocks)
{
    auto* header = reinterpret_cast<unsigned char*>(&file[0]);
    const size_t headerLength = 27 + header[26], at = headerLength + (side == Side::kWidth ? 10 : 12);
    header[at] = uint8(blocks >> 8);
    header[at + 1] = uint8(blocks);
    ogg_page page;
    page.header = header;
    page.header_len = long(headerLength);
    page.body = header + headerLength;
    page.body_len = 0;
    for (int i = 0; i < header[26]; ++i)
        page.body_len += header[27 + i];
    ogg_page_checksum_set(&page);
    return file;
}

struct Shown
{
    float fClock;
    std::array<int, 3> aCentre;
};

class MOVMovieTest : public MovieTest
{
protected:
    // Plays the movie frame by frame until it pauses at its end (or `limit` seconds), noting the clock
    // and the centre texel of every frame uploaded after the first draw.
    std::vector<Shown> PlayToEnd(MOVMovie& movie, float limit, std::vector<float>* sound = nullptr)
    {
        std::vector<Shown> shown;
        (void)movie.GetTexture();
        const size_t before = oTextures.aUpdates.size();
        size_t seen = before;
        for (float time = 0.0f; time < limit && !movie.IsPaused(); time += kStep * kStepsPerFrame)
        {
            PlayFrame(movie, sound);
            if (oTextures.aUpdates.size() > seen)
                shown.push_back({movie.GetClock(), Texel(movie, movie.GetVideoWidth() / 2, movie.GetVideoHeight() / 2)});
            seen = oTextures.aUpdates.size();
        }
        return shown;
    }
};

TEST_F(MOVMovieTest, SolidColoursAreShownFrameForFrameAtTheirTimesOnTheMovieClock)
{
    LogRecorder log;
    MOVMovie* movie = WriteAndLoadMovie("colours", Tools::EncodeOggTheora(Spec(10), Tools::PaintSolidColours(kColours)));
    ASSERT_NE(movie, nullptr);
    EXPECT_FLOAT_EQ(movie->GetFrameRate(), 10.0f);
    EXPECT_EQ(movie->GetVideoWidth(), 64);
    EXPECT_EQ(movie->GetTextureWidth(), 64);
    EXPECT_EQ(movie->GetTextureHeight(), 32);
    // Created paused, waiting for its first draw.
    EXPECT_EQ(movie->GetFlags(), uint32(MOVMovie::kFlagPaused | MOVMovie::kFlagStartOnFirstDraw));

    const std::vector<Shown> shown = PlayToEnd(*movie, 2.0f);
    ASSERT_EQ(shown.size(), kColours.size());
    for (size_t frame = 0; frame < shown.size(); ++frame)
    {
        SCOPED_TRACE(frame);
        EXPECT_TRUE(Near(shown[frame].aCentre, kColours[frame], kFlatTolerance))
            << shown[frame].aCentre[0] << "," << shown[frame].aCentre[1] << "," << shown[frame].aCentre[2];
        // Shown at the first draw once its time (frame × 0.1 s) has come.
        EXPECT_GE(shown[frame].fClock, 0.1f * float(frame) - 1e-4f);
        EXPECT_LT(shown[frame].fClock, 0.1f * float(frame) + 0.02f);
    }
    // The end of a complete file: paused on its last frame, progress complete.
    EXPECT_TRUE(movie->IsPaused());
    EXPECT_FLOAT_EQ(movie->GetPlaybackProgress(), 1.0f);
    EXPECT_TRUE(Near(Texel(*movie, 10, 10), kColours.back(), kFlatTolerance));
    EXPECT_TRUE(log.Warnings().empty());
}

// Frame k of a 10-frame-a-second movie has the time k / 10; the first one, held alone, 1 / 10.
TEST_F(MOVMovieTest, TheCursorIsTheTimeOfTheFrameTheDecoderHolds)
{
    MOVMovie* movie = WriteAndLoadMovie("cursor", Tools::EncodeOggTheora(Spec(10), Tools::PaintSolidColours(kColours)));
    ASSERT_NE(movie, nullptr);
    (void)movie->GetTexture();
    MOVPlayerThread::StepMovie(*movie, kStep);
    EXPECT_NEAR(movie->GetPlaybackCursor(), 0.1f, 1e-5f);
    (void)movie->GetTexture();
    size_t seen = oTextures.aUpdates.size();
    uint32 frame = 0;
    while (!movie->IsPaused() && movie->GetClock() < 2.0f)
    {
        PlayFrame(*movie);
        if (oTextures.aUpdates.size() == seen)
            continue;
        seen = oTextures.aUpdates.size();
        ++frame;
        SCOPED_TRACE(frame);
        // The frame just shown is the one the decoder holds.
        EXPECT_TRUE(Near(Texel(*movie, 10, 10), kColours[frame], kFlatTolerance));
        EXPECT_NEAR(movie->GetPlaybackCursor(), 0.1f * float(frame), 1e-5f);
    }
    EXPECT_EQ(frame, kColours.size() - 1);
}

// The clock jumps to 0.251 s: frames 1 (0.1 s) and 2 (0.2 s) are late, earlier than the clock, and
// never shown; frame 3 is shown at its time.
TEST_F(MOVMovieTest, AFrameEarlierThanTheClockIsLateAndSkipped)
{
    MOVMovie* movie = WriteAndLoadMovie("late", Tools::EncodeOggTheora(Spec(10), Tools::PaintSolidColours(kColours)));
    ASSERT_NE(movie, nullptr);
    (void)movie->GetTexture();
    MOVPlayerThread::StepMovie(*movie, 0.25f);
    (void)movie->GetTexture();
    EXPECT_TRUE(Near(Texel(*movie, 10, 10), kColours[0], kFlatTolerance));
    const size_t seen = oTextures.aUpdates.size();
    while (oTextures.aUpdates.size() == seen && movie->GetClock() < 1.0f)
        PlayFrame(*movie);
    EXPECT_TRUE(Near(Texel(*movie, 10, 10), kColours[3], kFlatTolerance));
    EXPECT_GE(movie->GetClock(), 0.3f - 1e-4f);
    EXPECT_NEAR(movie->GetPlaybackCursor(), 0.3f, 1e-5f);
}

// Nothing draws the movie for a while: its decoder keeps up with the clock, the frames it decodes
// meanwhile are not shown, and once drawn again it goes on from where the clock is.
TEST_F(MOVMovieTest, AMovieNotDrawnKeepsDecodingAndDropsItsFrames)
{
    MOVMovie* movie = WriteAndLoadMovie("undrawn", Tools::EncodeOggTheora(Spec(10), Tools::PaintSolidColours(kColours)));
    ASSERT_NE(movie, nullptr);
    (void)movie->GetTexture();
    PlayFrame(*movie);
    for (uint32 i = 0; i < 600; ++i)
        MOVPlayerThread::StepMovie(*movie, kStep);
    EXPECT_GE(movie->GetPlaybackCursor(), movie->GetClock());
    EXPECT_LT(movie->GetPlaybackCursor(), movie->GetClock() + 0.2f);
    // Drawn again: the frame that waited shows once, then the frames of the clock's time.
    PlayFrame(*movie);
    size_t seen = oTextures.aUpdates.size();
    while (oTextures.aUpdates.size() == seen && movie->GetClock() < 1.5f)
        PlayFrame(*movie);
    const float clock = movie->GetClock();
    EXPECT_GT(clock, 0.6f);
    EXPECT_TRUE(Near(Texel(*movie, 10, 10), kColours[size_t(clock * 10.0f + 1e-3f)], kFlatTolerance)) << clock;
}

TEST_F(MOVMovieTest, AMovingBarIsWhereTheEncoderPaintedItAndTheFrameIsStoredBottomRowFirst)
{
    MovieSpec spec = Spec(8);
    const auto bar = Tools::PaintMovingBar(spec.iWidth, 8, 8);
    // The bar over a picture whose top half is red and bottom half blue.
    const Tools::PaintMovieFrame paint = [&](uint32_t frame, std::vector<uint8_t>& rgb) {
        for (uint32 row = 0; row < spec.iHeight; ++row)
            for (uint32 column = 0; column < spec.iWidth; ++column)
            {
                uint8_t* pixel = &rgb[(size_t(row) * spec.iWidth + column) * 3];
                pixel[0] = row < spec.iHeight / 2 ? 255 : 0;
                pixel[2] = row < spec.iHeight / 2 ? 0 : 255;
            }
        bar(frame, rgb);
    };
    MOVMovie* movie = WriteAndLoadMovie("bar", Tools::EncodeOggTheora(spec, paint));
    ASSERT_NE(movie, nullptr);
    (void)movie->GetTexture();
    size_t seen = oTextures.aUpdates.size();
    uint32 frames = 0;
    while (!movie->IsPaused() && frames < spec.iFrameCount)
    {
        PlayFrame(*movie);
        if (oTextures.aUpdates.size() == seen)
            continue;
        seen = oTextures.aUpdates.size();
        SCOPED_TRACE(frames);
        const uint32 left = frames * 8;
        // Row 2 of the buffer is near the picture's bottom (blue), row 29 near its top (red).
        EXPECT_TRUE(Near(Texel(*movie, left + 4, 2), 0xFFFFFF, 20));
        EXPECT_TRUE(Near(Texel(*movie, left + 4, 29), 0xFFFFFF, 20));
        EXPECT_TRUE(Near(Texel(*movie, (left + 36) % 64, 2), 0x0000FF, 20));
        EXPECT_TRUE(Near(Texel(*movie, (left + 36) % 64, 29), 0xFF0000, 20));
        ++frames;
    }
    EXPECT_EQ(frames, spec.iFrameCount);
}

TEST_F(MOVMovieTest, TheSoundTrackReachesTheOutputWhileTheMoviePlays)
{
    MovieSpec spec = Spec(12);
    spec.iSampleRate = 22050;
    spec.aSamples = Tools::MakeSine(440.0, 1.2, spec.iSampleRate, 1, 0.5);
    MOVMovie* movie = WriteAndLoadMovie("tone", Tools::EncodeOggTheora(spec, Tools::PaintSolidColours({0x808080})));
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->GetAudioChannelCount(), 1u);
    EXPECT_EQ(movie->GetAudioSampleRate(), 22050u);
    std::vector<float> sound;
    PlayToEnd(*movie, 0.8f, &sound);
    ASSERT_GT(sound.size(), size_t(kRate / 2));
    // Past the start-up of the stream, the tone plays at its pitch.
    const size_t from = kRate / 4, count = kRate / 4;
    EXPECT_GT(Rms(sound, from, count), 0.1);
    EXPECT_NEAR(Frequency(sound, from, count), 440.0, 5.0);
    auto* backend = &Backend();
    EXPECT_GT(backend->GetMovieStreamTime(movie), 0.0f);
    movie->Pause();
    PlayFrame(*movie, &sound);
    PlayFrame(*movie, &sound);
    // A paused movie's stream pauses with it: silence.
    EXPECT_LT(Rms(sound, sound.size() - kFrame, kFrame), 1e-3);
}

TEST_F(MOVMovieTest, StopRewindsToABlackOpaqueFrameAndPlayStartsOver)
{
    MOVMovie* movie = WriteAndLoadMovie("rewind", Tools::EncodeOggTheora(Spec(5), Tools::PaintSolidColours(kColours)));
    ASSERT_NE(movie, nullptr);
    PlayToEnd(*movie, 0.25f);
    EXPECT_GT(movie->GetClock(), 0.2f);
    movie->Stop();
    (void)movie->GetTexture();
    EXPECT_TRUE(movie->IsPaused());
    EXPECT_FLOAT_EQ(movie->GetClock(), 0.0f);
    const uint8* pixel = movie->GetFrameBuffer();
    EXPECT_EQ((std::array<int, 4>{pixel[0], pixel[1], pixel[2], pixel[3]}), (std::array<int, 4>{0, 0, 0, 255}));
    // Paused, the player does not advance it.
    PlayFrame(*movie);
    EXPECT_FLOAT_EQ(movie->GetClock(), 0.0f);
    movie->Play();
    const std::vector<Shown> shown = PlayToEnd(*movie, 1.0f);
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_TRUE(Near(shown[0].aCentre, kColours[0], kFlatTolerance));
}

TEST_F(MOVMovieTest, PauseBeforeTheFirstDrawKeepsTheMoviePaused)
{
    MOVMovie* movie = WriteAndLoadMovie("held", Tools::EncodeOggTheora(Spec(3), Tools::PaintSolidColours(kColours)));
    ASSERT_NE(movie, nullptr);
    movie->Pause();
    PlayFrame(*movie);
    PlayFrame(*movie);
    EXPECT_TRUE(movie->IsPaused());
    EXPECT_FLOAT_EQ(movie->GetClock(), 0.0f);
}

TEST_F(MOVMovieTest, TexturesAreTheVideoSizeRoundedUpToPowersOfTwo)
{
    struct Case
    {
        uint32 iWidth, iHeight;
        uint16 iTextureWidth, iTextureHeight;
    };
    for (const Case& test : {Case{320, 240, 512, 256}, Case{256, 256, 256, 256}, Case{16, 16, 16, 16}})
    {
        MovieSpec spec = Spec(1);
        spec.iWidth = test.iWidth;
        spec.iHeight = test.iHeight;
        const std::string name = "size" + std::to_string(test.iWidth);
        MOVMovie* movie = WriteAndLoadMovie(name, Tools::EncodeOggTheora(spec, Tools::PaintSolidColours({0x102030})));
        ASSERT_NE(movie, nullptr) << name;
        EXPECT_EQ(movie->GetTextureWidth(), test.iTextureWidth) << name;
        EXPECT_EQ(movie->GetTextureHeight(), test.iTextureHeight) << name;
    }
}

TEST_F(MOVMovieTest, ExternalPathsNeedAnOggExtensionAndOpenUnderTheRootOrAsFileURLs)
{
    const std::string bytes = Tools::EncodeOggTheora(Spec(2), Tools::PaintSolidColours(kColours));
    oFolder.Write("Clips/intro.OGG", bytes);
    struct Case
    {
        std::string sPath;
        bool bOpens;
        size_t iWarnings;
    };
    const Case cases[] = {
        {"ogg", false, 0},
        {"Clips/intro.avi", false, 1},
        {"Clips/intro.mp4", false, 1},
        {"Clips/missing.ogg", false, 1},
        {"Clips/intro.OGG", true, 0},
        {"file://" + oFolder.Path() + "/Clips/intro.OGG", true, 0},
    };
    for (const Case& test : cases)
    {
        LogRecorder log;
        Resource* resource = oTextures.oFactory.CreateTemporaryResource(MOVMovie::kResourceType);
        ASSERT_NE(resource, nullptr);
        auto* movie = static_cast<MOVMovie*>(resource);
        EXPECT_EQ(movie->Open(String(test.sPath.c_str())), test.bOpens) << test.sPath;
        EXPECT_EQ(log.Warnings().size(), test.iWarnings) << test.sPath;
        EXPECT_EQ(movie->GetVideoWidth(), test.bOpens ? 64 : 0) << test.sPath;
        movie->Release();
    }
}

TEST_F(MOVMovieTest, DamagedMoviesAreRefusedWithALogLine)
{
    const std::string good = Tools::EncodeOggTheora(Spec(2), Tools::PaintSolidColours(kColours));
    std::string badHeader = good;
    // The second page holds the Theora comment and setup headers.
    badHeader[good.find("OggS", 4) + 40] ^= 0x5A;
    const std::pair<std::string, std::string> cases[] = {
        {"empty", std::string()},
        {"noise", std::string(5000, '\x17')},
        {"cut", good.substr(0, 100)},
        {"badheader", badHeader},
        {"soundonly", Tools::EncodeOggVorbis(Tools::MakeSine(440.0, 0.2, 22050, 1, 0.5), 22050, 1)},
        {"wide", WithFrameSideInBlocks(good, Side::kWidth, MOVMovie::kMaxVideoSide / 16 + 1)},
        {"tall", WithFrameSideInBlocks(good, Side::kHeight, MOVMovie::kMaxVideoSide / 16 + 1)},
    };
    // A device that takes textures past the limit: the frame sizes are refused by the reader alone.
    oTextures.oCaps.iMaxTextureSize = 4 * MOVMovie::kMaxVideoSide;
    for (const auto& [name, bytes] : cases)
    {
        LogRecorder log;
        EXPECT_EQ(WriteAndLoadMovie(name, bytes), nullptr) << name;
        EXPECT_GE(log.Warnings().size(), 1u) << name;
        if (name == "wide" || name == "tall")
        {
            EXPECT_NE(log.Warnings().at(0).find("frame size"), std::string::npos) << log.Warnings().at(0);
        }
    }
    // The widest and the tallest frames a movie may have still open; the picture inside them keeps
    // its own size.
    MOVMovie* widest = WriteAndLoadMovie("widest", WithFrameSideInBlocks(good, Side::kWidth, MOVMovie::kMaxVideoSide / 16));
    ASSERT_NE(widest, nullptr);
    EXPECT_EQ(widest->GetVideoWidth(), 64);
    MOVMovie* tallest = WriteAndLoadMovie("tallest", WithFrameSideInBlocks(good, Side::kHeight, MOVMovie::kMaxVideoSide / 16));
    ASSERT_NE(tallest, nullptr);
    EXPECT_EQ(tallest->GetVideoHeight(), 32);
}

// Two sound channels are the most a movie plays; a track of three is left out with a log line and
// the pictures play without it.
TEST_F(MOVMovieTest, ASoundTrackOfMoreThanTwoChannelsIsLeftOutWithALogLine)
{
    for (const uint32 channels : {2u, 3u})
    {
        SCOPED_TRACE(channels);
        MovieSpec spec = Spec(10);
        spec.iSampleRate = 22050;
        spec.iChannels = channels;
        spec.aSamples = Tools::MakeSine(440.0, 1.0, spec.iSampleRate, channels, 0.5);
        LogRecorder log;
        MOVMovie* movie = WriteAndLoadMovie("channels" + std::to_string(channels), Tools::EncodeOggTheora(spec, Tools::PaintSolidColours(kColours)));
        ASSERT_NE(movie, nullptr);
        size_t refusals = 0;
        for (const std::string& warning : log.Warnings())
            refusals += warning.find("sound track of 3 channels at 22050 Hz not played") != std::string::npos;
        EXPECT_EQ(refusals, channels > 2 ? 1u : 0u);
        std::vector<float> sound;
        const std::vector<Shown> shown = PlayToEnd(*movie, 2.0f, &sound);
        EXPECT_GT(shown.size(), 2u);
        float peak = 0.0f;
        for (const float sample : sound)
            peak = std::max(peak, std::fabs(sample));
        EXPECT_EQ(peak > 0.1f, channels <= 2) << peak;
    }
}

TEST_F(MOVMovieTest, ATruncatedOrCorruptedMovieEndsWithALogLineAndTheGameGoesOn)
{
    MovieSpec spec = Spec(30);
    spec.iSampleRate = 22050;
    spec.aSamples = Tools::MakeSine(440.0, 3.0, spec.iSampleRate, 1, 0.5);
    const std::string whole = Tools::EncodeOggTheora(spec, Tools::PaintMovingBar(spec.iWidth, 8, 4));
    std::string corrupted = whole;
    for (size_t at = whole.size() / 2; at < whole.size(); at += 97)
        corrupted[at] = char(corrupted[at] ^ 0xA5);
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{{"truncated", whole.substr(0, whole.size() * 2 / 3)},
                                                                                      {"corrupted", corrupted}})
    {
        LogRecorder log;
        MOVMovie* movie = WriteAndLoadMovie(name, bytes);
        ASSERT_NE(movie, nullptr) << name;
        std::vector<float> sound;
        const std::vector<Shown> shown = PlayToEnd(*movie, 4.0f, &sound);
        EXPECT_TRUE(movie->IsPaused()) << name;
        EXPECT_FLOAT_EQ(movie->GetPlaybackProgress(), 1.0f) << name;
        EXPECT_GT(shown.size(), 2u) << name;
        EXPECT_EQ(log.CountBeginningWith("Movie '" + name + "' ends before its last page"), 1u) << name;
    }
}
}
}
