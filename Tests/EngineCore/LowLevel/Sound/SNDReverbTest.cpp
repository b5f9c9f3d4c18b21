#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/SoundTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace Quorin::EngineCore::Testing
{
namespace
{
using Quorin::Tools::EncodeOggVorbis;
using Quorin::Tools::MakeSine;

constexpr uint32 kCave = 9;

// A tenth of a second of tone, then what the room gives back: the tail is the sound heard after the
// dry sound has ended.
class SNDReverbTest : public SoundTest
{
protected:
    static constexpr double kBurstSeconds = 0.1;

    // Made on the device as it is now: a device opened again needs a new one.
    SNDSound* Burst()
    {
        if (!pBurst)
            pBurst = WriteAndLoad<SNDSound>("Burst" + std::to_string(aHeld.size()), EncodeOggVorbis(MakeSine(500.0, kBurstSeconds, 22050, 1, 0.5), 22050, 1));
        return pBurst;
    }
    // The level of what is heard from 0.15 to 0.65 s after the burst starts with `preset` at `level`.
    // The room is emptied first: a new effect starts without the echoes of the last one.
    double Tail(uint32 preset, float level)
    {
        EXPECT_TRUE(pDevice->SetReverbPreset(0));
        Render(0.05);
        EXPECT_TRUE(pDevice->SetReverbPreset(preset));
        pDevice->SetReverbLevel(level);
        return TailOf(pDevice->PlaySound(Burst(), {}));
    }
    double TailOf(int32 handle)
    {
        EXPECT_GE(handle, 0);
        const std::vector<float> out = Render(0.7);
        // The dry sound itself is there, and it has ended before the tail is measured.
        EXPECT_GT(Rms(out, kRate / 50, kRate / 20), 0.1);
        EXPECT_FALSE(pDevice->IsChannelPlaying(handle));
        return Rms(out, kRate * 15 / 100, kRate / 2);
    }

    SNDSound* pBurst = nullptr;
};

TEST_F(SNDReverbTest, APresetLeavesATailThatTheLevelScales)
{
    ASSERT_NE(Burst(), nullptr);
    EXPECT_TRUE(pDevice->GetCapabilities().bEFXSupported);
    const double dry = Tail(0, 1.0f);
    EXPECT_LT(dry, 1e-4);
    const double full = Tail(kCave, 1.0f);
    EXPECT_GT(full, 2e-3);
    EXPECT_GT(full, 20.0 * dry);
    // The level is the gain of what the room gives back, and nothing else.
    const double quarter = Tail(kCave, 0.25f);
    EXPECT_NEAR(quarter / full, 0.25, 0.03);
    EXPECT_LT(Tail(kCave, 0.0f), 1e-4);
    // Outside 0..1 the level is held to it.
    EXPECT_NEAR(Tail(kCave, 3.0f), full, full * 0.03);
    EXPECT_LT(Tail(kCave, -1.0f), 1e-4);
    // None takes the room away again.
    EXPECT_LT(Tail(0, 1.0f), 1e-4);
    EXPECT_EQ(Backend().GetReverbPreset(), 0u);
}

TEST_F(SNDReverbTest, EveryPresetIsARoomAndNumbersPastTheLastAreRefused)
{
    ASSERT_NE(Burst(), nullptr);
    LogRecorder log;
    const double dry = Tail(0, 1.0f) + 1e-6;
    for (uint32 preset = 1; preset <= AudioBackend_OpenAL::kReverbPresetCount; ++preset)
    {
        SCOPED_TRACE(preset);
        // The shortest rooms (a padded cell) ring for little more than a tenth of a second.
        EXPECT_GT(Tail(preset, 1.0f), 20.0 * dry);
        EXPECT_EQ(Backend().GetReverbPreset(), preset);
    }
    EXPECT_TRUE(LogRecorder::Warnings().empty());
    // One past the last: refused with its line, and the room that was set stays.
    EXPECT_FALSE(pDevice->SetReverbPreset(AudioBackend_OpenAL::kReverbPresetCount + 1));
    EXPECT_FALSE(pDevice->SetReverbPreset(0xFFFFFFFFu));
    EXPECT_EQ(LogRecorder::Warnings(), (std::vector<std::string>{"SND Reverb : unknown reverb preset 40", "SND Reverb : unknown reverb preset 4294967295"}));
    EXPECT_EQ(Backend().GetReverbPreset(), AudioBackend_OpenAL::kReverbPresetCount);
    EXPECT_GT(TailOf(pDevice->PlaySound(Burst(), {})), 1e-3);
}

TEST_F(SNDReverbTest, MusicAndSoundsStartedBeforeThePresetOrOnSourcesMadeAfterItAreSentToTheRoom)
{
    ASSERT_NE(Burst(), nullptr);
    // A sound already playing when the room is set.
    const int32 early = pDevice->PlaySound(Burst(), {});
    pDevice->SetReverbLevel(1.0f);
    ASSERT_TRUE(pDevice->SetReverbPreset(kCave));
    EXPECT_GT(TailOf(early), 2e-3);

    // A music stream, stopped after its first tenth of a second.
    SNDMusic* music = WriteAndLoad<SNDMusic>("Tune", EncodeOggVorbis(MakeSine(500.0, 1.0, 22050, 1, 0.5), 22050, 1));
    ASSERT_NE(music, nullptr);
    Render(3.0);
    const int32 channel = pDevice->PlayMusic(music, 1.0f, false, 1.0f, 0.0f);
    ASSERT_GE(channel, 0);
    Render(kBurstSeconds);
    ASSERT_TRUE(pDevice->StopChannel(channel));
    EXPECT_GT(Rms(Render(0.5), kRate / 20, kRate / 2 - kRate / 20), 2e-3);

    // The device opened again makes every source anew: the room and its level are kept for them.
    ASSERT_TRUE(pDevice->Shutdown());
    ASSERT_TRUE(pDevice->Init());
    pDevice->SetMasterVolume(1.0f);
    pBurst = nullptr;
    EXPECT_EQ(Backend().GetReverbPreset(), kCave);
    EXPECT_FLOAT_EQ(Backend().GetReverbLevel(), 1.0f);
    EXPECT_GT(TailOf(pDevice->PlaySound(Burst(), {})), 2e-3);
}

// A loopback output rendered in pieces of any size while the room is switched between pieces, fifty
// times in a row, under a looping tone: every sample is a number, the room is heard, and once it is
// taken away the tone has its own frequency: no sample was lost or given twice between pieces.
TEST_F(SNDReverbTest, RoomsSwitchedBetweenPiecesOfAnySizeKeepEverySample)
{
    SNDSound* tone = WriteAndLoad<SNDSound>("Tone", EncodeOggVorbis(MakeSine(500.0, 1.0, 22050, 1, 0.5), 22050, 1));
    ASSERT_NE(tone, nullptr);
    pDevice->SetReverbLevel(1.0f);
    SNDPlaySettings loop;
    loop.bLoop = true;
    ASSERT_GE(pDevice->PlaySound(tone, loop), 0);
    // Whole pieces for at least `seconds`, one piece for 0.
    const auto render = [this](uint32 piece, double seconds) {
        std::vector<float> samples((size_t(seconds * kRate) / piece + 1) * piece);
        for (size_t at = 0; at < samples.size(); at += piece)
            EXPECT_TRUE(Backend().RenderLoopback(samples.data() + at, piece));
        return samples;
    };
    for (const uint32 piece : {1u, 3u, 86u, 127u, 735u, 1024u})
    {
        SCOPED_TRACE(piece);
        std::vector<float> samples;
        for (uint32 i = 0; i < 50; ++i)
        {
            EXPECT_TRUE(pDevice->SetReverbPreset(i % 2 ? 24 : 1));
            const std::vector<float> part = render(piece, 0.0);
            samples.insert(samples.end(), part.begin(), part.end());
        }
        const std::vector<float> wet = render(piece, 0.5);
        EXPECT_TRUE(pDevice->SetReverbPreset(0));
        // The room's last echoes die away before the tone is measured alone.
        render(piece, 0.5);
        const std::vector<float> dry = render(piece, 1.0);
        samples.insert(samples.end(), wet.begin(), wet.end());
        samples.insert(samples.end(), dry.begin(), dry.end());
        EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](float sample) { return std::isfinite(sample); }));
        EXPECT_GT(Rms(wet, 0, wet.size()), 1.2 * Rms(dry, 0, dry.size()));
        EXPECT_NEAR(Frequency(dry, 0, dry.size()), 500.0, 0.05);
    }
}

