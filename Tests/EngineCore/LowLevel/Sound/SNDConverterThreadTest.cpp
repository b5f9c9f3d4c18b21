#include "EngineCore/LowLevel/Sound/SNDConverterThread.h"
#include "EngineCore/LowLevel/Sound/SNDStream.h"
#include "Tests/Support/SoundStreamTestSupport.h"
#include "Tests/Support/SoundTestSupport.h"
#include "Tests/Support/WaitUntil.h"

#include <stdlib.h>

#include <functional>
#include <memory>
#include <string>

namespace Quorin::EngineCore::Testing
{
namespace
{
constexpr uint16 kStreamRate = 8000;

// The converter works on the wall clock: waits for it as long as a loaded machine may hold it back.
bool WaitFor(const std::function<bool()>& done) { return Quorin::Testing::WaitUntil(done); }

struct MixedTone
{
    std::vector<int16> aLeft, aRight;
};

class SNDConverterThreads : private NullAudioDrivers, public SoundTest
{
protected:
    SNDConverterThread& Converter() { return pDevice->GetConverter(); }

    static std::unique_ptr<SNDStream> MakeStream(uint32 role, uint8 channels, uint16 rate)
    {
        std::unique_ptr<SNDStream> stream(new (QUORIN_HERE) SNDStream());
        stream->SetRole(role);
        stream->SetChannelCount(channels);
        stream->SetSampleRate(rate);
        stream->SetQuality(1.0f);
        return stream;
    }

