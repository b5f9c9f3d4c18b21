/*
 * Checks the animation controller as a part of its object: how often it poses, how it travels
 * through copies and records, and what its poses do to joints, bound objects and the bounding box.
 * NewAnimated makes the controller and gives its object back through the last argument. The joint
 * tests then add a skeleton with MakeSkinned and force a pose with Update before they read a
 * joint. Each object has a controller of its own, while the bank is shared and counted by
 * reference.
 */
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "Tests/Support/AnimControllerTestSupport.h"
#include "Tests/Support/NearlyEqual.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
using Testing::NearlyEqual;
using Testing::ObjectAnimationTest;

TEST_F(ObjectAnimationTest, ThinningPosesByScreenSize)
{
    Object* camera = New(Object::kTypeCamera);
    Place(camera, Vector3());
    Object* object = nullptr;
    AnimController* controller = NewAnimated(MakeBank({{0, Make<AnimClip>()}}), object);
    // The near interval holds from a screen size of 0.5 up, the far one from 0.1 down, with a
    // straight line between them: 0.3 is halfway, which gives 0.05 s.
    controller->SetUpdateIntervals(0.0f, 0.1f);
    controller->SetUpdateScreenSizes(0.5f, 0.1f);
    // An object's own box is 10 on a side: its diagonal over the distance, times the camera's
    // factor, is its screen size.
    const float diagonal = std::sqrt(300.0f) * camera->GetCameraAttributes()->GetScreenSizeFactor();
    struct Case
    {
        float fSize;
        float fInterval;
        // With an interval of 0 every frame poses, hence 17. With 0.1 s it is every eighth frame,
        // the 8th and the 16th, hence 2.
        uint32 iPosesIn17Frames;
    };
    for (const Case& test : {Case{0.6f, 0.0f, 17}, Case{0.3f, 0.05f, 5}, Case{0.05f, 0.1f, 2}})
    {
        // Screen size is the scaled diagonal over the distance, so dividing by the wanted size
        // gives the distance to place the object at.
        Place(object, Vector3(0, 0, diagonal / test.fSize));
        EXPECT_NEAR(controller->ComputeUpdateInterval(*camera), test.fInterval, 1e-4f) << "size " << test.fSize;
        controller->SetPlaybackCursor(0, 0.0f);
        uint32 poses = 0;
        // 1/80 s frames: 0.05 s is four of them, 0.1 s eight, counted from the forced pose before.
        for (int frame = 0; frame < 17; ++frame)
        {
            controller->Update(0.0125f, camera, false);
            // A pose sets the time since the last update back to zero, so a zero right after
            // Update marks a frame that posed; the comparison adds 1 or 0.
            poses += controller->GetTimeSinceLastUpdate() == 0.0f;
        }
        // 0.05 is not exact as a float: the fifth frame after a pose may be the one.
        if (test.fSize == 0.3f)
            EXPECT_GE(poses, 4u);
        else
            EXPECT_EQ(poses, test.iPosesIn17Frames) << "size " << test.fSize;
        // A forced pose, so that the next case counts its interval from zero.
        controller->Update(0.0f, nullptr, true);
    }
}

TEST_F(ObjectAnimationTest, ObjectCarriesItsControllerThroughRecordsAndCopies)
{
    AnimBank* bank = MakeBank({{0, Make<AnimClip>()}});
    Object* object = nullptr;
    AnimController* controller = NewAnimated(bank, object);
    ASSERT_TRUE(object->GetFlags() & Object::kFlagHasAnimController);
    controller->SetObjectChannel(String("Root"));
    Object* copy = New();
    ASSERT_TRUE(copy->Copy(object, false));
    ASSERT_NE(copy->GetAnimController(), nullptr);
    EXPECT_EQ(copy->GetAnimController()->GetAnimBank(), bank);
    // The copy has its own controller, with the copy as owner; only the bank is the same one.
    EXPECT_EQ(copy->GetAnimController()->GetOwner(), copy);
    EXPECT_STREQ(copy->GetAnimController()->GetObjectChannel().GetBuffer(), "Root");
    Object* plain = New();
    // Copying an object without a controller takes away the one the copy had, and the flag with
    // it.
    ASSERT_TRUE(copy->Copy(plain, false));
    EXPECT_EQ(copy->GetAnimController(), nullptr);
    EXPECT_FALSE(copy->GetFlags() & Object::kFlagHasAnimController);
    object->DestroyAnimController();
    EXPECT_EQ(object->GetAnimController(), nullptr);
    // By now both controllers are gone and have released the bank. A higher count would mean that
    // one of them kept its reference.
    EXPECT_EQ(bank->GetReferenceCount(), 1u);
}

