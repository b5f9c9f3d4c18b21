#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Sound/MicrophoneCapture.h"
#include "EngineCore/LowLevel/Sound/SNDCaptureSource.h"
#include "EngineCore/LowLevel/Sound/SNDScriptedCapture.h"
#include "EngineCore/LowLevel/Sound/SNDStream.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/SoundStreamTestSupport.h"
#include "Tests/Support/SoundTestSupport.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace Quorin::EngineCore::Testing
{
namespace
{
// Mono 16-bit as a sequence of floats, for the measures of the sound fixture.
std::vector<float> AsFloats(const int16* samples, size_t count, size_t skip = 0)
{
    std::vector<float> floats;
    for (size_t i = skip; i < count; ++i)
        floats.push_back(float(samples[i]) / 32768.0f);
    return floats;
}

float Peak(const std::vector<float>& samples)
{
    float peak = 0.0f;
    for (float sample : samples)
        peak = std::max(peak, std::fabs(sample));
    return peak;
}

// The sound device with its microphone on a scripted capture source; stored cache files are kept.
class SNDMicrophoneThreads : private NullAudioDrivers, public SoundTest
{
protected:
    SNDMicrophoneThreads()
    {
        AudioBackend_OpenAL::SetCaptureSource(&oSource);
        Stored().clear();
        CoreServices::SetCacheStoreBufferCallback([](const String& name, const Buffer& buffer) {
            Stored().emplace_back(name.GetBuffer(), std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetDataSize()));
            return true;
        });
    }
    ~SNDMicrophoneThreads() override
    {
        pDevice->EnableMicrophone(false);
        AudioBackend_OpenAL::SetCaptureSource(nullptr);
        CoreServices::SetCacheStoreBufferCallback(nullptr);
    }
    static std::vector<std::pair<std::string, std::string>>& Stored()
    {
        static std::vector<std::pair<std::string, std::string>> stored;
        return stored;
    }

    // From the rising zero crossings, as the sound fixture measures, at any rate.
    static double FrequencyAt(const std::vector<float>& samples, uint32 rate) { return Frequency(samples, 0, samples.size()) * rate / kRate; }

    void Update() { pDevice->Update(Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, -1.0f), Vector3(0.0f, 1.0f, 0.0f)); }
    // The microphone starts to hear the clip, once; turning it off first would end a recording, so
    // a recording starts after this.
    void Listen(const std::vector<int16>& clip)
    {
        pDevice->EnableMicrophone(false);
        ASSERT_TRUE(oSource.SetClip(clip.data(), uint32(clip.size()), false));
        ASSERT_TRUE(pDevice->EnableMicrophone(true));
    }
    // Frames run until the device has taken all of the clip.
    void Drain()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!oSource.IsClipDelivered() && std::chrono::steady_clock::now() < deadline)
        {
            Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(oSource.IsClipDelivered());
        Update();
    }
    void Hear(const std::vector<int16>& clip)
    {
        Listen(clip);
        Drain();
    }

    SNDScriptedCapture oSource;
};

TEST_F(SNDMicrophoneThreads, RatesSnapDownToTheFiveTheMicrophoneKnows)
{
    const std::pair<uint32, uint32> cases[] = {{0, 5000},         {4000, 5000},   {7999, 5000},   {8000, 8000},   {9000, 8000},
                                               {11025, 11025},    {22049, 11025}, {30000, 22050}, {44099, 22050}, {44100, 44100},
                                               {48000, 44100}};
    for (const auto& [asked, rate] : cases)
    {
        pDevice->SetMicrophoneRate(asked);
        EXPECT_EQ(pDevice->GetMicrophoneRate(), rate) << asked;
    }
    pDevice->SetMicrophoneSpectrumWidth(1000);
    EXPECT_EQ(pDevice->GetMicrophoneSpectrumWidth(), 256u);
    pDevice->SetMicrophoneSpectrumWidth(256);
    EXPECT_EQ(pDevice->GetMicrophoneSpectrumWidth(), 256u);
    pDevice->SetMicrophoneRecordingQuality(1.5f);
    EXPECT_EQ(pDevice->GetMicrophoneRecordingQuality(), 1.0f);
    pDevice->SetMicrophoneRecordingQuality(-1.0f);
    EXPECT_EQ(pDevice->GetMicrophoneRecordingQuality(), 0.0f);
}

TEST_F(SNDMicrophoneThreads, WithoutACaptureDeviceTheMicrophoneStaysOff)
{
    if (ALCdevice* probe = alcCaptureOpenDevice(nullptr, 11025, AL_FORMAT_MONO16, 4096))
    {
        alcCaptureCloseDevice(probe);
        GTEST_SKIP() << "this machine has a capture device";
    }
    AudioBackend_OpenAL::SetCaptureSource(nullptr);
    LogRecorder log;
    EXPECT_FALSE(pDevice->EnableMicrophone(true));
    EXPECT_EQ(log.Warnings(), std::vector<std::string>{"Could not create recording audio queue input"});
    EXPECT_FALSE(pDevice->EnableMicrophone(false));
    EXPECT_EQ(Backend().GetAudioSession().GetCategory(), SNDAudioSession::kCategoryAmbientSound);
}

