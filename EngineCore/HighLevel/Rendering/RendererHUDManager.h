#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"

namespace Quorin::EngineCore
{
class HUDTree;

// The HUD trees to draw over the views of the frame, each held with one reference until drawn.
class RendererHUDManager
{
public:
    RendererHUDManager() = default;
    ~RendererHUDManager() { Clear(); }
    RendererHUDManager(const RendererHUDManager&) = delete;
    RendererHUDManager& operator=(const RendererHUDManager&) = delete;

    // A tree listed already is not added again.
    bool AddHUDTree(HUDTree* tree);
    uint32 GetHUDTreeCount() const { return aTrees.GetCount(); }
    HUDTree* GetHUDTreeAt(uint32 index) const { return aTrees[index]; }
    void Clear();

private:
    Array<HUDTree*, kMemoryTagHUD> aTrees;
};
}
