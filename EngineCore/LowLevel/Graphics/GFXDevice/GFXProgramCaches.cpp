/*
 * Answers from an entry count whether a cache may grow, with one warning flag shared by all the
 * caches.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXProgramCaches.h"

#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceLog.h"

namespace Quorin::EngineCore
{
bool GFXProgramCaches::HasRoom(uint32 count)
{
    // A count of 1023 still admits one more; 1024 is refused.
    if (count < kMaxEntries)
        return true;
    if (!bFullLogged)
        Log::WarningF(LogCategory::kRendering, "Program cache full : %u programs, no more are made until the shaders are reloaded", kMaxEntries);
    bFullLogged = true;
    return false;
}
}
