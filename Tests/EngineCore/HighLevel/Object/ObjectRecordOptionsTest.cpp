/*
 * Feeds the tools' option strings to ObjectRecordOptions, writes the resulting description as a
 * record and checks the object that the engine's reader makes of it. Describe sets the record
 * version first and then applies the options in order, so a test can ask for an older layout and
 * see which options it still takes. Most tests pair a round trip with a list of values that must
 * be refused, and the refused ones stop at Describe and are never written. Resources named in an
 * option are created first with NewResource, so that the loaded object can be compared with them.
 * One test goes through ObjectRecordBuilder, because it needs a child record.
 */
#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectOccluderAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectProjectorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshGenerator.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "Tests/Support/ObjectRecordTestSupport.h"
#include "EngineCore/HighLevel/Object/ObjectGroupAttributes.h"
#include "Tools/Object/ObjectRecordBuilder.h"
#include "Tools/Object/ObjectRecordOptions.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::ExpectNear;
using Testing::ObjectRecordTest;
using Tools::ObjectRecordDescription;
using Tools::ObjectRecordOptions;

// Options give angles in degrees while the engine's getters and SetEuler use radians: 45 degrees
// becomes about 0.7854.
constexpr float kDegree = 3.14159265358979f / 180.0f;

// What the tools' options say about an object comes back from the engine's record reader.
class ObjectRecordOptionsTest : public ObjectRecordTest
{
protected:
    // Applies the options in order to a record of `version`; false at the first one refused.
    static bool Describe(ObjectRecordDescription& record, const std::vector<std::pair<std::string, std::string>>& options, uint8 version = ObjectRecord::kVersion)
    {
        // The version is set before any option is applied, because Apply accepts or refuses some
        // options by it. Options applied before a refusal stay in the record, so a refused
        // description is not for writing.
        record.iVersion = version;
        for (const auto& [option, value] : options)
            if (!ObjectRecordOptions::Apply(option, value, record))
                return false;
        return true;
    }
};

TEST_F(ObjectRecordOptionsTest, ACameraAndARotationReadBack)
{
    ObjectRecordDescription record;
    ASSERT_TRUE(Describe(record, {{"--camera", "45,0.5,200"}, {"--rotation", "-30,90,0"}, {"--translation", "0,4,12"}}));
    Object* object = Reload(WriteRecord(record));
    ASSERT_NE(object->GetCameraAttributes(), nullptr);
    EXPECT_NEAR(object->GetCameraAttributes()->GetFieldOfView(), 45.0f * kDegree, 1e-6f);
    EXPECT_FLOAT_EQ(object->GetCameraAttributes()->GetNearDistance(), 0.5f);
    EXPECT_FLOAT_EQ(object->GetCameraAttributes()->GetFarDistance(), 200.0f);
    // The rotation object.setRotation gives a script for the same angles: the engine's own with w negated.
    Quaternion expected;
    expected.SetEuler(-30.0f * kDegree, 90.0f * kDegree, 0.0f);
    // Negating w of a unit quaternion gives the inverse rotation. The components are compared one
    // by one, so the sign matters: the fully negated quaternion describes the same rotation but
    // would fail here.
    expected.w = -expected.w;
    const Quaternion& rotation = object->GetTransform().GetRotation();
    EXPECT_NEAR(rotation.x, expected.x, 1e-6f);
    EXPECT_NEAR(rotation.y, expected.y, 1e-6f);
    EXPECT_NEAR(rotation.z, expected.z, 1e-6f);
    EXPECT_NEAR(rotation.w, expected.w, 1e-6f);
    ExpectNear(object->GetTransform().GetTranslation(), Vector3(0.0f, 4.0f, 12.0f));
}

TEST_F(ObjectRecordOptionsTest, CameraAndRotationValuesOutsideTheirRangeAreRefused)
{
    // The field of view must lie strictly between 0 and 180 degrees, the near distance above 0 and
    // the far distance beyond the near one, so 10 and 10 are refused. A missing number or one that
    // does not parse is refused as well.
    const std::pair<std::string, std::string> refused[] = {
        {"--camera", "0,0.5,200"}, {"--camera", "180,0.5,200"}, {"--camera", "45,0,200"}, {"--camera", "45,10,10"}, {"--camera", "45,0.5"},
        {"--rotation", "1,2"},     {"--rotation", "a,b,c"},
    };
    for (const auto& option : refused)
    {
        ObjectRecordDescription record;
        EXPECT_FALSE(Describe(record, {option})) << option.first << " " << option.second;
    }
    // Records older than the layout the engine writes hold no camera from the tools.
    ObjectRecordDescription old;
    // Version 39 is the first that takes a camera, so 38 and 39 test the limit from both sides.
    EXPECT_FALSE(Describe(old, {{"--camera", "45,0.5,200"}}, 38));
    ObjectRecordDescription oldest;
    EXPECT_TRUE(Describe(oldest, {{"--camera", "45,0.5,200"}}, 39));
}

