#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// Reads signed 8- or 16-bit samples, mono or one channel of interleaved stereo, from a block.
class FFTSampleIter
{
public:
    static constexpr uint32 kFlagStereo = 0x1;

    // 1 selects the second sample of a stereo pair, anything else the first.
    uint32 iChannel = 0;
    const int8* pData = nullptr;
    uint32 iSize = 0;
    uint32 iBytesPerSample = 0;
    uint32 iFlags = 0;
    uint32 iPosition = 0;

    // The sample at the position; -1 without data, for another width, or where the sample would
    // lie past the end of the block. Does not advance.
    [[nodiscard]] int32 GetSample() const;
};
}
