/*
 * Expands 16-byte ADPCM blocks into 28 samples each, predicting a sample from the two before it,
 * until the end mark, the last whole block or a full output.
 */
#include "EngineCore/LowLevel/Sound/VAGDecoder.h"

namespace Quorin::EngineCore
{
namespace
{
// The header and the first, silent block.
constexpr uint32 kFirstBlock = 64;
constexpr uint32 kBlockSize = 16;
constexpr uint8 kEndMark = 7;
}

bool DecodeVAG(const uint8* data, uint32 size, uint32 capacity, uint8* output, uint32& outBytes)
{
    outBytes = 0;
    double s1 = 0.0, s2 = 0.0;
    for (uint64 block = kFirstBlock; block + kBlockSize <= size && outBytes < capacity; block += kBlockSize)
    {
        const uint8* bytes = data + block;
        if (bytes[1] == kEndMark)
            break;
        const uint32 shift = bytes[0] & 0xF;
        const uint32 predictor = bytes[0] >> 4;
        const double* c = kVAGCoefficients[predictor > 4 ? 0 : predictor];
        for (uint32 i = 0; i < 28 && outBytes + 2 <= capacity; ++i)
        {
            const uint32 nibble = (bytes[2 + i / 2] >> ((i & 1) * 4)) & 0xF;
            // The nibble lands in the top four bits so that the cast gives its sign: 8 becomes
            // -32768, and a shift of 4 makes it -2048.
            const int32 value = int32(int16(uint16(nibble << 12))) >> shift;
            const double s = value + s1 * c[0] + s2 * c[1];
            const uint16 sample = uint16(int64(s + 0.5));
            output[outBytes] = uint8(sample);
            output[outBytes + 1] = uint8(sample >> 8);
            outBytes += 2;
            // The history keeps the unrounded value and carries over from block to block.
            s2 = s1;
            s1 = s;
        }
    }
    return true;
}
}
