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

namespace Quorin::EngineCore
{
void SNDDevice::SetMasterVolume(float volume) { fMasterVolume = volume < 0.0f ? 0.0f : volume > 1.0f ? 1.0f : volume; }

// The audio back ends and the microphone arrive with the sound subsystem.
void SNDDevice::UpdateMicrophone(const Vector3&, const Vector3&, const Vector3&) {}
}