// A light written without flags is one the renderer uses (dynamic and switched on); flags given stand.
// The tools write what they describe visible, children too; `--state` gives the whole word, so 0
// writes an object hidden.
TEST_F(ObjectRecordOptionsTest, ObjectsAreWrittenVisibleUnlessTheirStateSaysOtherwise)
{
    // The place of --state in the list decides whose flags it sets: before --child it is the
    // root's, after it the child's. The record without the option keeps the visible flag it
    // started with.
    const struct
    {
        const char* pName;
        std::vector<std::pair<std::string, std::string>> aOptions;
        uint32 iRootFlags;
        uint32 iChildFlags;
    } cases[] = {
        {"no state", {{"--type", "2"}, {"--child", "2"}}, Object::kFlagVisible, Object::kFlagVisible},
        {"the root hidden", {{"--type", "2"}, {"--state", "0"}, {"--child", "2"}}, 0, Object::kFlagVisible},
        {"the child hidden", {{"--type", "2"}, {"--child", "2"}, {"--state", "0"}}, Object::kFlagVisible, 0},
        {"another bit alone", {{"--type", "2"}, {"--state", "0x800"}, {"--child", "2"}}, Object::kFlagCannotBeOccluded, Object::kFlagVisible},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.pName);
        ObjectRecordDescription record;
        Tools::ObjectRecordBuilder builder;
        builder.Start(record);
        for (const auto& [option, value] : entry.aOptions)
            ASSERT_TRUE(builder.Apply(option, value)) << option;
        Object* object = Reload(WriteRecord(record));
        // Loading marks the child as having a parent, which no option asked for, so that flag is
        // masked out before the comparison.
        EXPECT_EQ(object->GetFlags() & ~Object::kFlagHasParent, entry.iRootFlags);
        ASSERT_NE(object->GetGroupAttributes(), nullptr);
        ASSERT_EQ(object->GetGroupAttributes()->GetChildCount(), 1u);
        EXPECT_EQ(object->GetGroupAttributes()->GetChildAt(0)->GetFlags() & ~Object::kFlagHasParent, entry.iChildFlags);
    }
}

TEST_F(ObjectRecordOptionsTest, ALightIsDynamicAndOnUnlessItsFlagsSayOtherwise)
{
    // The value is kind, colour and optional flags, parted by colons. Without the third field both
    // default flags are set; with it the number is the whole word, so 0 clears both and 4 leaves
    // the active flag alone.
    const struct
    {
        const char* pValue;
        uint16 iKind;
        uint32 iFlags;
    } cases[] = {{"2:FFF4E0FF", 2, ObjectLightAttributes::kFlagDynamic | ObjectLightAttributes::kFlagActive},
                 {"1:FFE0C0FF:0", 1, 0},
                 {"1:FFE0C0FF:4", 1, ObjectLightAttributes::kFlagActive}};
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.pValue);
        ObjectRecordDescription record;
        ASSERT_TRUE(Describe(record, {{"--type", "4"}, {"--light", entry.pValue}}));
        Object* object = Reload(WriteRecord(record));
        ASSERT_NE(object->GetLightAttributes(), nullptr);
        EXPECT_EQ(object->GetLightAttributes()->GetKind(), entry.iKind);
        EXPECT_EQ(object->GetLightAttributes()->GetFlags(), entry.iFlags);
    }
}

