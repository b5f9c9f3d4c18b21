/*
 * Checks the reflector attributes of an object: their starting values, how object records hold
 * them, how they share render maps by reference count, and the box and plane they compute. The
 * record tests fill an ObjectRecordDescription, turn it into bytes with WriteRecord and load these
 * with LoadRecord, or save a live object and reload it. Maps are found by name while a record
 * loads, so those tests make the named resources first. The geometry tests change the object's
 * transform, call Update and then ask the attributes.
 */
#include "EngineCore/HighLevel/Object/ObjectReflectorAttributes.h"
#include "EngineCore/LowLevel/Foundation/Plane.h"
#include "Tests/Support/ObjectRecordTestSupport.h"
#include "Tests/Support/ResourceTestSupport.h"

#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
using Testing::ExpectBox;
using Testing::LogRecorder;
using Testing::TestResource;
using Tools::ObjectRecordDescription;

// Resource type numbers for these tests. The first is the type of the maps and gets its create
// function in SetUp; the second is a type that neither map has, used for a filter and for the
// entry after a section.
constexpr uint32 kReflectorMapType = 22;
constexpr uint32 kReflectorTextureType = 1;

class ObjectReflectorAttributesTest : public Testing::ObjectRecordTest
{
protected:
    void SetUp() override
    {
        ObjectRecordTest::SetUp();
        // Makes the factory answer this type with TestResource objects, so the tests need no real
        // render map.
        pKernel->GetResourceFactory()->SetCreateFunction(kReflectorMapType, &TestResource::Create<kReflectorMapType>);
        pObject = New(Object::kTypeReflector);
        // Borrowed from pObject: it holds as long as the object keeps its reflector attributes,
        // which the copy test ends with DestroyAttributes.
        pReflector = pObject->GetReflectorAttributes();
    }

    // Each field set here differs from what a new reflector holds, and the two fields of a pair
    // differ from each other. A field that was skipped, or read into its partner, therefore shows.
    static ObjectRecordDescription::Reflector FullReflector()
    {
        ObjectRecordDescription::Reflector reflector;
        reflector.fReflectionMaxDistance = 300.0f;
        reflector.fRefractionMaxDistance = 200.0f;
        // The order is reflection clear, refraction clear, reflection fog, refraction fog, as the
        // version test reads them back.
        reflector.aColors[0] = 0x11223344;
        reflector.aColors[1] = 0x55667788;
        reflector.aColors[2] = 0x99AABBCC;
        reflector.aColors[3] = 0xDDEEFF00;
        reflector.fReflectionFogDensity = 0.25f;
        reflector.fRefractionFogDensity = 0.5f;
        reflector.sReflectionMapName = "Maps/Mirror";
        reflector.sRefractionMapName = "Maps/Window";
        // Together with 0x8 this makes the 0x9 that the version test expects, so a bit besides the
        // height fog one has to survive loading too.
        reflector.iFlags = ObjectReflectorAttributes::kFlagReflectionHeightFog | 0x8;
        reflector.fReflectionHeightFogLevel = 4.0f;
        reflector.fRefractionHeightFogLevel = -3.0f;
        return reflector;
    }

    Object* pObject = nullptr;
    ObjectReflectorAttributes* pReflector = nullptr;
};

TEST_F(ObjectReflectorAttributesTest, ANewReflectorHasItsConstructionValues)
{
    ASSERT_NE(pReflector, nullptr);
    EXPECT_EQ(pReflector->GetOwner(), pObject);
    EXPECT_EQ(pReflector->iFlags, 0u);
    EXPECT_EQ(pReflector->GetReflectionRenderMap(), nullptr);
    EXPECT_EQ(pReflector->GetRefractionRenderMap(), nullptr);
    EXPECT_FLOAT_EQ(pReflector->fReflectionMaxDistance, 1000.0f);
    EXPECT_FLOAT_EQ(pReflector->fRefractionMaxDistance, 1000.0f);
    EXPECT_FLOAT_EQ(pReflector->fReflectedObjectsMaxSurfaceDistance, 1000.0f);
    // All four colours start as 0x000000FF, which is also what a record too old to hold colours
    // must leave in place.
    for (uint32 color : {pReflector->iReflectionClearColor, pReflector->iRefractionClearColor, pReflector->iReflectionFogColor, pReflector->iRefractionFogColor})
        EXPECT_EQ(color, 0x000000FFu);
    EXPECT_EQ(pReflector->fReflectionFogDensity, 0.0f);
    EXPECT_EQ(pReflector->fRefractionHeightFogLevel, 0.0f);
}

