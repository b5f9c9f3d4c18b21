/*
 * Checks the sensor attributes of an object: a list of spheres and boxes with ids, filter bits and
 * an active state, and a summary flag that tells whether one of them is active. Record tests
 * either write sensor sections by hand, so that old layouts and false counts can be fed to the
 * loader, or save and reload a live object. The others follow sensors through the object's
 * transform, through copying with and without a matrix, and into the object's bounding volumes,
 * which are marked out of date by a change and recomputed on request.
 */
#include "EngineCore/HighLevel/Object/ObjectSensorAttributes.h"
#include "EngineCore/LowLevel/Foundation/Matrix44.h"
#include "Tests/Support/ObjectRecordTestSupport.h"

#include <functional>
#include <numbers>

namespace Quorin::EngineCore::Testing
{
namespace
{
using Sensor = ObjectSensorAttributes::Sensor;
using Tools::ObjectRecordDescription;

// One stored sensor, laid out as a record of `version` holds it.
void WriteStoredSensor(File& file, uint32 version, const Sensor& sensor, uint8 storedFlags)
{
    // The flags byte is passed apart from the sensor because it must not matter to the loader:
    // stored as 0 or as 1, the sensor comes back active.
    file << storedFlags << sensor.iID << sensor.iKind << sensor.iShape << sensor.oCenterOrMin << sensor.oMax << sensor.fRadius;
    if (version <= 15)
        file << String("legacy");
    // Version 12 meets this condition and the one above, so it carries two texts. A loader that
    // skipped just one would take the second for part of the next sensor.
    if (version == 12)
        file << String("older legacy");
    // Below 50 the filter bits are left out, and the loader has to supply 1 for both.
    if (version >= 50)
        file << sensor.iCategoryBits << sensor.iMaskBits;
}

class ObjectSensorAttributesTest : public ObjectRecordTest
{
protected:
    // A record of `version` whose sensor section holds the sensors, each stored with flags 0 or 1.
    static std::string SensorRecord(uint32 version, const std::vector<Sensor>& sensors, uint32 count)
    {
        File content;
        content.OpenInMemory(true);
        // The count is a parameter of its own, so a test can claim more sensors than the section
        // holds.
        content << count;
        for (uint32 i = 0; i < sensors.size(); ++i)
            WriteStoredSensor(content, version, sensors[i], uint8(i & 1));
        ObjectRecordDescription record;
        record.iVersion = uint8(version);
        // Before version 8 the record names one kind by number: 7 is the sensor.
        record.iTypeFlags = version < ObjectRecord::kVersionTypeBits ? 7 : Object::kTypeSensor;
        record.iID = 9;
        record.AddAttributeSection(Object::kTypeSensor, content.GetData(), content.GetDataSize());
        return WriteRecord(record);
    }

    ObjectSensorAttributes* NewSensorObject(Object*& object)
    {
        object = New(Object::kTypeSensor);
        return object->GetSensorAttributes();
    }

    // Leaves the flags and the kind as a new Sensor has them. The first vector is a sphere's
    // centre or a box's lowest corner, depending on the shape.
    static Sensor Row(uint8 id, uint8 shape, const Vector3& a, const Vector3& b, float radius, uint16 category, uint16 mask)
    {
        Sensor sensor;
        sensor.iID = id;
        sensor.iShape = shape;
        sensor.oCenterOrMin = a;
        sensor.oMax = b;
        sensor.fRadius = radius;
        sensor.iCategoryBits = category;
        sensor.iMaskBits = mask;
        return sensor;
    }

