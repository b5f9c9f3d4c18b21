/*
 * Writes skeleton files joint by joint in three record versions, loads them and checks the joint
 * table, the bind pose and the refusals. WriteSkeleton turns a list of joint records into file
 * data, and most tests feed it the same three-joint chain or a variation of it. Loading sorts the
 * joints by key and places each one in skeleton space through its parents, so the order in the
 * file does not matter. Files with parent loops or too many joints are refused whole, while a tree
 * built in code is accepted and reports its loops from ComputeBindPose.
 */
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "Tests/EngineCore/LowLevel/Graphics/MeshFixtures.h"
#include "Tests/Support/LogRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace Quorin::EngineCore::Testing
{
namespace
{
struct JointRecord
{
    // The names are borrowed pointers, so the strings behind them must live as long as the record.
    // An empty parent name marks a root.
    const char* pName;
    const char* pParent;
    Vector3 oTranslation;
    Quaternion oRotation;
};

// One section per joint, in the record of `version`; every scale is stored as 2.
void WriteSkeleton(File& file, uint8 version, const std::vector<JointRecord>& joints, uint32 headerWord = 0xC0FFEE)
{
    file << headerWord << uint32(joints.size());
    for (const JointRecord& joint : joints)
    {
        file.BeginWriteSection();
        // Version 1 stores names as text where later versions store only their keys.
        if (version < 2)
            file << String(joint.pName);
        else
            file << Key(joint.pName);
        // Translation, rotation, an identity orientation and the scale. The scale of 2 differs
        // from the 1 expected after loading, so a test can tell that the stored value is not used.
        file << joint.oTranslation << joint.oRotation << Quaternion() << Vector3(2, 2, 2);
        if (version < 2)
            file << String(joint.pParent);
        else
            file << Key(joint.pParent);
        // Version 3 adds the joint's name as text at the end of the section, since a key cannot be
        // turned back into a name.
        if (version >= 3)
            file << String(joint.pName);
        file.EndWriteSection();
    }
}

// Sine and cosine of 45 degrees, half of a quarter turn, as a quaternion needs them.
const float kHalf = std::sqrt(0.5f);
// The child turns a quarter about z: the grandchild's offset (3, 0, 0) becomes (0, -3, 0).
const std::vector<JointRecord> kChain = {{"grandchild", "child", {3, 0, 0}, {}},
                                         {"root", "", {1, 0, 0}, {}},
                                         {"child", "root", {0, 2, 0}, {0, 0, kHalf, kHalf}}};

class GFXSkeletonVersionTest : public MeshResourceTest, public ::testing::WithParamInterface<uint8>
{
};

TEST_P(GFXSkeletonVersionTest, ReadsEveryVersion)
{
    const uint8 version = GetParam();
    WriteFile(GFXSkeleton::kResourceType, "rig", version, [&](File& file) { WriteSkeleton(file, version, kChain); });
    GFXSkeleton* skeleton = Load<GFXSkeleton>("rig");
    ASSERT_NE(skeleton, nullptr);
    EXPECT_EQ(skeleton->GetHeaderWord(), 0xC0FFEEu);
    ASSERT_EQ(skeleton->GetJointCount(), 3u);
    // The chain lists the grandchild before its parents, so file order cannot pass for key order
    // here.
    std::vector<uint32> keys = {Key("root"), Key("child"), Key("grandchild")};
    std::sort(keys.begin(), keys.end());
    for (uint32 i = 0; i < 3; ++i)
        EXPECT_EQ(skeleton->GetJoints().GetKeyAt(i), keys[i]);
    const GFXSkeleton::Joint* root = skeleton->GetJoints().Get(Key("root"));
    const GFXSkeleton::Joint* child = skeleton->GetJoints().Get(Key("child"));
    const GFXSkeleton::Joint* grandchild = skeleton->GetJoints().Get(Key("grandchild"));
    ASSERT_TRUE(root && child && grandchild);
    EXPECT_EQ(root->iParentKey, 0u);
    EXPECT_EQ(grandchild->iParentKey, Key("child"));
    // Versions 1 and 2 leave the name empty; only version 3 fills it in.
    EXPECT_EQ(child->sName, String(version >= 3 ? "child" : ""));
    EXPECT_EQ(child->oScale, Vector3(1, 1, 1));
    // The root is not turned, so the offsets simply add up: (1, 0, 0) + (0, 2, 0).
    EXPECT_EQ(child->oBindTranslation, Vector3(1, 2, 0));
    // The child's place (1, 2, 0) plus the turned offset (0, -3, 0) gives (1, -1, 0).
    EXPECT_NEAR(grandchild->oBindTranslation.x, 1.0f, 1e-6f);
    EXPECT_NEAR(grandchild->oBindTranslation.y, -1.0f, 1e-6f);
    EXPECT_NEAR(grandchild->oBindTranslation.z, 0.0f, 1e-6f);
    // The grandchild has no rotation of its own, so its bind rotation is the quarter turn
    // inherited from the child.
    EXPECT_NEAR(grandchild->oBindRotation.z, kHalf, 1e-6f);
    // A joint's index is its place in the table sorted by key.
    EXPECT_EQ(skeleton->GetJointIndex(Key("child")), uint8(std::find(keys.begin(), keys.end(), Key("child")) - keys.begin()));
    // 255 stands for no joint, which is why a skeleton can hold at most 255 of them, with indices
    // 0 to 254.
    EXPECT_EQ(skeleton->GetJointIndex(Key("nobody")), 255);
    skeleton->Release();
}

INSTANTIATE_TEST_SUITE_P(Versions, GFXSkeletonVersionTest, ::testing::Values(uint8(1), uint8(2), uint8(3)),
                         [](const auto& info) { return "Version" + std::to_string(int(info.param)); });

using GFXSkeletonTest = MeshResourceTest;

TEST_F(GFXSkeletonTest, SavesAndLoadsBackTheSame)
{
    // A header word of 77 instead of the helper's default shows that the word is carried through
    // loading and saving.
    WriteFile(GFXSkeleton::kResourceType, "rig", 3, [](File& file) { WriteSkeleton(file, 3, kChain, 77); });
    GFXSkeleton* skeleton = Load<GFXSkeleton>("rig");
    ASSERT_NE(skeleton, nullptr);
    ASSERT_TRUE(skeleton->Save((oFolder.Path() + "/Resources/Skeletons/copy.ske").c_str()));
    skeleton->Release();
    GFXSkeleton* copy = Load<GFXSkeleton>("copy");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetHeaderWord(), 77u);
    ASSERT_EQ(copy->GetJointCount(), 3u);
    const GFXSkeleton::Joint* child = copy->GetJoints().Get(Key("child"));
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->sName, String("child"));
    EXPECT_EQ(child->oTranslation, Vector3(0, 2, 0));
    EXPECT_EQ(child->oRotation.z, kHalf);
    EXPECT_EQ(child->iParentKey, Key("root"));
    EXPECT_EQ(child->oScale, Vector3(1, 1, 1));
    copy->Release();
}

