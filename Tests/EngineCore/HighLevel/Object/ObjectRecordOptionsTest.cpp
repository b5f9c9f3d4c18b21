#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "Tests/Support/ObjectRecordTestSupport.h"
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

constexpr float kDegree = 3.14159265358979f / 180.0f;

// What the tools' options say about an object comes back from the engine's record reader.
class ObjectRecordOptionsTest : public ObjectRecordTest
{
protected:
    // Applies the options in order to a record of `version`; false at the first one refused.
    static bool Describe(ObjectRecordDescription& record, const std::vector<std::pair<std::string, std::string>>& options, uint8 version = ObjectRecord::kVersion)
    {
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
    Quaternion expected;
    expected.SetEuler(-30.0f * kDegree, 90.0f * kDegree, 0.0f);
    const Quaternion& rotation = object->GetTransform().GetRotation();
    EXPECT_NEAR(rotation.x, expected.x, 1e-6f);
    EXPECT_NEAR(rotation.y, expected.y, 1e-6f);
    EXPECT_NEAR(rotation.z, expected.z, 1e-6f);
    EXPECT_NEAR(rotation.w, expected.w, 1e-6f);
    ExpectNear(object->GetTransform().GetTranslation(), Vector3(0.0f, 4.0f, 12.0f));
}

TEST_F(ObjectRecordOptionsTest, CameraAndRotationValuesOutsideTheirRangeAreRefused)
{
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
    EXPECT_FALSE(Describe(old, {{"--camera", "45,0.5,200"}}, 38));
    ObjectRecordDescription oldest;
    EXPECT_TRUE(Describe(oldest, {{"--camera", "45,0.5,200"}}, 39));
}
}
}
