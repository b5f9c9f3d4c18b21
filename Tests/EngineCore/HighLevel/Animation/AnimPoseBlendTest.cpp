/*
 * Checks how an animation controller turns weighted clip layers into a pose, for skeleton joints
 * and for the owner's own transform. A test builds clips with known keys, puts each on a layer
 * with a level, and then calls UpdateSkeleton, UpdateObjectChannel or Update. The result is read
 * back from the skinning joints or the owner's transform and compared with values worked out by
 * hand. Joint tests must give the owner a skeleton through MakeSkinned before posing, since that
 * call supplies the joints and their rest pose.
 */
#include "EngineCore/HighLevel/Animation/AnimController.h"

#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Timer.h"
#include "Tests/Support/AnimOwnerTestSupport.h"
#include "Tests/Support/AnimationTestSupport.h"
#include "Tests/Support/FakeClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::NearlyEqual;

// The square root of 0.5 is both the sine and the cosine of 45 degrees, half of a quarter turn, so
// each constant below is a unit quaternion for 90 degrees about one axis, with w last.
const float kHalf = std::sqrt(0.5f);
const Quaternion kQuarterX(kHalf, 0.0f, 0.0f, kHalf);
const Quaternion kQuarterY(0.0f, kHalf, 0.0f, kHalf);
const Quaternion kQuarterZ(0.0f, 0.0f, kHalf, kHalf);

// Adds constant-rotation clips and a one-call player to the shared controller fixture.
class AnimPoseBlendTest : public Testing::AnimControllerTest
{
protected:
    AnimClip* RotationClip(const char* channel, const Quaternion& value)
    {
        // Both keys hold the same value, so the sampled rotation does not depend on where the
        // cursor stands between 0 and 10.
        AnimClip* clip = Make<AnimClip>();
        AddRotations(clip, channel, {{0, value}, {10, value}});
        return clip;
    }

    // Plays clip i of the bank on layer i at levels[i].
    AnimController* Play(Owner*& owner, std::initializer_list<AnimClip*> clips, std::initializer_list<float> levels)
    {
        // The owner comes back through the reference because callers still need it to attach a
        // skeleton or to read the transform.
        return PlayClips(NewAnimated(nullptr, owner), clips, levels);
    }
};

TEST_F(AnimPoseBlendTest, JointTranslationsBlendByLevelsAndOneLayerStandsUnweighted)
{
    struct Case
    {
        std::vector<Vector3> oValues;
        std::vector<float> oLevels;
        Vector3 oExpected;
    };
    // Worked values: 0.25 * 0 + 0.75 * 4 = 3 for the first case, and 0.5 * 4, 0.25 * 8 and 0.25 *
    // 2 for the third. A single layer at level 0.25 still yields the full 4, not 1, because there
    // is nothing to blend it with.
    const Case cases[] = {{{{0, 0, 0}, {4, 0, 0}}, {0.25f, 0.75f}, {3, 0, 0}},
                          {{{4, 0, 0}}, {0.25f}, {4, 0, 0}},
                          {{{4, 0, 0}, {0, 8, 0}, {0, 0, 2}}, {0.5f, 0.25f, 0.25f}, {2, 2, 0.5f}},
                          // A layer below 1e-6 takes no part.
                          {{{4, 0, 0}, {9, 9, 9}}, {1.0f, 0.0000001f}, {4, 0, 0}}};
    for (const Case& test : cases)
    {
        Owner* owner = nullptr;
        std::vector<AnimClip*> clips;
        for (const Vector3& value : test.oValues)
            clips.push_back(TranslationClip("hip", value));
        AnimBank* bank = Make<AnimBank>();
        // Bank slot i and layer i hold the same clip, which is why the loop below can pass the
        // layer number as the clip index too.
        for (uint32 i = 0; i < clips.size(); ++i)
            bank->SetClip(i, clips[i]);
        AnimController* controller = NewAnimated(bank, owner);
        uint32 layer = 0;
        for (float level : test.oLevels)
        {
            controller->SetCurrentClip(layer, layer);
            controller->SetPlaybackLevel(layer, level, 0.0f);
            ++layer;
        }
        // The rest translation (0, 1, 0) differs from every expected value, so a joint that was
        // never posed fails the test.
        GFXSkinningData* skinning = MakeSkinned(owner, {{"hip", "", {0, 1, 0}}});
        ASSERT_NE(skinning, nullptr);
        EXPECT_TRUE(controller->UpdateSkeleton(0.0f, true));
        // The blend has to arrive both in the animated pose and in the joint's resulting
        // translation.
        EXPECT_TRUE(NearlyEqual(JointOf(skinning, "hip").oAnimatedTranslation, test.oExpected));
        EXPECT_TRUE(NearlyEqual(JointOf(skinning, "hip").oTranslation, test.oExpected));
    }
}

