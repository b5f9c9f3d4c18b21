/*
 * Checks that the body options give an object record a physics body that loads as if DYNController
 * had been set up by direct calls. Accepted options go through WriteRecord and Reload, and Saved
 * compares the loaded controller with one built by hand; refused options are checked by the reason
 * in ToolArguments::GetRefusal. A record has one body, which a later --body or --body-composite
 * replaces. Geometries and settings change the body that is there, so they have to follow the
 * option that makes it.
 */
#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "Tests/Support/ObjectRecordTestSupport.h"
#include "Tools/Common/ToolArguments.h"
#include "Tools/Object/ObjectBodyOptions.h"
#include "Tools/Object/ObjectRecordOptions.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Quorin::EngineCore::Testing
{
namespace
{
using Tools::ObjectBodyOptions;
using Tools::ObjectRecordDescription;

using ObjectBodyOptionsTest = ObjectRecordTest;

// What a controller saves, without the section's size.
std::string Saved(DYNController& body)
{
    File file;
    file.OpenInMemory(true);
    // An expectation rather than an assertion, because the test library's ASSERT macros return
    // without a value and cannot stand in a function that returns a string.
    EXPECT_TRUE(body.Save(file));
    // The first four bytes are the section's size. The length is passed along because the data may
    // hold zero bytes, which would end a string built from the pointer alone.
    return std::string(reinterpret_cast<const char*>(file.GetData()) + 4, file.GetDataSize() - 4);
}

// A composite body and its geometries load as the engine's controller made them.
TEST_F(ObjectBodyOptionsTest, ACompositeBodyLoadsWithItsGeometries)
{
    ObjectRecordDescription record;
    // Mass 12, then the state bits 0x2E.
    ASSERT_TRUE(ObjectBodyOptions::Apply("--body-composite", "12:0x2E", record));
    // Each geometry reads kind, three size values and an optional offset. Kind 1 is a sphere that
    // uses only the first value as its radius, 2 a box, and 3 a capsule whose third value is its
    // axis.
    for (const char* geometry : {"1:0.5,0,0:0,1,0", "2:1,2,3:1,0,0", "3:0.25,1,2"})
        ASSERT_TRUE(ObjectBodyOptions::Apply("--body-geometry", geometry, record)) << geometry;
    Object* object = Reload(WriteRecord(record));
    ASSERT_NE(object->GetDYNController(), nullptr);
    DYNController& loaded = *object->GetDYNController();
    EXPECT_EQ(loaded.GetShapeKind(), DYNController::kShapeComposite);
    EXPECT_EQ(loaded.GetCompositeGeometryCount(), 3u);
    EXPECT_EQ(loaded.GetMass(), 12.0f);
    EXPECT_EQ(loaded.GetState(), 0x2E);

    DYNController expected(nullptr);
    ASSERT_TRUE(expected.CreateSphereBody(1.0f));
    // The sphere body made just before does not count as a geometry: the loaded body has three,
    // and the two saves have to match.
    ASSERT_TRUE(expected.CreateCompositeBody());
    ASSERT_TRUE(expected.AddCompositeBodySphereGeometry(0.5f, Vector3(0.0f, 1.0f, 0.0f)));
    ASSERT_TRUE(expected.AddCompositeBodyBoxGeometry(Vector3(1.0f, 2.0f, 3.0f), Vector3(1.0f, 0.0f, 0.0f)));
    // The capsule's option text has no offset, which has to mean the zero vector.
    ASSERT_TRUE(expected.AddCompositeBodyCapsuleGeometry(0.25f, 1.0f, 2, Vector3()));
    expected.SetMass(12.0f);
    expected.EnableDynamics(true);
    expected.EnableCollisions(true);
    // The state 0x2E was given as a number to the record, while here it has to result from the
    // calls above, so the comparison also ties the bits to what those calls set.
    EXPECT_EQ(Saved(loaded), Saved(expected));
}

// An object has one body: the one given last, whatever option gave it, and the settings after it
// change that one.
TEST_F(ObjectBodyOptionsTest, TheBodyGivenLastIsTheObjectsOne)
{
    using Options = std::vector<std::pair<const char*, const char*>>;
    const struct
    {
        const char* pName;
        Options aGiven;
        // The shorter list that has to write the same record, without the options whose body was
        // replaced.
        Options aExpected;
    } cases[] = {
        {"two bodies", {{"--body", "1:0.5,0,0:1"}, {"--body", "2:1,1,1:3"}, {"--body-setting", "kinematic=on"}},
         {{"--body", "2:1,1,1:3"}, {"--body-setting", "kinematic=on"}}},
        {"a body after a composite", {{"--body-composite", "1"}, {"--body-geometry", "1:0.5,0,0"}, {"--body", "1:0.5,0,0:2"}}, {{"--body", "1:0.5,0,0:2"}}},
        {"a composite after a body", {{"--body", "1:0.5,0,0:2"}, {"--body-composite", "1"}, {"--body-geometry", "1:0.5,0,0"}},
         {{"--body-composite", "1"}, {"--body-geometry", "1:0.5,0,0"}}},
    };
    // Builds a record from a list of options. Handles decides which of the two classes takes an
    // option, so a list can mix --body with the options of ObjectBodyOptions.
    const auto make = [](const Options& options) {
        ObjectRecordDescription record;
        for (const auto& [option, value] : options)
            EXPECT_TRUE(Tools::ObjectBodyOptions::Handles(option) ? ObjectBodyOptions::Apply(option, value, record)
                                                                  : Tools::ObjectRecordOptions::Apply(option, value, record))
                << option << " " << value << ": " << Tools::ToolArguments::GetRefusal();
        return record;
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.pName);
        const std::string given = WriteRecord(make(test.aGiven));
        // Equal bytes mean that nothing of the replaced body is left, neither its mass nor its
        // geometries.
        EXPECT_EQ(given, WriteRecord(make(test.aExpected)));
        // Two records that had both lost their body would be equal too, so the body has to be
        // there after loading.
        ASSERT_NE(Reload(given)->GetDYNController(), nullptr);
    }
    // Both lists of the first case hold kinematic=on, so their comparison would not notice if the
    // setting were dropped from both; the loaded body shows that it arrived.
    EXPECT_TRUE(Reload(WriteRecord(make(cases[0].aGiven)))->GetDYNController()->IsStateSet(DYNController::kStateKinematic));
}

// A composite body is complete with a geometry: without one the engine would build none.
TEST_F(ObjectBodyOptionsTest, ACompositeBodyOfNoGeometryIsIncomplete)
{
    ObjectRecordDescription record;
    // Apply accepts the composite body while it is still empty, since its geometries can only come
    // after it. Whether one came is left to CheckComplete.
    ASSERT_TRUE(ObjectBodyOptions::Apply("--body-composite", "1", record));
    EXPECT_FALSE(ObjectBodyOptions::CheckComplete(record));
    ASSERT_TRUE(ObjectBodyOptions::Apply("--body-geometry", "2:1,1,1", record));
    EXPECT_TRUE(ObjectBodyOptions::CheckComplete(record));
    // A record without a body lacks nothing.
    ObjectRecordDescription bodiless;
    EXPECT_TRUE(ObjectBodyOptions::CheckComplete(bodiless));
}

// Each setting loads as a script setting it through the controller leaves the body.
TEST_F(ObjectBodyOptionsTest, EachSettingLoadsAsTheControllerTakesIt)
{
    const struct
    {
        const char* pSetting;
        // Makes the same change by calls on the controller, for the body the loaded one is
        // compared with.
        std::function<void(DYNController&)> fnSet;
    } cases[] = {
        {"friction=0.25", [](DYNController& body) { body.SetFriction(0.25f); }},
        {"softness=0.125", [](DYNController& body) { body.SetSoftness(0.125f); }},
        {"bounce=0.75", [](DYNController& body) { body.SetBounce(0.75f); }},
        {"bounce-threshold=2", [](DYNController& body) { body.SetBounceThreshold(2.0f); }},
        {"speed-limit=0", [](DYNController& body) { body.SetLinearSpeedLimit(0.0f); }},
        {"linear-damping=0.5,0.25,0", [](DYNController& body) { body.SetLinearDamping(Vector3(0.5f, 0.25f, 0.0f)); }},
        {"angular-damping=1,2,3", [](DYNController& body) { body.SetAngularDamping(Vector3(1.0f, 2.0f, 3.0f)); }},
        {"offset=0,-0.5,2", [](DYNController& body) { body.SetOffset(Vector3(0.0f, -0.5f, 2.0f)); }},
        {"kinematic=on", [](DYNController& body) { body.SetKinematic(true); }},
        {"auto-idle=0.1,0.2,3", [](DYNController& body)
         {
             // The three values of auto-idle are the linear threshold, the angular threshold and
             // the time, in that order.
             body.SetAutoIdleLinearThreshold(0.1f);
             body.SetAutoIdleAngularThreshold(0.2f);
             body.SetAutoIdleTime(3.0f);
         }},
        {"guard-box=-10,-5,-10/10,50,10", [](DYNController& body) { body.SetGuardBox(Vector3(-10.0f, -5.0f, -10.0f), Vector3(10.0f, 50.0f, 10.0f)); }},
        {"category=0x8001", [](DYNController& body)
         {
             // 0x8001 is bits 0 and 15, the lowest and highest of the sixteen. A new body has no
             // other category bit set, so these two calls are enough, just as clearing bit 0 is
             // enough for mask=0 below.
             body.SetCollisionCategoryBit(0, true);
             body.SetCollisionCategoryBit(15, true);
         }},
        {"mask=0", [](DYNController& body) { body.SetCollisionMaskBit(0, false); }},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.pSetting);
        ObjectRecordDescription record;
        // A sphere of radius 0.5 and mass 2. The state 0x28 has to be the one CreateSphereBody
        // leaves, since the expected controller below gets no state of its own.
        ASSERT_TRUE(record.AddBody(DYNController::kShapeSphere, Vector3(0.5f, 0.0f, 0.0f), 2.0f, 0x28));
        ASSERT_TRUE(ObjectBodyOptions::Apply("--body-setting", test.pSetting, record)) << Tools::ToolArguments::GetRefusal();
        Object* object = Reload(WriteRecord(record));
        ASSERT_NE(object->GetDYNController(), nullptr);
        DYNController expected(nullptr);
        ASSERT_TRUE(expected.CreateSphereBody(0.5f));
        expected.SetMass(2.0f);
        test.fnSet(expected);
        // The whole save is compared, so a setting that also changed something else in the body
        // would fail here.
        EXPECT_EQ(Saved(*object->GetDYNController()), Saved(expected));
    }
}

