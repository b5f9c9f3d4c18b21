/*
 * Probes Ogg Vorbis and 16-bit PCM WAV images held in memory and decodes whole Vorbis images to
 * PCM. Nothing here touches device state: each call works only on the caller's bytes and reports
 * through its reference parameters. Both Ogg paths check the signature before opening a decoder
 * that lives for the one call.
 */
#include "EngineCore/LowLevel/Sound/OggMemoryFile.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
bool IsOgg(const uint8* data, uint32 size) { return data && size >= 4 && std::memcmp(data, "OggS", 4) == 0; }

uint16 ReadU16(const uint8* bytes) { return uint16(bytes[0] | bytes[1] << 8); }
uint32 ReadU32(const uint8* bytes) { return uint32(bytes[0]) | uint32(bytes[1]) << 8 | uint32(bytes[2]) << 16 | uint32(bytes[3]) << 24; }
}

// The outputs are written only once the image has opened, so a failure leaves them as they were.
bool SNDDevice::GetOggInfo(const uint8* data, uint32 size, uint32& channels, uint32& rate, float& length, int64& pcmBytes)
{
    if (!IsOgg(data, size))
        return false;
    OggMemoryFile file;
    if (!file.Open(data, size))
        return false;
    channels = file.GetChannelCount();
    rate = file.GetSampleRate();
    length = file.GetLength();
    pcmBytes = file.GetPCMByteLength();
    return true;
}

bool SNDDevice::GetWAVInfo(const uint8* data, uint32 size, uint32& channels, uint32& rate, float& length, uint32& dataBytes, uint32& dataOffset)
{
    constexpr uint32 kFormatEnd = 36;
    if (!data || size < kFormatEnd || std::memcmp(data, "RIFF", 4) || std::memcmp(data + 8, "WAVE", 4) || std::memcmp(data + 12, "fmt", 3))
        return false;
    if (ReadU16(data + 20) != 1 || ReadU16(data + 34) != 16)
        return false;
    // The data chunk must directly follow the format chunk: a format size of 16 puts it at 36 and
    // the samples at 44. The sum is 64-bit so that a huge size cannot wrap past the bounds check.
    const uint64 dataChunk = 20 + uint64(ReadU32(data + 16));
    if (dataChunk + 8 > size || std::memcmp(data + dataChunk, "data", 4))
        return false;
    const uint32 channelCount = ReadU16(data + 22);
    const uint32 sampleRate = ReadU32(data + 24);
    if (!channelCount || !sampleRate)
        return false;
    channels = channelCount;
    rate = sampleRate;
    dataBytes = ReadU32(data + dataChunk + 4);
    // Half the bytes gives the samples: 176400 bytes of stereo at 44100 last one second.
    length = float(dataBytes) * 0.5f / float(channels) / float(rate);
    dataOffset = uint32(dataChunk + 8);
    return true;
}

bool SNDDevice::DecodeOggVorbis(const uint8* data, uint32 size, uint32 capacity, uint8* output, uint32& decodedBytes, bool& tooSmall)
{
    tooSmall = false;
    decodedBytes = 0;
    if (!IsOgg(data, size))
        return false;
    OggMemoryFile file;
    if (!file.Open(data, size))
        return false;
    const int64 pcmBytes = file.GetPCMByteLength();
    if (pcmBytes <= 0)
        return false;
    // Compared in 64 bits, as the claimed length may exceed what `capacity` can hold.
    if (int64(capacity) < pcmBytes)
    {
        tooSmall = true;
        return false;
    }
    const int32 read = file.ReadPCM(output, capacity);
    if (read <= 0)
        return false;
    // The count actually read, not the header's claim.
    decodedBytes = uint32(read);
    return true;
}
}