TEST_F(ObjectRecordOptionsTest, AShapeOptionReadsBackAsItsMeshInstance)
{
    // The resources exist before the record is loaded, so the names in it resolve to these very
    // objects and the checks can compare pointers.
    Resource* crate = NewResource(GFXMesh::kResourceType, "Crate");
    Resource* wood = NewResource(GFXMaterial::kResourceType, "Wood");
    Resource* iron = NewResource(GFXMaterial::kResourceType, "Iron");
    ObjectRecordDescription record;
    // Each material setting takes the next subset, and an empty one keeps its place without a
    // material. Iron therefore lands on subset 2, not 1, and the count is 3.
    ASSERT_TRUE(Describe(record, {{"--shape", "mesh=Crate,material=Wood,material=,material=Iron,options=0x13,opacity=128,light-mask=3,projector-mask=5"}}));
    Object* object = Reload(WriteRecord(record));
    const ObjectShapeAttributes* shape = object->GetShapeAttributes();
    ASSERT_NE(shape, nullptr);
    const GFXMeshInstance* instance = shape->GetMeshInstance();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->GetMesh(), crate);
    // The count is asserted before the subsets are indexed, so a short list ends the test here
    // instead of being read past its end.
    ASSERT_EQ(instance->GetSubsetMaterialCount(), 3u);
    EXPECT_EQ(instance->GetSubsetMaterial(0), wood);
    EXPECT_EQ(instance->GetSubsetMaterial(1), nullptr);
    EXPECT_EQ(instance->GetSubsetMaterial(2), iron);
    EXPECT_EQ(instance->GetOptions(), 0x13u);
    EXPECT_EQ(instance->GetOpacity(), 128u);
    EXPECT_EQ(instance->GetLightMask(), 3u);
    EXPECT_EQ(instance->GetProjectorMask(), 5u);

    // Without settings beyond the mesh, the instance has the engine's defaults.
    ObjectRecordDescription plain;
    ASSERT_TRUE(Describe(plain, {{"--shape", "mesh=Crate"}}));
    const GFXMeshInstance* defaults = Reload(WriteRecord(plain))->GetShapeAttributes()->GetMeshInstance();
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(defaults->GetMesh(), crate);
    // With no material setting the instance holds no subset materials at all, rather than a list
    // of null ones.
    EXPECT_EQ(defaults->GetSubsetMaterialCount(), 0u);
    EXPECT_EQ(defaults->GetOpacity(), 255u);
    EXPECT_EQ(defaults->GetLightMask(), 1u);
}

TEST_F(ObjectRecordOptionsTest, LightmapCoordinatesReadBackSubsetBySubset)
{
    NewResource(GFXMesh::kResourceType, "Crate");
    ObjectRecordDescription record;
    // As with materials, each setting takes the next subset and an empty one leaves it without a
    // buffer. The four numbers of the second are read in pairs, giving two vertices: (0, 0.5) and
    // (1, 0.25).
    ASSERT_TRUE(Describe(record, {{"--shape", "mesh=Crate,lightmap-uvs=,lightmap-uvs=0/0.5/1/0.25"}}));
    const GFXMeshInstance* instance = Reload(WriteRecord(record))->GetShapeAttributes()->GetMeshInstance();
    ASSERT_EQ(instance->GetLightmapUVBufferCount(), 2u);
    EXPECT_EQ(instance->GetSubsetLightmapUVBuffer(0), nullptr);
    const GFXVertexBuffer* coordinates = instance->GetSubsetLightmapUVBuffer(1);
    ASSERT_NE(coordinates, nullptr);
    ASSERT_EQ(coordinates->GetVertexCount(), 2u);
    EXPECT_EQ(coordinates->GetComponent<Vector2>(0, GFXVertexBuffer::kTexCoord0)->y, 0.5f);
    EXPECT_EQ(coordinates->GetComponent<Vector2>(1, GFXVertexBuffer::kTexCoord0)->x, 1.0f);
    EXPECT_EQ(coordinates->GetComponent<Vector2>(1, GFXVertexBuffer::kTexCoord0)->y, 0.25f);
}

