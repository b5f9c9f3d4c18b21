#pragma once

#include "EngineCore/LowLevel/Foundation/Mutex.h"
#include "EngineCore/LowLevel/Foundation/Types.h"

#include <atomic>

namespace Quorin::EngineCore
{
using ThreadID = pthread_t;

// Base of the engine's worker threads: a detached thread running `Run`, with cooperative pause,
// resume and stop requests that the run loop polls. The owner stops the thread and waits until
// `IsRunning` is false before destroying the object.
class Thread
{
public:
    Thread();
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    bool Start();
    void RequestPause();
    void Resume();
    void Stop();

    [[nodiscard]] bool IsRunning() const { return bRunning.load(std::memory_order_acquire); }
    [[nodiscard]] bool IsPaused() const { return bSleeping.load(std::memory_order_acquire); }
    [[nodiscard]] bool IsPauseRequested() const { return bPauseRequested.load(std::memory_order_acquire); }
    [[nodiscard]] bool IsStopRequested() const { return bStopRequested.load(std::memory_order_acquire); }

    void SetName(const char* name);
    [[nodiscard]] const char* GetName() const { return aName; }
    void SetPriority(float priority);
    [[nodiscard]] float GetPriority() const { return fPriority; }
    void SetKind(uint32 kind) { iKind = kind; }
    [[nodiscard]] uint32 GetKind() const { return iKind; }

    [[nodiscard]] static ThreadID GetCurrentThreadID();
    // Each thread's own address tells threads apart without a library call: asked on every script
    // call and every pooled string.
    [[nodiscard]] static const void* GetCurrentThreadTag()
    {
        static thread_local char tag;
        return &tag;
    }
    [[nodiscard]] static uint32 GetRunningThreadCount();

protected:
    virtual int Run() = 0;
    // Called by the run loop between work items: sleeps while a pause is requested.
    void WaitIfPaused();
    // For the destructors of subclasses, whose members the run loop may still be using: asks the
    // loop to end and waits for it, polling every `stepMicroseconds`.
    void StopAndWait(uint32 stepMicroseconds);
    // The run loop of a worker with nothing queued: sleeps in steps, honouring pauses, until a stop
    // is requested.
    void IdleUntilStopped(uint32 stepMicroseconds);

private:
    static void* Entry(void* self);
    void OnRunEnd();

    std::atomic<bool> bRunning{false};
    std::atomic<bool> bSleeping{false};
    std::atomic<bool> bPauseRequested{false};
    std::atomic<bool> bStopRequested{false};
    Mutex oMutex;
    // Lives as long as the object, so a late Resume never signals a destroyed condition.
    pthread_cond_t oCondition;
    float fPriority = 0.0f;
    char aName[64] = {};
    uint32 iKind = 0;
};
}