// A parent chain that comes back on itself and more joints than indices are refused.
TEST_F(GFXSkeletonTest, RefusesCyclesAndTooManyJoints)
{
    std::vector<JointRecord> many;
    static std::vector<std::string> names;
    // The names are static and would pile up if the test ran again in the same process.
    names.clear();
    for (int i = 0; i < 256; ++i)
        names.push_back("joint" + std::to_string(i));
    // Pointers are taken only after every name has been added: a growing vector moves its strings,
    // which can leave earlier pointers dangling.
    for (const std::string& name : names)
        many.push_back({name.c_str(), "", {}, {}});
    const std::vector<std::pair<const char*, std::vector<JointRecord>>> cases = {
        {"cycle", {{"a", "b", {}, {}}, {"b", "c", {}, {}}, {"c", "a", {}, {}}}},
        {"self", {{"a", "a", {}, {}}}},
        {"many", many},
    };
    LogRecorder log;
    for (const auto& [name, joints] : cases)
    {
        // The structured binding is captured through a named reference, because capturing it
        // directly is not allowed before C++20.
        WriteFile(GFXSkeleton::kResourceType, name, 3, [&records = joints](File& file) { WriteSkeleton(file, 3, records); });
        EXPECT_EQ(Load<GFXSkeleton>(name), nullptr) << name;
    }
    // 255 joints are as many as indices can name.
    many.pop_back();
    WriteFile(GFXSkeleton::kResourceType, "full", 3, [&many](File& file) { WriteSkeleton(file, 3, many); });
    GFXSkeleton* full = Load<GFXSkeleton>("full");
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->GetJointCount(), 255u);
    full->Release();
}

