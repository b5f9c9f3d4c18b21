#pragma once

namespace Quorin::EngineCore
{
// Plays movies and holds the full-screen movie texture; one, owned by the kernel.
class MOVMovieManager
{
public:
    // The platform overlay movie player, which this host does not have: nothing plays there.
    bool UsesPlatformOverlayPlayer() const { return false; }
    bool IsPlatformOverlayMoviePlaying() const { return false; }
    bool PlayPlatformOverlayMovie(const char*) { return false; }
    void SetPlatformOverlayMoviePaused(bool) {}
    void StopPlatformOverlayMovie() {}
    // The frame step of the platform overlay movie player.
    void Update();
};
}
