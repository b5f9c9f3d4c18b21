/*
 * Drives a whole client engine one frame at a time over packs written to a temporary folder, and
 * checks its state, the devices it starts and the lines it logs. A typical test writes its packs
 * and configuration, builds the engine with MakeEngine, names a pack, then runs frames until the
 * outcome shows. From a fresh engine a local pack takes two frames: one begins the wait, the next
 * opens the pack and runs its game. The kernel and the log outlive an engine, so tests that build
 * several destroy one before making the next, and empty the log where later checks read it.
 */
#include "ClientCore/Cache/CacheManager.h"
#include "ClientCore/Network/CacheTransfers.h"
#include "ClientCore/Network/HTTPConnectionManager.h"
#include "ClientCore/Engine/ClientEngine.h"
#include "ClientCore/Engine/ClientOptions.h"
#include "ClientCore/Engine/ConfigFile.h"
#include "ClientCore/Engine/StartupDescription.h"
#include "ClientCore/GameManager/GameManager.h"
#include "ClientCore/GameManager/NetworkConfigCallback.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Game/GameOption.h"
#include "EngineCore/HighLevel/Input/INPDevice.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/KernelNetworkInfos.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/HighLevel/HighLevelServices.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "Tests/ClientCore/Network/PeerProcess.h"
#include "Tests/Support/BuiltPaths.h"
#include "Tests/Support/ClientPackFixture.h"
#include "Tests/Support/LogRecorder.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

namespace Quorin::ClientCore
{
namespace
{
using EngineCore::Game;
using EngineCore::String;
using Quorin::Testing::ClientPackTest;
using Quorin::Testing::Entries;

// Adds the engine under test to the pack fixture, which supplies the folder, the kernel, the GL
// host and the helpers that write packs and search the log.
class ClientEngineTest : public ClientPackTest
{
protected:
    // An initialised engine whose data folder is the test's folder.
    ClientEngine& MakeEngine(int32 runMode = ClientEngine::kRunModeApplication)
    {
        // The new engine is constructed before the assignment destroys the old one. A test that
        // builds several therefore calls pEngine.reset() first, or two engines would share the
        // kernel for a moment.
        pEngine = std::make_unique<ClientEngine>();
        pEngine->SetRunMode(runMode);
        pEngine->SetDataFolder(oFolder.Path().c_str());
        // The settings the configuration names are in force once this has run, so a test that
        // needs settings/QelClient.cfg writes it before calling MakeEngine.
        EXPECT_TRUE(pEngine->Init());
        pKernel->GetGFXDevice()->SetHost(&oGLHost);
        // The numbers are left, top, right and bottom edges, not a size; with the origin at 0, 0
        // they also read as 320 by 480. The null view is the one tests later pass to
        // CreateGraphicsDevice.
        pEngine->SetViewport(nullptr, 0, 0, 320, 480);
        return *pEngine;
    }

    void TearDown() override
    {
        // Left to its destructor, the engine would go only with the fixture object, after the base
        // class has already torn down what the engine uses.
        pEngine.reset();
        ClientPackTest::TearDown();
    }

    // Frames of `engine` until `done` holds; whether it did. A transfer ends on the network's worker
    // thread, so after the first frames each one leaves it room; only a stuck engine meets the deadline.
    static bool RunFramesUntil(ClientEngine& engine, const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The condition is asked before the first frame, so one that already holds runs no frame
        // at all.
        for (int frame = 0; !done() && std::chrono::steady_clock::now() < deadline; ++frame)
        {
            engine.RunOneFrame();
            if (frame >= 3)
                std::this_thread::yield();
        }
        // Asked once more, so that a condition met by the last frame before the deadline still
        // counts as met.
        return done();
    }
    bool RunUntil(int32 state)
    {
        // The state is compared between frames only: one that the engine enters and leaves within
        // a single RunOneFrame goes unseen, and the wait then lasts until the deadline.
        return RunFramesUntil(*pEngine, [&] { return pEngine->GetState() == state; });
    }
    // No server listens there: connecting is refused at once.
    static constexpr const char* kRefusedServer = "http://127.0.0.1:1";

    std::string Uri(const std::string& path) const { return "file://" + path; }

