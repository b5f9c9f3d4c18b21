#include "EngineCore/HighLevel/Game/Game.h"

#include "GameTestSupport.h"
#include "PluginSigning.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::Identity;
using Testing::kDay;
using Testing::LogRecorder;
using Quorin::Testing::TempFolder;

// How a plug-in folder is spoilt before loading.
enum class Fault
{
    kNone,
    kUnsigned,
    kExpired,
    kOtherAuthority,
    kWrongSignature,
    kTamperedManifest,
    kTamperedLibrary,
    kNoTrustStore
};

class GameNativePluginLoadTest : public Testing::GameTest
{
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        oAuthority.Make("Quorin test authority", nullptr, -kDay, kDay);
        oFolder.Write("trust.pem", oAuthority.Pem());
    }

    // Writes plug-in "Signed" under the folder, signed by a key of the test authority unless `fault`
    // says otherwise, and points the game at it.
    void Install(Game* game, Fault fault)
    {
        Identity otherAuthority, signer, stranger;
        otherAuthority.Make("Another authority", nullptr, -kDay, kDay);
        const Identity& issuer = fault == Fault::kOtherAuthority ? otherAuthority : oAuthority;
        if (fault == Fault::kExpired)
            signer.Make("Signed plug-in", &issuer, -2 * kDay, -kDay);
        else
            signer.Make("Signed plug-in", &issuer, -kDay, kDay);
        stranger.Make("Stranger", &oAuthority, -kDay, kDay);

        const std::string library = Testing::ReadWholeFile(QUORIN_SIGNED_TEST_PLUGIN);
        ASSERT_FALSE(library.empty());
        const std::string certificate = fault == Fault::kUnsigned ? "" : "<certificate>" + signer.Body() + "</certificate>";
        std::string manifest = Testing::MakeManifestText("Signed", "libSigned.so", library, certificate);
        const std::string signature = (fault == Fault::kWrongSignature ? stranger : signer).Sign(manifest);
        if (fault == Fault::kTamperedManifest)
            manifest.replace(manifest.find("x86_64"), 6, "x86_65");
        oFolder.Write("Plugins/Signed/Manifest.xml", manifest);
        oFolder.Write("Plugins/Signed/Manifest.xml.sig", signature);
        oFolder.Write("Plugins/Signed/Contents/Linux/libSigned.so", fault == Fault::kTamperedLibrary ? library + '\0' : library);
        game->SetNativePluginFolder((oFolder / "Plugins/").c_str());
        game->SetNativePluginTrustStore(fault == Fault::kNoTrustStore ? "" : (oFolder / "trust.pem").c_str());
    }

    static std::vector<std::string> HeardByPlugin()
    {
        std::vector<std::string> heard;
        for (const Testing::LogLine& line : LogRecorder::Lines())
            if (line.sText.starts_with("signed plugin heard ") || line.sText.starts_with("Registered native plugin"))
                heard.push_back(line.sText);
        return heard;
    }

    TempFolder oFolder;
    Identity oAuthority;
    LogRecorder oLog;
};

TEST_F(GameNativePluginLoadTest, SignedPluginLoadsHearsEventsInOrderAndCallsTheEngine)
{
    Game* game = NewGame();
    Install(game, Fault::kNone);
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

TEST_F(GameNativePluginLoadTest, UntrustedPluginsAreRefusedWithTheirReason)
{
    struct Case
    {
        Fault eFault;
        const char* pReason;
    };
    const Case cases[] = {
        {Fault::kUnsigned, "No certificate found in native plugin manifest file : "},
        {Fault::kExpired, "Native plugin certificate refused : certificate has expired"},
        {Fault::kOtherAuthority, "Native plugin certificate refused : unable to get local issuer certificate"},
        {Fault::kWrongSignature, "Invalid signature of native plugin manifest file : "},
        {Fault::kTamperedManifest, "Invalid signature of native plugin manifest file : "},
        {Fault::kTamperedLibrary, "Native plugin file does not match its manifest : "},
        {Fault::kNoTrustStore, "No trust store is set for native plugins"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pReason);
        Game* game = NewGame();
        Install(game, test.eFault);
        LogRecorder::Clear();
        EXPECT_FALSE(game->RegisterNativePlugin("Signed"));
        EXPECT_EQ(game->GetNativePluginCount(), 0u);
        bool logged = false;
        for (const std::string& warning : LogRecorder::Warnings())
            logged = logged || warning.starts_with(test.pReason);
        EXPECT_TRUE(logged);
        EXPECT_TRUE(HeardByPlugin().empty());
    }
}

TEST_F(GameNativePluginLoadTest, AnIdentifierNeverLeavesThePluginFolder)
{
    Game* game = NewGame();
    Install(game, Fault::kNone);
    // The same plug-in reached from a sibling folder through "..".
    oFolder.Write("Plugins/Other/placeholder", "");
    for (const char* identifier : {"../Plugins/Signed", "Other/../Signed", "..", ".", "", "/tmp"})
    {
        SCOPED_TRACE(identifier);
        EXPECT_FALSE(game->RegisterNativePlugin(identifier));
    }
    EXPECT_EQ(game->GetNativePluginCount(), 0u);
}
}
}
