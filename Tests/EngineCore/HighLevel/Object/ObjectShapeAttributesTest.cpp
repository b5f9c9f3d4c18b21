/*
 * Checks how an object's shape attributes, a mesh instance plus curves, survive records, copies
 * and model files, and what bounding box and resource names they report. The fixture registers one
 * mesh and two materials by name; a test either builds a shape from them or describes a record by
 * hand, turns it into bytes with WriteRecord and loads it with Reload. Loaded shapes are compared
 * with the fixture's pointers, so a name in a record has to lead back to the very resource
 * registered under it. Box results go through the same steps in a fixed order: change the shape,
 * compute, then read the stored box and sphere.
 */
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/ObjectShapeAttributes.h"
#include "EngineCore/LowLevel/Graphics/GFXCurve.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "Tests/EngineCore/LowLevel/Graphics/MeshFixtures.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/ObjectRecordTestSupport.h"
#include "Tools/Object/ObjectModelWriter.h"

#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
using Testing::ExpectBox;
using Testing::LogRecorder;
using Testing::MeshVertex;
using Tools::ObjectRecordDescription;

// A mesh "Crate" whose two subsets span (0,0,0) to (2,2,2), and the materials "Wood" and "Iron", all
// registered by name as loaded resources are.
class ObjectShapeAttributesTest : public Testing::ObjectRecordTest
{
protected:
    void SetUp() override
    {
        ObjectRecordTest::SetUp();
        pMesh = static_cast<GFXMesh*>(NewResource(GFXMesh::kResourceType, "Crate"));
        AddSubset({0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
        AddSubset({1.0f, 1.0f, 1.0f}, {2.0f, 2.0f, 2.0f});
        // Comes after both subsets, since the mesh box has to take in both: (0,0,0)-(1,1,1) joined
        // with (1,1,1)-(2,2,2) gives (0,0,0)-(2,2,2), the box the later expectations are worked
        // out from.
        pMesh->UpdateBoundingVolumes();
        pWood = static_cast<GFXMaterial*>(NewResource(GFXMaterial::kResourceType, "Wood"));
        pIron = static_cast<GFXMaterial*>(NewResource(GFXMaterial::kResourceType, "Iron"));
    }

    // Adds one triangle whose box is exactly from-to. The third corner mixes coordinates of the
    // other two, (0,1,0) for the first subset, so it lies within that box and doesn't widen it.
    void AddSubset(const Vector3& from, const Vector3& to)
    {
        GFXVertexBuffer* vertices = Testing::MakeVertices({MeshVertex{from, {}, {}}, MeshVertex{to, {}, {}}, MeshVertex{Vector3(from.x, to.y, from.z), {}, {}}});
        pMesh->AddSubset()->SetVertexBuffer(vertices);
        // Gives up the reference that came from MakeVertices, but only after the subset has been
        // handed the buffer.
        vertices->Release();
    }

    // Makes a shape that shows the fixture's mesh, with one material for each of its two subsets.
    // Null is accepted as a material. SetMesh has to come first: a shape without a mesh has no
    // mesh instance to put materials on.
    Object* NewShape(GFXMaterial* first, GFXMaterial* second)
    {
        Object* object = New(Object::kTypeShape);
        ObjectShapeAttributes* shape = object->GetShapeAttributes();
        EXPECT_TRUE(shape->SetMesh(pMesh));
        shape->GetMeshInstance()->SetSubsetMaterial(0, first);
        shape->GetMeshInstance()->SetSubsetMaterial(1, second);
        return object;
    }

    // Describes the same shape whatever the version, so that a difference after loading comes from
    // the version alone. The version is set before AddShape, which can refuse the shape on account
    // of it.
    static ObjectRecordDescription ShapeRecord(uint8 version)
    {
        ObjectRecordDescription record;
        record.iVersion = version;
        ObjectRecordDescription::Shape shape;
        shape.sMeshName = "Crate";
        shape.aMaterialNames.Add("Wood");
        // Material names go by subset index. The empty name for subset 1 stands for no material
        // and reads back as null.
        shape.aMaterialNames.Add("");
        // Gives 0x13: the two bits 0x2 and 0x10, each of which turns the box into a cube, and bit
        // 0x1, which shows whether the options were kept whole.
        shape.iOptions = 0x12 | 0x1;
        shape.iOpacity = 128;
        shape.iLightMask = 0x3;
        shape.iProjectorMask = 0x5;
        EXPECT_TRUE(record.AddShape(shape));
        return record;
    }

    // Compared by address in the tests: a loaded shape must point at these objects, not at equal
    // ones.
    GFXMesh* pMesh = nullptr;
    GFXMaterial* pWood = nullptr;
    GFXMaterial* pIron = nullptr;
};

TEST_F(ObjectShapeAttributesTest, RecordsOfEachVersionReadTheirMeshInstance)
{
    // What a record of one version should give back for the values in ShapeRecord: options 0x13,
    // light mask 3 and projector mask 5. A mask that the version doesn't carry reads as 1. Version
    // 46, for instance, keeps the light mask 3 but has 1 for the projector mask.
    struct Case
    {
        uint8 iVersion;
        uint32 iOptions;
        uint16 iLightMask, iProjectorMask;
    };
    // Before whole options only the box-widening bits survive; the masks come in later.
    for (const Case& c : {Case{23, 0x12, 1, 1}, Case{28, 0x12, 1, 1}, Case{29, 0x12, 1, 1}, Case{40, 0x13, 1, 1}, Case{46, 0x13, 3, 1},
                          Case{ObjectRecord::kVersion, 0x13, 3, 5}})
    {
        // The cast makes the trace print a number; a uint8 would be printed as a character.
        SCOPED_TRACE(int(c.iVersion));
        Object* object = Reload(WriteRecord(ShapeRecord(c.iVersion)));
        ASSERT_NE(object, nullptr);
        const ObjectShapeAttributes* shape = object->GetShapeAttributes();
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->GetFlags(), ObjectShapeAttributes::kFlagMeshInstance);
        const GFXMeshInstance* instance = shape->GetMeshInstance();
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->GetMesh(), pMesh);
        EXPECT_EQ(instance->GetSubsetMaterial(0), pWood);
        EXPECT_EQ(instance->GetSubsetMaterial(1), nullptr);
        EXPECT_EQ(instance->GetOptions(), c.iOptions);
        // Opacity has no column in the table because it is expected unchanged from version 23 on.
        EXPECT_EQ(instance->GetOpacity(), 128u);
        EXPECT_EQ(instance->GetLightMask(), c.iLightMask);
        EXPECT_EQ(instance->GetProjectorMask(), c.iProjectorMask);
    }
    // One version below the oldest in the table, the description itself turns the shape down, so
    // no record is written.
    ObjectRecordDescription tooOld;
    tooOld.iVersion = 22;
    EXPECT_FALSE(tooOld.AddShape({}));
}

