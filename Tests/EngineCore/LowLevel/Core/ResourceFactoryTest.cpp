/*
 * Runs a resource factory through loading, sharing, lookup, creation, copying, pending release and
 * dumping, against files written to a temporary folder. A typical test writes a file with
 * WriteResource, asks for it through Get, then compares the object, the factory's counts and the
 * recorded log lines. Get hands out counted references, and a test has to give each one back with
 * Release, because the counts and the Destroyed tally are compared exactly. Two small callback
 * types, ServedFiles and PackedFiles, stand in for the step of the file search that may answer an
 * open request before the disk does.
 */
#include "EngineCore/LowLevel/Core/PakFile.h"
#include "EngineCore/LowLevel/Core/ResourceKind.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/ResourceTestSupport.h"
#include "Tools/Pack/PakWriter.h"

#include <gtest/gtest.h>

#include <map>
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

class ResourceFactoryTest : public Testing::ResourceTest
{
protected:
    // A non-null result carries one reference that the caller must release, whether the resource
    // was just loaded or was already registered. The empty String is the data root argument, and
    // silent suppresses the warnings of a failed request.
    Resource* Get(uint32 type, const char* name, bool silent = false) { return oFactory.GetResource(type, name, String(), silent); }
};

TEST_F(ResourceFactoryTest, ResourcesAreLoadedOnceAndSharedUntilTheLastReleaseUnregistersThem)
{
    WriteResource(kMesh, "props/crate", "wood");
    Resource* first = Get(kMesh, "props/crate");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetType(), kMesh);
    EXPECT_STREQ(AsTest(first)->sText.GetBuffer(), "wood");
    // Both flags are masked out and compared together, so other state bits may be set without
    // failing the test.
    EXPECT_EQ(first->GetStateFlags() & (Resource::kStateLoaded | Resource::kStateNamed), Resource::kStateLoaded | Resource::kStateNamed);
    EXPECT_EQ(oFactory.FindResource(kMesh, "props/crate", String()), first);
    // Still 1 after the FindResource call above: a lookup adds no reference, so its result must
    // not be released.
    EXPECT_EQ(first->GetReferenceCount(), 1u);

    Resource* second = Get(kMesh, "props/crate");
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->GetReferenceCount(), 2u);
    // Counts registered objects, not references: two requests for one mesh still give 1.
    EXPECT_EQ(oFactory.GetPersistentResourceCount(), 1u);
    // Another data root finds the same resource.
    EXPECT_TRUE(oFactory.IsResourceLoaded(kMesh, "props/crate", String("/elsewhere/")));
    // Names are exact.
    EXPECT_FALSE(oFactory.IsResourceLoaded(kMesh, "props/Crate", String()));

    // The count goes from 2 to 1, so the entry stays. The release of first takes it to 0, which
    // destroys the object and removes it from the table.
    second->Release();
    EXPECT_TRUE(oFactory.IsResourceLoaded(kMesh, "props/crate", String()));
    first->Release();
    EXPECT_EQ(TestResource::Destroyed(), 1);
    EXPECT_FALSE(oFactory.IsResourceLoaded(kMesh, "props/crate", String()));
    EXPECT_EQ(oFactory.GetPersistentResourceCount(), 0u);

    // A later request loads it again.
    Resource* again = Get(kMesh, "props/crate");
    ASSERT_NE(again, nullptr);
    EXPECT_NE(oFactory.FindResource(kMesh, "props/crate", String()), nullptr);
    again->Release();
}