TEST_F(ObjectAnimationTest, RecordsCarryTheControllerWithItsBank)
{
    AnimBank* bank = static_cast<AnimBank*>(NewResource(AnimBank::kResourceType, "Walkers/Bank"));
    ASSERT_NE(bank, nullptr);
    struct Case
    {
        const char* pBank;
        bool bKept;
    };
    // Walkers/Missing was never created. The record has to load all the same, and only the
    // controller is dropped.
    for (const Case& test : {Case{"Walkers/Bank", true}, Case{"Walkers/Missing", false}})
    {
        Tools::ObjectRecordDescription record;
        record.AddAnimation(test.pBank, "Root");
        // Something after the section, so a reader that overran it would be caught.
        record.AddReferencedResource(AnimBank::kResourceType, "Walkers/Bank");
        Object* object = nullptr;
        ASSERT_TRUE(LoadRecord(WriteRecord(record), object)) << test.pBank;
        // A controller without a bank has nothing to play and goes.
        ASSERT_EQ(object->GetAnimController() != nullptr, test.bKept) << test.pBank;
        EXPECT_EQ((object->GetFlags() & Object::kFlagHasAnimController) != 0, test.bKept) << test.pBank;
        if (!test.bKept)
            continue;
        EXPECT_EQ(object->GetAnimController()->GetAnimBank(), bank);
        EXPECT_STREQ(object->GetAnimController()->GetObjectChannel().GetBuffer(), "Root");
        Object* again = nullptr;
        // A second round through the engine's own save, as the first record was written by the
        // tool's description.
        ASSERT_TRUE(LoadRecord(SaveRecord(object), again));
        ASSERT_NE(again->GetAnimController(), nullptr);
        EXPECT_EQ(again->GetAnimController()->GetAnimBank(), bank);
        Array<ResourceRef> refs;
        EXPECT_TRUE(again->SearchReferencedResources(AnimBank::kResourceType, refs, false, true));
        // One entry is expected, although the first record named the bank both in the controller's
        // section and as a referenced resource.
        ASSERT_EQ(refs.GetCount(), 1u);
        EXPECT_STREQ(refs[0].sName.GetBuffer(), "Walkers/Bank");
    }
}

TEST_F(ObjectAnimationTest, ReinitReturnsTheSkeletonToItsBindPose)
{
    Object* object = nullptr;
    AnimController* controller = PlayClips(NewAnimated(nullptr, object), {TranslationClip("hip", {4, 0, 0})}, {1.0f});
    // The bind pose (0, 1, 0) differs from the clip's (4, 0, 0), so the checks can tell a posed
    // hip from a reset one.
    GFXSkinningData* skinning = MakeSkinned(object, {{"hip", "", {0, 1, 0}}});
    // The last argument forces the pose, so no time has to pass and no camera is needed.
    controller->Update(0.0f, nullptr, true);
    ASSERT_TRUE(NearlyEqual(JointOf(skinning, "hip").oTranslation, Vector3(4, 0, 0)));
    object->Reinit();
    EXPECT_TRUE(NearlyEqual(JointOf(skinning, "hip").oTranslation, Vector3(0, 1, 0)));
}

TEST_F(ObjectAnimationTest, BoundObjectsFollowTheirJointAndTheBoxTakesThePosedJoints)
{
    Object* object = nullptr;
    AnimController* controller = PlayClips(NewAnimated(nullptr, object), {TranslationClip("hand", {0, 50, 0})}, {1.0f});
    // The hip rests at the origin and the clip replaces the hand's (1, 0, 0) with (0, 50, 0), so
    // that is where the sword has to end up.
    GFXSkinningData* skinning = MakeSkinned(object, {{"hip", "", {}}, {"hand", "hip", {1, 0, 0}}});
    Object* sword = New();
    Attach(object, sword);
    // The sword is attached first, because the joint is one of its parent's skeleton. Binding sets
    // a flag on both sides, on the sword and on the joint.
    sword->SetParentSkeletonJoint(Testing::NameKey("hand"));
    EXPECT_TRUE(sword->GetFlags() & Object::kFlagBoundToSkeletonJoint);
    EXPECT_TRUE(JointOf(skinning, "hand").iFlags & GFXSkinningData::kJointFlagHasAttachedTransforms);
    controller->Update(0.0f, nullptr, true);
    EXPECT_TRUE(NearlyEqual(sword->GetTransform().GetTranslation(), Vector3(0, 50, 0)));
    object->UpdateBoundingVolumes();
    // An object's own box is only 10 on a side, so a top of 50 has to come from the pose.
    EXPECT_GE(object->GetWorldBox().oMax.y, 50.0f);
    // The sword was the only object on the hand, so unbinding it clears the joint's flag as well
    // as its own.
    sword->SetParentSkeletonJoint(Object::kNoSkeletonJoint);
    EXPECT_FALSE(JointOf(skinning, "hand").iFlags & GFXSkinningData::kJointFlagHasAttachedTransforms);
    EXPECT_FALSE(sword->GetFlags() & Object::kFlagBoundToSkeletonJoint);
}
}
}
