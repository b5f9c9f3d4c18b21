// Two engines: the host's scripted microphone speaks, the other engine hears it.
#include "EngineCore/LowLevel/Sound/AudioBackend_OpenAL.h"
#include "EngineCore/LowLevel/Sound/SNDConverterThread.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDScriptedCapture.h"
#include "Tests/ClientCore/Network/KXBINFixture.h"
#include "Tests/ClientCore/Network/PeerProcess.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/NullAudioDrivers.h"
#include "Tests/Support/SoundStreamTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace Quorin::ClientCore
{
namespace
{
using EngineCore::String;
using Quorin::Testing::KXBINTest;
using Quorin::Testing::PeerProcess;
using Quorin::Testing::U32;

// Carries the port from a starting test to the program it starts. The two hosting tests skip when
// it is unset, so an ordinary run of the whole program does not sit in their 60-second loops.
constexpr const char* kVoicePortVariable = "QUORIN_KXBIN_VOICE_PORT";
// Also serves as "one second" below: a left channel of kRate samples lasts a second when the mix
// runs at this rate.
constexpr uint32 kRate = 8000;
constexpr double kTone = 440.0;

// A kernel's sound device on the loopback output whose microphone hears a tone over and over and
// diffuses it; all put back when it goes.
class SpeakingMicrophone
{
public:
    // The output and the capture source are chosen before Init, the rate and quality before the
    // microphone is enabled, and diffusion starts last. A one-second clip of a whole-number
    // frequency holds whole periods (440 of them at 440 Hz), so its end meets its start without a
    // jump in phase when it loops.
    SpeakingMicrophone(EngineCore::SNDDevice& sound, double frequency) : rSound(sound)
    {
        const std::vector<int16> tone = EngineCore::Testing::MakeTone(frequency, 1.0, kRate, 12000.0);
        EXPECT_TRUE(oSource.SetClip(tone.data(), uint32(tone.size()), true));
        EngineCore::AudioBackend_OpenAL::SetOutput(EngineCore::AudioBackend_OpenAL::Output::kLoopback);
        EngineCore::AudioBackend_OpenAL::SetCaptureSource(&oSource);
        EXPECT_TRUE(rSound.Init());
        rSound.SetMicrophoneRate(kRate);
        rSound.SetMicrophoneRecordingQuality(1.0f);
        EXPECT_TRUE(rSound.EnableMicrophone(true));
        EXPECT_TRUE(rSound.StartMicrophoneDiffusion());
    }
    ~SpeakingMicrophone()
    {
        // The device stops before the source is taken away: the backend was given a bare pointer
        // to oSource, which dies right after this body. The backend's settings are static, so they
        // would otherwise reach later tests in the same program.
        rSound.Shutdown();
        EngineCore::AudioBackend_OpenAL::SetCaptureSource(nullptr);
        EngineCore::AudioBackend_OpenAL::SetOutput(EngineCore::AudioBackend_OpenAL::Output::kSystem);
    }
    SpeakingMicrophone(const SpeakingMicrophone&) = delete;
    SpeakingMicrophone& operator=(const SpeakingMicrophone&) = delete;

private:
    // Not owned: the device must outlive this object. The tests hold it as a local, so it goes
    // before the fixture is torn down.
    EngineCore::SNDDevice& rSound;
    EngineCore::SNDScriptedCapture oSource;
};

// The host of the test below: runs only when that test starts this program for it. Its user sends
// its microphone, which hears a tone, to every user that joins.
class KXBINVoicePeerThreads : private EngineCore::Testing::NullAudioDrivers, public KXBINTest
{
};

TEST_F(KXBINVoicePeerThreads, SpeaksToWhoeverJoins)
{
    const char* port = std::getenv(kVoicePortVariable);
    if (!port)
        GTEST_SKIP() << "started by KXBINVoiceThreads only";
    // The microphone already runs when HOSTING is printed, so no joiner can arrive before it.
    const SpeakingMicrophone microphone(*pKernel->GetSNDDevice(), kTone);
    oNetwork.OnCreateServer(uint32(std::atoi(port)));
    // The starting test's PeerProcess waits for this line. Output that does not go to a terminal
    // is held back in a buffer, so without the flush the line could stay unseen.
    std::printf("HOSTING\n");
    std::fflush(stdout);
    EngineCore::GamePlayer* speaker = pGame->GetPlayer(MainUser());
    RunUntil([&] {
        // RemoteUser() is 0 while nobody has joined. The search of the list makes the addition and
        // its printed line happen once per user, though this runs again and again.
        if (const uint32 user = RemoteUser(); user && speaker->GetDiffusionList().Find(user) == kNotFound)
        {
            speaker->AddUserToDiffusionList(user);
            std::printf("SPEAKING TO %u\n", user);
            std::fflush(stdout);
        }
        // Never true, so the host keeps serving for the whole 60 seconds unless its program is
        // ended sooner.
        return false;
    }, 60.0);
}

// The mix's left channel: its peak and its frequency from the rising zero crossings.
struct Measure
{
    float fPeak = 0.0f;
    // Stays 0 when the sound has fewer than two rising crossings, as silence does.
    double fFrequency = 0.0;
};
// The tone's frequency from the median period between rising zero crossings (placed between samples):
// a gap in the stream, which a loaded machine can leave, makes one long period and moves no median.
Measure MeasureOf(const std::vector<float>& sound, uint32 rate)
{
    Measure measure;
    std::vector<double> crossings, periods;
    for (size_t i = 1; i < sound.size(); ++i)
    {
        measure.fPeak = std::max(measure.fPeak, std::fabs(sound[i]));
        // The crossing is placed by a straight line between the two samples: from -0.25 to 0.75 it
        // lies 0.25 of a sample after the first. The strict test on the first sample keeps the
        // divisor from being zero. Whole-sample positions would be too coarse: 660 Hz at 8000 Hz
        // has a period of 12.12 samples, and a median of 12 would read as 667 Hz, outside the
        // tests' 5 Hz.
        if (sound[i - 1] < 0.0f && sound[i] >= 0.0f)
            crossings.push_back(double(i - 1) + double(sound[i - 1]) / double(sound[i - 1] - sound[i]));
    }
    for (size_t i = 1; i < crossings.size(); ++i)
        periods.push_back(crossings[i] - crossings[i - 1]);
    if (!periods.empty())
    {
        // Only the middle element has to be in its sorted place, so a full sort is not needed;
        // with an even count it is the upper of the two middle ones.
        std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
        measure.fFrequency = rate / periods[periods.size() / 2];
    }
    return measure;
}

// The encoder's settled gain of 43086 / 65536 on a tone's amplitude.
constexpr float HeardPeak(float amplitude) { return amplitude / 32768.0f * 43086.0f / 65536.0f; }

// The other host: its user only listens, and it says what it heard once a second has come.
TEST_F(KXBINVoicePeerThreads, ListensToWhoeverJoins)
{
    const char* port = std::getenv(kVoicePortVariable);
    if (!port)
        GTEST_SKIP() << "started by KXBINVoiceThreads only";
    oNetwork.OnCreateServer(uint32(std::atoi(port)));
    std::printf("HOSTING\n");
    std::fflush(stdout);
    EngineCore::SNDPCMBlock& mix = pKernel->GetSNDDevice()->GetConverter().GetMixBlock();
    bool told = false;
    RunUntil([&] {
        std::vector<float> left;
        {
            // Held for the copy only; measuring and printing come after the block ends, so they do
            // not keep other users of the mix waiting.
            EngineCore::MutexLock lock(mix.oMutex);
            const int16* frames = reinterpret_cast<const int16*>(mix.oBuffer.GetData());
            // The size is in bytes and the samples are 16-bit, left and right in turn. The bound
            // drops an incomplete pair: 10 bytes are 5 samples, of which 0 and 2 are taken.
            for (uint32 i = 0; i + 1 < mix.oBuffer.GetDataSize() / 2; i += 2)
                left.push_back(float(frames[i]) / 32768.0f);
        }
        if (!told && left.size() >= kRate)
        {
            const Measure measure = MeasureOf(left, mix.iSampleRate);
            // The client's test parses this text with sscanf, so the two formats must change
            // together. Two decimals cost at most 0.005 of the peak, well within its 0.05
            // tolerance.
            std::printf("HEARD %.0f Hz, peak %.2f\n", measure.fFrequency, double(measure.fPeak));
            std::fflush(stdout);
            told = true;
        }
        return false;
    }, 60.0);
}

// NullAudioDrivers comes first among the bases, so it is constructed before KXBINTest and
// destroyed after it.
class KXBINVoiceThreads : private EngineCore::Testing::NullAudioDrivers, public KXBINTest
{
protected:
    // The left channel of what the sound device's mix holds.
    std::vector<float> Heard()
    {
        // Returns a copy and takes nothing out of the mix, so callers can poll until enough has
        // gathered and then measure without the lock.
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
    // Set before the host starts, since a program gets its environment at its start, and unset
    // afterwards so that nothing started later inherits it.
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
    // The assignment inside the condition keeps the very copy that passed the size check for the
    // measurement below.
    ASSERT_TRUE(RunUntil([&] { return (heard = Heard()).size() >= kRate; }, 20.0));
    // The measurement relies on this: a 440 Hz tone in a 16000 Hz mix, measured as if at 8000 Hz,
    // would read as 220 Hz.
    EXPECT_EQ(pKernel->GetSNDDevice()->GetConverter().GetMixBlock().iSampleRate, kRate);
    const Measure measure = MeasureOf(heard, kRate);
    // HeardPeak(12000) is 12000 / 32768 * 43086 / 65536, about 0.24.
    EXPECT_NEAR(measure.fPeak, HeardPeak(12000.0f), 0.05f);
    EXPECT_NEAR(measure.fFrequency, kTone, 5.0);
    Protocol().Disconnect();
}

// Needs no second program: one end of a socket pair becomes the engine's server link, and the test
// writes a server's frames into the other.
TEST_F(KXBINVoiceThreads, ABlockFromTheServerPlaysOnlyWhenItsSenderIsKnownAndItsFormatSound)
{
    oManager.AddRemoteUser(6, 0);
    ASSERT_NE(RemoteUser(), 0u);
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    // This engine's link to its server.
    KXBINRequest* server = Protocol().CreateConnection(ends[0]);
    ASSERT_NE(server, nullptr);
    // One and a half seconds are 12000 samples, more than the 8000 waited for below.
    const std::string codes = EngineCore::Testing::EncodeWithStream(EngineCore::Testing::MakeTone(kTone, 1.5, kRate, 10000.0), kRate);
    // Heard first, were it played.
    const std::string stranger = EngineCore::Testing::EncodeWithStream(EngineCore::Testing::MakeTone(1000.0, 1.5, kRate, 10000.0), kRate);
    // A block is its data size, then a word with the rate in the low 16 bits and the channel count
    // above them, then the data. One channel at 8000 Hz gives 65536 + 8000 = 73536.
    auto block = [](uint32 channels, const std::string& data) {
        return U32(uint32(data.size())) + U32(kRate | channels << 16) + data;
    };
    EngineCore::Testing::LogRecorder log;
    // The good block goes last, so it is heard only if the reader gets past both refused ones and
    // still finds the next frame's start.
    const std::string bytes = Quorin::Testing::FrameBytes('N', 6, 0, block(3, "abcd"), KXBINFrame::kServerTag) +
                              Quorin::Testing::FrameBytes('N', 9, 0, block(1, stranger), KXBINFrame::kServerTag) +
                              Quorin::Testing::FrameBytes('N', 6, 0, block(1, codes), KXBINFrame::kServerTag);
    // Nothing has read the other end yet, so all the bytes must fit in the socket's buffers or
    // this write would block.
    ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    std::vector<float> heard;
    ASSERT_TRUE(RunUntil([&] {
        server->ReceivePendingData();
        return (heard = Heard()).size() >= kRate;
    }));
    const Measure measure = MeasureOf(heard, kRate);
    EXPECT_NEAR(measure.fPeak, HeardPeak(10000.0f), 0.05f);
    EXPECT_NEAR(measure.fFrequency, kTone, 5.0);
    // Three channels are no microphone's: dropped with a line; user 9 is nobody here: not played.
    std::vector<std::string> network;
    // Other parts of the engine may warn too, so only lines beginning with KXBIN are compared. The
    // exact match also shows that the unknown sender's block adds no such line.
    for (const std::string& warning : log.Warnings())
        if (warning.rfind("KXBIN", 0) == 0)
            network.push_back(warning);
    EXPECT_EQ(network, std::vector<std::string>{"KXBIN audio block from LocalHost of 3 channels at 8000 Hz : dropped"});
    close(ends[1]);
}

TEST(KXBINVoiceGainsTest, AVoiceFadesWithDistanceAndPansToItsSide)
{
    using EngineCore::Vector3;
    struct Case
    {
        const char* pName;
        Vector3 oSource;
        float fReferenceDistance, fRolloff;
        float fLeft, fRight;
    };
    // With the right along +X, a source on the -Z axis has no sideways part and must sound equal
    // in both ears.
    const Vector3 listener(0.0f, 0.0f, 0.0f), rightward(1.0f, 0.0f, 0.0f);
    // Distance rows fit reference / (reference + rolloff * (distance - reference)): at distance 4
    // with reference 2 that is 2 / (2 + 2) = 0.5. No expected gain is below 0.2, even where the
    // formula gives 0 or 0.001.
    const Case cases[] = {
        {"at the listener", listener, 1.0f, 1.0f, 1.0f, 1.0f},
        {"ahead within the reference distance", Vector3(0.0f, 0.0f, -2.0f), 5.0f, 1.0f, 1.0f, 1.0f},
        {"ahead at twice the reference distance", Vector3(0.0f, 0.0f, -4.0f), 2.0f, 1.0f, 0.5f, 0.5f},
        {"on the right", Vector3(3.0f, 0.0f, 0.0f), 5.0f, 1.0f, 0.2f, 1.0f},
        {"on the left", Vector3(-3.0f, 0.0f, 0.0f), 5.0f, 1.0f, 1.0f, 0.2f},
        // Half right: the side's square, 0.5.
        {"half right", Vector3(1.0f, 0.0f, -1.0f), 5.0f, 1.0f, 0.5f, 1.0f},
        // Past 1000 the fade stops: 1 / (1 + 999).
        {"far away", Vector3(0.0f, 0.0f, -5000.0f), 1.0f, 1.0f, 0.2f, 0.2f},
        {"no reference distance", Vector3(0.0f, 0.0f, -4.0f), 0.0f, 1.0f, 0.2f, 0.2f},
        {"neither distance nor rolloff", Vector3(0.0f, 0.0f, -4.0f), 0.0f, 0.0f, 1.0f, 1.0f},
    };
    for (const Case& test : cases)
    {
        int32 left = 0, right = 0;
        KXBINRequest::ComputeVoiceGains(test.oSource, listener, rightward, test.fReferenceDistance, test.fRolloff, left, right);
        // Gains are fixed point with 65536 as 1.0, compared exactly: 0.2 becomes 13107, its
        // fraction cut off.
        EXPECT_EQ(left, int32(test.fLeft * 65536.0f)) << test.pName;
        EXPECT_EQ(right, int32(test.fRight * 65536.0f)) << test.pName;
    }
}

TEST_F(KXBINVoiceThreads, AClientsMicrophoneArrivesAtTheHostItChose)
{
    const int port = PeerProcess::FreePort();
    setenv(kVoicePortVariable, std::to_string(port).c_str(), 1);
    PeerProcess host({"/proc/self/exe", "--gtest_filter=KXBINVoicePeerThreads.ListensToWhoeverJoins"}, "HOSTING");
    unsetenv(kVoicePortVariable);
    ASSERT_TRUE(host.IsReady());

    const SpeakingMicrophone microphone(*pKernel->GetSNDDevice(), 660.0);
    SelectServer("127.0.0.1:" + std::to_string(port));
    ASSERT_TRUE(RunUntil([&] { return KernelInfos().iCurrentServerState == 2; }));
    SelectSession("Default");
    ASSERT_TRUE(RunUntil([&] { return RemoteUser() == 6; }));
    // The host hears only once it is on the list, which goes to it as the user's audio recipients.
    EXPECT_FALSE(RunUntil([&] { return host.WaitForLine("HEARD", std::chrono::milliseconds(2)); }, 1.5));
    // Joining alone sends no voice, as the wait that had to time out has just shown; this addition
    // is what starts it.
    pGame->GetPlayer(MainUser())->AddUserToDiffusionList(6);
    // The space belongs to the match: ReadyText() then holds what follows it, beginning with the
    // frequency.
    ASSERT_TRUE(RunUntil([&] { return host.WaitForLine("HEARD ", std::chrono::milliseconds(2)); }, 20.0));
    unsigned frequency = 0;
    float peak = 0.0f;
    ASSERT_EQ(std::sscanf(host.ReadyText().c_str(), "%u Hz, peak %f", &frequency, &peak), 2) << host.ReadyText();
    EXPECT_NEAR(double(frequency), 660.0, 5.0);
    EXPECT_NEAR(peak, HeardPeak(12000.0f), 0.05f);
    // Runs before the local microphone is destroyed, so the link is told to close while the sound
    // device is still up.
    Protocol().Disconnect();
}
}
}
