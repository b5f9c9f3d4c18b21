#pragma once

#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Mutex.h"

namespace Quorin::EngineCore
{
class SNDCaptureSource;

// The bytes the microphone captured since the device last took them. A source appends on its own
// thread while the main thread takes them once a frame: the two sides use two buffers of a fixed
// capacity, and the waiting bytes move from one to the other under a lock, so neither side ever
// reads what the other writes.
class MicrophoneCapture
{
public:
    // About 1.5 s at 44100 Hz: the main thread must take the bytes every frame.
    static constexpr uint32 kCapacity = 0x20000;

    MicrophoneCapture() = default;
    ~MicrophoneCapture();
    MicrophoneCapture(const MicrophoneCapture&) = delete;
    MicrophoneCapture& operator=(const MicrophoneCapture&) = delete;

    // Opens and starts `source` at `rate` (a running one is closed first); false, with a warning,
    // when it cannot.
    bool Enable(SNDCaptureSource& source, uint32 rate);
    // False when nothing was running.
    bool Disable();
    [[nodiscard]] bool IsEnabled() const { return pSource != nullptr; }

    // The source's thread: the bytes are kept when they fit beside those waiting, else dropped.
    void OnInputBuffer(const uint8* bytes, uint32 size);
    // The bytes waiting, which stay valid until `ReleaseSamples`; false when off or nothing waits.
    [[nodiscard]] bool GetSamples(uint32& size, const uint8*& data);
    void ReleaseSamples();

private:
    void FreeBuffers();

    SNDCaptureSource* pSource = nullptr;
    Mutex oMutex;
    Buffer oFilling;
    Buffer oTaken;
};
}