    std::unique_ptr<ClientEngine> pEngine;
};

// Walks the longest path through the states: wait for the startup pack, run its game, let that
// game launch the main pack, wait again, run the main game. Frames are stepped by hand rather than
// with RunUntil, so that each change is tied to the frame that makes it.
TEST_F(ClientEngineTest, TheStartupGameRunsUntilItLaunchesTheMainPack)
{
    const std::string startup = WriteGamePack("QelStartup.kpk", "Startup", 2);
    const std::string main = WriteGamePack("QelMain.kpk", "Hello", 1);
    ClientEngine& engine = MakeEngine();
    engine.SetStartupPackURI(Uri(startup).c_str());
    String description;
    StartupDescription::Build(main.c_str(), String(), description);
    engine.SetStartupXML(description);

    // The host learns when a pack's game runs: none does while a pack is on its way.
    EXPECT_TRUE(engine.IsWaitingForPack());
    // The return value tells whether a game ran in the frame. The first frame only begins the
    // wait; the second opens the pack and runs its game at once, so it already returns true.
    EXPECT_FALSE(engine.RunOneFrame());
    EXPECT_EQ(engine.GetState(), ClientEngine::kStateWaitingForStartupPack);
    EXPECT_TRUE(engine.IsWaitingForPack());
    EXPECT_TRUE(engine.RunOneFrame());
    ASSERT_EQ(engine.GetState(), ClientEngine::kStateStartupGameRunning);
    EXPECT_FALSE(engine.IsWaitingForPack());
    ASSERT_NE(engine.GetCurrentGame(), nullptr);
    EXPECT_STREQ(engine.GetCurrentGame()->GetName().GetBuffer(), "Startup");
    // The description reaches the startup game's main user in the same frame.
    EXPECT_EQ(Variable(engine.GetCurrentGame(), "QelStartUpOptions.PackURI"), Uri(main));
    EXPECT_EQ(Variable(engine.GetCurrentGame(), "QelStartUpOptions.ConfigURI"), "none");
    // Delivering the description empties the engine's copy, so it is not there to be given to the
    // main game as well.
    EXPECT_TRUE(engine.GetStartupXML().IsEmpty());

    // What the startup game's script does with it.
    EXPECT_TRUE(pKernel->GetHost().PackLaunch(Uri(main).c_str(), "none"));
    // A launch changes the state at once, between frames; the startup game is replaced in the
    // frame that follows.
    EXPECT_EQ(engine.GetState(), ClientEngine::kStateWaitingForPack);
    EXPECT_TRUE(engine.IsWaitingForPack());
    EXPECT_TRUE(engine.RunOneFrame());
    EXPECT_EQ(engine.GetState(), ClientEngine::kStateGameRunning);
    EXPECT_FALSE(engine.IsWaitingForPack());
    ASSERT_NE(engine.GetCurrentGame(), nullptr);
    EXPECT_STREQ(engine.GetCurrentGame()->GetName().GetBuffer(), "Hello");
    // One frame counted: the game ran within the same RunOneFrame that opened its pack.
    EXPECT_EQ(engine.GetCurrentGame()->GetFrameCounter(), 1u);
    // The startup game has left the factory; a count of 2 would mean that it stayed loaded beside
    // the main one.
    EXPECT_EQ(pKernel->GetGameFactory()->GetGameCount(), 1u);
    EXPECT_TRUE(Logged("Loaded game 'Hello'"));
    // Each state on the way has to have been logged. The check looks for the five lines, not for
    // their order.
    for (const char* state : {"Client state 1", "Client state 2", "Client state 3", "Client state 4", "Client state 5"})
        EXPECT_TRUE(Logged(state)) << state;
    EXPECT_FALSE(engine.IsQuitRequested());
}

TEST_F(ClientEngineTest, WithoutAStartupPackTheRequestedPackOpensOnTheNextFrame)
{
    const std::string main = WriteGamePack("QelMain.kpk", "Hello", 1);
    ClientEngine& engine = MakeEngine();
    EXPECT_TRUE(ClientEngine::LoadPack(Uri(main).c_str(), "none", &engine));
    // The text "none" means that no environment goes with the pack, so nothing is kept for the
    // game. Any other text would stay here until the game starts.
    EXPECT_TRUE(engine.GetRequestedEnvironment().IsEmpty());

    // With no startup pack named, the first frame notes that and goes straight to waiting for the
    // requested pack, without passing through a startup game.
    EXPECT_FALSE(engine.RunOneFrame());
    EXPECT_TRUE(Logged("No Loading Pack"));
    EXPECT_EQ(engine.GetState(), ClientEngine::kStateWaitingForPack);
    EXPECT_TRUE(engine.RunOneFrame());
    EXPECT_EQ(engine.GetState(), ClientEngine::kStateGameRunning);
    EXPECT_TRUE(Logged(Uri(main) + " loaded"));
}

// A pack without plug-ins leaves its game looking in its own folder, beside no other game's plug-ins.
TEST_F(ClientEngineTest, AGameWhosePackCarriesNoPluginsLooksInItsOwnFolder)
{
    const std::string main = WriteGamePack("QelMain.kpk", "Hello", 11);
    ClientEngine& engine = MakeEngine();
    EXPECT_TRUE(ClientEngine::LoadPack(Uri(main).c_str(), "none", &engine));
    ASSERT_TRUE(RunUntil(ClientEngine::kStateGameRunning));
    ASSERT_NE(engine.GetCurrentGame(), nullptr);
    // The game's folder is named by its identifier in hexadecimal: WriteGamePack was given 11,
    // which is b.
    EXPECT_EQ(std::string(engine.GetCurrentGame()->GetNativePluginFolder().GetBuffer()), oFolder / "b/Plugins/");
}

// A pack that cannot give a game stops the engine at once, whichever pack it is, and the next frame
// unloads everything. Nothing downloads yet, and local packs open only from the data folder.
TEST_F(ClientEngineTest, APackWithoutAGameStopsTheEngine)
{
    // A sound pack that opens normally but holds nothing under Games/, so the failure comes after
    // opening, when the game is looked up.
    const std::string gameless = WritePack("Gameless.kpk", {{"Resources/Notes.txt", "nothing to run"}});
    const std::string corrupt = oFolder.Write("Corrupt.kpk", "not a pack at all, only text of some length");
    const std::string truncated = WriteGamePack("Truncated.kpk", "Hello", 1);
    // One missing byte at the end is enough for the pack to be refused, although its beginning is
    // still that of a real pack.
    std::filesystem::resize_file(truncated, std::filesystem::file_size(truncated) - 1);
    const Quorin::Testing::TempFolder elsewhere;
    const std::string outside = elsewhere / "Outside.kpk";
    // The pack is written in the data folder and then copied out, so the copy is sound and its
    // location is the only reason left to refuse it.
    std::filesystem::copy_file(WriteGamePack("Outside.kpk", "Hello", 1), outside);
    // The line the engine stops with names the cause, or the warning before it does; a file that is no
    // pack at all is named by the engine's line alone.
    const struct
    {
        const char* pName;
        std::string sURI;
        // A text that begins with a space is the end of a line that starts with the pack's URI;
        // any other text is looked for as it stands.
        const char* pLine;
        // Null where no separate warning is expected.
        const char* pCause;
    } cases[] = {
        {"missing", Uri(oFolder / "Missing.kpk"), " cannot be found", nullptr},
        {"text named as a pack", Uri(corrupt), " failed to load", nullptr},
        {"truncated", Uri(truncated), " failed to load", "PakFile::Open : '"},
        {"gameless", Uri(gameless), "Cannot load Application : Games/", nullptr},
        {"refused", std::string(kRefusedServer) + "/Remote.kpk", " cannot be downloaded: Cannot connect to 127.0.0.1:1: Connection refused",
         "Cannot connect to 127.0.0.1:1: Connection refused"},
        {"outside the data folder", Uri(outside), " cannot be opened: it lies outside the game's data and cache folders",
         "Cache : '"},
    };
    for (const auto& item : cases)
        for (const bool asStartup : {true, false})
        {
            SCOPED_TRACE(std::string(item.pName) + (asStartup ? " startup pack" : " requested pack"));
            ClientEngine& engine = MakeEngine();
            if (asStartup)
                engine.SetStartupPackURI(item.sURI.c_str());
            else
                ClientEngine::LoadPack(item.sURI.c_str(), "none", &engine);
            // The result is not needed: if the deadline passes first, the check that follows
            // reports it.
            RunFramesUntil(engine, [&] { return engine.IsQuitRequested(); });
            EXPECT_TRUE(engine.IsQuitRequested());
            EXPECT_EQ(engine.GetCurrentGame(), nullptr);
            const std::string line = item.pLine[0] == ' ' ? item.sURI + item.pLine : item.pLine;
            EXPECT_TRUE(Logged(line)) << line;
            // A pack that does not open is named alone: its cause is the warning before.
            if (std::string(item.pLine) == " failed to load")
            {
                // The engine's own line has to be the only one at error level. What the pack
                // reader says about the cause may appear, but at a lower level, so any other line
                // marked E fails the test.
                for (const EngineCore::Testing::LogLine& logged : EngineCore::Testing::LogRecorder::Lines())
                    EXPECT_TRUE(logged.cLevel != 'E' || logged.sText == line) << logged.sText;
            }
            EXPECT_TRUE(!item.pCause || Logged(item.pCause)) << item.pCause;
            // A file that is plain text is not treated as a damaged pack, so the reader's warning
            // must be missing here, while the truncated pack must produce it.
            EXPECT_TRUE(item.sURI != Uri(corrupt) || !Logged("PakFile::Open : '"));
            EXPECT_FALSE(engine.RunOneFrame());
            EXPECT_EQ(engine.GetState(), ClientEngine::kStateIdle);
            EXPECT_EQ(pKernel->GetFileManager()->GetPakFileCount(), 0u);
            pEngine.reset();
            // Empties the log, so that the next case cannot pass on lines this one left: the same
            // pack runs twice, first as startup pack and then as requested pack, and is expected
            // to log the same text.
            EngineCore::Testing::LogRecorder::Take();
        }
}

// The cache's transfers, like the game manager's, are the network manager's: a download it cannot
// make fails at once, one it cannot connect fails a few frames later, and the cache reads the network
// manager's local-copy flag.
TEST_F(ClientEngineTest, TheCacheTransfersThroughTheNetworkManager)
{
    ClientEngine& engine = MakeEngine();
    NetworkManager* network = engine.GetNetworkManager();
    CacheManager* cache = engine.GetCacheManager();
    // One object has to serve both. With transfers of its own, the cache would miss the flag set
    // on the network manager just below.
    ASSERT_EQ(cache->GetTransfers(), network);
    EXPECT_EQ(engine.GetGameManager()->GetTransfers(), network);
    EXPECT_FALSE(cache->GetTransfers()->GetAllowLocalCopy());
    network->SetAllowLocalCopy(true);
    EXPECT_TRUE(cache->GetTransfers()->GetAllowLocalCopy());

    // No HTTP request can be made for an ftp address, so the download fails within the very frame
    // that asks for it, before any connection is tried.
    engine.SetStartupPackURI("ftp://example.test/QelStartup.kpk");
    EXPECT_FALSE(engine.RunOneFrame());
    EXPECT_TRUE(Logged("Failed to create HTTP Get Request."));
    EXPECT_EQ(cache->GetProgress("ftp://example.test/QelStartup.kpk", false), CacheManager::kProgressFailed);

    pEngine.reset();
    ClientEngine& refused = MakeEngine();
    const std::string url = std::string(kRefusedServer) + "/QelStartup.kpk";
    refused.SetStartupPackURI(url.c_str());
    // The refusal is only seen some frames after the request, so the cache's progress is polled.
    // The check that follows tells a failed download from a wait that ran out.
    RunFramesUntil(refused, [&] { return refused.GetCacheManager()->GetProgress(url.c_str(), false) == CacheManager::kProgressFailed; });
    EXPECT_EQ(refused.GetCacheManager()->GetProgress(url.c_str(), false), CacheManager::kProgressFailed);
}

TEST_F(ClientEngineTest, AdditionalPacksOverrideTheMainPackNewestFirst)
{
    const std::string main = WritePack("QelMain.kpk", {{"Games/Hello.gam", GameFile(1)}, {"Resources/Kept.txt", "main"}});
    // k01 to k10: the tenth name drops the leading zero.
    for (uint32 n = 1; n <= 10; ++n)
    {
        char name[32];
        std::snprintf(name, sizeof name, "QelMain.k%02u", n);
        // Every additional pack holds the same game file under a different identifier, 101 for k01
        // up to 110 for k10, so the identifier of the loaded game tells whose file won.
        WriteGamePack(name, "Hello", 100 + n);
    }
    ClientEngine& engine = MakeEngine();
    ClientEngine::LoadPack(Uri(main).c_str(), "none", &engine);
    ASSERT_TRUE(RunUntil(ClientEngine::kStateGameRunning));
    // 110 is k10's: of all the packs that hold the game, the one with the highest number is used.
    EXPECT_EQ(engine.GetCurrentGame()->GetGameIdentifier(), 110u);
    // The main pack and its ten additional ones.
    EXPECT_EQ(pKernel->GetFileManager()->GetPakFileCount(), 11u);
    EXPECT_TRUE(Logged(oFolder / "QelMain.k09 loaded"));
    EXPECT_TRUE(Logged(oFolder / "QelMain.k10 loaded"));
    // No k11 was written, and its absence leaves no line in the log: running out of additional
    // packs is the normal end of the search, not an error.
    EXPECT_FALSE(Logged(oFolder / "QelMain.k11"));
    // What no additional pack holds still comes from the main pack.
    EXPECT_NE(pKernel->GetFileManager()->IsFileInPakFiles("Resources/Kept.txt"), 0u);
}

TEST_F(ClientEngineTest, ABrokenAdditionalPackEndsTheSearchAndKeepsTheOthers)
{
    const std::string main = WriteGamePack("QelMain.kpk", "Hello", 1);
    WriteGamePack("QelMain.k01", "Hello", 7);
    oFolder.Write("QelMain.k02", "broken");
    // A sound pack placed behind the broken one: had the search gone on past k02, the game would
    // carry identifier 9.
    WriteGamePack("QelMain.k03", "Hello", 9);
    ClientEngine& engine = MakeEngine();
    ClientEngine::LoadPack(Uri(main).c_str(), "none", &engine);
    ASSERT_TRUE(RunUntil(ClientEngine::kStateGameRunning));
    // The last additional pack before the broken one decides. The failure costs neither k01 nor
    // the main pack, and the game still runs.
    EXPECT_EQ(engine.GetCurrentGame()->GetGameIdentifier(), 7u);
    EXPECT_TRUE(Logged(oFolder / "QelMain.k02 failed to load"));
    EXPECT_FALSE(Logged(oFolder / "QelMain.k03"));
}

TEST_F(ClientEngineTest, AdditionalPacksComeFromTheUpdatePathAndOnlyInApplicationMode)
{
    // Keeps its closing slash, since this text also goes into the configuration as the update
    // path.
    const std::string updates = oFolder / "Updates/";
    std::filesystem::create_directories(updates);
    oFolder.Write("settings/QelClient.cfg", "UpdatePath=" + updates + "\n");
    const std::string main = WriteGamePack("QelMain.kpk", "Hello", 1);
    // A decoy beside the main pack: identifier 5 would show that the update path had been ignored.
    WriteGamePack("QelMain.k01", "Hello", 5);
    WriteGamePack("Updates/QelMain.k01", "Hello", 6);
    // In application mode the pack under Updates wins with identifier 6. In the second row the run
    // mode is a different one, so no additional pack is used and the main pack's own identifier 1
    // remains.
    for (const auto& [runMode, identifier] : {std::pair{ClientEngine::kRunModeApplication, 6u}, std::pair{3, 1u}})
    {
        SCOPED_TRACE(runMode);
        ClientEngine& engine = MakeEngine(runMode);
        ClientEngine::LoadPack(Uri(main).c_str(), "none", &engine);
        ASSERT_TRUE(RunUntil(ClientEngine::kStateGameRunning));
        EXPECT_EQ(engine.GetCurrentGame()->GetGameIdentifier(), identifier);
        pEngine.reset();
    }
}

// The configuration names the certificate authorities and the SOCKS4 proxy that every request uses,
// from the first one on: the first pack may already come from a server.
TEST_F(ClientEngineTest, TheConfigurationSetsTheCertificateAuthoritiesAndTheProxy)
{
    const std::string main = WriteGamePack("QelMain.kpk", "Hello", 1);
    const struct
    {
        std::string sConfig;
        const char* pAuthorities;
        const char* pProxyHost;
        // A proxy named without a port gets the default one, and so does a configuration that
        // names no proxy.
        int32 iProxyPort;
    } cases[] = {
        {"", "", "", NetworkManager::kDefaultProxyPort},
        {"CertificateAuthorities=/etc/our-ca.pem\nSOCKSProxy=proxy.test:9050\n", "/etc/our-ca.pem", "proxy.test", 9050},
        {"SOCKSProxy=proxy.test\n", "", "proxy.test", NetworkManager::kDefaultProxyPort},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.sConfig);
        // Rewritten for each row before the engine is built. The first row leaves an empty file,
        // which has to give the defaults rather than the previous row's values.
        oFolder.Write("settings/QelClient.cfg", item.sConfig);
        ClientEngine& engine = MakeEngine();
        const auto expectSettings = [&] {
            const HTTPConnectionSettings& settings = engine.GetNetworkManager()->GetConnectionSettings();
            // An empty String is compared as "" directly, so the test does not depend on what its
            // GetBuffer returns.
            EXPECT_STREQ(settings.sCAFile.IsEmpty() ? "" : settings.sCAFile.GetBuffer(), item.pAuthorities);
            EXPECT_STREQ(settings.sProxyHost.IsEmpty() ? "" : settings.sProxyHost.GetBuffer(), item.pProxyHost);
            EXPECT_EQ(settings.iProxyPort, item.iProxyPort);
        };
        // Checked twice: here before any pack is asked for, so the first request already has the
        // settings, and again once the game runs, to show that opening a pack does not reset them.
        expectSettings();
        ClientEngine::LoadPack(Uri(main).c_str(), "none", &engine);
        ASSERT_TRUE(RunUntil(ClientEngine::kStateGameRunning));
        expectSettings();
        pEngine.reset();
    }
}

TEST_F(ClientEngineTest, TheRequestedEnvironmentReachesTheMainUserOrIsDropped)
{
    const std::string main = WriteGamePack("QelMain.kpk", "Hello", 1);
    // The score differs from the 5 of the inline environment, so the value shows that the file was
    // read.
    const std::string file = oFolder.Write("Saved.xml", "<Env><VE i=\"0\"><V t=\"1\" n=\"Score\">12</V></VE></Env>");
    const struct
    {
        // Either the environment's XML itself or the URI of a document that holds it. The broken
        // rows are an unfinished text, a missing file and a server that refuses the connection.
        std::string sEnvironment;
        const char* pScore;
        bool bDropped;
    } cases[] = {
        {"<Env><VE i=\"0\"><V t=\"1\" n=\"Score\">5</V></VE></Env>", "5", false},
        {Uri(file), "12", false},
        {"<Env><VE i=\"0\"><V t=\"1\" n=", "", true},
        {Uri(oFolder / "Missing.xml"), "", true},
        {std::string(kRefusedServer) + "/env.xml", "", true},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.sEnvironment);
        ClientEngine& engine = MakeEngine();
        ClientEngine::LoadPack(Uri(main).c_str(), item.sEnvironment.c_str(), &engine);
        // The request is kept as given, even when it cannot be read; it is only resolved on the
        // way to the running game.
        EXPECT_FALSE(engine.GetRequestedEnvironment().IsEmpty());
        // An unreadable environment does not hold the game back: it starts all the same, with
        // Score left empty and a line in the log naming the pack.
        ASSERT_TRUE(RunUntil(ClientEngine::kStateGameRunning));
        EXPECT_EQ(Variable(engine.GetCurrentGame(), "Score"), item.pScore);
        EXPECT_TRUE(engine.GetRequestedEnvironment().IsEmpty());
        // Compared with a flag, so the line must also be absent for the readable rows. That is why
        // the log is emptied after each one.
        EXPECT_EQ(Logged("The environment of " + Uri(main) + " cannot be read"), item.bDropped);
        pEngine.reset();
        EngineCore::Testing::LogRecorder::Take();
    }
}

