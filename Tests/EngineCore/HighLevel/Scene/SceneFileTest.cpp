/*
 * Checks reading and writing of scene files. Most tests fill a SceneDescription, turn it into
 * bytes with the tools' writer, load those bytes as a named scene and look at what arrived; the
 * round trips then save the scene and compare bytes. Others go through every file version,
 * clashing IDs, damaged data and the folders used for loading and saving. The sample scene on disk
 * is checked the same way, down to its meshes, scripts and animations.
 */
#include "Tests/Support/SceneFileTestSupport.h"

#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Object/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/SceneFile.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/TempFolder.h"
#include "Tools/Scene/SceneFileWriter.h"
#include "Tests/Support/BuiltPaths.h"

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;
using Testing::SceneTest;
using Tools::ObjectRecordDescription;
using Tools::SceneDescription;

std::string FileBytes(const SceneDescription& scene) { return Testing::SceneFileBytes(scene); }

// Appends a record and returns a reference into the array. Fill the record in before adding the
// next one, since growing the array may move it.
ObjectRecordDescription& AddObject(SceneDescription& scene, uint32 id, uint32 typeFlags = 0)
{
    scene.aObjects.Add(ObjectRecordDescription());
    ObjectRecordDescription& object = scene.aObjects[scene.aObjects.GetCount() - 1];
    object.iID = id;
    object.iTypeFlags = typeFlags;
    // The record version follows the scene version, so the scene's iVersion must be set before
    // objects are added. Scenes before version 7 get record version 20, later ones the current
    // version.
    object.iVersion = uint8(scene.iVersion < 7 ? 20 : ObjectRecord::kVersion);
    return object;
}

// Seven bytes of terrain section content.
void FillTerrainSection(SceneDescription& scene)
{
    // The bytes run from 0x20 to 0x26, so each position has its own value.
    for (uint8 i = 0; i < 7; ++i)
        scene.aRawContent[SceneDescription::kRawTerrain].Add(uint8(0x20 + i));
}

using Testing::SceneFileTest;

// Saves a scene built in memory, loads it under another name and saves it again. Two objects are
// there to be left out: one flagged as not saved, one whose ID carries the runtime flag.
TEST_F(SceneFileTest, ASavedSceneLoadsBackAndSavesTheSameBytes)
{
    Scene* scene = NewScene("Level");
    Object* camera = New(Object::kTypeCamera, 0);
    Object* group = NewGroup(2);
    Object* lamp = New(Object::kTypeLight, 0);
    Object* hidden = New(0, 0);
    hidden->SetFlags(Object::kFlagNotSaved, true);
    Object* runtime = New(0, Object::kRuntimeIDFlag | 9);
    for (Object* object : {camera, group, lamp, hidden, runtime})
        ASSERT_TRUE(scene->AddObject(object));
    Place(lamp, Vector3(1.0f, 2.5f, -3.0f));
    scene->SetActiveCamera(camera);
    ASSERT_TRUE(scene->SetObjectTag("Lamp", lamp->GetID()));
    ASSERT_TRUE(scene->SetObjectTag("Eye", camera->GetID()));
    // This value and the ones below are exact in binary, so they can be compared for equality
    // after the round trip.
    scene->SetFogDensity(0.125f);
    scene->SetAmbientColor(0x10203040u);
    scene->SetBloomEffectParameter3(7);
    scene->SetBackgroundTextureUVScale(Vector2(2.0f, 0.5f));
    // As a load would: a scene without a tree is sectorized again when read.
    ASSERT_TRUE(scene->GetSectorManager().Build());
    const std::string saved = SavedBytes(scene);

    LogRecorder log;
    Scene* copy = LoadScene("Copy", saved);
    EXPECT_TRUE(copy->IsLoaded());
    EXPECT_EQ(LogRecorder::CountBeginningWith("Scene 'Copy' loaded in "), 1u);
    // The camera, the group and its two children, the lamp; neither the unsaved nor the runtime object.
    ASSERT_EQ(copy->GetObjectCount(), 5u);
    for (const Object* object : {camera, lamp})
        EXPECT_NE(copy->FindObject(object->GetID()), nullptr);
    EXPECT_EQ(copy->FindObject(hidden->GetID()), nullptr);
    EXPECT_EQ(copy->FindObject(runtime->GetID()), nullptr);
    EXPECT_EQ(copy->FindObject(group->GetID())->GetGroupAttributes()->GetChildCount(), 2u);
    // The tag is resolved to an object in the copy, so this also shows that tags refer to the
    // loaded objects.
    Testing::ExpectNear(copy->FindTaggedObject("Lamp")->GetTransform().GetTranslation(), Vector3(1.0f, 2.5f, -3.0f));
    EXPECT_EQ(copy->FindTaggedObject("Eye"), copy->GetActiveCamera());
    EXPECT_EQ(copy->GetActiveCamera()->GetID(), camera->GetID());
    EXPECT_EQ(copy->GetFogDensity(), 0.125f);
    EXPECT_EQ(copy->GetAmbientColor(), 0x10203040u);
    EXPECT_EQ(copy->GetBloomEffectParameter3(), 7);
    EXPECT_EQ(copy->GetBackgroundTextureUVScale().x, 2.0f);

    // The byte comparison covers whatever the checks above do not look at, such as the order of
    // objects and the sectors.
    EXPECT_EQ(SavedBytes(copy), saved);
}

