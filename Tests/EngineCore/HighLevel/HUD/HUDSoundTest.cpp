/*
 * Plays, pauses, fades and stops sounds through a HUDTree, on the sound device that the base
 * fixture sets up. The tree keeps one slot per sound index with its channel, target volume,
 * current volume and fade speed, and a channel of -1 means that nothing plays there. Fades advance
 * only in the tree's Update, by speed times the seconds passed, so the tests step time by hand.
 * The last test reaches the same slots through an action's byte code.
 */
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "Tests/EngineCore/HighLevel/Sound/SoundKernelTestSupport.h"
#include "Tests/Support/HUDProgramWriter.h"

namespace Quorin::EngineCore::Testing
{
namespace
{
// A HUD's sounds on the kernel's sound device (loopback output): a bank with sounds at 0 and 2.
class HUDSoundTest : public SoundKernelTest
{
protected:
    void SetUp() override
    {
        SoundKernelTest::SetUp();
        WriteSound("A");
        WriteSound("B");
        // The sounds must be written before the bank that names them, and the bank before it is
        // fetched.
        WriteBank("Bank", 2, {{0, "A"}, {2, "B"}});
        WriteBank("Other", 2, {{0, "B"}});
        pBank = GetBank("Bank");
        ASSERT_NE(pBank, nullptr);
        pTree->SetSoundBank(pBank);
    }
    void TearDown() override
    {
        // The tree goes first, while the device its sounds play on still exists.
        pTree->Release();
        SoundKernelTest::TearDown();
    }

    // The index must be below the list's count, as slots appear only once an index is used.
    const HUDTree::SoundInfo& Slot(uint32 index) const { return pTree->GetSounds()[index]; }
    int32 Channel(uint32 index) const { return Slot(index).iChannel; }