    // The stereo frames the converter has mixed so far.
    MixedTone TakeMix()
    {
        SNDPCMBlock& mix = Converter().GetMixBlock();
        MutexLock lock(mix.oMutex);
        MixedTone tone;
        const int16* frames = reinterpret_cast<const int16*>(mix.oBuffer.GetData());
        for (uint32 i = 0; i + 1 < mix.oBuffer.GetDataSize() / 2; i += 2)
            tone.aLeft.push_back(frames[i]), tone.aRight.push_back(frames[i + 1]);
        return tone;
    }
    uint32 MixBytes()
    {
        SNDPCMBlock& mix = Converter().GetMixBlock();
        MutexLock lock(mix.oMutex);
        return mix.oBuffer.GetDataSize();
    }
};

TEST_F(SNDConverterThreads, StreamsJoinTheMixOnlyWhenMonoAtItsRate)
{
    struct Case
    {
        const char* name;
        uint32 role;
        uint8 channels;
        uint16 rate;
        bool registered;
        uint32 roleAfter;
        uint32 mixedAfter;
    };
    const Case cases[] = {
        {"first mono sets the rate", 0x6, 1, 8000, true, 0x6, 1},
        {"mono at the mix rate", 0x6, 1, 8000, true, 0x6, 2},
        {"mono at another rate plays alone", 0x6, 1, 11025, true, 0x2, 2},
        {"stereo never mixes", 0x6, 2, 8000, true, 0x2, 2},
        {"output not asked to mix", 0x2, 1, 8000, true, 0x2, 2},
        {"no rate: no codec", 0x6, 1, 0, false, 0x6, 2},
        {"input", 0x1, 1, 8000, true, 0x1, 2},
    };
    std::vector<std::unique_ptr<SNDStream>> streams;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        streams.push_back(MakeStream(c.role, c.channels, c.rate));
        EXPECT_TRUE(pDevice->RegisterStream(streams.back().get()));
        EXPECT_EQ(Converter().IsStreamRegistered(streams.back().get()), c.registered);
        EXPECT_EQ(streams.back()->GetRole(), c.roleAfter);
        EXPECT_EQ(Converter().GetMixedStreamCount(), c.mixedAfter);
        EXPECT_EQ(Converter().GetMixBlock().iSampleRate, 8000u);
    }
    // Registering twice changes nothing.
    EXPECT_TRUE(pDevice->RegisterStream(streams[0].get()));
    EXPECT_EQ(Converter().GetMixedStreamCount(), 2u);
    pDevice->UnregisterStream(streams[1].get());
    EXPECT_EQ(Converter().GetMixedStreamCount(), 1u);
    EXPECT_FALSE(Converter().IsStreamRegistered(streams[1].get()));
    EXPECT_EQ(streams[1]->GetSampleRate(), 0u) << "closed";
    // A stream played alone lets its back-end stream go when it leaves.
    streams[2].reset();
    streams[3].reset();
    EXPECT_EQ(Converter().GetMixedStreamCount(), 1u);
}

TEST_F(SNDConverterThreads, TheThreadRunsWhileAStreamIsRegistered)
{
    std::unique_ptr<SNDStream> stream = MakeStream(SNDStream::kRoleOutput, 1, kStreamRate);
    EXPECT_FALSE(Converter().IsRunning());
    pDevice->RegisterStream(stream.get());
    EXPECT_TRUE(Converter().IsRunning());
    pDevice->UnregisterStream(stream.get());
    EXPECT_TRUE(WaitFor([&] { return !Converter().IsRunning(); }));
    // Straight after the last one leaves, a new registration still gets a running thread.
    for (int i = 0; i < 20; ++i)
    {
        pDevice->RegisterStream(stream.get());
        EXPECT_TRUE(Converter().IsRunning());
        pDevice->UnregisterStream(stream.get());
    }
    // Sound given to it is decoded: the thread that runs is past the passes that could have ended.
    const std::string codes = EncodeWithStream(MakeTone(440.0, 0.5, kStreamRate, 8000.0), kStreamRate);
    ASSERT_TRUE(stream->AppendInput(reinterpret_cast<const uint8*>(codes.data()), uint32(codes.size())));
    pDevice->RegisterStream(stream.get());
    EXPECT_TRUE(WaitFor([&] { return !TakeOutput(*stream).empty(); }));
    EXPECT_TRUE(Converter().IsRunning());
}

TEST_F(SNDConverterThreads, AnInputStreamIsEncodedAsItsSoundComes)
{
    std::unique_ptr<SNDStream> stream = MakeStream(SNDStream::kRoleInput, 1, kStreamRate);
    ASSERT_TRUE(pDevice->RegisterStream(stream.get()));
    const std::vector<int16> tone = MakeTone(440.0, 0.5, kStreamRate, 8000.0);
    ASSERT_TRUE(stream->AppendInput(reinterpret_cast<const uint8*>(tone.data()), uint32(tone.size() * 2)));
    std::string codes;
    ASSERT_TRUE(WaitFor([&] {
        codes += TakeOutput(*stream);
        return codes.size() >= tone.size() / 4;
    }));
    EXPECT_EQ(uint8(codes[0]), 'U');
    // What came out decodes back to the tone.
    const std::vector<int16> decoded = DecodeWithStream(codes, kStreamRate);
    ASSERT_GT(decoded.size(), size_t(1000));
    for (size_t i = 200; i < decoded.size(); ++i)
        ASSERT_NEAR(decoded[i], tone[i] * (43086.0 / 65536.0), 600.0) << i;
}

TEST_F(SNDConverterThreads, MixedStreamsAreDecodedIntoTheStereoMix)
{
    // A loud voice on the left at half gain, and one too quiet to be mixed: the mix is the loud one's.
    const std::string loud = EncodeWithStream(MakeTone(400.0, 1.0, kStreamRate, 16000.0), kStreamRate);
    const std::string quiet = EncodeWithStream(MakeTone(1000.0, 1.0, kStreamRate, 200.0), kStreamRate);
    std::unique_ptr<SNDStream> a = MakeStream(SNDStream::kRoleOutput | SNDStream::kRoleMixed, 1, kStreamRate);
    std::unique_ptr<SNDStream> b = MakeStream(SNDStream::kRoleOutput | SNDStream::kRoleMixed, 1, kStreamRate);
    a->SetGains(0x8000, 0x10000);
    ASSERT_TRUE(a->AppendInput(reinterpret_cast<const uint8*>(loud.data()), uint32(loud.size())));
    ASSERT_TRUE(b->AppendInput(reinterpret_cast<const uint8*>(quiet.data()), uint32(quiet.size())));
    pDevice->RegisterStream(a.get());
    pDevice->RegisterStream(b.get());
    // A quarter second of stereo frames.
    ASSERT_TRUE(WaitFor([&] { return MixBytes() >= kStreamRate; }));
    // The quiet one is taken at the same pace as the loud one, so its decoded sound does not pile up:
    // decoded after the loud one in each pass, it holds no more than the loud one does (an eighth of a
    // second spares rounding; untaken, it would hold a decoded block of its own, a quarter second,
    // whatever the loud one holds). How far the decoder is ahead of the mix is the machine's, not the
    // mix's.
    a->LockOutput();
    b->LockOutput();
    const uint32 loudHeld = a->GetOutputBuffer().GetDataSize(), quietHeld = b->GetOutputBuffer().GetDataSize();
    b->UnlockOutput();
    a->UnlockOutput();
    EXPECT_LE(quietHeld, loudHeld + uint32(kStreamRate) / 8);
    pDevice->UnregisterStream(a.get());
    pDevice->UnregisterStream(b.get());
    const MixedTone mix = TakeMix();
    ASSERT_GE(mix.aLeft.size(), size_t(kStreamRate / 4));
    size_t crossings = 0, first = 0, last = 0;
    for (size_t i = 1; i < mix.aRight.size(); ++i)
    {
        EXPECT_EQ(mix.aLeft[i], int16((int32(mix.aRight[i]) * 0x8000) >> 16)) << i;
        if (mix.aRight[i - 1] < 0 && mix.aRight[i] >= 0)
            (crossings++ ? last : first) = i;
    }
    ASSERT_GT(crossings, 10u);
    EXPECT_NEAR(double(crossings - 1) * kStreamRate / double(last - first), 400.0, 4.0);
    int16 peak = 0;
    for (int16 v : mix.aRight)
        peak = std::max<int16>(peak, int16(std::abs(v)));
    EXPECT_NEAR(peak, 16000.0 * 0.657, 800.0);
}
}
}

