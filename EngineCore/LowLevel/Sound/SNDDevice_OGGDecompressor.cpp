/*
 * Decodes a compressed sound into PCM on a worker thread. Prepare fills the input and output areas
 * that Run then uses without checking them, so the thread may start only after Prepare has
 * returned true.
 */
#include "EngineCore/LowLevel/Sound/SNDDevice_OGGDecompressor.h"

#include <cstring>
#include <unistd.h>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kDecoderThreadKind = 4;
constexpr float kDecoderPriority = -0.5f;
constexpr uint32 kDecoderWaitMicroseconds = 1000;
}

SNDDevice::OGGDecompressor::OGGDecompressor()
{
    SetName("OGGDecompressorThread");
    SetKind(kDecoderThreadKind);
    SetPriority(kDecoderPriority);
}

SNDDevice::OGGDecompressor::~OGGDecompressor()
{
    // Polls every millisecond without asking the thread to stop, so destruction can last as long
    // as the rest of the decode.
    while (IsRunning())
        usleep(kDecoderWaitMicroseconds);
    if (pCompressed)
        Memory::Free(pCompressed, iCompressedSize, kMemoryTagSounds);
    if (pOutput)
        Memory::Free(pOutput, iCapacity, kMemoryTagSounds);
}

bool SNDDevice::OGGDecompressor::Prepare(const uint8* data, uint32 size, uint32 capacity, uint32 channels, uint32 rate)
{
    iChannels = channels;
    iRate = rate;
    pCompressed = static_cast<uint8*>(QUORIN_ALLOCATE(size, kMemoryTagSounds));
    if (!pCompressed)
        return false;
    // Each size is recorded only after its allocation succeeds. If the second one fails, the
    // destructor still frees the first with the right size.
    iCompressedSize = size;
    std::memcpy(pCompressed, data, size);
    pOutput = static_cast<uint8*>(QUORIN_ALLOCATE(capacity, kMemoryTagSounds));
    if (!pOutput)
        return false;
    iCapacity = capacity;
    return true;
}

int SNDDevice::OGGDecompressor::Run()
{
    DecodeOggVorbis(pCompressed, iCompressedSize, iCapacity, pOutput, iDecodedBytes, bOutputTooSmall);
    return 0;
}
}
