/*
 * Checks how object models are loaded, shared by name, searched, saved and freed. Most tests
 * describe a model in memory, turn it into bytes with the tools' writer and place them in the
 * table of in-memory game files; the kernel's model factory then loads them by name, and the test
 * looks at the template object, the reference count or the log. Tests that need real files take
 * the in-memory files away and point the kernel's root path at a folder first. Models fetched
 * through the fixture's helper stay referenced until tear-down, while tests about lifetime release
 * their own.
 */
#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectLightAttributes.h"
#include "Tests/Support/ObjectRecordTestSupport.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "Tests/Support/TempFolder.h"
#include "Tools/Object/ObjectModelWriter.h"
#include "Tests/Support/BuiltPaths.h"

#include <cmath>

namespace Quorin::EngineCore::Testing
{
namespace
{
using Tools::ObjectModelDescription;
using Tools::ObjectRecordDescription;

// Uses the same writer as the tools, so the loader is fed real file bytes. The check inside does
// not stop the test: if the write fails, whatever the buffer holds is still returned.
std::string ModelBytes(const ObjectModelDescription& model)
{
    Buffer bytes;
    EXPECT_TRUE(Tools::ObjectModelWriter::WriteToBuffer(model, bytes));
    // The length is passed because the bytes are binary: built from the pointer alone, the string
    // would end at the first zero byte.
    return std::string(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetDataSize());
}

// A group template with one child, instanced from `childModel` when given.
ObjectModelDescription GroupModel(const char* childModel = "")
{
    ObjectModelDescription model;
    model.iFlags = 0x55;
    model.oTemplate.iTypeFlags = Object::kTypeGroup;
    // The two IDs fare differently on loading: the child's 10 is read back as it is, while the
    // template itself ends up with ID 0.
    model.oTemplate.iID = 9;
    ObjectRecordDescription& child = model.oTemplate.AddChild();
    child.iID = 10;
    child.sModelName = childModel;
    return model;
}

// Holds one entry in `aHeld` for each reference taken through Get, so a model fetched twice is
// there twice and is released twice.
class ObjectModelTest : public ObjectRecordTest
{
protected:
    // The references go before the base fixture is torn down, while the kernel and its factory can
    // still take them back.
    void TearDown() override
    {
        for (ObjectModel* model : aHeld)
            model->Release();
        aHeld.clear();
        ObjectRecordTest::TearDown();
    }

    ObjectModelFactory* Models() const { return pKernel->GetObjectModelFactory(); }

    // Takes the full path, such as "Models/Crate.mdo", where Get takes the name "Crate". A second
    // call with the same path replaces the bytes, but a model already loaded is shared as it is
    // and does not see them.
    static void AddFile(const std::string& path, const ObjectModelDescription& model) { GameFiles::Files()[path] = ModelBytes(model); }

    // Held until the test ends.
    ObjectModel* Get(const char* name)
    {
        ObjectModel* model = Models()->GetObjectModel(name, "");
        // A null result is passed on but not held, so tests of names that must fail can use this
        // helper too.
        if (model)
            aHeld.push_back(model);
        return model;
    }

    static std::string Written(ObjectModel* model)
    {
        File file;
        file.OpenInMemory(true);
        EXPECT_TRUE(model->Write(file));
        return Bytes(file);
    }

    std::vector<ObjectModel*> aHeld;
};

TEST_F(ObjectModelTest, AModelIsReadOnceSharedByNameAndFreedWithItsLastReference)
{
    AddFile("Models/Crate.mdo", GroupModel());
    ObjectModel* first = Models()->GetObjectModel("Crate", "");
    ASSERT_NE(first, nullptr);
    // With the file gone, the second request can only succeed by sharing the model already in
    // memory.
    GameFiles::Files().erase("Models/Crate.mdo");
    ObjectModel* second = Models()->GetObjectModel("Crate", "");
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->GetReferenceCount(), 2u);
    EXPECT_EQ(first->GetFlags(), 0x55u);
    EXPECT_EQ(first->GetTemplateObject()->GetID(), 0u);
    EXPECT_EQ(first->GetTemplateObject()->GetModel(), first);
    ASSERT_EQ(first->GetTemplateObject()->GetGroupAttributes()->GetChildCount(), 1u);

