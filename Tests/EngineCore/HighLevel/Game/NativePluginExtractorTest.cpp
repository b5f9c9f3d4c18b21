/*
 * Builds packs that carry a signed plug-in, sound or spoilt in one chosen way, opens them through
 * PakFile and checks what reaches the disk, what the pack still lists and what is logged. The
 * fixture makes two authorities with a signer under each and trusts only the first; Plugin() turns
 * a fault into pack entries, and Open() writes them to game.kpk and extracts below root/. The
 * trust store, the extraction switch and the recorded log are shared through static calls, so a
 * test that changes one sets it again for its next case. Tests that open several packs close oPack
 * in between, and remove root/ where earlier files would blur the result.
 */
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/NativePluginExtractor.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"

#include "Tests/Support/GameTestSupport.h"
#include "Tests/Support/PluginSigning.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/PakFixtures.h"
#include "Tests/Support/TempFolder.h"
#include "Tests/Support/BuiltPaths.h"
#include "Tools/Pack/PakFolder.h"
#include "Tools/Pack/PakWriter.h"
#include "Tools/Plugin/PluginFolderSigner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::Identity;
using Testing::kDay;
using Testing::LogRecorder;
using Testing::PakEntrySpec;
using Quorin::Testing::TempFolder;
namespace fs = std::filesystem;

constexpr const char* kLibraryPath = "Plugins/Signed/Contents/Linux/libSigned.so";
constexpr const char* kManifestPath = "Plugins/Signed/Manifest.xml";

Testing::Bytes Bytes(const std::string& text) { return Testing::Bytes(text.begin(), text.end()); }

// The number under which the pack finds an entry, computed from the exact bytes of its path, so a
// file that is renamed or moved gets another key. Signature blocks hold these keys too, which some
// tests rely on to patch or predict them.
uint32 Key(const std::string& path) { return Crc32::Compute(uint32(path.size()), path.data(), 0); }

// How a plug-in in a pack is spoilt.
enum class Fault
{
    kNone,
    kNoSignatureBlock,
    kNoCertificate,
    // The stranger both signs and supplies the certificate, so the two agree with each other and
    // only the authority behind them is not the trusted one.
    kOtherAuthority,
    // The manifest carries the trusted signer's certificate while the stranger's key makes the
    // signature block, so the certificate passes and the signature does not.
    kWrongSignature,
    // One zero byte is added to the packed library after the original bytes were signed.
    kTamperedLibrary,
    kSignedFileMissing,
    // Plugin() builds the same entries as for kNone; the test itself has to point the trust store
    // at a file that does not exist.
    kNoTrustStore
};

struct PluginFile
{
    std::string sPath;
    std::string sBytes;
    // When false, the file is packed but left out of the signed list, as if someone had added it
    // after signing.
    bool bSigned = true;
};

class NativePluginExtractorTest : public Testing::GameTest
{
protected:
    // Each authority is made before the identity it issues, since the issuer is passed in. Only
    // the first authority goes into trust.pem, which is what makes the stranger's signatures
    // untrusted.
    void SetUp() override
    {
        GameTest::SetUp();
        oAuthority.Make("Quorin test authority", nullptr, -kDay, kDay);
        oOtherAuthority.Make("Another authority", nullptr, -kDay, kDay);
        oSigner.Make("Signed plug-in", &oAuthority, -kDay, kDay);
        oStranger.Make("Stranger", &oOtherAuthority, -kDay, kDay);
        oFolder.Write("trust.pem", oAuthority.Pem());
        NativePluginExtractor::SetTrustStore((oFolder / "trust.pem").c_str());
        PakFile::SetExtractNativePlugins(true);
        sLibrary = Testing::ReadWholeFile(Quorin::Testing::BesideTestProgram(QUORIN_SIGNED_TEST_PLUGIN));
        ASSERT_FALSE(sLibrary.empty());
    }

    // The trust store and the extraction switch do not belong to the fixture object, so without
    // this reset they would carry over into tests that run later in the same process.
    void TearDown() override
    {
        oPack.Close();
        NativePluginExtractor::SetTrustStore("");
        PakFile::SetExtractNativePlugins(false);
        GameTest::TearDown();
    }

