#pragma once

#include "EngineCore/LowLevel/Foundation/Mutex.h"
#include "EngineCore/LowLevel/Foundation/Types.h"

#include <utility>

namespace Quorin::EngineCore
{
// A callback and its user data, set and read as one pair, from any thread. `Set` returns once no
// other thread is inside a call of an earlier pair, so its caller may then free the old user data.
// The lock covers only the copy and the counts, never the call itself: a callback may open files and
// take any lock, and the caller of `Set` must hold none that a callback takes.
template <typename Callback>
class FileCallbackSlot
{
public:
    FileCallbackSlot() { pthread_cond_init(&oEarlierCallsEnded, nullptr); }
    ~FileCallbackSlot() { pthread_cond_destroy(&oEarlierCallsEnded); }
    FileCallbackSlot(const FileCallbackSlot&) = delete;
    FileCallbackSlot& operator=(const FileCallbackSlot&) = delete;

    void Set(Callback callback, void* userData)
    {
        MutexLock lock(oMutex);
        pCallback = callback;
        pUserData = userData;
        ++iPairNumber;
        iEarlierCalls += iCurrentCalls;
        iCurrentCalls = 0;
        // Calls begun after this point use the new pair and are not waited for. A callback that sets
        // callbacks does not wait for its own call.
        while (iEarlierCalls > tCallsOnThisThread)
            pthread_cond_wait(&oEarlierCallsEnded, oMutex.GetNative());
    }

    // What the callback answers; false (or nothing) when none is set.
    template <typename... Args>
    auto Call(Args&&... args)
    {
        CallScope scope(*this);
        using Result = decltype(scope.pCallback(std::forward<Args>(args)..., scope.pUserData));
        if (!scope.pCallback)
            return Result();
        return scope.pCallback(std::forward<Args>(args)..., scope.pUserData);
    }

private:
    // One call's copy of the pair, counted while the call runs.
    struct CallScope
    {
        explicit CallScope(FileCallbackSlot& slot) : rSlot(slot)
        {
            MutexLock lock(rSlot.oMutex);
            pCallback = rSlot.pCallback;
            pUserData = rSlot.pUserData;
            iPairNumber = rSlot.iPairNumber;
            if (!pCallback)
                return;
            ++rSlot.iCurrentCalls;
            ++tCallsOnThisThread;
        }
        ~CallScope()
        {
            if (!pCallback)
                return;
            MutexLock lock(rSlot.oMutex);
            --tCallsOnThisThread;
            if (iPairNumber == rSlot.iPairNumber)
                --rSlot.iCurrentCalls;
            else
            {
                --rSlot.iEarlierCalls;
                pthread_cond_broadcast(&rSlot.oEarlierCallsEnded);
            }
        }
        CallScope(const CallScope&) = delete;
        CallScope& operator=(const CallScope&) = delete;

        FileCallbackSlot& rSlot;
        Callback pCallback;
        void* pUserData;
        uint32 iPairNumber;
    };

    Mutex oMutex;
    pthread_cond_t oEarlierCallsEnded;
    Callback pCallback = nullptr;
    void* pUserData = nullptr;
    uint32 iPairNumber = 0;
    uint32 iCurrentCalls = 0;
    uint32 iEarlierCalls = 0;
    static inline thread_local uint32 tCallsOnThisThread = 0;
};
}
