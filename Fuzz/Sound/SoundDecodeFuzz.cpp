// Sound files as the device meets them: the Ogg Vorbis probes and whole decode, the memory file's
// reads and seeks, the VAG decoder and the WAV probe, on any bytes.
#include "EngineCore/LowLevel/Sound/OggMemoryFile.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"
#include "EngineCore/LowLevel/Sound/VAGDecoder.h"

#include <cstdint>
#include <vector>

using namespace Quorin;
using namespace Quorin::EngineCore;

namespace
{
// Room for a few seconds of decoded sound: the fuzzer explores parsing, not big allocations.
constexpr int64 kMaxFuzzPCM = 1 << 20;

void FuzzOgg(const uint8* data, uint32 size)
{
    uint32 channels = 0, rate = 0;
    float length = 0.0f;
    int64 pcmBytes = 0;
    if (!SNDDevice::GetOggInfo(data, size, channels, rate, length, pcmBytes))
        return;
    if (pcmBytes > 0 && pcmBytes <= kMaxFuzzPCM && SNDSound::IsDecodedSizeAllowed(String("fuzz"), pcmBytes))
    {
        std::vector<uint8> out(size_t(pcmBytes) + 128);
        uint32 decoded = 0;
        bool tooSmall = false;
        SNDDevice::DecodeOggVorbis(data, size, uint32(out.size()), out.data(), decoded, tooSmall);
    }
    // The streaming path: buffers of the back end's size, a loop back to the start, seeks anywhere.
    OggMemoryFile file;
    if (!file.Open(data, size))
        return;
    std::vector<uint8> buffer(16384);
    for (int i = 0; i < 8 && file.ReadPCM(buffer.data(), uint32(buffer.size())) > 0; ++i)
        ;
    file.Rewind();
    file.SeekPCMByte(pcmBytes / 2);
    file.ReadPCM(buffer.data(), 4096);
    file.SeekPCMByte(-1);
    // Only reached for what they read: the answers do not matter here.
    (void)file.GetCursor();
    (void)file.GetPCMBytePosition();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const uint32 length = uint32(size);
    FuzzOgg(data, length);
    // The back end gives the VAG decoder eight times the image.
    std::vector<uint8> pcm(size_t(length) * 8);
    uint32 bytes = 0;
    DecodeVAG(data, length, uint32(pcm.size()), pcm.data(), bytes);
    uint32 channels = 0, rate = 0, dataBytes = 0, dataOffset = 0;
    float seconds = 0.0f;
    (void)SNDDevice::GetWAVInfo(data, length, channels, rate, seconds, dataBytes, dataOffset);
    return 0;
}
