#include "EngineCore/HighLevel/HUD/HUDTree.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

namespace Quorin::EngineCore
{
void HUDTree::Release()
{
    if (DropReference())
        delete this;
}

void HUDTree::SetViewport(const float viewport[4])
{
    for (uint32 i = 0; i < 4; ++i)
        aViewport[i] = viewport[i];
}

void HUDTree::UpdateFromInput(bool)
{
    Kernel* kernel = Kernel::GetInstance();
    if (kernel->IsShutdownRequested())
        return;
    if (!kernel->GetINPDevice())
        Log::Warning(0, "HUDTree::UpdateFromInput ( ) : input device not initialized");
}

void HUDTree::Update(float) {}

void HUDTree::Clear(bool) { pFocus = nullptr; }
}