TEST_F(AnimPoseBlendTest, RotationsChainTheirSlerps)
{
    const Quaternion q[] = {Quaternion(), kQuarterX, kQuarterY};
    Quaternion result;
    Owner* owner = nullptr;
    AnimController* controller = NewAnimated(nullptr, owner);
    // Each key pairs a level with a rotation. The second slerp factor is its level over the total,
    // here 1 / (1 + 1).
    const AnimController::JointRBlendKey two[] = {{1.0f, q[0]}, {1.0f, q[1]}};
    controller->ComputeFinalRotation(result, 2, two);
    EXPECT_TRUE(NearlyEqual(result, Slerp(q[0], q[1], 0.5f)));
    // The divisor is the total of all the levels, not a running one: the first slerp already uses
    // 1/3, where a running total would give 1/2. The order of the keys therefore matters to the
    // result.
    const AnimController::JointRBlendKey three[] = {{1.0f, q[0]}, {1.0f, q[1]}, {1.0f, q[2]}};
    controller->ComputeFinalRotation(result, 3, three);
    EXPECT_TRUE(NearlyEqual(result, Slerp(Slerp(q[0], q[1], 1.0f / 3.0f), q[2], 1.0f / 3.0f)));
    // The first level enters only through the total.
    const AnimController::JointRBlendKey weighted[] = {{3.0f, q[0]}, {1.0f, q[1]}};
    // Levels 3 and 1 give 1 / 4 for the second key.
    controller->ComputeFinalRotation(result, 2, weighted);
    EXPECT_TRUE(NearlyEqual(result, Slerp(q[0], q[1], 0.25f)));
    // With a count of one, the second key is left out and the first rotation comes back as it is,
    // whatever its level.
    controller->ComputeFinalRotation(result, 1, weighted);
    EXPECT_TRUE(NearlyEqual(result, q[0]));

    Owner* posed = nullptr;
    // The same rule through the whole path from clips to joint: levels 1 and 1 total 2, so the
    // second layer enters with 0.5.
    AnimController* blending = Play(posed, {RotationClip("hip", kQuarterX), RotationClip("hip", kQuarterZ)}, {1.0f, 1.0f});
    GFXSkinningData* skinning = MakeSkinned(posed, {{"hip", "", {}}});
    blending->UpdateSkeleton(0.0f, true);
    EXPECT_TRUE(NearlyEqual(JointOf(skinning, "hip").oAnimatedRotation, Slerp(kQuarterX, kQuarterZ, 0.5f)));
}

TEST_F(AnimPoseBlendTest, AdditiveLayersAddTheirOffsetsFromTheRestPose)
{
    AnimClip* base = TranslationClip("hip", {1, 0, 0});
    AnimClip* added = TranslationClip("hip", {2, 1, 0});
    AddRotations(added, "hip", {{0, kQuarterX}});
    AddScales(added, "hip", {{0, {3, 1, 1}}});
    Owner* owner = nullptr;
    AnimController* controller = Play(owner, {base, added}, {1.0f, 0.5f});
    // Only layer 1 turns additive; layer 0 still supplies the pose that the offsets are added to.
    controller->SetPlaybackBlendMode(1, AnimController::kPlaybackBlendModeAdditive);
    // Rest translation (0, 1, 0): the additive layer's offset is (2, 0, 0), half of it counts.
    GFXSkinningData* skinning = MakeSkinned(owner, {{"hip", "", {0, 1, 0}}});
    controller->UpdateSkeleton(0.0f, true);
    const GFXSkinningData::Joint& hip = JointOf(skinning, "hip");
    // Base (1, 0, 0) plus half of the offset (2, 0, 0).
    EXPECT_TRUE(NearlyEqual(hip.oAnimatedTranslation, Vector3(2, 0, 0)));
    // The added clip's quarter turn about x does not show: the joint keeps the identity rotation.
    EXPECT_TRUE(NearlyEqual(hip.oAnimatedRotation, Quaternion()));
    // The base clip has no scale track, so the rest scale 1 stands, and half of the offset 3 - 1
    // is added in x: 1 + 0.5 * 2 = 2.
    EXPECT_TRUE(NearlyEqual(hip.oAnimatedScale, Vector3(2, 1, 1)));
}