// The tools' writer and the engine's own saving must agree on every byte, so a format change has
// to be made in both.
TEST_F(SceneFileTest, AFileOfTheToolsWriterRoundTripsByteForByte)
{
    SceneDescription description;
    description.oEnvironment.SetShadowAmbientColor(0x01020304u);
    description.oEnvironment.SetGammaCorrection(2.2f);
    ObjectRecordDescription& moved = AddObject(description, 4);
    moved.oTranslation = Vector3(0.0f, 1.0f, 0.0f);
    moved.iTransformFlags |= Transform::kFlagTranslation;
    ObjectRecordDescription& group = AddObject(description, 7, Object::kTypeGroup);
    // The child is an object of its own, which is why the scene holds five objects: 4, 7, 8, 12
    // and 13.
    group.AddChild().iID = 8;
    AddObject(description, 12, Object::kTypeLight).AddLight(1, 0xFFE0C0FFu, 1);
    ObjectRecordDescription::Sensor sensor;
    sensor.iID = 1;
    sensor.oCenterOrMin = Vector3(0.0f, 1.0f, 0.0f);
    sensor.fRadius = 2.0f;
    // AddSensor reports whether it took the sensor, and a refusal would make the later sensor
    // checks meaningless.
    ASSERT_TRUE(AddObject(description, 13).AddSensor(sensor));
    description.aTags.Add({String("Crate"), 4});
    const std::string bytes = FileBytes(description);
    Scene* scene = LoadScene("Written", bytes);
    EXPECT_EQ(scene->GetObjectCount(), 5u);
    ASSERT_NE(scene->FindObject(13)->GetSensorAttributes(), nullptr);
    EXPECT_EQ(scene->FindObject(13)->GetSensorAttributes()->GetSensorAt(0).fRadius, 2.0f);
    EXPECT_EQ(scene->FindTaggedObject("Crate"), scene->FindObject(4));
    // The description names no active camera, and none may be picked in its place.
    EXPECT_EQ(scene->GetActiveCamera(), nullptr);
    EXPECT_EQ(SavedBytes(scene), bytes);
}

