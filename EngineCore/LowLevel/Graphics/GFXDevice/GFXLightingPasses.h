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

    static Limits ChooseLimits(const Settings& settings, bool perPixel, uint32 perPass);
    // Lit passes: the most any list or the per-pass total needs; a list that is empty or capped at 0
    // counts 0. Unlit: 1.
    static uint32 CountPasses(const Limits& limits, const uint32 (&counts)[kListCount], bool lit);
    // Takes the next lights of each list in order, the three together at most the per-pass total.
    static void TakePass(const Limits& limits, const uint32 (&counts)[kListCount], Cursor& cursor);
    // The box's screen area (min x, min y, max x, max y) in -1..1; the whole screen when a corner lies
    // at or behind the eye.
    static void ComputeScreenBoundsOfBox(float (&out)[4], const Matrix44& matrix, const Vector3& centre, const Vector3& halfExtents);
};
}
