/*
 * Checks a projector's settings, its frustum and box, the one map it may hold, and its section in
 * object records. The fixture gives each test an object with projector attributes. Setters change
 * the frustum, and the box and the object's world box are then compared with it. A map is a
 * counted resource, so several tests follow its reference count through setting, copying, loading
 * and destruction. Record tests build a description or save an object, load the bytes and compare
 * the result.
 */
#include "EngineCore/HighLevel/Object/ObjectProjectorAttributes.h"
#include "Tests/Support/ObjectRecordTestSupport.h"
#include "Tests/Support/ResourceTestSupport.h"

#include <cmath>
#include <numbers>

namespace Quorin::EngineCore
{
namespace
{
using Testing::ExpectBox;
using Testing::LogRecorder;
using Testing::TestResource;
using Tools::ObjectRecordDescription;

// The type numbers the tests give their resources. Only kTexture gets a create function in SetUp;
// the kMovie resource is made directly.
constexpr uint32 kTexture = 1;
constexpr uint32 kMovie = 16;

class ObjectProjectorAttributesTest : public Testing::ObjectRecordTest
{
protected:
    void SetUp() override
    {
        ObjectRecordTest::SetUp();
        // pKernel belongs to the base fixture, so this has to come after the base set-up. The
        // function lets the factory create resources of type kTexture.
        pKernel->GetResourceFactory()->SetCreateFunction(kTexture, &TestResource::Create<kTexture>);
        pObject = New(Object::kTypeProjector);
        pProjector = pObject->GetProjectorAttributes();
    }

    // The reference counts expected in the tests include one for the texture made here, besides
    // one for each projector that holds it.
    Resource* NewTexture(const char* name) { return NewResource(kTexture, name); }