    // Plug-in "Signed" under `folder` ("Plugins/Signed/" unless a test moves it), its library signed
    // with the manifest, with `extra` files beside them.
    std::vector<PakEntrySpec> Plugin(Fault fault, const std::vector<PluginFile>& extra = {}, bool lengthField = false,
                                     const std::string& folder = "Plugins/Signed/")
    {
        const std::string library = folder + "Contents/Linux/libSigned.so";
        // The two certificate forms go with the two signature forms: with lengthField set, the
        // signature block also records its signature's length.
        const std::string opening = lengthField ? "<certificate format=\"pem\">" : "<certificate>";
        const Identity& signer = fault == Fault::kOtherAuthority ? oStranger : oSigner;
        const std::string certificate = fault == Fault::kNoCertificate ? "" : opening + signer.Body() + "</certificate>";
        std::string text = Testing::MakeManifestText("Signed", "libSigned.so", sLibrary, certificate);
        // The searched text is 21 characters long, so the version lands directly after the name
        // attribute. This happens before signing, so the version is part of the signed text.
        if (!sVersion.empty())
            text.replace(text.find("<plugin name=\"Signed\"") + 21, 0, " version=\"" + sVersion + "\"");
        std::vector<std::pair<std::string, std::string>> signedFiles = {{library, sLibrary}};
        for (const PluginFile& file : extra)
            if (file.bSigned)
                signedFiles.emplace_back(file.sPath, file.sBytes);
        // The file is listed as signed but gets no pack entry below, so the signature names
        // something the pack cannot supply.
        if (fault == Fault::kSignedFileMissing)
            signedFiles.emplace_back(folder + "Contents/Linux/absent.bin", "absent");
        std::string manifest = fault == Fault::kNoSignatureBlock
                                   ? text
                                   : Testing::AppendSignatureBlock(text, signedFiles, fault == Fault::kWrongSignature ? oStranger : signer, lengthField);
        // The .sig file signs the finished manifest with its signature block, so it has to be made
        // last. The manifest must stay the first entry, because tests read and patch it as
        // entries[0].
        std::vector<PakEntrySpec> entries = {{folder + "Manifest.xml", Bytes(manifest)},
                                             {folder + "Manifest.xml.sig", Bytes(signer.Sign(manifest))},
                                             {library, Bytes(fault == Fault::kTamperedLibrary ? sLibrary + '\0' : sLibrary)}};
        for (const PluginFile& file : extra)
            entries.push_back({file.sPath, Bytes(file.sBytes)});
        return entries;
    }

    // Opens the pack of `entries` as the client does; the plug-in folder it gives back.
    std::string Open(const std::vector<PakEntrySpec>& entries, String* game = nullptr)
    {
        // Each call overwrites game.kpk. The pack is expected to open even when its plug-in is
        // refused, so a refusal shows only in the files, the entries and the log.
        Testing::WriteFile(oFolder / "game.kpk", Testing::BuildPack(Testing::PackOptions(6), entries));
        // Passed in as the folder to extract under and changed by the call: "root/" comes back as
        // "root/Plugins/", or as "root/beef/Plugins/" when the game file has the identifier
        // 0xBEEF.
        String folder((oFolder / "root/").c_str());
        EXPECT_TRUE(oPack.Open((oFolder / "game.kpk").c_str(), false, game, String("gam"), 0, &folder, false));
        return folder.GetBuffer();
    }

    // Every file and link under the test's folder, relative to it.
    std::set<std::string> Tree() const
    {
        // The iterator does not descend into folder links, but is_directory() looks through them,
        // so the extra is_symlink() test keeps such a link in the result. Plain folders are left
        // out, so an empty folder left behind goes unnoticed.
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(oFolder.Path()))
            if (!entry.is_directory() || entry.is_symlink())
                names.insert(entry.path().lexically_relative(oFolder.Path()).string());
        return names;
    }

    // Matches the beginning of a warning only, so a case can leave out the details that follow its
    // reason.
    static bool Warned(const std::string& text)
    {
        for (const std::string& warning : LogRecorder::Warnings())
            if (warning.starts_with(text))
                return true;
        return false;
    }

    // Tells whether the opened pack still lists the path. Files of an extracted plug-in are gone
    // from the list, while those of a refused plug-in remain.
    bool InPack(const std::string& path) const { return oPack.GetEntryByKey(Key(path)) != nullptr; }

    TempFolder oFolder;
    Identity oAuthority, oOtherAuthority, oSigner, oStranger;
    std::string sLibrary;
    // The version the next plug-in's manifest carries, when not empty.
    std::string sVersion;
    PakFile oPack;
    LogRecorder oLog;
};

// The two files the fixture itself puts in the folder, so any other name in Tree() was written by
// the extraction or by the test.
const std::set<std::string> kNothingWritten = {"game.kpk", "trust.pem"};
const std::set<std::string> kExtracted = {"game.kpk", "trust.pem", "root/Plugins/Signed/Manifest.xml", "root/Plugins/Signed/Manifest.xml.sig",
                                          "root/Plugins/Signed/Contents/Linux/libSigned.so"};