// What each record version holds, read through the record and its gates.
TEST_F(ObjectReflectorAttributesTest, RecordsOfEachVersionReadWhatTheyHold)
{
    Resource* mirror = NewResource(kReflectorMapType, "Maps/Mirror");
    Resource* window = NewResource(kReflectorMapType, "Maps/Window");
    // The versions are plain numbers, while the expectations ask the gate constants of the class.
    // If a constant moves, the expectations follow it, but this list must still hold versions on
    // both sides of it.
    for (uint8 version : {uint8(12), uint8(27), uint8(28), uint8(31), uint8(32), uint8(33), uint8(34), ObjectRecord::kVersion})
    {
        ObjectRecordDescription record;
        record.iVersion = version;
        record.AddReflector(FullReflector());
        // Something after the section, so a reader that overran it would be caught.
        record.AddReferencedResource(kReflectorTextureType, "Maps/Other");
        Object* object = nullptr;
        LogRecorder log;
        ASSERT_TRUE(LoadRecord(WriteRecord(record), object)) << int(version);
        const ObjectReflectorAttributes* loaded = object->GetReflectorAttributes();
        ASSERT_NE(loaded, nullptr) << int(version);
        const bool colors = version >= ObjectReflectorAttributes::kVersionColors;
        const bool flags = version >= ObjectReflectorAttributes::kVersionFlags;
        EXPECT_FLOAT_EQ(loaded->fReflectionMaxDistance, 300.0f) << int(version);
        // Older records have one far distance for both views.
        EXPECT_FLOAT_EQ(loaded->fRefractionMaxDistance, colors ? 200.0f : 300.0f) << int(version);
        EXPECT_EQ(loaded->iReflectionClearColor, colors ? 0x11223344u : 0x000000FFu) << int(version);
        EXPECT_EQ(loaded->iRefractionClearColor, colors ? 0x55667788u : 0x000000FFu) << int(version);
        EXPECT_EQ(loaded->iReflectionFogColor, colors ? 0x99AABBCCu : 0x000000FFu) << int(version);
        EXPECT_EQ(loaded->iRefractionFogColor, colors ? 0xDDEEFF00u : 0x000000FFu) << int(version);
        EXPECT_FLOAT_EQ(loaded->fReflectionFogDensity, colors ? 0.25f : 0.0f) << int(version);
        EXPECT_FLOAT_EQ(loaded->fRefractionFogDensity, colors ? 0.5f : 0.0f) << int(version);
        EXPECT_EQ(loaded->GetReflectionRenderMap(), mirror) << int(version);
        // Below the gate the pointer stays null, although a resource of that name exists and could
        // be found.
        EXPECT_EQ(loaded->GetRefractionRenderMap(), version >= ObjectReflectorAttributes::kVersionRefractionMap ? window : nullptr) << int(version);
        // Flags and the two fog levels share one gate: below it they are 0 as after construction,
        // from it on they are 0x9, 4 and -3.
        EXPECT_EQ(loaded->iFlags, flags ? 0x9u : 0u) << int(version);
        EXPECT_FLOAT_EQ(loaded->fReflectionHeightFogLevel, flags ? 4.0f : 0.0f) << int(version);
        EXPECT_FLOAT_EQ(loaded->fRefractionHeightFogLevel, flags ? -3.0f : 0.0f) << int(version);
        EXPECT_EQ(LogRecorder::CountBeginningWith("Could not load render map"), 0u) << int(version);
    }
}

