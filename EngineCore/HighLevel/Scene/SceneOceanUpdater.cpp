/*
 * Runs queued wave steps one after another on a worker thread. AddJob puts a scene into the ring,
 * and Run computes the job at its head without holding the mutex, so posting and counting do not
 * wait for a computation to end.
 */
#include "EngineCore/HighLevel/Scene/SceneOceanUpdater.h"

#include "EngineCore/HighLevel/Scene/Scene.h"

#include <unistd.h>

namespace Quorin::EngineCore
{
SceneOceanUpdater::SceneOceanUpdater()
{
    SetName("SceneOceanUpdaterThread");
    SetPriority(-0.3f);
    SetKind(3);
}

SceneOceanUpdater::~SceneOceanUpdater()
{
    StopAndWait(1000);
    // Nothing will run them now: their scenes must not wait for them.
    Job job;
    while (oJobs.Pop(job))
        job.pScene->GetOceanManager().ClearBusy();
}

bool SceneOceanUpdater::AddJob(Scene* scene, const Vector3& cameraPosition)
{
    if (!scene || (!IsRunning() && !Start()))
        return false;
    MutexLock lock(oMutex);
    if (oJobs.IsFull())
        return false;
    // Set under the lock and before the push: the worker needs the mutex to see the job, so it
    // cannot clear the flag before it is set.
    scene->GetOceanManager().SetBusy();
    return oJobs.Push({scene, cameraPosition});
}

uint32 SceneOceanUpdater::GetJobCount()
{
    MutexLock lock(oMutex);
    return oJobs.GetCount();
}

int SceneOceanUpdater::Run()
{
    while (!IsStopRequested())
    {
        Scene* scene = nullptr;
        {
            MutexLock lock(oMutex);
            if (!oJobs.IsEmpty())
                scene = oJobs[0].pScene;
        }
        if (scene)
        {
            scene->GetOceanManager().ComputeHeightField();
            MutexLock lock(oMutex);
            Job done;
            // Pushes do not move the head, so this removes the job just computed.
            oJobs.Pop(done);
        }
        else
            usleep(1000);
        WaitIfPaused();
    }
    return 0;
}
}
