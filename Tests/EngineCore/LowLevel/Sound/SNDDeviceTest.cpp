/*
 * Pins down how the sound device hands out channels, what its handles stand for and which settings
 * reach OpenAL. The fixture loads a generated sine tone, plays it through the device and then
 * looks behind the device at the OpenAL source that the handle's low byte names. Outcomes are read
 * from the device's own answers, from source and listener properties, and from rendered sound.
 * Much rests on the serial in a handle, which tells a channel's present sound from an earlier one.
 */
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/SoundTestSupport.h"

#include <AL/al.h>

namespace Quorin::EngineCore::Testing
{
namespace
{
using Quorin::Tools::EncodeOggVorbis;
using Quorin::Tools::MakeSine;

class SNDDeviceTest : public SoundTest
{
protected:
    SNDSound* Tone(const char* name = "Tone", double seconds = 1.0)
    {
        return WriteAndLoad<SNDSound>(name, EncodeOggVorbis(MakeSine(300.0, seconds, 22050, 1, 0.3), 22050, 1));
    }
    int32 Play(SNDSound* sound, float priority, bool loop = false, float volume = 1.0f)
    {
        return pDevice->PlaySound(sound, {.fVolume = volume, .bLoop = loop, .fPriority = priority});
    }
    // The low eight bits are the channel: for the handle 17 | (2 << 8) = 529, 529 & 0xFF gives 17.
    ALuint Source(int32 handle) { return Backend().GetALSource(uint32(handle & 0xFF)); }
    float SourceGain(int32 handle)
    {
        // Starts at a value that no gain can have, so a query that writes nothing fails the
        // comparison.
        float gain = -1.0f;
        alGetSourcef(Source(handle), AL_GAIN, &gain);
        return gain;
    }
};

TEST_F(SNDDeviceTest, HandlesCarryTheChannelAndASerial)
{
    SNDSound* sound = Tone();
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(Backend().GetSourceCount(), 32u);
    // Sound effects start at channel 16; the first serial is 1.
    EXPECT_EQ(Play(sound, 1.0f), 16 | (1 << 8));
    EXPECT_EQ(Play(sound, 1.0f), 17 | (2 << 8));
}

TEST_F(SNDDeviceTest, StaleHandlesDoNothing)
{
    SNDSound* sound = Tone();
    ASSERT_NE(sound, nullptr);
    const int32 first = Play(sound, 1.0f, false, 0.5f);
    ASSERT_GE(first, 0);
    EXPECT_TRUE(pDevice->StopChannel(first));
    EXPECT_FALSE(pDevice->StopChannel(first));
    EXPECT_FALSE(pDevice->IsChannelPlaying(first));

    // The channel is taken again by a newer sound: the old handle reaches nothing of it.
    int32 newer = -1;
    // The freed channel need not be the next one chosen, but with 16 effect channels it comes up
    // within 16 plays. The starting -1 has 255 as its low byte, which matches no effect channel,
    // so the loop is entered.
    for (int i = 0; i < 16 && (newer & 0xFF) != (first & 0xFF); ++i)
        newer = Play(sound, 1.0f, false, 0.5f);
    ASSERT_EQ(newer & 0xFF, first & 0xFF);
    ASSERT_NE(newer, first);
    // Each of these would show on the newer sound if the serial were ignored: its gain would go
    // from 0.5 to 1.0 and it would be paused.
    pDevice->SetSoundChannelVolume(first, 1.0f);
    pDevice->SetChannelPitch(first, 2.0f);
    pDevice->PauseChannel(first, true);
    EXPECT_FLOAT_EQ(SourceGain(newer), 0.5f);
    EXPECT_FALSE(pDevice->IsChannelPaused(newer));
    EXPECT_FALSE(pDevice->IsChannelPlaying(first));
    EXPECT_EQ(pDevice->GetChannelPlaybackProgress(first), 0.0f);
    EXPECT_FALSE(pDevice->StopChannel(first));
    EXPECT_TRUE(pDevice->IsChannelPlaying(newer));
    // Nor do handles that never were.
    for (int32 handle : {-1, 0, 0x0FFFFFFF, newer + (1 << 8)})
        EXPECT_FALSE(pDevice->IsChannelPlaying(handle)) << handle;

    EXPECT_TRUE(pDevice->StopAllChannels());
    EXPECT_FALSE(pDevice->IsChannelPlaying(newer));
}

TEST_F(SNDDeviceTest, ASoundPastThePoolTakesOverTheLowestPriority)
{
    SNDSound* sound = Tone();
    ASSERT_NE(sound, nullptr);
    // The 16 sound-effect sources of the 32-source pool, each busy; one loops and is never taken.
    std::vector<int32> handles;
    // Index 3 has the lowest priority, 0.1, but is the looping one. The next lowest, 0.3, appears
    // twice, at 1 and 6, to test how ties are settled.
    const float priorities[16] = {0.9f, 0.3f, 0.9f, 0.1f, 0.9f, 0.9f, 0.3f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f};
    for (int i = 0; i < 16; ++i)
        handles.push_back(Play(sound, priorities[i], i == 3));
    for (int32 handle : handles)
        ASSERT_GE(handle, 0);

    // A 17th sound takes the lowest-priority channel that does not loop, the earliest of equal ones.
    const int32 taker = Play(sound, 0.5f);
    // With index 3 passed over for looping, 1 and 6 tie at 0.3, and 1 started earlier.
    EXPECT_EQ(taker & 0xFF, handles[1] & 0xFF);
    EXPECT_FALSE(pDevice->IsChannelPlaying(handles[1]));
    EXPECT_TRUE(pDevice->IsChannelPlaying(taker));
    const int32 second = Play(sound, 0.5f);
    EXPECT_EQ(second & 0xFF, handles[6] & 0xFF);
    // Nothing left at or below 0.4 but the looping one: refused.
    EXPECT_EQ(Play(sound, 0.4f), -1);
    EXPECT_TRUE(pDevice->IsChannelPlaying(handles[3]));
    // The two at 0.5 go before any at 0.9, then the earliest started of those.
    EXPECT_EQ(Play(sound, 0.9f) & 0xFF, taker & 0xFF);
    EXPECT_EQ(Play(sound, 0.9f) & 0xFF, second & 0xFF);
    // Every channel that does not loop is now at 0.9, and an equal priority is enough to take one
    // over. Index 0 is the oldest; index 1 was restarted by the takeovers, so 2 comes next.
    EXPECT_EQ(Play(sound, 0.9f) & 0xFF, handles[0] & 0xFF);
    EXPECT_EQ(Play(sound, 0.9f) & 0xFF, handles[2] & 0xFF);

    // A stopped source is reused before any playing one.
    ASSERT_TRUE(pDevice->StopChannel(handles[10]));
    // Priority 0.0 could not displace any playing sound here, so getting a channel at all proves
    // that the stopped one was found first.
    EXPECT_EQ(Play(sound, 0.0f) & 0xFF, handles[10] & 0xFF);
}

TEST_F(SNDDeviceTest, AudioSessionInterruptionsSuspendAndResumeTheDevice)
{
    SNDSound* sound = Tone();
    ASSERT_NE(sound, nullptr);
    // Looped so that it cannot run out by itself; the same handle must be playing again after the
    // interruption.
    const int32 handle = Play(sound, 1.0f, true);
    ASSERT_GE(handle, 0);
    LogRecorder log;
    SNDAudioSession& session = Backend().GetAudioSession();
    EXPECT_TRUE(session.IsActive());
    EXPECT_EQ(session.GetCategory(), SNDAudioSession::kCategoryAmbientSound);

    session.BeginInterruption();
    EXPECT_TRUE(pDevice->IsSuspended());
    EXPECT_FALSE(session.IsActive());
    // While suspended, the device refuses new sounds, reports running channels as not playing and
    // ignores volume changes: 0.2 is given, but 1.0 stays.
    EXPECT_EQ(Play(sound, 1.0f), -1);
    EXPECT_FALSE(pDevice->IsChannelPlaying(handle));
    pDevice->SetMasterVolume(0.2f);
    EXPECT_EQ(pDevice->GetMasterVolume(), 1.0f);
    // A second suspension changes nothing.
    pDevice->Suspend(true);

    session.EndInterruption();
    EXPECT_FALSE(pDevice->IsSuspended());
    EXPECT_TRUE(session.IsActive());
    EXPECT_TRUE(pDevice->IsChannelPlaying(handle));
    // A sine of amplitude 0.3 has an RMS of about 0.21 at full level, so 0.05 separates sound from
    // silence with room to spare.
    EXPECT_GT(Rms(Render(0.1), 0, kRate / 10), 0.05);
    // Exactly two lines are expected, so the repeated `Suspend` must not log anything.
    EXPECT_EQ(LogRecorder::Lines(), (std::vector<LogLine>{{'M', 7, "Audio device suspended"}, {'M', 7, "Audio device resumed"}}));
}

TEST_F(SNDDeviceTest, VolumesAreClampedAndTakenAtTheStartOfEachChannel)
{
    SNDSound* sound = Tone();
    ASSERT_NE(sound, nullptr);
    pDevice->SetMasterVolume(2.0f);
    EXPECT_EQ(pDevice->GetMasterVolume(), 1.0f);
    pDevice->SetMasterVolume(-1.0f);
    EXPECT_EQ(pDevice->GetMasterVolume(), 0.0f);
    // Muting holds the listener at 0 but does not block the setting: the 0.7 given meanwhile is
    // kept and applied on unmuting.
    pDevice->SetMuted(true);
    pDevice->SetMasterVolume(0.7f);
    float listener = -1.0f;
    alGetListenerf(AL_GAIN, &listener);
    EXPECT_EQ(listener, 0.0f);
    pDevice->SetMuted(false);
    alGetListenerf(AL_GAIN, &listener);
    EXPECT_FLOAT_EQ(listener, 0.7f);

    pDevice->SetSoundVolume(0.5f);
    const int32 handle = Play(sound, 1.0f, false, 0.8f);
    // The source gets the category volume times the sound's own: 0.5 * 0.8 = 0.4.
    EXPECT_FLOAT_EQ(SourceGain(handle), 0.4f);
    // Later changes of the category volume leave playing channels alone.
    pDevice->SetSoundVolume(1.0f);
    EXPECT_FLOAT_EQ(SourceGain(handle), 0.4f);
    pDevice->SetSoundChannelVolume(handle, 0.3f);
    EXPECT_FLOAT_EQ(SourceGain(handle), 0.3f);

    pDevice->SetChannelPitch(handle, 0.0f);
    float pitch = 0.0f;
    alGetSourcef(Source(handle), AL_PITCH, &pitch);
    // A pitch of 0 is raised to the floor of 1/32, which a float holds exactly, so a plain
    // comparison will do.
    EXPECT_EQ(pitch, 0.03125f);
}

TEST_F(SNDDeviceTest, PositionsReachTheBackEndOnlyWhileSpatializationIsAllowed)
{
    SNDSound* sound = Tone();
    ASSERT_NE(sound, nullptr);
    const Vector3 at(0.0f, 0.0f, -10.0f);
    const int32 near = pDevice->PlaySound(sound, {.bLoop = true, .pPosition = &at, .fRolloff = 1.0f});
    ALint relative = -1;
    alGetSourcei(Source(near), AL_SOURCE_RELATIVE, &relative);
    // A position with a nonzero rolloff puts the source in world space instead of relative to the
    // listener.
    EXPECT_EQ(relative, AL_FALSE);
    // At ten times the reference distance with rolloff 1, the clamped inverse model gives 0.1.
    const double level = Rms(Render(0.2), kRate / 10, kRate / 10);
    // The gain is 1 / (1 + 1 * (10 - 1)) = 0.1, so the RMS should be 0.3 * 0.1 / sqrt(2), about
    // 0.021. It is measured over the second half of the 0.2 seconds rendered.
    EXPECT_NEAR(level, 0.3 * 0.1 / std::sqrt(2.0), 0.003);
    EXPECT_FLOAT_EQ(SNDDevice::ComputeSpatializationGain(10.0f, 1.0f, 1.0f), 0.1f);
    // 1 / (1 + 1 * (5 - 1)) = 0.2. The case below lies nearer than the reference distance, where
    // clamping keeps the gain at 1.
    EXPECT_FLOAT_EQ(SNDDevice::ComputeSpatializationGain(5.0f, 1.0f, 1.0f), 0.2f);
    EXPECT_FLOAT_EQ(SNDDevice::ComputeSpatializationGain(0.5f, 3.0f, 1.0f), 1.0f);

    pDevice->SetChannelRolloffFactor(near, 0.0f);
    alGetSourcei(Source(near), AL_SOURCE_RELATIVE, &relative);
    // Taking the rolloff to 0 turns the playing source listener-relative.
    EXPECT_EQ(relative, AL_TRUE);

    pDevice->EnableSpatialization(false);
    pDevice->SetChannelPosition(near, Vector3(5.0f, 5.0f, 5.0f));
    float position[3] = {};
    alGetSourcefv(Source(near), AL_POSITION, position);
    // With spatialization off, the new position is ignored and z stays at -10 instead of becoming
    // 5. A sound started in that state does not get its position either, so its z is 0.
    EXPECT_EQ(position[2], -10.0f);
    const int32 flat = pDevice->PlaySound(sound, {.pPosition = &at, .fRolloff = 1.0f});
    alGetSourcefv(Source(flat), AL_POSITION, position);
    EXPECT_EQ(position[2], 0.0f);
}

TEST_F(SNDDeviceTest, NothingPlaysBeforeInitOrAfterShutdown)
{
    SNDSound* sound = Tone();
    ASSERT_NE(sound, nullptr);
    // Calling `Init` on a device that is already up succeeds.
    EXPECT_TRUE(pDevice->Init());
    EXPECT_TRUE(pDevice->Shutdown());
    EXPECT_FALSE(pDevice->IsInitialized());
    // The sound was loaded before the shutdown and is not null, so the refusal comes from the
    // state of the device.
    EXPECT_EQ(Play(sound, 1.0f), -1);
    EXPECT_FALSE(pDevice->StopAllChannels());
    EXPECT_FALSE(pDevice->SetReverbPreset(1));
}
}
}
