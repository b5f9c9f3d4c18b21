/*
 * Builds plug-in folders on disk, has a real game register them, and checks which ones load, what
 * a loaded library hears, and what is left after a refusal. The fixture makes a certificate
 * authority and stores its certificate as the trust store; Install then writes a library, a
 * manifest describing it and a signature, with at most one fault. Tests register the plug-in
 * directly or by starting the game, and read the result from the recorded log, the plug-in counts
 * and the sound device. Environment variables carry settings into the test libraries and traces of
 * their running back out, so tests set or clear them around their runs.
 */
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameNativePlugins.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/QelX/AudioBackend.h"
#include "Platform/Shell/QelEngine_NotificationCenter.h"
#include "Tools/Plugin/PluginFolderSigner.h"

#include "Tests/Support/GameTestSupport.h"
#include "Tests/Support/PluginSigning.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/TempFolder.h"
#include "Tests/Support/BuiltPaths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::Identity;
using Testing::kDay;
using Testing::LogRecorder;
using Quorin::Testing::TempFolder;
namespace fs = std::filesystem;

// How a plug-in folder is spoilt before loading.
enum class Fault
{
    kNone,
    // The manifest carries no certificate element at all, though a signature file is still written
    // beside it.
    kUnsigned,
    // The certificate element is there with nothing in it, which has a refusal message of its own.
    kEmptyCertificate,
    kExpired,
    // The signer is issued by a second authority whose certificate is not in the trust store.
    kOtherAuthority,
    // The manifest names the signer's certificate but is signed with another key of the same
    // authority, so the certificate holds and only the signature fails.
    kWrongSignature,
    // The manifest is edited after signing, from "x86_64" to "x86_65", so the signature no longer
    // covers its text.
    kTamperedManifest,
    // One zero byte is added to the library after the manifest was made from the original bytes.
    kTamperedLibrary,
    kNoTrustStore,
    kTrustStoreIsAPipe,
    kTrustStoreIsAFolder,
    // The certificate is issued for "serverAuth" instead of "codeSigning"; its issuer and dates
    // are in order.
    kNotForCodeSigning,
    // The manifest leaves out libc.so.6, which the library needs.
    kUndeclaredDependency
};

class GameNativePluginLoadTest : public Testing::GameTest
{
protected:
    // The base class sets up first. The trust store is written here as well as in Install, because
    // a test that signs its folder with the tool does not call Install and relies on this file.
    void SetUp() override
    {
        GameTest::SetUp();
        oAuthority.Make("Quorin test authority", nullptr, -kDay, kDay);
        oFolder.Write("trust.pem", oAuthority.Pem());
    }

