/*
 * Drives the kernel's frame loop with made-up games and checks the order in which a frame reads
 * the timer and the input, then updates and draws. GameTable replaces some of the kernel's hooks,
 * so the frame takes its games from static lists; the hooks and the log's warning callback append
 * to one event list that a test compares whole. The fixture installs the hooks before a test calls
 * Init. Further tests follow the shutdown request, the reference held on the current game and the
 * warning for a missing render target.
 */
#include "Tests/Support/KernelTestSupport.h"

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/LowLevel/Foundation/Timer.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::KernelTest;
using Testing::LogRecorder;

// Games as the frame sees them through the hooks: which are listed, which run, what their update
// answers, and a game that the first update loads.
struct GameTable
{
    // Static, like the rest of the table's state, because the hooks are lambdas without captures.
    // A null entry is allowed and has to be skipped by the frame.
    static inline std::vector<Game*> aListed;
    static inline std::set<Game*> oRunning;
    static inline std::set<Game*> oFailing;
    static inline Game* pLoadedDuringUpdate = nullptr;
    static inline std::vector<std::string> aEvents;
    static inline KernelHooks oOriginal;

    static std::string NameOf(const Game* game) { return game ? game->GetName().GetBuffer() : "none"; }

    static KernelHooks Wrap(KernelHooks hooks)
    {
        // Kept so that the input and quit hooks can record their event and then still run the
        // kernel's own function.
        oOriginal = hooks;
        hooks.pfnUpdateInput = [](INPDevice* device) {
            // The timer has been read when the input is.
            aEvents.push_back(Kernel::GetInstance()->GetTimer()->GetElapsed() > 0.0f ? "input after timer" : "input before timer");
            oOriginal.pfnUpdateInput(device);
        };
        hooks.pfnGetGameCount = [](GameFactory*) { return uint32(aListed.size()); };
        hooks.pfnGetGameAt = [](GameFactory*, uint32 index) { return aListed[index]; };
        hooks.pfnIsGameRunning = [](Game* game) { return oRunning.count(game) != 0; };
        hooks.pfnUpdateGame = [](Game* game) {
            aEvents.push_back("update " + NameOf(game) + " (current " + NameOf(Kernel::GetInstance()->GetCurrentGame()) + ")");
            // std::exchange clears the pointer as it hands it over, so the game is appended once;
            // the list grows while the frame is walking it.
            if (pLoadedDuringUpdate)
                aListed.push_back(std::exchange(pLoadedDuringUpdate, nullptr));
            return oFailing.count(game) == 0;
        };
        hooks.pfnApplicationWillQuit = [](GameFactory* factory) {
            aEvents.push_back("application will quit");
            oOriginal.pfnApplicationWillQuit(factory);
        };
        return hooks;
    }
};

class KernelFrameTest : public KernelTest
{
protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        ASSERT_TRUE(pKernel->SetHooks(GameTable::Wrap(pKernel->GetHooks())));
        GameTable::aListed.clear();
        GameTable::oRunning.clear();
        GameTable::oFailing.clear();
        GameTable::aEvents.clear();
        // No main render target is set here, so a draw in a running kernel ends in this warning.
        // Recorded with the current game's name, it shows when a draw was tried and for which
        // game.
        Log::SetWarningCallback([](uint32 category, const char* text) {
            const std::string line(text);
            if (line == "Kernel::Render ( ) failed : main render target not set" && category == 2)
                GameTable::aEvents.push_back("render " + GameTable::NameOf(Kernel::GetInstance()->GetCurrentGame()));
        });
    }
    void TearDown() override
    {
        Log::SetWarningCallback(nullptr);
        KernelTest::TearDown();
        for (Game* game : aGames)
            game->Release();
    }

    Game* MakeGame(const char* name)
    {
        // The first reference belongs to aGames and is released in TearDown, so a count of 1 in a
        // test means that the kernel holds none.
        Game* game = new (QUORIN_HERE) Game();
        game->SetName(name);
        aGames.push_back(game);
        return game;
    }

    std::vector<Game*> aGames;
};

TEST_F(KernelFrameTest, UpdateBeforeInitIsFalseAndTouchesNothing)
{
    EXPECT_FALSE(pKernel->Update());
    EXPECT_TRUE(GameTable::aEvents.empty());
    ASSERT_TRUE(pKernel->Init(1));
    pKernel->Shutdown();
    EXPECT_FALSE(pKernel->Update());
    EXPECT_TRUE(GameTable::aEvents.empty());
}

