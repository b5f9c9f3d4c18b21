/*
 * Checks the skeleton functions of the shape package on a three-joint arm: reading joint poses,
 * blending overrides over them, scaling, and making one skeleton follow another. SetUp builds the
 * skeleton, hangs it on a mesh and gives that mesh to two shapes, whose skinning data hold the
 * joint state that the calls change. Rows of the main table build on each other, and ResetArms
 * brings both arms back before it is started again. The asserts after the table read the skinning
 * data directly.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Shape.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"

#include "Tests/Support/ShapePackageTestSupport.h"

#include <gtest/gtest.h>

namespace Quorin::EngineCore
{
namespace
{
using namespace Testing;

// An arm: "root" at the origin, "elbow" 1 above it, "hand" 1 above that, on a shape moved 10 along x;
// and a second arm to follow it.
class AIScriptAPI_ShapeSkeletonTest : public ShapePackageTest
{
protected:
    AIScriptAPI_ShapeSkeletonTest() : ShapePackageTest(AIScriptAPI_Shape::GetInstance()) {}

    // Order matters here. A parent joint is added before its child, the bind pose is computed once
    // the three joints are in, and the mesh has its skeleton before the shapes receive the mesh.
    void SetUp() override
    {
        ShapePackageTest::SetUp();
        GFXSkeleton* skeleton = static_cast<GFXSkeleton*>(Named(GFXSkeleton::kResourceType, "Skel/Arm"));
        ASSERT_TRUE(skeleton->AddJoint("root", "", Vector3(), Quaternion(), Quaternion()));
        ASSERT_TRUE(skeleton->AddJoint("elbow", "root", Vector3(0, 1, 0), Quaternion(), Quaternion()));
        ASSERT_TRUE(skeleton->AddJoint("hand", "elbow", Vector3(0, 1, 0), Quaternion(), Quaternion()));
        ASSERT_TRUE(skeleton->ComputeBindPose());
        pArmMesh = static_cast<GFXMesh*>(Named(GFXMesh::kResourceType, "Meshes/Arm"));
        pArmMesh->SetSkeleton(skeleton);
        pArm = New(Object::kTypeShape);
        // The shift makes the two spaces tell apart: the hand is at 0, 2, 0 in the shape's space
        // and at 10, 2, 0 in the scene's.
        pArm->GetTransform().SetTranslation(Vector3(10, 0, 0), kGlobalSpace);
        pOther = New(Object::kTypeShape);
        ResetArms();
        oArm = H(pArm);
        oOther = H(pOther);
    }

    // Both arms give up their shape attributes first, while what the base fixture set up still
    // stands.
    void TearDown() override
    {
        pArm->DestroyAttributes(Object::kTypeShape, true);
        pOther->DestroyAttributes(Object::kTypeShape, true);
        ShapePackageTest::TearDown();
    }

    // Gives both shapes the mesh again. The main table relies on this to clear overrides, since
    // its first readings expect the unmodified pose.
    void ResetArms()
    {
        ASSERT_TRUE(pArm->GetShapeAttributes()->SetMesh(pArmMesh));
        ASSERT_TRUE(pOther->GetShapeAttributes()->SetMesh(pArmMesh));
    }
    // Nothing is checked for null on the way, so the object must be a shape whose mesh has a
    // skeleton.
    GFXSkinningData* Skinning(const Object* object) const { return object->GetShapeAttributes()->GetMeshInstance()->GetSkinningData(); }
    // Finds the joint by name, because its index depends on the skeleton's table order. The name
    // has to be one of the arm's joints.
    const GFXSkinningData::Joint& Joint(const char* name) const
    {
        return Skinning(pArm)->GetJoint(Skinning(pArm)->GetSkeleton()->GetJointIndex(Key(name)));
    }

    GFXMesh* pArmMesh = nullptr;
    Object* pArm = nullptr;
    Object* pOther = nullptr;
    QelX::AIVariable oArm;
    QelX::AIVariable oOther;
};

TEST_F(AIScriptAPI_ShapeSkeletonTest, OverridesScalesAndReadingsGoThroughTheJointsPose)
{
    const QelX::AIVariable h = oArm;
    // Space 2 is the shape's own and 0 is the scene's. An unknown number such as 7 reads like 2.
    const QelX::AIVariable local = Number(2);
    // Joints stand in the skeleton's table order.
    const std::string third = "'" + std::string(Skinning(pArm)->GetSkeleton()->GetJoints().GetAt(2).sName.GetBuffer()) + "'";
    // The hand's height of 2 is the elbow's 1 plus its own 1. A weight blends pose and override:
    // halfway between 0, 2, 0 and 5, 0, 0 lies 2.5, 1, 0. Weights are held between 0 and 1, so 2
    // replaces the pose entirely and -1 gives it back. An unknown joint reads as nil, or as an
    // empty name when its parent is asked for.
    ExpectSequence(
        {
            {"getSkeletonName", {h}, {"'Skel/Arm'"}},
            {"getSkeletonJointCount", {h}, {"3"}},
            {"getSkeletonJointNameAt", {h, Number(2)}, {third}},
            {"getSkeletonJointNameAt", {h, Number(3)}, {"''"}},
            {"getSkeletonJointTranslation", {h, Text("hand"), local}, {"0", "2", "0"}},
            {"getSkeletonJointTranslation", {h, Text("hand"), Number(0)}, {"10", "2", "0"}},
            {"getSkeletonJointTranslation", {h, Text("hand"), Number(7)}, {"0", "2", "0"}},
            {"getSkeletonJointTranslation", {h, Text("wrist"), local}, {"nil", "nil", "nil"}},
            {"overrideSkeletonJointTranslation", {h, Text("hand"), Number(5), Number(0), Number(0), local, Number(1)}, {}},
            {"getSkeletonJointTranslation", {h, Text("hand"), local}, {"5", "0", "0"}},
            {"overrideSkeletonJointTranslation", {h, Text("hand"), Number(5), Number(0), Number(0), local, Number(0.5f)}, {}},
            {"getSkeletonJointTranslation", {h, Text("hand"), local}, {"2.5", "1", "0"}},
            // Given in the scene's space: 10 along x is the shape's own origin.
            {"overrideSkeletonJointTranslation", {h, Text("hand"), Number(10), Number(0), Number(0), Number(0), Number(2)}, {}},
            {"getSkeletonJointTranslation", {h, Text("hand"), local}, {"0", "0", "0"}},
            {"overrideSkeletonJointTranslation", {h, Text("hand"), Number(10), Number(0), Number(0), Number(0), Number(-1)}, {}},
            {"getSkeletonJointTranslation", {h, Text("hand"), local}, {"0", "2", "0"}},
            {"getSkeletonJointXAxis", {h, Text("root"), local}, {"1", "0", "0"}},
            {"getSkeletonJointYAxis", {h, Text("root"), local}, {"0", "1", "0"}},
            {"overrideSkeletonJointRotation", {h, Text("root"), Number(0), Number(90), Number(0), local, Number(1)}, {}},
            {"getSkeletonJointRotation", {h, Text("root"), local}, {"0", "90", "0"}},
            {"getSkeletonJointZAxis", {h, Text("wrist"), local}, {"nil", "nil", "nil"}},
            {"getSkeletonJointParentJointName", {h, Text("hand")}, {"'elbow'"}},
            {"getSkeletonJointParentJointName", {h, Text("root")}, {"''"}},
            {"getSkeletonJointParentJointName", {h, Text("wrist")}, {"''"}},
            {"overrideSkeletonJointRotationQuaternion", {h, Text("elbow"), Number(0), Number(0), Number(0), Number(2), local, Number(1)}, {}},
            {"setSkeletonJointCustomScale", {h, Text("elbow"), Number(2), Number(2), Number(2)}, {}},
            {"setSkeletonJointInheritsParentUniformScale", {h, Text("hand"), Boolean(true)}, {}},
            {"addSkeletonCloneModifier", {oOther, h}, {}},
            {"addSkeletonCloneModifier", {oOther, h}, {}},
            {"addSkeletonCloneModifier", {oPlain, h}, {}},
        },
        [this] { ResetArms(); });
    // The quaternion 0, 0, 0, 2 is stored at unit length with w at -1. A quaternion and its
    // negative are the same rotation, so this still means no rotation.
    EXPECT_EQ(Joint("elbow").oRotationOverride.w, -1.0f);
    EXPECT_EQ(Joint("elbow").fRotationOverrideWeight, 1.0f);
    EXPECT_EQ(Joint("elbow").oCustomScale.x, 2.0f);
    EXPECT_EQ(Joint("hand").oScale.x, 2.0f) << "inherits the elbow's scale";
    EXPECT_TRUE(Joint("hand").iFlags & GFXSkinningData::kJointFlagInheritsParentScale);
    // Adding the same follower twice counts once, and the plain object is not added. The count is
    // kept by the arm that is followed, not by its follower.
    EXPECT_EQ(Skinning(pArm)->GetCloneCount(), 1u);
    // No call in the table may leave the skinning data locked.
    EXPECT_EQ(Skinning(pArm)->GetLockMode(), GFXSkinningData::kLockModeNone);
}

TEST_F(AIScriptAPI_ShapeSkeletonTest, RetiredSettersOffsetAndScaleTheJoint)
{
    BindDeprecatedFunctions();
    RunLua(LuaCallOf("setSkeletonJointTranslation", {oArm, Text("hand"), Number(0), Number(0), Number(3)}));
    // The given translation is added to the pose and does not replace it: 0, 2, 0 plus 0, 0, 3 is
    // 0, 2, 3.
    EXPECT_EQ(RunLua(LuaCallOf("getSkeletonJointTranslation", {oArm, Text("hand"), Number(2)})), (std::vector<std::string>{"0", "2", "3"}));
    RunLua(LuaCallOf("setSkeletonJointUniformScale", {oArm, Text("root"), Number(3)}));
    EXPECT_EQ(Joint("root").oCustomScale.y, 3.0f);
    RunLua(LuaCallOf("setSkeletonJointScale", {oArm, Text("root"), Number(1), Number(4), Number(1)}));
    // The new scale replaces the uniform one. Multiplying the two would have given 12 instead of
    // 4.
    EXPECT_EQ(Joint("root").oCustomScale.y, 4.0f);
    RunLua(LuaCallOf("setSkeletonJointRotation", {oArm, Text("root"), Number(0), Number(0), Number(90)}));
    // With no rotation w is 1, while a quarter turn has a w of about 0.707. Only the change is
    // checked, not the axis.
    EXPECT_NE(Joint("root").oRotationOffset.w, 1.0f);
}
}
}