TEST_F(AnimPoseBlendTest, ChannelsAClipLacksStandAtRestOnlyWhenAsked)
{
    struct Case
    {
        bool bIgnore;
        Vector3 oExpected;
    };
    // Layer 1 has no channel for the tip. When that is ignored, layer 0 alone decides and gives 5;
    // otherwise layer 1 contributes the tip's rest value 1 at an equal level, and (5 + 1) / 2 = 3.
    for (const Case& test : {Case{true, {5, 0, 0}}, Case{false, {3, 0, 0}}})
    {
        Owner* owner = nullptr;
        AnimController* controller = Play(owner, {TranslationClip("tip", {5, 0, 0}), TranslationClip("hip", {7, 7, 7})}, {1.0f, 1.0f});
        // The switch belongs to a layer, so it is set on the one whose clip lacks the channel.
        controller->SetPlaybackIgnoreNotAnimatedChannels(1, test.bIgnore);
        GFXSkinningData* skinning = MakeSkinned(owner, {{"hip", "", {}}, {"tip", "hip", {1, 0, 0}}});
        controller->UpdateSkeleton(0.0f, true);
        EXPECT_TRUE(NearlyEqual(JointOf(skinning, "tip").oAnimatedTranslation, test.oExpected)) << "ignore " << test.bIgnore;
    }
}

TEST_F(AnimPoseBlendTest, IgnoringScaleTracksLeavesTheRestScale)
{
    for (const bool ignore : {false, true})
    {
        AnimClip* clip = TranslationClip("hip", {});
        AddScales(clip, "hip", {{0, {2, 2, 2}}});
        Owner* owner = nullptr;
        AnimController* controller = Play(owner, {clip}, {1.0f});
        // With the flag set the clip's scale key of 2 is passed over and the joint keeps its rest
        // scale of 1; with it clear, the key comes through.
        controller->SetFlags(AnimController::kFlagIgnoreJointsScaleTracks, ignore);
        GFXSkinningData* skinning = MakeSkinned(owner, {{"hip", "", {}}});
        controller->UpdateSkeleton(0.0f, true);
        EXPECT_TRUE(NearlyEqual(JointOf(skinning, "hip").oScale, ignore ? Vector3(1, 1, 1) : Vector3(2, 2, 2)));
    }
}

TEST_F(AnimPoseBlendTest, SkeletonScaleMultipliesTheLayersTranslations)
{
    Owner* owner = nullptr;
    AnimController* controller = Play(owner, {TranslationClip("hip", {1, 2, 3})}, {1.0f});
    // The scale is given per layer and multiplies what that layer's clip yields: (1, 2, 3) * 2.
    controller->SetSkeletonScale(0, 2.0f);
    GFXSkinningData* skinning = MakeSkinned(owner, {{"hip", "", {}}});
    controller->UpdateSkeleton(0.0f, true);
    EXPECT_TRUE(NearlyEqual(JointOf(skinning, "hip").oAnimatedTranslation, Vector3(2, 4, 6)));
}

TEST_F(AnimPoseBlendTest, ObjectChannelTranslationsSumAtFullLevelsElseBlend)
{
    for (const bool full : {true, false})
    {
        Owner* owner = nullptr;
        // Full levels ignore 0.25 and 0.75 and simply add 1 + 2 = 3; otherwise 0.25 * 1 + 0.75 * 2
        // = 1.75.
        AnimController* controller = Play(owner, {TranslationClip("Root", {1, 0, 0}), TranslationClip("Root", {2, 0, 0})}, {0.25f, 0.75f});
        controller->SetObjectChannel(String("Root"));
        controller->SetFlags(AnimController::kFlagObjectChannelFullPlaybackLevels, full);
        EXPECT_TRUE(controller->UpdateObjectChannel(0.0f));
        EXPECT_TRUE(NearlyEqual(owner->GetTransform().GetTranslation(), full ? Vector3(3, 0, 0) : Vector3(1.75f, 0, 0)));
    }
    Owner* owner = nullptr;
    AnimController* controller = Play(owner, {TranslationClip("Root", {1, 0, 0})}, {1.0f});
    // The update reports false both while no object channel is named and when the named one is in
    // none of the playing clips.
    EXPECT_FALSE(controller->UpdateObjectChannel(0.0f));
    controller->SetObjectChannel(String("Elsewhere"));
    EXPECT_FALSE(controller->UpdateObjectChannel(0.0f));
}

