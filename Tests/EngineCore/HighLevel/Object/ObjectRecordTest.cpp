/*
 * Checks how engine objects are written to a binary record and read back. A test either builds
 * live objects and turns them into bytes with SaveRecord, or fills an ObjectRecordDescription by
 * hand and turns it into bytes with WriteRecord, which allows old versions and damaged data. The
 * bytes then go through Reload, or through LoadRecord where success or failure is itself checked,
 * and the resulting object, the log and the factories' counts are compared with what is expected.
 * Resources are found by name during the load, so a test creates those it wants found beforehand,
 * and a LogRecorder is set up before the load it observes.
 */
#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectOccluderAttributes.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "Tests/Support/ObjectRecordTestSupport.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"

#include <functional>

namespace Quorin::EngineCore::Testing
{
namespace
{
using Tools::ObjectRecordDescription;

constexpr uint32 kBank = AnimBank::kResourceType;

void AddLight(ObjectRecordDescription& record, uint32 flags = 0) { record.AddLight(ObjectLightAttributes::kKindPoint, 0xFF8040FF, flags); }

// Shared fixture for the record tests. The base class supplies the object, record and load
// helpers; this one only fixes the resource type for tests that do not care which kind they
// reference.
class ObjectRecordFormatTest : public ObjectRecordTest
{
protected:
    // This overload hides the base's two-argument version, so a test that needs another resource
    // type has to call ObjectRecordTest::NewResource by its qualified name.
    Resource* NewResource(const char* name) { return ObjectRecordTest::NewResource(kBank, name); }
};

// Sets many fields to unusual values, then saves, loads and saves again. Equal bytes show that
// nothing stored is lost, and the checks on single fields catch a value that is written and read
// wrongly in the same way.
TEST_F(ObjectRecordFormatTest, TheCurrentVersionRoundTripsByteForByte)
{
    Resource* crate = NewResource("Crate");
    ObjectModel* model = NewModel("Props/Barrel");
    Object* root = New(Object::kTypeGroup | Object::kTypeLight, 7);
    root->SetFlags(Object::kFlagVisible | Object::kFlagDistanceClipping | Object::kFlagCannotBeOccluded, true);
    // Two different distances go in, but the record keeps one activation distance: the copy reads
    // back 40 for both in and out, and 60 is gone.
    root->SetActivationDistances(40.0f, 60.0f);
    root->SetClipDistances(30.0f, 45.0f);
    root->SetFadeTime(1.5f);
    Transform& transform = root->GetTransform();
    transform.SetTranslation(Vector3(1.0f, 2.0f, 3.0f), kParentSpace);
    transform.SetRotation(Quaternion(0.0f, 0.6f, 0.0f, 0.8f), kParentSpace);
    transform.SetScale(Vector3(2.0f, 2.0f, 2.0f));
    transform.SetShear(Vector3(0.1f, 0.0f, 0.0f));
    // One option is switched off so that the check on the copy can tell a stored value from the
    // all-on state that records without transform flags load with.
    ASSERT_TRUE(transform.SetOption(kTransformOptionTranslationAffectedByParentScale, false));
    root->SetModel(model);
    ObjectLightAttributes* light = root->GetLightAttributes();
    light->SetKind(ObjectLightAttributes::kKindPoint);
    light->SetColor(10, 20, 30, 40);
    light->SetFlags(ObjectLightAttributes::kFlagActive | ObjectLightAttributes::kFlagExtraValues);
    light->SetExtraValues(2.0f, 0.5f, 0.25f);
    ASSERT_TRUE(root->AddReferencedResource(crate));
    Object* wall = New(Object::kTypeOccluder, 8);
    wall->GetOccluderAttributes()->AddTriangle(Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f));
    Object* eye = New(Object::kTypeCamera, 9);
    eye->GetCameraAttributes()->SetFieldOfView(1.2f);
    // The order of these calls matters: the copy is expected to hold the occluder as child 0 and
    // the camera as child 1.
    Attach(root, wall);
    Attach(root, eye);

    const std::string first = SaveRecord(root);
    Object* copy = Reload(first);
    // The copy is saved while the original still exists, so both describe the same model and
    // resource by name and the bytes can be compared directly.
    EXPECT_EQ(SaveRecord(copy), first);