TEST_F(SNDMicrophoneThreads, TheLevelIsTheLastBlocksPeak)
{
    pDevice->SetMicrophoneRate(8000);
    Hear(MakeTone(300.0, 0.3, 8000, 16384.0));
    EXPECT_NEAR(pDevice->GetMicrophoneActivityLevel(), 0.5f, 0.001f);
    EXPECT_EQ(Backend().GetAudioSession().GetCategory(), SNDAudioSession::kCategoryPlayAndRecord);
    EXPECT_TRUE(pDevice->EnableMicrophone(false));
    EXPECT_EQ(Backend().GetAudioSession().GetCategory(), SNDAudioSession::kCategoryAmbientSound);
}

TEST_F(SNDMicrophoneThreads, TheSpectrumOfAPureTonePeaksInItsBand)
{
    // 1024-sample blocks at 11025 Hz: 512 bins of 10.77 Hz. With 16 bands a group is 31 bins, the
    // lowest group left out: band k covers bins 31 (k + 1) to 31 (k + 1) + 30.
    struct Case
    {
        uint32 iWidth;
        double fFrequency;
        uint32 iBand;
    };
    const Case cases[] = {
        {16, 46 * 11025.0 / 1024, 0},
        {16, 201 * 11025.0 / 1024, 5},
        {16, 480 * 11025.0 / 1024, 14},
        // With 256 bands a group is 2 bins: the top bins fall in band 254 and band 255 gets none.
        {256, 510.5 * 11025.0 / 1024, 254},
    };
    pDevice->SetMicrophoneRate(11025);
    ASSERT_TRUE(pDevice->EnableMicrophoneSpectrumAnalyzer(true));
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.fFrequency);
        pDevice->SetMicrophoneSpectrumWidth(test.iWidth);
        // Whole pieces of the source: the last block is as long as the others.
        Hear(MakeTone(test.fFrequency, 2.0 * SNDScriptedCapture::kPieceBytes / 11025, 11025, 8000.0));
        uint32 loudest = 0;
        for (uint32 band = 0; band < 256; ++band)
            if (pDevice->GetMicrophoneSpectrumLevel(band) > pDevice->GetMicrophoneSpectrumLevel(loudest))
                loudest = band;
        EXPECT_EQ(loudest, test.iBand);
        // The amplitude over 255.
        EXPECT_NEAR(pDevice->GetMicrophoneSpectrumLevel(loudest), 8000.0f / 255.0f, 8000.0f / 255.0f / 3);
        for (uint32 band = test.iWidth; band < 256; ++band)
            EXPECT_EQ(pDevice->GetMicrophoneSpectrumLevel(band), 0.0f) << band;
        EXPECT_EQ(pDevice->GetMicrophoneSpectrumLevel(256), 0.0f);
    }
    if (!HasFailure())
    {
        // A block under 256 bytes gives a level but no spectrum.
        const float before = pDevice->GetMicrophoneSpectrumLevel(254);
        Hear(std::vector<int16>(100, 3277));
        EXPECT_NEAR(pDevice->GetMicrophoneActivityLevel(), 0.1f, 0.001f);
        EXPECT_EQ(pDevice->GetMicrophoneSpectrumLevel(254), before);
    }
    EXPECT_TRUE(pDevice->EnableMicrophoneSpectrumAnalyzer(false));
    EXPECT_FALSE(pDevice->IsMicrophoneSpectrumAnalyzerEnabled());
}

