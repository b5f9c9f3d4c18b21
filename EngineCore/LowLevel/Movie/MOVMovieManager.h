#pragma once

#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Movie/MOVPlayerThread.h"

namespace Quorin::EngineCore
{
class GFXTexture;
class MOVMovie;

// Finds and opens movies and keeps the list the player thread advances; one, owned by the kernel.
// It also carries the hooks of a platform overlay movie player, which this host does not have:
// nothing plays there, and the game's overlay movies are movie resources drawn full screen.
class MOVMovieManager
{
public:
    MOVMovieManager();
    ~MOVMovieManager();
    MOVMovieManager(const MOVMovieManager&) = delete;
    MOVMovieManager& operator=(const MOVMovieManager&) = delete;

    // The kernel's manager, which movies register with; null when there is none.
    [[nodiscard]] static MOVMovieManager* GetInstance() { return pInstance; }

    // A movie resource by name (the resource path prefix of the load in progress before it), with a
    // new reference; null when it does not load.
    MOVMovie* LoadMovie(const String& name);
    // A temporary movie of a local path or "file://" URL, with one reference; null when it does not
    // open (nothing is left behind then).
    MOVMovie* OpenExternalMovie(const String& path);
    // True when the player thread runs or was started.
    bool AddMovie(MOVMovie* movie);
    void RemoveMovie(MOVMovie* movie);
    [[nodiscard]] MOVPlayerThread& GetPlayerThread() { return oPlayerThread; }

    // Between games: nothing to reset.
    uint32 Reset() { return 0; }
    // The frame step of the platform overlay movie player.
    void Update() {}

    // The platform overlay movie player: present and busy flags, both always clear here.
    void GetOverlayMovieFlags(bool& present, bool& busy) const
    {
        present = bPlatformOverlayPlayer;
        busy = bPlatformOverlayMovieBusy;
    }
    [[nodiscard]] bool UsesPlatformOverlayPlayer() const { return bPlatformOverlayPlayer; }
    [[nodiscard]] bool IsPlatformOverlayMoviePlaying() const { return false; }
    bool PlayPlatformOverlayMovie(const char*) { return false; }
    void SetPlatformOverlayMoviePaused(bool) {}
    void StopPlatformOverlayMovie() {}
    [[nodiscard]] GFXTexture* GetPlatformOverlayTexture() const { return nullptr; }

private:
    static MOVMovieManager* pInstance;

    bool bPlatformOverlayPlayer = false;
    bool bPlatformOverlayMovieBusy = false;
    MOVPlayerThread oPlayerThread;
};
}
