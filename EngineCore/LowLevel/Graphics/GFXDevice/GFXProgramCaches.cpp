#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXProgramCaches.h"

#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceLog.h"

namespace Quorin::EngineCore
{
bool GFXProgramCaches::HasRoom(uint32 count)
{
    if (count < kMaxEntries)
        return true;
    if (!bFullLogged)
        Log::WarningF(LogCategory::kRendering, "Program cache full : %u programs, no more are made until the shaders are reloaded", kMaxEntries);
    bFullLogged = true;
    return false;
}

void GFXProgramCaches::CountDriverObject(uint32 name, bool made)
{
    if (name == 0 || name == kFailedName)
        return;
    if (made)
        Memory::AddGraphicMemory(kMemoryTagShaders, kDriverObjectBytes);
    else
        Memory::RemoveGraphicMemory(kMemoryTagShaders, kDriverObjectBytes);
}
}