// The table key is the kind together with the name, so "shared" can stand for a material and a
// sound at once without either answering for a mesh.
TEST_F(ResourceFactoryTest, ALookupByKindAndNameNeverAnswersAnotherKind)
{
    WriteResource(kMaterial, "shared", "material");
    // Silent, since the only file named "shared" is a material and this request has to fail.
    Resource* mesh = Get(kMesh, "shared", true);
    EXPECT_EQ(mesh, nullptr);
    Resource* material = Get(kMaterial, "shared");
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(oFactory.FindResource(kMesh, "shared", String()), nullptr);

    // An unnamed resource renamed to the same name is found for its own kind only.
    Resource* temporary = oFactory.CreateTemporaryResource(kSound);
    ASSERT_NE(temporary, nullptr);
    // The rename alone makes the temporary resource findable by name; no registering call is
    // needed.
    temporary->SetName("shared");
    EXPECT_EQ(oFactory.FindResource(kSound, "shared", String()), temporary);
    EXPECT_EQ(oFactory.FindResource(kMaterial, "shared", String()), material);
    EXPECT_EQ(oFactory.FindResource(kMesh, "shared", String()), nullptr);
    EXPECT_EQ(Get(kMesh, "shared", true), nullptr);

    // No sound file was written, so this can only succeed because registered resources are looked
    // up before the file search. The count of 2 below is one reference from the creation and one
    // from this request.
    Resource* sound = Get(kSound, "shared");
    EXPECT_EQ(sound, temporary);
    EXPECT_EQ(temporary->GetReferenceCount(), 2u);
    sound->Release();
    temporary->Release();
    material->Release();
    EXPECT_EQ(oFactory.GetTemporaryResourceCount(), 0u);
}

// Serves files from memory, as the download cache does.
struct ServedFiles
{
    // Full path to file content. The path has to match the requested one character for character.
    std::map<std::string, std::string> aFiles;

    // Has the signature of the open-file callback; userData is the pointer given to
    // SetOpenFileCallback. The result is false when the path is not in the map, and the float and
    // integer outputs are left untouched.
    static bool Serve(String& path, Buffer& file, float&, uint32&, uint32&, void* userData)
    {
        const auto& files = static_cast<ServedFiles*>(userData)->aFiles;
        const auto found = files.find(path.GetBuffer());
        // The && keeps found from being dereferenced when the path is missing.
        return found != files.end() && file.AddData(uint32(found->second.size()), found->second.data());
    }
};

TEST_F(ResourceFactoryTest, FilesAreFoundInTheFileSearchOrder)
{
    const std::string path = oFolder.Path() + "/Resources/Meshes/crate.msh";
    // Saved with save format 3 and version 5 to a side file that no resource name leads to, so its
    // bytes can reach the factory only through the callback.
    WriteResource(kMesh, "crate", "served", {}, 3, 5, oFolder / "served.bin");
    ServedFiles served;
    served.aFiles[path] = TempFolder::Read(oFolder / "served.bin");
    WriteResource(kMesh, "crate", "on disk");
    // Named under a folder whose files were flattened into the root's "Resources/".
    WriteResource(kMesh, "flat", "flattened");

    struct Case
    {
        const char* pName;
        bool bServed;
        const char* pText;
    };
    // The same name gives "served" with the callback and "on disk" without it, so the callback
    // goes first. By its name, "levels/flat" belongs in levels/Resources/Meshes, where nothing was
    // written, and the search falls back to Resources/Meshes/flat.msh under the root.
    const Case cases[] = {{"crate", true, "served"}, {"crate", false, "on disk"}, {"levels/flat", false, "flattened"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pText);
        File::SetOpenFileCallback(c.bServed ? &ServedFiles::Serve : nullptr, &served);
        Resource* resource = Get(kMesh, c.pName);
        ASSERT_NE(resource, nullptr);
        EXPECT_STREQ(AsTest(resource)->sText.GetBuffer(), c.pText);
        // Has to come before the next case: "crate" is used twice, and while it stays registered
        // the second request would return the served object without searching for a file.
        resource->Release();
    }
}

// Answers the files under the root folder from a pack, by their path below the root.
struct PackedFiles
{
    PakFile oPack;
    // Ends with a slash, so that cutting it off a full path leaves an entry name without a leading
    // slash.
    std::string sRoot;

    // With a root of "/tmp/t/", a request for "/tmp/t/props/Resources/Meshes/crate.msh" asks the
    // pack for "props/Resources/Meshes/crate.msh". Paths outside the root are answered with false
    // without touching the pack.
    static bool Serve(String& path, Buffer& file, float&, uint32&, uint32&, void* userData)
    {
        PackedFiles& packed = *static_cast<PackedFiles*>(userData);
        const std::string full(path.GetBuffer());
        // Starting rfind at position 0 makes this a prefix test: it gives 0 only if the path
        // begins with the root.
        if (full.rfind(packed.sRoot, 0) != 0)
            return false;
        uint32 size = 0;
        return packed.oPack.OpenFile(String(full.substr(packed.sRoot.size()).c_str()), &file, &size);
    }
};