// Per-instance vertex colours, subset by subset, one a vertex of the subset.
TEST_F(ObjectRecordOptionsTest, InstanceVertexColoursReadBackSubsetBySubset)
{
    // The mesh needs real subsets here, because the number of colours has to match the vertices of
    // the subset they are for.
    GFXMesh* crate = static_cast<GFXMesh*>(NewResource(GFXMesh::kResourceType, "Crate"));
    for (uint32 s = 0; s < 2; ++s)
        ASSERT_TRUE(GFXMeshGenerator::GetInstance().CreateBox(crate->AddSubset(), Vector3(1, 1, 1), Vector3()));
    // The count is taken from the generated box, so the test does not depend on how many vertices
    // the generator makes.
    const uint32 count = crate->GetSubset(1)->GetVertexBuffer()->GetVertexCount();
    // The first colour differs from the rest, so a buffer filled in the wrong order would show.
    // The loop starts at 1 because the first colour is already there, which makes exactly as many
    // entries as vertices.
    std::string colors = "FF00FF80";
    for (uint32 v = 1; v < count; ++v)
        colors += "/00FF00FF";
    ObjectRecordDescription record;
    ASSERT_TRUE(Describe(record, {{"--shape", "mesh=Crate,vertex-colors=,vertex-colors=" + colors}}));
    const GFXMeshInstance* instance = Reload(WriteRecord(record))->GetShapeAttributes()->GetMeshInstance();
    EXPECT_TRUE(instance->GetState() & GFXMeshInstance::kStateVertexColors);
    EXPECT_EQ(instance->GetSubsetVertexColorBuffer(0), nullptr);
    const GFXVertexBuffer* buffer = instance->GetSubsetVertexColorBuffer(1);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetFormat(), GFXMeshInstance::kColorFormat);
    ASSERT_EQ(buffer->GetVertexCount(), count);
    const uint8* first = buffer->GetComponent<uint8>(0, GFXVertexBuffer::kColor);
    const uint8* last = buffer->GetComponent<uint8>(count - 1, GFXVertexBuffer::kColor);
    // The bytes lie in the order of the text: FF00FF80 is FF, 00, FF, 80. The expected vector
    // stands in its own parentheses because the macro would otherwise split its arguments at the
    // commas between the braces.
    EXPECT_EQ(std::vector<uint8>(first, first + 4), (std::vector<uint8>{0xFF, 0x00, 0xFF, 0x80}));
    EXPECT_EQ(std::vector<uint8>(last, last + 4), (std::vector<uint8>{0x00, 0xFF, 0x00, 0xFF}));
}

TEST_F(ObjectRecordOptionsTest, ShapeSettingsItCannotTakeAreRefused)
{
    // Refused are a missing or empty mesh, an unknown setting, numbers past their range (opacity
    // ends at 255, and 70000 does not fit 16 bits), an odd count of lightmap coordinates, and
    // colours that lack digits, are not hexadecimal or are left empty between slashes.
    const char* refused[] = {"material=Wood", "mesh=", "mesh=Crate,colour=red", "mesh=Crate,opacity=256", "mesh=Crate,light-mask=70000",
                             "mesh=Crate,options=x", "mesh=Crate,lightmap-uvs=0/1/2", "mesh=Crate,lightmap-uvs=0/x",
                             "mesh=Crate,vertex-colors=FF00FF", "mesh=Crate,vertex-colors=FF00FFFF/red", "mesh=Crate,vertex-colors=FF00FFFF//", ""};
    for (const char* value : refused)
    {
        ObjectRecordDescription record;
        EXPECT_FALSE(Describe(record, {{"--shape", value}})) << value;
    }
    // One shape to an object; none in records older than the tools' oldest mesh instance block.
    ObjectRecordDescription twice;
    // The second shape is refused even though it names another mesh; it does not replace the
    // first.
    EXPECT_FALSE(Describe(twice, {{"--shape", "mesh=Crate"}, {"--shape", "mesh=Barrel"}}));
    ObjectRecordDescription old;
    EXPECT_FALSE(Describe(old, {{"--shape", "mesh=Crate"}}, 22));
}

TEST_F(ObjectRecordOptionsTest, OccluderTrianglesReadBackInOrderWithTheirBox)
{
    ObjectRecordDescription record;
    // Each --occluder adds one triangle, its three vertices parted by slashes, so repeating the
    // option builds the list in order.
    ASSERT_TRUE(Describe(record, {{"--occluder", "0,0,0/2,0,0/0,3,0"}, {"--occluder", "-1,0,0/0,0,-4/0,1,0"}}));
    Object* object = Reload(WriteRecord(record));
    const ObjectOccluderAttributes* occluder = object->GetOccluderAttributes();
    ASSERT_NE(occluder, nullptr);
    ASSERT_EQ(occluder->GetTriangleCount(), 2u);
    ExpectNear(occluder->GetTriangleAt(0).aVertices[2], Vector3(0.0f, 3.0f, 0.0f));
    ExpectNear(occluder->GetTriangleAt(1).aVertices[1], Vector3(0.0f, 0.0f, -4.0f));
    // The box spans both triangles. The second gives the smallest x, -1, and the smallest z, -4;
    // the first gives the largest x, 2, and the largest y, 3.
    Testing::ExpectBox(occluder->GetLocalBox(), Vector3(-1.0f, 0.0f, -4.0f), Vector3(2.0f, 3.0f, 0.0f));

    // A triangle takes exactly three vertices of three numbers each: two vertices, four vertices,
    // a vertex with two numbers, a letter and an empty value are all refused.
    for (const char* value : {"0,0,0/1,0,0", "0,0,0/1,0,0/0,1", "0,0,0/1,0,0/0,1,0/1,1,1", "a,0,0/1,0,0/0,1,0", ""})
    {
        ObjectRecordDescription refused;
        EXPECT_FALSE(Describe(refused, {{"--occluder", value}})) << value;
    }
}