    EXPECT_EQ(copy->GetID(), 7u);
    EXPECT_EQ(copy->GetTypeFlags(), Object::kTypeGroup | Object::kTypeLight);
    EXPECT_EQ(copy->GetFlags(), Object::kFlagVisible | Object::kFlagDistanceClipping | Object::kFlagCannotBeOccluded);
    EXPECT_EQ(copy->GetActivationInDistance(), 40.0f);
    EXPECT_EQ(copy->GetActivationOutDistance(), 40.0f);
    EXPECT_EQ(copy->GetClipInDistance(), 30.0f);
    EXPECT_EQ(copy->GetClipOutDistance(), 45.0f);
    EXPECT_EQ(copy->GetFadeTime(), 1.5f);
    ExpectNear(copy->GetTransform().GetTranslation(), Vector3(1.0f, 2.0f, 3.0f));
    ExpectNear(copy->GetTransform().GetShear(), Vector3(0.1f, 0.0f, 0.0f));
    EXPECT_FALSE(copy->GetTransform().HasOption(kTransformOptionTranslationAffectedByParentScale));
    EXPECT_EQ(copy->GetModel(), model);
    // The original and the copy share one model object, so a reference taken twice or not at all
    // during the load changes this count.
    EXPECT_EQ(model->GetReferenceCount(), 3u);
    EXPECT_EQ(copy->GetLightAttributes()->GetExtraValues()[2], 0.25f);
    ASSERT_EQ(copy->GetReferencedResourceCount(), 1u);
    EXPECT_EQ(copy->GetReferencedResourceAt(0), crate);
    const ObjectGroupAttributes* group = copy->GetGroupAttributes();
    ASSERT_EQ(group->GetChildCount(), 2u);
    EXPECT_EQ(group->GetChildAt(0)->GetOccluderAttributes()->GetTriangleCount(), 1u);
    EXPECT_FLOAT_EQ(group->GetChildAt(1)->GetCameraAttributes()->GetFieldOfView(), 1.2f);
    EXPECT_EQ(group->GetChildAt(1)->GetParent(), copy);
}

// What each older version holds, one small record each, read through its gates.
struct VersionCase
{
    // Shown through SCOPED_TRACE when a check fails, as the loop runs every case through the same
    // lines.
    const char* pName;
    uint8 iVersion;
    // Runs after the loop has set the version, ID and state flags, so it only adds what its case
    // is about and could override those.
    std::function<void(ObjectRecordDescription&)> fill;
    // Runs on the loaded object after the checks common to all cases.
    std::function<void(const Object&)> check;
};

TEST_F(ObjectRecordFormatTest, OlderVersionsLoadThroughTheirGates)
{
    // Must exist for the version 43 and 44 cases: with the resource present, a count of 0 at
    // version 43 can only come from the version gate and not from a failed lookup.
    NewResource("Crate");
    // Builds a check from the expected numbers. The inner lambda captures by value because it
    // outlives the parameters of this call. One value serves both activation distances, as the
    // record holds just one.
    const auto distances = [](float a, float ci, float co, float fade) {
        return [=](const Object& object) {
            EXPECT_EQ(object.GetActivationInDistance(), a);
            EXPECT_EQ(object.GetActivationOutDistance(), a);
            EXPECT_EQ(object.GetClipInDistance(), ci);
            EXPECT_EQ(object.GetClipOutDistance(), co);
            EXPECT_EQ(object.GetFadeTime(), fade);
        };
    };
    // Counterpart of the lambda above: builds a fill that sets all four distances, even those the
    // case's version does not read, so that a value leaking through its gate would be noticed.
    const auto setDistances = [](float a, float ci, float co, float fade) {
        return [=](ObjectRecordDescription& record) {
            record.fActivationDistance = a;
            record.fClipInDistance = ci;
            record.fClipOutDistance = co;
            record.fFadeTime = fade;
        };
    };
    // Cases come in pairs around a version limit where possible. In the distance cases, version 20
    // ignores all four numbers and gets 100, 100, 125 and 0.5. Version 24 reads clip in 80 and
    // derives clip out as 80 + 5 = 85, not the 3 given. Version 30 reads 200 and 150, and since
    // 150 lies below 200, clip out becomes 205.
    const VersionCase cases[] = {
        {"kind 3 is a group", 5,
         [](ObjectRecordDescription& record) {
             // In version 5 the type is a plain kind number, not a set of type bits, so 3 must
             // come out as kTypeGroup alone.
             record.iTypeFlags = 3;
             record.AddChild().iID = 12;
         },
         [](const Object& object) {
             EXPECT_EQ(object.GetTypeFlags(), Object::kTypeGroup);
             ASSERT_EQ(object.GetGroupAttributes()->GetChildCount(), 1u);
             EXPECT_EQ(object.GetGroupAttributes()->GetChildAt(0)->GetID(), 12u);
         }},
        {"kind 5 is a light, active before version 18", 5,
         [](ObjectRecordDescription& record) {
             // The light is added with flags 0, yet the loaded light is expected to be active,
             // because a version this old cannot say otherwise.
             record.iTypeFlags = 5;
             AddLight(record);
         },
         [](const Object& object) {
             EXPECT_EQ(object.GetTypeFlags(), Object::kTypeLight);
             EXPECT_EQ(object.GetLightAttributes()->GetFlags(), ObjectLightAttributes::kFlagActive);
         }},
        {"no transform flags before version 10", 9, [](ObjectRecordDescription& record) { record.iTransformFlags = 0; },
         [](const Object& object) { EXPECT_EQ(object.GetTransform().GetFlags() & Transform::kFlagAllOptions, Transform::kFlagAllOptions); }},
        {"the name is dropped up to version 16", 16,
         [](ObjectRecordDescription& record) {
             // The name sits in the data and has to be passed over. The translation is checked
             // because it would come out wrong if reading went on from the wrong place.
             record.sName = "Old";
             record.oTranslation = Vector3(4.0f, 5.0f, 6.0f);
         },
         [](const Object& object) { ExpectNear(object.GetTransform().GetTranslation(), Vector3(4.0f, 5.0f, 6.0f)); }},
        {"parent options follow inheritance up to version 19", 19,
         [](ObjectRecordDescription& record) {
             // Sets the option for parent scale and leaves out the one for parent rotation, the
             // reverse of what is expected after the load. At version 19 these stored bits are
             // ignored and the result follows from the inherited translation and rotation.
             record.iTransformFlags = Transform::kFlagInheritsParentTranslation | Transform::kFlagInheritsParentRotation |
                                      Transform::kFlagTranslationAffectedByParentScale;
         },
         [](const Object& object) {
             EXPECT_EQ(object.GetTransform().GetFlags() & Transform::kFlagAllOptions,
                       Transform::kFlagInheritsParentTranslation | Transform::kFlagInheritsParentRotation |
                           Transform::kFlagTranslationAffectedByParentRotation);
         }},
        {"no distances before version 21", 20, setDistances(1.0f, 2.0f, 3.0f, 4.0f), distances(100.0f, 100.0f, 125.0f, 0.5f)},
        {"activation distance from version 21", 21, setDistances(33.0f, 2.0f, 3.0f, 4.0f), distances(33.0f, 100.0f, 125.0f, 0.5f)},
        {"clip out is clip in plus 5 before version 26", 24, setDistances(10.0f, 80.0f, 3.0f, 4.0f), distances(10.0f, 80.0f, 85.0f, 0.5f)},
        {"clip out below clip in is raised", 30, setDistances(10.0f, 200.0f, 150.0f, 2.0f), distances(10.0f, 200.0f, 205.0f, 2.0f)},
        {"no shear before version 35", 34, [](ObjectRecordDescription& record) { record.oShear = Vector3(1.0f, 1.0f, 1.0f); },
         [](const Object& object) { ExpectNear(object.GetTransform().GetShear(), Vector3(0.0f, 0.0f, 0.0f)); }},
        {"shear from version 35", 35, [](ObjectRecordDescription& record) { record.oShear = Vector3(1.0f, 0.0f, 0.5f); },
         [](const Object& object) { ExpectNear(object.GetTransform().GetShear(), Vector3(1.0f, 0.0f, 0.5f)); }},
        {"no referenced resources before version 44", 43, [](ObjectRecordDescription& record) { record.AddReferencedResource(kBank, "Crate"); },
         [](const Object& object) { EXPECT_EQ(object.GetReferencedResourceCount(), 0u); }},
        {"referenced resources from version 44", 44, [](ObjectRecordDescription& record) { record.AddReferencedResource(kBank, "Crate"); },
         [](const Object& object) { EXPECT_EQ(object.GetReferencedResourceCount(), 1u); }},
    };
    for (const VersionCase& test : cases)
    {
        SCOPED_TRACE(test.pName);
        ObjectRecordDescription record;
        record.iVersion = test.iVersion;
        record.iID = 3;
        record.iStateFlags = Object::kFlagVisible | Object::kFlagHasParent;
        test.fill(record);
        Object* object = nullptr;
        // An ASSERT leaves the whole test, so the cases after a failed load do not run; the later
        // checks need a valid object.
        ASSERT_TRUE(LoadRecord(WriteRecord(record), object));
        EXPECT_EQ(object->GetID(), 3u);
        // The record claims a parent, but the object is loaded on its own, so kFlagHasParent must
        // not survive.
        EXPECT_EQ(object->GetFlags(), Object::kFlagVisible);
        test.check(*object);
    }
}

// A bad section costs at most its own controller. The load still succeeds and goes on with what
// follows.
TEST_F(ObjectRecordFormatTest, DamagedControllerSectionsAreSkipped)
{
    ObjectRecordDescription record;
    record.iTypeFlags = Object::kTypeLight;
    record.iStateFlags = Object::kFlagHasAnimController | Object::kFlagHasNAVController;
    const uint8 junk[] = {1, 2, 3, 4, 5};
    // A bank name of 1 character: the character runs past the section.
    const uint8 cut[] = {1, 0, 0, 0};
    record.AddControllerSection(Object::kFlagHasAnimController, cut, sizeof cut);
    // The navigation controller's section holds nothing it reads: what is there is passed over.
    record.AddControllerSection(Object::kFlagHasNAVController, junk, sizeof junk);
    // The light data is what proves the skipping: it is read properly only if both sections are
    // passed over by their full size.
    AddLight(record, ObjectLightAttributes::kFlagActive);
    LogRecorder log;
    Object* object = nullptr;
    ASSERT_TRUE(LoadRecord(WriteRecord(record), object));
    EXPECT_EQ(object->GetTypeFlags(), Object::kTypeLight);
    // The second byte from the top of 0xFF8040FF is 0x80, which is 128.
    EXPECT_EQ(object->GetLightAttributes()->GetColor()[1], 128);
    // The bit of the animation controller is cleared along with the missing controller, so flags
    // and controllers keep agreeing.
    EXPECT_EQ(object->GetFlags(), Object::kFlagHasNAVController);
    EXPECT_NE(object->GetNAVController(), nullptr);
    // The animation controller's section is cut short: no bank, no controller.
    EXPECT_EQ(object->GetAnimController(), nullptr);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Animation controller section is cut short"), 1u);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Unable to create AnimController"), 0u);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Unable to create NAVController"), 0u);
}