TEST_F(ResourceFactoryTest, ResourcesLoadFromAPackMadeByThePackWriter)
{
    // Resource files from the resource writer, packed by the pack writer.
    Tools::PakWriter writer(Tools::PakWriter::Options{});
    struct Packed
    {
        uint32 iType;
        const char* pName;
        const char* pText;
        // What the resource refers to; the loader has to find these in the pack as well.
        std::vector<ResourceRef> aReferences;
        const char* pEntry;
    };
    // Entry names follow the on-disk layout, with the folder of the name placed before
    // "Resources/". The wall refers to the crate, so one request has to open two entries.
    const Packed packed[] = {{kMaterial, "wall", "wall", {{kMesh, "props/crate"}}, "Resources/Materials/wall.mat"},
                             {kMesh, "props/crate", "packed crate", {}, "props/Resources/Meshes/crate.msh"}};
    for (const Packed& entry : packed)
    {
        // The same side file is overwritten for each entry, so its bytes are read back before the
        // next round. Save format 2 differs from the default and is checked again on the loaded
        // wall.
        WriteResource(entry.iType, entry.pName, entry.pText, entry.aReferences, 2, 5, oFolder / "entry.bin");
        const std::string bytes = TempFolder::Read(oFolder / "entry.bin");
        ASSERT_TRUE(writer.AddEntry(entry.pEntry, bytes.data(), uint32(bytes.size())));
    }
    const std::string packPath = oFolder / "Main.kpk";
    ASSERT_TRUE(writer.WriteToFile(packPath.c_str()));
    // The same crate on disk: the pack comes first.
    WriteResource(kMesh, "props/crate", "crate on disk");

    // The callback keeps a pointer to this local, which is why the callback is removed again
    // further down.
    PackedFiles files;
    files.sRoot = oFolder.Path() + "/";
    ASSERT_TRUE(files.oPack.Open(String(packPath.c_str()), false, nullptr, String("gam"), 0, nullptr, false));
    files.oPack.SetReadable(true);
    // The file manager does not mount packs yet: the pack answers in the open-file step of the search.
    File::SetOpenFileCallback(&PackedFiles::Serve, &files);

    Resource* wall = Get(kMaterial, "wall");
    ASSERT_NE(wall, nullptr);
    EXPECT_STREQ(AsTest(wall)->sText.GetBuffer(), "wall");
    EXPECT_EQ(wall->GetSaveFormat(), 2);
    ASSERT_EQ(AsTest(wall)->aHeld.size(), 1u);
    EXPECT_STREQ(AsTest(AsTest(wall)->aHeld[0])->sText.GetBuffer(), "packed crate");
    // The wall and the crate it holds. The test never asked for the crate itself, so releasing the
    // wall takes both away.
    EXPECT_EQ(oFactory.GetPersistentResourceCount(), 2u);
    wall->Release();
    EXPECT_EQ(oFactory.GetPersistentResourceCount(), 0u);

    // With the callback gone, the same name now gives the disk copy. That shows that the packed
    // text came from the pack and that nothing of the first load was kept.
    File::SetOpenFileCallback(nullptr, nullptr);
    Resource* crate = Get(kMesh, "props/crate");
    ASSERT_NE(crate, nullptr);
    EXPECT_STREQ(AsTest(crate)->sText.GetBuffer(), "crate on disk");
    crate->Release();
}

