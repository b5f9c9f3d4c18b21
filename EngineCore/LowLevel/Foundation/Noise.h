#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// Classic two-dimensional gradient noise over tables filled once at start-up and read-only
// afterwards, so worker threads may sample it.
class Noise
{
public:
    static constexpr uint32 kTableSize = 4096;

    // Fills the tables from the C library generator reseeded with srand(0): the same on every start.
    static bool Init();
    // 0 at the lattice points, repeats every 256 units; 0 for coordinates that are not finite.
    [[nodiscard]] static float Noise2(float x, float y);
    // Signed octaves at frequency, frequency/2, ... down to 1, each weighted by 1/frequency. A start
    // frequency below 2 gives one octave; one that is not positive and finite gives 0.
    [[nodiscard]] static float Turbulence(float x, float y, float frequency);
};
}
