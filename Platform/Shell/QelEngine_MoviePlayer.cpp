#include "Platform/Shell/QelEngine_MoviePlayer.h"

#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Movie/MOVMovieManager.h"
#include "Platform/Host/PlatformHost.h"

namespace Quorin::Platform
{
using EngineCore::Log;
namespace LogCategory = EngineCore::LogCategory;

QelEngine_MoviePlayer::~QelEngine_MoviePlayer() { Close(); }

bool QelEngine_MoviePlayer::Play(const char* path)
{
    if (IsPlaying())
        Finish();
    EngineCore::MOVMovieManager* movies = EngineCore::MOVMovieManager::GetInstance();
    EngineCore::MOVMovie* movie = movies && path ? movies->OpenExternalMovie(EngineCore::String(path)) : nullptr;
    if (movie && !movie->Play())
    {
        movie->Release();
        movie = nullptr;
    }
    if (!movie)
    {
        Log::WarningF(LogCategory::kNone, "cannot play the movie %s", path ? path : "");
        return false;
    }
    pMovie = movie;
    return true;
}

void QelEngine_MoviePlayer::Draw(PlatformHost& host)
{
    if (!pMovie)
        return;
    EngineCore::Kernel* kernel = EngineCore::Kernel::GetInstance();
    if (EngineCore::Renderer* renderer = kernel ? kernel->GetRenderer() : nullptr)
    {
        host.MakeCurrent();
        renderer->RenderFullScreenMovie(pMovie);
        host.Present();
    }
    // A whole file read and its last frame shown: the movie pauses there by itself.
    if (pMovie->GetPlaybackProgress() >= 1.0f && pMovie->IsPaused())
        Finish();
}

void QelEngine_MoviePlayer::Finish()
{
    if (!pMovie)
        return;
    Close();
    if (pfnFinished)
        pfnFinished(pFinishedUserData);
}

void QelEngine_MoviePlayer::Close()
{
    if (!pMovie)
        return;
    pMovie->Stop();
    pMovie->Release();
    pMovie = nullptr;
}
}
