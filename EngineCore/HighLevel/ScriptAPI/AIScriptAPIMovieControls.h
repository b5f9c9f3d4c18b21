#pragma once

#include "EngineCore/LowLevel/Movie/MOVMovie.h"

namespace Quorin::EngineCore
{
// The movie controls the packages share, as plain functions that templates take: the player applies
// them at its next step.
struct AIScriptAPIMovieControls
{
    static void Play(MOVMovie& movie) { movie.Play(); }
    static void Pause(MOVMovie& movie) { movie.Pause(); }
    static void Stop(MOVMovie& movie) { movie.Stop(); }
    static float BufferingProgress(MOVMovie& movie) { return movie.GetBufferingProgress(); }
    static float PlaybackProgress(MOVMovie& movie) { return movie.GetPlaybackProgress(); }
    static float PlaybackCursor(MOVMovie& movie) { return movie.GetPlaybackCursor(); }
};
}