// What the controller would not keep as given, or the record cannot hold, is refused with why.
TEST_F(ObjectBodyOptionsTest, RefusesWhatTheControllerWouldNotKeep)
{
    const struct
    {
        const char* pOption;
        const char* pValue;
        // The version rows use the last one that cannot hold the setting: 49 for the collision
        // bits, 30 for any body setting.
        uint32 iVersion;
        // Some reasons follow from the numbers: the box 1,0,0/0,1,1 is empty because its lowest x,
        // 1, is above its highest, 0, and 0x10000 is 65536, one more than sixteen bits hold.
        const char* pReason;
    } cases[] = {
        {"--body-setting", "friction=-0.5", 52, "'-0.5' is below 0"},
        {"--body-setting", "linear-damping=1,-1,0", 52, "has a value below 0"},
        {"--body-setting", "guard-box=1,0,0/0,1,1", 52, "the box is empty"},
        {"--body-setting", "guard-box=2e8,0,0/3e8,1,1", 52, "the box is too far out"},
        {"--body-setting", "offset=0,1e9,0", 52, "the offset lies outside the world"},
        {"--body-setting", "category=0x10000", 52, "is not a whole number from 0 to 65535"},
        {"--body-setting", "mask=1", 49, "records before version 50 keep no collision bits"},
        {"--body-setting", "friction=1", 30, "records before version 31 keep no body settings"},
        {"--body-setting", "spin=1", 52, "'spin' is none of"},
        {"--body-setting", "kinematic=yes", 52, "'yes' is none of: off, on"},
        {"--body-setting", "auto-idle=0.1,-1,2", 52, "'0.1,-1,2' has a value below 0"},
        {"--body-setting", "auto-idle=0,0,-0.5", 52, "'0,0,-0.5' has a value below 0"},
        {"--body-geometry", "1:1,0,0", 52, "the object's body is not composite"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.pValue);
        ObjectRecordDescription record;
        record.iVersion = test.iVersion;
        // The settings need a body to reach their own checks, and because this one is a plain
        // sphere, --body-geometry is refused.
        ASSERT_TRUE(record.AddBody(DYNController::kShapeSphere, Vector3(0.5f, 0.0f, 0.0f), 2.0f, 0x28));
        const std::string before = WriteRecord(record);
        Tools::ToolArguments::ClearRefusal();
        EXPECT_FALSE(ObjectBodyOptions::Apply(test.pOption, test.pValue, record));
        EXPECT_NE(Tools::ToolArguments::GetRefusal().find(test.pReason), std::string::npos) << Tools::ToolArguments::GetRefusal();
        // A refused option leaves the record as it was, even where a part of its value was fine,
        // like the 0.1 in 0.1,-1,2.
        EXPECT_EQ(WriteRecord(record), before);
    }
    // These are tried on a composite body, so that the refusal concerns the geometry itself: an
    // unknown kind, a negative size, a capsule axis beyond 2, and an offset too far out.
    const struct
    {
        const char* pValue;
        const char* pReason;
    } geometries[] = {{"4:1,1,1", "is not a whole number from 1 to 3"},
                      {"2:1,-1,1", "has a value below 0"},
                      {"3:1,1,3", "not a geometry the engine takes: capsule axis not 0, 1 or 2"},
                      {"1:1,0,0:0,0,2e8", "not a geometry the engine takes: offset out of the world"}};
    for (const auto& test : geometries)
    {
        SCOPED_TRACE(test.pValue);
        ObjectRecordDescription record;
        ASSERT_TRUE(ObjectBodyOptions::Apply("--body-composite", "1", record));
        Tools::ToolArguments::ClearRefusal();
        EXPECT_FALSE(ObjectBodyOptions::Apply("--body-geometry", test.pValue, record));
        EXPECT_NE(Tools::ToolArguments::GetRefusal().find(test.pReason), std::string::npos) << Tools::ToolArguments::GetRefusal();
    }
    ObjectRecordDescription bodiless;
    // The setting itself is valid, as an earlier test shows for other friction values, so only the
    // absent body can be the reason.
    EXPECT_FALSE(ObjectBodyOptions::Apply("--body-setting", "friction=1", bodiless));
    EXPECT_NE(Tools::ToolArguments::GetRefusal().find("the object has no body yet"), std::string::npos);
}
}
}
