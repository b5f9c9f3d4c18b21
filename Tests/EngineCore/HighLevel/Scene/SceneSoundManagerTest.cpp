/*
 * Runs the scene's music manager on the sound kernel fixture and checks what reaches the device.
 * Music and volume changes carry a fade time, and the tests drive them by calling Update with
 * fixed steps, then read channels, gains and reverb back from the device and the backend. The last
 * tests feed the manager the sound section of a scene file, built in memory, and check that musics
 * keep their positions through loading and saving.
 */
#include "EngineCore/HighLevel/Scene/SceneSoundManager.h"
#include "EngineCore/LowLevel/Sound/SNDMusic.h"
#include "Tests/EngineCore/HighLevel/Sound/SoundKernelTestSupport.h"
#include "Tests/Support/LogRecorder.h"

#include <AL/al.h>

#include <string>

namespace Quorin::EngineCore::Testing
{
namespace
{
class SceneSoundManagerTest : public SoundKernelTest
{
protected:
    void SetUp() override
    {
        SoundKernelTest::SetUp();
        for (const char* name : {"A", "B"})
            WriteMusic(name, 330.0, 2.0);
        pA = GetMusic("A");
        pB = GetMusic("B");
        ASSERT_NE(pA, nullptr);
        ASSERT_NE(pB, nullptr);
    }
    void TearDown() override
    {
        // The manager is a member and is destroyed only after TearDown, so it is emptied here
        // while the sound kernel is still up.
        oManager.Clear();
        SoundKernelTest::TearDown();
    }

    float Gain(int32 channel)
    {
        // The low byte of a channel is the index of its source. A gain is never negative, so -1
        // cannot pass for a real one if the query writes nothing.
        float gain = -1.0f;
        alGetSourcef(Backend().GetALSource(uint32(channel & 0xFF)), AL_GAIN, &gain);
        return gain;
    }
    // The music playing at full volume.
    void StartAtFullVolume(SNDMusic* music)
    {
        // A new manager is still fading its volume in from 0, which would scale the gains the
        // tests compare. A fade time of 0 puts it at 1 with the next Update.
        oManager.SetVolume(1.0f, 0.0f);
        oManager.SetCurrentMusic(music, 0.0f, 0.0f);
        oManager.Update(0.1f);
        ASSERT_EQ(oManager.GetCurrentMusic(), music);
        ASSERT_NE(oManager.GetCurrentChannel(), -1);
    }

