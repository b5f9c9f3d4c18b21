/*
 * Steps particle systems on a worker thread, using two arrays that change roles after each pass.
 * AddParticleSystem appends to the filling array under the mutex, while Run simulates the
 * processing array without holding it, so a long pass does not block queuing. An idle thread first
 * makes short timed waits and later pauses, until new work or WaitForAll resumes it.
 */
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemUpdater.h"

#include "EngineCore/LowLevel/Foundation/Timer.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"

#include <ctime>
#include <utility>

namespace Quorin::EngineCore
{
GFXParticleSystemUpdater::GFXParticleSystemUpdater()
{
    SetName("GFXParticleSystemUpdaterThread");
    SetPriority(-0.1f);
    SetKind(2);
    aItems[0].Reserve(kInitialCapacity);
    aItems[1].Reserve(kInitialCapacity);
    pthread_cond_init(&oWorkQueued, nullptr);
    pthread_cond_init(&oPassDone, nullptr);
}

GFXParticleSystemUpdater::~GFXParticleSystemUpdater()
{
    // The thread has to leave Run before the conditions it waits on are destroyed.
    StopAndWait(1000);
    pthread_cond_destroy(&oWorkQueued);
    pthread_cond_destroy(&oPassDone);
}

// The caller holds oMutex; the wait releases it while blocked and takes it again before returning.
// A timeout and a signal look alike to the caller.
void GFXParticleSystemUpdater::WaitBriefly(pthread_cond_t& condition)
{
    timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_nsec += 1000000;
    // tv_nsec must stay below one second: 999500000 grows to 1000500000 and is stored as 500000
    // with a second carried.
    if (until.tv_nsec >= 1000000000)
    {
        until.tv_nsec -= 1000000000;
        ++until.tv_sec;
    }
    pthread_cond_timedwait(&condition, oMutex.GetNative(), &until);
}

bool GFXParticleSystemUpdater::AddParticleSystem(GFXParticleSystemInstance* instance, float step, GFXParticleScene* scene)
{
    if (!IsRunning() && !Start())
        return false;
    {
        MutexLock lock(oMutex);
        if (aItems[iFilling].Add({instance, scene, step}) == kNotFound)
            return false;
        pthread_cond_signal(&oWorkQueued);
    }
    // The signal wakes only a thread waiting on the condition; a paused one has to be resumed.
    if (IsPaused() || IsPauseRequested())
        Resume();
    return true;
}

bool GFXParticleSystemUpdater::HasWork()
{
    // The counts change under the mutex on both threads.
    MutexLock lock(oMutex);
    return aItems[0].GetCount() || aItems[1].GetCount();
}

void GFXParticleSystemUpdater::WaitForAll()
{
    if (!IsRunning())
        return;
    if (IsPaused() || IsPauseRequested())
        Resume();
    MutexLock lock(oMutex);
    // The processing count stays nonzero until its pass ends, so two zero counts mean that no step
    // is queued or running.
    while ((aItems[0].GetCount() || aItems[1].GetCount()) && IsRunning())
        WaitBriefly(oPassDone);
}

int GFXParticleSystemUpdater::Run()
{
    Timer idle;
    while (!IsStopRequested())
    {
        // Only this thread touches the processing array between two exchanges.
        Array<ParticleSystemInfo, kMemoryTagParticles>& work = aItems[iProcessing];
        if (!work.GetCount())
        {
            MutexLock lock(oMutex);
            if (!aItems[iFilling].GetCount())
                WaitBriefly(oWorkQueued);
        }
        for (const ParticleSystemInfo& item : work)
            item.pInstance->Simulate(item.fStep, false, item.pScene);
        bool more;
        {
            MutexLock lock(oMutex);
            // Emptying comes before the exchange, or steps already run would be handed back in the
            // filling array and run again.
            work.RemoveAll(false);
            std::swap(iProcessing, iFilling);
            more = aItems[iProcessing].GetCount() != 0;
            pthread_cond_broadcast(&oPassDone);
        }
        if (more)
            idle.Reset();
        else
        {
            idle.Update();
            if (idle.GetElapsed() > kIdleSleepDelay)
            {
                RequestPause();
                // A step queued between the exchange and the request saw no pause to cancel.
                if (HasWork())
                    Resume();
                idle.Reset();
            }
        }
        WaitIfPaused();
    }
    return 0;
}
}
