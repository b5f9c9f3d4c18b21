/*
 * Builds gradient and permutation tables once, then samples smooth noise from them. `Init` must
 * finish before the first sample, since nothing here guards the tables and they are all zero until
 * then. `Noise2` gets a cell and offsets per coordinate from `Lattice`, hashes the four corners
 * through the permutation and blends their gradients; `Turbulence` sums it over falling
 * frequencies.
 */
#include "EngineCore/LowLevel/Foundation/Noise.h"

#include <cmath>
#include <cstdlib>

namespace Quorin::EngineCore
{
namespace
{
constexpr int B = int(Noise::kTableSize);
constexpr int kLatticeMask = 255;

int gPermutation[2 * B + 2];
float gGradient1[2 * B + 2];
float gGradient2[2 * B + 2][2];
float gGradient3[2 * B + 2][3];

float RandomGradientComponent() { return float(std::rand() % (2 * B) - B) / float(B); }

// Integer lattice cell (masked) and the offsets from both of its corners; false when the coordinate
// has no cell.
bool Lattice(float v, int& b0, int& b1, float& r0, float& r1)
{
    // From -4096 up the sum is not negative, so the cast below rounds down: -0.25 becomes 4095.75,
    // cell 255 with offsets 0.75 and -0.25.
    float t = v + float(B);
    if (!(std::fabs(t) < 2147483648.0f))
    {
        if (!std::isfinite(t))
            return false;
        // Exact, and the lattice repeats every 256 units: the cell and offsets stay those of `t`.
        t = std::fmod(t, 256.0f);
    }
    const int it = int(t);
    b0 = it & kLatticeMask;
    b1 = (b0 + 1) & kLatticeMask;
    r0 = t - float(it);
    r1 = r0 - 1.0f;
    return true;
}
}

bool Noise::Init()
{
    // The draws below share one sequence, so adding, dropping or reordering one changes the values
    // after it.
    std::srand(0);
    for (int i = 0; i < B; ++i)
    {
        gPermutation[i] = i;
        gGradient1[i] = RandomGradientComponent();

        float* g2 = gGradient2[i];
        g2[0] = RandomGradientComponent();
        g2[1] = RandomGradientComponent();
        const float length2 = std::sqrt(1e-10f + g2[0] * g2[0] + g2[1] * g2[1]);
        for (int k = 0; k < 2; ++k)
            g2[k] = length2 != 0.0f ? g2[k] / length2 : 0.0f;

        float* g3 = gGradient3[i];
        for (int k = 0; k < 3; ++k)
            g3[k] = RandomGradientComponent();
        const float length3 = std::sqrt(g3[0] * g3[0] + g3[1] * g3[1] + g3[2] * g3[2]);
        for (int k = 0; k < 3; ++k)
            g3[k] = length3 != 0.0f ? g3[k] / length3 : 0.0f;
    }
    for (int n = 0; n < B; ++n)
    {
        const int k = std::rand() % B;
        const int swap = gPermutation[n];
        gPermutation[n] = gPermutation[k];
        gPermutation[k] = swap;
    }
    // Copies upwards: the last two rounds read entries B and B + 1, which the first two wrote. The
    // second half lets `Noise2` index with a sum, at most 4095 + 255, without wrapping it.
    for (int i = 0; i < B + 2; ++i)
    {
        gPermutation[B + i] = gPermutation[i];
        gGradient1[B + i] = gGradient1[i];
        for (int k = 0; k < 2; ++k)
            gGradient2[B + i][k] = gGradient2[i][k];
        for (int k = 0; k < 3; ++k)
            gGradient3[B + i][k] = gGradient3[i][k];
    }
    return true;
}

float Noise::Noise2(float x, float y)
{
    int bx0, bx1, by0, by1;
    float rx0, rx1, ry0, ry1;
    if (!Lattice(x, bx0, bx1, rx0, rx1) || !Lattice(y, by0, by1, ry0, ry1))
        return 0.0f;

    const int i = gPermutation[bx0];
    const int j = gPermutation[bx1];
    const int b00 = gPermutation[i + by0];
    const int b10 = gPermutation[j + by0];
    const int b01 = gPermutation[i + by1];
    const int b11 = gPermutation[j + by1];

    // The weight runs from 0 to 1 with no slope at either end, so neighbouring cells join
    // smoothly.
    const float sx = rx0 * rx0 * (3.0f - 2.0f * rx0);
    const float sy = ry0 * ry0 * (3.0f - 2.0f * ry0);

    float u = gGradient2[b00][0] * rx0 + gGradient2[b00][1] * ry0;
    float v = gGradient2[b10][0] * rx1 + gGradient2[b10][1] * ry0;
    const float a = u + sx * (v - u);
    u = gGradient2[b01][0] * rx0 + gGradient2[b01][1] * ry1;
    v = gGradient2[b11][0] * rx1 + gGradient2[b11][1] * ry1;
    const float b = u + sx * (v - u);
    return a + sy * (b - a);
}

float Noise::Turbulence(float x, float y, float frequency)
{
    // Infinity halves to infinity, so the loop below would never end.
    if (!(frequency > 0.0f) || !std::isfinite(frequency))
        return 0.0f;
    float sum = 0.0f;
    do
    {
        // From 3 this samples at 3 and 1.5, then stops at 0.75.
        sum += Noise2(x * frequency, y * frequency) / frequency;
        frequency *= 0.5f;
    } while (frequency >= 1.0f);
    return sum;
}
}