    // Category and mask come in apart from the expected row, because records below version 50 do
    // not hold them. The loaded sensor must be active whatever the expected one says: the round
    // trip passes an inactive sensor as the expected one.
    static void ExpectRow(const Sensor& actual, const Sensor& expected, uint16 category, uint16 mask)
    {
        EXPECT_TRUE(actual.IsActive());
        EXPECT_EQ(actual.iID, expected.iID);
        EXPECT_EQ(actual.iKind, expected.iKind);
        EXPECT_EQ(actual.iShape, expected.iShape);
        EXPECT_EQ(actual.oCenterOrMin, expected.oCenterOrMin);
        EXPECT_EQ(actual.oMax, expected.oMax);
        EXPECT_EQ(actual.fRadius, expected.fRadius);
        EXPECT_EQ(actual.iCategoryBits, category);
        EXPECT_EQ(actual.iMaskBits, mask);
    }
};

TEST_F(ObjectSensorAttributesTest, ANewSensorIsAnActiveUnitSphereOfTheDefaultKind)
{
    Object* object = nullptr;
    ObjectSensorAttributes* sensors = NewSensorObject(object);
    EXPECT_FALSE(sensors->HasActiveSensor());
    // Not an index a list can give, so the 0 below must come from the call.
    int32 index = -2;
    ASSERT_TRUE(sensors->AddSensor(index));
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(sensors->HasActiveSensor());
    const Sensor& sensor = sensors->GetSensorAt(0);
    EXPECT_EQ(sensor.iFlags, ObjectSensorAttributes::kSensorFlagActive);
    EXPECT_EQ(sensor.iID, 0);
    EXPECT_EQ(sensor.iKind, ObjectSensorAttributes::kSensorKindDefault);
    EXPECT_EQ(sensor.iShape, ObjectSensorAttributes::kShapeSphere);
    EXPECT_EQ(sensor.iCategoryBits, 1);
    EXPECT_EQ(sensor.iMaskBits, 1);
    EXPECT_EQ(sensor.fRadius, 1.0f);
    EXPECT_TRUE(sensor.oCenterOrMin.IsZero() && sensor.oMax.IsZero());
}

TEST_F(ObjectSensorAttributesTest, TheAttributesFlagFollowsTheActiveSensors)
{
    Object* object = nullptr;
    ObjectSensorAttributes* sensors = NewSensorObject(object);
    int32 index;
    sensors->AddSensor(index);
    sensors->SetSensorActiveAt(0, false);
    EXPECT_FALSE(sensors->HasActiveSensor()) << "the only active sensor went";
    sensors->SetSensorActiveAt(0, true);
    // The new sensor starts active, so two are active until the next line switches this one off. A
    // flag that just repeated the last change would then be wrong.
    sensors->AddSensor(index);
    sensors->SetSensorActiveAt(1, false);
    EXPECT_TRUE(sensors->HasActiveSensor()) << "the other one is still active";
    sensors->SetSensorActiveAt(0, false);
    EXPECT_FALSE(sensors->HasActiveSensor());
}

TEST_F(ObjectSensorAttributesTest, SensorSectionsOfEveryVersionLoadThroughTheirGates)
{
    // The id 200 and the bits 0x8001 and 0xFFFF have their top bit set, so reading them as signed
    // or too narrow would show.
    const std::vector<Sensor> rows = {Row(4, ObjectSensorAttributes::kShapeSphere, Vector3(1, 2, 3), Vector3(0, 0, 0), 2.5f, 6, 0x30),
                                      Row(200, ObjectSensorAttributes::kShapeBox, Vector3(-1, -2, -3), Vector3(4, 5, 6), 1.0f, 0x8001, 0xFFFF)};
    struct Case
    {
        uint32 iVersion;
        bool bFilterBits;
    };
    // Around each gate: the legacy texts up to 15 (two in 12), the filter bits from 50.
    for (const Case& test : {Case{52, true}, Case{50, true}, Case{49, false}, Case{16, false}, Case{15, false}, Case{13, false}, Case{12, false},
                             Case{11, false}, Case{7, false}})
    {
        SCOPED_TRACE(test.iVersion);
        Object* object = Reload(SensorRecord(test.iVersion, rows, uint32(rows.size())));
        ASSERT_NE(object, nullptr);
        // Holds for version 7 too, where the type is stored as the number 7 and has to be turned
        // into the sensor's bit. Taken as bits, 7 would be three flags.
        EXPECT_EQ(object->GetTypeFlags(), Object::kTypeSensor);
        const ObjectSensorAttributes* sensors = object->GetSensorAttributes();
        ASSERT_NE(sensors, nullptr);
        EXPECT_TRUE(sensors->HasActiveSensor());
        ASSERT_EQ(sensors->GetSensorCount(), 2u);
        // Two sensors stand one after the other, so a gate that skipped too little or too much in
        // the first would spoil the second.
        for (uint32 i = 0; i < 2; ++i)
            ExpectRow(sensors->GetSensorAt(i), rows[i], test.bFilterBits ? rows[i].iCategoryBits : 1, test.bFilterBits ? rows[i].iMaskBits : 1);
    }
}

TEST_F(ObjectSensorAttributesTest, TheCurrentRecordRoundTripsAndInactiveSensorsComeBackActive)
{
    Object* object = nullptr;
    ObjectSensorAttributes* sensors = NewSensorObject(object);
    int32 index;
    sensors->AddSensor(index);
    sensors->AddSensor(index);
    // Replaces the whole sensor, flags included, so it has to come before the sensor is switched
    // off below.
    sensors->GetSensorAt(0) = Row(7, ObjectSensorAttributes::kShapeBox, Vector3(-1, 0, 0), Vector3(1, 2, 3), 0.5f, 0x12, 0x34);
    sensors->SetSensorSphereAt(1, Sphere(Vector3(0, 5, 0), 3.0f));
    sensors->SetSensorIDAt(1, 255);
    sensors->SetSensorActiveAt(0, false);

    const std::string bytes = SaveRecord(object);
    Object* copy = Reload(bytes);
    const ObjectSensorAttributes* loaded = copy->GetSensorAttributes();
    ASSERT_EQ(loaded->GetSensorCount(), 2u);
    ExpectRow(loaded->GetSensorAt(0), sensors->GetSensorAt(0), 0x12, 0x34);
    // Sensor 1 kept the filter bits that AddSensor gave it, 1 and 1.
    ExpectRow(loaded->GetSensorAt(1), sensors->GetSensorAt(1), 1, 1);
    EXPECT_EQ(SaveRecord(copy), bytes) << "the flags byte is written as 0 whatever the sensor's state";

    // An empty list loads as no sensor and no active flag.
    sensors->RemoveAllSensors();
    const ObjectSensorAttributes* none = Reload(SaveRecord(object))->GetSensorAttributes();
    EXPECT_EQ(none->GetSensorCount(), 0u);
    EXPECT_FALSE(none->HasActiveSensor());
}

// A count read from the data must fit in the section before anything is made for it.
TEST_F(ObjectSensorAttributesTest, ACountTheSectionCannotHoldIsRefused)
{
    const std::vector<Sensor> rows = {Row(1, ObjectSensorAttributes::kShapeSphere, Vector3(0, 0, 0), Vector3(0, 0, 0), 1.0f, 1, 1)};
    // 2 is one more than the data holds. The two vectors of a stored sensor alone take 24 bytes,
    // so 0x10000000 sensors need more than 2^32 bytes: a size worked out in 32 bits would wrap and
    // could seem to fit.
    for (uint32 count : {2u, 0x10000000u, 0xFFFFFFFFu})
    {
        SCOPED_TRACE(count);
        LogRecorder log;
        // Taken before the load, so that a list made under this tag for the claimed count would
        // raise the number.
        const uint32 allocations = Memory::GetTagAllocationCount(kMemoryTagNone);
        Object* object = Reload(SensorRecord(52, rows, count));
        // The first sensor is complete in the data, yet it is not kept: a bad count leaves the
        // list empty, while the object itself still loads.
        EXPECT_EQ(object->GetSensorAttributes()->GetSensorCount(), 0u);
        EXPECT_LE(Memory::GetTagAllocationCount(kMemoryTagNone), allocations);
        EXPECT_EQ(LogRecorder::CountBeginningWith("Sensor section holds"), 1u);
    }
}

TEST_F(ObjectSensorAttributesTest, AnEmptySectionLoadsNoSensorAndNoComplaint)
{
    ObjectRecordDescription record;
    // Two types are set and no section is added for either. The object still gets both, and the
    // lack of data is not logged.
    record.iTypeFlags = Object::kTypeSensor | Object::kTypeCollider;
    LogRecorder log;
    Object* object = Reload(WriteRecord(record));
    EXPECT_EQ(object->GetTypeFlags(), Object::kTypeSensor | Object::kTypeCollider);
    EXPECT_EQ(object->GetSensorAttributes()->GetSensorCount(), 0u);
    EXPECT_FALSE(object->GetSensorAttributes()->HasActiveSensor());
    EXPECT_TRUE(LogRecorder::Lines().empty());
}

TEST_F(ObjectSensorAttributesTest, WorldSpheresAndBoxesFollowTheObjectsScaleTurnAndPlace)
{
    Object* object = nullptr;
    ObjectSensorAttributes* sensors = NewSensorObject(object);
    int32 index;
    sensors->AddSensor(index);
    sensors->SetSensorSphereAt(0, Sphere(Vector3(1, 0, 0), 2.0f));
    sensors->AddSensor(index);
    sensors->SetSensorShapeAt(1, ObjectSensorAttributes::kShapeBox);
    sensors->SetSensorBoxAt(1, Box(Vector3(-1, -1, -1), Vector3(1, 1, 1)));
    Quaternion turn;
    // Row vectors turn the other way round the axis: +x goes to +y.
    turn.SetAxisAngle(Vector3(0, 0, 1), -std::numbers::pi_v<float> / 2.0f);
    object->GetTransform().SetRotation(turn, kParentSpace);
    object->GetTransform().SetScale(Vector3(2, 2, 2));
    Place(object, Vector3(10, 0, 0));

    const Sphere world = sensors->GetSensorWorldSphereAt(0);
    // The centre (1, 0, 0) is scaled to (2, 0, 0), turned to (0, 2, 0) and moved to (10, 2, 0).
    // The radius 2 times the scale 2 is 4.
    ExpectNear(world.oCenter, Vector3(10, 2, 0));
    EXPECT_FLOAT_EQ(world.fRadius, 4.0f);
    // This getter gives the box scaled, from -2 to 2, but not moved to x = 10. The quarter turn
    // cannot be seen on a cube.
    ExpectBox(sensors->GetSensorBoxAt(1), Vector3(-2, -2, -2), Vector3(2, 2, 2));
    // The plain sphere getter, unlike the box getter, gives the size as it was set, without the
    // scale.
    EXPECT_EQ(sensors->GetSensorSphereAt(0).fRadius, 2.0f);

    // The radius takes the mean of the three scale factors.
    object->GetTransform().SetScale(Vector3(1, 2, 6));
    // (1 + 2 + 6) / 3 = 3, times the radius 2 is 6. The equal factors used before could not tell
    // the mean from the largest or the first factor.
    EXPECT_FLOAT_EQ(sensors->GetSensorWorldSphereAt(0).fRadius, 6.0f);
}

TEST_F(ObjectSensorAttributesTest, ABoxTurnedByFortyFiveDegreesIsEnclosedByTheWorldBox)
{
    Object* object = nullptr;
    ObjectSensorAttributes* sensors = NewSensorObject(object);
    int32 index;
    sensors->AddSensor(index);
    sensors->SetSensorShapeAt(0, ObjectSensorAttributes::kShapeBox);
    sensors->SetSensorBoxAt(0, Box(Vector3(-1, -1, -1), Vector3(1, 1, 1)));
    Quaternion turn;
    turn.SetAxisAngle(Vector3(0, 0, 1), std::numbers::pi_v<float> / 4.0f);
    object->GetTransform().SetRotation(turn, kParentSpace);
    object->GetTransform().SetScale(Vector3(2, 2, 2));
    Place(object, Vector3(0, 0, 5));
    // The scaled box has half size 2. Turned by 45 degrees about z, its corners reach 2 * sqrt(2),
    // about 2.83, along x and y, while z keeps 5 - 2 = 3 to 5 + 2 = 7.
    const float reach = 2.0f * std::numbers::sqrt2_v<float>;
    ExpectBox(object->GetWorldBox(), Vector3(-reach, -reach, 3), Vector3(reach, reach, 7), 1e-4f);

    // Shapes other than spheres and boxes take no room: the object falls back on its own cube.
    sensors->SetSensorShapeAt(0, 3);
    object->UpdateBoundingVolumes();
    // The cube reaches 5 each way from the object's position (0, 0, 5), and the scale of 2 does
    // not widen it.
    ExpectBox(object->GetWorldBox(), Vector3(-5, -5, 0), Vector3(5, 5, 10));
}

TEST_F(ObjectSensorAttributesTest, CopiesTakeEveryFieldAndAMatrixCarriesTheWholeBox)
{
    Object* source = nullptr;
    ObjectSensorAttributes* from = NewSensorObject(source);
    int32 index;
    from->AddSensor(index);
    from->AddSensor(index);
    from->GetSensorAt(0) = Row(3, ObjectSensorAttributes::kShapeBox, Vector3(0, 0, 0), Vector3(1, 2, 3), 0.25f, 0x10, 0x20);
    from->GetSensorAt(1) = Row(5, ObjectSensorAttributes::kShapeSphere, Vector3(1, 1, 1), Vector3(0, 0, 0), 2.0f, 2, 4);
    from->SetSensorActiveAt(1, false);

    Object* target = nullptr;
    ObjectSensorAttributes* to = NewSensorObject(target);
    // Three refusals: an index past the end, an object made without the sensor type, and no
    // object. None of them may leave a sensor behind.
    EXPECT_FALSE(to->CopySensorFrom(source, 2, nullptr));
    EXPECT_FALSE(to->CopySensorFrom(New(), 0, nullptr));
    EXPECT_FALSE(to->CopySensorFrom(nullptr, 0, nullptr));
    EXPECT_EQ(to->GetSensorCount(), 0u);

    ASSERT_TRUE(to->CopySensorFrom(source, 0, nullptr));
    ExpectRow(to->GetSensorAt(0), from->GetSensorAt(0), 0x10, 0x20);
    Matrix44 move;
    // With row vectors, x goes to (0, 1, 0), y to (-1, 0, 0) and the last row is added, so (x, y,
    // z) becomes (10 - y, 20 + x, 30 + z).
    move.SetRows(Vector3(0, 1, 0), Vector3(-1, 0, 0), Vector3(0, 0, 1), Vector3(10, 20, 30));
    ASSERT_TRUE(to->CopySensorFrom(source, 0, &move));
    // The corner (0, 0, 0) goes to (10, 20, 30) and (1, 2, 3) to (8, 21, 33). In x the two have
    // changed places, so lowest and highest must be sorted out again after the transform.
    ExpectBox(Box(to->GetSensorAt(1).oCenterOrMin, to->GetSensorAt(1).oMax), Vector3(8, 20, 30), Vector3(10, 21, 33));
    ASSERT_TRUE(to->CopySensorFrom(source, 1, &move));
    // A sphere's centre is moved as a point: (1, 1, 1) gives (10 - 1, 20 + 1, 30 + 1).
    EXPECT_EQ(to->GetSensorAt(2).oCenterOrMin, Vector3(9, 21, 31));
    // A copied sensor stays inactive, unlike one that went through a record. The two copied before
    // it hold the summary flag up.
    EXPECT_FALSE(to->GetSensorAt(2).IsActive());
    EXPECT_TRUE(to->HasActiveSensor());

    // The object copy takes the whole list in place of its own.
    Object* clone = New(Object::kTypeSensor);
    clone->Copy(source, false);
    const ObjectSensorAttributes* cloned = clone->GetSensorAttributes();
    ASSERT_EQ(cloned->GetSensorCount(), 2u);
    EXPECT_EQ(cloned->GetSensorAt(1).iFlags, 0);
    EXPECT_EQ(cloned->GetSensorAt(0).oMax, Vector3(1, 2, 3));
    EXPECT_TRUE(cloned->HasActiveSensor());
}

TEST_F(ObjectSensorAttributesTest, ShapeAndSizeChangesMakeTheObjectRecomputeItsBounds)
{
    Object* object = nullptr;
    ObjectSensorAttributes* sensors = NewSensorObject(object);
    int32 index;
    sensors->AddSensor(index);
    // Clears any mark left by the set-up, so the first pass below starts with bounds that are up
    // to date.
    object->UpdateBoundingVolumes();
    // The calls run in this order on one sensor. The removal must stay last, because the others
    // address index 0.
    const std::vector<std::function<void()>> changes = {
        [&] { sensors->SetSensorSphereAt(0, Sphere(Vector3(0, 0, 0), 3.0f)); },
        [&] { sensors->SetSensorBoxAt(0, Box(Vector3(0, 0, 0), Vector3(1, 1, 1))); },
        [&] { sensors->SetSensorShapeAt(0, ObjectSensorAttributes::kShapeBox); },
        [&] { sensors->RemoveSensorAt(0); },
    };
    for (const auto& change : changes)
    {
        // Holds on later passes because UpdateBoundingVolumes at the end of the pass before has
        // cleared the flag.
        ASSERT_FALSE(object->GetRuntimeFlags() & Object::kRuntimeBoundsOutOfDate);
        change();
        EXPECT_TRUE(object->GetRuntimeFlags() & Object::kRuntimeBoundsOutOfDate);
        object->UpdateBoundingVolumes();
    }
    // With its one sensor removed, the object is back to its default cube.
    ExpectBox(object->GetWorldBox(), Vector3(-5, -5, -5), Vector3(5, 5, 5));
}
}
}
