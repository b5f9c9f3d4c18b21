#include "EngineCore/LowLevel/Sound/SNDDevice.h"

#include "EngineCore/LowLevel/Core/Log.h"

namespace Quorin::EngineCore
{
void SNDDevice::Shutdown() { bInitialized = false; }

void SNDDevice::Reset() {}

void SNDDevice::Suspend(bool suspend)
{
    if (!bInitialized)
        return;
    bSuspended = suspend;
    Log::Message(7, suspend ? "Audio device suspended" : "Audio device resumed");
}
}