TEST_F(ObjectRecordFormatTest, AnAIControllerWithoutInstancesIsDropped)
{
    ObjectRecordDescription record;
    record.iID = 5;
    record.iStateFlags = Object::kFlagHasAIController | Object::kFlagVisible;
    // Section version 3, no instance.
    const uint8 empty[] = {3, 0};
    record.AddControllerSection(Object::kFlagHasAIController, empty, sizeof empty);
    Object* object = Reload(WriteRecord(record));
    EXPECT_EQ(object->GetAIController(), nullptr);
    // The controller bit goes with the controller, while the unrelated visible bit stays.
    EXPECT_EQ(object->GetFlags(), Object::kFlagVisible);
}

// Unlike the animation controller's section above, a cut AI section makes the whole load fail.
TEST_F(ObjectRecordFormatTest, AnAIControllerSectionCutShortFailsTheRecord)
{
    ObjectRecordDescription record;
    record.iStateFlags = Object::kFlagHasAIController;
    // One instance whose name runs past the record.
    const uint8 cut[] = {3, 1, 200, 0, 0, 0};
    record.AddControllerSection(Object::kFlagHasAIController, cut, sizeof cut);
    LogRecorder log;
    Object* object = nullptr;
    EXPECT_FALSE(LoadRecord(WriteRecord(record), object));
    // A failed load still hands back an object, which is why it can be examined here.
    EXPECT_EQ(object->GetAIController(), nullptr);
}

