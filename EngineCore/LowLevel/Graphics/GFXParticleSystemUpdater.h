#pragma once

#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/Thread.h"

namespace Quorin::EngineCore
{
// The worker thread that steps particle systems off the main thread; one, owned by the kernel.
// The thread starts with the first queued system.
class GFXParticleSystemUpdater : public TaggedObject<kMemoryTagNone>, public Thread
{
public:
    GFXParticleSystemUpdater();
    ~GFXParticleSystemUpdater() override;

protected:
    int Run() override;
};
}
