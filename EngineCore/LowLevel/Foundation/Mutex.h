/*
 * Wraps a pthread mutex, with a guard that locks it on construction and unlocks it on destruction,
 * however the scope is left.
 */
#pragma once

#include <pthread.h>

namespace Quorin::EngineCore
{
// A plain (non-recursive) POSIX mutex.
class Mutex
{
public:
    Mutex() { pthread_mutex_init(&oMutex, nullptr); }
    ~Mutex() { pthread_mutex_destroy(&oMutex); }
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock() { pthread_mutex_lock(&oMutex); }
    void Unlock() { pthread_mutex_unlock(&oMutex); }
    // Does not wait; a failure of whatever kind reads as false.
    bool TryLock() { return pthread_mutex_trylock(&oMutex) == 0; }

    [[nodiscard]] pthread_mutex_t* GetNative() { return &oMutex; }

private:
    pthread_mutex_t oMutex;
};

class MutexLock
{
public:
    explicit MutexLock(Mutex& mutex) : rMutex(mutex) { rMutex.Lock(); }
    ~MutexLock() { rMutex.Unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    // Held by reference, so the mutex must outlive the guard.
    Mutex& rMutex;
};
}
