#pragma once

namespace Quorin::EngineCore
{
// The sound device over its audio back ends. The kernel constructs it; the client initialises it
// when a pack opens. It is destroyed after every service that may still play through it.
class SNDDevice
{
public:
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

private:
    bool bInitialized = false;
    bool bSuspended = false;
    bool bMuted = false;
};
}
