/*
 * Measures and reduces the joint weights stored in each vertex, working on the locked buffer.
 * Loading scans the weights first, then limits them when the scan finds more influences than the
 * global maximum allows. Both passes leave the influence count of the busiest vertex in the
 * buffer, and limiting brings shortened weight sets back to a sum of 255.
 */
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <utility>

namespace Quorin::EngineCore
{
namespace
{
// 1-based position of the last non-zero weight, 0 when all are zero.
uint8 CountInfluences(const uint8* weights)
{
    // Gaps count as used: weights 128, 0, 127, 0 give 3, because slot 2 must still be reached.
    for (uint8 i = 4; i > 0; --i)
        if (weights[i - 1])
            return i;
    return 0;
}
}

bool GFXVertexBuffer::NormalizeSkinningWeights(uint8 (&weights)[4])
{
    uint32 sum = uint32(weights[0]) + weights[1] + weights[2] + weights[3];
    if (!sum)
        return false;
    // One unit at a time over the weights in turn, skipping those that cannot move.
    for (uint32 i = 0; sum != 255; i = (i + 1) & 3)
    {
        if (sum > 255 && weights[i])
        {
            --weights[i];
            --sum;
        }
        else if (sum < 255 && weights[i] && weights[i] != 255)
        {
            ++weights[i];
            ++sum;
        }
    }
    return true;
}

void GFXVertexBuffer::ComputeSkinningInfluenceCount()
{
    if (aComponentOffsets[kWeights] < 0 || !Lock(kLockRead, 0, 0, 0))
        return;
    uint8 count = 0;
    uint8 largest = 0;
    const bool joints = aComponentOffsets[kIndices] >= 0;
    for (uint32 v = 0; v < GetVertexCount(); ++v)
    {
        const uint8* weights = GetLockedComponent<uint8>(v, kWeights);
        const uint8 used = CountInfluences(weights);
        count = used > count ? used : count;
        for (uint8 slot = 0; joints && slot < used; ++slot)
        {
            const uint8 joint = GetLockedComponent<uint8>(v, kIndices)[slot];
            // A zero weight inside the used slots does not count its joint.
            largest = weights[slot] && joint > largest ? joint : largest;
        }
    }
    Unlock();
    iInfluenceCount = count;
    iLargestJoint = largest;
}

void GFXVertexBuffer::LimitSkinningInfluences(uint8 maximum)
{
    if (aComponentOffsets[kWeights] < 0 || !Lock(kLockReadWrite, 0, 0, 0))
        return;
    uint8 count = 0;
    for (uint32 v = 0; v < GetVertexCount(); ++v)
    {
        uint8* weights = GetLockedComponent<uint8>(v, kWeights);
        uint8* joints = GetLockedComponent<uint8>(v, kIndices);
        uint8 w[4] = {weights[0], weights[1], weights[2], weights[3]};
        uint8 j[4] = {joints[0], joints[1], joints[2], joints[3]};
        // Sorts heaviest first, moving each joint number with its weight so that the pairs stay
        // matched.
        for (uint32 a = 0; a < 3; ++a)
            for (uint32 b = a + 1; b < 4; ++b)
                if (w[a] < w[b])
                {
                    std::swap(w[a], w[b]);
                    std::swap(j[a], j[b]);
                }
        // With a maximum of 2, weights 120, 80, 55, 0 are cut to 120, 80 and then raised to 148,
        // 107. A maximum of 4 only sorts.
        if (maximum <= 3)
        {
            for (uint32 i = maximum; i < 4; ++i)
                w[i] = 0;
            NormalizeSkinningWeights(w);
        }
        for (uint32 i = 0; i < 4; ++i)
        {
            j[i] = w[i] ? j[i] : 0;
            weights[i] = w[i];
            joints[i] = j[i];
        }
        const uint8 used = CountInfluences(w);
        count = used > count ? used : count;
    }
    Unlock();
    // The largest joint is not rescanned; dropping weights cannot raise it, so an earlier scan's
    // value still covers every joint.
    iInfluenceCount = count;
}
}
