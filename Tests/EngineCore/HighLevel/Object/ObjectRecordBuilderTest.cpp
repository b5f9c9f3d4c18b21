/*
 * Drives the record builder with lists of option and value pairs, as a command line would give
 * them, and checks either the object the engine loads or the refusal. Build feeds a list to the
 * builder and stops at the first option it refuses. Complete, where a test calls it, judges the
 * finished tree, so an option refused at once can be told from a record refused as a whole.
 * Accepted records pass through WriteRecord and LoadRecord, and the loaded object is compared with
 * what was asked for.
 */
#include "EngineCore/HighLevel/Object/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectOccluderAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectSfxAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectShapeAttributes.h"
#include "Tests/Support/ObjectRecordTestSupport.h"
#include "Tools/Common/ToolArguments.h"
#include "Tools/Object/ObjectRecordBuilder.h"

#include <string>
#include <utility>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::ObjectRecordTest;
using Tools::ObjectRecordBuilder;
using Tools::ObjectRecordDescription;
using Tools::ToolArguments;
using Options = std::vector<std::pair<std::string, std::string>>;

// What the tools write for a tree of records is read back whole by the engine, or refused before it is
// written.
class ObjectRecordBuilderTest : public ObjectRecordTest
{
protected:
    // The options in order on a root record; false at the first one refused.
    static bool Build(ObjectRecordDescription& root, const Options& options)
    {
        ObjectRecordBuilder builder;
        for (const auto& [option, value] : options)
        {
            // A version that comes first goes to the builder while it has no record, since it
            // decides what later options may store. Once the root is started, the same option
            // takes the ordinary path below, where the builder can refuse it.
            if (option == "--record-version" && !builder.HasCurrent())
            {
                if (!builder.Apply(option, value))
                    return false;
                continue;
            }
            if (!builder.HasCurrent())
                builder.Start(root);
            if (!builder.Apply(option, value))
                return false;
        }
        // A list that is empty or holds only a version has not started the root inside the loop,
        // so it is started here.
        if (!builder.HasCurrent())
            builder.Start(root);
        return true;
    }
};

TEST_F(ObjectRecordBuilderTest, TypeBitsAloneReadBackAsTheirKindsEmptyForm)
{
    // 0x78 is 0x40 + 0x20 + 0x10 + 0x08: four type bits with no option that describes their
    // content. Each of the four attribute blocks must exist after loading and be empty, in old and
    // new record versions alike.
    for (const char* version : {"52", "25", "24", "20"})
    {
        SCOPED_TRACE(version);
        ObjectRecordDescription record;
        ASSERT_TRUE(Build(record, {{"--record-version", version}, {"--type", "0x78"}}));
        ASSERT_TRUE(ObjectRecordBuilder::Complete(record));
        Object* object = nullptr;
        ASSERT_TRUE(LoadRecord(WriteRecord(record), object));
        ASSERT_NE(object->GetShapeAttributes(), nullptr);
        EXPECT_EQ(object->GetShapeAttributes()->GetMeshInstance(), nullptr);
        ASSERT_NE(object->GetSfxAttributes(), nullptr);
        EXPECT_EQ(object->GetSfxAttributes()->GetParticleSystemCount(), 0u);
        EXPECT_EQ(object->GetSfxAttributes()->GetPolygonTrailCount(), 0u);
        ASSERT_NE(object->GetOccluderAttributes(), nullptr);
        EXPECT_EQ(object->GetOccluderAttributes()->GetTriangleCount(), 0u);
        ASSERT_NE(object->GetSensorAttributes(), nullptr);
        EXPECT_EQ(object->GetSensorAttributes()->GetSensorCount(), 0u);
    }
}

