/*
 * Checks how the kernel's game factory keeps its list of games: lookup by name, order, removal,
 * the dump, the quit call, persistent plugin records and the release of what is left at shutdown.
 * The fixture's aGames lists the games that the test holds a reference to. A test that releases
 * such a reference itself, or leaves it to the shutdown, takes the game out of aGames first. A
 * last test covers DynamicLibrary, which needs no game.
 */
#include "Tests/Support/GameTestSupport.h"

namespace Quorin::EngineCore
{
namespace
{
using Testing::GameTest;
using Testing::LogLine;
using Testing::LogRecorder;

class GameFactoryTest : public GameTest
{
protected:
    GameFactory* Factory() const { return pKernel->GetGameFactory(); }
};

TEST_F(GameFactoryTest, TheSameNameGivesTheSameGameWithOneMoreReference)
{
    Game* first = NewGame("Sample");
    Game* again = NewGame("Sample");
    EXPECT_EQ(first, again);
    // One listed entry, two references: a call that finds the name adds one.
    EXPECT_EQ(first->GetReferenceCount(), 2u);
    EXPECT_EQ(Factory()->GetGameCount(), 1u);

    // Names are compared byte for byte.
    Game* other = NewGame("sample");
    EXPECT_NE(other, first);
    EXPECT_EQ(other->GetReferenceCount(), 1u);
    EXPECT_EQ(Factory()->GetGameCount(), 2u);
    EXPECT_EQ(Factory()->GetGameAt(1), other);
    EXPECT_EQ(Factory()->GetGameAt(2), nullptr);
}

TEST_F(GameFactoryTest, AGameThatDoesNotLoadIsNotListed)
{
    LogRecorder log;
    EXPECT_EQ(Factory()->GetGame(""), nullptr);
    EXPECT_EQ(Factory()->GetGameCount(), 0u);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Trying to load a game file an empty file name"), 1u);
    // A game object was made and destroyed although its load failed: this is also the line logged
    // when shutdown lets a running game go.
    EXPECT_EQ(LogRecorder::CountBeginningWith("Average FPS"), 1u);
}

TEST_F(GameFactoryTest, AReleasedGameLeavesTheListAndOthersKeepTheirOrder)
{
    Game* a = NewGame("A");
    Game* b = NewGame("B");
    Game* c = NewGame("C");
    aGames.erase(aGames.begin() + 1);
    // This is b's one reference, so the game goes and leaves the list; c moves from index 2 to 1.
    b->Release();
    ASSERT_EQ(Factory()->GetGameCount(), 2u);
    EXPECT_EQ(Factory()->GetGameAt(0), a);
    EXPECT_EQ(Factory()->GetGameAt(1), c);

    EXPECT_FALSE(Factory()->RemoveGame(b));
    EXPECT_EQ(Factory()->GetGameCount(), 2u);
    EXPECT_TRUE(Factory()->RemoveGame(a));
    EXPECT_EQ(Factory()->GetGameAt(0), c);
    EXPECT_FALSE(Factory()->RemoveGame(a));
}

TEST_F(GameFactoryTest, DumpListsEachGameWithItsReferences)
{
    const std::string rule(24, '=');
    {
        // Lines() is static, so this recorder's scope ends before the second dump is recorded.
        LogRecorder log;
        Factory()->Dump();
        const std::vector<LogLine> expected = {
            {'M', 0, rule}, {'M', 0, "Dumping Game Factory :"}, {'M', 0, rule}, {'M', 0, "Games (0) :"}, {'M', 0, rule}};
        EXPECT_EQ(LogRecorder::Lines(), expected);
    }
    NewGame("Sample");
    NewGame("Sample");
    NewGame("Other");
    LogRecorder log;
    Factory()->Dump();
    // The heading counts entries, the lines below it give references: Sample was asked for twice
    // and is one entry with 2.
    const std::vector<LogLine> expected = {{'M', 0, rule},
                                           {'M', 0, "Dumping Game Factory :"},
                                           {'M', 0, rule},
                                           {'M', 0, "Games (2) :"},
                                           {'M', 0, "    -> 'Sample' (2)"},
                                           {'M', 0, "    -> 'Other' (1)"},
                                           {'M', 0, rule}};
    EXPECT_EQ(LogRecorder::Lines(), expected);
}

TEST_F(GameFactoryTest, ApplicationWillQuitReachesEveryListedGame)
{
    Game* first = NewGameWithUserAI({"onApplicationWillQuit"});
    Game* second = NewGame("Second");
    second->AddUserAIModel(aAIModels[0]);
    // Has the same model but is never started, so two lines are heard and not three.
    Game* stopped = NewGame("Stopped");
    stopped->AddUserAIModel(aAIModels[0]);
    ASSERT_TRUE(first->Start());
    ASSERT_TRUE(second->Start());
    Factory()->ApplicationWillQuit();
    EXPECT_EQ(TakeHeard(), (Testing::Lines{"0:onApplicationWillQuit()", "0:onApplicationWillQuit()"}));
    EXPECT_FALSE(first->IsRunning());
    EXPECT_FALSE(second->IsRunning());
}

TEST_F(GameFactoryTest, APersistentPluginIsRecordedOnce)
{
    Testing::RecordingPlugin first("first", QelX::Plugin::kEngineEventsVersion), second("second", QelX::Plugin::kEngineEventsVersion);
    GameFactory::PluginInfo info;
    info.pPlugin = &first;
    info.sName = "First";
    info.bPersistent = true;
    Factory()->RegisterPersistentPlugin("Shared", info);
    info.pPlugin = &second;
    info.sName = "Second";
    // The name is taken, so this call changes nothing: pPlugin and sName stay those of the first.
    Factory()->RegisterPersistentPlugin("Shared", info);

    const GameFactory::PluginInfo* record = Factory()->GetPersistentPlugin("Shared");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->pPlugin, &first);
    EXPECT_EQ(record->sName, "First");
    EXPECT_TRUE(record->bPersistent);
    EXPECT_EQ(Factory()->GetPersistentPlugin("Other"), nullptr);
}

// The factory's last release used to repeat for ever on a game that someone else still held.
TEST_F(GameFactoryTest, ShutdownEndsWhenAnotherHolderKeepsAGame)
{
    Game* kept = NewGame("Kept");
    Game* held = NewGame("Held");
    held->AddRef();
    // This drops the pointers without releasing a reference. Shutdown then releases one for each
    // game: Kept goes from 1 to 0, Held from 2 to 1 and is let out of the list with a log line.
    aGames.clear();

    LogRecorder log;
    pKernel->Shutdown();
    EXPECT_EQ(LogRecorder::CountBeginningWith("Game 'Held' is still referenced (1) : it leaves the game factory"), 1u);
    EXPECT_EQ(held->GetReferenceCount(), 1u);
    // The game outlives the factory and goes without it.
    held->Release();
    (void)kept;
}

TEST_F(GameFactoryTest, ShutdownReleasesTheListedGames)
{
    Game* game = NewGameWithUserAI({"onApplicationWillQuit"});
    ASSERT_TRUE(game->Start());
    aGames.clear();
    LogRecorder log;
    pKernel->Shutdown();
    EXPECT_EQ(LogRecorder::CountBeginningWith("Average FPS"), 1u);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Destroyed player 0"), 1u);
    // The line for a game still held begins this way; here the one reference was the factory's to
    // release, so none appears.
    EXPECT_EQ(LogRecorder::CountBeginningWith("Game '"), 0u);
}

TEST_F(GameFactoryTest, DynamicLibraryOpensTheProgramAndReportsMissingSymbols)
{
    DynamicLibrary library;
    EXPECT_FALSE(library.IsOpen());
    // The same symbol is found once the program is open, so null here is due to the closed library
    // and not the name.
    EXPECT_EQ(library.GetSymbol("strlen"), nullptr);
    ASSERT_TRUE(library.Open("", false));
    // The program sees the C library's symbols.
    EXPECT_NE(library.GetSymbol("strlen"), nullptr);
    {
        LogRecorder log;
        EXPECT_EQ(library.GetSymbol("NoSuchSymbolAnywhere"), nullptr);
        EXPECT_EQ(LogRecorder::Lines().size(), 1u);
    }
    LogRecorder log;
    // The library was open on the program until now; a failed Open leaves it closed.
    EXPECT_FALSE(library.Open("/nonexistent/library.so", true));
    EXPECT_FALSE(library.IsOpen());
    EXPECT_EQ(LogRecorder::Lines().size(), 1u);
    EXPECT_EQ(LogRecorder::Lines()[0].cLevel, 'W');
}
}
}
