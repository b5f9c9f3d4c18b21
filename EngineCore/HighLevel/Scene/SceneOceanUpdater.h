#pragma once

#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/Mutex.h"
#include "EngineCore/LowLevel/Foundation/Queue.h"
#include "EngineCore/LowLevel/Foundation/Thread.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"

namespace Quorin::EngineCore
{
class Scene;

// The worker thread that computes ocean wave steps; one, owned by the kernel. The thread starts
// with the first job. A job stays at the head of the ring while it runs, so a full ring refuses
// the next scene until then; each scene has at most one job in flight, marked by its ocean's busy
// flag, which the job clears as its last step.
class SceneOceanUpdater : public TaggedObject<kMemoryTagNone>, public Thread
{
public:
    static constexpr uint32 kCapacity = 4;

    struct Job
    {
        Scene* pScene;
        // Where the camera was when the job was posted.
        Vector3 vCameraPosition;
    };

    SceneOceanUpdater();
    // Jobs still queued are dropped: their oceans are no longer busy.
    ~SceneOceanUpdater() override;

    // Starts the thread when it does not run. False when it cannot start or the ring is full; the
    // scene's ocean is busy only when true.
    bool AddJob(Scene* scene, const Vector3& cameraPosition);
    [[nodiscard]] uint32 GetJobCount();

protected:
    int Run() override;

private:
    Mutex oMutex;
    Queue<Job, kMemoryTagOcean> oJobs{kCapacity};
};
}