TEST_F(ResourceFactoryTest, MissingAndBadNamesAnswerNullWithTheirWarnings)
{
    // A well-formed header (length 3, tag "RwX", version 5) at the spot that "../../secret"
    // reaches from Resources/Meshes. The file exists, so the refusal below comes from the name.
    // The explicit size of 8 is needed because the literal holds zero bytes, where a plain C
    // string would end.
    oFolder.Write("secret.msh", std::string("\x03\x00\x00\x00RwX\x05", 8));
    const std::string missingPath = oFolder.Path() + "/Resources/Meshes/missing.msh";
    struct Case
    {
        uint32 iType;
        const char* pName;
        bool bSilent;
        std::vector<LogLine> aLog;
    };
    // An empty name gives a single line, while the other failures that are not silent give the
    // cause and then "Could not load resource". Kind 0 fails for lack of a file extension; kinds
    // 6, 7 and 99 get as far as allocation and fail there, which is logged with 0 instead of 3.
    const Case cases[] = {
        {kMesh, "missing", false, {{'W', 3, "Cannot open resource file '" + missingPath + "' for load"}, {'W', 3, "Could not load resource 'missing'"}}},
        {kMesh, "missing", true, {}},
        {kMesh, "", false, {{'W', 3, "Bad resource file name"}}},
        {kMesh, "../../secret", false, {{'W', 3, "Bad resource file name: '../../secret'"}, {'W', 3, "Could not load resource '../../secret'"}}},
        {kMesh, "/etc/passwd", true, {}},
        {0, "thing", false, {{'W', 3, "Could not load resource : unknown file extension"}, {'W', 3, "Could not load resource 'thing'"}}},
        {7, "thing", false, {{'W', 0, "Cannot allocate memory for a resource"}, {'W', 3, "Could not load resource 'thing'"}}},
        {6, "unregistered", false, {{'W', 0, "Cannot allocate memory for a resource"}, {'W', 3, "Could not load resource 'unregistered'"}}},
        {99, "thing", false, {{'W', 0, "Cannot allocate memory for a resource"}, {'W', 3, "Could not load resource 'thing'"}}},
    };
    for (const Case& c : cases)
    {
        // The suffix tells the two "missing" cases apart, as they share a name.
        SCOPED_TRACE(std::string(c.pName) + (c.bSilent ? " silent" : ""));
        LogRecorder log;
        EXPECT_EQ(Get(c.iType, c.pName, c.bSilent), nullptr);
        EXPECT_EQ(LogRecorder::Lines(), c.aLog);
    }
    EXPECT_EQ(oFactory.GetPersistentResourceCount(), 0u);
    // Only the two tries at the missing file made a resource, and dropped it.
    EXPECT_EQ(TestResource::Destroyed(), 2);
}

TEST_F(ResourceFactoryTest, AFailedLoadLeavesNothingRegistered)
{
    // The length and version bytes are plausible, but "RwQ" is not a known tag, so the load fails
    // after the object has been made.
    oFolder.Write("Resources/Meshes/broken.msh", std::string("\x03\x00\x00\x00RwQ\x01", 8));
    LogRecorder log;
    EXPECT_EQ(Get(kMesh, "broken"), nullptr);
    EXPECT_EQ(LogRecorder::Lines(), (std::vector<LogLine>{{'W', 3, "Trying to load corrupted resource file 'broken'"},
                                                          {'W', 3, "Could not load resource 'broken'"}}));
    EXPECT_EQ(TestResource::Destroyed(), 1);
    EXPECT_FALSE(oFactory.IsResourceLoaded(kMesh, "broken", String()));
    // A failed load must also take back its folder prefix, or names loaded later could be resolved
    // against the wrong folder.
    EXPECT_TRUE(TestResource::Prefixes().empty());
}

TEST_F(ResourceFactoryTest, LoadsAreRefusedOnceTheEngineWillShutDown)
{
    WriteResource(kMesh, "crate", "wood");
    bool shuttingDown = true;
    // The address is handed over, not the value: clearing the local variable further down is
    // enough to allow loads again.
    CoreServices::SetShutdownRequestedFlag(&shuttingDown);
    LogRecorder log;
    EXPECT_EQ(Get(kMesh, "crate"), nullptr);
    EXPECT_EQ(LogRecorder::Lines(), (std::vector<LogLine>{{'W', 3, "Cancelled resource loading because engine will shutdown"},
                                                          {'W', 3, "Could not load resource 'crate'"}}));
    shuttingDown = false;
    Resource* resource = Get(kMesh, "crate");
    EXPECT_NE(resource, nullptr);
    resource->Release();
}