// What a game author ships: the author's manifest, the library and a file of its own, signed in place
// by the signing tool and packed with the game's folder as the pack tool does.
TEST_F(NativePluginExtractorTest, AFolderSignedByTheToolAndPackedIsExtracted)
{
    oFolder.Write("signer.key", oSigner.KeyPem());
    oFolder.Write("signer.pem", oSigner.Pem());
    // The author's manifest has no certificate and no signature; the tool adds them to the file in
    // place. The comparison at the end therefore reads the signed manifest from Game/, not this
    // text.
    oFolder.Write("Game/Plugins/Signed/Manifest.xml", "<manifest><plugin name=\"Signed\"><files><platform type=\"Linux\"><arch type=\"x86_64\">"
                                                      "libSigned.so</arch></platform></files></plugin></manifest>");
    oFolder.Write("Game/" + std::string(kLibraryPath), sLibrary);
    oFolder.Write("Game/Plugins/Signed/Contents/Levels/One.txt", "level one");
    ASSERT_TRUE(Tools::PluginFolderSigner::Sign(oFolder / "Game/Plugins/Signed", oFolder / "signer.key", oFolder / "signer.pem"));
    Tools::PakWriter writer{Tools::PakWriter::Options()};
    ASSERT_TRUE(Tools::PakFolder::AddFolder(writer, (oFolder / "Game").c_str(), {}));
    ASSERT_TRUE(writer.WriteToFile((oFolder / "game.kpk").c_str()));
    String folder((oFolder / "root/").c_str());
    ASSERT_TRUE(oPack.Open((oFolder / "game.kpk").c_str(), false, nullptr, String("gam"), 0, &folder, false));
    for (const char* path : {kManifestPath, "Plugins/Signed/Manifest.xml.sig", kLibraryPath, "Plugins/Signed/Contents/Levels/One.txt"})
    {
        SCOPED_TRACE(path);
        EXPECT_EQ(Testing::ReadWholeFile(oFolder / ("root/" + std::string(path))), Testing::ReadWholeFile(oFolder / ("Game/" + std::string(path))));
        EXPECT_FALSE(InPack(path));
    }
    EXPECT_TRUE(LogRecorder::Warnings().empty());
}

TEST_F(NativePluginExtractorTest, SignedPluginIsExtractedAndThenLoads)
{
    for (const bool lengthField : {false, true})
    {
        SCOPED_TRACE(lengthField ? "signature with its length" : "signature to the end");
        // Each extra file probes one rule: the signed Android library is not written because it is
        // for another platform, notes.txt because it is unsigned, and empty.dat shows that a
        // signed file without content is still created. Plugins/Signed.txt shares the folder's
        // name but not its slash, so it does not belong to the plug-in.
        const std::vector<PakEntrySpec> entries = Plugin(Fault::kNone,
                                                         {{"Plugins/Signed/Contents/Android/libSigned.so", "elsewhere"},
                                                          {"Plugins/Signed/Contents/Linux/notes.txt", "unsigned", false},
                                                          {"Plugins/Signed/Contents/Linux/empty.dat", ""},
                                                          {"Plugins/Signed.txt", "beside the folder", false}},
                                                         lengthField);
        const std::string folder = Open(entries);
        EXPECT_EQ(folder, oFolder / "root/Plugins/");
        std::set<std::string> extracted = kExtracted;
        extracted.insert("root/Plugins/Signed/Contents/Linux/empty.dat");
        EXPECT_EQ(Tree(), extracted);
        for (const PakEntrySpec& entry : entries)
        {
            SCOPED_TRACE(entry.sPath);
            // Once the plug-in is extracted, its whole folder disappears from the pack, including
            // the files that were not written. Only the file beside the folder can still be read
            // from it.
            EXPECT_EQ(InPack(entry.sPath), entry.sPath == "Plugins/Signed.txt");
            if (fs::exists(oFolder / "root/" + entry.sPath))
            {
                EXPECT_EQ(Testing::ReadFile(oFolder / "root/" + entry.sPath), entry.aBytes);
            }
        }
        EXPECT_TRUE(Warned("Native plug-in file is not signed, not extracted: Plugins/Signed/Contents/Linux/notes.txt"));

        Game* game = NewGame();
        game->SetNativePluginFolder(folder.c_str());
        game->SetNativePluginTrustStore((oFolder / "trust.pem").c_str());
        EXPECT_TRUE(game->RegisterNativePlugin("Signed"));
        EXPECT_EQ(game->GetNativePluginCount(), 1u);
        // The plug-in is unregistered before its files are deleted, and root/ is emptied so that
        // the second signature form cannot pass on files left by the first.
        game->UnregisterNativePlugins();
        oPack.Close();
        fs::remove_all(oFolder / "root");
    }
}