    // An instance holds the model and copies its template.
    Object* instance = Factory()->CreateObjectFromModel(first, 20);
    // Two references from the two requests and one from the instance make three. The three
    // releases below bring the count to zero, after which the factory no longer finds the name.
    EXPECT_EQ(first->GetReferenceCount(), 3u);
    EXPECT_EQ(instance->GetGroupAttributes()->GetChildCount(), 1u);
    instance->Release();
    first->Release();
    second->Release();
    EXPECT_EQ(Models()->SearchObjectModel("Crate"), nullptr);

    LogRecorder log;
    EXPECT_EQ(Models()->GetObjectModel("Crate", ""), nullptr);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Cannot load object model 'Crate'"), 1u);
    // The failed load above must not be remembered: once the file is back, the same name loads.
    AddFile("Models/Crate.mdo", GroupModel());
    EXPECT_NE(Get("Crate"), nullptr);
}

TEST_F(ObjectModelTest, AnEmptyNameGivesNothingWithoutALogLine)
{
    // Unlike a name whose file is missing, which logs "Cannot load object model", an empty name is
    // refused silently.
    LogRecorder log;
    EXPECT_EQ(Get(""), nullptr);
    EXPECT_TRUE(LogRecorder::Lines().empty());
}

// One small file per version, each read through its gates; none is written back.
TEST_F(ObjectModelTest, OlderVersionsLoadInMemoryOnly)
{
    struct Case
    {
        uint8 iVersion;
        const char* pTag;
        uint8 iFormatKind;
    };
    // The tag decides the format kind, not the version: "RwP" gives 1, "RwI" 2 and "RwX" 3, so
    // versions 3 and 4 share a kind and version 5 has the same one as version 1.
    const Case cases[] = {{1, "RwP", 1}, {2, "RwI", 2}, {3, "RwX", 3}, {4, "RwX", 3}, {5, "RwP", 1}, {6, "RwI", 2}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(int(test.iVersion));
        ObjectModelDescription model = GroupModel();
        model.iVersion = test.iVersion;
        model.sTag = test.pTag;
        // These fields get telling values although nothing below reads them back. A version gate
        // that took one field too many or too few would be likely to show as wrong flags or a
        // wrong child ID.
        model.iReserved = 0xDEADBEEF;
        model.sName = "Dropped";
        model.aBounds[3] = 7.0f;
        model.oTemplate.AddReferencedResource(0, "");
        const std::string name = "Old" + std::to_string(test.iVersion);
        const std::string path = "Models/" + name + ".mdo";
        AddFile(path, model);
        ObjectModel* loaded = Get(name.c_str());
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->GetFlags(), 0x55u);
        EXPECT_EQ(loaded->GetFormatKind(), test.iFormatKind);
        EXPECT_EQ(loaded->GetTemplateObject()->GetGroupAttributes()->GetChildAt(0)->GetID(), 10u);
        EXPECT_FALSE(FileUtils::FileExists(path.c_str()));
    }
}

