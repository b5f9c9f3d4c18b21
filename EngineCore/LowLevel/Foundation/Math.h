#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
template <typename T, uint8 Tag>
class Array;
class Plane;
class Vector3;

// Process-wide random generators and the processor queries. The generator states are plain globals:
// numbers are drawn on the main thread.
class Math
{
public:
    static constexpr int32 kRandomModulus = 2147483647;

    // Logs the detected units, seeds both generators from the clock and draws 8 numbers.
    static bool Init();

    // Park-Miller minimal standard generator, state in 1 to kRandomModulus - 1. Seeds are taken
    // modulo kRandomModulus, and a seed that leaves 0 gives 1.
    static void SetRandomSeed(uint32 seed);
    [[nodiscard]] static uint32 GetRandomSeed();
    // The next state, 1 to 2147483646.
    static uint32 Random();
    // The next state times 2^-31: in (0, 1], exactly 1 for states from 2147483584 on.
    static float RandomFloat();
    // The same generator over a state of the caller's, for work that must not share the global one
    // (another thread, or a sequence that a seed alone decides).
    static uint32 MakeRandomState(uint32 seed);
    static uint32 Random(uint32& state);
    static float RandomFloat(uint32& state);

    // Xorshift generator of the bell-shaped numbers; a seed of 0 gives 1.
    static void SetFastRandomSeed(uint32 seed);
    [[nodiscard]] static uint32 GetFastRandomSeed();
    // `centre` plus `spread` times the mean of three values in [-1, 1]; advances the state 3 steps.
    static float GaussianRandom(float centre, float spread);

    // `value` raised to `low`, then lowered to `high`: a NaN, which compares false, comes out as `low`
    // rather than slipping through as it does through std::clamp.
    [[nodiscard]] static constexpr float Clamp(float value, float low, float high)
    {
        const float raised = low < value ? value : low;
        return high < raised ? high : raised;
    }

    // A sine good to about a thousandth, from a parabola, for x in [-pi, pi]; the cosine is the sine a
    // quarter turn on, brought back into that range. For loops that run them by the thousand.
    [[nodiscard]] static float FastSine(float x);
    [[nodiscard]] static float FastCosine(float x);

    // Separating axes of two oriented boxes (half extents, centre, three unit axes each); touching
    // boxes overlap.
    [[nodiscard]] static bool OrientedBoxesOverlap(const Vector3& halfExtentsA, const Vector3& centerA, const Vector3 axesA[3], const Vector3& halfExtentsB,
                                     const Vector3& centerB, const Vector3 axesB[3]);
    // Area of a planar polygon, whichever way it winds.
    [[nodiscard]] static float ComputePolygonArea(const Vector3* points, uint32 count);
    // Keeps the part of the polygon strictly on the plane's positive side. The output is emptied
    // first and keeps its storage; false when it stays empty.
    static bool ClipPolygon(const Plane& plane, const Array<Vector3, 0>& input, Array<Vector3, 0>& output);

    [[nodiscard]] static bool HasSSE();
    [[nodiscard]] static bool HasVFP();
    [[nodiscard]] static bool HasVFPU();
    [[nodiscard]] static bool HasNEON();
};
}
