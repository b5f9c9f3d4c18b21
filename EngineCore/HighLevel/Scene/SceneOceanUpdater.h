#pragma once

#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/Thread.h"

namespace Quorin::EngineCore
{
// The worker thread that computes ocean wave steps; one, owned by the kernel. The thread starts
// with the first job.
class SceneOceanUpdater : public TaggedObject<kMemoryTagNone>, public Thread
{
public:
    SceneOceanUpdater();
    ~SceneOceanUpdater() override;

protected:
    int Run() override;
};
}
