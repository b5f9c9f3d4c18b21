/*
 * Runs a subclass's `Run` on a detached POSIX thread and passes pause and stop requests to it
 * through flags. Requests change under the mutex, and a paused worker sleeps on the condition
 * until `Resume` or `Stop` clears `bSleeping`. `Entry` clears `bRunning` last, through `OnRunEnd`;
 * with no join, owners poll that flag to learn that the thread is done.
 */
#include "EngineCore/LowLevel/Foundation/Thread.h"

#include "EngineCore/LowLevel/Foundation/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <unistd.h>

namespace Quorin::EngineCore
{
namespace
{
std::atomic<uint32> gRunningThreadCount{0};
}

Thread::Thread() { pthread_cond_init(&oCondition, nullptr); }

Thread::~Thread() { pthread_cond_destroy(&oCondition); }

bool Thread::Start()
{
    MutexLock lock(oMutex);
    if (bRunning.load())
        return true;
    // Set before the thread exists, so that one ending at once cannot have its false overwritten.
    // Requests made before the start are dropped.
    bRunning = true;
    bSleeping = false;
    bPauseRequested = false;
    bStopRequested = false;

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t handle;
    const bool started = pthread_create(&handle, &attributes, &Thread::Entry, this) == 0;
    pthread_attr_destroy(&attributes);
    if (!started)
    {
        // Otherwise `StopAndWait` would poll for ever.
        bRunning = false;
        Log::WarningF(LogCategory::kNone, "Could not start thread \"%s\"", aName);
    }
    return started;
}

void* Thread::Entry(void* self)
{
    Thread* thread = static_cast<Thread*>(self);
    gRunningThreadCount.fetch_add(1);
    const int result = thread->Run();
    // Lowered before `OnRunEnd`, so the count no longer includes a thread its owner sees stopped.
    gRunningThreadCount.fetch_sub(1);
    thread->OnRunEnd();
    return reinterpret_cast<void*>(static_cast<intptr_t>(result));
}

void Thread::OnRunEnd()
{
    {
        // Unlocked at the end of the block, since the mutex may be gone once `bRunning` is false.
        MutexLock lock(oMutex);
        bSleeping = false;
    }
    // Last touch of the object: once the owner sees it stopped it may destroy it.
    bRunning.store(false, std::memory_order_release);
}

void Thread::RequestPause()
{
    MutexLock lock(oMutex);
    if (!bSleeping && !bStopRequested)
        bPauseRequested = true;
}

void Thread::WaitIfPaused()
{
    MutexLock lock(oMutex);
    if (bStopRequested || !bPauseRequested || bSleeping)
        return;
    bSleeping = true;
    bPauseRequested = false;
    // The wait gives up the mutex so that others can wake it, and the loop absorbs spurious
    // wake-ups.
    while (bSleeping)
        pthread_cond_wait(&oCondition, oMutex.GetNative());
}

void Thread::Resume()
{
    MutexLock lock(oMutex);
    bPauseRequested = false;
    if (bSleeping)
    {
        bSleeping = false;
        pthread_cond_signal(&oCondition);
    }
}

void Thread::Stop()
{
    MutexLock lock(oMutex);
    bStopRequested = true;
    bPauseRequested = false;
    if (bSleeping)
    {
        bSleeping = false;
        pthread_cond_signal(&oCondition);
    }
}

// Must not run on the worker itself, which would wait for its own end.
void Thread::StopAndWait(uint32 stepMicroseconds)
{
    Stop();
    while (IsRunning())
        usleep(stepMicroseconds);
}

void Thread::IdleUntilStopped(uint32 stepMicroseconds)
{
    while (!IsStopRequested())
    {
        usleep(stepMicroseconds);
        WaitIfPaused();
    }
}

void Thread::SetName(const char* name)
{
    std::strncpy(aName, name ? name : "", sizeof aName - 1);
    aName[sizeof aName - 1] = 0;
}

void Thread::SetPriority(float priority)
{
    // `std::clamp` would let NaN through.
    if (std::isnan(priority))
    {
        Log::WarningF(LogCategory::kNone, "Thread \"%s\": priority is not a number, 0 used", aName);
        priority = 0.0f;
    }
    fPriority = std::clamp(priority, -1.0f, 1.0f);
}

ThreadID Thread::GetCurrentThreadID() { return pthread_self(); }

uint32 Thread::GetRunningThreadCount() { return gRunningThreadCount.load(); }
}
