#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// How a material value and the renderer's override of it combine.
class GFXColorMix
{
public:
    // Each byte moves from `base` toward `target` by `k` (0..1), in whole steps of 1/255.
    [[nodiscard]] static uint32 Mix(uint32 base, uint32 target, float k)
    {
        if (k < 1e-6f)
            return base;
        if (k > 0.999999f)
            return target;
        const int32 factor = int32(k * 255.0f);
        uint32 result = 0;
        for (uint32 shift = 0; shift < 32; shift += 8)
        {
            const int32 b = int32((base >> shift) & 0xFF), o = int32((target >> shift) & 0xFF);
            result |= uint32((b + (o - b) * factor / 255) & 0xFF) << shift;
        }
        return result;
    }
    // A colour override carries its factor in its low byte.
    [[nodiscard]] static uint32 MixOverride(uint32 base, uint32 override) { return Mix(base, override, float(override & 0xFF) / 255.0f); }
    static float MixFloat(float base, const float (&override)[2])
    {
        return override[1] > 0.0f ? override[1] * override[0] + (1.0f - override[1]) * base : base;
    }
    // Red, green and blue doubled up to 255, alpha kept.
    [[nodiscard]] static uint32 Double(uint32 color)
    {
        uint32 result = color & 0xFF;
        for (uint32 shift = 8; shift < 32; shift += 8)
        {
            const uint32 c = 2 * ((color >> shift) & 0xFF);
            result |= (c > 255 ? 255 : c) << shift;
        }
        return result;
    }
};
}