TEST_F(ObjectRecordOptionsTest, ALightsClipMaskAndExtraValuesReadBack)
{
    ObjectRecordDescription record;
    // After kind, colour and flags come the clip mask, 0x6, and three extra values parted by
    // commas.
    ASSERT_TRUE(Describe(record, {{"--type", "4"}, {"--light", "1:FF8040FF:0x24:0x6:2,0.5,0.25"}}));
    const ObjectLightAttributes* light = Reload(WriteRecord(record))->GetLightAttributes();
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->GetClipMask(), 0x6u);
    EXPECT_EQ(light->GetFlags(), 0x24u);
    EXPECT_EQ(std::vector<float>(light->GetExtraValues(), light->GetExtraValues() + 3), (std::vector<float>{2.0f, 0.5f, 0.25f}));

    // Records older than the third value hold two; older than the clip mask, none.
    ObjectRecordDescription older;
    // The same text is accepted for version 50, where the third extra value is left out without a
    // refusal. Settings for a sound controller are treated differently: a record too old for them
    // refuses the option.
    ASSERT_TRUE(Describe(older, {{"--type", "4"}, {"--light", "1:FF8040FF:0x24:0x6:2,0.5,0.25"}}, 50));
    const ObjectLightAttributes* two = Reload(WriteRecord(older))->GetLightAttributes();
    EXPECT_EQ(two->GetClipMask(), 0x6u);
    EXPECT_EQ(two->GetExtraValues()[1], 0.5f);

    // Refused are a clip mask that does not fit 16 bits, two extra values where three are needed,
    // a field after the extra values, and a kind without a colour.
    for (const char* value : {"1:FF8040FF:5:70000", "1:FF8040FF:5:1:2,3", "1:FF8040FF:5:1:1,2,3:9", "1"})
    {
        ObjectRecordDescription refused;
        EXPECT_FALSE(Describe(refused, {{"--light", value}})) << value;
    }
}

// A sound controller with its bank and settings, from the tools' option back through the reader; older
// records keep the bank alone, and settings for them are refused.
TEST_F(ObjectRecordOptionsTest, ASoundControllerReadsBackWithItsBankAndSettings)
{
    Resource* bank = NewResource(SoundBank::kResourceType, "Chimes");
    ObjectRecordDescription record;
    // The first name gives the bank and the others its settings; the switches take the word on,
    // and the distances take numbers.
    ASSERT_TRUE(Describe(record, {{"--sounds", "bank=Chimes,spatialization=on,doppler=on,reference=3,rolloff=0.5"}}));
    const Object* object = Reload(WriteRecord(record));
    EXPECT_TRUE(object->GetFlags() & Object::kFlagHasSoundController);
    const SoundController* sounds = object->GetSoundController();
    ASSERT_NE(sounds, nullptr);
    EXPECT_EQ(sounds->GetSoundBank(), bank);
    // The whole flag word is compared, so the two switches must set their own flags and nothing
    // else.
    EXPECT_EQ(sounds->GetFlags(), SoundController::kFlagSpatialization | SoundController::kFlagDopplerEffect);
    EXPECT_EQ(sounds->GetReferenceDistance(), 3.0f);
    EXPECT_EQ(sounds->GetRolloffFactor(), 0.5f);

    ObjectRecordDescription dropped;
    // One version below the one that brought the settings, so the record could not hold them; the
    // option is refused rather than written without them.
    EXPECT_FALSE(Describe(dropped, {{"--sounds", "bank=Chimes,spatialization=on,reference=3"}}, SoundController::kVersionSettings - 1));
    ObjectRecordDescription older;
    ASSERT_TRUE(Describe(older, {{"--sounds", "bank=Chimes"}}, SoundController::kVersionSettings - 1));
    const SoundController* plain = Reload(WriteRecord(older))->GetSoundController();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetSoundBank(), bank);
    // An older record stores no settings, so the controller must show its defaults: no flags and a
    // reference distance of 1.
    EXPECT_EQ(plain->GetFlags(), 0u);
    EXPECT_EQ(plain->GetReferenceDistance(), 1.0f);

    // The bank is required and may not be empty, a switch does not take yes, a reference distance
    // may not be negative, and an unknown setting is refused.
    for (const char* value : {"spatialization=on", "bank=", "bank=Chimes,doppler=yes", "bank=Chimes,reference=-1", "bank=Chimes,volume=2"})
    {
        ObjectRecordDescription refused;
        EXPECT_FALSE(Describe(refused, {{"--sounds", value}})) << value;
    }
    ObjectRecordDescription twice;
    // A second --sounds is refused even when it repeats the first word for word.
    EXPECT_FALSE(Describe(twice, {{"--sounds", "bank=Chimes"}, {"--sounds", "bank=Chimes"}}));
}

