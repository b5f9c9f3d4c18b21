// Two engines: the host's scripted microphone speaks, the other engine hears it.
#include "EngineCore/LowLevel/Sound/AudioBackend_OpenAL.h"
#include "EngineCore/LowLevel/Sound/SNDConverterThread.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDScriptedCapture.h"
#include "Tests/ClientCore/Network/KXBINFixture.h"
#include "Tests/ClientCore/Network/PeerProcess.h"
#include "Tests/Support/SoundStreamTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Quorin::ClientCore
{
namespace
{
using EngineCore::String;
using Quorin::Testing::KXBINTest;
using Quorin::Testing::PeerProcess;

constexpr const char* kVoicePortVariable = "QUORIN_KXBIN_VOICE_PORT";
constexpr uint32 kRate = 8000;
constexpr double kTone = 440.0;

// The host of the test below: runs only when that test starts this program for it. Its user sends
// its microphone, which hears a tone, to every user that joins.
class KXBINVoicePeerThreads : public KXBINTest
{
};

TEST_F(KXBINVoicePeerThreads, SpeaksToWhoeverJoins)
{
    const char* port = std::getenv(kVoicePortVariable);
    if (!port)
        GTEST_SKIP() << "started by KXBINVoiceThreads only";
    const std::vector<int16> tone = EngineCore::Testing::MakeTone(kTone, 1.0, kRate, 12000.0);
    EngineCore::SNDScriptedCapture microphone;
    ASSERT_TRUE(microphone.SetClip(tone.data(), uint32(tone.size()), true));
    EngineCore::AudioBackend_OpenAL::SetOutput(EngineCore::AudioBackend_OpenAL::Output::kLoopback);
    EngineCore::AudioBackend_OpenAL::SetCaptureSource(&microphone);
    EngineCore::SNDDevice* sound = pKernel->GetSNDDevice();
    ASSERT_TRUE(sound->Init());
    sound->SetMicrophoneRate(kRate);
    sound->SetMicrophoneRecordingQuality(1.0f);
    ASSERT_TRUE(sound->EnableMicrophone(true));
    ASSERT_TRUE(sound->StartMicrophoneDiffusion());
    oNetwork.OnCreateServer(uint32(std::atoi(port)));
    std::printf("HOSTING\n");
    std::fflush(stdout);
    EngineCore::GamePlayer* speaker = pGame->GetPlayer(MainUser());
    RunUntil([&] {
        if (const uint32 user = RemoteUser(); user && speaker->GetDiffusionList().Find(user) == kNotFound)
        {
            speaker->AddUserToDiffusionList(user);
            std::printf("SPEAKING TO %u\n", user);
            std::fflush(stdout);
        }
        return false;
    }, 60.0);
    sound->Shutdown();
    EngineCore::AudioBackend_OpenAL::SetCaptureSource(nullptr);
    EngineCore::AudioBackend_OpenAL::SetOutput(EngineCore::AudioBackend_OpenAL::Output::kSystem);
}

class KXBINVoiceThreads : public KXBINTest
{
protected:
    // The left channel of what the sound device's mix holds.
    std::vector<float> Heard()
    {
        EngineCore::SNDPCMBlock& mix = pKernel->GetSNDDevice()->GetConverter().GetMixBlock();
        EngineCore::MutexLock lock(mix.oMutex);
        std::vector<float> left;
        const int16* frames = reinterpret_cast<const int16*>(mix.oBuffer.GetData());
        for (uint32 i = 0; i + 1 < mix.oBuffer.GetDataSize() / 2; i += 2)
            left.push_back(float(frames[i]) / 32768.0f);
        return left;
    }
};

TEST_F(KXBINVoiceThreads, TheHostsMicrophoneArrivesAsSoundAtTheOtherEngine)
{
    const int port = PeerProcess::FreePort();
    setenv(kVoicePortVariable, std::to_string(port).c_str(), 1);
    PeerProcess host({"/proc/self/exe", "--gtest_filter=KXBINVoicePeerThreads.SpeaksToWhoeverJoins"}, "HOSTING");
    unsetenv(kVoicePortVariable);
    ASSERT_TRUE(host.IsReady());

    SelectServer("127.0.0.1:" + std::to_string(port));
    ASSERT_TRUE(RunUntil([&] { return KernelInfos().iCurrentServerState == 2; }));
    SelectSession("Default");
    ASSERT_TRUE(RunUntil([&] { return host.WaitForLine("SPEAKING TO 7", std::chrono::milliseconds(2)); }));
    // A second of the host's voice, mixed at the microphone's rate.
    std::vector<float> heard;
    ASSERT_TRUE(RunUntil([&] { return (heard = Heard()).size() >= kRate; }, 20.0));
    EXPECT_EQ(pKernel->GetSNDDevice()->GetConverter().GetMixBlock().iSampleRate, kRate);
    float peak = 0.0f;
    for (const float sample : heard)
        peak = std::max(peak, std::fabs(sample));
    // The encoder's settled gain of 43086 / 65536 on the tone's amplitude.
    EXPECT_NEAR(peak, 12000.0f / 32768.0f * 43086.0f / 65536.0f, 0.05f);
    size_t first = 0, last = 0, crossings = 0;
    for (size_t i = 1; i < heard.size(); ++i)
        if (heard[i - 1] < 0.0f && heard[i] >= 0.0f)
        {
            if (!crossings++)
                first = i;
            last = i;
        }
    ASSERT_GT(crossings, 100u);
    EXPECT_NEAR(double(crossings - 1) * kRate / double(last - first), kTone, 5.0);
    Protocol().Disconnect();
}
}
}