TEST_F(ObjectRecordFormatTest, AGroupSavesOnlyItsStoredChildren)
{
    Object* group = New(Object::kTypeGroup, 1);
    // The runtime bit in the ID is enough to keep this child out of the record; no flag is set on
    // it.
    Object* runtime = New(0, Object::kRuntimeIDFlag | 2);
    Object* hidden = New(0, 3);
    // This child has an ordinary ID and is left out only because of its flag, so the two reasons
    // for skipping are tested apart.
    hidden->SetFlags(Object::kFlagNotSaved, true);
    Object* kept = New(0, 4);
    for (Object* child : {runtime, hidden, kept})
        Attach(group, child);
    Object* copy = Reload(SaveRecord(group));
    ASSERT_EQ(copy->GetGroupAttributes()->GetChildCount(), 1u);
    // The ID tells which child was kept, which the count alone would not.
    EXPECT_EQ(copy->GetGroupAttributes()->GetChildAt(0)->GetID(), 4u);
}

TEST_F(ObjectRecordFormatTest, ImportedResourceNamesAreStoredWithoutTheirPrefix)
{
    Object* object = New(0, 1);
    ASSERT_TRUE(object->AddReferencedResource(NewResource("@@ImPOrT@@Wave")));
    // A second resource under the plain name, made before the reload. The object references the
    // prefixed one, but the copy has to find this one, since the stored name is now just Wave.
    Resource* wave = NewResource("Wave");
    const std::string bytes = SaveRecord(object);
    EXPECT_EQ(bytes.find("@@ImPOrT@@"), std::string::npos);
    Object* copy = Reload(bytes);
    ASSERT_EQ(copy->GetReferencedResourceCount(), 1u);
    EXPECT_EQ(copy->GetReferencedResourceAt(0), wave);
}