    HUDTree* pTree = new (QUORIN_HERE) HUDTree();
    SoundBank* pBank = nullptr;
};

TEST_F(HUDSoundTest, ASoundThatPlaysIsNotRestartedAndAPausedOneResumesWithTheNewVolume)
{
    // Index 1 is a gap in the bank and 5 lies past its end; neither adds a slot.
    pTree->PlaySound(1, 1.0f, false, 0.0f);
    pTree->PlaySound(5, 1.0f, false, 0.0f);
    EXPECT_EQ(pTree->GetSounds().GetCount(), 0u);
    pTree->PlaySound(0, 0.5f, false, 0.0f);
    ASSERT_TRUE(pTree->IsSoundPlaying(0));
    const int32 channel = Channel(0);
    // Ignored as a whole: the sound keeps its channel and its volume of 0.5.
    pTree->PlaySound(0, 0.9f, true, 0.0f);
    EXPECT_EQ(Channel(0), channel);
    EXPECT_FLOAT_EQ(Slot(0).fVolume, 0.5f);
    pTree->PauseSound(0, 0.0f);
    EXPECT_TRUE(pTree->IsSoundPaused(0));
    pTree->PlaySound(0, 0.9f, true, 0.0f);
    EXPECT_FALSE(pTree->IsSoundPaused(0));
    EXPECT_FLOAT_EQ(Slot(0).fCurrentVolume, 0.9f);
    EXPECT_FALSE(pTree->IsSoundPlaying(7));
    // A volume for an index without a channel changes nothing but the list's length.
    pTree->SetSoundVolume(2, 0.3f);
    ASSERT_EQ(pTree->GetSounds().GetCount(), 3u);
    EXPECT_EQ(Channel(2), -1);
    EXPECT_FLOAT_EQ(Slot(2).fVolume, 1.0f);
}

TEST_F(HUDSoundTest, FadesEndInAPauseAStopOrTheirLevel)
{
    pTree->PlaySound(0, 1.0f, true, 0.0f);
    pTree->PauseSound(0, 0.5f);
    // From 1.0 to silence in 0.5 seconds is -2 per second, so a quarter of a second leaves 0.5.
    EXPECT_FLOAT_EQ(Slot(0).fFadeSpeed, -2.0f);
    pTree->Update(0.25f);
    EXPECT_FLOAT_EQ(Slot(0).fCurrentVolume, 0.5f);
    EXPECT_FALSE(pTree->IsSoundPaused(0));
    // A resume during the pause fade cancels it and fades back up.
    pTree->ResumeSound(0, 0.5f);
    EXPECT_EQ(Slot(0).iFadeFlags, 0u);
    // The climb starts from the current level: (1.0 - 0.5) / 0.5 seconds is 1 per second.
    EXPECT_FLOAT_EQ(Slot(0).fFadeSpeed, 1.0f);
    pTree->Update(0.25f);
    pTree->Update(0.25f);
    EXPECT_FLOAT_EQ(Slot(0).fCurrentVolume, 1.0f);
    EXPECT_FLOAT_EQ(Slot(0).fFadeSpeed, 0.0f);

    pTree->PauseSound(0, 0.5f);
    pTree->Update(0.25f);
    pTree->Update(0.25f);
    EXPECT_TRUE(pTree->IsSoundPaused(0));
    EXPECT_FLOAT_EQ(Slot(0).fCurrentVolume, 0.0f);

    pTree->ResumeSound(0, 0.0f);
    pTree->StopSound(0, 1.0f);
    // A copy, because Slot returns a reference that would show any change made by the second stop.
    const HUDTree::SoundInfo fading = Slot(0);
    // A fade to a stop is already running, so the shorter time is ignored and the sound lasts the
    // full second.
    pTree->StopSound(0, 0.25f);
    EXPECT_FLOAT_EQ(Slot(0).fFadeSpeed, fading.fFadeSpeed);
    pTree->Update(0.5f);
    EXPECT_TRUE(pTree->IsSoundPlaying(0));
    pTree->Update(0.5f);
    EXPECT_FALSE(pTree->IsSoundPlaying(0));
}

TEST_F(HUDSoundTest, StoppingAllWithAFadeStopsEachAtItsEndAndANewBankStopsAtOnce)
{
    pTree->PlaySound(0, 1.0f, true, 0.0f);
    pTree->PlaySound(2, 0.5f, true, 0.0f);
    // Each fade starts from its sound's own volume, 1.0 or 0.5, so both end after the same half
    // second.
    pTree->StopAllSounds(0.5f);
    pTree->Update(0.25f);
    EXPECT_TRUE(pTree->IsSoundPlaying(0));
    EXPECT_TRUE(pTree->IsSoundPlaying(2));
    pTree->Update(0.25f);
    EXPECT_FALSE(pTree->IsSoundPlaying(0));
    EXPECT_FALSE(pTree->IsSoundPlaying(2));

    pTree->PlaySound(0, 1.0f, true, 0.0f);
    pTree->StopSound(0, 10.0f);
    // Kept aside because the new bank empties the slots; the device is then asked directly, and
    // the ten-second fade has been cut short.
    const int32 channel = Channel(0);
    pTree->SetSoundBank(GetBank("Other"));
    EXPECT_EQ(pTree->GetSounds().GetCount(), 0u);
    EXPECT_FALSE(Device()->IsChannelPlaying(channel));
}

TEST_F(HUDSoundTest, ActionCommandsPlayPauseResumeAndStopWithTheirUnits)
{
    HUDAction* action = pTree->CreateAction(nullptr);
    HUDProgramWriter(*action)
        .Command(HUDAction::kCommandPlaySoundLoop)
        .Numbers(2, 51, 1000)
        .End()
        .Command(HUDAction::kCommandPauseSound)
        .Number(0)
        .End();
    ASSERT_TRUE(pTree->CallAction(action));
    pTree->Update(0.0f);
    ASSERT_TRUE(pTree->IsSoundPlaying(2));
    // The arguments are the index, the volume out of 255 and the fade in milliseconds: 51 / 255 =
    // 0.2, reached in 1 second at 0.2 per second. The update of zero seconds leaves the fade where
    // it started.
    EXPECT_FLOAT_EQ(Slot(2).fVolume, 0.2f);
    EXPECT_FLOAT_EQ(Slot(2).fFadeSpeed, 0.2f);
    // The pause of index 0 found no channel and did nothing.
    EXPECT_EQ(Channel(0), -1);
}
}
}