namespace Quorin::EngineCore::Testing
{
namespace
{
TEST_F(SNDConverterThreads, AStreamPlayedAloneIsHeardOnTheOutput)
{
    // The first stream fixes the mix at 8000 Hz; a voice at 11025 Hz then plays on its own stream.
    std::unique_ptr<SNDStream> holder = MakeStream(SNDStream::kRoleOutput | SNDStream::kRoleMixed, 1, kStreamRate);
    std::unique_ptr<SNDStream> voice = MakeStream(SNDStream::kRoleOutput | SNDStream::kRoleMixed, 1, 11025);
    const std::string codes = EncodeWithStream(MakeTone(440.0, 1.5, 11025, 20000.0), 11025);
    ASSERT_TRUE(voice->AppendInput(reinterpret_cast<const uint8*>(codes.data()), uint32(codes.size())));
    pDevice->RegisterStream(holder.get());
    pDevice->RegisterStream(voice.get());
    ASSERT_EQ(voice->GetRole(), SNDStream::kRoleOutput);
    ASSERT_TRUE(WaitFor([&] {
        voice->LockOutput();
        const bool ready = voice->GetOutputBuffer().GetDataSize() >= 11025;
        voice->UnlockOutput();
        return ready;
    }));
    // The back end takes what was decoded at its next update and plays it.
    const std::vector<float> out = Render(0.4);
    EXPECT_NEAR(Frequency(out, kRate / 20, kRate / 4), 440.0, 3.0);
    EXPECT_NEAR(Rms(out, kRate / 20, kRate / 4), 20000.0 * 0.657 / 32768.0 / std::sqrt(2.0), 0.03);
    pDevice->UnregisterStream(voice.get());
    pDevice->UnregisterStream(holder.get());
}
}
}