// A key named again is dropped: the skeleton keeps the first joint of that key and the rest of the file.
TEST_F(GFXSkeletonTest, DropsAJointWhoseKeyIsAlreadyInTheTable)
{
    LogRecorder log;
    std::vector<JointRecord> joints = kChain;
    // The second root goes in after the first and before the child that names it as parent.
    joints.insert(joints.begin() + 2, {"root", "", {9, 9, 9}, {}});
    WriteFile(GFXSkeleton::kResourceType, "twice", 3, [&joints](File& file) { WriteSkeleton(file, 3, joints); });
    GFXSkeleton* skeleton = Load<GFXSkeleton>("twice");
    ASSERT_NE(skeleton, nullptr);
    EXPECT_EQ(skeleton->GetJointCount(), 3u);
    const GFXSkeleton::Joint* root = skeleton->GetJoints().Get(Key("root"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->oTranslation, Vector3(1, 0, 0));
    const GFXSkeleton::Joint* grandchild = skeleton->GetJoints().Get(Key("grandchild"));
    ASSERT_NE(grandchild, nullptr);
    // The bind pose uses the first root. With the dropped one at (9, 9, 9) the grandchild would be
    // at (9, 8, 9).
    EXPECT_NEAR((grandchild->oBindTranslation - Vector3(1, -1, 0)).GetLength(), 0.0f, 1e-5f);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Skeleton 'twice' names joint key"), 1u);
    skeleton->Release();
}

// Joints added in code are not checked as a file is: the bind pose's walk must stop on a loop, say so,
// and still place the joints outside it.
TEST_F(GFXSkeletonTest, BindPoseOfABuiltTreeEndsOnLoops)
{
    // The first case adds nothing and serves as the control. In the last one, d hangs from the
    // root beside a ring of three that no root leads to.
    const std::vector<std::pair<const char*, std::vector<JointRecord>>> cases = {
        {"tree", {}},
        {"pair", {{"a", "b", {}, {}}, {"b", "a", {}, {}}}},
        {"self", {{"a", "a", {}, {}}}},
        {"ring under the root", {{"a", "c", {}, {}}, {"b", "a", {}, {}}, {"c", "b", {}, {}}, {"d", "root", {}, {}}}},
    };
    for (const auto& [name, loop] : cases)
    {
        SCOPED_TRACE(name);
        LogRecorder log;
        GFXSkeleton* skeleton = Make<GFXSkeleton>("built");
        std::vector<JointRecord> joints = kChain;
        joints.insert(joints.end(), loop.begin(), loop.end());
        // AddJoint accepts joints that close a loop; only ComputeBindPose below notices them.
        for (const JointRecord& joint : joints)
            ASSERT_TRUE(skeleton->AddJoint(joint.pName, joint.pParent, joint.oTranslation, joint.oRotation, Quaternion()));
        const bool tree = loop.empty();
        EXPECT_EQ(skeleton->ComputeBindPose(), tree);
        EXPECT_EQ(LogRecorder::CountBeginningWith("Skeleton 'built' has joints whose parents form a cycle"), tree ? 0u : 1u);
        // Root (1, 0, 0), then (0, 2, 0), then (3, 0, 0) turned a quarter by the child.
        const GFXSkeleton::Joint* grandchild = skeleton->GetJoints().Get(Key("grandchild"));
        ASSERT_NE(grandchild, nullptr);
        EXPECT_NEAR((grandchild->oBindTranslation - Vector3(1, -1, 0)).GetLength(), 0.0f, 1e-5f);
        skeleton->Release();
    }
}

TEST_F(GFXSkeletonTest, RefusesAJointTableLargerThanTheFile)
{
    LogRecorder log;
    // The file ends after announcing 200 joints. That count is below the limit of 255, so the
    // refusal comes from the missing data and not from the number of joints.
    WriteFile(GFXSkeleton::kResourceType, "forged", 3, [](File& file) { file << uint32(0) << uint32(200); });
    EXPECT_EQ(Load<GFXSkeleton>("forged"), nullptr);
}
}
}