    SceneSoundManager oManager{nullptr};
    SNDMusic* pA = nullptr;
    SNDMusic* pB = nullptr;
};

TEST_F(SceneSoundManagerTest, ACrossFadeSharesTheVolumeUntilItEnds)
{
    StartAtFullVolume(pA);
    const int32 a = oManager.GetCurrentChannel();
    oManager.SetCurrentMusic(pB, 2.0f, 0.0f);
    const int32 b = oManager.GetNextChannel();
    ASSERT_NE(b, -1);
    // Both musics sound at once during the fade, so they need different sources.
    EXPECT_NE(b & 0xFF, a & 0xFF);
    // The ratio is taken before the step's time is added: after a second, the third step.
    for (int i = 0; i < 3; ++i)
        oManager.Update(0.5f);
    // With a fade of 2 seconds the steps of 0.5 use the ratios 0, 0.25 and 0.5. The old music gets
    // 1 - ratio and the new one the ratio, so they meet at 0.5 here.
    EXPECT_FLOAT_EQ(Gain(a), 0.5f);
    EXPECT_FLOAT_EQ(Gain(b), 0.5f);
    // These two steps use 0.75 and 1, and the second ends the fade: the old channel stops and the
    // new one becomes the current channel.
    oManager.Update(0.5f);
    oManager.Update(0.5f);
    EXPECT_FALSE(Device()->IsChannelPlaying(a));
    EXPECT_TRUE(Device()->IsChannelPlaying(b));
    EXPECT_EQ(oManager.GetCurrentMusic(), pB);
    // After the fade only the next channel is reset; the next music goes on naming the one that
    // now plays.
    EXPECT_EQ(oManager.GetNextMusic(), pB);
    EXPECT_EQ(oManager.GetNextChannel(), -1);
    oManager.Update(0.5f);
    EXPECT_FLOAT_EQ(Gain(b), 1.0f);

    // The music already fading in is not started again.
    oManager.SetCurrentMusic(pB, 1.0f, 0.0f);
    // An unchanged channel shows that the music went on playing; a restart would have needed a new
    // one.
    EXPECT_EQ(oManager.GetCurrentChannel(), b);
}

TEST_F(SceneSoundManagerTest, PlayingAnIndexWithoutAMusicFadesOut)
{
    oManager.SetMusic(0, pA);
    oManager.SetVolume(1.0f, 0.0f);
    oManager.Play(0, 0.0f, 0.0f);
    oManager.Update(0.1f);
    const int32 a = oManager.GetCurrentChannel();
    ASSERT_NE(a, -1);
    EXPECT_GT(oManager.GetPlaybackProgress(), -1.0f);
    // No music was set at 7, so this is a fade to silence over 1 second. Counted as in the
    // cross-fade, the ratios are 0, 0.5 and 1, and the fourth step is one to spare.
    oManager.Play(7, 1.0f, 0.0f);
    for (int i = 0; i < 4; ++i)
        oManager.Update(0.5f);
    EXPECT_EQ(oManager.GetCurrentMusic(), nullptr);
    EXPECT_EQ(oManager.GetCurrentChannel(), -1);
    EXPECT_FALSE(Device()->IsChannelPlaying(a));
    // With no channel left the progress is 0, not an error value.
    EXPECT_EQ(oManager.GetPlaybackProgress(), 0.0f);
}

TEST_F(SceneSoundManagerTest, TheVolumeFadesAndJumpsWithoutAFadeTime)
{
    // A new scene's music fades in from 0 to 1 over half a second.
    oManager.Update(0.25f);
    // 0.25 of 0.5 seconds gives 0.5 on the first step: the volume fade counts the step's time at
    // once, where the cross-fade counts it from the next step on.
    EXPECT_FLOAT_EQ(oManager.GetVolume(), 0.5f);
    oManager.SetVolume(0.2f, 0.0f);
    oManager.Update(0.1f);
    EXPECT_FLOAT_EQ(oManager.GetVolume(), 0.2f);
    // A jump is not clamped; a fade never leaves 0..1.
    oManager.SetVolume(2.0f, 0.0f);
    oManager.Update(0.1f);
    EXPECT_FLOAT_EQ(oManager.GetVolume(), 2.0f);
    // The fade starts at 2 and aims at -3, both out of range, and the step is longer than the
    // fade; the result still ends at the lower bound.
    oManager.SetVolume(-3.0f, 0.1f);
    oManager.Update(0.5f);
    EXPECT_FLOAT_EQ(oManager.GetVolume(), 0.0f);
}

TEST_F(SceneSoundManagerTest, PausingHoldsTheMusicAndTheReverbReachesTheDevice)
{
    StartAtFullVolume(pA);
    // Pausing acts on the channel at once, without an Update in between.
    oManager.Pause(true);
    EXPECT_TRUE(Device()->IsChannelPaused(oManager.GetCurrentChannel()));
    oManager.Pause(false);
    EXPECT_FALSE(Device()->IsChannelPaused(oManager.GetCurrentChannel()));

    oManager.SetReverbLevel(0.4f);
    // The level is only kept by the manager until the next Update hands it to the backend. A
    // preset goes there directly, since the call has to return whether the device took it.
    EXPECT_EQ(Backend().GetReverbLevel(), 0.0f);
    oManager.Update(0.1f);
    EXPECT_FLOAT_EQ(Backend().GetReverbLevel(), 0.4f);
    EXPECT_TRUE(oManager.SetReverbPreset(3));
    EXPECT_EQ(oManager.GetReverbPreset(), 3u);
    EXPECT_EQ(Backend().GetReverbPreset(), 3u);
    // A preset the device refuses is not kept.
    EXPECT_FALSE(oManager.SetReverbPreset(40));
    EXPECT_EQ(oManager.GetReverbPreset(), 3u);
    EXPECT_EQ(Backend().GetReverbPreset(), 3u);
    EXPECT_TRUE(oManager.SetReverbPreset(0));
    EXPECT_EQ(Backend().GetReverbPreset(), 0u);
    EXPECT_EQ(oManager.GetSpectrumLevel(440.0f), 0.0f);
}

// The sound section of a scene file as its reader meets it.
void Section(File& read, const std::vector<std::string>& names, int64_t count = -1)
{
    File written;
    written.OpenInMemory(true);
    // The section is a format byte, a 32-bit count and the names. A count of 0 or more replaces
    // the real one, so a test can announce more names than it writes.
    written << uint8(1) << uint32(count < 0 ? names.size() : size_t(count));
    for (const std::string& name : names)
        written << String(name.c_str());
    read.OpenInMemory(true);
    read.AddData(written.GetDataSize(), written.GetData());
}

TEST_F(SceneSoundManagerTest, TheSoundSectionListsMusicsByPosition)
{
    File file;
    Section(file, {"", "A", "B"});
    ASSERT_TRUE(oManager.Load(file, file.GetDataSize()));
    // An empty name holds its place with a null music, so A stays at index 1.
    EXPECT_EQ(oManager.GetMusic(0), nullptr);
    EXPECT_EQ(oManager.GetMusic(1), pA);
    EXPECT_EQ(oManager.GetMusic(2), pB);
    Array<ResourceRef> references;
    EXPECT_TRUE(oManager.SearchReferencedResources(SNDMusic::kResourceType, references, false));
    // The gap at 0 refers to no resource and is left out, so three places give two references.
    EXPECT_EQ(references.GetCount(), 2u);

    // Saved with its gap, read back at the same places.
    File saved;
    saved.OpenInMemory(true);
    ASSERT_TRUE(oManager.Save(saved));
    SceneSoundManager again(nullptr);
    File read;
    read.OpenInMemory(true);
    read.AddData(saved.GetDataSize(), saved.GetData());
    ASSERT_TRUE(again.Load(read, read.GetDataSize()));
    EXPECT_EQ(again.GetMusic(0), nullptr);
    EXPECT_EQ(again.GetMusic(1), pA);
    EXPECT_EQ(again.GetMusic(2), pB);
    again.Clear();

    // A scene without music writes the format and a count of 0, which reads back as an empty list.
    oManager.Clear();
    File empty;
    empty.OpenInMemory(true);
    ASSERT_TRUE(oManager.Save(empty));
    // The length is passed because the literal has zero bytes in it; without it the string would
    // end after the first byte.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(empty.GetData()), empty.GetDataSize()), std::string("\x01\0\0\0\0", 5));
    File emptyRead;
    emptyRead.OpenInMemory(true);
    emptyRead.AddData(empty.GetDataSize(), empty.GetData());
    ASSERT_TRUE(again.Load(emptyRead, emptyRead.GetDataSize()));
    EXPECT_EQ(again.GetMusic(0), nullptr);
}

TEST_F(SceneSoundManagerTest, AListCutShortKeepsWhatItRead)
{
    LogRecorder log;
    File file;
    // The count announces 2147483647 names and the data holds one. Loading fails when the data
    // runs out, yet the music already read stays in the list.
    Section(file, {"A"}, 0x7FFFFFFF);
    EXPECT_FALSE(oManager.Load(file, file.GetDataSize()));
    EXPECT_EQ(oManager.GetMusic(0), pA);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Scene sound section holds 1 of its 2147483647 musics"), 1u);
    // The section's end, not the file's, bounds the names.
    File bounded;
    Section(bounded, {"A", "B"});
    SceneSoundManager other(nullptr);
    // Two bytes less put the end of the section inside the last name. The file still holds those
    // bytes, but the name is not read and index 1 stays null.
    EXPECT_FALSE(other.Load(bounded, bounded.GetDataSize() - 2));
    EXPECT_EQ(other.GetMusic(1), nullptr);
    other.Clear();
}
}
}