TEST_F(ClientEngineTest, AGameThatStopsEndsTheRunAndIsUnloadedNextFrame)
{
    const std::string main = WriteGamePack("QelMain.kpk", "Hello", 1);
    ClientEngine& engine = MakeEngine();
    ClientEngine::LoadPack(Uri(main).c_str(), "none", &engine);
    ASSERT_TRUE(RunUntil(ClientEngine::kStateGameRunning));
    // Scripts reach the running game's own folder, and none once it is gone.
    const EngineCore::String& scriptFolder = EngineCore::Kernel::GetInstance()->GetHost().GetGameFolder();
    EXPECT_FALSE(scriptFolder.IsEmpty());
    // The host, the game manager and the cache have to agree on the folder, or scripts would look
    // for files where the others do not put them.
    EXPECT_EQ(scriptFolder, engine.GetGameManager()->GetSavesFolder());
    EXPECT_EQ(scriptFolder, engine.GetCacheManager()->GetGameFolder());
    // A login the game made ends with it: scripts read no status afterwards.
    engine.GetNetworkManager()->GetNetworkInfos().iUserState = NetworkInfos::kUserStateKnown;
    engine.RunOneFrame();
    EXPECT_EQ(EngineCore::Kernel::GetInstance()->GetNetworkInfos()->iNetworkStatus, uint32(NetworkInfos::kUserStateKnown));
    engine.GetCurrentGame()->Stop();
    // Stopping takes two frames to complete: this one finds the game stopped and requests the
    // quit, the following one unloads the game and returns the engine to idle.
    EXPECT_FALSE(engine.RunOneFrame());
    EXPECT_TRUE(engine.IsQuitRequested());
    EXPECT_FALSE(engine.RunOneFrame());
    EXPECT_EQ(engine.GetState(), ClientEngine::kStateIdle);
    EXPECT_EQ(engine.GetCurrentGame(), nullptr);
    EXPECT_TRUE(EngineCore::Kernel::GetInstance()->GetHost().GetGameFolder().IsEmpty());
    EXPECT_EQ(EngineCore::Kernel::GetInstance()->GetNetworkInfos()->iNetworkStatus, 0u);
    // Both records have to be cleared: a state left in the network manager would be carried into
    // the kernel's again by a later frame.
    EXPECT_EQ(engine.GetNetworkManager()->GetNetworkInfos().iUserState, uint32(NetworkInfos::kUserStateNone));
}