TEST_F(ObjectReflectorAttributesTest, AReflectorReadsBackByteForByte)
{
    Resource* mirror = NewResource(kReflectorMapType, "Maps/Mirror");
    Resource* window = NewResource(kReflectorMapType, "Maps/Window");
    pReflector->SetReflectionRenderMap(mirror);
    pReflector->SetRefractionRenderMap(window);
    // The values differ from the construction values and within each pair, so a loader that mixed
    // up two fields would change the bytes of the second save.
    pReflector->iFlags = 0xF;
    pReflector->fReflectionMaxDistance = 12.0f;
    pReflector->fRefractionMaxDistance = 34.0f;
    pReflector->iReflectionClearColor = 0x01020304;
    pReflector->iRefractionClearColor = 0x05060708;
    pReflector->iReflectionFogColor = 0x090A0B0C;
    pReflector->iRefractionFogColor = 0x0D0E0F10;
    pReflector->fReflectionFogDensity = 0.125f;
    pReflector->fRefractionFogDensity = 0.75f;
    pReflector->fReflectionHeightFogLevel = 2.0f;
    pReflector->fRefractionHeightFogLevel = -1.0f;
    pReflector->fReflectedObjectsMaxSurfaceDistance = 5.0f;

    const std::string first = SaveRecord(pObject);
    Object* copy = Reload(first);
    // Equal bytes show that the reload lost nothing the writer stores. A field the writer left out
    // would pass this check, so some values are looked at one by one as well.
    EXPECT_EQ(SaveRecord(copy), first);
    const ObjectReflectorAttributes* loaded = copy->GetReflectorAttributes();
    EXPECT_EQ(loaded->iFlags, 0xFu);
    EXPECT_FLOAT_EQ(loaded->fRefractionMaxDistance, 34.0f);
    EXPECT_EQ(loaded->iRefractionFogColor, 0x0D0E0F10u);
    EXPECT_FLOAT_EQ(loaded->fRefractionHeightFogLevel, -1.0f);
    // The surface distance is not kept in records.
    EXPECT_FLOAT_EQ(loaded->fReflectedObjectsMaxSurfaceDistance, 1000.0f);
    EXPECT_EQ(loaded->GetReflectionRenderMap(), mirror);
    EXPECT_EQ(loaded->GetRefractionRenderMap(), window);
    EXPECT_EQ(mirror->GetReferenceCount(), 3u) << "the test's, the first reflector's and the factory's, which became the copy's";

    // Without maps: two empty names, read back without warnings.
    pReflector->SetReflectionRenderMap(nullptr);
    pReflector->SetRefractionRenderMap(nullptr);
    // Made at this point so that the count below covers the reload without maps.
    LogRecorder log;
    const std::string bare = SaveRecord(pObject);
    // Both names begin with "Maps/", so one search covers both.
    EXPECT_EQ(bare.find("Maps/"), std::string::npos);
    Object* again = Reload(bare);
    EXPECT_EQ(again->GetReflectorAttributes()->GetReflectionRenderMap(), nullptr);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Could not load render map"), 0u);
}

TEST_F(ObjectReflectorAttributesTest, AMissingRenderMapIsWarnedAboutAndLoadingGoesOn)
{
    ObjectRecordDescription::Reflector reflector = FullReflector();
    // No resource of this name is made, while the second name resolves. The failure must cost just
    // the one map: the load succeeds, and the other map and the fog level still arrive.
    reflector.sReflectionMapName = "Maps/Missing";
    Resource* window = NewResource(kReflectorMapType, "Maps/Window");
    ObjectRecordDescription record;
    record.AddReflector(reflector);
    Object* object = nullptr;
    LogRecorder log;
    ASSERT_TRUE(LoadRecord(WriteRecord(record), object));
    EXPECT_EQ(LogRecorder::CountBeginningWith("Could not load render map : 'Maps/Missing'"), 1u);
    EXPECT_EQ(object->GetReflectorAttributes()->GetReflectionRenderMap(), nullptr);
    EXPECT_EQ(object->GetReflectorAttributes()->GetRefractionRenderMap(), window);
    EXPECT_FLOAT_EQ(object->GetReflectorAttributes()->fReflectionHeightFogLevel, 4.0f);
}

TEST_F(ObjectReflectorAttributesTest, ASectionTooShortForItsFieldsFailsTheRecord)
{
    // Six bytes, far fewer than the fields of a current record need. The first four read as the
    // float 1.0 (0x3F800000, low byte first), so the section breaks off after a valid start.
    const uint8 bytes[] = {0, 0, 0x80, 0x3F, 1, 2};
    ObjectRecordDescription record;
    // Set by hand because the raw section is added without AddReflector, which the other tests
    // rely on to mark the record as a reflector's.
    record.iTypeFlags = Object::kTypeReflector;
    record.AddAttributeSection(Object::kTypeReflector, bytes, sizeof bytes);
    // Bytes follow the section, so the reader must stop at the section's end and not at the
    // record's.
    record.AddReferencedResource(kReflectorTextureType, "Maps/Other");
    Object* object = nullptr;
    LogRecorder log;
    EXPECT_FALSE(LoadRecord(WriteRecord(record), object));
    EXPECT_EQ(LogRecorder::CountBeginningWith("Reflector attributes section too short (record version 52)"), 1u);
}

