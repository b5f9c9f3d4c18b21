/*
 * Checks how joint inputs (animated pose, offsets, overrides, custom scale) become skeleton-space
 * transforms and skin matrices, with the expected values worked out by hand. A test builds a
 * skeleton, makes skinning data for it, then takes a write lock, edits joints, marks the data
 * dirty and unlocks. Unlock does the work: it walks the joints, then updates clones and attached
 * transforms. Results are therefore read only after Unlock. The fixture owns one reference to each
 * skeleton and skinning data it makes, and the last test covers how a mesh instance creates and
 * drops its own.
 */
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"

#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Foundation/Transform.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
const float kHalf = std::sqrt(0.5f);
// A quarter turn about z: x goes to -y for row vectors (v·R(q)).
const Quaternion kQuarterZ(0.0f, 0.0f, kHalf, kHalf);
// A quarter turn about x leaves x alone and so shows up in orientations without moving a child
// that lies along x.
const Quaternion kQuarterX(kHalf, 0.0f, 0.0f, kHalf);

void ExpectNear(const Vector3& a, const Vector3& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Up to sign: q and -q are one rotation.
void ExpectSameRotation(const Quaternion& a, const Quaternion& b, float tolerance = 1e-5f)
{
    // A negative dot product means the two lie on opposite halves of the sphere, so b is flipped
    // before the parts are compared.
    const float sign = Dot(a, b) < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(a.x, sign * b.x, tolerance);
    EXPECT_NEAR(a.y, sign * b.y, tolerance);
    EXPECT_NEAR(a.z, sign * b.z, tolerance);
    EXPECT_NEAR(a.w, sign * b.w, tolerance);
}

// Hashes the characters without the terminating zero. It has to agree with the key that the
// skeleton derives from a joint's name, or the lookups by name would find nothing.
uint32 Key(const char* name) { return Crc32::Compute(uint32(std::strlen(name)), name, 0); }

class GFXSkinningDataTest : public ::testing::Test
{
protected:
    // Runs even when an assertion ends a test early, so tests do not release these objects
    // themselves. The data goes first because it holds references to the skeletons.
    void TearDown() override
    {
        for (GFXSkinningData* data : aData)
            data->Release();
        for (GFXSkeleton* skeleton : aSkeletons)
            skeleton->Release();
    }

    struct JointSpec
    {
        const char* pName;
        const char* pParent;
        Vector3 oTranslation;
        Quaternion oRotation;
        // Kept apart from the rotation: it takes part in the joint's turn as well, and the chain
        // below uses it to check the order in which the two are combined.
        Quaternion oOrientation;
    };

    GFXSkeleton* NewSkeleton(std::initializer_list<JointSpec> joints)
    {
        Resource* resource = nullptr;
        EXPECT_TRUE(GFXSkeleton::Create(resource));
        GFXSkeleton* skeleton = static_cast<GFXSkeleton*>(resource);
        for (const JointSpec& joint : joints)
            EXPECT_TRUE(skeleton->AddJoint(String(joint.pName), String(joint.pParent), joint.oTranslation, joint.oRotation, joint.oOrientation));
        // Run after all joints are in, since each bind transform builds on that of its parent.
        skeleton->ComputeBindPose();
        aSkeletons.push_back(skeleton);
        return skeleton;
    }

    // Root at (1, 0, 0) turned a quarter about z, its child 2 along y with an orientation of a
    // quarter about x, the grandchild 3 along x.
    GFXSkeleton* NewChain()
    {
        return NewSkeleton({{"root", "", {1, 0, 0}, kQuarterZ, {}}, {"child", "root", {0, 2, 0}, {}, kQuarterX}, {"grandchild", "child", {3, 0, 0}, {}, {}}});
    }

    GFXSkinningData* NewData(GFXSkeleton* skeleton)
    {
        GFXSkinningData* data = new (QUORIN_HERE) GFXSkinningData();
        // Taking a skeleton puts the data in its bind pose, so a test can read joints without a
        // lock. Null is allowed and leaves no joints.
        data->SetSkeleton(skeleton);
        aData.push_back(data);
        return data;
    }

    // The table is ordered by key and not by the order in which joints were added, so tests look
    // indices up by name.
    static uint32 IndexOf(const GFXSkinningData& data, const char* name) { return data.GetSkeleton()->GetJointIndex(Key(name)); }

    std::vector<GFXSkeleton*> aSkeletons;
    std::vector<GFXSkinningData*> aData;
};

TEST_F(GFXSkinningDataTest, BindPoseGivesIdentitySkinMatricesAndTheSkeletonsBindTransforms)
{
    GFXSkinningData* data = NewData(NewChain());
    ASSERT_EQ(data->GetJointCount(), 3u);
    for (uint32 i = 0; i < 3; ++i)
    {
        const GFXSkinningData::Joint& joint = data->GetJoint(i);
        const GFXSkeleton::Joint& bone = data->GetSkeleton()->GetJoints().GetAt(i);
        ExpectNear(joint.oTranslation, bone.oBindTranslation);
        ExpectSameRotation(joint.oRotation, bone.oBindRotation);
        // A skin matrix carries a vertex from the bind pose to the current pose; while the two are
        // the same it must be the identity.
        for (uint32 e = 0; e < 16; ++e)
            EXPECT_NEAR(joint.oSkinMatrix.m[e], Matrix44().m[e], 1e-5f) << "joint " << i << " element " << e;
    }
    // The grandchild by hand: the child's offset turned by the root, its own by child and root.
    ExpectNear(data->GetJoint(IndexOf(*data, "grandchild")).oTranslation, Vector3(1, 0, 0) + Vector3(0, 2, 0) * kQuarterZ + Vector3(3, 0, 0) * (kQuarterX * kQuarterZ));
    EXPECT_EQ(data->GetJoint(IndexOf(*data, "root")).iParentIndex, GFXSkinningData::kNoJoint);
    EXPECT_EQ(data->GetJoint(IndexOf(*data, "grandchild")).iParentIndex, IndexOf(*data, "child"));
}

TEST_F(GFXSkinningDataTest, SkinMatrixCarriesABindPoseVertexToThePose)
{
    GFXSkinningData* data = NewData(NewChain());
    const uint32 root = IndexOf(*data, "root"), grandchild = IndexOf(*data, "grandchild");
    // Worked through, the child is at (1, 0, 0) + (2, 0, 0) = (3, 0, 0), and the grandchild's
    // offset turns into (0, -3, 0), so the tip is at (3, -3, 0).
    const Vector3 bindTip = data->GetJoint(grandchild).oTranslation;
    // A point 1 beyond the grandchild, in skeleton space.
    const Vector3 vertex = bindTip + Vector3(0, 0, 1);
    ASSERT_TRUE(data->Lock(GFXSkinningData::kLockModeWrite));
    data->EditJoint(root).oAnimatedRotation = Quaternion();
    data->EditJoint(root).oAnimatedTranslation = Vector3(5, 0, 0);
    // Editing alone changes only the inputs; the dirty mark makes Unlock recompute the joints.
    data->SetDirty();
    data->Unlock();
    // Unturning the root by a quarter about z turns the whole chain back about the root's place
    // and moves it by (4, 0, 0).
    const Vector3 expected = Vector3(5, 0, 0) + (vertex - Vector3(1, 0, 0)) * kQuarterZ.GetConjugate();
    ExpectNear(data->GetJoint(grandchild).oSkinMatrix.TransformPoint(vertex), expected, 1e-4f);
    ExpectNear(data->GetJoint(grandchild).oTranslation, Vector3(5, 0, 0) + (bindTip - Vector3(1, 0, 0)) * kQuarterZ.GetConjugate(), 1e-4f);
    // The difference is taken in skeleton space: (8, 2, 0) - (3, -3, 0) = (5, 5, 0).
    ExpectNear(data->GetJoint(grandchild).oTranslationFromBind, data->GetJoint(grandchild).oTranslation - bindTip);
}

TEST_F(GFXSkinningDataTest, TranslationOffsetMovesChildrenNotRoots)
{
    GFXSkinningData* data = NewData(NewSkeleton({{"root", "", {1, 0, 0}, {}, {}}, {"child", "root", {0, 2, 0}, kQuarterZ, {}}}));
    const uint32 root = IndexOf(*data, "root"), child = IndexOf(*data, "child");
    data->Lock(GFXSkinningData::kLockModeWrite);
    data->EditJoint(root).oTranslationOffset = Vector3(0, 0, 7);
    data->EditJoint(child).oTranslationOffset = Vector3(1, 0, 0);
    data->SetDirty();
    data->Unlock();
    // The root keeps its place although it was given an offset of 7 along z.
    ExpectNear(data->GetJoint(root).oTranslation, Vector3(1, 0, 0));
    // The offset is taken in the child's own turned frame.
    ExpectNear(data->GetJoint(child).oTranslation, Vector3(1, 2, 0) + Vector3(1, 0, 0) * kQuarterZ);
}

TEST_F(GFXSkinningDataTest, RotationOverrideWeightsAtTheirLimits)
{
    GFXSkinningData* data = NewData(NewSkeleton({{"root", "", {}, {}, {}}}));
    struct Case
    {
        float fWeight;
        Quaternion oExpected;
    };
    // The order matters: the full override comes first, so if it leaked into the animated
    // rotation, the nearly weightless case after it would still show the quarter turn. At a weight
    // of 0.0000005 the result must match the unposed joint within the tolerance.
    for (const Case& test : {Case{1.0f, kQuarterX}, Case{0.0000005f, Quaternion()}, Case{0.5f, Slerp(Quaternion(), kQuarterX, 0.5f)}})
    {
        data->Lock(GFXSkinningData::kLockModeWrite);
        data->EditJoint(0).fRotationOverrideWeight = test.fWeight;
        data->EditJoint(0).oRotationOverride = kQuarterX;
        data->SetDirty();
        data->Unlock();
        ExpectSameRotation(data->GetJoint(0).oRotation, test.oExpected);
    }
    data->Lock(GFXSkinningData::kLockModeWrite);
    data->EditJoint(0).fTranslationOverrideWeight = 0.25f;
    data->EditJoint(0).oTranslationOverride = Vector3(4, 0, 0);
    data->SetDirty();
    data->Unlock();
    // A quarter of the way from (0, 0, 0) to (4, 0, 0).
    ExpectNear(data->GetJoint(0).oTranslation, Vector3(1, 0, 0));
}

TEST_F(GFXSkinningDataTest, InheritedScaleDoublesWithTheParentElseOnlyTheTranslationScales)
{
    GFXSkinningData* data = NewData(NewSkeleton({{"root", "", {}, {}, {}}, {"child", "root", {0, 1, 0}, {}, {}}}));
    const uint32 root = IndexOf(*data, "root"), child = IndexOf(*data, "child");
    for (const bool inherits : {false, true})
    {
        data->Lock(GFXSkinningData::kLockModeWrite);
        // This replaces all of the joint's flags, which does no harm here because no transform is
        // attached.
        data->EditJoint(child).iFlags = inherits ? uint32(GFXSkinningData::kJointFlagInheritsParentScale) : 0u;
        data->EditJoint(root).oCustomScale = Vector3(2, 2, 2);
        data->SetDirty();
        data->Unlock();
        // The child's offset (0, 1, 0) is doubled in both cases; the flag decides only whether the
        // child's own scale doubles too.
        ExpectNear(data->GetJoint(child).oTranslation, Vector3(0, 2, 0));
        ExpectNear(data->GetJoint(child).oScale, inherits ? Vector3(2, 2, 2) : Vector3(1, 1, 1));
    }
}

TEST_F(GFXSkinningDataTest, OnlyADirtyWriteLockRecomputes)
{
    GFXSkinningData* data = NewData(NewSkeleton({{"root", "", {}, {}, {}}}));
    struct Case
    {
        uint8 iMode;
        bool bDirty;
        bool bRecomputed;
    };
    for (const Case& test : {Case{GFXSkinningData::kLockModeRead, true, false}, Case{GFXSkinningData::kLockModeWrite, false, false},
                             Case{GFXSkinningData::kLockModeWrite, true, true}})
    {
        // Clears the input left by the case before, so each case starts from a translation of
        // zero.
        data->ResetToBindPose();
        data->Lock(test.iMode);
        data->EditJoint(0).oAnimatedTranslation = Vector3(3, 0, 0);
        if (test.bDirty)
            data->SetDirty();
        data->Unlock();
        // In the first two cases the input was changed but the result keeps its bind value, as
        // Unlock recomputes only for a write lock that was marked dirty.
        ExpectNear(data->GetJoint(0).oTranslation, test.bRecomputed ? Vector3(3, 0, 0) : Vector3());
        EXPECT_EQ(data->GetLockMode(), GFXSkinningData::kLockModeNone);
        // The mark is cleared even when nothing was recomputed, so it cannot carry over to a later
        // lock.
        EXPECT_FALSE(data->IsDirty());
    }
    // A second lock forgets the dirty bit of the first.
    data->Lock(GFXSkinningData::kLockModeWrite);
    data->EditJoint(0).oAnimatedTranslation = Vector3(9, 0, 0);
    data->SetDirty();
    data->Lock(GFXSkinningData::kLockModeWrite);
    data->Unlock();
    // The 3 comes from the last case of the loop. The edit to 9 never reached the result, because
    // the second Lock dropped the mark.
    ExpectNear(data->GetJoint(0).oTranslation, Vector3(3, 0, 0));
}

TEST_F(GFXSkinningDataTest, BoundingBoxHoldsTheJointsTranslations)
{
    GFXSkinningData* lone = NewData(NewSkeleton({{"root", "", {1, 2, 3}, {}, {}}}));
    // The box of a single joint shrinks to that point and does not take in the origin.
    ExpectNear(lone->GetBoundingBox().oMin, Vector3(1, 2, 3));
    ExpectNear(lone->GetBoundingBox().oMax, Vector3(1, 2, 3));
    GFXSkinningData* pair = NewData(NewSkeleton({{"root", "", {1, 2, 3}, {}, {}}, {"child", "root", {-4, 1, 0}, {}, {}}}));
    // The child is at (1, 2, 3) + (-4, 1, 0) = (-3, 3, 3), so each corner takes some of its parts
    // from either joint.
    ExpectNear(pair->GetBoundingBox().oMin, Vector3(-3, 2, 3));
    ExpectNear(pair->GetBoundingBox().oMax, Vector3(1, 3, 3));
    GFXSkinningData* empty = NewData(nullptr);
    EXPECT_TRUE(empty->GetBoundingBox().IsZero());
    EXPECT_EQ(empty->GetJointCount(), 0u);
}

TEST_F(GFXSkinningDataTest, TheSameSkeletonKeepsThePoseAnotherResetsToItsBindPose)
{
    GFXSkeleton* first = NewSkeleton({{"root", "", {}, {}, {}}});
    GFXSkeleton* second = NewSkeleton({{"root", "", {0, 5, 0}, {}, {}}, {"tip", "root", {1, 0, 0}, {}, {}}});
    GFXSkinningData* data = NewData(first);
    data->Lock(GFXSkinningData::kLockModeWrite);
    data->EditJoint(0).oAnimatedTranslation = Vector3(3, 0, 0);
    data->SetDirty();
    data->Unlock();
    // Setting the skeleton already in use changes nothing, so the animated pose survives.
    data->SetSkeleton(first);
    ExpectNear(data->GetJoint(0).oTranslation, Vector3(3, 0, 0));
    data->SetSkeleton(second);
    ASSERT_EQ(data->GetJointCount(), 2u);
    ExpectNear(data->GetJoint(IndexOf(*data, "root")).oTranslation, Vector3(0, 5, 0));
    ExpectNear(data->GetJoint(IndexOf(*data, "tip")).oTranslation, Vector3(1, 5, 0));
    // Only the fixture's reference is left on the first skeleton, while the second is held by the
    // fixture and the data.
    EXPECT_EQ(first->GetReferenceCount(), 1u);
    EXPECT_EQ(second->GetReferenceCount(), 2u);
}

TEST_F(GFXSkinningDataTest, ClonesCopyTheMastersJointsByKey)
{
    GFXSkeleton* rig = NewSkeleton({{"root", "", {}, {}, {}}, {"arm", "root", {1, 0, 0}, {}, {}}, {"hand", "arm", {1, 0, 0}, {}, {}}});
    // Another skeleton: the arm is longer and there is no hand.
    GFXSkeleton* other = NewSkeleton({{"root", "", {}, {}, {}}, {"arm", "root", {2, 0, 0}, {}, {}}, {"tail", "root", {0, -1, 0}, {}, {}}});
    GFXSkinningData* master = NewData(rig);
    GFXSkinningData* shared = NewData(rig);
    GFXSkinningData* foreign = NewData(other);
    EXPECT_TRUE(master->AddClone(shared));
    EXPECT_TRUE(master->AddClone(foreign));
    // A clone already in the list is refused, and so is the master itself.
    EXPECT_FALSE(master->AddClone(shared));
    EXPECT_FALSE(master->AddClone(master));
    // One reference belongs to the fixture and one to the master.
    EXPECT_EQ(shared->GetReferenceCount(), 2u);
    master->Lock(GFXSkinningData::kLockModeWrite);
    master->EditJoint(IndexOf(*master, "root")).oAnimatedRotation = kQuarterZ;
    master->EditJoint(IndexOf(*master, "arm")).oAnimatedTranslation = Vector3(3, 0, 0);
    master->SetDirty();
    master->Unlock();
    for (uint32 i = 0; i < 3; ++i)
    {
        ExpectNear(shared->GetJoint(i).oTranslation, master->GetJoint(i).oTranslation);
        for (uint32 e = 0; e < 16; ++e)
            EXPECT_EQ(shared->GetJoint(i).oSkinMatrix.m[e], master->GetJoint(i).oSkinMatrix.m[e]);
    }
    // The other skeleton recomputes from the copied inputs; its own joint stays at rest.
    ExpectNear(foreign->GetJoint(IndexOf(*foreign, "arm")).oTranslation, Vector3(3, 0, 0) * kQuarterZ);
    // The tail has no joint in the master to copy from, but it still follows the turned root, from
    // (0, -1, 0) to (-1, 0, 0).
    ExpectNear(foreign->GetJoint(IndexOf(*foreign, "tail")).oTranslation, Vector3(0, -1, 0) * kQuarterZ);
}

TEST_F(GFXSkinningDataTest, AttachedTransformsFollowTheirJoint)
{
    GFXSkinningData* data = NewData(NewSkeleton({{"root", "", {}, {}, {}}, {"hand", "root", {1, 0, 0}, {}, {}}}));
    const uint32 hand = IndexOf(*data, "hand");
    Transform transform;
    // With two joints, index 7 is out of range and the transform is refused.
    EXPECT_FALSE(data->AttachTransform(7, &transform));
    ASSERT_TRUE(data->AttachTransform(hand, &transform));
    EXPECT_EQ(data->GetJoint(hand).iFlags & GFXSkinningData::kJointFlagHasAttachedTransforms, GFXSkinningData::kJointFlagHasAttachedTransforms);
    data->Lock(GFXSkinningData::kLockModeWrite);
    data->EditJoint(IndexOf(*data, "root")).oAnimatedRotation = kQuarterZ;
    data->EditJoint(IndexOf(*data, "root")).oCustomScale = Vector3(2, 2, 2);
    data->SetDirty();
    data->Unlock();
    // The root's scale doubles the hand's offset to (2, 0, 0) and its turn takes that to (0, -2,
    // 0).
    ExpectNear(transform.GetTranslation(), Vector3(2, 0, 0) * kQuarterZ);
    ExpectSameRotation(transform.GetRotation(), kQuarterZ);
    EXPECT_TRUE(transform.GetFlags() & Transform::kFlagScale);
    // The transform is a local while the data lives until TearDown, so it is detached before it
    // goes out of scope. Removing the last transform also clears the joint's flag.
    data->DetachTransform(hand, &transform);
    EXPECT_EQ(data->GetJoint(hand).iFlags & GFXSkinningData::kJointFlagHasAttachedTransforms, 0u);
    data->ResetToBindPose();
    // The reset moves the hand back, but the detached transform stays where the last update left
    // it.
    ExpectNear(transform.GetTranslation(), Vector3(2, 0, 0) * kQuarterZ);
}

TEST_F(GFXSkinningDataTest, MeshInstanceMakesSkinningDataForASkinnedMeshOnly)
{
    GFXSkeleton* rig = NewSkeleton({{"root", "", {}, {}, {}}});
    Resource* resource = nullptr;
    ASSERT_TRUE(GFXMesh::Create(resource));
    GFXMesh* mesh = static_cast<GFXMesh*>(resource);
    GFXMeshInstance instance;
    instance.SetMesh(mesh);
    EXPECT_EQ(instance.GetSkinningData(), nullptr);
    EXPECT_FALSE(instance.GetState() & GFXMeshInstance::kStateSkinningData);
    mesh->SetSkeleton(rig);
    // The instance looks for a skeleton when it is given a mesh. Passing null first makes the next
    // call a real change of mesh and not the same one again.
    instance.SetMesh(nullptr);
    instance.SetMesh(mesh);
    ASSERT_NE(instance.GetSkinningData(), nullptr);
    EXPECT_EQ(instance.GetSkinningData()->GetSkeleton(), rig);
    EXPECT_TRUE(instance.GetState() & GFXMeshInstance::kStateSkinningData);
    instance.SetMesh(nullptr);
    EXPECT_EQ(instance.GetSkinningData(), nullptr);
    EXPECT_FALSE(instance.GetState() & GFXMeshInstance::kStateSkinningData);
    mesh->Release();
}
}
}