// A damaged file still gives a model, not null: its template exists and points back to the model,
// but has no type flags, where a good read would have set the group type.
TEST_F(ObjectModelTest, FilesThatCannotBeReadLeaveAnEmptyModel)
{
    ObjectModelDescription badTag = GroupModel();
    badTag.sTag = "RwZ";
    ObjectModelDescription versionZero = GroupModel();
    versionZero.iVersion = 0;
    ObjectModelDescription missingChild = GroupModel();
    // Claims two children while only one is written, so the header is read well and the failure
    // comes from the object record inside it.
    missingChild.oTemplate.iChildCount = 2;
    const std::string whole = ModelBytes(GroupModel());
    // The order matters: the index becomes part of the model's name, and the third and fourth
    // lines expect 'Broken2' and 'Broken3'. A case added before them shifts those names. The two
    // cuts keep the first 30 bytes and all but the last byte.
    const std::pair<std::string, const char*> cases[] = {
        {ModelBytes(badTag), "Trying to load a model file with a bad magic number"},
        {ModelBytes(versionZero), "Trying to load a model with an unknown file version number"},
        {whole.substr(0, 30), "Model file of 'Broken2' is cut short : no template read"},
        {whole.substr(0, whole.size() - 1), "Model file of 'Broken3' is cut short : no template read"},
        {ModelBytes(missingChild), "Object record (version 52) is cut short or damaged : object left empty"},
    };
    uint32 index = 0;
    for (const auto& [bytes, line] : cases)
    {
        SCOPED_TRACE(line);
        const std::string name = "Broken" + std::to_string(index++);
        GameFiles::Files()["Models/" + name + ".mdo"] = bytes;
        LogRecorder log;
        ObjectModel* model = Get(name.c_str());
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(LogRecorder::CountBeginningWith(line), 1u);
        EXPECT_EQ(model->GetTemplateObject()->GetTypeFlags(), 0u);
        EXPECT_EQ(model->GetTemplateObject()->GetModel(), model);
    }
}

// A name inside a model is relative to the folder of that model's name: "Leg" in "Props/Chair"
// becomes "Props/Leg", read from "Props/Models/Leg.mdo". The prefix used for this must be back to
// empty once loading ends, or later names would be looked up in the wrong folder.
TEST_F(ObjectModelTest, NamesInsideAModelAreResolvedInItsFolder)
{
    AddFile("Props/Models/Chair.mdo", GroupModel("Leg"));
    AddFile("Props/Models/Leg.mdo", ObjectModelDescription());
    ObjectModel* chair = Get("Props/Chair");
    ASSERT_NE(chair, nullptr);
    const ObjectModel* leg = chair->GetTemplateObject()->GetGroupAttributes()->GetChildAt(0)->GetModel();
    ASSERT_NE(leg, nullptr);
    EXPECT_EQ(leg->GetName(), "Props/Leg");
    EXPECT_EQ(leg->GetFilePath(), "Props/Models/Leg.mdo");
    EXPECT_EQ(pKernel->GetResourcePathPrefix(), "");
}

// The child names the model being loaded, which would make the template contain itself without
// end. Loading cuts the child's model reference and logs it once; the child itself stays. Calling
// the fix again on the mended template returns true.
TEST_F(ObjectModelTest, ATemplateHoldingItsOwnModelIsFixed)
{
    AddFile("Models/Loop.mdo", GroupModel("Loop"));
    LogRecorder log;
    ObjectModel* loop = Get("Loop");
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Model 'Loop' had an integrity problem (looping references): fixed."), 1u);
    EXPECT_EQ(loop->GetTemplateObject()->GetGroupAttributes()->GetChildAt(0)->GetModel(), nullptr);
    EXPECT_TRUE(loop->FixLoopingReferences(false, loop->GetTemplateObject()));
}

// Two models whose templates hold each other used to send the resource search round for ever.
TEST_F(ObjectModelTest, ModelsHoldingEachOtherAreSearchedOnce)
{
    AddFile("Models/First.mdo", GroupModel("Second"));
    AddFile("Models/Second.mdo", GroupModel("First"));
    ObjectModel* model = Get("First");
    ASSERT_NE(model, nullptr);
    const ObjectModel* second = model->GetTemplateObject()->GetGroupAttributes()->GetChildAt(0)->GetModel();
    ASSERT_NE(second, nullptr);
    // Loading leaves this two-model loop in place, unlike a model that holds itself, so the search
    // and the write below have to end on their own.
    ASSERT_EQ(second->GetTemplateObject()->GetGroupAttributes()->GetChildAt(0)->GetModel(), model) << "the two models hold each other";
    Array<ResourceRef> refs;
    (void)model->SearchReferencedResources(ResourceKind::kAny, refs, false);
    EXPECT_EQ(refs.GetCount(), 0u);
    EXPECT_FALSE(Written(model).empty());
}

