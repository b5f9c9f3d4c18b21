#pragma once

#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/Mutex.h"
#include "EngineCore/LowLevel/Foundation/Thread.h"
#include "EngineCore/LowLevel/Sound/SNDCaptureSource.h"

#include <atomic>

namespace Quorin::EngineCore
{
// A capture source that plays a clip of samples given in advance as if a microphone heard it: its
// thread hands the clip on in pieces of 4096 bytes at the pace of the rate it was opened with. For
// machines without a microphone (tests, batch runs).
class SNDScriptedCapture : public SNDCaptureSource, public Thread, public TaggedObject<kMemoryTagSounds>
{
public:
    static constexpr uint32 kPieceBytes = 4096;

    SNDScriptedCapture();
    ~SNDScriptedCapture() override;

    // Mono signed 16-bit samples; a looped clip starts again at its end, another one ends there.
    // Taken at the next `Start`.
    bool SetClip(const int16* samples, uint32 count, bool loop);
    // Bytes handed on since the last start.
    [[nodiscard]] uint64 GetDeliveredBytes() const { return iDelivered.load(std::memory_order_acquire); }
    [[nodiscard]] bool IsClipDelivered() const { return bClipDelivered.load(std::memory_order_acquire); }

    bool Open(uint32 rate) override;
    bool Start(MicrophoneCapture& capture) override;
    void Close() override;

protected:
    int Run() override;

private:
    Buffer oClip;
    bool bLoop = false;
    uint32 iRate = 0;
    MicrophoneCapture* pCapture = nullptr;
    std::atomic<uint64> iDelivered{0};
    std::atomic<bool> bClipDelivered{false};
};
}
