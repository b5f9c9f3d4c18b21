#pragma once

#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::EngineCore
{
class MOVMovie;
}

namespace Quorin::Platform
{
class PlatformHost;

// The full-screen movie player over the engine's view: an Ogg Theora file played by the engine's
// movie player thread and drawn over the whole drawable by the kernel's renderer, one picture a tick,
// filling it (what passes its edges is cropped), until its last frame or until the user skips it. A
// movie at an http or https address is fetched whole into the engine's download cache first, through
// the engine's HTTP client, the drawable black meanwhile, and plays from there. Whatever way it ends,
// the finished callback runs exactly once. Main thread only.
class QelEngine_MoviePlayer
{
public:
    using FinishedCallback = void (*)(void* userData);

    QelEngine_MoviePlayer(FinishedCallback finished, void* userData) : pfnFinished(finished), pFinishedUserData(userData) {}
    QelEngine_MoviePlayer(const QelEngine_MoviePlayer&) = delete;
    QelEngine_MoviePlayer& operator=(const QelEngine_MoviePlayer&) = delete;
    // Ends a movie still playing without calling back: the view that listens is going away.
    ~QelEngine_MoviePlayer();

    // Starts the movie at a local path, a "file://" URL or an http or https address, replacing one
    // playing already (which then finishes); false, with a log line and nothing playing, when it
    // cannot be opened or its download cannot be started. A download that fails later, or a
    // downloaded movie that cannot be opened, ends the movie with a log line.
    bool Play(const char* path);
    [[nodiscard]] bool IsPlaying() const { return pMovie != nullptr || IsDownloading(); }
    [[nodiscard]] bool IsDownloading() const { return !sDownloadName.IsEmpty(); }
    // The download cache's name of the movie at `address`.
    [[nodiscard]] static EngineCore::String GetCacheName(const char* address);
    // One tick: the movie's current picture over the whole drawable, presented; the end once the last
    // frame was shown.
    void Draw(PlatformHost& host);
    // The user's skip, or the end: the movie is stopped and the finished callback runs.
    void Finish();

private:
    void Close();
    bool StartDownload(const char* address);
    // The movie at `path` started; `shown` names it in a failure's log line.
    bool OpenMovie(const char* path, const char* shown);
    // Once a tick while downloading: plays the movie once it is whole; false when it ended.
    bool FollowDownload();

    FinishedCallback pfnFinished;
    void* pFinishedUserData;
    EngineCore::MOVMovie* pMovie = nullptr;
    // What log lines call the movie playing.
    EngineCore::String sShown;
    // While a download runs: its cache name and its address.
    EngineCore::String sDownloadName;
    EngineCore::String sDownloadAddress;
};
}