    Object* pObject = nullptr;
    ObjectProjectorAttributes* pProjector = nullptr;
};

TEST_F(ObjectProjectorAttributesTest, ANewProjectorHasItsConstructionValuesAndAProjection)
{
    ASSERT_NE(pProjector, nullptr);
    EXPECT_EQ(pProjector->GetOwner(), pObject);
    EXPECT_EQ(pProjector->GetFlags(), 0u);
    EXPECT_EQ(pProjector->GetClipMask(), 1u);
    EXPECT_EQ(pProjector->GetMode(), 0u);
    EXPECT_EQ(pProjector->GetMapKind(), ObjectProjectorAttributes::kMapNone);
    EXPECT_EQ(pProjector->GetMap(), nullptr);
    EXPECT_FLOAT_EQ(pProjector->GetMinClipDistance(), 0.1f);
    EXPECT_FLOAT_EQ(pProjector->GetMaxClipDistance(), 50.0f);
    EXPECT_FLOAT_EQ(pProjector->GetAspectRatio(), 1.0f);
    // Pi / 6 in radians. The box test below shows that it is measured from the axis to the edge of
    // the frustum, so the full opening is twice this.
    EXPECT_FLOAT_EQ(pProjector->GetFieldOfView(), 0.5235988f);
    EXPECT_FLOAT_EQ(pProjector->GetOrthographicSize(), 2.0f);
    EXPECT_EQ(pProjector->GetColor(), 0x7F7F7FFFu);

    // Attached, it projected at once; unattached, every plane is still the ground plane.
    Box box;
    EXPECT_TRUE(pProjector->ComputeBoundingBox(box));
    EXPECT_FALSE(box.IsZero());
    const ObjectProjectorAttributes loose;
    for (const Plane& plane : loose.GetFrustum().aPlanes)
        EXPECT_EQ(plane.b, 1.0f);
    // The result is true although the box is zero, so the result alone does not tell whether a
    // projection has been built.
    EXPECT_TRUE(loose.ComputeBoundingBox(box));
    EXPECT_TRUE(box.IsZero());
}

TEST_F(ObjectProjectorAttributesTest, TheFrustumSettersClampAndMarkTheBoundsOutOfDate)
{
    using Projector = ObjectProjectorAttributes;
    // A row pairs a setter with its getter and gives the value set and the value expected back, so
    // one loop can cover three settings.
    struct Case
    {
        void (*pfnSet)(Projector&, float);
        float (*pfnGet)(const Projector&);
        float fValue, fStored;
    };
    // These lambdas capture nothing, which is what lets them convert to the plain function
    // pointers in Case.
    const auto setFieldOfView = [](Projector& p, float v) { p.SetFieldOfView(v); };
    const auto getFieldOfView = [](const Projector& p) { return p.GetFieldOfView(); };
    const auto setMin = [](Projector& p, float v) { p.SetMinClipDistance(v); };
    const auto getMin = [](const Projector& p) { return p.GetMinClipDistance(); };
    const auto setMax = [](Projector& p, float v) { p.SetMaxClipDistance(v); };
    const auto getMax = [](const Projector& p) { return p.GetMaxClipDistance(); };
    // The field of view is held between 0.001 and two pi, so 10 comes back as about 6.283. The
    // near distance has the same lower limit of 0.001, while the far distance may be 0.
    const Case cases[] = {
        {setFieldOfView, getFieldOfView, 10.0f, 2.0f * std::numbers::pi_v<float>},
        {setFieldOfView, getFieldOfView, 0.0f, 0.001f},
        {setFieldOfView, getFieldOfView, 0.7f, 0.7f},
        {setMin, getMin, 0.0f, 0.001f},
        {setMin, getMin, 2.0f, 2.0f},
        {setMax, getMax, 0.0f, 0.0f},
        {setMax, getMax, 80.0f, 80.0f},
    };
    for (const Case& test : cases)
    {
        // Clears the mark before each setter. Otherwise the mark left by the previous row would
        // let a setter pass that sets none.
        pObject->UpdateBoundingVolumes();
        ASSERT_FALSE(pObject->GetRuntimeFlags() & Object::kRuntimeBoundsOutOfDate);
        test.pfnSet(*pProjector, test.fValue);
        EXPECT_FLOAT_EQ(test.pfnGet(*pProjector), test.fStored) << test.fValue;
        EXPECT_TRUE(pObject->GetRuntimeFlags() & Object::kRuntimeBoundsOutOfDate) << test.fValue;
    }
}

// The camera's conventions: the projector looks down its -z axis.
TEST_F(ObjectProjectorAttributesTest, TheBoxIsTheFrustumAndFollowsTheObject)
{
    // With the default size 2 the orthographic box is 2 high, from -1 to 1, and the aspect ratio 2
    // makes it 4 wide, from -2 to 2. In depth it runs from the near distance 0.1 to the far
    // distance 50, both along -z.
    pProjector->SetFlags(ObjectProjectorAttributes::kFlagOrthographic);
    pProjector->SetAspectRatio(2.0f);
    pProjector->UpdateProjection();
    Box box;
    (void)pProjector->ComputeBoundingBox(box);
    ExpectBox(box, Vector3(-2.0f, -1.0f, -50.0f), Vector3(2.0f, 1.0f, -0.1f), 1e-4f);

    pObject->GetTransform().SetTranslation(Vector3(10.0f, 0.0f, 0.0f), kGlobalSpace);
    // After the move the object is updated, and the box read next is shifted by 10 in x, from
    // -2..2 to 8..12. The object's own world box must agree with it.
    pObject->Update(true);
    (void)pProjector->ComputeBoundingBox(box);
    ExpectBox(box, Vector3(8.0f, -1.0f, -50.0f), Vector3(12.0f, 1.0f, -0.1f), 1e-4f);
    ExpectBox(pObject->GetWorldBox(), Vector3(8.0f, -1.0f, -50.0f), Vector3(12.0f, 1.0f, -0.1f), 1e-4f);

    // A perspective one widens with the distance, by the tangent of the field of view.
    pProjector->SetFlags(0);
    // No UpdateProjection call follows these setters, yet the box read next must already reflect
    // them.
    pProjector->SetAspectRatio(1.0f);
    pProjector->SetMaxClipDistance(10.0f);
    (void)pProjector->ComputeBoundingBox(box);
    // About 5.77 at distance 10, so x runs from about 4.23 to 15.77 around the object at 10. The
    // tangent takes the whole field of view, not half of it.
    const float half = 10.0f * std::tan(0.5235988f);
    ExpectBox(box, Vector3(10.0f - half, -half, -10.0f), Vector3(10.0f + half, half, -0.1f), 1e-3f);
}

TEST_F(ObjectProjectorAttributesTest, OneMapAtATimeHeldWithOneReference)
{
    // Each resource starts with one reference, the test's own, which is given back by the Release
    // calls at the end.
    TestResource* texture = TestResource::New(kTexture, "Spot");
    TestResource* movie = TestResource::New(kMovie, "Intro");
    pProjector->SetTextureMap(texture);
    // Setting the same map again must not take a second reference: the count is 2, one for the
    // test and one for the projector.
    pProjector->SetTextureMap(texture);
    EXPECT_EQ(texture->GetReferenceCount(), 2u);
    EXPECT_EQ(pProjector->GetMapKind(), ObjectProjectorAttributes::kMapTexture);
    pProjector->SetMovieMap(movie);
    // Setting a map of another kind releases the old one, since there is one slot for all kinds.
    EXPECT_EQ(texture->GetReferenceCount(), 1u);
    EXPECT_EQ(pProjector->GetMap(), movie);
    EXPECT_EQ(pProjector->GetMapKind(), ObjectProjectorAttributes::kMapMovie);
    pProjector->ClearMap();
    EXPECT_EQ(movie->GetReferenceCount(), 1u);
    EXPECT_EQ(pProjector->GetMapKind(), ObjectProjectorAttributes::kMapNone);
    pProjector->SetPixelMap(movie);
    // Destroys the attributes pProjector points to, so the pointer must not be used after this
    // line; the object's getter returns null from here on.
    pObject->DestroyAttributes(Object::kTypeProjector, false);
    EXPECT_EQ(movie->GetReferenceCount(), 1u) << "the destructor clears the map";
    EXPECT_EQ(pObject->GetProjectorAttributes(), nullptr);
    texture->Release();
    movie->Release();
}

TEST_F(ObjectProjectorAttributesTest, ACopyTakesEverySettingAndTheMap)
{
    Resource* texture = NewTexture("Decals/Spot");
    Object* source = New(Object::kTypeProjector);
    ObjectProjectorAttributes* other = source->GetProjectorAttributes();
    other->SetFlags(ObjectProjectorAttributes::kFlagOrthographic | ObjectProjectorAttributes::kFlagNoTerrain);
    other->SetOrthographicSize(6.0f);
    other->SetMaxClipDistance(12.0f);
    other->SetColor(0x10203040);
    other->SetMode(3);
    other->SetClipMask(0x8002);
    other->SetTextureMap(texture);

    // This object does not come from New, so it is added to the fixture's list by hand.
    Object* copy = Factory()->CreateObjectCopy(source, 0);
    aObjects.push_back(copy);
    const ObjectProjectorAttributes* taken = copy->GetProjectorAttributes();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->GetFlags(), other->GetFlags());
    EXPECT_FLOAT_EQ(taken->GetOrthographicSize(), 6.0f);
    EXPECT_FLOAT_EQ(taken->GetMaxClipDistance(), 12.0f);
    EXPECT_EQ(taken->GetColor(), 0x10203040u);
    EXPECT_EQ(taken->GetMode(), 3u);
    EXPECT_EQ(taken->GetClipMask(), 0x8002u);
    EXPECT_EQ(taken->GetMap(), texture);
    EXPECT_EQ(taken->GetMapKind(), ObjectProjectorAttributes::kMapTexture);
    // One reference for the test, one for the source's projector and one for the copy's.
    EXPECT_EQ(texture->GetReferenceCount(), 3u);
    // The far plane depends on the far distance of 12, so equal planes show that the copy's
    // frustum matches its settings and is not left at the default 50.
    EXPECT_EQ(taken->GetFrustum().aPlanes[Frustum::kPlaneFar].d, other->GetFrustum().aPlanes[Frustum::kPlaneFar].d);

