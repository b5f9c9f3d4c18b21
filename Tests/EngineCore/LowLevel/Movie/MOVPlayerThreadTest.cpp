#include "EngineCore/LowLevel/Movie/MOVMovieManager.h"
#include "Tests/Support/FakeClock.h"
#include "Tests/Support/MovieTestSupport.h"
#include "Tests/Support/WaitUntil.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace Quorin::EngineCore::Testing
{
namespace
{
// The sound plays on the loopback output; OpenAL Soft is kept from probing the system's sound servers,
// whose client library races with itself under the thread checker.
const bool kNullDrivers = (setenv("ALSOFT_DRIVERS", "null", 1), true);

template <typename Done>
bool Eventually(Done&& done)
{
    return Quorin::Testing::WaitUntil(done);
}

class MOVPlayerThreads : public MovieTest
{
protected:
    MOVMovie* MakeMovie(const std::string& name, uint32 frames)
    {
        Tools::MovieSpec spec;
        spec.iWidth = 32;
        spec.iHeight = 16;
        spec.iFrameCount = frames;
        return WriteAndLoadMovie(name, Tools::EncodeOggTheora(spec, Tools::PaintSolidColours({0xFF0000, 0x0000FF})));
    }

    Quorin::Testing::FakeClock oClock;
    MOVMovieManager oManager;
};

TEST_F(MOVPlayerThreads, MoviesRegisterOnceAndTheThreadRunsWhileAnyIsRegistered)
{
    MOVPlayerThread& thread = oManager.GetPlayerThread();
    EXPECT_FALSE(thread.IsRunning());
    MOVMovie* first = MakeMovie("first", 5);
    ASSERT_NE(first, nullptr);
    // Opening registered it and started the thread.
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_TRUE(oManager.AddMovie(first));
    EXPECT_EQ(thread.GetMovieCount(), 1u);
    MOVMovie* second = MakeMovie("second", 5);
    oManager.RemoveMovie(second);
    oManager.RemoveMovie(second);
    EXPECT_EQ(thread.GetMovieCount(), 1u);
    // Paused movies keep it running and advance nothing, over steps taken after the clock moved.
    const uint64 steps = thread.GetStepCount();
    oClock.Advance(100000);
    ASSERT_TRUE(Eventually([&] { return thread.GetStepCount() > steps + 1; }));
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_FLOAT_EQ(first->GetClock(), 0.0f);
    oManager.RemoveMovie(first);
    EXPECT_TRUE(Eventually([&] { return !thread.IsRunning(); }));
    // A later registration starts it again, also right after it left.
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_TRUE(oManager.AddMovie(second));
        oManager.RemoveMovie(second);
    }
    EXPECT_TRUE(oManager.AddMovie(second));
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_EQ(thread.GetMovieCount(), 1u);
}

TEST_F(MOVPlayerThreads, TheThreadPlaysAMovieByTheClockWhileTheMainThreadShowsIt)
{
    MOVMovie* movie = MakeMovie("played", 6);
    ASSERT_NE(movie, nullptr);
    // The thread takes its first stamp of the clock when it starts running, before time moves.
    const MOVPlayerThread& thread = oManager.GetPlayerThread();
    ASSERT_TRUE(Eventually([&] { return thread.GetStepCount() > 0; }));
    (void)movie->GetTexture();
    const size_t before = oTextures.aUpdates.size();
    float shownAt[6] = {};
    uint32 shown = 0;
    for (uint32 frame = 0; frame < 60 && !movie->IsPaused(); ++frame)
    {
        oClock.Advance(16000);
        const float due = 0.016f * float(frame + 1);
        ASSERT_TRUE(Eventually([&] { return movie->GetClock() >= due - 1e-4f || movie->IsPaused(); })) << movie->GetClock() << " " << due << " " << movie->GetFlags()<< " " << frame;
        // The step that advanced the clock also decoded and converted what was due: one more whole step
        // has ended once the count passes the one seen plus one.
        const uint64 steps = thread.GetStepCount();
        ASSERT_TRUE(Eventually([&] { return thread.GetStepCount() > steps + 1; }));
        const size_t updates = oTextures.aUpdates.size();
        (void)movie->GetTexture();
        if (oTextures.aUpdates.size() > updates && shown < 6)
            shownAt[shown++] = movie->GetClock();
    }
    EXPECT_GT(oTextures.aUpdates.size(), before);
    EXPECT_EQ(shown, 6u);
    for (uint32 i = 1; i < shown; ++i)
        EXPECT_GE(shownAt[i], 0.1f * float(i) - 1e-3f) << i;
    EXPECT_TRUE(movie->IsPaused());
    EXPECT_FLOAT_EQ(movie->GetPlaybackProgress(), 1.0f);
}

TEST_F(MOVPlayerThreads, TheManagerLoadsMoviesByNameOnceAndRefusesUnsupportedFiles)
{
    MOVMovie* movie = MakeMovie("named", 2);
    ASSERT_NE(movie, nullptr);
    MOVMovie* again = oManager.LoadMovie(String("named"));
    EXPECT_EQ(again, movie);
    again->Release();
    const uint32 temporaries = oTextures.oFactory.GetTemporaryResourceCount();
    EXPECT_EQ(oManager.OpenExternalMovie(String("Movies/named.avi")), nullptr);
    EXPECT_EQ(oTextures.oFactory.GetTemporaryResourceCount(), temporaries);
    MOVMovie* external = oManager.OpenExternalMovie(String("Resources/Movies/named.ogg"));
    ASSERT_NE(external, nullptr);
    EXPECT_EQ(external->GetVideoWidth(), 32);
    external->Release();
    bool present = true, busy = true;
    oManager.GetOverlayMovieFlags(present, busy);
    EXPECT_FALSE(present);
    EXPECT_FALSE(busy);
}
}
}