// Names stored in a resource are relative to the folder of the resource that holds them. "brick"
// inside "level/wall" becomes "level/brick", and "deco/title" becomes "level/deco/title".
TEST_F(ResourceFactoryTest, ReferencedResourcesLoadAgainstTheirOwnersFolder)
{
    WriteResource(kMaterial, "level/wall", "wall", {{kMesh, "brick"}, {kFont, "deco/title"}});
    WriteResource(kMesh, "level/brick", "brick");
    WriteResource(kFont, "level/deco/title", "title");

    Resource* wall = Get(kMaterial, "level/wall");
    ASSERT_NE(wall, nullptr);
    // The folder part of the name, with its slash. For the nested title it grows to "level/deco/",
    // so references held by the title would start from there.
    EXPECT_EQ(AsTest(wall)->sPrefixAtLoad, "level/");
    ASSERT_EQ(AsTest(wall)->aHeld.size(), 2u);
    TestResource* brick = AsTest(AsTest(wall)->aHeld[0]);
    TestResource* title = AsTest(AsTest(wall)->aHeld[1]);
    EXPECT_STREQ(brick->GetName().GetBuffer(), "level/brick");
    EXPECT_STREQ(title->GetName().GetBuffer(), "level/deco/title");
    EXPECT_EQ(title->sPrefixAtLoad, "level/deco/");
    EXPECT_TRUE(TestResource::Prefixes().empty());

    Array<ResourceRef> references;
    // Collecting gives the names as written in the file, "deco/title", not the resolved
    // "level/deco/title".
    EXPECT_TRUE(wall->CollectReferencedResources(ResourceKind::kAny, references, false));
    EXPECT_EQ(references[1], (ResourceRef{kFont, "deco/title"}));

    // Releasing the owner releases what it held.
    wall->Release();
    EXPECT_EQ(TestResource::Destroyed(), 3);
    EXPECT_EQ(oFactory.GetPersistentResourceCount(), 0u);
}

// Loading a starts b, and b asks for a while a is still loading. The request is refused instead of
// recursing without end, and the failure travels back up, so both objects are destroyed and the
// first request gives null.
TEST_F(ResourceFactoryTest, AResourceThatRefersToItselfIsRefused)
{
    WriteResource(kMaterial, "loop/a", "a", {{kMaterial, "b"}});
    WriteResource(kMaterial, "loop/b", "b", {{kMaterial, "a"}});
    LogRecorder log;
    EXPECT_EQ(Get(kMaterial, "loop/a"), nullptr);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Resource 'loop/a' refers to itself"), 1u);
    EXPECT_EQ(TestResource::Destroyed(), 2);
    EXPECT_EQ(oFactory.GetPersistentResourceCount(), 0u);
    EXPECT_TRUE(TestResource::Prefixes().empty());
}

TEST_F(ResourceFactoryTest, CreatedResourcesAreNamedAndRegisteredOnlyWhenAsked)
{
    Resource* registered = oFactory.CreateRegisteredResource(kMesh, "made", String());
    ASSERT_NE(registered, nullptr);
    // Compared without a mask: a created resource is named and saveable but not loaded, since no
    // file was read.
    EXPECT_EQ(registered->GetStateFlags(), uint32(Resource::kStateNamed | Resource::kStateSaveable));
    EXPECT_EQ(oFactory.FindResource(kMesh, "made", String()), registered);

    // An unregistered namesake dies without taking the registered one's entry with it.
    Resource* unregistered = oFactory.CreateResource(kMesh, "made", String(), false);
    ASSERT_NE(unregistered, nullptr);
    unregistered->Release();
    EXPECT_EQ(oFactory.FindResource(kMesh, "made", String()), registered);

    // A renamed resource still leaves the table when it dies.
    registered->SetName("renamed");
    registered->Release();
    EXPECT_EQ(oFactory.GetPersistentResourceCount(), 0u);

    LogRecorder log;
    // An empty name is refused here too, but the warning quotes it, unlike the one for a load
    // request with an empty name.
    EXPECT_EQ(oFactory.CreateResource(kMesh, "", String(), true), nullptr);
    EXPECT_EQ(LogRecorder::Lines(), (std::vector<LogLine>{{'W', 3, "Bad resource file name: ''"}}));
}

