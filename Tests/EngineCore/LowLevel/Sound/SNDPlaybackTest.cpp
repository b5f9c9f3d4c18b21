#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/SoundTestSupport.h"

#include <AL/al.h>

#include <cmath>

namespace Quorin::EngineCore::Testing
{
namespace
{
using Quorin::Tools::EncodeOggVorbis;
using Quorin::Tools::MakeSine;
using Quorin::Tools::WithLastGranule;

using SNDPlaybackTest = SoundTest;

TEST_F(SNDPlaybackTest, AnOggSinePlaysAtItsFrequencyAndLevel)
{
    // Mono at 22050 Hz: the output resamples it to 44100.
    SNDSound* sound = WriteAndLoad<SNDSound>("Sine", EncodeOggVorbis(MakeSine(440.0, 1.0, 22050, 1, 0.5), 22050, 1));
    ASSERT_NE(sound, nullptr);
    EXPECT_NEAR(sound->GetLength(), 1.0f, 1e-3f);
    pDevice->SetSoundVolume(0.8f);
    const int32 handle = pDevice->PlaySound(sound, {.fVolume = 0.5f});
    ASSERT_GE(handle, 0);
    EXPECT_TRUE(pDevice->IsChannelPlaying(handle));

    const std::vector<float> out = Render(0.5);
    // A sine of amplitude 0.5 at volume 0.5 × 0.8: RMS 0.2 / sqrt(2).
    EXPECT_NEAR(Rms(out, kRate / 10, kRate / 4), 0.2 / std::sqrt(2.0), 0.003);
    EXPECT_NEAR(Frequency(out, kRate / 10, kRate / 4), 440.0, 1.0);
    EXPECT_NEAR(pDevice->GetChannelPlaybackProgress(handle), 0.5f, 0.02f);

    // It ends by itself after its second.
    const std::vector<float> rest = Render(0.6);
    EXPECT_LT(Rms(rest, kRate / 2, kRate / 20), 1e-4);
    EXPECT_FALSE(pDevice->IsChannelPlaying(handle));
}

TEST_F(SNDPlaybackTest, EveryChannelPausesAndResumesAtOnceAndAnEndedSoundStaysEnded)
{
    SNDSound* sound = WriteAndLoad<SNDSound>("Hum", EncodeOggVorbis(MakeSine(300.0, 1.0, 22050, 1, 0.5), 22050, 1));
    SNDSound* blip = WriteAndLoad<SNDSound>("Blip", EncodeOggVorbis(MakeSine(900.0, 0.05, 22050, 1, 0.5), 22050, 1));
    ASSERT_NE(sound, nullptr);
    ASSERT_NE(blip, nullptr);
    const int32 hum = pDevice->PlaySound(sound, {.bLoop = true});
    const int32 short_ = pDevice->PlaySound(blip, {});
    ASSERT_GE(hum, 0);
    Render(0.1);
    EXPECT_FALSE(pDevice->IsChannelPlaying(short_));
    EXPECT_TRUE(Backend().PauseAllChannels(true));
    EXPECT_TRUE(pDevice->IsChannelPaused(hum));
    EXPECT_LT(Rms(Render(0.1), kFrame, kRate / 20), 1e-4);
    EXPECT_TRUE(Backend().PauseAllChannels(false));
    EXPECT_FALSE(pDevice->IsChannelPaused(hum));
    // The blip had ended: resuming does not play it again, the hum alone sounds at its frequency.
    EXPECT_FALSE(pDevice->IsChannelPlaying(short_));
    const std::vector<float> resumed = Render(0.2);
    EXPECT_NEAR(Frequency(resumed, kRate / 20, kRate / 10), 300.0, 2.0);
    // One volume for every source.
    Backend().SetAllChannelsVolume(0.0f);
    EXPECT_LT(Rms(Render(0.1), kFrame, kRate / 20), 1e-4);
    Backend().SetAllChannelsVolume(1.0f);
    EXPECT_GT(Rms(Render(0.1), kFrame, kRate / 20), 0.1);
}

TEST_F(SNDPlaybackTest, AStereoSoundStartsAtItsProgressAndTheMasterVolumeScalesIt)
{
    SNDSound* sound = WriteAndLoad<SNDSound>("Stereo", EncodeOggVorbis(MakeSine(1000.0, 1.0, 44100, 2, 0.4), 44100, 2));
    ASSERT_NE(sound, nullptr);
    pDevice->SetMasterVolume(0.5f);
    const int32 handle = pDevice->PlaySound(sound, {.fStartProgress = 0.75f});
    ASSERT_GE(handle, 0);
    const std::vector<float> out = Render(0.4);
    EXPECT_NEAR(Frequency(out, 0, kRate / 10), 1000.0, 2.0);
    // A quarter of a second was left.
    EXPECT_GT(Rms(out, kRate / 10, kRate / 10), 0.01);
    EXPECT_LT(Rms(out, kRate * 3 / 10, kRate / 20), 1e-4);

    // Muted, the listener is silent; unmuted it plays at the master volume again.
    const int32 again = pDevice->PlaySound(sound, {.bLoop = true});
    pDevice->SetMuted(true);
    EXPECT_LT(Rms(Render(0.1), 0, kRate / 10), 1e-4);
    pDevice->SetMuted(false);
    const double level = Rms(Render(0.1), 0, kRate / 10);
    EXPECT_GT(level, 0.05);
    EXPECT_TRUE(pDevice->StopChannel(again));
}

TEST_F(SNDPlaybackTest, MusicLoopsWithoutAGap)
{
    // 441 Hz fits 441 whole periods in the file's second, so the loop joins in phase.
    SNDMusic* music = WriteAndLoad<SNDMusic>("Loop", EncodeOggVorbis(MakeSine(441.0, 1.0, 44100, 1, 0.5), 44100, 1));
    ASSERT_NE(music, nullptr);
    EXPECT_NEAR(music->GetLength(), 1.0f, 1e-3f);
    EXPECT_GT(music->GetDeviceObject(), 0u);
    pDevice->SetMusicVolume(0.5f);
    const int32 handle = pDevice->PlayMusic(music, 1.0f, false, 1.0f, 0.0f);
    ASSERT_GE(handle, 0);

    const std::vector<float> out = Render(3.5);
    const double expected = 0.25 / std::sqrt(2.0);
    // Every 10 ms of three and a half seconds carries the tone: no hole at the joins.
    for (size_t at = 0; at + kRate / 100 <= out.size(); at += kRate / 100)
        ASSERT_NEAR(Rms(out, at, kRate / 100), expected, expected * 0.1) << "at sample " << at;
    // No click either: neighbouring samples differ by no more than the sine's own slope allows.
    const double slope = 2.0 * M_PI * 441.0 / kRate * 0.25;
    for (size_t i = 1; i < out.size(); ++i)
        ASSERT_LT(std::fabs(out[i] - out[i - 1]), slope * 1.5) << "at sample " << i;
    EXPECT_NEAR(Frequency(out, 0, out.size()), 441.0, 0.5);
    EXPECT_TRUE(pDevice->IsChannelPlaying(handle));
    // The progress is the position in the file, past its third loop.
    EXPECT_NEAR(pDevice->GetChannelPlaybackProgress(handle), 0.5f, 0.05f);
}

TEST_F(SNDPlaybackTest, MusicStartsPartWayAndPausesUntilResumed)
{
    SNDMusic* music = WriteAndLoad<SNDMusic>("Part", EncodeOggVorbis(MakeSine(441.0, 1.0, 44100, 2, 0.5), 44100, 2));
    ASSERT_NE(music, nullptr);
    const int32 handle = pDevice->PlayMusic(music, 1.0f, false, 1.0f, 0.5f);
    ASSERT_GE(handle, 0);
    Render(0.1);
    EXPECT_NEAR(pDevice->GetChannelPlaybackProgress(handle), 0.6f, 0.02f);
    EXPECT_TRUE(pDevice->PauseChannel(handle, true));
    // Frame updates keep a paused music paused.
    EXPECT_LT(Rms(Render(0.2), kRate / 100, kRate / 10), 1e-4);
    EXPECT_TRUE(pDevice->IsChannelPaused(handle));
    EXPECT_TRUE(pDevice->PauseChannel(handle, false));
    EXPECT_GT(Rms(Render(0.1), 0, kRate / 10), 0.3);
    EXPECT_TRUE(pDevice->StopChannel(handle));
    EXPECT_FALSE(pDevice->IsChannelPlaying(handle));
}

TEST_F(SNDPlaybackTest, SoundsThatDoNotDecodeAreRefusedWithALogLine)
{
    const std::string good = EncodeOggVorbis(MakeSine(440.0, 0.5, 22050, 1, 0.5), 22050, 1);
    LogRecorder log;
    struct Case
    {
        const char* pName;
        std::string sBytes;
        const char* pLine;
    };
    // A damaged audio page: the headers open, the decoder gets nothing.
    std::string garbled = EncodeOggVorbis(Quorin::Tools::MakeNoise(1.0, 22050, 0.25), 22050, 1);
    for (size_t i = garbled.size() / 2; i < garbled.size() / 2 + 16; ++i)
        garbled[i] = char(i * 7);
    const Case cases[] = {
        {"Empty", WithLastGranule(good, 0), nullptr},
        {"Garbled", garbled, "Sound 'Garbled' could not be decoded : refused"},
        {"Noise", std::string(4096, '\x5A'), "SND Driver Error : Unsupported file type."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        LogRecorder::Clear();
        SNDSound* sound = WriteAndLoad<SNDSound>(c.pName, c.sBytes);
        if (sound)
        {
            // A background decode that failed leaves a sound without a sample: it plays nothing.
            EXPECT_EQ(pDevice->PlaySound(sound, {}) >= 0, sound->GetSample() != 0);
            EXPECT_EQ(sound->GetSample(), 0u);
        }
        if (c.pLine)
        {
            EXPECT_EQ(LogRecorder::CountBeginningWith(c.pLine), 1u);
        }
    }
    EXPECT_LT(Rms(Render(0.1), 0, kRate / 10), 1e-6);
}

TEST_F(SNDPlaybackTest, DecodedSizesAreCappedBeforeAnythingIsAllocated)
{
    LogRecorder log;
    EXPECT_TRUE(SNDSound::IsDecodedSizeAllowed("Long", SNDSound::kMaxDecodedBytes));
    // A length far past 32 bits stays what it is.
    EXPECT_FALSE(SNDSound::IsDecodedSizeAllowed("Huge", int64(1) << 40));
    EXPECT_EQ(LogRecorder::Lines(), (std::vector<LogLine>{{'W', 7, "Sound 'Huge' claims 1099511627776 bytes of PCM, more than the 67108864 allowed : refused"}}));
}

TEST_F(SNDPlaybackTest, AMusicThatIsNotOggVorbisFailsToLoad)
{
    EXPECT_EQ(WriteAndLoad<SNDMusic>("Wave", std::string("RIFF") + std::string(60, '\0')), nullptr);
    EXPECT_EQ(WriteAndLoad<SNDMusic>("Short", "Ogg"), nullptr);
}
}
}
