#include "EngineCore/LowLevel/Graphics/GFXParticleSystemUpdater.h"

namespace Quorin::EngineCore
{
GFXParticleSystemUpdater::GFXParticleSystemUpdater()
{
    SetName("GFXParticleSystemUpdaterThread");
    SetPriority(-0.1f);
    SetKind(2);
}

GFXParticleSystemUpdater::~GFXParticleSystemUpdater() { StopAndWait(1000); }

int GFXParticleSystemUpdater::Run()
{
    IdleUntilStopped(1000);
    return 0;
}
}