// Models whose groups each hold two of the next model, level after level: a search walked once per path
// would take time doubling with every level (2^40 walks here), where each model is walked once.
TEST_F(ObjectModelTest, ModelsNamedTwiceAtEveryLevelAreSearchedOncePerSearch)
{
    // Forty levels stay under the nesting limit of 64 tested further down, so the whole chain from
    // M0 to M39 loads.
    constexpr int kLevels = 40;
    for (int level = 0; level < kLevels; ++level)
    {
        // The last level, M39, gets an empty name, so its children hold no model and the chain
        // ends there.
        const std::string next = level + 1 < kLevels ? "M" + std::to_string(level + 1) : "";
        ObjectModelDescription model = GroupModel(next.c_str());
        model.oTemplate.AddChild().sModelName = next.c_str();
        AddFile("Models/M" + std::to_string(level) + ".mdo", model);
    }
    ObjectModel* model = Get("M0");
    ASSERT_NE(model, nullptr);
    Array<ResourceRef> refs;
    (void)model->SearchReferencedResources(ResourceKind::kAny, refs, false);
    EXPECT_EQ(refs.GetCount(), 0u);
    EXPECT_FALSE(Written(model).empty());
}

// Each search marks the models it walks with its own round: a second search, and every one after it,
// walks them again and finds what they hold.
TEST_F(ObjectModelTest, EverySearchInARowFindsWhatTheModelsHold)
{
    AddFile("Models/Chair.mdo", GroupModel("Leg"));
    AddFile("Models/Leg.mdo", GroupModel());
    ObjectModel* chair = Get("Chair");
    ASSERT_NE(chair, nullptr);
    const ObjectModel* leg = chair->GetTemplateObject()->GetGroupAttributes()->GetChildAt(0)->GetModel();
    ASSERT_NE(leg, nullptr);
    // Added to the loaded leg, not to the chair, so the search finds it only by going down into
    // the child's model. If marks from the first search still counted in the second, the leg would
    // be skipped and nothing found.
    ASSERT_TRUE(leg->GetTemplateObject()->AddReferencedResource(NewResource(AnimBank::kResourceType, "Crate")));
    for (int search = 1; search <= 3; ++search)
    {
        SCOPED_TRACE(search);
        Array<ResourceRef> refs;
        EXPECT_TRUE(chair->SearchReferencedResources(ResourceKind::kAny, refs, false));
        ASSERT_EQ(refs.GetCount(), 1u);
        EXPECT_EQ(refs[0].sName, "Crate");
    }
}

TEST_F(ObjectModelTest, NamesThatLeaveTheDataFolderAreRefused)
{
    // One name climbs straight out, one is absolute, and one goes down a folder first:
    // "Props/../../Secret" enters one folder and leaves two, ending above the root.
    for (const char* name : {"../Secret", "/etc/Secret", "Props/../../Secret"})
    {
        SCOPED_TRACE(name);
        // Made anew for every name, since the same line is expected exactly once each time.
        LogRecorder log;
        EXPECT_EQ(Get(name), nullptr);
        EXPECT_EQ(LogRecorder::CountBeginningWith("Bad object model name"), 1u);
    }
    // A refused name must not leave an empty model registered, as a damaged file does.
    EXPECT_EQ(Models()->GetObjectModelCount(), 0u);
}