TEST_F(ResourceFactoryTest, TemporaryResourcesAreNumberedAcrossKinds)
{
    std::vector<Resource*> made;
    for (uint32 type : {kMesh, kSound, kMesh})
        made.push_back(oFactory.CreateTemporaryResource(type));
    for (size_t i = 0; i < made.size(); ++i)
    {
        ASSERT_NE(made[i], nullptr);
        // One counter serves all kinds, so mesh, sound and mesh get #0, #1 and #2 instead of each
        // kind starting at 0.
        EXPECT_EQ(std::string(made[i]->GetName().GetBuffer()), "<Temporary resource> #" + std::to_string(i));
        // The generated name does not count as a name: the flag stays clear.
        EXPECT_EQ(made[i]->GetStateFlags() & Resource::kStateNamed, 0u);
    }
    EXPECT_EQ(oFactory.GetTemporaryResourceCount(), 3u);
    EXPECT_EQ(oFactory.GetPersistentResourceCount(), 0u);
    // A refused request uses up no number, as the next temporary resource is #3.
    EXPECT_EQ(oFactory.CreateTemporaryResource(ResourceKind::kNoClass), nullptr);
    for (Resource* resource : made)
        resource->Release();
    EXPECT_EQ(oFactory.GetTemporaryResourceCount(), 0u);
    // Numbers are not reused: all three resources are gone, yet this one is #3 and not #0.
    Resource* next = oFactory.CreateTemporaryResource(kFont);
    EXPECT_STREQ(next->GetName().GetBuffer(), "<Temporary resource> #3");
    next->Release();
}

// The function registered for sounds makes a mesh. The factory compares the kind of the new object
// with the requested one, destroys the mismatch (hence one destroyed object) and reports it like a
// failed allocation.
TEST_F(ResourceFactoryTest, ACreateFunctionOfAnotherKindIsRefused)
{
    oFactory.SetCreateFunction(kSound, &TestResource::Create<kMesh>);
    LogRecorder log;
    EXPECT_EQ(oFactory.AllocateResource(kSound), nullptr);
    EXPECT_EQ(LogRecorder::Lines(), (std::vector<LogLine>{{'W', 0, "Cannot allocate memory for a resource"}}));
    EXPECT_EQ(TestResource::Destroyed(), 1);
}

TEST_F(ResourceFactoryTest, ACopyIsTheFileCopiedUnderTheNewNameAndLoaded)
{
    WriteResource(kMesh, "props/source", "text");
    const std::string source = oFolder / "props/Resources/Meshes/source.msh";
    // Source and target are the same, so there is nothing to copy and the answer is null.
    EXPECT_EQ(oFactory.CopyResource(kMesh, "props/source", "props/source"), nullptr);
    LogRecorder log;
    Resource* copy = oFactory.CopyResource(kMesh, "props/source", "props/target");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->GetName().GetBuffer(), "props/target");
    EXPECT_STREQ(AsTest(copy)->sText.GetBuffer(), "text");
    EXPECT_EQ(oFactory.FindResource(kMesh, "props/target", String()), copy);
    EXPECT_EQ(copy->GetReferenceCount(), 1u);
    // The target equals the source byte for byte, so it was copied as a file and not loaded and
    // saved anew.
    EXPECT_EQ(TempFolder::Read(oFolder / "props/Resources/Meshes/target.msh"), TempFolder::Read(source));
    EXPECT_TRUE(LogRecorder::Lines().empty());
    copy->Release();

    // Names that leave their folder, a missing source and a target folder that does not exist.
    EXPECT_EQ(oFactory.CopyResource(kMesh, "props/source", "../target"), nullptr);
    EXPECT_EQ(oFactory.CopyResource(kMesh, "props/none", "props/other"), nullptr);
    EXPECT_EQ(oFactory.CopyResource(kMesh, "props/source", "elsewhere/target"), nullptr);
    const std::string meshes = oFolder.Path() + "/props/Resources/Meshes/";
    // One line for each failed call, in call order. The text tells a source that cannot be read
    // from a target that cannot be written.
    EXPECT_EQ(LogRecorder::Lines(), (std::vector<LogLine>{{'W', 3, "Bad resource file name: '../target'"},
                                                          {'W', 3, "Could not copy '" + meshes + "none.msh' to '" + meshes +
                                                                       "other.msh' : cannot read the source (No such file or directory)"},
                                                          {'W', 3, "Could not copy '" + source + "' to '" + oFolder.Path() +
                                                                       "/elsewhere/Resources/Meshes/target.msh' : cannot write the target (No such file or directory)"}}));
    // A failed copy leaves neither an empty target file nor a newly made folder behind.
    EXPECT_FALSE(std::filesystem::exists(oFolder / "props/Resources/Meshes/other.msh"));
    EXPECT_FALSE(std::filesystem::exists(oFolder / "elsewhere"));
}

