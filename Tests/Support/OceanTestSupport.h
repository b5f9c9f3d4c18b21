#pragma once

#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneOceanManager.h"
#include "EngineCore/LowLevel/Foundation/Vector2.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

namespace Quorin::EngineCore::Testing
{
// The ocean's height field worked out apart from the engine: the initial spectrum drawn from the
// same random numbers, moved to time t with exact trigonometry, and summed wave by wave. The
// inverse transform holds the zero frequency at index N/2 and gives the negated sum.
class OceanReference
{
public:
    // Draws the spectrum as an ocean created right after `std::srand(seed)` does.
    OceanReference(uint32 n, float tiling, uint32 seed) : iSize(n), fTiling(tiling), aSpectrum(2 * n * n)
    {
        std::srand(seed);
        const double scale = 2.0 * M_PI / tiling;
        const Vector2 wind(0.70710677f, 0.70710677f);
        for (uint32 i = 0; i < n; ++i)
            for (uint32 j = 0; j < n; ++j)
            {
                const double kx = scale * (int32(i) - int32(n / 2)), kz = scale * (int32(j) - int32(n / 2));
                const double w = std::sqrt(Phillips(kx, kz, wind) * 0.5);
                aSpectrum[2 * (i * n + j)] = w * Gaussian();
                aSpectrum[2 * (i * n + j) + 1] = w * Gaussian();
            }
    }

    // The field at time t, normalised as the ocean's first step does: v / (2 max |v|) + 0.5.
    std::vector<double> Field(double t) const
    {
        const uint32 n = iSize;
        std::vector<double> re(2 * n * n);
        const double scale = 2.0 * M_PI / fTiling;
        for (uint32 i = 0; i < n; ++i)
            for (uint32 j = 0; j < n; ++j)
            {
                const double kx = scale * (int32(i) - int32(n / 2)), kz = scale * (int32(j) - int32(n / 2));
                const double phase = t * std::sqrt(std::sqrt(kx * kx + kz * kz) * 9.81);
                const double* h0 = &aSpectrum[2 * (i * n + j)];
                const double* m = &aSpectrum[2 * ((n - 1 - i) * n + (n - 1 - j))];
                re[2 * (i * n + j)] = (h0[0] + m[0]) * std::cos(phase) - (h0[1] + m[1]) * std::sin(phase);
                re[2 * (i * n + j) + 1] = (h0[0] - m[0]) * std::sin(phase) + (h0[1] - m[1]) * std::cos(phase);
            }
        std::vector<double> field(n * n);
        double peak = 0.0;
        for (uint32 r = 0; r < n; ++r)
            for (uint32 c = 0; c < n; ++c)
            {
                double sum = 0.0;
                for (uint32 i = 0; i < n; ++i)
                    for (uint32 j = 0; j < n; ++j)
                    {
                        const double angle = 2.0 * M_PI * ((int32(i) - int32(n / 2)) * double(r) + (int32(j) - int32(n / 2)) * double(c)) / n;
                        sum += re[2 * (i * n + j)] * std::cos(angle) - re[2 * (i * n + j) + 1] * std::sin(angle);
                    }
                field[r * n + c] = -sum;
                peak = std::max(peak, std::fabs(sum));
            }
        for (double& v : field)
            v = v / (2.0 * peak) + 0.5;
        return field;
    }

    static double Phillips(double kx, double kz, const Vector2& wind)
    {
        const double k = std::sqrt(kx * kx + kz * kz);
        if (k < 0.1)
            return 0.0;
        const double windLength = std::sqrt(double(wind.x) * wind.x + double(wind.y) * wind.y);
        const double largest = windLength * windLength / 9.81;
        const double c = -(kx * wind.x + kz * wind.y) / (k * windLength);
        return c * c * std::exp(-1.0 / ((k * largest) * (k * largest))) / (k * k * k * k);
    }

private:
    static double Gaussian()
    {
        for (;;)
        {
            const float u = float(std::rand()) / 2147483648.0f * 2.0f - 1.0f;
            const float v = float(std::rand()) / 2147483648.0f * 2.0f - 1.0f;
            const float s = u * u + v * v;
            if (s < 1.0f && s > 0.0f)
                return u * std::sqrt(-2.0 * std::log(double(s)) / s);
        }
    }

    uint32 iSize;
    float fTiling;
    std::vector<double> aSpectrum;
};

// Where grid index i of n lies along its axis, in unit sizes: the outer quarter twice as coarse,
// the border at the horizon.
inline float OceanGridCoordinate(uint32 i, uint32 n)
{
    float c = float(i) - float(n - 1) * 0.5f;
    if (i == 0)
        c = -10000.0f;
    if (i == n - 1)
        c = 10000.0f;
    const float inner = float(n - 1) * 0.25f;
    if (std::fabs(c) <= inner)
        return c;
    const float side = c < 0.0f ? -inner : inner;
    return side + 2.0f * (c - side);
}

// Two ocean steps without time passing, each once the job before it is done: the mesh then carries
// the heights of the ocean's own moment, and no job is left running.
inline void StepOceanInPlace(SceneOceanManager& ocean)
{
    for (int i = 0; i < 2; ++i)
    {
        while (ocean.IsBusy())
            std::this_thread::yield();
        ocean.Update(0.0f);
    }
    while (ocean.IsBusy())
        std::this_thread::yield();
}
}