TEST_F(SNDMicrophoneThreads, ARecordedToneComesBackAsAnOggFileOfItsLevelAndFrequency)
{
    pDevice->SetMicrophoneRate(11025);
    pDevice->SetMicrophoneRecordingQuality(0.5f);
    // Recorded at half the full scale: the file comes back normalised.
    Listen(MakeTone(440.0, 1.0, 11025, 16000.0));
    ASSERT_TRUE(pDevice->StartMicrophoneRecording(String("voice")));
    Drain();
    pDevice->StopRecording();
    ASSERT_EQ(Stored().size(), 1u);
    EXPECT_EQ(Stored()[0].first, "voice.mus");
    const std::string& file = Stored()[0].second;
    const uint8* bytes = reinterpret_cast<const uint8*>(file.data());
    uint32 channels = 0, rate = 0;
    float length = 0.0f;
    int64 pcmBytes = 0;
    ASSERT_TRUE(SNDDevice::GetOggInfo(bytes, uint32(file.size()), channels, rate, length, pcmBytes));
    EXPECT_EQ(channels, 1u);
    EXPECT_EQ(rate, 11025u);
    EXPECT_NEAR(length, 1.0f, 0.2f);
    std::vector<int16> decoded(size_t(pcmBytes / 2));
    uint32 decodedBytes = 0;
    bool tooSmall = false;
    ASSERT_TRUE(SNDDevice::DecodeOggVorbis(bytes, uint32(file.size()), uint32(pcmBytes), reinterpret_cast<uint8*>(decoded.data()), decodedBytes, tooSmall));
    const std::vector<float> sound = AsFloats(decoded.data(), decodedBytes / 2, 1000);
    EXPECT_NEAR(Peak(sound), 1.0f, 0.08f);
    EXPECT_NEAR(FrequencyAt(sound, 11025), 440.0, 2.0);
    // It plays as a music does: a stream from memory.
    uint32 stream = 0;
    EXPECT_TRUE(pDevice->CreateStream(stream, "voice", bytes, uint32(file.size())));
    pDevice->CloseStream(stream);
    // What the recording held is gone.
    EXPECT_EQ(pDevice->GetMicrophoneBuffer().GetDataSize(), 0u);
}

TEST_F(SNDMicrophoneThreads, NormalizingScalesThePeakTo32767)
{
    const std::vector<int16> clip = {16000, -16000, 8000, -1, 0, 3};
    Listen(clip);
    ASSERT_TRUE(pDevice->StartMicrophoneRecording(String("scaled")));
    Drain();
    pDevice->NormalizeRecording();
    const Buffer& pcm = pDevice->GetMicrophoneBuffer();
    ASSERT_EQ(pcm.GetDataSize(), clip.size() * 2);
    for (size_t i = 0; i < clip.size(); ++i)
        EXPECT_EQ(reinterpret_cast<const int16*>(pcm.GetData())[i], int16(float(clip[i]) * (32767.0f / 16000.0f))) << i;
    // Already at the top: unchanged.
    pDevice->NormalizeRecording();
    EXPECT_EQ(reinterpret_cast<const int16*>(pcm.GetData())[0], 32767);
}

TEST_F(SNDMicrophoneThreads, RecordingAndDiffusionExcludeEachOther)
{
    ASSERT_TRUE(pDevice->StartMicrophoneRecording(String("first")));
    EXPECT_FALSE(pDevice->StartMicrophoneDiffusion());
    EXPECT_FALSE(pDevice->StartMicrophoneRecording(String("second")));
    pDevice->StopRecording();
    // Nothing was captured: nothing is stored.
    EXPECT_TRUE(Stored().empty());
    ASSERT_TRUE(pDevice->StartMicrophoneDiffusion());
    EXPECT_TRUE(pDevice->IsMicrophoneDiffusing());
    EXPECT_FALSE(pDevice->StartMicrophoneRecording(String("third")));
    pDevice->StopRecording();
    EXPECT_FALSE(pDevice->IsMicrophoneDiffusing());
    // A recording after a diffusion gets the sound, not the diffusion's old stream.
    Listen(MakeTone(300.0, 0.3, 11025, 8000.0));
    ASSERT_TRUE(pDevice->StartMicrophoneRecording(String("after")));
    Drain();
    // Turning the microphone off ends the recording, which is stored.
    EXPECT_TRUE(pDevice->EnableMicrophone(false));
    EXPECT_FALSE(pDevice->IsMicrophoneRecording());
    ASSERT_EQ(Stored().size(), 1u);
    EXPECT_EQ(Stored()[0].first, "after.mus");
}

TEST_F(SNDMicrophoneThreads, ARecordingWithoutANameStoresNothing)
{
    Listen(MakeTone(300.0, 0.2, 11025, 8000.0));
    ASSERT_TRUE(pDevice->StartMicrophoneRecording(String("")));
    Drain();
    EXPECT_GT(pDevice->GetMicrophoneBuffer().GetDataSize(), 0u);
    pDevice->StopRecording();
    EXPECT_TRUE(Stored().empty());
    EXPECT_EQ(pDevice->GetMicrophoneBuffer().GetDataSize(), 0u);
}