// A login a game makes is answered by a network configuration: the player reads it, so the login
// ends authenticated with the user the server names, or back at 0 when the server names none, or when
// the answer is refused: not a whole document, empty, or past the size a configuration may have.
TEST_F(ClientEngineTest, ALoginEndsWithWhatTheServersConfigurationSays)
{
    Quorin::Testing::PeerProcess server(
        {"python3", Quorin::Testing::BesideTestProgram(QUORIN_SOURCE_DIR) + "/Tests/ClientCore/Network/TestServer.py", "http"}, "READY ");
    // The server announces itself with a line beginning READY, and the rest of that line is the
    // port it listens on, which goes into the login address.
    ASSERT_TRUE(server.IsReady());
    const std::string login = "http://127.0.0.1:" + server.ReadyText() + "/";
    const std::string main = WriteGamePack("QelMain.kpk", "Hello", 1);
    const std::string limit = std::to_string(ClientCore::kMaxNetworkConfigurationSize);
    // One past the limit, to pin the boundary exactly: an answer of the limit's own size is
    // accepted and this one is refused.
    const std::string past = std::to_string(ClientCore::kMaxNetworkConfigurationSize + 1);
    const struct
    {
        // The path and query that make the test server give the wanted answer. Decoded, the first
        // row's body is an L element with idu 42 inside U inside C; the third row is the same text
        // without the closing tags of U and C.
        std::string sAnswer;
        uint32 iStatus;
        // 0 means that the game keeps the user it had before the login.
        uint32 iUserID;
    } cases[] = {
        {"text?body=%3CC%3E%3CU%3E%3CL%20idu%3D%2242%22%2F%3E%3C%2FU%3E%3C%2FC%3E", NetworkInfos::kUserStateKnown, 42},
        {"text?body=%3CC%3E%3CU%3E%3CL%20idu%3D%22INVALID%22%2F%3E%3C%2FU%3E%3C%2FC%3E", NetworkInfos::kUserStateNone, 0},
        {"text?body=%3CC%3E%3CU%3E%3CL%20idu%3D%2242%22%2F%3E", NetworkInfos::kUserStateNone, 0},
        {"text?body=", NetworkInfos::kUserStateNone, 0},
        {"configuration?size=" + limit, NetworkInfos::kUserStateKnown, 42},
        {"configuration?size=" + past, NetworkInfos::kUserStateNone, 0},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.sAnswer);
        ClientEngine& engine = MakeEngine();
        ClientEngine::LoadPack(Uri(main).c_str(), "none", &engine);
        ASSERT_TRUE(RunUntil(ClientEngine::kStateGameRunning));
        // Remembered before the login, because a refused answer has to leave exactly this user in
        // place.
        const uint32 firstUser = engine.GetCurrentGame()->GetMainUserID();
        EngineCore::Kernel::GetInstance()->GetHost().NetworkAuthenticate(String((login + item.sAnswer).c_str()), "me", "pw");
        // A pointer to the kernel's field rather than a copy, so that the condition below sees the
        // value change from frame to frame.
        const uint32* status = &EngineCore::Kernel::GetInstance()->GetNetworkInfos()->iNetworkStatus;
        // The call marks the login as waiting at once, before any frame runs; without that, the
        // wait below would end immediately on the old status.
        EXPECT_EQ(*status, uint32(NetworkInfos::kUserStateWaiting));
        ASSERT_TRUE(RunFramesUntil(engine, [&] { return *status != NetworkInfos::kUserStateWaiting; }));
        EXPECT_EQ(*status, item.iStatus);
        EXPECT_EQ(engine.GetCurrentGame()->GetMainUserID(), item.iUserID ? item.iUserID : firstUser);
        pEngine.reset();
    }
}

