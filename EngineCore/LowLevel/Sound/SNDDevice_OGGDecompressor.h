#pragma once

#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/Thread.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace Quorin::EngineCore
{
// Decodes one Ogg Vorbis sound on its own thread so that a level load does not stall the frame. It
// owns a copy of the file and the output; the main thread reads them once the thread has ended.
class SNDDevice::OGGDecompressor : public Thread, public TaggedObject<kMemoryTagSounds>
{
public:
    OGGDecompressor();
    // Waits for the thread, then frees both areas.
    ~OGGDecompressor() override;

    // Copies the file and makes room for `capacity` bytes of PCM; false when memory runs out.
    bool Prepare(const uint8* data, uint32 size, uint32 capacity, uint32 channels, uint32 rate);
    int Run() override;

    [[nodiscard]] const uint8* GetOutput() const { return pOutput; }
    [[nodiscard]] uint32 GetDecodedBytes() const { return iDecodedBytes; }
    [[nodiscard]] uint32 GetChannelCount() const { return iChannels; }
    [[nodiscard]] uint32 GetSampleRate() const { return iRate; }
    [[nodiscard]] bool IsOutputTooSmall() const { return bOutputTooSmall; }

private:
    uint8* pCompressed = nullptr;
    uint32 iCompressedSize = 0;
    uint32 iCapacity = 0;
    uint8* pOutput = nullptr;
    uint32 iDecodedBytes = 0;
    uint32 iRate = 0;
    uint32 iChannels = 0;
    bool bOutputTooSmall = false;
};
}