TEST_F(ObjectShapeAttributesTest, TheFlagsByteDecidesFromVersion29)
{
    struct Case
    {
        uint8 iVersion;
        uint8 iFlags;
        uint8 iLoadedFlags;
        // False in each row, as none of the flag bytes used here has the mesh instance bit.
        bool bInstance;
    };
    const uint8 none[] = {};
    for (const Case& c : {Case{29, 0x0, 0x0, false}, Case{29, ObjectShapeAttributes::kFlagCurves, ObjectShapeAttributes::kFlagCurves, false},
                          Case{ObjectRecord::kVersion, 0x0, 0x0, false}})
    {
        SCOPED_TRACE(int(c.iVersion));
        ObjectRecordDescription record;
        record.iVersion = c.iVersion;
        record.iTypeFlags = Object::kTypeShape;
        // The section is the flags byte and nothing else. With the curves flag that is still a
        // complete section, because no curve data is expected after it.
        record.AddAttributeSection(Object::kTypeShape, &c.iFlags, 1);
        Object* object = Reload(WriteRecord(record));
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetShapeAttributes()->GetFlags(), c.iLoadedFlags);
        EXPECT_EQ(object->GetShapeAttributes()->GetMeshInstance() != nullptr, c.bInstance);
    }
    // An empty section is an empty shape, in any version.
    for (uint8 version : {uint8(28), ObjectRecord::kVersion})
    {
        ObjectRecordDescription record;
        record.iVersion = version;
        record.iTypeFlags = Object::kTypeShape;
        // A length of zero means that even the flags byte is absent. Versions 28 and the current
        // one lie on either side of version 29, where the flags byte starts to count.
        record.AddAttributeSection(Object::kTypeShape, none, 0);
        Object* object = Reload(WriteRecord(record));
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetShapeAttributes()->GetMeshInstance(), nullptr);
    }
}