TEST_F(ResourceFactoryTest, AFactoryThatGoesAwayIsNotToldAboutResourcesThatOutliveIt)
{
    ResourceFactory* factory = QUORIN_NEW(ResourceFactory, kMemoryTagNone);
    // The resources reach their factory through CoreServices, so the new one has to be installed
    // there before it makes any.
    CoreServices::SetResourceFactory(factory);
    factory->SetCreateFunction(kMesh, &TestResource::Create<kMesh>);
    Resource* named = factory->CreateRegisteredResource(kMesh, "orphan", String());
    Resource* temporary = factory->CreateTemporaryResource(kMesh);
    // Deleted on purpose while both resources are alive. The service pointer is null afterwards,
    // so the releases below have no factory to report to and must still destroy their objects.
    Memory::Delete(factory, kMemoryTagNone);
    EXPECT_EQ(CoreServices::GetResourceFactory(), nullptr);
    named->Release();
    temporary->Release();
    EXPECT_EQ(TestResource::Destroyed(), 2);
}

TEST(ResourceFactoryTypesTest, ExtensionsNameTheirKindExactly)
{
    // Several extensions may share a kind, as "lua" and "lub" both give 5, but each extension has
    // just one. Kind 7 has no extension here.
    const std::map<std::string, uint32> known = {
        {"tga", 1}, {"jpg", 1},  {"dds", 1},  {"ddz", 1},  {"pvr", 1},  {"etc", 1},  {"atc", 1},  {"tpl", 1},  {"gxt", 1},
        {"atf", 1}, {"msh", 2},  {"mat", 3},  {"fnt", 4},  {"lua", 5},  {"lub", 5},  {"xml", 6},  {"aim", 8},  {"ani", 9},
        {"anb", 10}, {"ske", 11}, {"snd", 12}, {"mus", 13}, {"par", 14}, {"cur", 15}, {"ogg", 16}, {"txc", 17}, {"snb", 18},
        {"hud", 19}, {"tra", 20}, {"tcm", 21}, {"rmp", 22}, {"hmp", 23}, {"pmp", 24}};
    {
        // One recorder covers both loops, so the check at the end of the block proves that neither
        // logs anything.
        LogRecorder log;
        for (const auto& [extension, type] : known)
            EXPECT_EQ(ResourceFactory::GetResourceTypeFromExtension(String(extension.c_str())), type) << extension;
        // Three characters that name nothing, case included, are no kind and no fault.
        for (const char* other : {"TGA", "Msh", "zzz", "gam"})
            EXPECT_EQ(ResourceFactory::GetResourceTypeFromExtension(String(other)), 0u) << other;
        EXPECT_TRUE(LogRecorder::Lines().empty());
    }
    // Lengths 4, 0 and 2. A length other than three characters earns a warning, while an unknown
    // extension of three characters gives 0 silently.
    for (const char* invalid : {"jpeg", "", "xm"})
    {
        LogRecorder log;
        EXPECT_EQ(ResourceFactory::GetResourceTypeFromExtension(String(invalid)), 0u);
        EXPECT_EQ(LogRecorder::Lines(), (std::vector<LogLine>{{'W', 3, std::string("Invalid file extension ( '") + invalid + "' )"}}));
    }
}

TEST(ResourceFactoryTypesTest, PreloadOrderAndStreaming)
{
    // Indexed by kind: kind 19 has rank 0 and kind 3 has rank 1. The ranks 0 to 22 occur once
    // each; kinds 0 and 7 have 255, which is also the answer for a kind past the end, such as 25.
    const uint32 ranks[Resource::kTypeCount] = {255, 22, 4, 1, 5, 11, 12, 255, 8, 13, 9, 14, 20, 21, 6, 15, 16, 7, 10, 0, 2, 3, 17, 18, 19};
    for (uint32 type = 0; type < Resource::kTypeCount; ++type)
    {
        EXPECT_EQ(ResourceFactory::GetPreloadOrder(type), ranks[type]) << type;
        EXPECT_EQ(ResourceFactory::IsStreamedResourceType(type), type == ResourceKind::kMovie) << type;
    }
    EXPECT_EQ(ResourceFactory::GetPreloadOrder(25), 255u);
}

