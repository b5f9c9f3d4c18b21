#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Mutex.h"
#include "EngineCore/LowLevel/Foundation/Thread.h"

#include <atomic>

namespace Quorin::EngineCore
{
class MOVMovie;

// Advances the registered movies about once a millisecond: each playing movie's clock by the wall
// time of the step, then its sound, its video and the conversion of a new frame. It runs while movies
// are registered and stops itself at the first step that finds none.
class MOVPlayerThread : public Thread
{
public:
    static constexpr uint32 kThreadKind = 4;

    MOVPlayerThread();
    ~MOVPlayerThread() override;

    // Registers a movie once; the thread starts when it is not running. True when it runs.
    bool AddMovie(MOVMovie* movie);
    void RemoveMovie(MOVMovie* movie);
    [[nodiscard]] uint32 GetMovieCount();
    // Steps ended since the thread was made: a waiter knows a whole step has run after it looked.
    [[nodiscard]] uint64 GetStepCount() const { return iStepCount.load(std::memory_order_acquire); }

    // One step over every registered movie; false when none is registered.
    bool Step(float seconds);
    // One movie's share of a step; a movie whose decode lock is busy waits for the next.
    static void StepMovie(MOVMovie& movie, float seconds);

protected:
    int Run() override;

private:
    Mutex oListLock;
    Array<MOVMovie*, kMemoryTagMovies> aMovies;
    // Set, under the list lock, by the step that found the list empty: the loop is on its way out.
    std::atomic<bool> bLeaving{false};
    std::atomic<uint64> iStepCount{0};
};
}
