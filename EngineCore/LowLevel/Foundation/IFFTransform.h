#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// Two-dimensional inverse transform of an n × n complex grid into real values (the ocean's height
// and slope grids).
class IFFTransform
{
public:
    // Grids of more cells than this would not fit a 32-bit byte size.
    static constexpr int32 kMaxSize = 16384;

    IFFTransform() = default;
    ~IFFTransform();
    IFFTransform(const IFFTransform&) = delete;
    IFFTransform& operator=(const IFFTransform&) = delete;

    // A power of two (1 included) up to kMaxSize; replaces the output grids.
    bool SetSize(int32 n);
    // n × n complex values, row after row, each a real then an imaginary float; not owned.
    bool SetSpectrum(const float* spectrum);
    // out[y][x] = Σ spectrum[ky][kx]·e^(+2πi(ky·y + kx·x)/n), without a 1/n² factor, and the real
    // part negated where y + x is even. False without output grids or spectrum.
    bool Compute();
    // Maps the real output into [0, 1]: v becomes (v + range)/(2·range), clamped. A range of 0
    // stands for the largest amplitude seen so far by this transform.
    bool NormalizeOutput(float range);

    [[nodiscard]] int32 GetSize() const { return iSize; }
    [[nodiscard]] float GetPeak() const { return fPeak; }
    [[nodiscard]] const float* GetRealOutput() const { return pReal; }
    [[nodiscard]] const float* GetImaginaryOutput() const { return pImaginary; }

private:
    void FreeArrays();

    const float* pSpectrum = nullptr;
    float* pReal = nullptr;
    float* pImaginary = nullptr;
    int32 iSize = -1;
    float fPeak = -1.0f;
};
}