// Every frame's rendering fails: three frames change nothing, the fourth lowers the render level in
// the configuration once, and leaving keeps the lowered level.
TEST_F(ClientEngineTest, TheRenderFailsafeLowersTheRenderLevelOnce)
{
    const std::string config = oFolder.Write("settings/QelClient.cfg", "RenderLevel=2\n");
    const std::string main = WriteGamePack("QelMain.kpk", "Hello", 1);
    ASSERT_TRUE(EngineCore::HighLevelServices::Install());
    // The current hooks are copied and only the rendering one is replaced, so the rest of the
    // kernel goes on working as installed.
    EngineCore::KernelHooks hooks = pKernel->GetHooks();
    hooks.pfnRenderGame = [](EngineCore::Renderer*, Game*, bool) { return false; };
    ASSERT_TRUE(pKernel->SetHooks(hooks));
    ASSERT_TRUE(pKernel->Init(1));
    ClientEngine& engine = MakeEngine();
    ClientEngine::LoadPack(Uri(main).c_str(), "none", &engine);
    // This frame only begins the wait for the pack, so nothing is rendered yet and the failures
    // are counted from the next one.
    EXPECT_FALSE(engine.RunOneFrame());

    const auto renderLevel = [&] {
        // Opens the file anew at each call, so the level is what is on disk at that moment and not
        // what the engine holds in memory.
        ConfigFile file(1, config.c_str());
        // A missing entry leaves -1, which the comparison below reports.
        int32 level = -1;
        (void)file.GetInt("RenderLevel", level);
        return level;
    };
    for (int frame = 1; frame <= 3; ++frame)
    {
        EXPECT_TRUE(engine.RunOneFrame()) << frame;
        EXPECT_EQ(renderLevel(), 2) << frame;
    }
    // The fourth failure in a row: the frame now returns false, and the file goes from RenderLevel
    // 2 to 1 with ForcedFailsafe set to 1.
    EXPECT_FALSE(engine.RunOneFrame());
    EXPECT_EQ(renderLevel(), 1);
    ConfigFile written(1, config.c_str());
    int32 forced = 0;
    EXPECT_TRUE(written.GetInt("ForcedFailsafe", forced));
    EXPECT_EQ(forced, 1);

    // With the file gone, any further write would create it again. Its absence after three more
    // failing frames shows that the lowering is saved once, not on every failure.
    std::filesystem::remove(config);
    for (int frame = 5; frame <= 7; ++frame)
        EXPECT_FALSE(engine.RunOneFrame()) << frame;
    EXPECT_FALSE(std::filesystem::exists(config));
    // RunOneFrame returns false in these frames although the game has not stopped, so here the
    // result does not mean that the game is over.
    EXPECT_TRUE(engine.GetCurrentGame()->IsRunning());

    // Puts the old level back on disk, so that the 1 read after the engine is destroyed can only
    // have been written by its destruction.
    oFolder.Write("settings/QelClient.cfg", "RenderLevel=2\n");
    pEngine.reset();
    EXPECT_EQ(renderLevel(), 1);
}
TEST_F(ClientEngineTest, OpeningAPackSetsUpTheDevicesFromTheOptions)
{
    oFolder.Write("settings/QelClient.cfg", "SoundLevel=40\nMusicLevel=0\n");
    const std::string main = WriteGamePack("QelMain.kpk", "Hello", 1);
    ClientEngine& engine = MakeEngine();
    // Building the engine does not start the device; opening the first pack does.
    EXPECT_FALSE(pKernel->GetGFXDevice()->IsInitialized());
    ClientEngine::LoadPack(Uri(main).c_str(), "none", &engine);
    ASSERT_TRUE(RunUntil(ClientEngine::kStateGameRunning));

    const EngineCore::GFXDevice* device = pKernel->GetGFXDevice();
    EXPECT_TRUE(device->IsInitialized());
    EXPECT_EQ(pKernel->GetMainRenderTarget(), device->GetMainRenderTarget());
    const EngineCore::INPDevice* input = pKernel->GetINPDevice();
    EXPECT_TRUE(input->IsInitialized());
    EXPECT_TRUE(input->IsPointerAvailable() && input->IsKeyboardAvailable() && input->AreJoypadsAvailable());
    const EngineCore::SNDDevice* sound = pKernel->GetSNDDevice();
    EXPECT_TRUE(sound->IsInitialized());
    EXPECT_EQ(sound->GetMasterVolume(), 1.0f);
    // The options hold percentages and the device takes fractions: 40 becomes 0.4 and 0 becomes
    // silence. The master volume stays at full.
    EXPECT_EQ(sound->GetSoundVolume(), 0.4f);
    EXPECT_EQ(sound->GetMusicVolume(), 0.0f);
    EXPECT_TRUE(pKernel->HasRenderer());

    // The game's options reach the client: a timeout in seconds, an orientation.
    Game* game = engine.GetCurrentGame();
    game->SetOption(EngineCore::kOptionNetworkSocketTimeout, 10, true);
    EXPECT_EQ(engine.GetNetworkManager()->GetTimeout(), 10u);
    game->SetOption(EngineCore::kOptionViewportRotation, 2, true);
    EXPECT_EQ(engine.GetOptions()->GetOrientation(), 2u);
    // A stream count past what 16 bits hold is many streams, not one; a negative one counts as its size.
    struct Streams
    {
        // Unsigned, so a negative count arrives as a huge number: -3 is 0xFFFFFFFD and still has
        // to give 3 connections, though without revalidation. 0 gives a single connection, and
        // 65535 is cut down to kMaxConnections.
        uint32 iValue;
        int32 iConnections;
        bool bRevalidate;
    };
    const HTTPConnectionManager* http = engine.GetNetworkManager()->GetHTTPConnectionManager();
    ASSERT_NE(http, nullptr);
    for (const Streams& row : {Streams{0, 1, false}, Streams{3, 3, true}, Streams{65535, HTTPConnectionManager::kMaxConnections, true},
                               Streams{0x7FFFFFFFu, HTTPConnectionManager::kMaxConnections, true}, Streams{uint32(-3), 3, false}})
    {
        game->SetOption(EngineCore::kOptionNetworkStreams, row.iValue, true);
        EXPECT_EQ(http->GetMaxConnections(), row.iConnections) << row.iValue;
        EXPECT_EQ(engine.GetCacheManager()->IsRevalidating(), row.bRevalidate) << row.iValue;
    }

    // The host's orientation turns the device and the input; orientation 4 leaves them as they are.
    engine.SetScreenOrientation(1);
    // Device and input have to turn by the same angle, or touches would land away from what is
    // drawn.
    EXPECT_EQ(device->GetScreenRotation(), -90);
    EXPECT_EQ(input->GetScreenRotation(), -90);
    engine.SetScreenOrientation(4);
    EXPECT_EQ(device->GetScreenRotation(), -90);
    EXPECT_EQ(input->GetScreenRotation(), -90);
}