TEST_F(KernelFrameTest, FrameReadsTimerThenInputThenUpdatesAndDrawsEachRunningGame)
{
    Game* first = MakeGame("first");
    Game* paused = MakeGame("paused");
    Game* failing = MakeGame("failing");
    Game* late = MakeGame("late");
    // first and failing are listed and running, paused is listed but not running, and late is
    // running but joins the list during the first update.
    GameTable::aListed = {first, nullptr, paused, failing};
    GameTable::oRunning = {first, failing, late};
    GameTable::oFailing = {failing};
    GameTable::pLoadedDuringUpdate = late;

    ASSERT_TRUE(pKernel->Init(1));
    EXPECT_EQ(pKernel->GetTimer()->GetElapsed(), 0.0f);
    // One failing update makes the whole frame answer false, yet the games after it still get
    // their turn.
    EXPECT_FALSE(pKernel->Update());

    // The null and paused entries leave no event, and late is reached in the same frame that
    // loaded it. The current game is none during an update and set for the draw that follows.
    const std::vector<std::string> expected = {"input after timer", "update first (current none)",   "render first",
                                               "update failing (current none)", "render failing", "update late (current none)",
                                               "render late"};
    EXPECT_EQ(GameTable::aEvents, expected);
    EXPECT_EQ(pKernel->GetCurrentGame(), nullptr);
    for (Game* game : aGames)
        EXPECT_EQ(game->GetReferenceCount(), 1u) << game->GetName().GetBuffer();
}

TEST_F(KernelFrameTest, FrameWithoutRunningGamesSucceeds)
{
    Game* stopped = MakeGame("stopped");
    GameTable::aListed = {stopped};
    ASSERT_TRUE(pKernel->Init(1));
    EXPECT_TRUE(pKernel->Update());
    EXPECT_TRUE(pKernel->Update());
    const std::vector<std::string> expected = {"input after timer", "input after timer"};
    EXPECT_EQ(GameTable::aEvents, expected);
}

TEST_F(KernelFrameTest, RequestedShutdownOnlyTellsTheGamesEveryFrame)
{
    Game* game = MakeGame("game");
    GameTable::aListed = {game};
    GameTable::oRunning = {game};
    ASSERT_TRUE(pKernel->Init(1));
    // The kernel's reference makes two with the one in aGames; the first frame after the request
    // has to give it back.
    pKernel->SetCurrentGame(game);
    ASSERT_EQ(game->GetReferenceCount(), 2u);

    pKernel->RequestShutdown();
    EXPECT_TRUE(pKernel->IsShutdownRequested());
    EXPECT_FALSE(pKernel->Update());
    EXPECT_EQ(pKernel->GetCurrentGame(), nullptr);
    EXPECT_EQ(game->GetReferenceCount(), 1u);
    EXPECT_FALSE(pKernel->Update());
    pKernel->Render(false);

    // One event for each of the two Update calls and none from Render: input, updates and draws
    // all stop once shutdown is requested.
    const std::vector<std::string> expected = {"application will quit", "application will quit"};
    EXPECT_EQ(GameTable::aEvents, expected);

    pKernel->Shutdown();
    EXPECT_FALSE(pKernel->IsShutdownRequested());
}

TEST_F(KernelFrameTest, CurrentGameHoldsOneReference)
{
    Game* first = MakeGame("first");
    Game* second = MakeGame("second");
    pKernel->SetCurrentGame(first);
    EXPECT_EQ(first->GetReferenceCount(), 2u);
    // Setting the same game again must neither add a reference nor drop the one held.
    pKernel->SetCurrentGame(first);
    EXPECT_EQ(first->GetReferenceCount(), 2u);
    pKernel->SetCurrentGame(second);
    EXPECT_EQ(first->GetReferenceCount(), 1u);
    EXPECT_EQ(second->GetReferenceCount(), 2u);
    EXPECT_EQ(pKernel->GetCurrentGame(), second);

    // Init gives back a reference taken before it; Shutdown the one taken during the run.
    ASSERT_TRUE(pKernel->Init(1));
    EXPECT_EQ(pKernel->GetCurrentGame(), nullptr);
    EXPECT_EQ(second->GetReferenceCount(), 1u);
    pKernel->SetCurrentGame(first);
    pKernel->Shutdown();
    EXPECT_EQ(pKernel->GetCurrentGame(), nullptr);
    EXPECT_EQ(first->GetReferenceCount(), 1u);
}

TEST_F(KernelFrameTest, RenderWithoutMainRenderTargetWarnsOnlyWhileRunning)
{
    const Testing::LogLine noTarget{'W', 2, "Kernel::Render ( ) failed : main render target not set"};
    LogRecorder log;
    pKernel->Render(false);
    EXPECT_TRUE(LogRecorder::Lines().empty());

    ASSERT_TRUE(pKernel->Init(1));
    EXPECT_EQ(pKernel->GetRenderer(), nullptr);
    // Drops what Init may have logged, so that the comparison sees Render's warning alone.
    LogRecorder::Lines().clear();
    pKernel->Render(true);
    EXPECT_EQ(LogRecorder::Lines(), std::vector<Testing::LogLine>{noTarget});
    EXPECT_FALSE(pKernel->HasRenderFailed());

    LogRecorder::Lines().clear();
    pKernel->RequestShutdown();
    pKernel->Render(false);
    EXPECT_TRUE(LogRecorder::Lines().empty());
}
}
}