    // Writes plug-in "Signed" (the library at `libraryPath`) under the folder, signed by a key of the
    // test authority unless `fault` says otherwise, and points the game at it.
    void Install(Game* game, Fault fault, const std::string& libraryPath = Quorin::Testing::BesideTestProgram(QUORIN_SIGNED_TEST_PLUGIN))
    {
        // All three identities are made on each call; the fault decides below which of them issues
        // or signs.
        Identity otherAuthority, signer, stranger;
        otherAuthority.Make("Another authority", nullptr, -kDay, kDay);
        const Identity& issuer = fault == Fault::kOtherAuthority ? otherAuthority : oAuthority;
        // The window is given as offsets from now: an expired certificate ran from two days ago to
        // one day ago, the others run from yesterday to tomorrow.
        if (fault == Fault::kExpired)
            signer.Make("Signed plug-in", &issuer, -2 * kDay, -kDay);
        else
            signer.Make("Signed plug-in", &issuer, -kDay, kDay, fault == Fault::kNotForCodeSigning ? "serverAuth" : "codeSigning");
        // Issued by the trusted authority, so that with kWrongSignature the mismatch between key
        // and certificate is the only thing wrong.
        stranger.Make("Stranger", &oAuthority, -kDay, kDay);

        // The manifest is made from the real bytes of the library. A failed assertion ends Install
        // only, not the test that called it.
        const std::string library = Testing::ReadWholeFile(libraryPath);
        ASSERT_FALSE(library.empty());
        const std::string certificate = fault == Fault::kUnsigned           ? ""
                                        : fault == Fault::kEmptyCertificate ? "<certificate></certificate>"
                                                                            : "<certificate>" + signer.Body() + "</certificate>";
        // The C library is one the plug-in asks for.
        const std::string dependencies = Testing::DependencyElements(library, fault == Fault::kUndeclaredDependency ? "libc.so.6" : "");
        // The order matters from here on: the manifest describes the untouched library, is then
        // signed, and only afterwards are the manifest or library altered, so each alteration
        // contradicts something already fixed.
        std::string manifest = Testing::MakeManifestText("Signed", "libSigned.so", library, certificate, &dependencies);
        const std::string signature = (fault == Fault::kWrongSignature ? stranger : signer).Sign(manifest);
        // Same length in and out. The manifest must contain "x86_64": if find returned npos,
        // replace would throw std::out_of_range.
        if (fault == Fault::kTamperedManifest)
            manifest.replace(manifest.find("x86_64"), 6, "x86_65");
        oFolder.Write("Plugins/Signed/Manifest.xml", manifest);
        oFolder.Write("Plugins/Signed/Manifest.xml.sig", signature);
        // The string carries its own length, so the added zero byte really reaches the file and
        // makes it one byte longer.
        oFolder.Write("Plugins/Signed/Contents/Linux/libSigned.so", fault == Fault::kTamperedLibrary ? library + '\0' : library);
        game->SetNativePluginFolder((oFolder / "Plugins/").c_str());
        // Only the path is set here. The file may still change below, since the store is read when
        // a plug-in registers.
        game->SetNativePluginTrustStore(fault == Fault::kNoTrustStore ? "" : (oFolder / "trust.pem").c_str());
        // The store as each case needs it: only a regular file is read (a pipe would hold the player).
        const fs::path store = oFolder / "trust.pem";
        // An earlier call in the same test may have left a file, a pipe or a folder under this
        // name. The table of faults runs the pipe case just before the folder case, and mkfifo
        // fails on a name that exists.
        fs::remove_all(store);
        if (fault == Fault::kTrustStoreIsAPipe)
            ASSERT_EQ(mkfifo(store.c_str(), 0600), 0);
        else if (fault == Fault::kTrustStoreIsAFolder)
            fs::create_directory(store);
        else
            oFolder.Write("trust.pem", oAuthority.Pem());
    }

    // Picks the engine's registration lines and the plug-in's own lines out of the log in the
    // order they were recorded, so one comparison checks both content and order.
    static std::vector<std::string> HeardByPlugin()
    {
        std::vector<std::string> heard;
        for (const Testing::LogLine& line : LogRecorder::Lines())
            if (line.sText.starts_with("signed plugin heard ") || line.sText.starts_with("Registered native plugin"))
                heard.push_back(line.sText);
        return heard;
    }

    TempFolder oFolder;
    // trust.pem holds this authority's certificate, so a signer has to be issued by it to be
    // accepted.
    Identity oAuthority;
    LogRecorder oLog;
};

// Start alone gives the registration line and the first event, as the test of the signing tool
// also shows. The four calls after it account for the other five events.
TEST_F(GameNativePluginLoadTest, SignedPluginLoadsHearsEventsInOrderAndCallsTheEngine)
{
    Game* game = NewGame();
    Install(game, Fault::kNone);
    // This only notes the identifier; the plug-in is loaded and registered during Start.
    game->AddReferencedNativePlugin("Signed");
    ASSERT_TRUE(game->Start());
    ASSERT_TRUE(game->Update());
    game->Pause();
    ASSERT_TRUE(game->Resume());
    game->ApplicationWillQuit();
    // Each event reaches the log through the engine table the runtime filled.
    EXPECT_EQ(HeardByPlugin(), (std::vector<std::string>{"Registered native plugin : Signed", "signed plugin heard 7cbb0aef",
                                                         "signed plugin heard 9791c035", "signed plugin heard 6a05f39a",
                                                         "signed plugin heard 3458cd8d", "signed plugin heard 2d9073a7",
                                                         "signed plugin heard 1802643e"}));
}