// The same description is written at each version. A setting the version does not store must
// arrive at its cleared value, and the scene must load all the same.
TEST_F(SceneFileTest, EveryOlderVersionIsReadThroughItsGates)
{
    // The counter is a uint8, so the loop ends only while the current version is below 255.
    for (uint8 version = 1; version <= SceneFile::kVersion; ++version)
    {
        // The cast prints a number; a uint8 would be shown as a character.
        SCOPED_TRACE(int(version));
        SceneDescription description;
        // Set before AddObject, which takes the record version from it.
        description.iVersion = version;
        description.oEnvironment.SetFogDensity(0.5f);
        description.oEnvironment.SetAmbientColor(0x11223344u);
        description.oEnvironment.SetBloomIntensity(1.5f);
        description.oEnvironment.SetAmbientOcclusionIntensity(4.0f);
        description.oEnvironment.SetShadowSwitch(1);
        AddObject(description, 5, Object::kTypeCamera);
        AddObject(description, 6);
        description.iActiveCameraID = 5;
        description.aTags.Add({String("Six"), 6});
        const std::string name = "Old" + std::to_string(version);
        Scene* scene = LoadScene(name.c_str(), FileBytes(description));
        ASSERT_TRUE(scene->IsLoaded());
        EXPECT_EQ(scene->GetObjectCount(), 2u);
        EXPECT_EQ(scene->GetFogDensity(), 0.5f);
        // A version 1 file has no ambient colour, so the scene keeps 0x808080FF. In the same way
        // bloom intensity appears from version 13, occlusion intensity from 41, the shadow switch
        // from 34, the active camera from 6 and tags from 12. Fog density is there from the first
        // version.
        EXPECT_EQ(scene->GetAmbientColor(), version >= 2 ? 0x11223344u : 0x808080FFu);
        EXPECT_EQ(scene->GetBloomIntensity(), version >= 13 ? 1.5f : 0.0f);
        EXPECT_EQ(scene->GetAmbientOcclusionIntensity(), version > 40 ? 4.0f : 0.0f);
        EXPECT_EQ(scene->GetShadowSwitch(), version > 33 ? 1 : 0);
        EXPECT_EQ(scene->GetActiveCamera() != nullptr, version >= 6);
        EXPECT_EQ(scene->FindTaggedObject("Six") != nullptr, version >= 12);
    }
}

// Every setting set apart from its cleared value, written at each version: a setting comes back from
// the version its first version names on, and not before (never, for one with none).
TEST_F(SceneFileTest, EachSettingsFirstVersionIsTheFirstThatKeepsIt)
{
    for (uint8 version = 1; version <= SceneFile::kVersion; ++version)
    {
        SCOPED_TRACE(int(version));
        SceneDescription description;
        description.iVersion = version;
        SceneEnvironment& written = description.oEnvironment;
        for (uint8 i = 0; i < SceneEnvironment::kFloatValueCount; ++i)
        {
            const SceneEnvironment::FloatRule& rule = SceneEnvironment::GetFloatRule(SceneEnvironment::FloatValue(i));
            // A setting with limits must get a value inside them, or the clamp would change it
            // before it is written.
            const bool ranged = rule.iRules & (kSceneValueClampOnSet | kSceneValueClampOnRead);
            // Three tenths of the way up the range: contrast, from -1 to 100, gets about 29.3.
            // Settings without limits get 24 plus their index, so two settings swapped in the file
            // would not match.
            written.SetValue(SceneEnvironment::FloatValue(i), ranged ? rule.fMin + (rule.fMax - rule.fMin) * 0.3f : 24.0f + i);
            // A value equal to the cleared one would look as if it had been kept at every version,
            // so the test stops here if a new rule lets that happen.
            ASSERT_NE(written.GetValue(SceneEnvironment::FloatValue(i)), rule.fCleared) << rule.pName;
        }
        for (uint8 i = 0; i < SceneEnvironment::kColorValueCount; ++i)
            written.SetColor(SceneEnvironment::ColorValue(i), 0x10203040u + i);
        written.SetFogFlags(5);
        written.SetShadowSwitch(1);
        written.SetBloomEffectParameter3(7);
        for (SceneEnvironment::ByteValue unstored : {SceneEnvironment::kBackgroundTextureAddressingModeU, SceneEnvironment::kBackgroundTextureAddressingModeV,
                                                     SceneEnvironment::kBackgroundTextureFilteringMode, SceneEnvironment::kColorGradingFilteringMode})
            written.SetByte(unstored, 3);
        const std::string name = "Kept" + std::to_string(version);
        Scene* scene = LoadScene(name.c_str(), FileBytes(description));
        ASSERT_TRUE(scene->IsLoaded());
        // 0 stands for a setting the file never stores. With a first version of 13, the answer is
        // false at 12 and true from 13 on.
        const auto kept = [version](uint8 first) { return first && first <= version; };
        for (uint8 i = 0; i < SceneEnvironment::kFloatValueCount; ++i)
        {
            const SceneEnvironment::FloatValue value = SceneEnvironment::FloatValue(i);
            // Both directions are checked: a setting that is lost too late fails just like one
            // that comes back too early.
            EXPECT_EQ(scene->GetValue(value) == written.GetValue(value), kept(SceneFile::GetFirstVersion(value))) << SceneEnvironment::GetFloatRule(value).pName;
        }
        for (uint8 i = 0; i < SceneEnvironment::kColorValueCount; ++i)
            EXPECT_EQ(scene->GetColor(SceneEnvironment::ColorValue(i)) == written.GetColor(SceneEnvironment::ColorValue(i)),
                      kept(SceneFile::GetFirstVersion(SceneEnvironment::ColorValue(i))))
                << int(i);
        // A byte setting left at the same default on both sides would count as kept at every
        // version, so a newly added one needs its own value above.
        for (uint8 i = 0; i < SceneEnvironment::kByteValueCount; ++i)
            EXPECT_EQ(scene->GetByte(SceneEnvironment::ByteValue(i)) == written.GetByte(SceneEnvironment::ByteValue(i)),
                      kept(SceneFile::GetFirstVersion(SceneEnvironment::ByteValue(i))))
                << int(i);
    }
    // Textures are checked through their first version alone, since no resource is set in the
    // descriptions of this test.
    EXPECT_EQ(SceneFile::GetFirstVersion(SceneEnvironment::kBackgroundTexture), 11);
    EXPECT_EQ(SceneFile::GetFirstVersion(SceneEnvironment::kSkyBoxBackMap), 19);
    EXPECT_EQ(SceneFile::GetFirstVersion(SceneEnvironment::kBackgroundPixelMap), 0);
    EXPECT_EQ(SceneFile::GetFirstVersion(SceneEnvironment::kColorGradingTexture), 0);
}

