#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/LowLevel/Movie/MOVMovieManager.h"
#include "Platform/Shell/QelEngine_AppDelegate.h"
#include "Tests/ClientCore/Network/PeerProcess.h"
#include "Tests/Platform/Shell/ShellFixture.h"
#include "Tests/Support/BuiltPaths.h"
#include "Tests/Support/WaitUntil.h"
#include "Tests/Platform/Shell/ShellMovies.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace Quorin::Testing
{
namespace
{
using Platform::HostEvent;
using Platform::QelEngine_AppDelegate;
using Platform::QelEngine_GLView;

// One interval of the active timer, rounded up, in microseconds.
constexpr int64_t kTick = 8334;
// What a condition that ticks bring about is given on the wall clock: movies advance only on ticks,
// but their bytes come from the file and network threads, which a loaded machine may hold back for
// seconds while the ticks run on.
constexpr double kTickingSeconds = 90.0;

// A movie whose frames carry enough data that cutting it leaves its headers whole: one second of a bar
// moving at 30 frames a second.
std::string MovingBarBytes()
{
    Tools::MovieSpec spec;
    spec.iWidth = 128;
    spec.iHeight = 64;
    spec.iRateNumerator = 30;
    spec.iFrameCount = 30;
    return Tools::EncodeOggTheora(spec, Tools::PaintMovingBar(spec.iWidth, 8, 4));
}

class MoviePlayerTest : public ShellTest
{
protected:
    bool Launch()
    {
        Platform::QelEngine_ViewLaunch launch;
        launch.sLibraryFolder = oFolder.Path().c_str();
        launch.sDocumentsFolder = oFolder.Path().c_str();
        launch.sCacheFolder = (oFolder / "Cache").c_str();
        launch.sMainPackURI = WriteGamePack("QelMain.kpk", "Hello", 1).c_str();
        launch.sBundleFolder = oFolder.Path().c_str();
        // A new application for each launch, as a new process has it.
        oApplication.emplace(oHost);
        return oApplication->DidFinishLaunching(320, 480, Platform::QelEngine_ViewOptions(), launch, nullptr);
    }

    // Every full-screen movie's end reaches the running game as the stop of its overlay movie.
    void CountFinishes()
    {
        ASSERT_NE(Game(), nullptr);
        Game()->SetStopOverlayMovieCallback([](EngineCore::Game*, void* count) { ++*static_cast<int*>(count); }, &iFinished);
    }

    EngineCore::Game* Game() const { return pKernel->GetGameFactory()->GetGameAt(0); }
    QelEngine_GLView& View() { return oApplication->GetView(); }

    // One timer tick after the player thread has stepped the movies over the advanced clock.
    void Tick()
    {
        oClock.Advance(kTick);
        EngineCore::MOVPlayerThread& thread = EngineCore::MOVMovieManager::GetInstance()->GetPlayerThread();
        const uint64 seen = thread.GetStepCount();
        // A loaded machine may hold the thread back for long: the wait ends as soon as it has stepped.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (thread.GetMovieCount() && thread.GetStepCount() < seen + 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        ASSERT_TRUE(!thread.GetMovieCount() || thread.GetStepCount() >= seen + 2);
        ASSERT_TRUE(View().FireTimerIfDue());
    }

    // Ticks until the condition holds, each followed by `afterTick`; false when it did not in time.
    template <typename Condition, typename AfterTick = void (*)()> bool TickUntil(Condition done, AfterTick afterTick = [] {})
    {
        return WaitUntil(
            [&] {
                if (done())
                    return true;
                Tick();
                afterTick();
                return false;
            },
            kTickingSeconds);
    }

    int iFinished = 0;
    std::optional<QelEngine_AppDelegate> oApplication;
};

TEST_F(MoviePlayerTest, TheStartupMoviePlaysFullScreenBeforeTheGamesSecondFrameAndEndsOnce)
{
    oFolder.Write("Default.ogg", FourColourMovieBytes());
    ASSERT_TRUE(Launch());
    EXPECT_TRUE(View().IsStartupMoviePending());
    // The client's frames open the pack; the game's first frame starts the movie.
    ASSERT_TRUE(TickUntil([this] { return View().IsMoviePlaying(); }));
    EXPECT_EQ(QelEngine_GetGameFrameCount(), 1u);
    const uint32 frames = View().GetEngineFramesRun(), presents = oHost.iPresentCount;

    ASSERT_TRUE(TickUntil([this] { return !View().IsStartupMoviePending(); }));
    EXPECT_EQ(View().GetEngineFramesRun(), frames);
    EXPECT_EQ(QelEngine_GetGameFrameCount(), 1u);
    // A picture of the movie on every tick.
    EXPECT_GE(oHost.iPresentCount - presents, 3u);
    EXPECT_FALSE(View().IsMoviePlaying());

    Tick();
    EXPECT_EQ(View().GetEngineFramesRun(), frames + 1);
    EXPECT_EQ(QelEngine_GetGameFrameCount(), 2u);
}

TEST_F(MoviePlayerTest, APressSkipsTheStartupMovieAndDoesNotReachTheGame)
{
    HostEvent key = Event(HostEvent::kKey);
    key.bDown = true;
    key.iKeyCode = 'A';
    HostEvent click = Event(HostEvent::kPointerButton, 10.0f, 10.0f);
    click.bDown = true;
    const HostEvent presses[] = {key, click, Event(HostEvent::kFingerDown, 10.0f, 10.0f, 1)};
    for (const HostEvent& press : presses)
    {
        SCOPED_TRACE(int(press.eKind));
        TearDown();
        SetUp();
        oFolder.Write("Default.ogg", FourColourMovieBytes());
        ASSERT_TRUE(Launch());
        ASSERT_TRUE(TickUntil([this] { return View().IsMoviePlaying(); }));
        oHost.aEvents.push_back(press);
        oApplication->PumpEvents();
        EXPECT_FALSE(View().IsStartupMoviePending());
        EXPECT_FALSE(View().IsMoviePlaying());
        Tick();
        EXPECT_EQ(QelEngine_GetGameFrameCount(), 2u);
        EXPECT_FALSE(Input()->IsMouseButtonDown(0));
        oApplication->WillTerminate();
    }
}
TEST_F(MoviePlayerTest, AMissingOrDamagedStartupMovieIsSkippedAndTheGameGoesOn)
{
    const std::string movie = MovingBarBytes();
    struct Case
    {
        const char* pName;
        std::string aBytes;
        bool bPlays;
        // The log line that tells of it; none for a bundle without a movie.
        const char* pLogged;
    };
    const Case cases[] = {
        {"no movie", "", false, nullptr},
        {"not a movie", "this is no Ogg file at all", false, "cannot play the movie "},
        {"cut short", movie.substr(0, movie.size() * 5 / 6), true, "Movie '"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pName);
        TearDown();
        SetUp();
        if (!test.aBytes.empty())
            oFolder.Write("Default.ogg", test.aBytes);
        ASSERT_TRUE(Launch());
        ASSERT_TRUE(TickUntil([] { return QelEngine_GetGameFrameCount() > 0; }));
        EXPECT_EQ(View().IsMoviePlaying(), test.bPlays);
        ASSERT_TRUE(TickUntil([] { return QelEngine_GetGameFrameCount() >= 2; }));
        EXPECT_FALSE(View().IsStartupMoviePending());
        EXPECT_TRUE(!test.pLogged || Logged(test.pLogged));
        oApplication->WillTerminate();
    }
}

TEST_F(MoviePlayerTest, TheGamesMovieCoversItsRunningFramesUntilItEnds)
{
    ASSERT_TRUE(Launch());
    ASSERT_TRUE(TickUntil([this] { return Game() != nullptr; }));
    // A game's movie is one of its own files.
    const std::string own = std::string(pKernel->GetHost().GetGameFolder().GetBuffer()) + "/Movies/clip.ogg";
    std::filesystem::create_directories(std::filesystem::path(own).parent_path());
    std::ofstream(own, std::ios::binary) << FourColourMovieBytes();
    ASSERT_TRUE(Game()->PlayOverlayExternalMovie(EngineCore::String("file://Movies/clip.ogg")));
    CountFinishes();
    EXPECT_TRUE(View().IsMoviePlaying());

    // The game's frames go on; each tick shows the movie once.
    const uint32 frames = View().GetEngineFramesRun(), presents = oHost.iPresentCount;
    Tick();
    Tick();
    EXPECT_EQ(View().GetEngineFramesRun(), frames + 2);
    EXPECT_EQ(oHost.iPresentCount, presents + 2);
    EXPECT_TRUE(Game()->IsOverlayMoviePlaying());

    ASSERT_TRUE(TickUntil([this] { return !View().IsMoviePlaying(); }));
    EXPECT_FALSE(Game()->IsOverlayMoviePlaying());
    EXPECT_EQ(iFinished, 1);
    // A skip after the end finds nothing to end, and reaches the game again.
    HostEvent click = Event(HostEvent::kPointerButton, 10.0f, 10.0f);
    click.bDown = true;
    oHost.aEvents.push_back(click);
    oApplication->PumpEvents();
    Tick();
    EXPECT_EQ(iFinished, 1);
    EXPECT_TRUE(Input()->IsMouseButtonDown(0));
}

TEST_F(MoviePlayerTest, AMovieEndedWhileInactiveLeavesTheGamePausedUntilActive)
{
    oFolder.Write("Movies/clip.ogg", FourColourMovieBytes());
    ASSERT_TRUE(Launch());
    ASSERT_TRUE(TickUntil([this] { return Game() != nullptr; }));
    ASSERT_EQ(QelEngine_PlayMovie("file://Movies/clip.ogg"), 1);
    oHost.aEvents.push_back(Event(HostEvent::kFocusLost));
    HostEvent key = Event(HostEvent::kKey);
    key.bDown = true;
    key.iKeyCode = 'A';
    oHost.aEvents.push_back(key);
    oApplication->PumpEvents();
    EXPECT_FALSE(View().IsMoviePlaying());
    EXPECT_TRUE(QelEngine_IsClientPaused());
    const uint32 frames = View().GetEngineFramesRun();
    oClock.Advance(int64_t(QelEngine_GLView::kInactiveInterval * 1e6) + 1);
    EXPECT_TRUE(View().FireTimerIfDue());
    EXPECT_EQ(View().GetEngineFramesRun(), frames);

    oHost.aEvents.push_back(Event(HostEvent::kFocusGained));
    oApplication->PumpEvents();
    EXPECT_FALSE(QelEngine_IsClientPaused());
    Tick();
    EXPECT_EQ(View().GetEngineFramesRun(), frames + 1);
}

TEST_F(MoviePlayerTest, ThePlayerCallsBackOnceForEachMovieHoweverItEnds)
{
    oFolder.Write("Movies/clip.ogg", FourColourMovieBytes());
    ASSERT_TRUE(Launch());
    const std::string path = oFolder / "Movies/clip.ogg";
    int finished = 0;
    Platform::QelEngine_MoviePlayer player([](void* count) { ++*static_cast<int*>(count); }, &finished);

    // Played to its end, then told to end again.
    ASSERT_TRUE(player.Play(path.c_str()));
    EXPECT_TRUE(TickUntil([&] { return !player.IsPlaying(); }, [&] { player.Draw(oHost); }));
    player.Finish();
    EXPECT_EQ(finished, 1);

    // Skipped twice; then replaced by another, which ends the first.
    ASSERT_TRUE(player.Play(path.c_str()));
    player.Finish();
    player.Finish();
    EXPECT_EQ(finished, 2);
    ASSERT_TRUE(player.Play(path.c_str()));
    ASSERT_TRUE(player.Play(path.c_str()));
    EXPECT_EQ(finished, 3);
    // One that does not open still ends the one playing, and starts nothing.
    EXPECT_FALSE(player.Play((oFolder / "Movies/missing.ogg").c_str()));
    EXPECT_EQ(finished, 4);
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_FALSE(player.Play((oFolder / "Movies/missing.ogg").c_str()));
    EXPECT_EQ(finished, 4);
}

TEST_F(MoviePlayerTest, PlayMovieStartsOnlyMoviesThatCanBePlayed)
{
    oFolder.Write("Movies/clip.ogg", FourColourMovieBytes());
    ASSERT_TRUE(Launch());
    const std::string absolute = "file://" + (oFolder / "Movies/clip.ogg");
    struct Case
    {
        std::string sURI;
        int iStarted;
    };
    const Case cases[] = {
        {"", 0},
        {"file://Movies/missing.ogg", 0},
        {"file://Movies/clip.ogg", 1},
        {absolute, 1},
        {"file://" + std::string(1100, 'a') + ".ogg", 0},
        {"ftp://localhost/clip.ogg", 0},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.sURI.substr(0, 64));
        EXPECT_EQ(QelEngine_PlayMovie(test.sURI.c_str()), test.iStarted);
        EXPECT_EQ(View().IsMoviePlaying(), test.iStarted == 1);
        ASSERT_TRUE(TickUntil([this] { return !View().IsMoviePlaying(); }));
    }
    EXPECT_TRUE(Logged("movie path too long: "));
    EXPECT_EQ(QelEngine_PlayMovie(nullptr), 0);
}
// A movie still on its way from the network is not needed once it ends, however it ends (skipped,
// replaced by another, or the player going away with its view): its download is cancelled, and the
// cache keeps nothing of it.
TEST_F(MoviePlayerTest, EndingAMovieStillDownloadingCancelsItsDownload)
{
    oFolder.Write("Movies/clip.ogg", FourColourMovieBytes());
    PeerProcess server({"python3", BesideTestProgram(QUORIN_SOURCE_DIR) + "/Tests/ClientCore/Network/TestServer.py", "http"}, "READY ",
                       oFolder.Path());
    ASSERT_TRUE(server.IsReady());
    ASSERT_TRUE(Launch());
    ASSERT_TRUE(TickUntil([this] { return Game() != nullptr; }));
    const std::string local = oFolder / "Movies/clip.ogg";
    using Player = std::optional<Platform::QelEngine_MoviePlayer>;
    const struct
    {
        const char* pName;
        void (*pfnEnd)(Player& player, const std::string& local);
    } kEndings[] = {
        {"skipped", [](Player& player, const std::string&) { player->Finish(); }},
        {"replaced", [](Player& player, const std::string& local) { EXPECT_TRUE(player->Play(local.c_str())); }},
        {"player gone", [](Player& player, const std::string&) { player.reset(); }},
    };
    for (const auto& ending : kEndings)
    {
        SCOPED_TRACE(ending.pName);
        int finished = 0;
        Player player(std::in_place, [](void* count) { ++*static_cast<int*>(count); }, &finished);
        // The server answers only after half a minute: the movie is still downloading when it ends.
        const std::string address = "http://127.0.0.1:" + server.ReadyText() + "/silent?seconds=30&ending=" + ending.pName;
        const EngineCore::String name = Platform::QelEngine_MoviePlayer::GetCacheName(address.c_str());
        ASSERT_TRUE(player->Play(address.c_str()));
        Tick();
        player->Draw(oHost);
        ASSERT_TRUE(player->IsDownloading());
        EXPECT_GE(pKernel->GetHost().CacheGetFileStatus(name), 0.0f);
        ending.pfnEnd(player, local);
        EXPECT_LT(pKernel->GetHost().CacheGetFileStatus(name), 0.0f);
    }
}
// A movie at an http address is fetched whole into the engine's download cache (the game's frames
// going on meanwhile, the drawable black), then plays full screen from there and ends once; a second
// play keeps its copy in the cache. One whose download fails, or that cannot be opened once downloaded, is
// skipped with a log line and ends once; a press skips one still downloading.
TEST_F(MoviePlayerTest, AMovieFromTheNetworkPlaysFromTheDownloadCache)
{
    oFolder.Write("Served/clip.ogg", FourColourMovieBytes());
    oFolder.Write("Served/text.ogg", "not a movie");
    PeerProcess server({"python3", BesideTestProgram(QUORIN_SOURCE_DIR) + "/Tests/ClientCore/Network/TestServer.py", "http"}, "READY ",
                       oFolder / "Served");
    ASSERT_TRUE(server.IsReady());
    const std::string base = "http://127.0.0.1:" + server.ReadyText();
    ASSERT_TRUE(Launch());
    ASSERT_TRUE(TickUntil([this] { return Game() != nullptr; }));
    CountFinishes();

    const std::string clip = base + "/files/clip.ogg";
    ASSERT_EQ(QelEngine_PlayMovie(clip.c_str()), 1);
    EXPECT_TRUE(View().IsMoviePlaying());
    const uint32 frames = View().GetEngineFramesRun();
    ASSERT_TRUE(TickUntil([this] { return !View().IsMovieDownloading(); }));
    EXPECT_GT(View().GetEngineFramesRun(), frames);
    EXPECT_TRUE(View().IsMoviePlaying());
    const uint32 presents = oHost.iPresentCount;
    ASSERT_TRUE(TickUntil([this] { return !View().IsMoviePlaying(); }));
    EXPECT_GE(oHost.iPresentCount - presents, 3u);
    EXPECT_EQ(iFinished, 1);
    const EngineCore::String name = Platform::QelEngine_MoviePlayer::GetCacheName(clip.c_str());
    EXPECT_EQ(pKernel->GetHost().CacheGetFileStatus(name), 1.0f);
    // Played again: the cache asks the server whether its copy is still the one.
    ASSERT_EQ(QelEngine_PlayMovie(clip.c_str()), 1);
    ASSERT_TRUE(TickUntil([this] { return !View().IsMovieDownloading(); }));
    EXPECT_TRUE(View().IsMoviePlaying());
    ASSERT_TRUE(TickUntil([this] { return !View().IsMoviePlaying(); }));
    EXPECT_EQ(iFinished, 2);
    EXPECT_EQ(pKernel->GetHost().CacheGetFileStatus(name), 1.0f);

    const struct
    {
        std::string sAddress;
        std::string sLine;
    } kFailures[] = {{base + "/files/missing.ogg", "cannot download the movie " + base + "/files/missing.ogg"},
                     {base + "/status?code=500", "cannot download the movie " + base + "/status"},
                     {base + "/files/text.ogg", "cannot play the movie " + base + "/files/text.ogg"}};
    int finished = iFinished;
    for (const auto& failure : kFailures)
    {
        SCOPED_TRACE(failure.sAddress);
        ASSERT_EQ(QelEngine_PlayMovie(failure.sAddress.c_str()), 1);
        ASSERT_TRUE(TickUntil([this] { return !View().IsMoviePlaying(); }));
        EXPECT_EQ(iFinished, ++finished);
        EXPECT_TRUE(Logged(failure.sLine));
    }

    // Skipped while it downloads: it ends once, and the game hears the press no more than the skip.
    ASSERT_EQ(QelEngine_PlayMovie((base + "/silent?seconds=30").c_str()), 1);
    Tick();
    EXPECT_TRUE(View().IsMovieDownloading());
    HostEvent click = Event(HostEvent::kPointerButton, 10.0f, 10.0f);
    click.bDown = true;
    oHost.aEvents.push_back(click);
    oApplication->PumpEvents();
    EXPECT_FALSE(View().IsMoviePlaying());
    EXPECT_EQ(iFinished, ++finished);
    Tick();
    EXPECT_EQ(iFinished, finished);
}
}
}