TEST_F(ObjectShapeAttributesTest, ASavedShapeReadsBackWithItsMeshAndMaterials)
{
    Object* object = NewShape(pWood, pIron);
    GFXMeshInstance* instance = object->GetShapeAttributes()->GetMeshInstance();
    // These values differ from the ones in ShapeRecord and from the mask default of 1, so a value
    // that was lost on the way would show.
    instance->SetOptions(0x10);
    instance->SetLightMask(0x6);
    instance->SetOpacity(90);
    const std::string bytes = SaveRecord(object);
    Object* copy = Reload(bytes);
    ASSERT_NE(copy, nullptr);
    const GFXMeshInstance* loaded = copy->GetShapeAttributes()->GetMeshInstance();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetMesh(), pMesh);
    EXPECT_EQ(loaded->GetSubsetMaterial(0), pWood);
    EXPECT_EQ(loaded->GetSubsetMaterial(1), pIron);
    EXPECT_EQ(loaded->GetOptions(), 0x10u);
    EXPECT_EQ(loaded->GetLightMask(), 0x6u);
    EXPECT_EQ(loaded->GetOpacity(), 90u);
    // Saving the copy must give the same bytes again, which also covers fields that aren't
    // compared one by one here.
    EXPECT_EQ(SaveRecord(copy), bytes);

    // Without a mesh instance the flags byte is all there is.
    Object* empty = New(Object::kTypeShape);
    Object* reloaded = Reload(SaveRecord(empty));
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(reloaded->GetShapeAttributes()->GetFlags(), 0u);
    EXPECT_EQ(reloaded->GetShapeAttributes()->GetMeshInstance(), nullptr);
}

// Curves leave their flag in the record, not their points; removing them all keeps the flag on the
// shape but the next save drops it.
TEST_F(ObjectShapeAttributesTest, CurvesAreSavedAsTheirFlagAloneAndWidenTheBox)
{
    Object* object = New(Object::kTypeShape);
    ObjectShapeAttributes* shape = object->GetShapeAttributes();
    ASSERT_NE(shape->AddCurve(), nullptr);
    // Both points have a negative x, so that a zero box joined in later can be seen: the maximum x
    // then moves from -2 to 0.
    shape->GetCurve(0)->AddPoint(Vector3(-5.0f, 0.0f, 0.0f));
    shape->GetCurve(0)->AddPoint(Vector3(-2.0f, 1.0f, 0.0f));
    Box box;
    ASSERT_TRUE(shape->ComputeBoundingBox(box));
    EXPECT_EQ(box.oMax.x, -2.0f);
    EXPECT_EQ(box.oMin.x, -5.0f);
    // A curve without points has the zero box, which the union takes in.
    ASSERT_NE(shape->AddCurve(), nullptr);
    ASSERT_TRUE(shape->ComputeBoundingBox(box));
    EXPECT_EQ(box.oMax.x, 0.0f);
    Object* reloaded = Reload(SaveRecord(object));
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(reloaded->GetShapeAttributes()->GetFlags(), ObjectShapeAttributes::kFlagCurves);
    // The flag came back but the curves did not, so the flag alone doesn't prove that there is a
    // curve to get.
    EXPECT_EQ(reloaded->GetShapeAttributes()->GetCurveCount(), 0u);
    // An index past the end is ignored and both curves stay.
    shape->RemoveCurve(5);
    EXPECT_EQ(shape->GetCurveCount(), 2u);
    // Removed from the back, so that index 0 is still the remaining curve. The other way round,
    // index 1 would be out of range by the second call and one curve would be left.
    shape->RemoveCurve(1);
    shape->RemoveCurve(0);
    EXPECT_EQ(shape->GetFlags(), ObjectShapeAttributes::kFlagCurves);
    // The box depends on the curves that are there, not on the flag, which is still set at this
    // point.
    EXPECT_FALSE(shape->ComputeBoundingBox(box));
    EXPECT_EQ(Reload(SaveRecord(object))->GetShapeAttributes()->GetFlags(), 0u);
}

