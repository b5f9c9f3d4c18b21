#include "Platform/Shell/QelEngine_MoviePlayer.h"

#include "ClientCore/Network/HTTPRequest.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/KernelHost.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Movie/MOVMovieManager.h"
#include "Platform/Host/PlatformHost.h"

#include <strings.h>

namespace Quorin::Platform
{
using EngineCore::Log;
namespace LogCategory = EngineCore::LogCategory;

namespace
{
bool IsNetworkAddress(const char* path)
{
    return path && (strncasecmp(path, "http://", 7) == 0 || strncasecmp(path, "https://", 8) == 0);
}

// An address as the log shows it: without its query, which may hold what is not the log's.
EngineCore::String Shown(const char* address)
{
    EngineCore::String shown;
    ClientCore::HTTPRequest::LoggableURL(EngineCore::String(address), shown);
    return shown;
}

// The kernel's host while it runs: the way to the engine's download cache.
EngineCore::KernelHost* CacheHost()
{
    EngineCore::Kernel* kernel = EngineCore::Kernel::GetInstance();
    return kernel && kernel->IsInitialized() ? &kernel->GetHost() : nullptr;
}
}

QelEngine_MoviePlayer::~QelEngine_MoviePlayer() { Close(); }

EngineCore::String QelEngine_MoviePlayer::GetCacheName(const char* address)
{
    // One name for each address: a movie played again comes from the cache.
    EngineCore::String name;
    name.Format("QelFullScreenMovie%08X.ogg", unsigned(EngineCore::Crc32::ComputeString(address, 0)));
    return name;
}

bool QelEngine_MoviePlayer::StartDownload(const char* address)
{
    EngineCore::KernelHost* host = CacheHost();
    const EngineCore::String name = GetCacheName(address);
    if (host)
        host->CacheAddFile(name, EngineCore::String(address), EngineCore::String(), false);
    // -1: no cache to take it; -2: refused at once.
    if (!host || host->CacheGetFileStatus(name) < 0.0f)
    {
        Log::WarningF(LogCategory::kNone, "cannot download the movie %s", Shown(address).GetBuffer());
        return false;
    }
    sDownloadName = name;
    sDownloadAddress = address;
    return true;
}

bool QelEngine_MoviePlayer::FollowDownload()
{
    EngineCore::KernelHost* host = CacheHost();
    const float status = host ? host->CacheGetFileStatus(sDownloadName) : -1.0f;
    if (status >= 0.0f && status < 1.0f)
        return true;
    const EngineCore::String name = host ? host->MapCacheFileName(sDownloadName) : EngineCore::String();
    const EngineCore::String address = sDownloadAddress;
    sDownloadName.Empty();
    sDownloadAddress.Empty();
    if (status < 0.0f)
        Log::WarningF(LogCategory::kNone, "cannot download the movie %s", Shown(address.GetBuffer()).GetBuffer());
    else if (OpenMovie(name.GetBuffer(), Shown(address.GetBuffer()).GetBuffer()))
        return true;
    // Skipped, as a movie that cannot be opened: it ends here.
    if (pfnFinished)
        pfnFinished(pFinishedUserData);
    return false;
}

bool QelEngine_MoviePlayer::OpenMovie(const char* path, const char* shown)
{
    EngineCore::MOVMovieManager* movies = EngineCore::MOVMovieManager::GetInstance();
    EngineCore::MOVMovie* movie = movies && path ? movies->OpenExternalMovie(EngineCore::String(path)) : nullptr;
    if (movie && !movie->Play())
    {
        movie->Release();
        movie = nullptr;
    }
    if (!movie)
    {
        Log::WarningF(LogCategory::kNone, "cannot play the movie %s", shown ? shown : "");
        return false;
    }
    pMovie = movie;
    sShown = shown ? shown : "";
    return true;
}

bool QelEngine_MoviePlayer::Play(const char* path)
{
    if (IsPlaying())
        Finish();
    return IsNetworkAddress(path) ? StartDownload(path) : OpenMovie(path, path);
}

void QelEngine_MoviePlayer::Draw(PlatformHost& host)
{
    if (IsDownloading() && !FollowDownload())
        return;
    if (!IsPlaying())
        return;
    EngineCore::Kernel* kernel = EngineCore::Kernel::GetInstance();
    if (EngineCore::Renderer* renderer = kernel ? kernel->GetRenderer() : nullptr)
    {
        host.MakeCurrent();
        // Black while the movie is still on its way.
        renderer->RenderFullScreenMovie(pMovie, true);
        host.Present();
    }
    // A movie opened before its bytes were there that turned out not to be one has no picture and
    // never ends by itself.
    if (pMovie && !(pMovie->GetFlags() & EngineCore::MOVMovie::kFlagOpenDeferred) && pMovie->GetVideoWidth() == 0)
    {
        Log::WarningF(LogCategory::kNone, "cannot play the movie %s", sShown.GetBuffer());
        Finish();
    }
    // A whole file read and its last frame shown: the movie pauses there by itself.
    else if (pMovie && pMovie->HasEnded())
        Finish();
}

void QelEngine_MoviePlayer::Finish()
{
    if (!IsPlaying())
        return;
    Close();
    if (pfnFinished)
        pfnFinished(pFinishedUserData);
}

void QelEngine_MoviePlayer::Close()
{
    // A download not needed any more stops; what it already finished stays in the cache.
    if (IsDownloading())
    {
        if (EngineCore::KernelHost* host = CacheHost())
            host->CacheCancelFileReceiving(sDownloadName);
        sDownloadName.Empty();
        sDownloadAddress.Empty();
    }
    if (!pMovie)
        return;
    pMovie->Stop();
    pMovie->Release();
    pMovie = nullptr;
}
}