// A device starts once a run: each case has an engine of its own.
struct DisplayLevels
{
    // In the rows below, levels 0 and 1 ask for no multisampling taps, level 2 for 2 and level 3
    // for 4.
    int32 iAntiAliasLevel;
    // 0 switches post-rendering off; 1 and 2 leave it on.
    int32 iPostRenderLevel;
    // 2 is the full renderer, 1 the reduced one and 0 the minimal one.
    int32 iRenderLevel;
    bool bExperimental;
    // This text and the next are beginnings of what the device logs after its label, since the
    // lines are matched by how they start.
    std::string sTaps;
    std::string sRenderer;
};

class ClientEngineDisplayLevelsTest : public ClientEngineTest, public ::testing::WithParamInterface<DisplayLevels>
{
};

TEST_P(ClientEngineDisplayLevelsTest, TheLevelsReachTheGraphicsDeviceOnce)
{
    const DisplayLevels& c = GetParam();
    ClientEngine& engine = MakeEngine();
    ClientOptions* options = engine.GetOptions();
    EngineCore::GFXDevice* device = pKernel->GetGFXDevice();
    // The render level and the experimental flag come from the options, while the two display
    // levels are passed in the call, so the options have to be set before the device starts.
    options->SetRenderLevel(c.iRenderLevel);
    options->SetAllowExperimentalRenderer(c.bExperimental);
    EngineCore::Testing::LogRecorder log;
    ASSERT_EQ(engine.InitGraphicsDevice({.iWidth = 320, .iHeight = 480, .iAntiAliasLevel = c.iAntiAliasLevel, .iPostRenderLevel = c.iPostRenderLevel}),
              device);
    EXPECT_EQ(log.CountBeginningWith("Desired multisampling taps : " + c.sTaps), 1u);
    EXPECT_EQ(log.CountBeginningWith("Desired renderer : " + c.sRenderer), 1u);
    // The test's host grants no taps whatever the level asked for, so the desired and the granted
    // counts are checked apart.
    EXPECT_EQ(log.CountBeginningWith("Granted multisampling taps : 0"), 1u);
    EXPECT_EQ(device->GetTuningWord(), options->GetDeviceTuning());
    EXPECT_FALSE(device->GetMainRenderTarget()->IsFullscreen());
    EXPECT_TRUE(device->GetMainRenderTarget()->GetSecondWindowFlag());
    EXPECT_EQ(pKernel->GetMainRenderTarget(), device->GetMainRenderTarget());

    // A later pack finds the device up: it only lets go of what the last one drew with.
    static const EngineCore::Matrix44 kIdentity;
    // The list is given an address, so the matrix is static and stays valid for as long as the
    // device may hold it.
    device->EditInputDatas().aSkinMatrices.Add(&kIdentity);
    // The other size and the other anti-alias level are ignored on this second call: the same
    // device comes back, its matrix list is emptied, and its surface is still 320 wide.
    EXPECT_EQ(engine.InitGraphicsDevice({.iWidth = 16, .iHeight = 16, .iAntiAliasLevel = 3}), device);
    EXPECT_EQ(device->GetInputDatas().aSkinMatrices.GetCount(), 0u);
    EXPECT_EQ(device->GetMainRenderTarget()->GetSurfaceWidth(), 320u);
}

