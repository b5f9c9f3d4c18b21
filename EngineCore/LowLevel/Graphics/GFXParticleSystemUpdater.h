#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/Mutex.h"
#include "EngineCore/LowLevel/Foundation/Thread.h"

namespace Quorin::EngineCore
{
class GFXParticleScene;
class GFXParticleSystemInstance;

// The worker thread that steps particle systems off the main thread; one, owned by the kernel. The
// main thread fills one array while the thread works through the other; they swap under the mutex
// after each pass. The thread starts with the first queued step, waits at most 1 ms at a time for
// more (a queued step ends the wait), and sleeps after 10 s without work.
class GFXParticleSystemUpdater : public TaggedObject<kMemoryTagNone>, public Thread
{
public:
    static constexpr uint32 kInitialCapacity = 512;
    static constexpr float kIdleSleepDelay = 10.0f;

    struct ParticleSystemInfo
    {
        GFXParticleSystemInstance* pInstance;
        GFXParticleScene* pScene;
        float fStep;
    };

    GFXParticleSystemUpdater();
    ~GFXParticleSystemUpdater() override;

    // Queues one step of `instance`; false when the thread cannot start or the array cannot grow.
    bool AddParticleSystem(GFXParticleSystemInstance* instance, float step, GFXParticleScene* scene);
    // Returns once every step queued before the call has run.
    void WaitForAll();

protected:
    int Run() override;

private:
    [[nodiscard]] bool HasWork();
    // Waits on `condition` under the mutex for at most 1 ms.
    void WaitBriefly(pthread_cond_t& condition);

    Mutex oMutex;
    // Signalled when work is queued, and when a pass has finished: the waits of 1 ms end early.
    pthread_cond_t oWorkQueued;
    pthread_cond_t oPassDone;
    Array<ParticleSystemInfo, kMemoryTagParticles> aItems[2];
    uint32 iProcessing = 0;
    uint32 iFilling = 1;
};
}
