// Plays arbitrary bytes as an Ogg Theora movie, the way a game meets a movie file: opened as an
// external movie onto a recording device, drawn and stepped by the player until it pauses at its end
// or ten seconds of movie clock have passed. Every frame must fit the texture it is shown in.

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Movie/MOVPlayerThread.h"
#include "Tests/Support/RecordingTextureHost.h"

#include <cstdlib>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;

const uint8* gData = nullptr;
uint32 gSize = 0;

// The file under test, served from memory for any path.
bool OpenFromMemory(String&, Buffer& file, float& progress, uint32& streamOffset, uint32& totalSize, void*)
{
    progress = 1.0f;
    streamOffset = 0;
    totalSize = gSize;
    return file.AddData(gSize, gData);
}

constexpr float kStep = 0.01f;
constexpr uint32 kMaxSteps = 1000;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    static const bool installed = (File::SetOpenFileCallback(&OpenFromMemory, nullptr), true);
    (void)installed;
    gData = data;
    gSize = uint32(size);
    Testing::RecordingTextureHost host;
    host.oCaps.iMaxTextureSize = MOVMovie::kMaxVideoSide;
    host.oFactory.SetCreateFunction(MOVMovie::kResourceType, &MOVMovie::Create);
    auto* movie = static_cast<MOVMovie*>(host.oFactory.CreateTemporaryResource(MOVMovie::kResourceType));
    if (!movie)
        std::abort();
    if (movie->Open(String("memory.ogg")))
    {
        if (movie->GetVideoWidth() > movie->GetTextureWidth() || movie->GetVideoHeight() > movie->GetTextureHeight() ||
            movie->GetTextureWidth() > MOVMovie::kMaxVideoSide || movie->GetTextureHeight() > MOVMovie::kMaxVideoSide)
            std::abort();
        // Reached for what they read: the answers do not matter here.
        (void)movie->GetTexture();
        for (uint32 step = 0; step < kMaxSteps && !movie->IsPaused(); ++step)
        {
            MOVPlayerThread::StepMovie(*movie, kStep);
            (void)movie->GetTexture();
            (void)movie->GetPlaybackProgress();
            (void)movie->GetBufferingProgress();
            if (movie->IsAudioReady())
            {
                movie->LockAudio();
                movie->ConsumeAudio();
                movie->UnlockAudio();
            }
        }
        // Played again from the start.
        movie->Stop();
        (void)movie->GetTexture();
        movie->Play();
        MOVPlayerThread::StepMovie(*movie, kStep);
        (void)movie->GetTexture();
    }
    movie->Release();
    return 0;
}
