#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Quorin::EngineCore
{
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
    static uint32 GetRandomSeed();
    // The next state, 1 to 2147483646.
    static uint32 Random();
    // The next state times 2^-31: in (0, 1], exactly 1 for states from 2147483584 on.
    static float RandomFloat();

    // Xorshift generator of the bell-shaped numbers; a seed of 0 gives 1.
    static void SetFastRandomSeed(uint32 seed);
    static uint32 GetFastRandomSeed();
    // `centre` plus `spread` times the mean of three values in [-1, 1]; advances the state 3 steps.
    static float GaussianRandom(float centre, float spread);

    static bool HasSSE();
    static bool HasVFP();
    static bool HasVFPU();
    static bool HasNEON();
};
}