TEST_F(ObjectReflectorAttributesTest, ACopySharesTheMapsAndTakesEverySetting)
{
    // Made with New and not through NewResource: the test holds one reference to each map and
    // gives it back itself at the end.
    TestResource* mirror = TestResource::New(kReflectorMapType, "Mirror");
    TestResource* window = TestResource::New(kReflectorMapType, "Window");
    Object* source = New(Object::kTypeReflector);
    ObjectReflectorAttributes* other = source->GetReflectorAttributes();
    other->SetReflectionRenderMap(mirror);
    other->SetRefractionRenderMap(window);
    other->iFlags = 0xC;
    other->fReflectedObjectsMaxSurfaceDistance = 9999.0f;
    other->iRefractionClearColor = 0x405060FF;
    other->fRefractionFogDensity = 0.05f;
    other->fReflectionHeightFogLevel = 7.0f;
    // The test's reference and the source's; the copy then adds a third.
    EXPECT_EQ(mirror->GetReferenceCount(), 2u);

    // The copy takes its own reference to each map, so either reflector can go without taking the
    // map from the other.
    EXPECT_TRUE(pReflector->Copy(source));
    EXPECT_EQ(pReflector->GetReflectionRenderMap(), mirror);
    EXPECT_EQ(pReflector->GetRefractionRenderMap(), window);
    EXPECT_EQ(mirror->GetReferenceCount(), 3u);
    EXPECT_EQ(window->GetReferenceCount(), 3u);
    EXPECT_EQ(pReflector->iFlags, 0xCu);
    EXPECT_FLOAT_EQ(pReflector->fReflectedObjectsMaxSurfaceDistance, 9999.0f);
    EXPECT_EQ(pReflector->iRefractionClearColor, 0x405060FFu);
    EXPECT_FLOAT_EQ(pReflector->fRefractionFogDensity, 0.05f);
    EXPECT_FLOAT_EQ(pReflector->fReflectionHeightFogLevel, 7.0f);
    // Setting the same map again takes no reference.
    pReflector->SetReflectionRenderMap(mirror);
    EXPECT_EQ(mirror->GetReferenceCount(), 3u);

    // Both reflectors let go, which takes each count from 3 to 1. Neither attributes pointer is
    // used after this.
    pObject->DestroyAttributes(Object::kTypeReflector, false);
    source->DestroyAttributes(Object::kTypeReflector, false);
    EXPECT_EQ(mirror->GetReferenceCount(), 1u);
    EXPECT_EQ(window->GetReferenceCount(), 1u);
    mirror->Release();
    window->Release();
}

TEST_F(ObjectReflectorAttributesTest, BothMapsAreReportedAsRenderMaps)
{
    Resource* mirror = NewResource(kReflectorMapType, "Maps/Mirror");
    Resource* window = NewResource(kReflectorMapType, "Maps/Window");
    Array<ResourceRef> refs;
    // The result tells whether the call added something to refs. It is false without maps, for a
    // type that does not match, and when both maps are listed already.
    EXPECT_FALSE(pReflector->SearchReferencedResources(ResourceKind::kAny, refs, false, false)) << "no maps, nothing";
    pReflector->SetReflectionRenderMap(mirror);
    pReflector->SetRefractionRenderMap(window);
    EXPECT_FALSE(pReflector->SearchReferencedResources(kReflectorTextureType, refs, false, false));
    EXPECT_FALSE(pReflector->SearchReferencedResources(kReflectorMapType, refs, true, false)) << "filtered: the state test fails";
    EXPECT_TRUE(pReflector->SearchReferencedResources(kReflectorMapType, refs, false, false));
    EXPECT_FALSE(pReflector->SearchReferencedResources(ResourceKind::kAny, refs, false, false)) << "already listed";
    // The same list went through all the calls above, so a count of 2 means that the refused ones
    // added nothing.
    ASSERT_EQ(refs.GetCount(), 2u);
    EXPECT_EQ(refs[0].iType, kReflectorMapType);
    EXPECT_STREQ(refs[0].sName.GetBuffer(), "Maps/Mirror");
    EXPECT_STREQ(refs[1].sName.GetBuffer(), "Maps/Window");
}