TEST_F(SNDMicrophoneThreads, ADiffusionCompressesTheMicrophoneForOtherPlayers)
{
    pDevice->SetMicrophoneRate(8000);
    pDevice->SetMicrophoneRecordingQuality(1.0f);
    Listen(MakeTone(500.0, 1.0, 8000, 12000.0));
    ASSERT_TRUE(pDevice->StartMicrophoneDiffusion());
    Drain();
    // The converter thread encodes what waits.
    std::string codes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (codes.size() < 3500 && std::chrono::steady_clock::now() < deadline)
    {
        pDevice->LockMicrophoneBuffer();
        const Buffer& buffer = pDevice->GetMicrophoneBuffer();
        codes.append(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetDataSize());
        pDevice->ClearMicrophoneBuffer();
        pDevice->UnlockMicrophoneBuffer();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pDevice->StopRecording();
    ASSERT_GE(codes.size(), 3500u);
    const std::vector<int16> decoded = DecodeWithStream(codes, 8000);
    ASSERT_GT(decoded.size(), 4000u);
    const std::vector<float> sound = AsFloats(decoded.data(), decoded.size(), 1000);
    EXPECT_NEAR(FrequencyAt(sound, 8000), 500.0, 3.0);
    // The encoder settles at a gain of 43086 / 65536.
    EXPECT_NEAR(Peak(sound), 12000.0f / 32768.0f * 43086.0f / 65536.0f, 0.03f);
}

TEST_F(SNDMicrophoneThreads, TheCaptureDropsWhatDoesNotFitItsFixedRoom)
{
    MicrophoneCapture capture;
    uint32 size = 0;
    const uint8* data = nullptr;
    EXPECT_FALSE(capture.GetSamples(size, data));
    ASSERT_TRUE(capture.Enable(oSource, 8000));
    EXPECT_FALSE(capture.GetSamples(size, data));
    const std::vector<uint8> piece(4096, 7);
    for (uint32 i = 0; i < MicrophoneCapture::kCapacity / 4096; ++i)
        capture.OnInputBuffer(piece.data(), uint32(piece.size()));
    // Exactly full: one byte more is dropped.
    capture.OnInputBuffer(piece.data(), 1);
    ASSERT_TRUE(capture.GetSamples(size, data));
    EXPECT_EQ(size, MicrophoneCapture::kCapacity);
    // Taken bytes stay until released, while new ones gather beside them.
    capture.OnInputBuffer(piece.data(), 10);
    ASSERT_TRUE(capture.GetSamples(size, data));
    EXPECT_EQ(size, MicrophoneCapture::kCapacity);
    capture.ReleaseSamples();
    ASSERT_TRUE(capture.GetSamples(size, data));
    EXPECT_EQ(size, 10u);
    capture.ReleaseSamples();
    EXPECT_TRUE(capture.Disable());
    EXPECT_FALSE(capture.Disable());
}

// A source whose bytes the test hands on itself, at once, in place of the hardware's thread.
class HandedCapture : public SNDCaptureSource
{
public:
    bool Open(uint32) override { return true; }
    bool Start(MicrophoneCapture& capture) override
    {
        pCapture = &capture;
        return true;
    }
    void Close() override { pCapture = nullptr; }

    MicrophoneCapture* pCapture = nullptr;
};

// A recording holds at most its longest length of sound: reaching it, exactly or by a block that
// passes it, stops the recording with a warning at that frame; one sample short, it goes on.
TEST_F(SNDMicrophoneThreads, ARecordingStopsAtItsLongest)
{
    HandedCapture source;
    AudioBackend_OpenAL::SetCaptureSource(&source);
    pDevice->SetMicrophoneRate(8000);
    ASSERT_TRUE(pDevice->EnableMicrophone(true));
    ASSERT_NE(source.pCapture, nullptr);
    const uint32 limit = 8000 * 2 * SNDDevice::kMaxRecordingSeconds;
    const std::vector<uint8> block(MicrophoneCapture::kCapacity, 0);
    const auto hand = [&](uint32 bytes)
    {
        for (uint32 left = bytes; left;)
        {
            const uint32 piece = left < block.size() ? left : uint32(block.size());
            source.pCapture->OnInputBuffer(block.data(), piece);
            Update();
            left -= piece;
        }
    };
    struct Case
    {
        uint32 iLast;
        const char* pWhy;
    };
    // The bytes handed after all but two of the limit's bytes.
    const Case cases[] = {{2, "exactly at the limit"}, {4, "a block past the limit"}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pWhy);
        LogRecorder log;
        ASSERT_TRUE(pDevice->StartMicrophoneRecording(String("")));
        hand(limit - 2);
        EXPECT_TRUE(pDevice->IsMicrophoneRecording());
        EXPECT_EQ(pDevice->GetMicrophoneBuffer().GetDataSize(), limit - 2);
        EXPECT_TRUE(log.Warnings().empty());
        hand(test.iLast);
        EXPECT_FALSE(pDevice->IsMicrophoneRecording());
        EXPECT_EQ(pDevice->GetMicrophoneBuffer().GetDataSize(), 0u);
        EXPECT_EQ(log.Warnings(), std::vector<std::string>{"Microphone recording stopped at its longest, 600 seconds"});
    }
    EXPECT_TRUE(pDevice->EnableMicrophone(false));
    AudioBackend_OpenAL::SetCaptureSource(&oSource);
}
}
}