TEST_F(NativePluginExtractorTest, TheGameIdentifierNamesTheFolderAndExtractionOffOnlyExpects)
{
    // The client passes the game factory's folder, under which the game file lies.
    const String gameFolder = pKernel->GetGameFactory()->GetFolder();
    std::vector<PakEntrySpec> entries = Plugin(Fault::kNone);
    // The length is given because the header contains zero bytes, at which a plain string
    // conversion would stop. The identifier follows these eight bytes, and 0xBEEF becomes the
    // folder name "beef".
    std::string gameFile("\x03\x00\x00\x00RwX\x10", 8);
    Testing::AppendUint32(gameFile, 0xBEEF);
    entries.push_back({std::string(gameFolder.GetBuffer()) + "Test.gam", Bytes(gameFile)});
    // Goes in as the folder to search for a game file and comes back as the name of the one found,
    // without folder or extension: "Test" for Test.gam. It has to be set again before the next
    // Open().
    String game = gameFolder;
    EXPECT_EQ(Open(entries, &game), oFolder / "root/beef/Plugins/");
    EXPECT_EQ(std::string(game.GetBuffer()), "Test");
    EXPECT_TRUE(fs::is_regular_file(oFolder / "root/beef/Plugins/Signed/Contents/Linux/libSigned.so"));
    oPack.Close();
    fs::remove_all(oFolder / "root");

    // Expected where the game's own plug-ins are looked for.
    PakFile::SetExtractNativePlugins(false);
    // With extraction off, the same folder is still returned and the plug-in's entries still leave
    // the pack, but nothing is written. The log names the path where each file is expected, so it
    // can be put there by hand.
    LogRecorder::Clear();
    game = gameFolder;
    EXPECT_EQ(Open(entries, &game), oFolder / "root/beef/Plugins/");
    EXPECT_EQ(Tree(), kNothingWritten);
    EXPECT_FALSE(InPack(kLibraryPath));
    bool expected = false;
    for (const Testing::LogLine& line : LogRecorder::Lines())
        expected = expected || line.sText == "Expecting native plug-in file: " + (oFolder / "root/beef/") + kLibraryPath;
    EXPECT_TRUE(expected);
}

// Every game looks for its plug-ins in a folder of its own, whether its pack carries plug-ins or not:
// the folder of its identifier, or of the one its saves use when it has none.
TEST_F(NativePluginExtractorTest, EachGameLooksForItsPluginsInItsOwnFolder)
{
    const String gameFolder = pKernel->GetGameFactory()->GetFolder();
    const auto gameFile = [&](const char* name, uint32 identifier) {
        std::string bytes("\x03\x00\x00\x00RwX\x10", 8);
        Testing::AppendUint32(bytes, identifier);
        return PakEntrySpec{std::string(gameFolder.GetBuffer()) + name + ".gam", Bytes(bytes)};
    };
    // Holds up to eight hex digits and the terminator. The number is printed without leading
    // zeros, as the folder names are: identifier 0xB gives "b", not "0000000b".
    char derived[16];
    std::snprintf(derived, sizeof derived, "%x", Game::GetStorageIdentifier(0, "Other"));
    struct Case
    {
        PakEntrySpec oGameFile;
        std::string sFolder;
    };
    // These packs hold a game file and no plug-in, so the returned folder depends on the
    // identifier alone. The last game has identifier 0 and falls back to the number derived from
    // its name.
    const Case cases[] = {{gameFile("Racer", 0xB), "root/b/Plugins/"},
                          {gameFile("Flyer", 0xC), "root/c/Plugins/"},
                          {gameFile("Other", 0), std::string("root/") + derived + "/Plugins/"}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.sFolder);
        String game = gameFolder;
        EXPECT_EQ(Open({test.oGameFile}, &game), oFolder / test.sFolder);
        oPack.Close();
    }
}