// A missing model does not fail the load. The object gets a model that carries the wanted name, so
// saving it again does not lose the reference.
TEST_F(ObjectRecordFormatTest, AMissingModelLeavesAPlaceholderThatKeepsItsName)
{
    ObjectRecordDescription record;
    record.sModelName = "Ghost";
    LogRecorder log;
    Object* object = nullptr;
    ASSERT_TRUE(LoadRecord(WriteRecord(record), object));
    ASSERT_NE(object->GetModel(), nullptr);
    EXPECT_EQ(object->GetModel()->GetName(), "Ghost");
    EXPECT_EQ(LogRecorder::CountBeginningWith("Cannot load object model 'Ghost'"), 1u);
    EXPECT_NE(SaveRecord(object).find("Ghost"), std::string::npos);
}

TEST_F(ObjectRecordFormatTest, ModelNamesThatLeaveTheDataFolderAreRefused)
{
    // Taken before any load, to show at the end that a refused name adds no model to the factory,
    // not even a placeholder like the one a missing model gets.
    const uint32 models = pKernel->GetObjectModelFactory()->GetObjectModelCount();
    // The length of 8 is given for the last name because a std::string built from the literal
    // alone would end at the null character and hold only Bad.
    for (const std::string& name : {std::string("../Secret"), std::string("/etc/Secret"), std::string("Bad\0Name", 8)})
    {
        SCOPED_TRACE(name);
        ObjectRecordDescription record;
        // Data and size are passed separately so that the null character inside the last name
        // reaches the record.
        record.sModelName.AddData(uint32(name.size()), name.data());
        // Made anew for each name, because every pass expects exactly one matching log line.
        LogRecorder log;
        Object* object = nullptr;
        ASSERT_TRUE(LoadRecord(WriteRecord(record), object));
        EXPECT_EQ(object->GetModel(), nullptr);
        EXPECT_EQ(LogRecorder::CountBeginningWith("Bad object model name"), 1u);
    }
    EXPECT_EQ(pKernel->GetObjectModelFactory()->GetObjectModelCount(), models);
}