TEST_F(ResourceFactoryTest, PendingResourcesAreReleasedOnePerUpdateOnceDone)
{
    TestResource* slow = TestResource::New(kSound, "slow");
    TestResource* first = TestResource::New(kSound, "first");
    TestResource* second = TestResource::New(kSound, "second");
    for (TestResource* resource : {slow, first, second})
    {
        resource->bWorkDone = false;
        oFactory.AddPendingResource(resource);
        // The second add of the same resource changes nothing: the count is 2, one for the test
        // and one for the pending list. After the release the list is the only owner.
        oFactory.AddPendingResource(resource);
        EXPECT_EQ(resource->GetReferenceCount(), 2u);
        resource->Release();
    }
    EXPECT_EQ(oFactory.UpdatePendingResources(), 3u);
    EXPECT_EQ(TestResource::Destroyed(), 0);

    first->bWorkDone = true;
    second->bWorkDone = true;
    // Two are done, but one update releases just one of them and returns how many remain. The slow
    // one was added first and does not hold up the others.
    EXPECT_EQ(oFactory.UpdatePendingResources(), 2u);
    EXPECT_EQ(TestResource::Destroyed(), 1);
    EXPECT_EQ(oFactory.UpdatePendingResources(), 1u);
    EXPECT_EQ(TestResource::Destroyed(), 2);
    // Only the slow one is left; updates keep returning 1 until its work is done.
    EXPECT_EQ(oFactory.UpdatePendingResources(), 1u);

    slow->bWorkDone = true;
    EXPECT_EQ(oFactory.UpdatePendingResources(), 0u);
    EXPECT_EQ(TestResource::Destroyed(), 3);
    // A null resource is ignored and adds nothing to the count.
    oFactory.AddPendingResource(nullptr);
    EXPECT_EQ(oFactory.UpdatePendingResources(), 0u);
}

TEST_F(ResourceFactoryTest, DumpListsUnnamedThenNamedResourcesOfEachKind)
{
    WriteResource(kMesh, "crate", "wood");
    Resource* crate = Get(kMesh, "crate");
    Resource* again = Get(kMesh, "crate");
    Resource* temporary = oFactory.CreateTemporaryResource(kMesh);
    Resource* unnamed = oFactory.CreateTemporaryResource(kSound);
    // With its name emptied, the dump shows this one as 'Unknown'.
    unnamed->SetName("");

    LogRecorder log;
    oFactory.Dump();
    const std::string rule(56, '=');
    // The index runs on across kinds. The temporary mesh comes before 'crate' although it was made
    // later, and 'crate' shows two references for its two requests. Totals appear only for kinds
    // that have resources.
    const std::vector<LogLine> expected = {
        {'M', 1, rule},
        {'M', 1, "Dumping Resource Factory :"},
        {'M', 1, rule},
        {'M', 1, "    [000] Meshes:         '<Temporary resource> #0' (ref:1)"},
        {'M', 1, "    [001] Meshes:         'crate' (ref:2)"},
        {'M', 1, "    [002] Sounds:         'Unknown' (ref:1)"},
        {'M', 1, rule},
        {'M', 1, "Total Meshes:         2"},
        {'M', 1, "Total Sounds:         1"},
        {'M', 1, rule},
    };
    EXPECT_EQ(LogRecorder::Lines(), expected);
    for (Resource* resource : {crate, again, temporary, unnamed})
        resource->Release();
}

// With no resources, the list and the totals shrink to nothing and only the rules that close them
// remain, so the dump has five lines.
TEST(ResourceFactoryDumpTest, AnEmptyFactoryDumpsItsBanner)
{
    LogRecorder log;
    ResourceFactory().Dump();
    const std::string rule(56, '=');
    EXPECT_EQ(LogRecorder::Lines(),
              (std::vector<LogLine>{{'M', 1, rule}, {'M', 1, "Dumping Resource Factory :"}, {'M', 1, rule}, {'M', 1, rule}, {'M', 1, rule}}));
}
}
}
