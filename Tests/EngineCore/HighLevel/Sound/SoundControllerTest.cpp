/*
 * Checks the controller that plays a bank's sounds for one scene object: starting, pausing,
 * deactivating, Doppler velocity, distance settings and its saved record. The fixture supplies a
 * bank with sounds at 0 and 2 and a gap at 1. Output goes to a loopback device, so time passes for
 * a sound only when a test calls Render. Where the controller's own answers are not enough, the
 * tests read the OpenAL source behind channel 16, where the first sound played is found.
 */
#include "Tests/EngineCore/HighLevel/Sound/SoundControllerTestSupport.h"

#include <AL/al.h>

namespace Quorin::EngineCore::Testing
{
namespace
{
using SoundControllerTest = SoundControllerTestOn<SoundRoomKernelTest>;

// Index 3 lies past the bank's end and index 1 is its gap; playing either does nothing. Index 0 is
// filled but was not played, so it must not report playing because 2 does.
TEST_F(SoundControllerTest, PlaysOnlyWhatTheBankHolds)
{
    oController.Play(3, 1.0f, false, 1.0f);
    oController.Play(1, 1.0f, false, 1.0f);
    EXPECT_FALSE(oController.IsPlaying(3));
    EXPECT_FALSE(oController.IsPlaying(1));
    oController.Play(2, 1.0f, false, 1.0f);
    EXPECT_TRUE(oController.IsPlaying(2));
    EXPECT_FALSE(oController.IsPlaying(0));
    oController.Stop(2);
    EXPECT_FALSE(oController.IsPlaying(2));
}

TEST_F(SoundControllerTest, APlayingSoundIsLeftAloneAndAPausedOneResumesWithTheNewSettings)
{
    oController.Play(0, 0.5f, false, 1.0f);
    ASSERT_TRUE(oController.IsPlaying(0));
    const ALuint source = Backend().GetALSource(16);
    float gain = 0.0f;
    // The sound is still playing, so the new gain of 0.9 is ignored and the source stays at 0.5.
    // After a pause the same call resumes it and applies both gain and looping.
    oController.Play(0, 0.9f, true, 1.0f);
    alGetSourcef(source, AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.5f);

    oController.Pause(0);
    EXPECT_TRUE(oController.IsPaused(0));
    oController.Play(0, 0.9f, true, 1.0f);
    EXPECT_FALSE(oController.IsPaused(0));
    alGetSourcef(source, AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.9f);
    ALint looping = 0;
    alGetSourcei(source, AL_LOOPING, &looping);
    EXPECT_EQ(looping, AL_TRUE);
}

TEST_F(SoundControllerTest, ADeactivatedObjectRestartsItsSoundsWhereTheyWere)
{
    oController.Play(0, 1.0f, false, 1.0f);
    oController.Play(2, 1.0f, false, 1.0f);
    // A quarter of a second of a one-second tone gives the progress of 0.25 expected below.
    // Nothing is rendered between Deactivate and Activate, so the same figure must hold after the
    // restart.
    Render(AudioBackend_OpenAL::kLoopbackRate / 4);
    oController.Deactivate();
    // Pending sounds count as playing, with no channel behind them.
    EXPECT_TRUE(oController.IsPlaying(0));
    EXPECT_FALSE(oController.IsPaused(0));
    EXPECT_NEAR(oController.GetPlaybackProgress(0), 0.25f, 0.02f);
    EXPECT_FALSE(Device()->IsChannelPlaying(16 | (1 << 8)));
    // A pending sound told to stop does not come back.
    oController.Stop(2);

    oController.Activate();
    EXPECT_TRUE(oController.IsPlaying(0));
    EXPECT_FALSE(oController.IsPlaying(2));
    EXPECT_NEAR(oController.GetPlaybackProgress(0), 0.25f, 0.02f);
}

TEST_F(SoundControllerTest, ChannelsThatEndedAreForgotten)
{
    oController.Play(0, 1.0f, false, 1.0f);
    // Renders 1.1 seconds, enough for the one-second tone to end as it does not loop. The
    // multiplication has to come first: 11 / 10 alone is 1 in integers.
    Render(AudioBackend_OpenAL::kLoopbackRate * 11 / 10);
    EXPECT_FALSE(oController.IsPlaying(0));
    oController.Update(1.0f / 60.0f);
    // A new play starts the sound again.
    oController.Play(0, 1.0f, false, 1.0f);
    EXPECT_TRUE(oController.IsPlaying(0));
}

TEST_F(SoundControllerTest, DopplerVelocityIsTheDisplacementOverTheFrameTime)
{
    oController.EnableSpatialization(true);
    oController.EnableDopplerEffect(true);
    oController.Play(0, 1.0f, true, 1.0f);
    const ALuint source = Backend().GetALSource(16);
    const float dt = 1.0f / 60.0f;
    struct Case
    {
        float fStep;
        float fSpeed;
    };
    // MoveTo takes an absolute position, so the steps are summed here. Velocity comes from the
    // movement since the previous Update: a step of 1 in 1/60 second gives 60, and a step back of
    // 0.5 gives -30.
    float x = 0.0f;
    for (const Case& c : {Case{1.0f, 60.0f}, Case{2.0f, 120.0f}, Case{-0.5f, -30.0f}})
    {
        x += c.fStep;
        MoveTo(x);
        oController.Update(dt);
        EXPECT_NEAR(oController.GetVelocity().x, c.fSpeed, 1e-2f);
        float velocity[3] = {};
        alGetSourcefv(source, AL_VELOCITY, velocity);
        EXPECT_NEAR(velocity[0], c.fSpeed, 1e-2f);
    }
    // Standing still keeps the last velocity; turning the effect off zeroes it on the channel.
    oController.Update(dt);
    EXPECT_NEAR(oController.GetVelocity().x, -30.0f, 1e-2f);
    oController.EnableDopplerEffect(false);
    // Filled with ones so that the zero checked below must have come from OpenAL.
    float velocity[3] = {1.0f, 1.0f, 1.0f};
    alGetSourcefv(source, AL_VELOCITY, velocity);
    EXPECT_EQ(velocity[0], 0.0f);

    // Sounds follow the object while spatialized.
    MoveTo(7.0f);
    oController.UpdateChannelPositions();
    float position[3] = {};
    alGetSourcefv(source, AL_POSITION, position);
    EXPECT_EQ(position[0], 7.0f);
}

TEST_F(SoundControllerTest, DistancesStayPositiveAndReachPlayingChannels)
{
    oController.EnableSpatialization(true);
    oController.Play(0, 1.0f, true, 1.0f);
    // Zero is raised to 1e-6, which keeps the distance positive. The later values are read from
    // the source with no Update in between, so the setters themselves must pass them to playing
    // channels.
    oController.SetSpatializationReferenceDistance(0.0f);
    EXPECT_FLOAT_EQ(oController.GetReferenceDistance(), 1e-6f);
    oController.SetSpatializationReferenceDistance(4.0f);
    oController.SetSpatializationRolloffFactor(2.0f);
    float reference = 0.0f, rolloff = 0.0f;
    alGetSourcef(Backend().GetALSource(16), AL_REFERENCE_DISTANCE, &reference);
    alGetSourcef(Backend().GetALSource(16), AL_ROLLOFF_FACTOR, &rolloff);
    EXPECT_EQ(reference, 4.0f);
    EXPECT_EQ(rolloff, 2.0f);
}

TEST_F(SoundControllerTest, TheRecordKeepsTheBankAndSettingsFromItsVersion)
{
    oController.EnableSpatialization(true);
    oController.SetSpatializationReferenceDistance(3.0f);
    oController.SetSpatializationRolloffFactor(0.5f);
    File file;
    file.OpenInMemory(true);
    ASSERT_TRUE(oController.Save(file));
    const uint32 size = file.GetDataSize();

    // Both passes read the same bytes, each from its own copy. Told it is version 41, the loader
    // stops after the bank and leaves the remaining settings unread.
    for (uint32 version : {52u, 41u})
    {
        SCOPED_TRACE(version);
        File read;
        read.OpenInMemory(true);
        read.AddData(size, file.GetData());
        SoundController loaded(&oOwner);
        ASSERT_TRUE(loaded.Load(read, version));
        EXPECT_EQ(loaded.GetSoundBank(), pBank);
        // Records before version 42 carry the bank alone: the rest keeps its defaults.
        EXPECT_EQ(loaded.GetFlags(), version > 41 ? SoundController::kFlagSpatialization : 0u);
        EXPECT_EQ(loaded.GetReferenceDistance(), version > 41 ? 3.0f : 1.0f);
        EXPECT_EQ(loaded.GetRolloffFactor(), version > 41 ? 0.5f : 1.0f);
        // Gives the bank up before the local controller goes out of scope, as the fixture does
        // with its own in TearDown.
        loaded.SetSoundBank(nullptr);
    }
    Array<ResourceRef> references;
    EXPECT_TRUE(oController.SearchReferencedResources(ResourceKind::kAny, references, false));
    // The bank comes first, and the count of three fits the bank plus its two sounds: the search
    // goes through the bank to what it refers to.
    ASSERT_EQ(references.GetCount(), 3u);
    EXPECT_EQ(references[0].sName, String("Bank"));
}
}
}
