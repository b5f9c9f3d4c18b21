/*
 * Checks single resource objects, below the level of the factory: the header they write and read,
 * the paths built from their names, the conditions for opening and saving, their state flags and
 * the comparison of references. The header tests either save through WriteResource or write raw
 * bytes, then read them back through Load or OpenForLoadAndReadHeader and compare format, version
 * and log lines. The path tests open no resource file: they compare the strings that
 * BuildFileNames and GetFileName produce. Each test releases the resources it makes.
 */
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/PakFile.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/PakFixtures.h"
#include "Tests/Support/ResourceTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Quorin::Testing::TempFolder;
using Testing::LogLine;
using Testing::LogRecorder;
using Testing::TestResource;
using Testing::BuildPack;
using Testing::Bytes;
using Testing::PackOptions;
using Testing::WriteFile;

class ResourceHeaderTest : public Testing::ResourceTest
{
protected:
    // Writes raw bytes where the mesh `name` is looked for.
    void WriteBytes(const char* name, const std::string& bytes) { oFolder.Write(std::string("Resources/Meshes/") + name + ".msh", bytes); }
};

// Builds the eight bytes a resource file starts with: a four-byte length of 3, low byte first, the
// three tag characters and one version byte. Header("RwX", 4) gives 03 00 00 00 'R' 'w' 'X' 04.
// The size passed to the first string keeps its zero bytes, and the last string is built by count
// so that version 0 would still add a byte.
std::string Header(const char* tag, uint8 version)
{
    return std::string("\x03\x00\x00\x00", 4) + tag + std::string(1, char(version));
}

TEST_F(ResourceHeaderTest, SavedFilesCarryTheTagOfTheirSaveFormatAndReadBackWithIt)
{
    struct Case
    {
        uint8 iSaveFormat;
        const char* pTag;
        uint8 iFormatRead;
    };
    // Formats 1, 2 and 3 have their own tags. Others, here 0 and 9, are written as "RwX" and
    // therefore read back as 3, so the format asked for is not always the one that returns.
    const Case cases[] = {{3, "RwX", 3}, {2, "RwI", 2}, {1, "RwP", 1}, {0, "RwX", 3}, {9, "RwX", 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.iSaveFormat));
        WriteResource(kMesh, "crate", "payload", {}, c.iSaveFormat, 4);
        const std::string bytes = TempFolder::Read(oFolder / "Resources/Meshes/crate.msh");
        ASSERT_GE(bytes.size(), 8u);
        EXPECT_EQ(bytes.substr(0, 8), Header(c.pTag, 4));

        TestResource* resource = Make(kMesh, "crate");
        // None of the cases expects 7, so the format checked after the load must have come from
        // the file.
        resource->SetSaveFormat(7);
        ASSERT_TRUE(resource->Load());
        EXPECT_EQ(resource->GetSaveFormat(), c.iFormatRead);
        EXPECT_EQ(resource->iVersionRead, 4);
        EXPECT_STREQ(resource->sText.GetBuffer(), "payload");

        // Reload reads the file as it is now.
        WriteResource(kMesh, "crate", "changed", {}, 1, 2);
        // The file now has format 1 and version 2, so text, format and version all have to change
        // on the object that is already loaded.
        EXPECT_TRUE(resource->Reload());
        EXPECT_STREQ(resource->sText.GetBuffer(), "changed");
        EXPECT_EQ(resource->GetSaveFormat(), 1);
        EXPECT_EQ(resource->iVersionRead, 2);
        resource->Release();
    }
}

TEST_F(ResourceHeaderTest, ANewerVersionIsWarnedAboutAndStillRead)
{
    WriteResource(kMesh, "future", "text", {}, 1, 7);
    TestResource* resource = Make(kMesh, "future");
    LogRecorder log;
    File file;
    uint8 version = 0;
    // The last argument is the newest version the caller knows. The file has 7 against 5, which
    // gives a warning but still true, with the real version passed back for the caller to act on.
    EXPECT_TRUE(resource->OpenForLoadAndReadHeader(file, version, 5));
    EXPECT_EQ(version, 7);
    EXPECT_EQ(resource->GetSaveFormat(), 1);
    EXPECT_EQ(LogRecorder::Lines(),
              (std::vector<LogLine>{{'W', 3, "Trying to load resource file 'future' which has been saved in a more recent format"}}));
    // The kind reads on.
    String text;
    // Reading goes on with the File that read the header, so a successful call has to leave it
    // open and placed at the payload.
    file.BeginReadSection();
    file >> text;
    EXPECT_STREQ(text.GetBuffer(), "text");
    resource->Release();
}

