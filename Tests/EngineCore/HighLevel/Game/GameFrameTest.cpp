#include "Tests/Support/GameTestSupport.h"
#include "Tests/Support/FakeClock.h"

#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Timer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"


namespace Quorin::EngineCore
{
namespace
{
using Testing::GameFiles;
using Testing::GameTest;
using Testing::Lines;
using Testing::LogRecorder;

using GameFrameTest = GameTest;

TEST_F(GameFrameTest, TheFrameTimeIsClampedToTheMinimumAndMaximum)
{
    struct Case
    {
        float fMaximum;
        float fMeasured;
        float fExpected;
    };
    // A frame of 0.04 ms sleeps 0.06 ms, which truncates to no sleep at all.
    const Case cases[] = {{0.1f, 0.00004f, 0.0001f}, {0.1f, 0.5f, 0.1f}, {0.1f, 0.05f, 0.05f}, {2.0f, 0.5f, 0.5f}, {2.0f, 3.0f, 1.0f}};
    for (const Case& test : cases)
    {
        Game* game = NewGame();
        game->SetMaxFrameTime(test.fMaximum);
        const float total = game->GetTotalFrameTime();
        game->AdvanceFrameTime(test.fMeasured);
        EXPECT_FLOAT_EQ(game->GetFrameTime(), test.fExpected) << test.fMeasured;
        EXPECT_FLOAT_EQ(game->GetTotalFrameTime() - total, test.fExpected);
    }
}

TEST_F(GameFrameTest, TimingSettersAnswerWhatTheyStored)
{
    Game* game = NewGame();
    EXPECT_FLOAT_EQ(game->SetMinFrameTime(0.0f), 0.0001f);
    EXPECT_FLOAT_EQ(game->SetMinFrameTime(0.02f), 0.02f);
    EXPECT_FLOAT_EQ(game->SetMaxFrameTime(2.0f), 1.0f);
    EXPECT_FLOAT_EQ(game->SetMaxFrameTime(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(game->SetFrameTimeFactor(-1.0f), 0.0f);
    EXPECT_FLOAT_EQ(game->ResetTotalFrameTime(-3.0f), 0.0f);
    EXPECT_FLOAT_EQ(game->ResetTotalFrameTime(4.0f), 4.0f);

    // A longer minimum makes a short frame wait for it.
    game->AdvanceFrameTime(0.0f);
    EXPECT_FLOAT_EQ(game->GetFrameTime(), 0.02f);
}

TEST_F(GameFrameTest, TheAverageLeavesOutTheFirstLargestAndSmallestSamples)
{
    Game* game = NewGame();
    EXPECT_EQ(game->GetFrameTimeSampleCapacity(), 0u);
    game->AdvanceFrameTime(0.05f);
    EXPECT_FLOAT_EQ(game->GetAverageFrameTime(), 0.05f);

    game->ResetAverageFrameTime(16);
    game->AdvanceFrameTime(0.02f);
    EXPECT_FLOAT_EQ(game->GetAverageFrameTime(), 0.02f);
    // Two samples leave nothing between the outliers: the frame's own time.
    game->AdvanceFrameTime(0.04f);
    EXPECT_FLOAT_EQ(game->GetAverageFrameTime(), 0.04f);
    game->AdvanceFrameTime(0.03f);
    EXPECT_FLOAT_EQ(game->GetAverageFrameTime(), 0.03f);
    game->ResetAverageFrameTime(16);
    game->AdvanceFrameTime(0.01f);
    game->AdvanceFrameTime(0.02f);
    for (int i = 0; i < 14; ++i)
        game->AdvanceFrameTime(0.03f);
    EXPECT_FLOAT_EQ(game->GetAverageFrameTime(), (0.02f + 13 * 0.03f) / 14);
    EXPECT_FLOAT_EQ(game->GetFrameTime(), 0.03f);

    // The ring keeps the latest samples: 0.01 and 0.02 are gone once two more arrive.
    game->AdvanceFrameTime(0.06f);
    game->AdvanceFrameTime(0.04f);
    EXPECT_FLOAT_EQ(game->GetAverageFrameTime(), (13 * 0.03f + 0.04f) / 14);

    game->SetUseAverageFrameTime(true);
    game->AdvanceFrameTime(0.03f);
    EXPECT_FLOAT_EQ(game->GetFrameTime(), game->GetAverageFrameTime());
}

TEST_F(GameFrameTest, TheSampleRingHoldsThreeToSixtyFourSamples)
{
    Game* game = NewGame();
    const std::pair<uint32, uint32> cases[] = {{0, 3}, {1, 3}, {3, 3}, {20, 20}, {64, 64}, {1000, 64}};
    for (const auto& [requested, capacity] : cases)
    {
        game->ResetAverageFrameTime(requested);
        EXPECT_EQ(game->GetFrameTimeSampleCapacity(), capacity) << requested;
    }
    ASSERT_TRUE(game->Start());
    EXPECT_EQ(game->GetFrameTimeSampleCapacity(), 16u);
}

TEST_F(GameFrameTest, UpdateTakesTheTimeBetweenFrames)
{
    Quorin::Testing::FakeClock clock;
    Game* game = NewGame();
    ASSERT_TRUE(game->Start());
    ASSERT_TRUE(game->Update());
    clock.Advance(20000);
    ASSERT_TRUE(game->Update());
    // The first frame took no time and counted the minimum, 0.1 ms: the second pays it back.
    EXPECT_FLOAT_EQ(game->GetFrameTime(), 0.0199f);
    EXPECT_FLOAT_EQ(game->GetTotalFrameTime(), 0.02f);
    EXPECT_EQ(game->GetFrameCounter(), 2u);
    // The frame number is the frame's own, published before it ends.
    EXPECT_EQ(CoreServices::GetFrameNumber(), 1u);
}

// Frames far shorter than the minimum frame time are clamped in the frame time, and the rate the game
// logs when it goes is the one of its average frame time, not the frames' own.
TEST_F(GameFrameTest, TheLoggedFrameRateIsThatOfTheAverageFrameTime)
{
    Quorin::Testing::FakeClock clock;
    Game* game = NewGame();
    aGames.clear();
    ASSERT_TRUE(game->Start());
    ASSERT_TRUE(game->Update());
    for (int frame = 0; frame < 40; ++frame)
    {
        clock.Advance(frame == 20 ? 25 : 50);
        if (frame == 20)
        {
            ASSERT_TRUE(game->Stop());
            ASSERT_TRUE(game->Start());
            clock.Advance(25);
        }
        ASSERT_TRUE(game->Update());
    }
    EXPECT_FLOAT_EQ(game->GetAverageFrameTime(), 0.0001f);
    LogRecorder log;
    game->Release();
    EXPECT_EQ(LogRecorder::CountBeginningWith("Average FPS : 10000.0"), 1u);
}

// Frames far shorter than a millisecond each count the minimum frame time, yet the game's time never
// runs ahead of the clock by more than one minimum: what a short frame counts beyond the time that
// passed is slept off, in whole milliseconds, and paid back by the frames after. With the default
// minimum (0.1 ms) and the frames of this empty loop (microseconds), the game would otherwise count
// many times the time that passed. Each minimum is timed against the clock over a quarter of a second
// of game time.
TEST_F(GameFrameTest, GameTimeFollowsTheClockWhenFramesAreFarShorterThanAMillisecond)
{
    for (const float minimum : {0.0001f, 0.0004f, 0.0025f})
    {
        Game* game = NewGame();
        game->SetMinFrameTime(minimum);
        // The clock is read before the frame that starts the game's count: a thread put off between
        // that frame and the read would otherwise have the game count time that the test does not.
        const uint64 begin = Timer::GetClockMicroseconds();
        game->UpdateFrameTime();
        const float start = game->GetTotalFrameTime();
        uint32 frames = 0;
        while (game->GetTotalFrameTime() - start < 0.25f)
        {
            game->UpdateFrameTime();
            ++frames;
        }
        const double passed = double(Timer::GetClockMicroseconds() - begin) * 1e-6;
        // The float sum of thousands of frames rounds by a little more than a microsecond each way.
        EXPECT_LE(double(game->GetTotalFrameTime() - start), passed + double(minimum) + 0.002) << minimum << ", " << frames << " frames";
    }
}

TEST_F(GameFrameTest, ShaderProgramsArePreparedBeforeTheGameAdvances)
{
    Tools::GameDescription description;
    for (uint32 i = 0; i < 70; ++i)
    {
        Game::ShaderLink link;
        link.iKind = uint8(i % 2);
        description.aShaderLinks.Add(link);
    }
    GameFiles::Add("Shaded", description);
    Game* game = NewGameWithUserAI({"onEnterFrame"});
    aGames.push_back(pKernel->GetGameFactory()->GetGame("Shaded"));
    game = aGames.back();
    game->AddUserAIModel(aAIModels.back());
    ASSERT_TRUE(game->Start());

    LogRecorder log;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(game->Update());
    EXPECT_EQ(game->GetFrameCounter(), 0u);
    EXPECT_EQ(game->GetShaderPreloadPosition(), 0u);

    ASSERT_TRUE(pKernel->GetGFXDevice()->Init({.iWidth = 64, .iHeight = 64}));
    const uint32 positions[] = {32, 64, 70};
    for (uint32 position : positions)
    {
        EXPECT_EQ(game->GetFrameCounter(), 0u);
        EXPECT_TRUE(game->Update());
        EXPECT_EQ(game->GetShaderPreloadPosition(), position);
    }
    EXPECT_EQ(game->GetFrameCounter(), 1u);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Preloading some shaders..."), 3u);
    // The user's AI initialises on the first frame that advances, and runs from the next.
    EXPECT_EQ(TakeHeard(), Lines{});
    EXPECT_TRUE(game->Update());
    EXPECT_EQ(TakeHeard(), Lines{"0:onEnterFrame()"});
}

TEST_F(GameFrameTest, ClearingTheRunningFlagSkipsTheRestOfTheFrame)
{
    Game* game = NewGameWithUserAI({"onEnterFrame"});
    Resource* resource = nullptr;
    ASSERT_TRUE(AIModel::Create(resource));
    AIModel* pausing = static_cast<AIModel*>(resource);
    pausing->SetName("Pausing");
    aAIModels.push_back(pausing);
    pausing->AddHandler("onEnterFrame", [](AIInstance&, const AIVariable*, uint32, void* data) { static_cast<Game*>(data)->Pause(); }, game);
    ASSERT_TRUE(game->Start());
    GamePlayer* second = game->CreatePlayer(1, Game::kNextRuntimeObjectID, Game::kNextRuntimeObjectID);
    ASSERT_NE(second, nullptr);
    second->GetAIController()->AddAIModel(aAIModels[0]);
    // The first frame initialises the instances.
    ASSERT_TRUE(game->Update());
    ASSERT_TRUE(game->Update());
    EXPECT_EQ(TakeHeard(), (Lines{"0:onEnterFrame()", "1:onEnterFrame()"}));

    game->GetPlayer(0)->GetAIController()->AddAIModel(pausing);
    ASSERT_TRUE(game->Update());
    EXPECT_FALSE(game->IsPaused());
    EXPECT_EQ(TakeHeard(), (Lines{"0:onEnterFrame()", "1:onEnterFrame()"}));
    ASSERT_TRUE(game->Update());
    EXPECT_TRUE(game->IsPaused());
    EXPECT_EQ(TakeHeard(), Lines{"0:onEnterFrame()"});
    EXPECT_EQ(game->GetFrameCounter(), 4u);
}

TEST_F(GameFrameTest, AnOverlayMovieFromTheHostPlaysUntilStopped)
{
    Game* game = NewGame();
    struct Host
    {
        bool bAccept = true;
        std::vector<std::string> aCalls;
    } host;
    game->SetPlayOverlayExternalMovieCallback(
        [](Game*, const String& path, void* data) {
            Host* self = static_cast<Host*>(data);
            self->aCalls.push_back(std::string("play ") + path.GetBuffer());
            return self->bAccept;
        },
        &host);
    game->SetStopOverlayMovieCallback([](Game*, void* data) { static_cast<Host*>(data)->aCalls.push_back("stop"); }, &host);

    // The host is handed the file in the game's own folder; a path out of it reaches no host.
    const LogRecorder log;
    pKernel->GetHost().SetGameFolder("/games/one");
    EXPECT_TRUE(game->PlayOverlayExternalMovie("intro.ogv"));
    EXPECT_TRUE(game->PlayOverlayExternalMovie("intro.ogv"));
    EXPECT_EQ(game->GetOverlayMovieName(), "intro.ogv");
    EXPECT_FALSE(game->PlayOverlayExternalMovie("../two/intro.ogv"));
    EXPECT_TRUE(LogRecorder::CountBeginningWith("application.playOverlayExternalMovie : '../two/intro.ogv' refused") > 0);
    host.bAccept = false;
    EXPECT_FALSE(game->PlayOverlayExternalMovie("other.ogv"));
    EXPECT_FALSE(game->IsOverlayMoviePlaying());
    // A network address names no file: the host's player gets it as it is, to download into the cache.
    host.bAccept = true;
    EXPECT_TRUE(game->PlayOverlayExternalMovie("HTTPS://movies.test/intro.ogv"));
    pKernel->GetHost().SetGameFolder(String());
    EXPECT_EQ(host.aCalls, (std::vector<std::string>{"stop", "play file:///games/one/intro.ogv", "stop", "stop", "play file:///games/one/other.ogv", "stop",
                                                     "play HTTPS://movies.test/intro.ogv"}));
    // The game outlives the host; without it, the engine's own player opens no network address.
    game->SetStopOverlayMovieCallback(nullptr, nullptr);
    game->SetPlayOverlayExternalMovieCallback(nullptr, nullptr);
    EXPECT_FALSE(game->PlayOverlayExternalMovie("http://movies.test/other.ogv"));
    EXPECT_TRUE(LogRecorder::CountBeginningWith("application.playOverlayExternalMovie : 'http://movies.test/other.ogv' refused") > 0);
}
}
}