TEST_F(ObjectModelTest, ModelsNamingModelsStopAtTheLimits)
{
    // Every path serves the same bytes, as one file does for every name that misses in its folder:
    // a chain of names one folder deeper each time, and a tree of two such names per model.
    static std::string sBytes;
    // Both names lie one folder deeper than the model naming them, so no two paths give the same
    // name and sharing never cuts the tree short. The names double at each level: nine full levels
    // make 2 + 4 + ... + 512 = 1022, and the tenth passes 1024.
    ObjectModelDescription tree = GroupModel("Left/M");
    tree.oTemplate.AddChild().sModelName = "Right/M";
    const std::pair<std::string, const char*> cases[] = {
        {ModelBytes(GroupModel("Next/M")), "Object models nested deeper than 64 levels"},
        {ModelBytes(tree), "Object models name more than 1024 others"},
    };
    // Takes the place of the in-memory files' callback. The lambda captures nothing and gets a
    // null context, so it reaches the bytes of the current case through the static string.
    File::SetOpenFileCallback(
        [](String& path, Buffer& file, float&, uint32&, uint32&, void*) {
            return String(path).EndsWith(".mdo") && file.AddData(uint32(sBytes.size()), sBytes.data());
        },
        nullptr);
    for (const auto& [bytes, line] : cases)
    {
        SCOPED_TRACE(line);
        sBytes = bytes;
        LogRecorder log;
        // Not fetched through Get: both cases use the name "M", and a model held until tear-down
        // would be shared with the second case, whose bytes would then never be read.
        ObjectModel* model = Models()->GetObjectModel("M", "");
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(LogRecorder::CountBeginningWith(line), 1u);
        model->Release();
    }
    // Puts the in-memory files back in place of the callback set above.
    GameFiles::Install();
}

TEST_F(ObjectModelTest, SavingWritesTheNewestVersionWhereTheModelWasRead)
{
    Quorin::Testing::TempFolder folder;
    GameFiles::Remove();
    pKernel->SetRootPath((folder.Path() + "/").c_str());
    ObjectModelDescription old = GroupModel();
    old.iVersion = 2;
    old.sTag = "RwI";
    const std::string path = folder / "Props/Models/Table.mdo";
    folder.Write("Props/Models/Table.mdo", ModelBytes(old));
    ObjectModel* table = Get("Props/Table");
    ASSERT_NE(table, nullptr);
    // Loading alone leaves the old version on disk untouched; only the save below changes it.
    EXPECT_EQ(Quorin::Testing::TempFolder::Read(path), ModelBytes(old));

    ASSERT_TRUE(table->Save(""));
    const std::string saved = Quorin::Testing::TempFolder::Read(path);
    EXPECT_EQ(saved, Written(table));
    // Byte 11 of the file holds the version. It was 2 before the save, so this shows that the file
    // was upgraded and not just copied.
    EXPECT_EQ(uint8(saved[11]), ObjectModel::kVersion);
    // The model's folder comes before "Models" in the path. Putting the whole name after it would
    // create this second file and leave the real one old.
    EXPECT_FALSE(FileUtils::FileExists((folder / "Models/Props/Table.mdo").c_str()));

    // Read again, the newest version gives back the same bytes.
    ASSERT_TRUE(table->Reload());
    EXPECT_EQ(Written(table), saved);
    EXPECT_EQ(table->GetFormatKind(), ObjectModel::kFormatIndexed);
    pKernel->SetRootPath("");
}

TEST_F(ObjectModelTest, TheReferencedResourcesAreReadFromTheHeadOfTheFile)
{
    ObjectModelDescription model = GroupModel();
    // One real entry, an empty one and a repeat: the reader skips the last two, so three entries
    // written give one reference.
    model.aReferencedResources.Add(ResourceRef{10, "Crate"});
    model.aReferencedResources.Add(ResourceRef{0, ""});
    model.aReferencedResources.Add(ResourceRef{10, "Crate"});
    GameFiles::Files()["head"] = ModelBytes(model);
    // Version 5 has no such list at the head that can be read, so the call returns false even
    // though the description still holds the entries.
    model.iVersion = 5;
    GameFiles::Files()["old"] = ModelBytes(model);
    File file;
    ASSERT_TRUE(file.OpenForLoad("head"));
    // Moves the cursor off the start, to 4. The reader must still find the head of the file and
    // put the cursor back where the caller had it.
    uint32 before = 0;
    file >> before;
    Array<ResourceRef> refs;
    EXPECT_TRUE(ObjectModel::ReadReferencedResources(file, refs));
    ASSERT_EQ(refs.GetCount(), 1u);
    EXPECT_EQ(refs[0].sName, "Crate");
    EXPECT_EQ(file.GetCursor(), 4u);
    ASSERT_TRUE(file.OpenForLoad("old"));
    EXPECT_FALSE(ObjectModel::ReadReferencedResources(file, refs));
}