    // A source without a map takes this one's away; one without projector attributes changes nothing.
    EXPECT_TRUE(pProjector->Copy(copy));
    EXPECT_TRUE(pProjector->Copy(New()));
    // Still the mask taken from the first copy, so the source without projector attributes changed
    // nothing.
    EXPECT_EQ(pProjector->GetClipMask(), 0x8002u);
    EXPECT_TRUE(copy->GetProjectorAttributes()->Copy(pObject));
    // pObject owns pProjector, so this copies the projector onto itself, which must succeed too.
    EXPECT_TRUE(pProjector->Copy(pObject));
    other->ClearMap();
    EXPECT_TRUE(pProjector->Copy(source));
    EXPECT_EQ(pProjector->GetMap(), nullptr);
    // Before ClearMap the texture had four references: the test's and those of three projectors.
    // The source gave up its own, then pProjector did when it copied the source without a map. The
    // test's and the copy's remain.
    EXPECT_EQ(texture->GetReferenceCount(), 2u);
}

TEST_F(ObjectProjectorAttributesTest, TheMapIsTheOneResourceReported)
{
    Resource* texture = NewTexture("Decals/Spot");
    // The search returns true only when it adds an entry, so false can mean no map, another type,
    // a failed filter or a name already in the list.
    Array<ResourceRef> refs;
    EXPECT_FALSE(pProjector->SearchReferencedResources(ResourceKind::kAny, refs, false, false)) << "no map, nothing";
    pProjector->SetTextureMap(texture);
    EXPECT_FALSE(pProjector->SearchReferencedResources(kMovie, refs, false, false));
    EXPECT_FALSE(pProjector->SearchReferencedResources(kTexture, refs, true, false)) << "filtered: the state test fails";
    EXPECT_TRUE(pProjector->SearchReferencedResources(kTexture, refs, false, false));
    EXPECT_FALSE(pProjector->SearchReferencedResources(ResourceKind::kAny, refs, false, false)) << "already listed";
    ASSERT_EQ(refs.GetCount(), 1u);
    EXPECT_EQ(refs[0].iType, kTexture);
    EXPECT_STREQ(refs[0].sName.GetBuffer(), "Decals/Spot");
    // Emptied first, because an entry still in the list would make the object's own search return
    // false. That search must reach the projector's map.
    refs.RemoveAll();
    EXPECT_TRUE(pObject->SearchReferencedResources(ResourceKind::kAny, refs, false, false));
    EXPECT_EQ(refs.GetCount(), 1u);
}

// What each record version holds, read through the record and its gates.
TEST_F(ObjectProjectorAttributesTest, RecordsOfEachVersionReadWhatTheyHold)
{
    Resource* texture = NewTexture("Decals/Spot");
    // The field of view, clip mask and map expected after loading; the values written are the same
    // for each version.
    struct Case
    {
        uint8 iVersion;
        float fFieldOfView;
        uint16 iClipMask;
        const Resource* pMap;
    };
    // The rows sit on both sides of two changes. Version 37 has no projector section, so the
    // settings keep their construction values, and 38 is the first to read them. Version 46 still
    // leaves the clip mask at 1, and 47 reads the stored 0x30.
    const Case cases[] = {{37, 0.5235988f, 1, nullptr}, {38, 0.9f, 1, texture}, {46, 0.9f, 1, texture}, {47, 0.9f, 0x30, texture}, {52, 0.9f, 0x30, texture}};
    for (const Case& test : cases)
    {
        ObjectRecordDescription::Projector projector;
        projector.iFlags = ObjectProjectorAttributes::kFlagParentOnly;
        projector.fFieldOfView = 0.9f;
        projector.fMaxClipDistance = 20.0f;
        projector.iColor = 0xFF800040;
        projector.iMode = 2;
        projector.iMapKind = ObjectProjectorAttributes::kMapTexture;
        projector.sMapName = "Decals/Spot";
        projector.iClipMask = 0x30;
        ObjectRecordDescription record;
        record.iVersion = test.iVersion;
        // The type flag alone makes the loaded object a projector, which is why version 37 has
        // attributes to check at all.
        record.iTypeFlags = Object::kTypeProjector;
        record.AddProjector(projector);
        // Something after the section, so a reader that overran it would be caught.
        record.AddReferencedResource(kTexture, "Decals/Spot");

        Object* object = nullptr;
        // The version is a uint8, which a stream would print as a character; the cast makes the
        // message show the number.
        ASSERT_TRUE(LoadRecord(WriteRecord(record), object)) << int(test.iVersion);
        const ObjectProjectorAttributes* loaded = object->GetProjectorAttributes();
        ASSERT_NE(loaded, nullptr);
        EXPECT_FLOAT_EQ(loaded->GetFieldOfView(), test.fFieldOfView) << int(test.iVersion);
        EXPECT_EQ(loaded->GetClipMask(), test.iClipMask) << int(test.iVersion);
        EXPECT_EQ(loaded->GetMap(), test.pMap) << int(test.iVersion);
        const bool stored = test.iVersion >= ObjectProjectorAttributes::kVersionSection;
        EXPECT_EQ(loaded->GetColor(), stored ? 0xFF800040u : 0x7F7F7FFFu) << int(test.iVersion);
        EXPECT_EQ(loaded->GetMode(), stored ? 2u : 0u) << int(test.iVersion);
        EXPECT_EQ(object->GetReferencedResourceCount(), test.iVersion >= ObjectRecord::kVersionReferencedResources ? 1u : 0u);
        // The projection was rebuilt from what was read.
        Box box;
        (void)loaded->ComputeBoundingBox(box);
        // The far end of the box lies at the far distance along -z: 20 when the section was read,
        // otherwise the default 50.
        EXPECT_NEAR(box.oMin.z, stored ? -20.0f : -50.0f, 1e-2f) << int(test.iVersion);
    }
}

TEST_F(ObjectProjectorAttributesTest, AProjectorReadsBackByteForByte)
{
    Resource* texture = NewTexture("Decals/Spot");
    // Nearly every setting gets a value other than its default, so one that the save or the load
    // skipped would not come back right by chance.
    pProjector->SetFlags(ObjectProjectorAttributes::kFlagOrthographic | ObjectProjectorAttributes::kFlagNoObjects);
    pProjector->SetOrthographicSize(3.0f);
    pProjector->SetAspectRatio(1.5f);
    pProjector->SetFieldOfView(0.25f);
    pProjector->SetMinClipDistance(0.5f);
    pProjector->SetColor(0x01020304);
    pProjector->SetMode(7);
    pProjector->SetClipMask(0xA5A5);
    pProjector->SetTextureMap(texture);

    const std::string first = SaveRecord(pObject);
    EXPECT_NE(first.find("Decals/Spot"), std::string::npos);
    Object* copy = Reload(first);
    // Saving the loaded object again must give the same bytes, which covers the whole record; the
    // getters below check a few values directly.
    EXPECT_EQ(SaveRecord(copy), first);
    const ObjectProjectorAttributes* loaded = copy->GetProjectorAttributes();
    EXPECT_EQ(loaded->GetClipMask(), 0xA5A5u);
    EXPECT_EQ(loaded->GetColor(), 0x01020304u);
    EXPECT_EQ(loaded->GetMap(), texture);
    // One reference each for the test, pProjector and the loaded projector. A fourth would mean
    // that the load had kept its own reference besides the map's.
    EXPECT_EQ(texture->GetReferenceCount(), 3u) << "the factory's reference became the map's";
}

TEST_F(ObjectProjectorAttributesTest, AMissingMapLeavesTheKindWithoutMap)
{
    ObjectRecordDescription::Projector projector;
    projector.iMapKind = ObjectProjectorAttributes::kMapTexture;
    projector.sMapName = "Decals/Missing";
    ObjectRecordDescription record;
    record.iTypeFlags = Object::kTypeProjector;
    record.AddProjector(projector);
    Object* object = nullptr;
    LogRecorder log;
    ASSERT_TRUE(LoadRecord(WriteRecord(record), object));
    EXPECT_EQ(object->GetProjectorAttributes()->GetMap(), nullptr);
    // The kind survives without its resource, so a kind other than kMapNone does not mean that
    // GetMap returns one.
    EXPECT_EQ(object->GetProjectorAttributes()->GetMapKind(), ObjectProjectorAttributes::kMapTexture);
    // Saved again, the name is gone with the map.
    EXPECT_EQ(SaveRecord(object).find("Decals/Missing"), std::string::npos);
}

TEST_F(ObjectProjectorAttributesTest, ASectionTooShortForItsFieldsFailsTheRecord)
{
    // Eight bytes, fewer than the fields of a projector section need, so the reader runs out
    // partway through.
    const uint8 bytes[] = {1, 0, 0, 0, 0, 0, 0x80, 0x3F};
    ObjectRecordDescription record;
    record.iTypeFlags = Object::kTypeProjector;
    record.AddAttributeSection(Object::kTypeProjector, bytes, sizeof bytes);
    // More data follows the short section; the load must fail and not go on to read these bytes as
    // the missing fields.
    record.AddReferencedResource(kTexture, "Decals/Spot");
    Object* object = nullptr;
    LogRecorder log;
    EXPECT_FALSE(LoadRecord(WriteRecord(record), object));
    EXPECT_EQ(LogRecorder::CountBeginningWith("Projector attributes section too short (record version 52)"), 1u);
    // The object is still handed back after the failed load, but with no type flags set.
    EXPECT_EQ(object->GetTypeFlags(), 0u);
}
}
}
