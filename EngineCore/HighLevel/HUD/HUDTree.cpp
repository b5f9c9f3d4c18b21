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

void HUDTree::UpdateFromInput(bool overlayMoviePlaying)
{
    Kernel* kernel = Kernel::GetInstance();
    if (kernel->IsShutdownRequested())
        return;
    INPDevice* device = kernel->GetINPDevice();
    if (!device || !device->IsInitialized())
    {
        Log::Warning(1, "HUDTree::UpdateFromInput ( ) : input device not initialized");
        return;
    }
    if (overlayMoviePlaying)
        SetFocus(nullptr);
    bPointerInsideView = device->IsPointerInsideView();
    CaptureInputState(*device);
    if (bPointerAvailable)
        ComputePickRay(oCursorPosition.x, oCursorPosition.y, oPointerRayStart, oPointerRayEnd);
    DispatchBoundInputEvents();
}

void HUDTree::Update(float) {}

void HUDTree::Clear(bool)
{
    aInputEventMappings.RemoveAll();
    pFocus = nullptr;
    iButtonsDown = 0;
}

void HUDTree::AddInputEventMapping(uint8 eventType, uint32 filter, uint32 destination, const String& aiModel)
{
    aInputEventMappings.Add(InputEventMapping{uint32(eventType) << 24 | filter, destination, aiModel});
}

void HUDTree::SetCursorPosition(float x, float y)
{
    INPDevice* device = Kernel::GetInstance()->GetINPDevice();
    if (device && device->IsInitialized())
    {
        device->PlatformSetVirtualMousePosition(Vector2(x, y));
        bCursorPositionSet = true;
    }
    oCursorPosition = Vector2(x, y);
}
}