// Spheres and boxes come back in order with their IDs, corners and filter bits; bits not given are 1.
TEST_F(ObjectRecordOptionsTest, SensorSpheresAndBoxesReadBackWithTheirBits)
{
    ObjectRecordDescription record;
    // A sphere is ID, centre and radius; a box is ID, smallest corner and largest corner. Category
    // and mask may follow, both or neither. Spheres and boxes share one list, so the order of the
    // options is the order of the sensors. The last box has no extent and is still accepted.
    ASSERT_TRUE(Describe(record, {{"--sensor", "3:0,1,0:2"},
                                  {"--sensor-box", "4:-1,0,-2:1,2,2:0x6:0x8"},
                                  {"--sensor", "5:1,1,1:0.5:2:3"},
                                  {"--sensor-box", "6:0,0,0:0,0,0"}}));
    const ObjectSensorAttributes* sensors = Reload(WriteRecord(record))->GetSensorAttributes();
    ASSERT_NE(sensors, nullptr);
    const struct
    {
        uint8 iID;
        uint8 iShape;
        Vector3 oCenterOrMin;
        Vector3 oMax;
        float fRadius;
        uint16 iCategory;
        uint16 iMask;
    } expected[] = {{3, ObjectSensorAttributes::kShapeSphere, Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f), 2.0f, 1, 1},
                    {4, ObjectSensorAttributes::kShapeBox, Vector3(-1.0f, 0.0f, -2.0f), Vector3(1.0f, 2.0f, 2.0f), 1.0f, 0x6, 0x8},
                    {5, ObjectSensorAttributes::kShapeSphere, Vector3(1.0f, 1.0f, 1.0f), Vector3(0.0f, 0.0f, 0.0f), 0.5f, 2, 3},
                    {6, ObjectSensorAttributes::kShapeBox, Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f), 1.0f, 1, 1}};
    // Asserted before the loop, so that GetSensorAt is not asked for a sensor that was not loaded.
    ASSERT_EQ(sensors->GetSensorCount(), std::size(expected));
    for (uint32 i = 0; i < std::size(expected); ++i)
    {
        SCOPED_TRACE(i);
        const ObjectSensorAttributes::Sensor& sensor = sensors->GetSensorAt(i);
        EXPECT_TRUE(sensor.IsActive());
        EXPECT_EQ(sensor.iID, expected[i].iID);
        EXPECT_EQ(sensor.iShape, expected[i].iShape);
        ExpectNear(sensor.oCenterOrMin, expected[i].oCenterOrMin);
        ExpectNear(sensor.oMax, expected[i].oMax);
        EXPECT_EQ(sensor.fRadius, expected[i].fRadius);
        EXPECT_EQ(sensor.iCategoryBits, expected[i].iCategory);
        EXPECT_EQ(sensor.iMaskBits, expected[i].iMask);
    }

    // Refused are a category without a mask, bits that do not fit 16 bits or do not parse, a box
    // without its second corner, a box whose smallest x of 1 lies above its largest of 0, an ID
    // past 255 and an empty value.
    const std::pair<std::string, std::string> refused[] = {
        {"--sensor", "1:0,0,0:1:2"},           {"--sensor", "1:0,0,0:1:2:70000"}, {"--sensor", "1:0,0,0:1:a:1"},
        {"--sensor-box", "1:0,0,0"},           {"--sensor-box", "1:1,0,0:0,1,1"}, {"--sensor-box", "1:0,0,0:1,1,1:3"},
        {"--sensor-box", "256:0,0,0:1,1,1"},   {"--sensor-box", ""},
    };
    for (const auto& option : refused)
    {
        ObjectRecordDescription bad;
        EXPECT_FALSE(Describe(bad, {option})) << option.first << " " << option.second;
    }
    // Records hold filter bits from version 50, which is where the tools start writing sensors.
    ObjectRecordDescription old;
    EXPECT_FALSE(Describe(old, {{"--sensor-box", "1:0,0,0:1,1,1"}}, 49));
    ObjectRecordDescription oldest;
    EXPECT_TRUE(Describe(oldest, {{"--sensor-box", "1:0,0,0:1,1,1"}}, 50));
}

