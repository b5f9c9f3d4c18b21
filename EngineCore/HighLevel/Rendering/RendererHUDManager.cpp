#include "EngineCore/HighLevel/Rendering/RendererHUDManager.h"

#include "EngineCore/HighLevel/HUD/HUDTree.h"

namespace Quorin::EngineCore
{
bool RendererHUDManager::AddHUDTree(HUDTree* tree)
{
    if (!tree || aTrees.Find(tree) != kNotFound)
        return false;
    if (aTrees.Add(tree) == kNotFound)
        return false;
    tree->AddRef();
    return true;
}

void RendererHUDManager::Clear()
{
    for (HUDTree* tree : aTrees)
        tree->Release();
    aTrees.RemoveAll(false);
}
}