TEST_F(NativePluginExtractorTest, UnsignedOrUntrustedPluginsAreNotExtracted)
{
    struct Case
    {
        Fault eFault;
        const char* pWarning;
    };
    // A missing signature block and a missing certificate give the same warning, and so do an
    // unknown authority and an absent trust store.
    const Case cases[] = {
        {Fault::kNoSignatureBlock, "Native plug-in is invalid: no certificate or no signature"},
        {Fault::kNoCertificate, "Native plug-in is invalid: no certificate or no signature"},
        {Fault::kOtherAuthority, "Failed to open plugin : cannot validate certificate."},
        {Fault::kWrongSignature, "Failed to open plugin : cannot validate signature."},
        {Fault::kTamperedLibrary, "Failed to open plugin : cannot validate signature."},
        {Fault::kSignedFileMissing, "Failed to open plugin : a signed file is missing"},
        {Fault::kNoTrustStore, "Failed to open plugin : cannot validate certificate."},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pWarning);
        // Set for every case, because the case without a trust store would otherwise spoil any
        // case placed after it.
        NativePluginExtractor::SetTrustStore(test.eFault == Fault::kNoTrustStore ? (oFolder / "absent.pem").c_str() : (oFolder / "trust.pem").c_str());
        LogRecorder::Clear();
        Open(Plugin(test.eFault));
        EXPECT_EQ(Tree(), kNothingWritten);
        // A refused plug-in stays listed in the pack, unlike an extracted one, which shows that
        // the entries are removed only after the checks succeed.
        EXPECT_TRUE(InPack(kManifestPath));
        EXPECT_TRUE(InPack(kLibraryPath));
        EXPECT_TRUE(Warned(test.pWarning));
        oPack.Close();
    }
}

// Every refusal names the plug-in and its reason once, and the game that references the plug-in then
// says why it is not there, without a manifest line about a file nobody wrote.
TEST_F(NativePluginExtractorTest, ARefusalNamesThePluginAndWhyItIsNotThere)
{
    // A pack path moved from one place to another after signing.
    const auto moved = [](std::vector<PakEntrySpec> entries, const std::string& from, const std::string& to) {
        // Only the entry's path changes. The manifest's bytes, with the keys and paths that were
        // signed, stay as they were, so they still refer to the old place.
        for (PakEntrySpec& entry : entries)
            if (entry.sPath.starts_with(from))
                entry.sPath = to + entry.sPath.substr(from.size());
        return entries;
    };
    // In the renamed-folder case the message gives the old path's key instead of the path, as
    // eight hex digits with leading zeros: 0xBEEF would read 0000beef.
    char oldLibraryKey[16];
    std::snprintf(oldLibraryKey, sizeof oldLibraryKey, "%08x", Key(kLibraryPath));
    struct Case
    {
        const char* pName;
        std::vector<PakEntrySpec> aEntries;
        const char* pIdentifier;
        bool bExtract;
        std::vector<std::string> aLines;
    };
    // The expected lines pair the reason logged for the pack with the later failure to register.
    // The renamed folder is registered as "Other", its folder's name, although its manifest still
    // says "Signed".
    const Case cases[] = {
        {"a library changed after signing",
         Plugin(Fault::kTamperedLibrary),
         "Signed",
         true,
         {"Native plugin signature refused : the signature does not match the signed files",
          "Failed to open plugin : cannot validate signature. (Signed: Plugins/Signed/Manifest.xml)",
          "Could not register native plugin : Signed (its pack's copy was refused, for the reason above)"}},
        {"a library renamed after signing",
         moved(Plugin(Fault::kNone), kLibraryPath, "Plugins/Signed/Contents/Linux/libRenamed.so"),
         "Signed",
         true,
         {"Failed to open plugin : a signed file is missing: Signed signs Plugins/Signed/Contents/Linux/libSigned.so, which its pack lacks; "
          "files of its folder it does not sign (renamed after signing?): Plugins/Signed/Contents/Linux/libRenamed.so",
          "Could not register native plugin : Signed (its pack's copy was refused, for the reason above)"}},
        {"a folder renamed after signing",
         moved(Plugin(Fault::kNone), "Plugins/Signed/", "Plugins/Other/"),
         "Other",
         true,
         {std::string("Failed to open plugin : a signed file is missing: Other signs the file of pack key ") + oldLibraryKey +
              ", which its pack lacks; files of its folder it does not sign (renamed after signing?): Plugins/Other/Contents/Linux/libSigned.so",
          "Could not register native plugin : Other (its pack's copy was refused, for the reason above)"}},
        {"extraction off",
         Plugin(Fault::kNone),
         "Signed",
         false,
         {"Native plug-ins of '" + (oFolder / "game.kpk") + "' are not extracted: extraction is off (\"ExtractPlugins=1\" in the player's "
                                                            "\"QelClient.cfg\" turns it on)",
          "Could not register native plugin : Signed (not extracted from its pack: \"ExtractPlugins=1\" in the player's \"QelClient.cfg\" turns "
          "extraction on)"}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pName);
        PakFile::SetExtractNativePlugins(test.bExtract);
        // Cleared before the pack is opened, so that the counts below cover both the opening and
        // the registration.
        LogRecorder::Clear();
        const std::string folder = Open(test.aEntries);
        Game* game = NewGame();
        game->SetNativePluginFolder(folder.c_str());
        game->SetNativePluginTrustStore((oFolder / "trust.pem").c_str());
        EXPECT_FALSE(game->RegisterNativePlugin(test.pIdentifier));
        // Exactly one match is required, so a reason that is logged twice fails the test just as a
        // missing one does.
        for (const std::string& line : test.aLines)
            EXPECT_EQ(LogRecorder::CountBeginningWith(line), 1u) << line;
        EXPECT_EQ(LogRecorder::CountBeginningWith("Could not open or parse native plugin manifest file"), 0u);
        oPack.Close();
        fs::remove_all(oFolder / "root");
    }
}