// A camera's render map and effects, each setting alone over the engine's defaults.
TEST_F(ObjectRecordOptionsTest, CameraEffectsReadBackOneByOne)
{
    NewResource(GFXRenderMap::kResourceType, "Screen");
    const struct
    {
        const char* pSetting;
        // A pointer to member lets one loop check a different field in each case.
        float ObjectCameraAttributes::*pField;
        float fValue;
    } cases[] = {{"motion-blur=0.25", &ObjectCameraAttributes::fMotionBlurFactor, 0.25f},
                 {"depth-blur=1", &ObjectCameraAttributes::fDepthBlurFactor, 1.0f},
                 {"velocity-blur=0.5", &ObjectCameraAttributes::fVelocityBlurFactor, 0.5f},
                 {"distortion=0", &ObjectCameraAttributes::fDistortionFactor, 0.0f},
                 {"distortion-amplitude=0.125", &ObjectCameraAttributes::fDistortionAmplitude, 0.125f},
                 {"distortion-frequency=3", &ObjectCameraAttributes::fDistortionFrequency, 3.0f},
                 {"distortion-tiling=-2", &ObjectCameraAttributes::fDistortionTiling, -2.0f},
                 {"focus-min=0", &ObjectCameraAttributes::fDepthBlurFocusRangeMin, 0.0f},
                 {"focus-max=40", &ObjectCameraAttributes::fDepthBlurFocusRangeMax, 40.0f}};
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.pSetting);
        ObjectRecordDescription record;
        // The camera has to come first: effects on a record without one are refused, as the first
        // refused list below shows. The render map goes along in each case to show that a single
        // effect does not disturb it.
        ASSERT_TRUE(Describe(record, {{"--camera", "45,0.5,200"}, {"--camera-effects", std::string("render-map=Screen,") + entry.pSetting}}));
        const ObjectCameraAttributes* camera = Reload(WriteRecord(record))->GetCameraAttributes();
        ASSERT_NE(camera, nullptr);
        // The values given are exact in a float, so no tolerance is needed.
        EXPECT_EQ(camera->*entry.pField, entry.fValue);
        ASSERT_NE(camera->GetRenderMap(), nullptr);
        EXPECT_EQ(camera->GetRenderMap()->GetName(), String("Screen"));
        // The projection stays as --camera gave it.
        EXPECT_FLOAT_EQ(camera->GetFarDistance(), 200.0f);
    }

    // Several at once, over two options, the later keeping the earlier.
    ObjectRecordDescription both;
    // The second effects option sets only focus-max; motion-blur and focus-min must keep what the
    // first one gave them.
    ASSERT_TRUE(Describe(both, {{"--camera", "45,0.5,200"}, {"--camera-effects", "motion-blur=0.5,focus-min=2"}, {"--camera-effects", "focus-max=8"}}));
    const ObjectCameraAttributes* camera = Reload(WriteRecord(both))->GetCameraAttributes();
    EXPECT_EQ(camera->fMotionBlurFactor, 0.5f);
    EXPECT_EQ(camera->fDepthBlurFocusRangeMin, 2.0f);
    EXPECT_EQ(camera->fDepthBlurFocusRangeMax, 8.0f);
    // No setting named a render map here, so the camera has none.
    EXPECT_EQ(camera->GetRenderMap(), nullptr);

    // Each list ends with the option that must fail: effects without a camera, a blur factor above
    // 1, a negative amplitude, a negative focus distance, an unknown setting and a setting without
    // a value. Negative numbers are not refused everywhere: a tiling of -2 is accepted above.
    const std::vector<std::pair<std::string, std::string>> refused[] = {
        {{"--camera-effects", "motion-blur=0.5"}},
        {{"--camera", "45,0.5,200"}, {"--camera-effects", "motion-blur=1.5"}},
        {{"--camera", "45,0.5,200"}, {"--camera-effects", "distortion-amplitude=-0.1"}},
        {{"--camera", "45,0.5,200"}, {"--camera-effects", "focus-max=-1"}},
        {{"--camera", "45,0.5,200"}, {"--camera-effects", "aspect-scale=2"}},
        {{"--camera", "45,0.5,200"}, {"--camera-effects", "depth-blur"}},
    };
    for (const auto& options : refused)
    {
        ObjectRecordDescription bad;
        EXPECT_FALSE(Describe(bad, options)) << options.back().second;
    }
}