// What a game author ships: a folder with the author's manifest, the library and a file of its own,
// signed in place by the signing tool.
TEST_F(GameNativePluginLoadTest, AFolderSignedByTheToolLoads)
{
    // The key and certificate are written beside the Plugins folder, not inside the plug-in, so
    // they are not part of what is signed.
    Identity signer;
    signer.Make("Signed plug-in", &oAuthority, -kDay, kDay);
    oFolder.Write("signer.key", signer.KeyPem());
    oFolder.Write("signer.pem", signer.Pem());
    // This manifest has no certificate, and the loader refuses one like that, so the tool has to
    // complete it for the plug-in to load.
    oFolder.Write("Plugins/Signed/Manifest.xml", "<manifest><plugin name=\"Signed\"><files><platform type=\"Linux\"><arch type=\"x86_64\">libSigned.so</arch>"
                                                 "</platform></files></plugin></manifest>");
    oFolder.Write("Plugins/Signed/Contents/Linux/libSigned.so", Testing::ReadWholeFile(Quorin::Testing::BesideTestProgram(QUORIN_SIGNED_TEST_PLUGIN)));
    oFolder.Write("Plugins/Signed/Contents/Level.txt", "level one");
    // Runs after the library and Level.txt are in place, because the tool signs the folder as it
    // finds it.
    ASSERT_TRUE(Tools::PluginFolderSigner::Sign(oFolder / "Plugins/Signed", oFolder / "signer.key", oFolder / "signer.pem"));
    Game* game = NewGame();
    game->SetNativePluginFolder((oFolder / "Plugins/").c_str());
    // Install is not used here, so the test itself points the game at the store SetUp wrote.
    game->SetNativePluginTrustStore((oFolder / "trust.pem").c_str());
    game->AddReferencedNativePlugin("Signed");
    ASSERT_TRUE(game->Start());
    EXPECT_EQ(HeardByPlugin(), (std::vector<std::string>{"Registered native plugin : Signed", "signed plugin heard 7cbb0aef"}));
}

TEST_F(GameNativePluginLoadTest, ThePluginsAudioBackEndRunsWhileTheGameRuns)
{
    Game* game = NewGame();
    Install(game, Fault::kNone);
    game->AddReferencedNativePlugin("Signed");
    ASSERT_TRUE(game->Start());
    // The sound device belongs to the kernel, not the game, so it can still be asked once the game
    // has stopped.
    const SNDDevice* sound = pKernel->GetSNDDevice();
    ASSERT_NE(sound->GetCurrentPluginBackend(), nullptr);
    EXPECT_STREQ(sound->GetCurrentPluginBackend()->GetName(), "Signed");
    game->Stop();
    // The back end's code lives in the plug-in's library, so the device must let go of it when the
    // game stops.
    EXPECT_EQ(sound->GetCurrentPluginBackend(), nullptr);
    std::vector<std::string> heard;
    // Takes the back end's own lines and the engine's lines about it. Together they show that the
    // back end starts before the engine reports it registered.
    for (const Testing::LogLine& line : LogRecorder::Lines())
        if (line.sText.starts_with("signed backend") || line.sText.find("audio backend") != std::string::npos)
            heard.push_back(line.sText);
    EXPECT_EQ(heard, (std::vector<std::string>{"signed backend started", "Registered audio backend: Signed", "signed backend stopped"}));
}

