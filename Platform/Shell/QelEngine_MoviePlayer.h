#pragma once

namespace Quorin::EngineCore
{
class MOVMovie;
}

namespace Quorin::Platform
{
class PlatformHost;

// The full-screen movie player over the engine's view: an Ogg Theora file played by the engine's
// movie player thread and drawn over the whole drawable by the kernel's renderer, one picture a tick,
// until its last frame or until the user skips it. Whatever way it ends, the finished callback runs
// exactly once. Main thread only.
class QelEngine_MoviePlayer
{
public:
    using FinishedCallback = void (*)(void* userData);

    QelEngine_MoviePlayer(FinishedCallback finished, void* userData) : pfnFinished(finished), pFinishedUserData(userData) {}
    QelEngine_MoviePlayer(const QelEngine_MoviePlayer&) = delete;
    QelEngine_MoviePlayer& operator=(const QelEngine_MoviePlayer&) = delete;
    // Ends a movie still playing without calling back: the view that listens is going away.
    ~QelEngine_MoviePlayer();

    // Starts the movie at a local path or "file://" URL, replacing one playing already (which then
    // finishes); false, with a log line and nothing playing, when it cannot be opened.
    bool Play(const char* path);
    [[nodiscard]] bool IsPlaying() const { return pMovie != nullptr; }
    // One tick: the movie's current picture over the whole drawable, presented; the end once the last
    // frame was shown.
    void Draw(PlatformHost& host);
    // The user's skip, or the end: the movie is stopped and the finished callback runs.
    void Finish();

private:
    void Close();

    FinishedCallback pfnFinished;
    void* pFinishedUserData;
    EngineCore::MOVMovie* pMovie = nullptr;
};
}