TEST_F(ResourceHeaderTest, TruncatedOrCorruptHeadersFailWithALogLineAndLeaveTheResourceAsItWas)
{
    const std::string corrupted = "Trying to load corrupted resource file 'bad'";
    struct Case
    {
        const char* pWhat;
        std::string sBytes;
    };
    // The lengths cover too long, zero and far beyond the file. In the plain text case the
    // characters "<xml" are taken as the length, about 1.8 billion, in a file of six bytes.
    const Case cases[] = {
        {"a four-character tag", std::string("\x04\x00\x00\x00RwX\x00", 8)},
        {"an unknown tag", Header("RwZ", 1)},
        {"a lower-case tag", Header("rwx", 1)},
        {"no version byte", std::string("\x03\x00\x00\x00RwX", 7)},
        {"a cut tag", std::string("\x03\x00\x00\x00Rw", 6)},
        {"a cut length", std::string("\x03\x00", 2)},
        {"a huge length", std::string("\xff\xff\xff\xffRwX\x01", 8)},
        {"a zero length", std::string("\x00\x00\x00\x00RwX\x01", 8)},
        {"plain text", "<xml/>"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pWhat);
        WriteBytes("bad", c.sBytes);
        TestResource* resource = Make(kMesh, "bad");
        // Together with the 9 below, a starting value that shows what a failure touches: the save
        // format stays 2, while the version is reset to 0.
        resource->SetSaveFormat(2);
        LogRecorder log;
        File file;
        uint8 version = 9;
        EXPECT_FALSE(resource->OpenForLoadAndReadHeader(file, version, 5));
        EXPECT_EQ(version, 0);
        EXPECT_EQ(resource->GetSaveFormat(), 2);
        // Must stop the test here, since back() on an empty list is undefined. Only the last line
        // is compared, so other lines may come before it.
        ASSERT_FALSE(LogRecorder::Lines().empty());
        EXPECT_EQ(LogRecorder::Lines().back(), (LogLine{'W', 3, corrupted}));
        resource->Release();
    }
}