// The application's notification queue is the centre the engine hands its plug-ins: the plug-in
// observes by name what the application posts, those held back until it was loaded included, until
// its game stops and its library closes.
TEST_F(GameNativePluginLoadTest, ThePluginObservesTheApplicationsNotificationsByNameWhileItsGameRuns)
{
    using Center = Platform::QelEngine_NotificationCenter;
    Center& center = Center::GetSharedInstance();
    // The centre is shared by the whole process, so it is emptied here and again at the end to
    // keep notifications from crossing between tests.
    center.Reset();
    GameNativePlugins::SetNotificationCenter(&center);
    // Each notification carries the application's name; a url entry is added only when one is
    // given.
    const auto post = [](const char* name, const char* url = nullptr) {
        Platform::QelEngine_NotificationParams params;
        params.Insert("application", "QelPlayer");
        if (url)
            params.Insert("url", url);
        Center::PostNotificationName(name, &params);
    };
    // Take is used instead of Lines so that a second call reports only what came after the first.
    // The 23 characters cut off are the length of "signed plugin notified ".
    const auto notified = [] {
        std::vector<std::string> lines;
        for (const Testing::LogLine& line : LogRecorder::Take())
            if (line.sText.starts_with("signed plugin notified "))
                lines.push_back(line.sText.substr(23));
        return lines;
    };

    // Posted before a game exists, so the centre has to hold it until the plug-in is there to hear
    // it.
    post("applicationDidFinishLaunchingWithOptions");
    Game* game = NewGame();
    Install(game, Fault::kNone);
    game->AddReferencedNativePlugin("Signed");
    ASSERT_TRUE(game->Start());
    // Two flushes run, yet the list below expects the launch notification once.
    Center::FlushNotifications();
    Center::FlushNotifications();
    post("applicationWillResignActive");
    // Missing from the expected list on purpose: the plug-in hears the names it observes, not
    // everything posted.
    post("applicationDidReceiveMemoryWarning");
    post("applicationDidBecomeActive");
    post("applicationHandleOpenURL", "qel://level/2");
    EXPECT_EQ(notified(), (std::vector<std::string>{"applicationDidFinishLaunchingWithOptions", "applicationWillResignActive",
                                                    "applicationDidBecomeActive", "applicationHandleOpenURL qel://level/2"}));

    // Its library is closed with its game: a notification that still reached it would run code no
    // longer there.
    ASSERT_TRUE(game->Stop());
    // The plug-in heard this same name earlier, so silence now comes from stopping the game and
    // not from a name it ignores.
    post("applicationWillResignActive");
    post("applicationWillTerminate");
    EXPECT_TRUE(notified().empty());
    // The centre was set for the engine as a whole, not for this game, so it is taken away again
    // before later tests.
    GameNativePlugins::SetNotificationCenter(nullptr);
    center.Reset();
}

TEST_F(GameNativePluginLoadTest, UntrustedPluginsAreRefusedWithTheirReason)
{
    struct Case
    {
        Fault eFault;
        // The start of the expected warning; what follows it, such as a path, is not compared.
        const char* pReason;
    };
    // Two pairs share a reason: both signature faults end at the same check, and a pipe and a
    // folder are both stores that cannot be read.
    const Case cases[] = {
        {Fault::kUnsigned, "No certificate found in native plugin manifest file : "},
        {Fault::kEmptyCertificate, "Empty certificate found in native plugin manifest file : "},
        {Fault::kExpired, "Native plugin certificate refused : certificate has expired"},
        {Fault::kOtherAuthority, "Native plugin certificate refused : unable to get local issuer certificate"},
        {Fault::kWrongSignature, "Invalid signature of native plugin manifest file : "},
        {Fault::kTamperedManifest, "Invalid signature of native plugin manifest file : "},
        {Fault::kTamperedLibrary, "Native plugin file does not match its manifest : "},
        {Fault::kNoTrustStore, "No trust store is set for native plugins"},
        {Fault::kTrustStoreIsAPipe, "Could not read native plugin trust store : "},
        {Fault::kTrustStoreIsAFolder, "Could not read native plugin trust store : "},
        {Fault::kNotForCodeSigning, "Native plugin certificate refused : not issued for code signing"},
        {Fault::kUndeclaredDependency, "Native plugin file needs a library its manifest does not name : "},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pReason);
        Game* game = NewGame();
        Install(game, test.eFault);
        // Clears what making the game and the folder logged, so that the checks below see the
        // registration alone.
        LogRecorder::Clear();
        EXPECT_FALSE(game->RegisterNativePlugin("Signed"));
        EXPECT_EQ(game->GetNativePluginCount(), 0u);
        // Other warnings may be logged as well; one of them has to begin with the expected reason.
        bool logged = false;
        for (const std::string& warning : LogRecorder::Warnings())
            logged = logged || warning.starts_with(test.pReason);
        EXPECT_TRUE(logged);
        // Neither a registration line nor a line from the plug-in, so a refused library got no
        // event.
        EXPECT_TRUE(HeardByPlugin().empty());
    }
}