TEST_F(AnimPoseBlendTest, ObjectChannelPosesTheTransformAndHonoursItsTrackSwitches)
{
    AnimClip* clip = Make<AnimClip>();
    AddTranslations(clip, "Root", {{0, {0, 0, 0}}, {30, {30, 0, 0}}});
    AddRotations(clip, "Root", {{0, kQuarterY}});
    AddScales(clip, "Root", {{0, {2, 2, 2}}});
    struct Case
    {
        uint32 iFlags;
        bool bTranslation, bRotation, bScale;
    };
    // Bits 0x8, 0x10 and 0x20 each switch off one track, for translation, rotation and scale in
    // that order. Passing 0 sets no flag, so that case shows the full pose.
    for (const Case& test : {Case{0, true, true, true}, Case{0x8, false, true, true}, Case{0x10, true, false, true}, Case{0x20, true, true, false}})
    {
        Owner* owner = nullptr;
        AnimController* controller = Play(owner, {clip}, {1.0f});
        controller->SetObjectChannel(String("Root"));
        controller->SetFlags(test.iFlags, true);
        // The translation track rises by one unit per key frame, so cursor 12 reads as x = 12;
        // rotation and scale have a single key and hold it there.
        controller->SetPlaybackCursor(0, 12.0f);
        controller->UpdateObjectChannel(0.0f);
        const Transform& transform = owner->GetTransform();
        // A track that is switched off leaves the owner's transform at its starting value.
        EXPECT_TRUE(NearlyEqual(transform.GetTranslation(), test.bTranslation ? Vector3(12, 0, 0) : Vector3()));
        EXPECT_TRUE(NearlyEqual(transform.GetRotation(), test.bRotation ? kQuarterY : Quaternion()));
        EXPECT_TRUE(NearlyEqual(transform.GetScale(), test.bScale ? Vector3(2, 2, 2) : Vector3(1, 1, 1)));
    }
}

// Update poses at the current cursor and only then moves it on, so each expected position belongs
// to the cursor left by the update before.
TEST_F(AnimPoseBlendTest, IncrementalTranslationMovesByTheMotionAcrossALoop)
{
    AnimClip* clip = Make<AnimClip>();
    AddTranslations(clip, "Root", {{0, {0, 0, 0}}, {30, {30, 0, 0}}});
    Owner* owner = nullptr;
    AnimController* controller = Play(owner, {clip}, {1.0f});
    controller->SetObjectChannel(String("Root"));
    controller->SetFlags(AnimController::kFlagObjectChannelIncrementalTranslation, true);
    controller->SetPlaybackCursor(0, 20.0f);
    // Frames of 1/6 s: 10 key frames each. The first pose only takes its bearings.
    controller->Update(1.0f / 6.0f, nullptr, true);
    EXPECT_TRUE(NearlyEqual(owner->GetTransform().GetTranslation(), Vector3()));
    // The loop wrapped from 30 to 0 with 10 of motion to the end: that much, then on to 10.
    controller->Update(1.0f / 6.0f, nullptr, true);
    EXPECT_TRUE(NearlyEqual(owner->GetTransform().GetTranslation(), Vector3(10, 0, 0), 1e-3f));
    // The second update posed at 0 and then went on by 10 key frames.
    EXPECT_NEAR(controller->GetLayer(0)->fCursor, 10.0f, 1e-3f);
    // From 0 to 10: 10 further.
    controller->Update(1.0f / 6.0f, nullptr, true);
    EXPECT_TRUE(NearlyEqual(owner->GetTransform().GetTranslation(), Vector3(20, 0, 0), 1e-3f));
}