TEST_F(ObjectReflectorAttributesTest, TheBoxIsTheScaledSquareInTheObjectsPlane)
{
    pObject->GetTransform().SetScale(Vector3(3.0f, 1.0f, 1.0f));
    pObject->Update(true);
    Box box;
    EXPECT_TRUE(pReflector->ComputeBoundingBox(box));
    // The half sizes are the scale factors squared: 3 gives 9 and 1 gives 1. The box is flat, with
    // no extent along the object's z axis.
    ExpectBox(box, Vector3(-9.0f, -1.0f, 0.0f), Vector3(9.0f, 1.0f, 0.0f));

    pObject->GetTransform().SetScale(Vector3(2.0f, 2.0f, 1.0f));
    pObject->GetTransform().SetTranslation(Vector3(1.0f, 5.0f, 0.0f), kGlobalSpace);
    pObject->Update(true);
    (void)pReflector->ComputeBoundingBox(box);
    // Scale 2 gives half size 4 around (1, 5): 1 - 4 = -3 to 1 + 4 = 5 in x, and 5 - 4 = 1 to 5 +
    // 4 = 9 in y.
    ExpectBox(box, Vector3(-3.0f, 1.0f, 0.0f), Vector3(5.0f, 9.0f, 0.0f));
    ExpectBox(pObject->GetWorldBox(), Vector3(-3.0f, 1.0f, 0.0f), Vector3(5.0f, 9.0f, 0.0f));
}

// The normal is minus the object's Z axis, through the object's position.
TEST_F(ObjectReflectorAttributesTest, ThePlaneFacesAgainstTheObjectsZAxis)
{
    struct Case
    {
        Vector3 vZ;
        Vector3 vPosition;
        Plane oExpected;
    };
    // The last number of a plane is minus the dot product of normal and position. In the second
    // case z is (0, -1, 0), so the normal is (0, 1, 0); with position (3, 2, 1) the dot product is
    // 2 and the last number -2.
    const Case cases[] = {
        {Vector3(0.0f, 0.0f, 1.0f), Vector3(0.0f, 0.0f, 5.0f), Plane(0.0f, 0.0f, -1.0f, 5.0f)},
        {Vector3(0.0f, -1.0f, 0.0f), Vector3(3.0f, 2.0f, 1.0f), Plane(0.0f, 1.0f, 0.0f, -2.0f)},
        {Vector3(1.0f, 0.0f, 0.0f), Vector3(-4.0f, 0.0f, 0.0f), Plane(-1.0f, 0.0f, 0.0f, -4.0f)},
    };
    for (const Case& test : cases)
    {
        // A right-handed frame around the wanted Z axis.
        const Vector3 z = test.vZ;
        // This axis just has to be a unit vector at right angles to z. The second form would be
        // the zero vector for a z along the y axis, so that case takes (1, 0, 0) instead.
        const Vector3 x = std::fabs(z.y) > 0.5f ? Vector3(1.0f, 0.0f, 0.0f) : Vector3(z.z, 0.0f, -z.x);
        // The cross product of z and x, which makes the frame right-handed: z (1, 0, 0) and x (0,
        // 0, -1) give (0, 1, 0).
        const Vector3 y(z.y * x.z - z.z * x.y, z.z * x.x - z.x * x.z, z.x * x.y - z.y * x.x);
        Quaternion rotation;
        rotation.SetFromAxes(x, y, z);
        pObject->GetTransform().SetRotation(rotation, kGlobalSpace);
        pObject->GetTransform().SetTranslation(test.vPosition, kGlobalSpace);
        pObject->Update(true);
        Plane plane;
        pReflector->ComputePlane(plane);
        EXPECT_NEAR(plane.a, test.oExpected.a, 1e-5f);
        EXPECT_NEAR(plane.b, test.oExpected.b, 1e-5f);
        EXPECT_NEAR(plane.c, test.oExpected.c, 1e-5f);
        EXPECT_NEAR(plane.d, test.oExpected.d, 1e-5f);
    }
}
}
}
