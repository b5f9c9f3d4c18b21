/*
 * Drives movie playback from one background thread that ends itself once the list is empty.
 * Callers add and remove movies under the list lock, and Run calls Step in a loop, which holds
 * that same lock while StepMovie works on each entry. AddMovie reads bLeaving to tell a loop that
 * will pick up the new movie from one that is about to exit.
 */
#include "EngineCore/LowLevel/Movie/MOVPlayerThread.h"

#include "EngineCore/LowLevel/Foundation/Timer.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

#include <unistd.h>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kStepMicroseconds = 1000;
constexpr uint32 kInitialRoom = 32;
}

MOVPlayerThread::MOVPlayerThread()
{
    aMovies.Reserve(kInitialRoom);
    SetName("MOVPlayerThread");
    SetKind(kThreadKind);
}

MOVPlayerThread::~MOVPlayerThread() { StopAndWait(kStepMicroseconds); }

// Null or a movie already listed leaves the list alone, but the call still makes sure that the
// thread runs.
bool MOVPlayerThread::AddMovie(MOVMovie* movie)
{
    bool leaving = false;
    {
        MutexLock lock(oListLock);
        if (movie && aMovies.Find(movie) == kNotFound)
            aMovies.Add(movie);
        leaving = bLeaving.load(std::memory_order_acquire);
    }
    // A loop that already found the list empty is let out first, then started again.
    if (leaving)
    {
        while (IsRunning())
            usleep(kStepMicroseconds / 10);
        bLeaving.store(false, std::memory_order_release);
    }
    return IsRunning() || Start();
}

void MOVPlayerThread::RemoveMovie(MOVMovie* movie)
{
    // Step holds this lock for its whole pass, so once this method returns the thread has finished
    // with the movie and will not touch it again.
    MutexLock lock(oListLock);
    const uint32 index = aMovies.Find(movie);
    if (index != kNotFound)
        aMovies.RemoveAt(index);
}

uint32 MOVPlayerThread::GetMovieCount()
{
    MutexLock lock(oListLock);
    return aMovies.GetCount();
}

void MOVPlayerThread::StepMovie(MOVMovie& movie, float seconds)
{
    // The negated comparison skips a NaN rate as well as zero and negative ones.
    if (!(movie.GetFrameRate() > 0.0f))
        return;
    const uint32 flags = movie.GetFlags();
    if (!(flags & (MOVMovie::kFlagPaused | MOVMovie::kFlagRewindPending | MOVMovie::kFlagBuffering)))
    {
        if (!movie.TryLockDecode())
            return;
        movie.AdvanceClock(seconds);
        movie.DecodeAudio();
        movie.DecodeVideo();
        movie.ConvertFrame();
        movie.UnlockDecode();
    }
    else if ((flags & MOVMovie::kFlagBuffering) && movie.TryLockDecode())
    {
        // While a movie buffers, data is decoded ahead but the clock stands still and no frame is
        // converted.
        movie.DecodeVideo();
        movie.DecodeAudio();
        movie.LeaveBufferingWhenReady();
        movie.UnlockDecode();
    }
}

bool MOVPlayerThread::Step(float seconds)
{
    MutexLock lock(oListLock);
    if (!aMovies.GetCount())
    {
        bLeaving.store(true, std::memory_order_release);
        return false;
    }
    for (MOVMovie* movie : aMovies)
        StepMovie(*movie, seconds);
    return true;
}

int MOVPlayerThread::Run()
{
    // Each step takes the time since the last one from one stamp, so no time between two reads of the
    // clock is lost and the movie clocks follow the wall clock exactly.
    uint64 last = Timer::GetClockMicroseconds();
    if (IsStopRequested())
        return 0;
    while (!IsStopRequested())
    {
        const uint64 now = Timer::GetClockMicroseconds();
        // The signed difference turns a clock that stepped back into a negative time, which is
        // passed on as zero. A gap of 1250 microseconds gives 0.00125 seconds.
        const float seconds = float(double(int64(now - last)) * 1e-6);
        last = now;
        if (!Step(seconds > 0.0f ? seconds : 0.0f))
            Stop();
        iStepCount.fetch_add(1, std::memory_order_release);
        usleep(kStepMicroseconds);
        WaitIfPaused();
    }
    return 0;
}
}