TEST_F(ObjectShapeAttributesTest, AMeshInstanceCutShortFailsTheRecordWithAWarning)
{
    ObjectRecordDescription record;
    record.iTypeFlags = Object::kTypeShape;
    // The flags promise a mesh instance; only two bytes of its options follow.
    const uint8 content[] = {ObjectShapeAttributes::kFlagMeshInstance, 0x10, 0x00};
    record.AddAttributeSection(Object::kTypeShape, content, sizeof(content));
    // Created before the load, so that the warning is written while the recorder exists.
    LogRecorder log;
    Object* object = nullptr;
    EXPECT_FALSE(LoadRecord(WriteRecord(record), object));
    EXPECT_EQ(LogRecorder::CountBeginningWith("Could not load mesh instance data"), 1u);
    // The failed load still hands out an object, and this line relies on it. The half-read shape
    // attributes are gone from it.
    EXPECT_EQ(object->GetShapeAttributes(), nullptr);
}

TEST_F(ObjectShapeAttributesTest, TheBoxIsTheMeshBoxInWorldSpaceOrItsCube)
{
    Object* object = NewShape(nullptr, nullptr);
    // A new mesh makes the object's own box out of date.
    EXPECT_TRUE(object->GetRuntimeFlags() & Object::kRuntimeBoundsOutOfDate);
    ObjectShapeAttributes* shape = object->GetShapeAttributes();
    Box box;
    ASSERT_TRUE(shape->ComputeBoundingBox(box));
    ExpectBox(box, Vector3(0.0f, 0.0f, 0.0f), Vector3(2.0f, 2.0f, 2.0f));

    // The mesh box has its centre at (1,1,1) and half sides of 1, so its half diagonal is sqrt(3),
    // about 1.73. That becomes the half side of the cube, which runs from about -0.73 to 2.73 on
    // each axis.
    const float half = std::sqrt(3.0f);
    // Either bit is enough by itself to ask for the cube.
    for (uint32 option : {0x2u, 0x10u})
    {
        shape->GetMeshInstance()->SetOptions(option);
        ASSERT_TRUE(shape->ComputeBoundingBox(box));
        ExpectBox(box, Vector3(1.0f - half, 1.0f - half, 1.0f - half), Vector3(1.0f + half, 1.0f + half, 1.0f + half));
        // Computing also stores the result in the shape, so the getters for box and sphere are
        // read only after ComputeBoundingBox.
        ExpectBox(shape->GetBoundingBox(), box.oMin, box.oMax);
        Testing::ExpectNear(shape->GetSphereCenter(), Vector3(1.0f, 1.0f, 1.0f));
        // The sphere goes round the cube, not round the mesh: the half diagonal of a cube with
        // half side sqrt(3) is sqrt(3 * 3) = 3.
        EXPECT_NEAR(shape->GetSphereRadius(), 3.0f, 1e-5f);
    }

    // Moved and doubled: the object's own box follows.
    shape->GetMeshInstance()->SetOptions(0);
    object->GetTransform().SetScale(Vector3(2.0f, 2.0f, 2.0f));
    Place(object, Vector3(10.0f, 0.0f, -5.0f));
    object->ComputeBoundingVolumes();
    // Scale comes before translation: the corner (2,2,2) doubles to (4,4,4) and moves by (10,0,-5)
    // to (14,4,-1), while (0,0,0) lands on (10,0,-5).
    ExpectBox(object->GetWorldBox(), Vector3(10.0f, 0.0f, -5.0f), Vector3(14.0f, 4.0f, -1.0f));

    // No mesh, no box.
    shape->ClearMesh();
    // A failed computation still writes its results: the caller's box, the stored box and the
    // sphere radius are all set to zero, so nothing of the earlier mesh lingers.
    EXPECT_FALSE(shape->ComputeBoundingBox(box));
    EXPECT_TRUE(box.IsZero());
    EXPECT_TRUE(shape->GetBoundingBox().IsZero());
    EXPECT_EQ(shape->GetSphereRadius(), 0.0f);
    // Setting no mesh counts as a success, though there is still no box to compute.
    ASSERT_TRUE(shape->SetMesh(nullptr));
    EXPECT_FALSE(shape->ComputeBoundingBox(box));
}