TEST_F(GameNativePluginLoadTest, ALinkInPlaceOfTheLibraryIsNotFollowed)
{
    Game* game = NewGame();
    Install(game, Fault::kNone);
    const fs::path library = oFolder / "Plugins/Signed/Contents/Linux/libSigned.so";
    // The link leads to the very bytes the manifest describes, so the contents would match and
    // only the link itself can be the ground for refusal.
    fs::rename(library, oFolder / "elsewhere.so");
    fs::create_symlink(oFolder / "elsewhere.so", library);
    EXPECT_FALSE(game->RegisterNativePlugin("Signed"));
    EXPECT_EQ(game->GetNativePluginCount(), 0u);
}

TEST_F(GameNativePluginLoadTest, ARegistrationThatFailsLeavesNoRecord)
{
    // A signed library without the entry point: it loads, then registration fails.
    unsetenv("QUORIN_UNSIGNED_LIBRARY_RAN");
    Game* game = NewGame();
    // Install signs whatever library it is given, so this one passes the checks and reaches the
    // loading step.
    Install(game, Fault::kNone, Quorin::Testing::BesideTestProgram(QUORIN_UNSIGNED_TEST_LIBRARY));
    EXPECT_FALSE(game->RegisterNativePlugin("Signed"));
    // The library's own code sets the variable, which proves that it was loaded and that the
    // failure came afterwards.
    EXPECT_NE(std::getenv("QUORIN_UNSIGNED_LIBRARY_RAN"), nullptr);
    EXPECT_EQ(game->GetNativePluginCount(), 0u);
    // Nothing left behind answers for the identifier: a second try checks and fails again.
    LogRecorder::Clear();
    EXPECT_FALSE(game->RegisterNativePlugin("Signed"));
    EXPECT_FALSE(LogRecorder::Warnings().empty());
}

// Whatever step throws, the registration fails with its warning, the game runs on and nothing of the
// plug-in is kept: no record, no plug-in in the AI runtime, no audio back end.
TEST_F(GameNativePluginLoadTest, APluginThatThrowsWhileItRegistersIsRefusedAndTheGameRuns)
{
    const SNDDevice* sound = pKernel->GetSNDDevice();
    // Each name is a point at which the library throws; it is passed through the environment
    // because the library offers no other input here.
    for (const char* step : {"entry", "version", "setup", "packages", "table", "backends", "start"})
    {
        SCOPED_TRACE(step);
        setenv("QUORIN_THROWING_PLUGIN_STEP", step, 1);
        Game* game = NewGame();
        Install(game, Fault::kNone, Quorin::Testing::BesideTestProgram(QUORIN_THROWING_TEST_PLUGIN));
        game->AddReferencedNativePlugin("Signed");
        LogRecorder::Clear();
        // A referenced plug-in that cannot register does not keep the game from starting.
        ASSERT_TRUE(game->Start());
        EXPECT_TRUE(game->IsRunning());
        // One warning names the plug-in and a second covers the list of referenced ones, each
        // logged once.
        EXPECT_EQ(LogRecorder::CountBeginningWith("Could not register native plugin : Signed"), 1u);
        EXPECT_EQ(LogRecorder::CountBeginningWith("Could not register all referenced native plugins !"), 1u);
        EXPECT_EQ(game->GetNativePluginCount(), 0u);
        EXPECT_EQ(game->GetAIRuntime()->GetPluginCount(), 0u);
        EXPECT_EQ(sound->GetCurrentPluginBackend(), nullptr);
        EXPECT_EQ(LogRecorder::CountBeginningWith("Registered audio backend"), 0u);
        ASSERT_TRUE(game->Update());
        ASSERT_TRUE(game->Stop());
    }
    // The same library registers when nothing throws.
    setenv("QUORIN_THROWING_PLUGIN_STEP", "none", 1);
    // Registers directly without starting the game, so the AI runtime's count and the back end
    // come from registration alone.
    Game* game = NewGame();
    Install(game, Fault::kNone, Quorin::Testing::BesideTestProgram(QUORIN_THROWING_TEST_PLUGIN));
    EXPECT_TRUE(game->RegisterNativePlugin("Signed"));
    EXPECT_EQ(game->GetAIRuntime()->GetPluginCount(), 1u);
    ASSERT_NE(sound->GetCurrentPluginBackend(), nullptr);
    // The back end gives its own name, "Throwing", although the plug-in is registered as "Signed".
    EXPECT_STREQ(sound->GetCurrentPluginBackend()->GetName(), "Throwing");
    game->Stop();
    unsetenv("QUORIN_THROWING_PLUGIN_STEP");
}