// A plug-in in the pack that the game file does not name is not registered at start, with a word.
TEST_F(NativePluginExtractorTest, APackedPluginTheGameDoesNotNameIsReported)
{
    const std::string folder = Open(Plugin(Fault::kNone));
    // Both passes use the files extracted by the single Open() above; only the reference in the
    // game differs. The log is cleared just before Start(), so lines from the setup are not
    // counted.
    for (const bool named : {false, true})
    {
        SCOPED_TRACE(named ? "named" : "not named");
        Game* game = NewGame();
        game->SetNativePluginFolder(folder.c_str());
        game->SetNativePluginTrustStore((oFolder / "trust.pem").c_str());
        if (named)
            game->AddReferencedNativePlugin("Signed");
        LogRecorder::Clear();
        ASSERT_TRUE(game->Start());
        EXPECT_EQ(game->GetNativePluginCount(), named ? 1u : 0u);
        EXPECT_EQ(LogRecorder::CountBeginningWith("Native plugin Signed is in the game's pack but its game file does not name it (qelgame --plugin): "
                                                  "it is not registered at start"),
                  named ? 0u : 1u);
        ASSERT_TRUE(game->Stop());
    }
}

TEST_F(NativePluginExtractorTest, PathTricksWriteNothingOutsideThePluginFolder)
{
    // Lies outside the temporary folder, where Tree() cannot see it, so it is checked separately.
    // The process id keeps test runs at the same time from meeting on one name.
    const std::string absolute = "/tmp/quorin-plugin-escape-" + std::to_string(getpid());
    struct Case
    {
        std::string sPath;
        // Whether the rest of the plug-in is still written.
        bool bExtracted;
    };
    // The extra files are signed, so only their paths can cause a refusal. The first two do not
    // begin with the plug-in's folder and are ignored, while the others do and make the whole
    // plug-in invalid. A backslash counts as a separator, and an empty or "." part is refused
    // although it would not lead out of the folder.
    const Case cases[] = {
        {"../x", true},
        {absolute, true},
        {"Plugins/Signed/../../x", false},
        {"Plugins/Signed/a/../../../b", false},
        {"Plugins/Signed/Contents\\..\\..\\..\\c", false},
        {"Plugins/Signed//d", false},
        {"Plugins/Signed/./e", false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.sPath);
        LogRecorder::Clear();
        Open(Plugin(Fault::kNone, {{test.sPath, "escaped"}}));
        // Tree() covers the whole temporary folder, not just root/, so "../x" written next to
        // root/ would show up as "x".
        EXPECT_EQ(Tree(), test.bExtracted ? kExtracted : kNothingWritten);
        EXPECT_FALSE(fs::exists(absolute));
        if (!test.bExtracted)
        {
            EXPECT_TRUE(Warned("Native plug-in is invalid: a file path leaves the plug-in folder: " + test.sPath));
        }
        oPack.Close();
        fs::remove_all(oFolder / "root");
    }

    // A manifest that is not directly in a plug-in folder claims nothing.
    LogRecorder::Clear();
    Open(Plugin(Fault::kNone, {}, false, "Plugins/../"));
    EXPECT_EQ(Tree(), kNothingWritten);
    EXPECT_TRUE(Warned("Native plug-in is invalid: its manifest is not directly in a plug-in folder: Plugins/../Manifest.xml"));
}