// Records 3, 3, 0 and 20 are loaded. The first 3 and the 20 keep their IDs, while the second 3 and
// the 0 wait until the highest saved ID is known and then become 21 and 22. Numbering them at once
// could hand out an ID that a later record still claims.
TEST_F(SceneFileTest, ClashingIDsAreRenumberedAfterEverySavedIDIsKnown)
{
    SceneDescription description;
    AddObject(description, 3);
    // The translation marks this record, so that the two objects saved as 3 can be told apart
    // after loading.
    AddObject(description, 3).oTranslation = Vector3(9.0f, 0.0f, 0.0f);
    AddObject(description, 0);
    AddObject(description, 20);
    LogRecorder log;
    Scene* scene = LoadScene("Clash", FileBytes(description));
    ASSERT_EQ(scene->GetObjectCount(), 4u);
    EXPECT_EQ(scene->FindObject(3)->GetTransform().GetTranslation().x, 0.0f);
    EXPECT_EQ(scene->FindObject(21)->GetTransform().GetTranslation().x, 9.0f);
    EXPECT_NE(scene->FindObject(22), nullptr);
    // 0x15 is 21 and 0x16 is 22, in the order of the records.
    EXPECT_EQ(LogRecorder::CountBeginningWith("Changed ID of object '' to 0x00000015"), 1u);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Changed ID of object '' to 0x00000016"), 1u);
}

TEST_F(SceneFileTest, ACameraIDThatNamesNoCameraLeavesNoActiveCamera)
{
    SceneDescription description;
    AddObject(description, 2);
    // Object 2 exists but is no camera, so the ID is found and must still be turned down.
    description.iActiveCameraID = 2;
    EXPECT_EQ(LoadScene("NoCamera", FileBytes(description))->GetActiveCamera(), nullptr);
}

TEST_F(SceneFileTest, ANewerVersionWarnsAndStillLoads)
{
    SceneDescription description;
    AddObject(description, 2);
    std::string bytes = FileBytes(description);
    // The version byte follows the three-letter tag and its length.
    bytes[7] = char(SceneFile::kVersion + 1);
    LogRecorder log;
    Scene* scene = LoadScene("Newer", bytes);
    // The warning does not stop the load: the rest of the file is read as usual.
    EXPECT_EQ(scene->GetObjectCount(), 1u);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Trying to load file 'Scenes/Newer.scn' which has been saved in a more recent format..."), 1u);
}

