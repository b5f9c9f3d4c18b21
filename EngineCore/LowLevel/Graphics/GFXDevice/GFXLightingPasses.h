#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class Matrix44;
class Vector3;

// How the lights of one group are split into passes: the limits that apply, how many passes that
// makes, and which lights each pass takes. Pure, so that the split can be checked without a device.
class GFXLightingPasses
{
public:
    enum List : uint32
    {
        kDirectional,
        kPoint,
        kUnshaded,
        kListCount
    };
    // Per-kind caps, per vertex and per pixel.
    struct Settings
    {
        uint32 aVertex[kListCount] = {3, 3, 3};
        uint32 aPixel[kListCount] = {6, 12, 12};
    };
    struct Limits
    {
        uint32 iPerPass;
        uint32 aCaps[kListCount];
    };
    // Where the next pass starts in each list, and what the current one took.
    struct Cursor
    {
        uint32 aNext[kListCount] = {};
        uint32 aFirst[kListCount] = {};
        uint32 aTaken[kListCount] = {};
    };

    [[nodiscard]] static Limits ChooseLimits(const Settings& settings, bool perPixel, uint32 perPass);
    // Lit passes: the most any list or the per-pass total needs; a list that is empty or capped at 0
    // counts 0. Unlit: 1.
    [[nodiscard]] static uint32 CountPasses(const Limits& limits, const uint32 (&counts)[kListCount], bool lit);
    // Takes the next lights of each list in order, the three together at most the per-pass total.
    static void TakePass(const Limits& limits, const uint32 (&counts)[kListCount], Cursor& cursor);
    // The box's screen area (min x, min y, max x, max y) in -1..1; the whole screen when a corner lies
    // at or behind the eye.
    static void ComputeScreenBoundsOfBox(float (&out)[4], const Matrix44& matrix, const Vector3& centre, const Vector3& halfExtents);
};

// Inline: every mesh draw splits its lights, mostly into one pass.
inline GFXLightingPasses::Limits GFXLightingPasses::ChooseLimits(const Settings& settings, bool perPixel, uint32 perPass)
{
    const uint32* caps = perPixel ? settings.aPixel : settings.aVertex;
    // An engine option may set 0: a pass still takes one light, or no light would ever be drawn.
    perPass = perPass ? perPass : 1;
    Limits limits = {perPass, {}};
    for (uint32 list = 0; list < kListCount; ++list)
        limits.aCaps[list] = caps[list] < perPass ? caps[list] : perPass;
    return limits;
}

inline uint32 GFXLightingPasses::CountPasses(const Limits& limits, const uint32 (&counts)[kListCount], bool lit)
{
    if (!lit)
        return 1;
    uint32 total = 0, most = 0;
    // (count - 1) / cap is 0 unless count exceeds cap: most draws fit one pass and divide nothing.
    const auto term = [&most](uint32 count, uint32 cap)
    {
        if (count > cap && cap != 0 && (count - 1) / cap > most)
            most = (count - 1) / cap;
    };
    for (uint32 list = 0; list < kListCount; ++list)
    {
        term(counts[list], limits.aCaps[list]);
        total += counts[list];
    }
    term(total, limits.iPerPass);
    return most + 1;
}

inline void GFXLightingPasses::TakePass(const Limits& limits, const uint32 (&counts)[kListCount], Cursor& cursor)
{
    uint32 room = limits.iPerPass;
    for (uint32 list = 0; list < kListCount; ++list)
    {
        const uint32 left = counts[list] > cursor.aNext[list] ? counts[list] - cursor.aNext[list] : 0;
        uint32 take = left < limits.aCaps[list] ? left : limits.aCaps[list];
        take = take < room ? take : room;
        cursor.aFirst[list] = cursor.aNext[list];
        cursor.aTaken[list] = take;
        cursor.aNext[list] += take;
        room -= take;
    }
}
}