TEST_F(NativePluginExtractorTest, LinksAlreadyInThePluginFolderAreNotFollowed)
{
    oFolder.Write("outside/victim", "keep");
    fs::create_directories(oFolder / "root/Plugins/Signed");
    // One link stands where a file is to be written and the other where a folder is needed.
    // Following the first would overwrite victim, and following the second would put the library
    // under outside/.
    fs::create_symlink(oFolder / "outside/victim", oFolder / "root/Plugins/Signed/Manifest.xml");
    fs::create_symlink(oFolder / "outside", oFolder / "root/Plugins/Signed/Contents");
    const std::vector<PakEntrySpec> entries = Plugin(Fault::kNone);
    Open(entries);
    EXPECT_EQ(TempFolder::Read(oFolder / "outside/victim"), "keep");
    // Extraction stops short here without undoing what it wrote: the manifest and its .sig are in
    // place, while the library is missing. The absence of new names under outside/ shows that the
    // folder link was not followed.
    EXPECT_EQ(Tree(), (std::set<std::string>{"game.kpk", "trust.pem", "outside/victim", "root/Plugins/Signed/Manifest.xml",
                                             "root/Plugins/Signed/Manifest.xml.sig", "root/Plugins/Signed/Contents"}));
    // The link in the manifest's place was replaced, the folder link refused.
    EXPECT_FALSE(fs::is_symlink(oFolder / "root/Plugins/Signed/Manifest.xml"));
    EXPECT_EQ(Testing::ReadFile(oFolder / "root/Plugins/Signed/Manifest.xml"), entries[0].aBytes);
    EXPECT_TRUE(Warned("Failed to extract native plug-in file: " + (oFolder / "root/") + kLibraryPath));
}

TEST_F(NativePluginExtractorTest, TheSignatureHoldsThePluginToItsFolderAndPaths)
{
    // A signed plug-in moved to another identifier's folder, its keys made to match the new paths:
    // the keys lie outside the signed text, the paths and identifier do not.
    std::vector<PakEntrySpec> entries = Plugin(Fault::kNone);
    std::string manifest(entries[0].aBytes.begin(), entries[0].aBytes.end());
    const std::string moved = "Plugins/Other/Contents/Linux/libSigned.so";
    std::string oldKey, newKey;
    Testing::AppendUint32(oldKey, Key(kLibraryPath));
    Testing::AppendUint32(newKey, Key(moved));
    // Searched from the end because the key list stands in the signature block behind the
    // manifest's text. A key takes four bytes, so the replacement leaves every later position
    // unchanged.
    manifest.replace(manifest.rfind(oldKey), 4, newKey);
    entries = {{"Plugins/Other/Manifest.xml", Bytes(manifest)}, {moved, Bytes(sLibrary)}};
    LogRecorder::Clear();
    Open(entries);
    EXPECT_EQ(Tree(), kNothingWritten);
    EXPECT_TRUE(Warned("Failed to open plugin : cannot validate signature."));
    oPack.Close();

    // The older form, whose signature covered digests only, is refused as such.
    const std::string text = Testing::MakeManifestText("Signed", "libSigned.so", sLibrary, "<certificate>" + oSigner.Body() + "</certificate>");
    // Otherwise a sound plug-in from the trusted signer, so the kind of its signed-files list is
    // the only reason left to refuse it.
    manifest = Testing::AppendSignatureBlock(text, {{kLibraryPath, sLibrary}}, oSigner, false, {}, "Signed", NativePluginExtractor::kPathlessSignedFilesKind);
    LogRecorder::Clear();
    Open({{kManifestPath, Bytes(manifest)}, {kLibraryPath, Bytes(sLibrary)}});
    EXPECT_EQ(Tree(), kNothingWritten);
    EXPECT_TRUE(Warned("Native plug-in is invalid: its signature does not cover its file paths (sign it again)"));
}

TEST_F(NativePluginExtractorTest, AnOlderSignedVersionNeverReplacesANewerOne)
{
    const std::string installed = oFolder / "root/Plugins/Signed/Manifest.xml";
    sVersion = "1.10";
    Open(Plugin(Fault::kNone));
    oPack.Close();
    const std::string newer = TempFolder::Read(installed);
    ASSERT_NE(newer.find("version=\"1.10\""), std::string::npos);

    // As text "1.9" would sort after "1.10"; compared as numbers, 9 is less than 10 and the
    // version is older. root/ is deliberately kept between these packs, since the installed
    // manifest is what the new version is compared with.
    sVersion = "1.9";
    LogRecorder::Clear();
    Open(Plugin(Fault::kNone));
    oPack.Close();
    // Comparing the whole manifest shows that the installed copy was not touched, not merely that
    // its version stayed.
    EXPECT_EQ(TempFolder::Read(installed), newer);
    EXPECT_TRUE(Warned("Native plug-in is invalid: it is older than the version already installed: Plugins/Signed/Manifest.xml"));

    // The same version, or a newer one, replaces it.
    for (const char* version : {"1.10", "1.10.1"})
    {
        sVersion = version;
        Open(Plugin(Fault::kNone));
        oPack.Close();
        EXPECT_NE(TempFolder::Read(installed).find("version=\"" + sVersion + "\""), std::string::npos);
    }
}

