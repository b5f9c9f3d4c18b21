#pragma once

namespace Quorin::EngineCore
{
class Vector3;

// The sound device over its audio back ends. The kernel constructs it; the client initialises it
// when a pack opens. It is destroyed after every service that may still play through it.
class SNDDevice
{
public:
    // Ready to play; the audio back ends arrive with the sound subsystem.
    bool Init();
    // Stops the microphone and the spectrum and shuts the back end down; nothing before `Init`.
    void Shutdown();
    bool IsInitialized() const { return bInitialized; }

    // Stops recording and the microphone and resets the back end's state.
    void Reset();
    // Only an initialised device is suspended or resumed.
    void Suspend(bool suspend);
    bool IsSuspended() const { return bSuspended; }
    // The back end plays at volume 0 while muted, else at the stored master volume.
    void SetMuted(bool muted) { bMuted = muted; }
    bool IsMuted() const { return bMuted; }
    // Clamped to 0..1.
    void SetMasterVolume(float volume);
    float GetMasterVolume() const { return fMasterVolume; }
    // Clamped to 0..1: the sounds' and the music's share of the master volume.
    void SetSoundVolume(float volume);
    float GetSoundVolume() const { return fSoundVolume; }
    void SetMusicVolume(float volume);
    float GetMusicVolume() const { return fMusicVolume; }
    // Whether sounds may be placed in space around the listener.
    void EnableSpatialization(bool enable) { bSpatialization = enable; }
    bool IsSpatializationEnabled() const { return bSpatialization; }
    // Once a frame: the listener goes to the back end and the microphone's samples come in. Nothing
    // while the device is not initialised or is suspended.
    void UpdateMicrophone(const Vector3& position, const Vector3& direction, const Vector3& up);

private:
    bool bInitialized = false;
    bool bSuspended = false;
    bool bMuted = false;
    float fMasterVolume = 1.0f;
    float fSoundVolume = 1.0f;
    float fMusicVolume = 1.0f;
    bool bSpatialization = true;
};
}