TEST_F(ObjectShapeAttributesTest, TheSearchNamesTheMeshAndEachMaterialOnce)
{
    // The same material on both subsets, so a search that didn't look for duplicates would list
    // "Wood" twice.
    Object* object = NewShape(pWood, pWood);
    struct Case
    {
        uint32 iType;
        // Type and name of each reference in the order found; the mesh comes before the materials.
        std::vector<std::pair<uint8, std::string>> aExpected;
    };
    const Case cases[] = {{GFXMaterial::kResourceType, {{3, "Wood"}}},
                          {GFXMesh::kResourceType, {{2, "Crate"}}},
                          {ResourceKind::kAny, {{2, "Crate"}, {3, "Wood"}}},
                          {1, {}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.iType);
        Array<ResourceRef> refs;
        // The return value tells whether something was found, so it is false exactly where the
        // expected list is empty.
        EXPECT_EQ(object->GetShapeAttributes()->SearchReferencedResources(c.iType, refs, false, false), !c.aExpected.empty());
        std::vector<std::pair<uint8, std::string>> found;
        for (const ResourceRef& ref : refs)
            found.emplace_back(ref.iType, ref.sName.GetBuffer());
        EXPECT_EQ(found, c.aExpected);
    }
    Array<ResourceRef> refs;
    // A shape without a mesh instance has nothing to name, even when each type is asked for.
    EXPECT_FALSE(New(Object::kTypeShape)->GetShapeAttributes()->SearchReferencedResources(ResourceKind::kAny, refs, false, false));
}

TEST_F(ObjectShapeAttributesTest, CopiesAndModelsCarryTheMeshInstance)
{
    Object* source = NewShape(pIron, pWood);
    source->GetShapeAttributes()->GetMeshInstance()->SetLightMask(0x9);
    Object* target = New(Object::kTypeShape);
    ASSERT_TRUE(target->Copy(source, false));
    const GFXMeshInstance* copied = target->GetShapeAttributes()->GetMeshInstance();
    ASSERT_NE(copied, nullptr);
    // The copy gets a mesh instance of its own, while the mesh and the materials it points at are
    // shared with the source.
    EXPECT_NE(copied, source->GetShapeAttributes()->GetMeshInstance());
    EXPECT_EQ(copied->GetMesh(), pMesh);
    EXPECT_EQ(copied->GetSubsetMaterial(0), pIron);
    EXPECT_EQ(copied->GetLightMask(), 0x9u);
    // Copying from no instance succeeds and leaves the present one in place; it doesn't clear it.
    EXPECT_TRUE(target->GetShapeAttributes()->CopyMeshInstance(nullptr));
    EXPECT_NE(target->GetShapeAttributes()->GetMeshInstance(), nullptr);

    // A model file whose template is a shape gives its instances the mesh.
    Tools::ObjectModelDescription model;
    model.oTemplate = ShapeRecord(ObjectRecord::kVersion);
    Buffer bytes;
    ASSERT_TRUE(Tools::ObjectModelWriter::WriteToBuffer(model, bytes));
    // The file is put where the factory looks for the model "Walker". The size is passed along
    // because the bytes are binary and may contain zeros, at which a plain C string would end.
    Testing::GameFiles::Files()["Models/Walker.mdo"] = std::string(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetDataSize());
    ObjectModel* walker = pKernel->GetObjectModelFactory()->GetObjectModel("Walker", "");
    ASSERT_NE(walker, nullptr);
    Object* instance = Factory()->CreateObjectFromModel(walker, 30);
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(instance->GetShapeAttributes(), nullptr);
    ASSERT_NE(instance->GetShapeAttributes()->GetMeshInstance(), nullptr);
    EXPECT_EQ(instance->GetShapeAttributes()->GetMeshInstance()->GetMesh(), pMesh);
    // The test gives back what the factories handed it, the instance first and then the model it
    // was made from.
    instance->Release();
    walker->Release();
}
}
}