// Cuts one record at every possible length and checks that a failed load gives back all it had
// made so far: children, controllers and references.
TEST_F(ObjectRecordFormatTest, ACutRecordFailsAndLeavesNothingBehind)
{
    Object* root = New(Object::kTypeGroup | Object::kTypeLight, 1);
    root->AddReferencedResource(NewResource("Crate"));
    // Controllers and a body are included so that some cuts fall after these have been created and
    // they have to be undone.
    ASSERT_TRUE(root->CreateNAVController() && root->CreateDYNController());
    ASSERT_TRUE(root->GetDYNController()->CreateSphereBody(0.5f));
    Attach(root, New(Object::kTypeOccluder, 2));
    Attach(root, New(Object::kTypeGroup, 3));
    const std::string bytes = SaveRecord(root);
    for (size_t cut = 0; cut < bytes.size(); ++cut)
    {
        SCOPED_TRACE(cut);
        // As cut off, and with the record's own size telling the cut length: then only the
        // referenced resources, which a record may lack, can go without a failure.
        std::string shortened = bytes.substr(0, cut);
        // The size in the first four bytes does not count itself: a cut at 20 bytes gets a size of
        // 16. Below 4 bytes there is no complete size to rewrite, so both passes then load the
        // same data.
        const uint32 size = cut >= 4 ? uint32(cut - 4) : 0;
        if (cut >= 4)
            shortened.replace(0, 4, std::string(reinterpret_cast<const char*>(&size), 4));
        for (const bool sized : {false, true})
        {
            // Measured before each load, so objects that exist already, such as the source group,
            // do not disturb the comparison.
            const uint32 used = Factory()->GetUsedCount();
            Object* object = nullptr;
            const bool loaded = LoadRecord(sized ? shortened : bytes.substr(0, cut), object);
            // A full load leaves three more objects in use: the root and its two children. A
            // failed one leaves only the root that LoadRecord hands back, so a child left over
            // would raise the count.
            EXPECT_EQ(Factory()->GetUsedCount(), used + (loaded ? 3 : 1));
            if (loaded)
            {
                // If the size still promises the full length, every cut must be noticed. Only a
                // record whose size matches the cut may load.
                EXPECT_TRUE(sized);
                EXPECT_EQ(object->GetGroupAttributes()->GetChildCount(), 2u);
            }
            else
            {
                // The root must be back to an untyped object, not left half filled.
                EXPECT_EQ(object->GetTypeFlags(), 0u);
                EXPECT_EQ(object->GetReferencedResourceCount(), 0u);
                EXPECT_EQ(object->GetNAVController(), nullptr);
                EXPECT_EQ(object->GetDYNController(), nullptr);
            }
            // Let go at once: every cut holding its object would fill the factory's pool.
            aObjects.pop_back();
            object->Release();
        }
    }
}

// A huge count must be refused by comparing it with the data left, before memory or objects are
// made for it.
TEST_F(ObjectRecordFormatTest, CountsTheDataCannotHoldAreRefusedBeforeAnythingIsMade)
{
    ObjectRecordDescription group;
    group.iTypeFlags = Object::kTypeGroup;
    // Sets the written count without adding any children.
    group.iChildCount = 0xFFFFFFFF;
    ObjectRecordDescription resources;
    std::string references = WriteRecord(resources);
    // The record ends with the count of its referenced resources.
    references.replace(references.size() - 4, 4, "\xff\xff\xff\x0f");
    const std::pair<std::string, const char*> cases[] = {
        {WriteRecord(group), "Group section too short for 4294967295 entries"},
        {references, "Referenced resources section too short for 268435455 entries"},
    };
    for (const auto& [bytes, line] : cases)
    {
        SCOPED_TRACE(line);
        LogRecorder log;
        Object* object = nullptr;
        EXPECT_FALSE(LoadRecord(bytes, object));
        EXPECT_EQ(LogRecorder::CountBeginningWith(line), 1u);
        // The specific reason is logged once and the general line once as well. Version 52 is what
        // a description writes when the test sets none.
        EXPECT_EQ(LogRecorder::CountBeginningWith("Object record (version 52) is cut short or damaged"), 1u);
    }
}