TEST_F(AnimPoseBlendTest, OnceLayerShowsItsEndPoseThenDropsOut)
{
    AnimClip* clip = Make<AnimClip>();
    AddTranslations(clip, "Root", {{0, {0, 0, 0}}, {30, {30, 0, 0}}});
    Owner* owner = nullptr;
    AnimController* controller = Play(owner, {clip}, {1.0f});
    controller->SetObjectChannel(String("Root"));
    controller->SetPlaybackMode(0, AnimController::kPlaybackModeOnce);
    controller->SetPlaybackCursor(0, 29.0f);
    const Transform& transform = owner->GetTransform();
    // A step of 0.05 s is 3 key frames. This update shows 29 and then moves the cursor, which
    // stops at the last key, 30, instead of wrapping.
    controller->Update(0.05f, nullptr, true);
    EXPECT_TRUE(NearlyEqual(transform.GetTranslation(), Vector3(29, 0, 0)));
    controller->Update(0.05f, nullptr, true);
    EXPECT_TRUE(NearlyEqual(transform.GetTranslation(), Vector3(30, 0, 0)));
    // A value that the clip cannot produce shows whether the next update still writes the
    // transform.
    owner->GetTransform().SetTranslation(Vector3(-1, 0, 0), kParentSpace);
    controller->Update(0.05f, nullptr, true);
    EXPECT_TRUE(NearlyEqual(transform.GetTranslation(), Vector3(-1, 0, 0)));
    // Setting the cursor brings the finished layer back into play.
    controller->SetPlaybackCursor(0, 10.0f);
    controller->Update(0.05f, nullptr, true);
    EXPECT_TRUE(NearlyEqual(transform.GetTranslation(), Vector3(10, 0, 0)));
}

TEST_F(AnimPoseBlendTest, UndrawnSkeletonsArePosedOnlyWhenAskedOrDirty)
{
    Quorin::Testing::FakeClock clock;
    Timer timer;
    // The services keep a pointer to this local timer, so it has to be taken out again before the
    // test returns.
    CoreServices::SetFrameTimer(&timer);
    AnimClip* clip = Make<AnimClip>();
    AddTranslations(clip, "hip", {{0, {0, 0, 0}}, {60, {60, 0, 0}}});
    Owner* owner = nullptr;
    AnimController* controller = Play(owner, {clip}, {1.0f});
    GFXSkinningData* skinning = MakeSkinned(owner, {{"hip", "", {0, 5, 0}}});
    // Switching to another clip and back leaves the same clip playing but marks the pose as dirty.
    controller->SetCurrentClip(0, 1);
    controller->SetCurrentClip(0, 0);
    // Dirty: posed although never drawn.
    clock.Advance(1500000);
    timer.Update();
    controller->Update(0.1f, nullptr, false);
    // Zero is the clip's first key; the rest translation (0, 5, 0) would remain if the skeleton
    // had not been posed.
    EXPECT_TRUE(NearlyEqual(JointOf(skinning, "hip").oAnimatedTranslation, Vector3()));
    // No longer dirty and still not drawn, the joint keeps its old pose although the cursor stood
    // at 6. Each 0.1 s moves it by 6 key frames, posed or not.
    controller->Update(0.1f, nullptr, false);
    EXPECT_TRUE(NearlyEqual(JointOf(skinning, "hip").oAnimatedTranslation, Vector3()));
    controller->SetFlags(AnimController::kFlagPoseWhenNotDrawn, true);
    controller->Update(0.1f, nullptr, false);
    // Two updates of 6 key frames have passed, so the first pose after the flag is set jumps
    // straight to 12.
    EXPECT_TRUE(NearlyEqual(JointOf(skinning, "hip").oAnimatedTranslation, Vector3(12, 0, 0)));
    controller->SetFlags(AnimController::kFlagPoseWhenNotDrawn, false);
    // With the flag cleared again, resetting the mesh instance's time is what makes it count as
    // drawn, and the cursor's 18 shows.
    owner->GetMeshInstance()->ResetTime();
    controller->Update(0.1f, nullptr, false);
    EXPECT_TRUE(NearlyEqual(JointOf(skinning, "hip").oAnimatedTranslation, Vector3(18, 0, 0)));
    // The timer is about to go out of scope, so the pointer to it must not stay behind.
    CoreServices::SetFrameTimer(nullptr);
}
}
}
