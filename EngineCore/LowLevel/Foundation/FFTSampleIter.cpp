/*
 * Decodes the one sample at the iterator's byte position, or -1 where none can be read.
 */
#include "EngineCore/LowLevel/Foundation/FFTSampleIter.h"

#include <cstring>

namespace Quorin::EngineCore
{
int32 FFTSampleIter::GetSample() const
{
    if (!pData || (iBytesPerSample != 1 && iBytesPerSample != 2))
        return -1;
    // Widened to 64 bits, so a position near the 32-bit limit cannot wrap past the check.
    const uint64 offset = uint64(iPosition) + (iChannel == 1 ? iBytesPerSample : 0);
    if (offset + iBytesPerSample > iSize)
        return -1;
    if (iBytesPerSample == 1)
        return pData[offset];
    // Little-endian, and not necessarily aligned.
    int16 sample;
    std::memcpy(&sample, pData + offset, sizeof(sample));
    return sample;
}
}
