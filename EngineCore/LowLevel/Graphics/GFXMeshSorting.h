#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"

#include <algorithm>
#include <limits>

namespace Quorin::EngineCore
{
// Items sorted by their distance from a corner of the subset's box, so that the items at one place
// are found among the few within 0.001 of each other's distance instead of by testing all pairs
// (welding and smoothing).
class GFXMeshSorting
{
public:
    static constexpr float kNear = 0.001f;

    struct GFXMeshSubsetIndexDist
    {
        uint32 iIndex;
        float fDistance;
    };

    template <typename Distance>
    bool Build(uint32 count, Distance&& distance)
    {
        aSorted.RemoveAll(false);
        if (aDistances.AddEmpty(count, false) == kNotFound || aSorted.AddEmpty(count, false) == kNotFound)
            return false;
        for (uint32 i = 0; i < count; ++i)
        {
            // NaN positions sort last, keeping the order strict.
            const float d = distance(i);
            aSorted[i] = {i, aDistances[i] = d == d ? d : std::numeric_limits<float>::infinity()};
        }
        std::sort(aSorted.begin(), aSorted.end(), [](const GFXMeshSubsetIndexDist& a, const GFXMeshSubsetIndexDist& b) { return a.fDistance < b.fDistance; });
        return true;
    }

    // Every item (`item` included) whose distance is within `kNear` of `item`'s.
    template <typename Visit>
    void ForEachNear(uint32 item, Visit&& visit) const
    {
        const float d = aDistances[item];
        const GFXMeshSubsetIndexDist* first = std::lower_bound(aSorted.begin(), aSorted.end(), d - kNear,
                                                               [](const GFXMeshSubsetIndexDist& a, float value) { return a.fDistance < value; });
        for (; first != aSorted.end() && first->fDistance < d + kNear; ++first)
            visit(first->iIndex);
    }

private:
    Array<float, kMemoryTagMeshes> aDistances;
    Array<GFXMeshSubsetIndexDist, kMemoryTagMeshes> aSorted;
};
}