// OpenAL Soft reads which effects it leaves out once per process, at its first use: each output runs
// in a fresh process, which tells what it found on the error stream.
TEST(SNDReverbDeathTest, WithoutTheRicherReverbTheStandardOneIsHeardAndWithoutEitherThePresetIsRefused)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case
    {
        const char* pExcluded;
        const char* pFound;
    };
    const Case cases[] = {
        {"", "efx 1 applied 1 tail 1 warnings 0"},
        {"eaxreverb", "efx 1 applied 1 tail 1 warnings 0"},
        {"eaxreverb,reverb", "efx 0 applied 0 tail 0 warnings 1 'SND Reverb : this output has no reverb effect \\(EFX\\), reverb preset 9 not applied' none 1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pExcluded);
        EXPECT_EXIT(
            {
                Quorin::Testing::TempFolder settings;
                settings.Write("alsoft.conf", std::string("[general]\nexcludefx = ") + c.pExcluded + "\n");
                setenv("ALSOFT_CONF", (settings.Path() + "/alsoft.conf").c_str(), 1);
                setenv("ALSOFT_DRIVERS", "null", 1);
                struct Room : SNDReverbTest
                {
                    void TestBody() override {}
                    std::string Found()
                    {
                        LogRecorder log;
                        const bool efx = pDevice->GetCapabilities().bEFXSupported;
                        pDevice->SetReverbLevel(1.0f);
                        const bool applied = pDevice->SetReverbPreset(kCave);
                        // Refused once, said once.
                        pDevice->SetReverbPreset(kCave);
                        const bool tail = TailOf(pDevice->PlaySound(Burst(), {})) > 2e-3;
                        std::string found = "efx " + std::to_string(efx) + " applied " + std::to_string(applied) + " tail " + std::to_string(tail) +
                                            " warnings " + std::to_string(LogRecorder::Warnings().size());
                        for (const std::string& warning : LogRecorder::Warnings())
                            found += " '" + warning + "'";
                        if (!efx)
                            found += " none " + std::to_string(pDevice->SetReverbPreset(0));
                        return found;
                    }
                };
                std::string found;
                {
                    Room room;
                    found = room.Found();
                }
                std::fprintf(stderr, "%s\n", found.c_str());
                _exit(0);
            },
            ::testing::ExitedWithCode(0), c.pFound);
    }
}
}
}