// A plug-in's counts are answers, not promises: one past its bound refuses the plug-in before the
// engine makes room for them.
TEST_F(GameNativePluginLoadTest, APluginsCountsAreBounded)
{
    // Null leaves the plug-in's own count (one package of no function and one constant).
    struct Case
    {
        const char* pPackages;
        const char* pFunctions;
        const char* pConstants;
        // Null means the plug-in must register; otherwise this is the start of the warning.
        const char* pRefusal;
    };
    // Values at a bound pass and one past it fails. For the sums, 2 packages of 2048 functions
    // reach exactly 4096, while a third brings "2048 more" and is refused.
    const Case cases[] = {
        {"0", nullptr, nullptr, nullptr},
        {"256", nullptr, nullptr, nullptr},
        {"257", nullptr, nullptr, "Native plugin offers too many script packages : 257 more, at most 256 in all"},
        {"0xFFFFFFFF", nullptr, nullptr, "Native plugin offers too many script packages : 4294967295 more"},
        {nullptr, "4096", nullptr, nullptr},
        {nullptr, "4097", nullptr, "Native plugin offers too many script functions : 4097 more, at most 4096 in all"},
        {nullptr, "0xFFFFFFFF", nullptr, "Native plugin offers too many script functions : 4294967295 more"},
        {nullptr, nullptr, "0", nullptr},
        {nullptr, nullptr, "4096", nullptr},
        {nullptr, nullptr, "4097", "Native plugin offers too many script constants : 4097 more, at most 4096 in all"},
        {nullptr, nullptr, "0xFFFFFFFF", "Native plugin offers too many script constants : 4294967295 more"},
        // The bounds hold for the plug-in's packages together.
        {"2", "2048", "2048", nullptr},
        {"3", "2048", nullptr, "Native plugin offers too many script functions : 2048 more, at most 4096 in all"},
        {"3", nullptr, "2048", "Native plugin offers too many script constants : 2048 more, at most 4096 in all"},
    };
    setenv("QUORIN_THROWING_PLUGIN_STEP", "none", 1);
    // Null removes the variable, so a count from the case before does not carry over.
    const auto set = [](const char* variable, const char* count) {
        if (count)
            setenv(variable, count, 1);
        else
            unsetenv(variable);
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pRefusal ? test.pRefusal : "registers");
        set("QUORIN_THROWING_PLUGIN_PACKAGES", test.pPackages);
        set("QUORIN_THROWING_PLUGIN_FUNCTIONS", test.pFunctions);
        set("QUORIN_THROWING_PLUGIN_CONSTANTS", test.pConstants);
        Game* game = NewGame();
        Install(game, Fault::kNone, Quorin::Testing::BesideTestProgram(QUORIN_THROWING_TEST_PLUGIN));
        LogRecorder::Clear();
        EXPECT_EQ(game->RegisterNativePlugin("Signed"), test.pRefusal == nullptr);
        EXPECT_EQ(game->GetAIRuntime()->GetPluginCount(), test.pRefusal ? 0u : 1u);
        if (test.pRefusal)
        {
            EXPECT_EQ(LogRecorder::CountBeginningWith(test.pRefusal), 1u);
            EXPECT_EQ(LogRecorder::CountBeginningWith("Could not register native plugin : Signed"), 1u);
        }
        game->UnregisterNativePlugins();
    }
    // The environment belongs to the process, so the settings are removed before other tests load
    // this library.
    for (const char* variable : {"QUORIN_THROWING_PLUGIN_PACKAGES", "QUORIN_THROWING_PLUGIN_FUNCTIONS", "QUORIN_THROWING_PLUGIN_CONSTANTS",
                                 "QUORIN_THROWING_PLUGIN_STEP"})
        unsetenv(variable);
}