// However far reading got, a failed load must leave neither objects nor tags behind. A wrong tag
// at the start is reported on its own, while damage further in also logs that the scene was not
// loaded.
TEST_F(SceneFileTest, DamagedFilesFailWithALogLineAndLeaveTheSceneEmpty)
{
    SceneDescription whole;
    AddObject(whole, 2);
    AddObject(whole, 3, Object::kTypeGroup).AddChild().iID = 4;
    whole.aTags.Add({String("Two"), 2});
    const std::string bytes = FileBytes(whole);

    SceneDescription huge;
    AddObject(huge, 2);
    // The file claims this many objects but holds one record, so the count must be checked against
    // the data that is left.
    huge.iObjectCount = 0x40000000;
    // Before the sectors section, so that the terrain's comes last.
    SceneDescription withTerrain;
    withTerrain.iVersion = SceneFile::kVersionSectors - 1;
    FillTerrainSection(withTerrain);
    const std::string terrainBytes = FileBytes(withTerrain);
    SceneDescription manyChildren;
    // The record announces 0x7FFFFFFF children and contains none.
    AddObject(manyChildren, 3, Object::kTypeGroup).iChildCount = 0x7FFFFFFF;
    // pWarning is null where no particular message is expected; bDamaged tells whether the closing
    // "not loaded" line must appear.
    struct Case
    {
        const char* pName;
        std::string sBytes;
        const char* pWarning;
        bool bDamaged;
    };
    // The first row gives its length explicitly because the bytes contain zeros, at which a plain
    // C string would end. Eight bytes are a whole header: four for the tag's length, three for the
    // tag and one for the version.
    const Case cases[] = {
        {"bad tag", std::string("\x03\0\0\0RwZ\x2B", 8), "Trying to load scene file 'Scenes/bad tag.scn' with a bad magic number", false},
        {"empty", "", "Trying to load scene file 'Scenes/empty.scn' with a bad magic number", false},
        {"header only", bytes.substr(0, 8), "Scene file damaged : object count runs past the data", true},
        {"object count beyond the data", FileBytes(huge), "Scene file damaged : object count runs past the data", true},
        {"children beyond the record", FileBytes(manyChildren), "Scene file damaged : object record runs past the data", true},
        // The sectors section, one sector over the limits box, takes the last 125 bytes but the end section's 4.
        {"cut in the objects", bytes.substr(0, bytes.size() - 150 - 121), "Scene file damaged : object record runs past the data", true},
        {"cut after the objects", bytes.substr(0, bytes.size() - 60 - 121), nullptr, true},
        // Short of the end by the end section and half the terrain's content.
        {"cut in the terrain section", terrainBytes.substr(0, terrainBytes.size() - 9), "Scene file damaged : terrain section runs past the data", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        LogRecorder log;
        // A scene comes back even when its load fails, so that what is left in it can be
        // inspected.
        Scene* scene = LoadScene(c.pName, c.sBytes, false);
        EXPECT_FALSE(scene->IsLoaded());
        EXPECT_EQ(scene->GetObjectCount(), 0u);
        EXPECT_EQ(scene->GetTagCount(), 0u);
        if (c.pWarning)
        {
            EXPECT_EQ(LogRecorder::CountBeginningWith(c.pWarning), 1u);
        }
        const std::string failed = "Scene '" + std::string(c.pName) + "' not loaded : its file is damaged";
        // The line must appear once for damaged data and not at all for a bad tag, so neither kind
        // of failure can pass for the other.
        EXPECT_EQ(LogRecorder::CountBeginningWith(failed.c_str()), c.bDamaged ? 1u : 0u);
    }
}

// An empty path makes Save build one from the root path, the scenes folder and the scene's name:
// "A/B" ends up in Scenes/A/B.scn.
TEST_F(SceneFileTest, SavingWithoutAPathWritesUnderTheScenesFolder)
{
    pKernel->SetRootPath(String((oFolder.Path() + "/").c_str()));
    // Writing a small file first makes sure that the folder Scenes/A exists before the scene is
    // saved into it.
    oFolder.Write("Scenes/A/.keep", "");
    Scene* scene = NewScene("A/B");
    scene->AddObject(New());
    LogRecorder log;
    ASSERT_TRUE(scene->Save(String()));
    EXPECT_EQ(LogRecorder::CountBeginningWith("Saved scene 'A/B' ( 1 objects )"), 1u);
    EXPECT_FALSE(Quorin::Testing::TempFolder::Read(oFolder / "Scenes/A/B.scn").empty());
}

// The sample game's folder as qelscene and qelai wrote it.
TEST_F(SceneFileTest, TheSampleSceneHoldsItsWalkersWaverGroundAndSunAndSavesItsOwnBytes)
{
    pKernel->SetRootPath(Quorin::Testing::BesideTestProgram(QUORIN_SAMPLE_FOLDER "/").c_str());
    Scene* scene = pKernel->GetSceneFactory()->GetScene("Main", "");
    // The scene is handed to the fixture's list along with the reference that GetScene returned.
    aScenes.push_back(scene);
    ASSERT_TRUE(scene->Load());
    ASSERT_EQ(scene->GetObjectCount(), 8u);
    const Object* sun = scene->FindObject(6);
    ASSERT_NE(sun, nullptr);
    ASSERT_NE(sun->GetLightAttributes(), nullptr);
    EXPECT_EQ(scene->FindTaggedObject("Arena"), scene->FindObject(1));
    // The walkers and the ground show the meshes and materials qelmesh and qelmat wrote.
    const std::pair<uint32, const char*> shapes[] = {{2, "WalkerRed"}, {3, "WalkerBlue"}, {5, "Ground"}, {8, "WalkerBlue"}};
    // Each link from shape to instance, mesh and material is asserted before the next is followed,
    // so a missing resource names its object and does not crash the test.
    for (const auto& [id, material] : shapes)
    {
        const ObjectShapeAttributes* shape = scene->FindObject(id)->GetShapeAttributes();
        ASSERT_NE(shape, nullptr) << id;
        const GFXMeshInstance* instance = shape->GetMeshInstance();
        ASSERT_NE(instance, nullptr) << id;
        ASSERT_NE(instance->GetMesh(), nullptr) << id;
        EXPECT_EQ(instance->GetMesh()->GetSubsetCount(), 1u) << id;
        ASSERT_NE(instance->GetSubsetMaterial(0), nullptr) << id;
        // Only the end of the name is compared, which leaves room for a path in front of the
        // material's own name.
        EXPECT_TRUE(instance->GetSubsetMaterial(0)->GetName().EndsWith(material)) << id;
    }
    for (uint32 id : {2u, 3u})
    {
        const Object* walker = scene->FindObject(id);
        ASSERT_NE(walker->GetSensorAttributes(), nullptr);
        ASSERT_NE(walker->GetAIController(), nullptr);
        EXPECT_NE(walker->GetAIController()->FindInstance("Mover"), nullptr);
    }
    ASSERT_NE(scene->FindObject(4)->GetAIController(), nullptr);
    EXPECT_NE(scene->FindObject(4)->GetAIController()->FindInstance("Watcher"), nullptr);
    // The waver plays the game's bank on its stand.
    const Object* waver = scene->FindObject(8);
    ASSERT_NE(waver->GetAnimController(), nullptr);
    ASSERT_NE(waver->GetAnimController()->GetAnimBank(), nullptr);
    EXPECT_STREQ(waver->GetAnimController()->GetAnimBank()->GetName().GetBuffer(), "Hello");
    ASSERT_NE(waver->GetAIController(), nullptr);
    EXPECT_NE(waver->GetAIController()->FindInstance("Waver"), nullptr);
    // The waver was saved as a child of object 7, and the link to its parent must be restored on
    // loading.
    EXPECT_EQ(waver->GetParent(), scene->FindObject(7));
    const std::string sampleScene = Quorin::Testing::BesideTestProgram(QUORIN_SAMPLE_FOLDER "/Scenes/Main.scn");
    // Saving must reproduce the file on disk exactly, so a change to the saved format needs the
    // sample scene written again.
    EXPECT_EQ(SavedBytes(scene), Quorin::Testing::TempFolder::Read(sampleScene.c_str()));
}

TEST_F(SceneFileTest, AnOpenedFileIsLookedForInTheNamesFolder)
{
    SceneDescription description;
    AddObject(description, 2);
    // For loading, the scenes folder sits inside the name's own folder: "A/B" is read from
    // A/Scenes/B.scn. Saving without a path puts the same name under Scenes/A instead.
    Testing::GameFiles::Files()["A/Scenes/B.scn"] = FileBytes(description);
    Scene* scene = pKernel->GetSceneFactory()->GetScene("A/B", "");
    aScenes.push_back(scene);
    ASSERT_TRUE(scene->Load());
    EXPECT_EQ(scene->GetObjectCount(), 1u);
    LogRecorder log;
    // Loading a second time succeeds and only logs that the scene is already there.
    EXPECT_TRUE(scene->Load());
    EXPECT_EQ(LogRecorder::CountBeginningWith("Scene already loaded..."), 1u);
}
}
}