INSTANTIATE_TEST_SUITE_P(Levels, ClientEngineDisplayLevelsTest,
                         ::testing::Values(DisplayLevels{0, 1, 2, false, "0", "post-render off 0, reduced 0, minimal 0, experimental 0"},
                                           DisplayLevels{1, 0, 1, true, "0", "post-render off 1, reduced 1, minimal 0, experimental 1"},
                                           DisplayLevels{2, 2, 0, false, "2", "post-render off 0, reduced 0, minimal 1, experimental 0"},
                                           DisplayLevels{3, 1, 2, false, "4", "post-render off 0, reduced 0, minimal 0, experimental 0"}));

struct FailsafeCase
{
    uint32 iContextAPI;
    int32 iRenderLevel;
    // Whether the device's start has to switch the options to failsafe.
    bool bFailsafe;
};

class ClientEngineFailsafeTest : public ClientEngineTest, public ::testing::WithParamInterface<FailsafeCase>
{
};

TEST_P(ClientEngineFailsafeTest, ADeviceWithoutProgramsTakesItUnlessTheLevelIsZero)
{
    const FailsafeCase& c = GetParam();
    ClientEngine& engine = MakeEngine();
    ClientOptions* options = engine.GetOptions();
    // The host has to report its API before the device starts, because the start is where the lack
    // of programs is found. OpenGL ES 1 has a fixed pipeline and no shader programs.
    oGLHost.iContextAPI = c.iContextAPI;
    options->SetRenderLevel(c.iRenderLevel);
    options->SetResWidth(800);
    ASSERT_EQ(engine.InitGraphicsDevice({.iWidth = 320, .iHeight = 480}), pKernel->GetGFXDevice());
    EXPECT_EQ(options->IsFailsafe(), c.bFailsafe);
    // Failsafe brings the level in effect down to 0; otherwise the chosen level applies unchanged.
    EXPECT_EQ(options->GetEffectiveRenderLevel(), c.bFailsafe ? 0 : c.iRenderLevel);
    // This platform has one display mode: there is no smaller one to fall back to.
    EXPECT_EQ(options->GetResWidth(), 800u);
}

