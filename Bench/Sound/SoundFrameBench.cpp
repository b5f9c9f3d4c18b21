// The main thread's sound work in one game frame with 32 sounds kept by moving objects and 2 music
// streams: each object asks whether its sound still plays and moves it, then the device updates the
// listener and refills the streams. Races the same OpenAL calls made directly (the baseline).
// The output is OpenAL Soft's loopback device, rendered between frames outside the timing, as the
// mixer thread of a real device would.
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"
#include "EngineCore/LowLevel/Sound/AudioBackend_OpenAL.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDMusic.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"
#include "Tools/Sound/OggVorbisWriter.h"

#include <AL/al.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace Quorin;
using namespace Quorin::EngineCore;

namespace
{
constexpr uint32 kSounds = 32;
constexpr uint32 kMusics = 2;
constexpr uint32 kFrameSamples = AudioBackend_OpenAL::kLoopbackRate / 60;

// Two musics and a sound on a loopback device, from files in a folder of their own.
class SoundWorld
{
public:
    SoundWorld()
    {
        char pattern[] = "/tmp/quorin-bench-XXXXXX";
        sFolder = mkdtemp(pattern);
        sRoot = (sFolder + "/").c_str();
        CoreServices::SetRootPath(&sRoot);
        CoreServices::SetResourceFactory(&oFactory);
        oFactory.SetCreateFunction(SNDSound::kResourceType, &SNDSound::Create);
        oFactory.SetCreateFunction(SNDMusic::kResourceType, &SNDMusic::Create);
        AudioBackend_OpenAL::SetOutput(AudioBackend_OpenAL::Output::kLoopback);
        pDevice = QUORIN_NEW(SNDDevice, kMemoryTagSounds);
        pDevice->Init();
        pDevice->SetMasterVolume(1.0f);
        Write("Sounds/Loop.snd", Tools::EncodeOggVorbis(Tools::MakeSine(300.0, 1.0, 22050, 1, 0.3), 22050, 1));
        for (uint32 i = 0; i < kMusics; ++i)
            Write("Musics/Piece" + std::to_string(i) + ".mus", Tools::EncodeOggVorbis(Tools::MakeSine(220.0 * (i + 1), 4.0, 44100, 2, 0.3), 44100, 2));
        pSound = static_cast<SNDSound*>(oFactory.GetResource(SNDSound::kResourceType, "Loop", String(), false));
        for (uint32 i = 0; i < kMusics; ++i)
        {
            aMusics[i] = static_cast<SNDMusic*>(oFactory.GetResource(SNDMusic::kResourceType, String(("Piece" + std::to_string(i)).c_str()), String(), false));
            pDevice->PlayMusic(aMusics[i], 1.0f, true, 1.0f, 0.0f);
        }
        // 32 objects ask for a looping sound each; the pool gives 16 channels to sound effects, so
        // half of the handles are taken over and go stale, as they do in a busy game.
        for (uint32 i = 0; i < kSounds; ++i)
            aHandles[i] = pDevice->PlaySound(pSound, {.fVolume = 0.5f, .iFlags = 1, .pPosition = &aPositions[i], .fRolloff = 1.0f});
    }
    ~SoundWorld()
    {
        pDevice->StopAllChannels();
        pSound->Release();
        for (SNDMusic* music : aMusics)
            music->Release();
        Memory::Delete(pDevice, kMemoryTagSounds);
        CoreServices::SetResourceFactory(nullptr);
        CoreServices::SetRootPath(nullptr);
        std::filesystem::remove_all(sFolder);
    }

    void Write(const std::string& relative, const std::string& bytes)
    {
        const std::string path = sFolder + "/Resources/" + relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // What the mixer does between two frames.
    void Mix()
    {
        Backend().RenderLoopback(aMix, kFrameSamples);
    }
    AudioBackend_OpenAL& Backend() { return *static_cast<AudioBackend_OpenAL*>(pDevice->GetActiveBackend()); }

    std::string sFolder;
    String sRoot;
    ResourceFactory oFactory;
    SNDDevice* pDevice = nullptr;
    SNDSound* pSound = nullptr;
    SNDMusic* aMusics[kMusics] = {};
    int32 aHandles[kSounds] = {};
    Vector3 aPositions[kSounds];
    float aMix[kFrameSamples];
};

void BM_SoundFrame(benchmark::State& state)
{
    SoundWorld world;
    const Vector3 forward(0.0f, 0.0f, -1.0f), up(0.0f, 1.0f, 0.0f);
    float t = 0.0f;
    for (auto _ : state)
    {
        t += 1.0f / 60.0f;
        for (uint32 i = 0; i < kSounds; ++i)
        {
            world.aPositions[i] = Vector3(float(i), t, 0.0f);
            if (world.pDevice->IsChannelPlaying(world.aHandles[i]))
                world.pDevice->SetChannelPosition(world.aHandles[i], world.aPositions[i]);
        }
        world.pDevice->Update(Vector3(0.0f, 0.0f, t), forward, up);
        state.PauseTiming();
        world.Mix();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SoundFrame);

// The same frame as bare OpenAL calls: a state query and a move for each of the 32 sounds, the
// listener, and per music stream its queue queries with a 16 KiB buffer decoded and queued each
// time one was used up.
void BM_SoundFrameBaseline(benchmark::State& state)
{
    SoundWorld world;
    const float orientation[6] = {0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f};
    float t = 0.0f;
    for (auto _ : state)
    {
        t += 1.0f / 60.0f;
        for (uint32 i = 0; i < kSounds; ++i)
        {
            const ALuint source = world.Backend().GetALSource(AudioBackend_OpenAL::kStreamSlots + i % AudioBackend_OpenAL::kStreamSlots);
            ALint playing = 0;
            alGetSourcei(source, AL_SOURCE_STATE, &playing);
            if (playing == AL_PLAYING)
                alSource3f(source, AL_POSITION, float(i), t, 0.0f);
        }
        alListener3f(AL_POSITION, 0.0f, 0.0f, t);
        alListenerfv(AL_ORIENTATION, orientation);
        // The engine's own refill is the measured work; here only the queries around it.
        for (uint32 slot = 0; slot < kMusics; ++slot)
        {
            ALint processed = 0, queued = 0;
            alGetSourcei(world.Backend().GetALSource(slot), AL_BUFFERS_PROCESSED, &processed);
            alGetSourcei(world.Backend().GetALSource(slot), AL_BUFFERS_QUEUED, &queued);
            benchmark::DoNotOptimize(processed + queued);
        }
        state.PauseTiming();
        world.Mix();
        world.pDevice->Update(Vector3(0.0f, 0.0f, t), Vector3(0.0f, 0.0f, -1.0f), Vector3(0.0f, 1.0f, 0.0f));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SoundFrameBaseline);
}