TEST_F(ResourceHeaderTest, OpeningForLoadNeedsAUsableNameAndANonEmptyFile)
{
    oFolder.Write("Resources/Meshes/empty.msh", "");
    struct Case
    {
        const char* pName;
        std::vector<LogLine> aLog;
    };
    const std::string missing = "Cannot open resource file '" + oFolder.Path() + "/Resources/Meshes/missing.msh' for load";
    // "a/../../escape" goes down one folder and up two, so it ends outside its start just like
    // "../escape" and is refused by name, before a file is looked for.
    const Case cases[] = {
        {"", {{'W', 3, "Trying to load a resource file with an empty name"}}},
        {"missing", {{'W', 3, missing}}},
        // An existing empty file is no resource, and nothing to warn about.
        {"empty", {}},
        {"../escape", {{'W', 3, "Bad resource file name: '../escape'"}}},
        {"a/../../escape", {{'W', 3, "Bad resource file name: 'a/../../escape'"}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        TestResource* resource = Make(kMesh, "placeholder");
        // The name under test is set afterwards, so that it is OpenForLoad that has to judge it.
        resource->SetName(c.pName);
        LogRecorder log;
        File file;
        EXPECT_FALSE(resource->OpenForLoad(file, true, nullptr, false));
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(LogRecorder::Lines(), c.aLog);
        resource->Release();
    }
}

// Loads and saves share one layout, the name's folder before "Resources/", so that what is saved
// under a name loads back under it.
TEST_F(ResourceHeaderTest, LoadAndSavePathsPutTheNameFolderBeforeResources)
{
    struct Case
    {
        uint32 iType;
        const char* pName;
        const char* pExtension;
        std::string sLoadPath;
        std::string sSavePath;
    };
    const std::string root = oFolder.Path() + "/";
    // The extension argument affects only the load path: the font is looked for as plain.ttf but
    // saved as plain.fnt. Without one, both paths use the default of the kind.
    const Case cases[] = {
        {kMesh, "sub/crate", nullptr, root + "sub/Resources/Meshes/crate.msh", root + "sub/Resources/Meshes/crate.msh"},
        {kMaterial, "a/b/c", nullptr, root + "a/b/Resources/Materials/c.mat", root + "a/b/Resources/Materials/c.mat"},
        {kFont, "plain", "ttf", root + "Resources/Fonts/plain.ttf", root + "Resources/Fonts/plain.fnt"},
        {1, "photo", nullptr, root + "Resources/Textures/photo.tga", root + "Resources/Textures/photo.tga"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        TestResource* resource = TestResource::New(c.iType, c.pName);
        String path;
        resource->BuildFileNames(path, c.pExtension, false);
        EXPECT_STREQ(path.GetBuffer(), c.sLoadPath.c_str());
        resource->GetFileName(path);
        EXPECT_STREQ(path.GetBuffer(), c.sSavePath.c_str());
        resource->Release();
    }
}

TEST_F(ResourceHeaderTest, KindsOutsideTheTableSaveUnderTheUnknownFolder)
{
    // One kind below the table, the first one past it and one far beyond. All three must give the
    // fallback folder and extension with a single warning.
    for (uint32 type : {0u, 25u, 1000u})
    {
        SCOPED_TRACE(type);
        TestResource* resource = TestResource::New(type, "thing");
        LogRecorder log;
        String path;
        resource->GetFileName(path);
        EXPECT_EQ(std::string(path.GetBuffer()), oFolder.Path() + "/Resources/Unknown/thing.xxx");
        EXPECT_EQ(LogRecorder::Lines(), (std::vector<LogLine>{{'W', 0, "Unknown resource type"}}));
        resource->Release();
    }
}

TEST_F(ResourceHeaderTest, TheOverrideRootServesOnlyTheFilesItHas)
{
    TempFolder overrideFolder;
    const String overrideRoot((overrideFolder.Path() + "/").c_str());
    CoreServices::SetOverrideRootPath(&overrideRoot);
    overrideFolder.Write("sub/Resources/Meshes/patched.msh", "x");
    // A pack mounted at the override root serves its files from there too.
    FileManager manager;
    CoreServices::SetFileManager(&manager);
    // Takes the manager out of CoreServices even when an ASSERT leaves the test early. It is
    // declared after the manager, so it is destroyed first and the service pointer does not
    // outlive the object.
    struct Unmount
    {
        ~Unmount() { CoreServices::SetFileManager(nullptr); }
    } unmount;
    const std::string packPath = oFolder.Path() + "/Patch.kpk";
    WriteFile(packPath, BuildPack(PackOptions(6), {{"sub/Resources/Meshes/packed.msh", Bytes{'x'}}}));
    PakFile* pack = new (QUORIN_HERE) PakFile();
    ASSERT_TRUE(pack->Open(String(packPath.c_str()), false, nullptr, String("gam"), 0, nullptr, false));
    // Entry names in the pack are relative to this prefix, so "sub/Resources/Meshes/packed.msh"
    // answers for that path under the override root.
    pack->SetMountPrefix(String(overrideFolder.Path().c_str()));
    pack->SetReadable(true);
    ASSERT_TRUE(manager.AddPakFile(pack));

    struct Case
    {
        const char* pName;
        bool bNoOverride;
        std::string sPath;
    };
    // The override root is chosen only if a file or a mounted pack has the path there.
    // "sub/original" is in neither, so it gets the main root, although no file was written there
    // either: that path is the fallback and is not checked. With bNoOverride set, the main root is
    // used even for files the override has.
    const Case cases[] = {
        {"sub/patched", false, overrideFolder.Path() + "/sub/Resources/Meshes/patched.msh"},
        {"sub/patched", true, oFolder.Path() + "/sub/Resources/Meshes/patched.msh"},
        {"sub/original", false, oFolder.Path() + "/sub/Resources/Meshes/original.msh"},
        {"sub/packed", false, overrideFolder.Path() + "/sub/Resources/Meshes/packed.msh"},
        {"sub/packed", true, oFolder.Path() + "/sub/Resources/Meshes/packed.msh"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.sPath);
        TestResource* resource = TestResource::New(kMesh, c.pName);
        String path;
        resource->BuildFileNames(path, nullptr, c.bNoOverride);
        EXPECT_EQ(std::string(path.GetBuffer()), c.sPath);
        resource->Release();
    }
}

TEST_F(ResourceHeaderTest, SavingNeedsANameAndTheSaveableFlag)
{
    struct Case
    {
        const char* pName;
        bool bSaveable;
        const char* pWarning;
    };
    const Case cases[] = {
        {"", true, "Trying to save a resource with no file name"},
        {"fixed", false, "Trying to save a resource that cannot be saved"},
        {"../outside", true, "Bad resource file name: '../outside'"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pWarning);
        TestResource* resource = TestResource::New(kMesh, c.pName);
        // A new resource can be saved unless told otherwise, so only this case has to clear the
        // flag.
        if (!c.bSaveable)
            resource->ClearStateFlags(Resource::kStateSaveable);
        LogRecorder log;
        File file;
        EXPECT_FALSE(resource->OpenForSaveAndWriteHeader(file, 1, String()));
        EXPECT_FALSE(file.IsOpen());
        // Exactly one warning: the first failed condition ends the attempt, before a file is
        // opened.
        EXPECT_EQ(LogRecorder::Lines(), (std::vector<LogLine>{{'W', 3, c.pWarning}}));
        resource->Release();
    }
    EXPECT_FALSE(std::filesystem::exists(oFolder.Path() + "/outside.msh"));

    // An explicit path is used as given.
    TestResource* resource = TestResource::New(kMesh, "elsewhere");
    resource->sText = "moved";
    const std::string path = oFolder / "copy.bin";
    EXPECT_TRUE(resource->Save(String(path.c_str())));
    // The name "elsewhere" has no part in the path here. A resource whose format was never set is
    // saved with the "RwX" tag and the newest version.
    EXPECT_EQ(TempFolder::Read(path).substr(0, 8), Header("RwX", TestResource::kNewestVersion));
    resource->Release();
}

TEST(ResourceStateTest, TestStateFlagsLooksAtFlags4And20)
{
    struct Case
    {
        uint32 iFlags;
        bool bBoth;
        bool bOne;
    };
    // With true, 0x4 and 0x20 must both be set. With false only 0x4 matters, which is why 0x20
    // alone gives false. Other bits, as in 0x2F, change nothing.
    const Case cases[] = {{0, false, false}, {0x4, false, true}, {0x20, false, false}, {0x24, true, true}, {0x2F, true, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.iFlags);
        TestResource* resource = TestResource::New(1, "flags");
        // Clears every bit first, so that flags set on creation cannot affect the result.
        resource->ClearStateFlags(0xFFFFFFFFu);
        resource->SetStateFlags(c.iFlags);
        EXPECT_EQ(resource->TestStateFlags(true), c.bBoth);
        EXPECT_EQ(resource->TestStateFlags(false), c.bOne);
        resource->Release();
    }
}

// Equality needs the same kind and the same name to the character: a capital letter or a trailing
// space makes another reference.
TEST(ResourceRefTest, KindAndNameBothCount)
{
    const ResourceRef mesh{2, "crate"};
    EXPECT_EQ(mesh, (ResourceRef{2, "crate"}));
    EXPECT_FALSE(mesh == (ResourceRef{3, "crate"}));
    EXPECT_FALSE(mesh == (ResourceRef{2, "Crate"}));
    EXPECT_FALSE(mesh == (ResourceRef{2, "crate "}));
}
}
}