TEST_F(GameNativePluginLoadTest, AnIdentifierNeverLeavesThePluginFolder)
{
    Game* game = NewGame();
    Install(game, Fault::kNone);
    // The same plug-in reached from a sibling folder through "..".
    oFolder.Write("Plugins/Other/placeholder", "");
    // On disk the first two lead to the same folder that loads as "Signed", so only the form of
    // the identifier can cause the refusal. Other must exist, since the file system resolves ".."
    // only through a real folder.
    for (const char* identifier : {"../Plugins/Signed", "Other/../Signed", "..", ".", "", "/tmp"})
    {
        SCOPED_TRACE(identifier);
        EXPECT_FALSE(game->RegisterNativePlugin(identifier));
    }
    EXPECT_EQ(game->GetNativePluginCount(), 0u);
}

using NativePluginSwapThreads = GameNativePluginLoadTest;

// Races registration against a thread that keeps replacing the library file. The rule tested is
// that the bytes that were checked are the bytes that get loaded, whatever the path names by then.
TEST_F(NativePluginSwapThreads, ALibrarySwappedAfterItsCheckIsNeverLoaded)
{
    // An earlier test in the same process may have left this set by loading that library.
    unsetenv("QUORIN_UNSIGNED_LIBRARY_RAN");
    Game* game = NewGame();
    Install(game, Fault::kNone);
    const fs::path folder = oFolder / "Plugins/Signed/Contents/Linux";
    const std::string library = (folder / "libSigned.so").string();
    // Both sources lie in the library's own folder, so links and renames stay within one file
    // system, where a rename replaces the name in a single step.
    fs::copy_file(library, folder / "signed.keep");
    fs::copy_file(Quorin::Testing::BesideTestProgram(QUORIN_UNSIGNED_TEST_LIBRARY), folder / "unsigned.keep");
    // Puts the signed library, the other one, or a link to the other one in the library's place,
    // each by a rename, as fast as it can.
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        const std::string next = (folder / "next").string();
        const std::string sources[] = {(folder / "signed.keep").string(), (folder / "unsigned.keep").string()};
        // The pattern repeats every four turns: 0 and 2 put the signed library in place, 1 a hard
        // link to the other one, 3 a symbolic link to it.
        for (unsigned turn = 0; !stop.load(); ++turn)
        {
            const bool other = turn % 2 != 0;
            const int made = other && turn % 4 == 3 ? symlink(sources[1].c_str(), next.c_str()) : link(sources[other].c_str(), next.c_str());
            // The rename also frees the name "next", which link and symlink need because both fail
            // on an existing name.
            if (made == 0)
                std::rename(next.c_str(), library.c_str());
        }
    });
    uint32 loaded = 0;
    // Makes at least 200 attempts and goes on to 2000 while nothing has loaded. If the first
    // success came at attempt 450, the loop would end right after it.
    for (int attempt = 0; attempt < 200 || (loaded == 0 && attempt < 2000); ++attempt)
    {
        loaded += game->RegisterNativePlugin("Signed") ? 1 : 0;
        // Drops the plug-in after each attempt, so the next one has to open and check the file
        // again.
        game->UnregisterNativePlugins();
    }
    // The thread uses locals by reference and must be joined before they go; destroying a thread
    // still joinable would end the program.
    stop = true;
    swapper.join();
    // Without one success the next check would prove nothing, since refusing every attempt would
    // also keep the other library from running.
    EXPECT_GT(loaded, 0u);
    EXPECT_EQ(std::getenv("QUORIN_UNSIGNED_LIBRARY_RAN"), nullptr);
}
}
}
