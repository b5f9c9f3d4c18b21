/*
 * Gives the scene's objects and terrain nodes their sectors, keeping a usable sector tree that is
 * already there and building one otherwise.
 */
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"

#include "EngineCore/LowLevel/Foundation/Log.h"

namespace Quorin::EngineCore
{
void Scene::Sectorize()
{
    // A root box with no extent on one axis, such as oMin.y == oMax.y, counts as no tree and leads
    // to a build. The count is tested first, so GetSector(0) is not asked of an empty manager.
    const bool flat = oSectorManager.GetSectorCount() && [this]
    {
        const Box& root = oSectorManager.GetSector(0).oBox;
        return root.oMin.x == root.oMax.x || root.oMin.y == root.oMax.y || root.oMin.z == root.oMax.z;
    }();
    if (oSectorManager.GetSectorCount() && !flat)
    {
        // The objects and the terrain were read before the tree.
        for (Object* object : oObjects.GetValues())
            oSectorManager.UpdateObjectSector(object, nullptr);
        if (pTerrain)
            pTerrain->UpdateNodeSectors();
        return;
    }
    Log::MessageF(LogCategory::kLoadSave, "Sectorizing scene '%s'", sName.GetBuffer());
    if (!oSectorManager.Build())
        Log::WarningF(LogCategory::kLoadSave, "Scene '%s' sectorization failed", sName.GetBuffer());
}
}