TEST(NativePluginExtractorVersions, ComparePartByPart)
{
    struct Case
    {
        const char* pFirst;
        const char* pSecond;
        int iOrder;
    };
    const Case cases[] = {{"1.10", "1.9", 1}, {"1.0", "1", 0}, {"", "0.0.1", -1}, {"2", "10", -1}, {"1.2.3", "1.2.3", 0}, {"1.2", "1.2.0.1", -1}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(std::string(test.pFirst) + " vs " + test.pSecond);
        EXPECT_EQ(NativePluginExtractor::CompareVersions(String(test.pFirst), String(test.pSecond)), test.iOrder);
        // The swapped order must give the opposite sign, which also ties the result to exactly -1,
        // 0 or 1.
        EXPECT_EQ(NativePluginExtractor::CompareVersions(String(test.pSecond), String(test.pFirst)), -test.iOrder);
    }
}

// The pack's last byte, put back when a read finds it damaged.
std::string sRepairedPack;
// Kept at file scope because RepairPack takes no arguments. The test fills in both values before
// it installs the callback.
uint8 iRepairedByte = 0;

void RepairPack()
{
    // Opening for both reading and writing keeps the existing content, so just the last byte is
    // replaced. The stream closes on return, which puts the byte on disk before the reader goes
    // on; a repeated call writes the same byte again.
    std::fstream file(sRepairedPack, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(-1, std::ios::end);
    file.put(char(iRepairedByte));
}

TEST_F(NativePluginExtractorTest, OnlyTheBytesThatWereCheckedAreWritten)
{
    // The key list is outside the signed text: a key added there whose file cannot be read while the
    // signature is checked adds no digest, so the signature still verifies. The file is made readable
    // again (the pack changed on disk) before the plug-in is written out.
    const std::string sneaky = "Plugins/Signed/Contents/Linux/libSneaky.so";
    const std::string text = Testing::MakeManifestText("Signed", "libSigned.so", sLibrary, "<certificate>" + oSigner.Body() + "</certificate>");
    const std::string manifest = Testing::AppendSignatureBlock(text, {{kLibraryPath, sLibrary}}, oSigner, false, {sneaky});
    // The sneaky file has to be the last entry, so that damaging the pack's last byte harms its
    // data and no other file's.
    std::vector<PakEntrySpec> entries = {{kManifestPath, Bytes(manifest)},
                                         {std::string(kManifestPath) + ".sig", Bytes(oSigner.Sign(manifest))},
                                         {kLibraryPath, Bytes(sLibrary)},
                                         {sneaky, Bytes("unsigned code")}};
    Testing::Bytes pack = Testing::BuildPack(Testing::PackOptions(6), entries);
    sRepairedPack = oFolder / "game.kpk";
    iRepairedByte = pack.back();
    // Flipping all eight bits is certain to change the byte, whatever it was: 0x41 becomes 0xBE.
    pack.back() ^= 0xFF;
    Testing::WriteFile(sRepairedPack, pack);
    {
        // Only the last entry is damaged.
        PakFile damaged;
        // No plug-in folder is passed, so this opening extracts nothing. It also comes before
        // RepairPack is installed, as the failed read below would otherwise mend the pack before
        // the real test.
        ASSERT_TRUE(damaged.Open(sRepairedPack.c_str(), false, nullptr, String("gam"), 0, nullptr, false));
        damaged.SetReadable(true);
        Buffer bytes;
        uint32 size = 0;
        ASSERT_TRUE(damaged.OpenFile(String(kLibraryPath), &bytes, &size));
        ASSERT_FALSE(damaged.OpenFile(String(sneaky.c_str()), &bytes, &size));
    }
    LogRecorder::Clear();
    CoreServices::SetDataCorruptionCallback(RepairPack);
    String folder((oFolder / "root/").c_str());
    EXPECT_TRUE(oPack.Open(sRepairedPack.c_str(), false, nullptr, String("gam"), 0, &folder, false));
    // Puts the kernel's handler in place, so that a damaged read in a later test does not write
    // into this test's pack.
    CoreServices::SetDataCorruptionCallback(&Kernel::OnDataCorruption);
    // By the time files are written the repaired entry can be read and its key is listed, yet it
    // had no checked digest, so it must be left out while the library is still extracted.
    EXPECT_FALSE(fs::exists(oFolder / ("root/" + sneaky)));
    EXPECT_EQ(Testing::ReadFile(oFolder / "root/" + kLibraryPath), Bytes(sLibrary));
}
}
}