// Guards against a record that would drive the nested loading of groups arbitrarily deep.
TEST_F(ObjectRecordFormatTest, GroupsNestedPastTheLimitAreRefused)
{
    ObjectRecordDescription root;
    ObjectRecordDescription* level = &root;
    // 300 groups, each inside the one before, go clearly past the limit of 256.
    for (int depth = 0; depth < 300; ++depth)
    {
        level->iTypeFlags = Object::kTypeGroup;
        // Each level gets a single child, so no later AddChild on the same level can move the
        // description that the pointer refers to.
        level = &level->AddChild();
    }
    LogRecorder log;
    Object* object = nullptr;
    EXPECT_FALSE(LoadRecord(WriteRecord(root), object));
    EXPECT_EQ(LogRecorder::CountBeginningWith("Object groups nested deeper than 256 levels : record refused"), 1u);
    // The refusal happens far down, but it must undo the whole record up to the root.
    EXPECT_EQ(object->GetTypeFlags(), 0u);
}
}
}

namespace Quorin::EngineCore::Testing
{
namespace
{
TEST_F(ObjectRecordFormatTest, ASoundControllerKeepsItsBankAndSettingsAcrossARecord)
{
    // Calls the base version by name, because the fixture's own NewResource would create the wrong
    // type, and the cast to SoundBank below relies on the right one.
    Resource* bank = ObjectRecordTest::NewResource(SoundBank::kResourceType, "Steps");
    Object* object = New();
    ASSERT_TRUE(object->CreateSoundController());
    SoundController* sound = object->GetSoundController();
    sound->SetSoundBank(static_cast<SoundBank*>(bank));
    sound->EnableSpatialization(true);
    sound->SetSpatializationReferenceDistance(2.5f);
    const std::string bytes = SaveRecord(object);

    Object* loaded = Reload(bytes);
    ASSERT_NE(loaded->GetSoundController(), nullptr);
    EXPECT_TRUE(loaded->GetFlags() & Object::kFlagHasSoundController);
    EXPECT_EQ(loaded->GetSoundController()->GetSoundBank(), bank);
    // Compares the whole flag word, so a further flag switched on by the load would fail as well.
    EXPECT_EQ(loaded->GetSoundController()->GetFlags(), SoundController::kFlagSpatialization);
    EXPECT_EQ(loaded->GetSoundController()->GetReferenceDistance(), 2.5f);
    EXPECT_EQ(SaveRecord(loaded), bytes);
    // The bank is among the object's resources.
    Array<ResourceRef> references;
    // Searches by the sound bank type, so the single result must come from the controller; the
    // object has no resource references of its own.
    EXPECT_TRUE(loaded->SearchReferencedResources(SoundBank::kResourceType, references, false, true));
    ASSERT_EQ(references.GetCount(), 1u);
    EXPECT_EQ(references[0].sName, String("Steps"));

    // A copy, as a model's instance is made, takes the settings.
    Object* copy = New();
    // Copies from the loaded object rather than the original, so the settings have to pass through
    // the record first and the copy afterwards.
    ASSERT_TRUE(copy->Copy(loaded, false));
    ASSERT_NE(copy->GetSoundController(), nullptr);
    EXPECT_EQ(copy->GetSoundController()->GetSoundBank(), bank);
}

// A sound controller whose section names no bank, or one that cannot be loaded, is dropped with its
// bit, and a save leaves it out.
TEST_F(ObjectRecordFormatTest, ASoundControllerWithoutItsBankIsDropped)
{
    for (const char* bankName : {"", "Missing"})
    {
        SCOPED_TRACE(bankName);
        ObjectRecordDescription record;
        record.iID = 3;
        // Writes the section by hand, as a controller without a usable bank is what the test
        // needs. The bank name comes first, then the flags and two distances, in the order the
        // load reads them.
        record.AddSavedController(Object::kFlagHasSoundController, [&](File& file) {
            file.BeginWriteSection();
            file << String(bankName) << SoundController::kFlagSpatialization << 2.0f << 1.0f;
            file.EndWriteSection();
        });
        Object* object = Reload(WriteRecord(record));
        EXPECT_EQ(object->GetSoundController(), nullptr);
        EXPECT_FALSE(object->GetFlags() & Object::kFlagHasSoundController);
        ObjectRecordDescription plain;
        // The ID is part of the record, so both descriptions need the same one for their bytes to
        // match.
        plain.iID = 3;
        // Compares with an object that never had a controller: equal bytes show that neither the
        // bit nor any part of the section is left in the save.
        EXPECT_EQ(SaveRecord(object), SaveRecord(Reload(WriteRecord(plain))));
    }
}
}
}