TEST_F(ObjectRecordBuilderTest, BitsWithoutContentAndContentWithoutBitsAreRefused)
{
    const Options cases[] = {
        {{"--type", "4"}},
        {{"--type", "0x100"}},
        {{"--type", "0x200"}},
        {{"--light", "1:FFFFFFFF"}, {"--type", "0"}},
        {{"--child", "2"}, {"--up", "1"}, {"--type", "0"}},
        {{"--state", "0x41"}},
        {{"--ai-model", "Guard"}, {"--state", "1"}},
        {{"--child", "2"}, {"--type", "1"}},
    };
    for (const Options& options : cases)
    {
        SCOPED_TRACE(options.back().first + " " + options.back().second);
        ObjectRecordDescription record;
        // Each option is acceptable when it is applied, so Build succeeds; the mismatch between
        // bits and content shows only when Complete looks at the whole record.
        ASSERT_TRUE(Build(record, options));
        EXPECT_FALSE(ObjectRecordBuilder::Complete(record));
    }
}

TEST_F(ObjectRecordBuilderTest, AChildMakesItsParentAGroup)
{
    for (const char* version : {"52", "7"})
    {
        SCOPED_TRACE(version);
        ObjectRecordDescription record;
        ASSERT_TRUE(Build(record, {{"--record-version", version}, {"--id", "1"}, {"--child", "2"}}));
        ASSERT_TRUE(ObjectRecordBuilder::Complete(record));
        Object* object = nullptr;
        ASSERT_TRUE(LoadRecord(WriteRecord(record), object));
        ASSERT_NE(object->GetGroupAttributes(), nullptr);
        ASSERT_EQ(object->GetGroupAttributes()->GetChildCount(), 1u);
    }
    // An old record holds one kind: a light cannot take children.
    ObjectRecordDescription light;
    EXPECT_FALSE(Build(light, {{"--record-version", "7"}, {"--type", "5"}, {"--child", "2"}}));
    // Build returns false for whichever option is refused, so the message is checked to show that
    // --child was the one.
    EXPECT_NE(ToolArguments::GetRefusal().find("not a group"), std::string::npos);
}

TEST_F(ObjectRecordBuilderTest, ARecordVersionAfterTheContentItShapesIsRefused)
{
    ObjectRecordDescription before, after;
    ASSERT_TRUE(Build(before, {{"--record-version", "30"}, {"--id", "1"}, {"--particles", "Sparks"}}));
    EXPECT_EQ(before.iVersion, 30u);
    // Here --id has already started the root, so the version reaches Apply with a record current.
    EXPECT_FALSE(Build(after, {{"--id", "1"}, {"--particles", "Sparks"}, {"--record-version", "24"}}));
    EXPECT_NE(ToolArguments::GetRefusal().find("before it"), std::string::npos);
    // A trail needs a record that holds trails.
    ObjectRecordDescription old;
    EXPECT_FALSE(Build(old, {{"--record-version", "24"}, {"--trail", "Ribbon"}}));
}
// Emitters throw their particles about their object's -z: a rotation of 90 degrees about x turns that
// upwards, -90 downwards (as the tools' docs tell authors).
TEST_F(ObjectRecordBuilderTest, ARotationAboutXTurnsTheObjectsMinusZ)
{
    // For 90 degrees about x the loaded z axis is (0, -1, 0), and its negation (0, 1, 0) is the
    // expected front.
    const std::pair<const char*, Vector3> cases[] = {{"0,0,0", Vector3(0.0f, 0.0f, -1.0f)}, {"90,0,0", Vector3(0.0f, 1.0f, 0.0f)}, {"-90,0,0", Vector3(0.0f, -1.0f, 0.0f)}};
    for (const auto& [angles, front] : cases)
    {
        SCOPED_TRACE(angles);
        ObjectRecordDescription record;
        ASSERT_TRUE(Build(record, {{"--rotation", angles}}));
        Object* object = nullptr;
        ASSERT_TRUE(LoadRecord(WriteRecord(record), object));
        Testing::ExpectNear(-object->GetTransform().GetZAxis(kGlobalSpace), front);
    }
}
}
}
