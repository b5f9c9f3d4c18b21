/*
 * Checks how an animation controller moves its layers' cursors, fades their levels, takes key
 * frame ranges from a bank's clips, and stores its settings. The tests get their controllers from
 * the AnimControllerTest fixture, drive them through the public setters and read the result back
 * from the layer itself. Layer motion is mostly tested through ProgressLayers, which works without
 * a bank; Update adds conditions around it, a bank and the playback flag. The storage tests write
 * a section to an in-memory file, rewind it and load it back.
 */
#include "EngineCore/HighLevel/Animation/AnimController.h"

#include "EngineCore/LowLevel/Core/File.h"
#include "Tests/Support/AnimOwnerTestSupport.h"
#include "Tests/Support/LogRecorder.h"

#include <gtest/gtest.h>

namespace Quorin::EngineCore
{
namespace
{
using Testing::AnimControllerTest;
using Layer = AnimController::BlendLayer;

constexpr uint32 kOnce = AnimController::kPlaybackModeOnce;
constexpr uint32 kOnceReversed = AnimController::kPlaybackModeOnceReversed;
constexpr uint32 kLoop = AnimController::kPlaybackModeLoop;
constexpr uint32 kLoopReversed = AnimController::kPlaybackModeLoopReversed;
constexpr uint32 kMirrored = AnimController::kPlaybackModeLoopMirrored;
constexpr uint8 kOut = AnimController::kLayerFlagOutOfRange;
constexpr uint8 kForward = AnimController::kLayerFlagForward;

TEST_F(AnimControllerTest, NewControllerHasItsDefaults)
{
    Owner* owner = nullptr;
    AnimController* controller = NewAnimated(nullptr, owner);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->GetOwner(), owner);
    EXPECT_EQ(controller->GetFlags(), AnimController::kFlagPlaybackEnabled);
    EXPECT_EQ(controller->GetTimeSinceLastUpdate(), 9999.0f);
    EXPECT_EQ(controller->GetFarUpdateInterval(), 0.1f);
    for (uint32 i = 0; i < AnimController::kLayerCount; ++i)
    {
        const Layer& layer = *controller->GetLayer(i);
        EXPECT_EQ(layer.iFlags, 0xD);
        EXPECT_EQ(layer.iPlaybackMode, kLoop);
        EXPECT_EQ(layer.fCursor, 1.0f);
        EXPECT_EQ(layer.fSpeed, 60.0f);
        // Layer 0 alone starts at full level; the others stay at zero until SetPlaybackLevel
        // raises them.
        EXPECT_EQ(layer.fLevel, i == 0 ? 1.0f : 0.0f);
        EXPECT_EQ(layer.iKeyFrameEnd, 1u);
    }
    // Layers past the eighth do not exist; their setters do nothing.
    EXPECT_EQ(controller->GetLayer(8), nullptr);
    controller->SetPlaybackLevel(8, 1.0f, 0.0f);
    // The largest index is tried besides the first invalid one, because a bounds check that added
    // one to it would wrap round to 0. On a real layer SetCurrentClip dirties the pose, so a clean
    // pose shows that nothing was taken.
    controller->SetCurrentClip(0xFFFFFFFF, 3);
    EXPECT_FALSE(controller->IsPoseDirty());
}

// One step of layer 0: mode, starting cursor and time go in, cursor and flags come out. At 60 key
// frames a second a step of 0.05 seconds moves the cursor by 3 key frames.
struct ModeCase
{
    uint32 iMode;
    float fCursor;
    float fDt;
    // When set, a play-once layer that already stands on its end is flagged by the next step. When
    // clear, the same step leaves the cursor at 30 without the flag.
    bool bIgnoreIfOut;
    // Loops carry the overshoot over: 29 + 3 = 32 becomes 2, and landing exactly on the end, 27 +
    // 3 = 30, already becomes 0. Reversed, 1 - 3 = -2 becomes 28. The mirrored loop reflects 32 to
    // 28. The play-once modes clamp, 32 to 30 and -2 to 0.
    float fExpectedCursor;
    // Reaching an end is not yet out of range: from 29 a play-once cursor stops at 30 without
    // kOut, and a step that starts at 30 sets it. The mirrored loop clears kForward when it turns,
    // while the reversed modes leave it set. An unknown mode, 9 here, moves nothing.
    uint8 iExpectedFlags;
};

// Range 0 to 30 at 60 key frames a second.
const ModeCase kModeCases[] = {
    {kLoop, 29, 0.05f, true, 2, kForward},
    {kLoop, 27, 0.05f, true, 0, kForward},
    {kLoop, 10, 0.05f, true, 13, kForward},
    {kLoopReversed, 1, 0.05f, true, 28, kForward},
    {kLoopReversed, 10, 0.05f, true, 7, kForward},
    {kMirrored, 29, 0.05f, true, 28, 0},
    {kOnce, 29, 0.05f, true, 30, kForward},
    {kOnce, 30, 0.05f, true, 30, kForward | kOut},
    {kOnce, 30, 0.05f, false, 30, kForward},
    {kOnceReversed, 1, 0.05f, true, 0, kForward},
    {kOnceReversed, 0, 0.05f, true, 0, kForward | kOut},
    {9, 12, 0.05f, true, 12, kForward},
};

TEST_F(AnimControllerTest, PlaybackModesMoveTheCursorAtTheirKeys)
{
    for (const ModeCase& test : kModeCases)
    {
        // Each row gets a new controller, so flags left by one case cannot reach the next.
        AnimController* controller = NewPlaying(test.iMode, test.fCursor);
        controller->SetPlaybackIgnoreIfCursorOutOfRange(0, test.bIgnoreIfOut);
        controller->ProgressLayers(test.fDt);
        const Layer& layer = *controller->GetLayer(0);
        EXPECT_NEAR(layer.fCursor, test.fExpectedCursor, 1e-4f) << "mode " << test.iMode << " from " << test.fCursor;
        EXPECT_EQ(layer.iFlags & (kForward | kOut), test.iExpectedFlags) << "mode " << test.iMode << " from " << test.fCursor;
    }
}

TEST_F(AnimControllerTest, MirroredLoopTurnsAtBothEnds)
{
    AnimController* controller = NewPlaying(kMirrored, 29);
    controller->ProgressLayers(0.05f);
    EXPECT_NEAR(controller->GetLayer(0)->fCursor, 28.0f, 1e-4f);
    // The layer remembers its direction between steps, so this one goes 28 - 3 = 25.
    controller->ProgressLayers(0.05f);
    EXPECT_NEAR(controller->GetLayer(0)->fCursor, 25.0f, 1e-4f);
    // Setting the cursor must leave the direction alone. Still running backwards, 1 - 3 = -2
    // reflects off the begin to 2; running forwards, the step would give 4.
    controller->SetPlaybackCursor(0, 1);
    controller->ProgressLayers(0.05f);
    EXPECT_NEAR(controller->GetLayer(0)->fCursor, 2.0f, 1e-4f);
    EXPECT_TRUE(controller->GetLayer(0)->iFlags & kForward);
}

TEST_F(AnimControllerTest, OutOfRangeLayerKeepsItsCursorUntilSetAgain)
{
    AnimController* controller = NewPlaying(kOnce, 30);
    controller->ProgressLayers(0.05f);
    ASSERT_TRUE(controller->GetLayer(0)->iFlags & kOut);
    // A change of mode clears the flag. Once the mode is back to kOnce, the next step sets it
    // again, as the cursor still stands on 30.
    controller->SetPlaybackMode(0, kLoop);
    EXPECT_FALSE(controller->GetLayer(0)->iFlags & kOut);
    controller->SetPlaybackMode(0, kOnce);
    controller->ProgressLayers(0.05f);
    // A longer range does not wake the layer by itself: the flag stays, so the cursor remains at
    // 30 although 33 would now be inside the range.
    controller->SetPlaybackKeyFrameEnd(0, 40);
    controller->ProgressLayers(0.05f);
    EXPECT_EQ(controller->GetLayer(0)->fCursor, 30.0f);
    // Setting the cursor does wake it, and the next step moves 31 + 3 = 34.
    controller->SetPlaybackCursor(0, 31);
    controller->ProgressLayers(0.05f);
    EXPECT_NEAR(controller->GetLayer(0)->fCursor, 34.0f, 1e-4f);
}

TEST_F(AnimControllerTest, LevelsClampAndFadeToTheirTarget)
{
    Owner* owner = nullptr;
    AnimController* controller = NewAnimated(nullptr, owner);
    struct Case
    {
        float fLevel;
        float fExpected;
    };
    for (const Case& test : {Case{1.5f, 1.0f}, Case{-2.0f, 0.0f}, Case{0.25f, 0.25f}})
    {
        // With a fade time of zero the level jumps at once, so level and target both hold the
        // clamped value and no speed is left.
        controller->SetPlaybackLevel(2, test.fLevel, 0.0f);
        EXPECT_EQ(controller->GetLayer(2)->fLevel, test.fExpected);
        EXPECT_EQ(controller->GetLayer(2)->fTargetLevel, test.fExpected);
        EXPECT_EQ(controller->GetLayer(2)->fLevelSpeed, 0.0f);
    }
    // The fade speed is the distance over the time, (1 - 0) / 0.5 = 2 a second. The level itself
    // waits for ProgressLayers: four steps of 0.1 seconds bring it to 0.8.
    controller->SetPlaybackLevel(1, 1.0f, 0.5f);
    EXPECT_EQ(controller->GetLayer(1)->fLevel, 0.0f);
    EXPECT_FLOAT_EQ(controller->GetLayer(1)->fLevelSpeed, 2.0f);
    for (int frame = 0; frame < 4; ++frame)
        controller->ProgressLayers(0.1f);
    EXPECT_NEAR(controller->GetLayer(1)->fLevel, 0.8f, 1e-5f);
    // Three more steps would reach 1.4. The level stops on its target instead and the speed drops
    // to 0, which ends the fade.
    for (int frame = 0; frame < 3; ++frame)
        controller->ProgressLayers(0.1f);
    EXPECT_EQ(controller->GetLayer(1)->fLevel, 1.0f);
    EXPECT_EQ(controller->GetLayer(1)->fLevelSpeed, 0.0f);
    // A fade shorter than a microsecond is a cut.
    controller->SetPlaybackLevel(1, 0.0f, 1e-7f);
    EXPECT_EQ(controller->GetLayer(1)->fLevel, 0.0f);
}

TEST_F(AnimControllerTest, ClipsSetTheLayerRangeAndDirtyThePose)
{
    AnimClip* first = Make<AnimClip>();
    AddTranslations(first, "root", {{2, {}}, {12, {}}});
    AnimClip* other = Make<AnimClip>();
    AddTranslations(other, "root", {{5, {}}, {20, {}}});
    Owner* owner = nullptr;
    // Clip 7 is listed first on purpose: taking the first entry instead of the smallest index
    // would give the range 5 to 20.
    AnimController* controller = NewAnimated(MakeBank({{7, other}, {3, first}}), owner);
    // The bank's clip of the smallest index gives layer 0 its range; the clip index stays.
    EXPECT_EQ(controller->GetLayer(0)->iKeyFrameBegin, 2u);
    EXPECT_EQ(controller->GetLayer(0)->iKeyFrameEnd, 12u);
    EXPECT_EQ(controller->GetLayer(0)->fCursor, 2.0f);
    EXPECT_EQ(controller->GetLayer(0)->iClipIndex, 0u);
    EXPECT_FALSE(controller->IsPoseDirty());
    controller->SetCurrentClip(1, 7);
    EXPECT_EQ(controller->GetLayerClip(1), other);
    EXPECT_EQ(controller->GetLayer(1)->iKeyFrameBegin, 5u);
    EXPECT_EQ(controller->GetLayer(1)->iKeyFrameEnd, 20u);
    EXPECT_EQ(controller->GetLayer(1)->fCursor, 5.0f);
    EXPECT_TRUE(controller->IsPoseDirty());
    // A clip the bank lacks is taken, and plays nothing.
    controller->SetCurrentClip(2, 99);
    EXPECT_EQ(controller->GetLayerClip(2), nullptr);
    EXPECT_EQ(controller->GetLayer(2)->iKeyFrameEnd, 1u);
    // An update with no time passed is enough to clear the dirty pose, and it succeeds although
    // layer 2 names a clip that is not in the bank.
    EXPECT_TRUE(controller->Update(0.0f, nullptr, false));
    EXPECT_FALSE(controller->IsPoseDirty());
    // A changed range pulls the cursor along: the begin lifts it from 5 to 8, and the end then
    // brings it down to 6, even though that lies before the begin just set.
    controller->SetPlaybackKeyFrameBegin(1, 8);
    EXPECT_EQ(controller->GetLayer(1)->fCursor, 8.0f);
    controller->SetPlaybackKeyFrameEnd(1, 6);
    EXPECT_EQ(controller->GetLayer(1)->fCursor, 6.0f);
}

TEST_F(AnimControllerTest, UpdateDoesNothingWithoutBankOrWhenDisabled)
{
    Owner* owner = nullptr;
    AnimController* controller = NewAnimated(nullptr, owner);
    // The longer range gives the cursor room to move, so a cursor still at 1 means a skipped
    // update and not a range already used up.
    controller->SetPlaybackKeyFrameEnd(0, 30);
    controller->Update(0.1f, nullptr, false);
    EXPECT_EQ(controller->GetLayer(0)->fCursor, 1.0f);
    // An empty bank leaves layer 0's range alone.
    controller->SetAnimBank(MakeBank({}));
    controller->SetFlags(AnimController::kFlagPlaybackEnabled, false);
    controller->Update(0.1f, nullptr, false);
    EXPECT_EQ(controller->GetLayer(0)->fCursor, 1.0f);
    controller->SetFlags(AnimController::kFlagPlaybackEnabled, true);
    // The flag is all that changed since the last call, so it alone held the layer back: 1 + 0.1 *
    // 60 = 7.
    controller->Update(0.1f, nullptr, false);
    EXPECT_NEAR(controller->GetLayer(0)->fCursor, 7.0f, 1e-4f);
}

// The section as an object record of `version` holds it.
void WriteSection(File& file, uint32 version, const char* bank, const char* channel, uint32 flags)
{
    // The fields stand in the order Load reads them, and each is written only from the version
    // that introduced it. The third float, 0.75, is the one GetNearScreenSize returns. Rewinding
    // at the end lets the caller load at once.
    file.OpenInMemory(true);
    file.BeginWriteSection();
    file << String(bank);
    if (version >= AnimController::kVersionObjectChannel)
        file << String(channel);
    if (version >= AnimController::kVersionFlags)
        file << flags << 0.25f << 0.5f << 0.75f << 0.125f;
    file.EndWriteSection();
    file.SetCursor(0);
}

TEST_F(AnimControllerTest, SectionFlagsAreUpgradedByRecordVersion)
{
    struct Case
    {
        uint32 iVersion;
        uint32 iExpectedFlags;
    };
    // Records that hold flags store 0xF1 here. Versions 29 and 36 give 0x6, without the stored
    // 0x1. Version 40 keeps 0x1 and gains 0x2 and 0x4, 48 gains 0x4, and 50 gains nothing; these
    // three drop the upper bits 0xF0. Version 52 takes the value as it stands.
    for (const Case& test : {Case{29, 0x6}, Case{36, 0x6}, Case{40, 0x2 | 0x4 | 0x1}, Case{48, 0x4 | 0x1}, Case{50, 0x1}, Case{52, 0xF1}})
    {
        Owner* owner = nullptr;
        AnimController* controller = NewAnimated(nullptr, owner);
        File file;
        WriteSection(file, test.iVersion, "", "Hips", 0xF1);
        ASSERT_TRUE(controller->Load(file, test.iVersion));
        EXPECT_EQ(controller->GetFlags(), test.iExpectedFlags) << "version " << test.iVersion;
        const bool channel = test.iVersion >= AnimController::kVersionObjectChannel;
        EXPECT_STREQ(controller->GetObjectChannel().GetBuffer(), channel ? "Hips" : "");
        // The record holds just the name, so the key has to be derived on loading; without a name
        // it stays 0.
        EXPECT_EQ(controller->GetObjectChannelID(), channel ? Testing::NameKey("Hips") : 0u);
        EXPECT_EQ(controller->GetNearScreenSize(), test.iVersion >= AnimController::kVersionFlags ? 0.75f : 0.0f);
    }
}

TEST_F(AnimControllerTest, SaveLoadAndCopyKeepTheSettingsNotTheLayers)
{
    Owner* owner = nullptr;
    AnimController* controller = NewAnimated(nullptr, owner);
    controller->SetObjectChannel(String("Root"));
    // SetFlags adds to the bits already set: the default 0x4 and 0xF0 make the 0xF4 expected
    // below.
    controller->SetFlags(0xF0, true);
    controller->SetUpdateIntervals(0.02f, 0.3f);
    controller->SetUpdateScreenSizes(0.4f, 0.05f);
    // Layer state is no part of the settings, so both results must show the default speed of 60
    // and not this 12.
    controller->SetPlaybackSpeed(0, 12.0f);
    File file;
    file.OpenInMemory(true);
    ASSERT_TRUE(controller->Save(file));
    file.SetCursor(0);
    Owner* other = nullptr;
    AnimController* loaded = NewAnimated(nullptr, other);
    ASSERT_TRUE(loaded->Load(file, 52));
    Owner* third = nullptr;
    AnimController* copied = NewAnimated(nullptr, third);
    EXPECT_FALSE(copied->Copy(nullptr));
    ASSERT_TRUE(copied->Copy(controller));
    for (const AnimController* result : {loaded, copied})
    {
        EXPECT_EQ(result->GetFlags(), 0xF4u);
        EXPECT_STREQ(result->GetObjectChannel().GetBuffer(), "Root");
        EXPECT_EQ(result->GetObjectChannelID(), Testing::NameKey("Root"));
        EXPECT_EQ(result->GetNearUpdateInterval(), 0.02f);
        EXPECT_EQ(result->GetFarUpdateInterval(), 0.3f);
        EXPECT_EQ(result->GetNearScreenSize(), 0.4f);
        EXPECT_EQ(result->GetFarScreenSize(), 0.05f);
        EXPECT_EQ(result->GetLayer(0)->fSpeed, 60.0f);
    }
}

TEST_F(AnimControllerTest, DamagedSectionsAndEscapingBankNamesAreRefused)
{
    Owner* owner = nullptr;
    AnimController* controller = NewAnimated(nullptr, owner);
    Testing::LogRecorder log;
    File cut;
    cut.OpenInMemory(true);
    // The section claims 40 bytes, but only five follow its size.
    cut << uint32(40) << uint32(3) << 'a';
    cut.SetCursor(0);
    EXPECT_FALSE(controller->Load(cut, 52));
    EXPECT_EQ(controller->GetAnimBank(), nullptr);
    File escaping;
    WriteSection(escaping, 52, "../../Secrets/bank", "", 0x4);
    // A refused bank name does not fail the record: Load returns true, the bank stays null and one
    // log line tells why.
    EXPECT_TRUE(controller->Load(escaping, 52));
    EXPECT_EQ(controller->GetAnimBank(), nullptr);
    EXPECT_EQ(log.CountBeginningWith("Animation bank name '../../Secrets/bank' leaves the game's folders"), 1u);
}
}
}