// With OpenGL ES 1, levels 2 and 1 have to fall back, but level 0 is already the lowest and needs
// no failsafe. With OpenGL ES 2 even level 2 stays.
INSTANTIATE_TEST_SUITE_P(Devices, ClientEngineFailsafeTest,
                         ::testing::Values(FailsafeCase{EngineCore::GFXDeviceHost::kContextAPIGLES1, 2, true},
                                           FailsafeCase{EngineCore::GFXDeviceHost::kContextAPIGLES1, 1, true},
                                           FailsafeCase{EngineCore::GFXDeviceHost::kContextAPIGLES1, 0, false},
                                           FailsafeCase{EngineCore::GFXDeviceHost::kContextAPIGLES2, 2, false}));

// Where a render target draws: its origin, then its size.
std::vector<int> PlaceOf(const EngineCore::GFXRenderTarget& target)
{
    return {target.GetOriginX(), target.GetOriginY(), target.GetSurfaceWidth(), target.GetSurfaceHeight()};
}

TEST_F(ClientEngineTest, TheViewportOfTheDrawnViewMovesTheMainRenderTarget)
{
    ClientEngine& engine = MakeEngine();
    ClientOptions* options = engine.GetOptions();
    EngineCore::GFXDevice* device = pKernel->GetGFXDevice();
    ASSERT_EQ(engine.CreateGraphicsDevice(nullptr), device);
    const EngineCore::GFXRenderTarget* target = device->GetMainRenderTarget();
    EXPECT_EQ(PlaceOf(*target), (std::vector<int>{0, 0, 320, 480}));

    // Edges become an origin and a size: 210 - 10 is 200 wide and 320 - 20 is 300 high.
    engine.SetViewport(nullptr, 10, 20, 210, 320);
    EXPECT_EQ(PlaceOf(*target), (std::vector<int>{10, 20, 200, 300}));
    // Another view's rectangle is only kept; once that view is the one drawn in, its next change moves the target.
    int otherView = 0;
    // Only the variable's address is used, as a view that differs from the null one the device was
    // created for.
    engine.SetViewport(&otherView, 0, 0, 100, 50);
    EXPECT_EQ(options->GetViewportWidth(), 100u);
    EXPECT_EQ(PlaceOf(*target), (std::vector<int>{10, 20, 200, 300}));
    // The same rectangle again is no change, so the target stays where it was even though this
    // view is now the one drawn in.
    engine.SetViewport(&otherView, 0, 0, 100, 50);
    EXPECT_EQ(PlaceOf(*target), (std::vector<int>{10, 20, 200, 300}));
    engine.SetViewport(&otherView, 5, 5, 105, 55);
    EXPECT_EQ(PlaceOf(*target), (std::vector<int>{5, 5, 100, 50}));
}

TEST_F(ClientEngineTest, LeavingFullscreenPutsTheMainRenderTargetBackInTheView)
{
    ClientEngine& engine = MakeEngine();
    engine.SetViewport(nullptr, 10, 20, 210, 320);
    // Set before the device exists, so the target is created fullscreen: it has the view's size of
    // 200 by 300 but starts at 0, 0 instead of 10, 20.
    engine.SetFullscreen(true);
    EngineCore::GFXDevice* device = pKernel->GetGFXDevice();
    ASSERT_EQ(engine.CreateGraphicsDevice(nullptr), device);
    const EngineCore::GFXRenderTarget* target = device->GetMainRenderTarget();
    // The screen's size, from its corner.
    EXPECT_EQ(PlaceOf(*target), (std::vector<int>{0, 0, 200, 300}));

    engine.SetFullscreen(false);
    EXPECT_EQ(PlaceOf(*target), (std::vector<int>{10, 20, 200, 300}));
    // While fullscreen, a change of the view is only kept; leaving takes the view as it is then.
    engine.SetFullscreen(true);
    engine.SetViewport(nullptr, 5, 5, 105, 55);
    // Neither going fullscreen with the device already up nor the new rectangle has moved the
    // target; it still has the place from before.
    EXPECT_EQ(PlaceOf(*target), (std::vector<int>{10, 20, 200, 300}));
    engine.SetFullscreen(false);
    EXPECT_EQ(PlaceOf(*target), (std::vector<int>{5, 5, 100, 50}));
}
}
}