TEST_F(ObjectModelTest, TheDumpListsModelsInCreationOrder)
{
    AddFile("Models/A.mdo", GroupModel());
    AddFile("Models/B.mdo", GroupModel());
    Get("A");
    Get("B");
    // The second request shares the model, so B is listed once, with two references, and keeps its
    // place after A.
    Get("B");
    LogRecorder log;
    Models()->Dump();
    EXPECT_EQ(LogRecorder::CountBeginningWith("    [000] 'A' (ref:1)"), 1u);
    EXPECT_EQ(LogRecorder::CountBeginningWith("    [001] 'B' (ref:2)"), 1u);
}

TEST_F(ObjectModelTest, NoModelIsLoadedOnceShutdownIsRequested)
{
    // The file is there and readable, so the null result can only come from the shutdown request.
    AddFile("Models/Late.mdo", GroupModel());
    pKernel->RequestShutdown();
    LogRecorder log;
    EXPECT_EQ(Get("Late"), nullptr);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Cancelled model loading because engine will shutdown"), 1u);
}

// The sample game's folder as qelmodel wrote it.
TEST_F(ObjectModelTest, TheSampleModelHoldsItsLight)
{
    GameFiles::Remove();
    pKernel->SetRootPath(Quorin::Testing::BesideTestProgram(QUORIN_SAMPLE_FOLDER "/").c_str());
    ObjectModel* hello = Get("Hello");
    // Reset before the first assertion, because a failing one leaves the test at once and would
    // skip a reset placed further down.
    pKernel->SetRootPath("");
    ASSERT_NE(hello, nullptr);
    const ObjectGroupAttributes* group = hello->GetTemplateObject()->GetGroupAttributes();
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->GetChildCount(), 1u);
    const Object* light = group->GetChildAt(0);
    ASSERT_NE(light->GetLightAttributes(), nullptr);
    EXPECT_EQ(light->GetLightAttributes()->GetKind(), ObjectLightAttributes::kKindPoint);
    EXPECT_EQ(light->GetLightAttributes()->GetColor()[1], 0xE0);
    ExpectNear(light->GetTransform().GetTranslation(), Vector3(0.0f, 3.0f, 0.0f));
}

// The user's camera: 45 degrees wide, seven units up, fifteen back and looking down at the arena.
TEST_F(ObjectModelTest, TheSampleCameraModelLooksDownAtTheArena)
{
    GameFiles::Remove();
    pKernel->SetRootPath(Quorin::Testing::BesideTestProgram(QUORIN_SAMPLE_FOLDER "/").c_str());
    ObjectModel* camera = Get("Camera");
    pKernel->SetRootPath("");
    ASSERT_NE(camera, nullptr);
    const Object* object = camera->GetTemplateObject();
    ASSERT_NE(object->GetCameraAttributes(), nullptr);
    // The field of view is kept in radians: 45 degrees is about 0.7854.
    EXPECT_NEAR(object->GetCameraAttributes()->GetFieldOfView(), 45.0f * 3.14159265f / 180.0f, 1e-6f);
    ExpectNear(object->GetTransform().GetTranslation(), Vector3(0.0f, 7.0f, 15.0f));
    // Its view direction (-z, what object.getDirection gives scripts) points forward and 25 degrees down.
    const Vector3 forward = -object->GetTransform().GetZAxis(kParentSpace);
    // For 25 degrees the expected values are about -0.4226 for y and -0.9063 for z; both negative
    // means down and forward.
    EXPECT_NEAR(forward.y, -std::sin(25.0f * 3.14159265f / 180.0f), 1e-5f);
    EXPECT_NEAR(forward.z, -std::cos(25.0f * 3.14159265f / 180.0f), 1e-5f);
}
}
}
