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

private:
    bool bInitialized = false;
};
}
