#include "EngineCore/LowLevel/Sound/SNDDevice.h"

#include "EngineCore/LowLevel/Core/Log.h"

namespace Quorin::EngineCore
{
bool SNDDevice::Init()
{
    bInitialized = true;
    return true;
}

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
namespace
{
float Volume(float volume) { return volume < 0.0f ? 0.0f : volume > 1.0f ? 1.0f : volume; }
}

void SNDDevice::SetMasterVolume(float volume) { fMasterVolume = Volume(volume); }
void SNDDevice::SetSoundVolume(float volume) { fSoundVolume = Volume(volume); }
void SNDDevice::SetMusicVolume(float volume) { fMusicVolume = Volume(volume); }

// The audio back ends and the microphone arrive with the sound subsystem.
void SNDDevice::UpdateMicrophone(const Vector3&, const Vector3&, const Vector3&) {}
}