// --light and --projector make their object a light or a projector; their flags read as numbers or names.
TEST_F(ObjectRecordOptionsTest, LightsAndProjectorsSetTheirTypeBitAndReadFlagNames)
{
    // Names joined by a plus sign add up their flags. The three names of the second projector list
    // give 0x2 + 0x4 + 0x8 = 0xE, and the eight names of the last light give the eight bits of
    // 0xBF8. The word none stands for 0, which for a light differs from leaving the flags out.
    const struct
    {
        const char* pOption;
        const char* pValue;
        uint32 iType;
        uint32 iFlags;
    } cases[] = {
        {"--light", "1:FFFFFFFF", Object::kTypeLight, ObjectLightAttributes::kFlagDynamic | ObjectLightAttributes::kFlagActive},
        {"--light", "1:FFFFFFFF:none", Object::kTypeLight, 0},
        {"--light", "2:FFFFFFFF:dynamic+shadows+active", Object::kTypeLight, 0x7},
        {"--light", "1:FFFFFFFF:parent-only+below-parent+extra-values+no-objects+no-boxes+ignore-normals+squared-falloff+subtractive", Object::kTypeLight,
         0xBF8},
        {"--projector", "fov=0.5", Object::kTypeProjector, 0},
        {"--projector", "flags=orthographic+no-terrain", Object::kTypeProjector,
         ObjectProjectorAttributes::kFlagOrthographic | ObjectProjectorAttributes::kFlagNoTerrain},
        {"--projector", "flags=parent-only+below-parent+no-objects", Object::kTypeProjector, 0xE},
        {"--projector", "flags=0x10", Object::kTypeProjector, 0x10},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(std::string(entry.pOption) + " " + entry.pValue);
        ObjectRecordDescription record;
        ASSERT_TRUE(Describe(record, {{entry.pOption, entry.pValue}}));
        Object* object = Reload(WriteRecord(record));
        // No --type is given, so the type bit can come only from the option itself, and the exact
        // comparison shows that it sets no other.
        EXPECT_EQ(object->GetTypeFlags(), entry.iType);
        if (entry.iType == Object::kTypeLight)
        {
            ASSERT_NE(object->GetLightAttributes(), nullptr);
            EXPECT_EQ(object->GetLightAttributes()->GetFlags(), entry.iFlags);
        }
        else
        {
            ASSERT_NE(object->GetProjectorAttributes(), nullptr);
            EXPECT_EQ(object->GetProjectorAttributes()->GetFlags(), entry.iFlags);
        }
    }
    // An unknown name spoils the whole list, and so does an empty name on either side of a plus
    // sign.
    for (const char* value : {"1:FFFFFFFF:dynamic+sparkly", "1:FFFFFFFF:+", "1:FFFFFFFF:dynamic+"})
    {
        ObjectRecordDescription bad;
        EXPECT_FALSE(Describe(bad, {{"--light", value}})) << value;
    }
    // A light's flag name is not valid for a projector, an empty list is not the same as none, and
    // none cannot be joined with another name.
    for (const char* value : {"flags=orthographic+dynamic", "flags=", "flags=none+orthographic"})
    {
        ObjectRecordDescription bad;
        EXPECT_FALSE(Describe(bad, {{"--projector", value}})) << value;
    }
    // A record older than type bits holds a kind number, which the caller gives.
    ObjectRecordDescription old;
    // With version 5 the field holds one number for the kind and not a set of bits, so --type
    // comes first and its 5 must still stand after --light.
    ASSERT_TRUE(Describe(old, {{"--type", "5"}, {"--light", "1:FFFFFFFF"}}, 5));
    EXPECT_EQ(old.iTypeFlags, 5u);
}
}
}
