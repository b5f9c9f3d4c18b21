#include "EngineCore/HighLevel/Scene/SceneOceanUpdater.h"

namespace Quorin::EngineCore
{
SceneOceanUpdater::SceneOceanUpdater()
{
    SetName("SceneOceanUpdaterThread");
    SetPriority(-0.3f);
    SetKind(3);
}

SceneOceanUpdater::~SceneOceanUpdater() { StopAndWait(1000); }

int SceneOceanUpdater::Run()
{
    IdleUntilStopped(1000);
    return 0;
}
}
