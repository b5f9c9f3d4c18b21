/*
 * Turns a power-of-two run of samples into n/2 spectrum values with an in-place radix-2 transform.
 * `SetSize` must succeed first, as it allocates the three arrays that `ComputeSpectrum` refuses to
 * run without. `ComputeSpectrum` fills the real array from the iterator, zeroes the imaginary one,
 * has `Transform` work on both, then scales the lower half into the output. The twiddle tables are
 * shared by all instances.
 */
#include "EngineCore/LowLevel/Foundation/FFTransform.h"

#include "EngineCore/LowLevel/Foundation/FFTSampleIter.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"

#include <bit>
#include <cmath>
#include <numbers>
#include <utility>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kQuarterSteps = 2048;

// One quarter turn of cosines and sines, shared by every transform and read-only once built.
struct TwiddleTables
{
    float aCos[kQuarterSteps];
    float aSin[kQuarterSteps];

    TwiddleTables()
    {
        // 2048 steps span a quarter turn; the angle is summed in double to keep the rounding error
        // small.
        const double step = double(std::numbers::pi_v<float>) / (2.0 * kQuarterSteps);
        double angle = 0.0;
        for (uint32 k = 0; k < kQuarterSteps; ++k, angle += step)
        {
            aCos[k] = std::cos(float(angle));
            aSin[k] = std::sin(float(angle));
        }
    }
};

const TwiddleTables& GetTwiddleTables()
{
    // Initialization of a local static is thread-safe, so concurrent first callers build the
    // tables once.
    static const TwiddleTables tables;
    return tables;
}

// cos and sin of 2π·u/n from the quarter-turn tables, the angle rounded down to a table step.
void GetTwiddle(const TwiddleTables& tables, uint32 u, uint32 n, float& c, float& s)
{
    // A full turn is 8192 steps. For u = 3, n = 8 this gives 3072: quadrant 1, k = 1024, so c =
    // -sin 45° and s = cos 45°, which is 135°.
    const uint64 steps = uint64(u) * 4 * kQuarterSteps / n;
    const uint32 k = uint32(steps % kQuarterSteps);
    const float ck = tables.aCos[k], sk = tables.aSin[k];
    switch (uint32(steps / kQuarterSteps) & 3)
    {
    case 0: c = ck, s = sk; break;
    case 1: c = -sk, s = ck; break;
    case 2: c = -ck, s = -sk; break;
    default: c = sk, s = -ck; break;
    }
}

// Magnitude through the reciprocal square-root estimate with one refinement step.
float EstimateMagnitude(float re, float im)
{
    const float x = re * re + im * im;
    // Shifting the bits halves the exponent, which gives a first guess at 1/sqrt(x). For x = 0 the
    // guess stays finite, so the result is a tiny positive number and not a division by zero.
    float y = std::bit_cast<float>(0x5F375A84u - (std::bit_cast<uint32>(x) >> 1));
    y = y * (1.5f - 0.5f * x * y * y);
    return 1.0f / y;
}
}

FFTransform::FFTransform() { GetTwiddleTables(); }

FFTransform::~FFTransform() { FreeArrays(); }

void FFTransform::FreeArrays()
{
    Memory::FreeArray(pOutput, iCapacity, kMemoryTagNone);
    Memory::FreeArray(pReal, iCapacity, kMemoryTagNone);
    Memory::FreeArray(pImaginary, iCapacity, kMemoryTagNone);
    pOutput = pReal = pImaginary = nullptr;
}

uint32 FFTransform::ReverseBits(uint32 value, uint32 bits)
{
    uint32 reversed = 0;
    // With 3 bits, 3 (011) becomes 6 (110).
    for (uint32 i = 0; i < bits; ++i, value >>= 1)
        reversed = (reversed << 1) | (value & 1);
    return reversed;
}

bool FFTransform::SetSize(uint32 userValue, uint32 capacity)
{
    // Must precede the change of `iCapacity`, since the old arrays are freed with the capacity
    // they were allocated with.
    FreeArrays();
    iUserValue = userValue;
    // Arrays whose byte size would not fit 32 bits are refused.
    iCapacity = capacity < (1u << 30) ? capacity : 0;
    if (iCapacity != capacity)
        return false;
    pOutput = Memory::AllocateArray<float>(capacity, kMemoryTagNone, __FILE__, __LINE__);
    pReal = Memory::AllocateArray<float>(capacity, kMemoryTagNone, __FILE__, __LINE__);
    pImaginary = Memory::AllocateArray<float>(capacity, kMemoryTagNone, __FILE__, __LINE__);
    if (pOutput && pReal && pImaginary)
        return true;
    FreeArrays();
    return false;
}

bool FFTransform::ComputeSpectrum(FFTSampleIter& iterator, int32 mode)
{
    if (!pOutput || !pReal || !pImaginary)
        return false;
    const bool stereo = (iterator.iFlags & FFTSampleIter::kFlagStereo) != 0;
    uint32 n = 0;
    if (iterator.pData && iterator.iBytesPerSample)
        n = (iterator.iSize / iterator.iBytesPerSample) >> (stereo ? 1 : 0);
    // Other lengths would send the butterflies past the arrays.
    if (n > iCapacity || (n & (n - 1)) != 0)
        return false;
    iSampleCount = n;
    if (n == 0)
        return true;
    // The base-2 logarithm, as n is a power of two: 1024 gives 10 stages.
    const uint32 stages = uint32(std::countr_zero(n));

    const bool raw = mode == kModeRawSpectrum;
    const uint32 stride = iterator.iBytesPerSample << (stereo ? 1 : 0);
    // The caller's iterator is left n strides further on.
    for (uint32 i = 0; i < n; ++i, iterator.iPosition += stride)
    {
        pReal[i] = float(iterator.GetSample());
        // Raw mode later overwrites only the first n/2 entries, so the upper half keeps these
        // input samples.
        if (raw)
            pOutput[i] = pReal[i];
        pImaginary[i] = 0.0f;
    }
    Transform(pReal, pImaginary, stages);

    // A real tone of amplitude A splits between bins i and n - i, A·n/2 in each, so 2/n restores
    // A. Bin 0 has no mirror, hence its 1/n below.
    const float scale = 2.0f / float(n);
    if (raw)
    {
        if (n >= 2)
            for (uint32 i = 0; i < n / 2; ++i)
                pOutput[i] = scale * pReal[i];
        return true;
    }
    pOutput[0] = EstimateMagnitude(pReal[0], pImaginary[0]) / float(n);
    if (n >= 4)
        for (uint32 i = 1; i < n / 2; ++i)
            pOutput[i] = scale * EstimateMagnitude(pReal[i], pImaginary[i]);
    return true;
}

// Butterflies whose twiddles come in bit-reversed order, then the bit-reversal permutation puts the
// bins in natural order.
void FFTransform::Transform(float* real, float* imaginary, uint32 stages)
{
    const TwiddleTables& tables = GetTwiddleTables();
    const uint32 n = 1u << stages;
    for (uint32 l = 1; l <= stages; ++l)
    {
        const uint32 half = n >> l;
        for (uint32 start = 0; start < n; start += 2 * half)
        {
            // j >> (stages - l) is the same for the whole block.
            float c, s;
            // For n = 8, l = 3, the block at 6 (110) reverses to 3 (011), or 135°.
            GetTwiddle(tables, ReverseBits(start >> (stages - l), stages), n, c, s);
            for (uint32 j = start; j < start + half; ++j)
            {
                const uint32 k = j + half;
                // Multiplies by c - i·s, the forward direction. Entry k is written before j
                // because both need the old value of j.
                const float tr = real[k] * c + imaginary[k] * s;
                const float ti = imaginary[k] * c - real[k] * s;
                real[k] = real[j] - tr;
                imaginary[k] = imaginary[j] - ti;
                real[j] += tr;
                imaginary[j] += ti;
            }
        }
    }
    for (uint32 i = 0; i < n; ++i)
    {
        const uint32 g = ReverseBits(i, stages);
        // Swaps each pair once; without the test the second visit would undo it.
        if (i < g)
        {
            std::swap(real[i], real[g]);
            std::swap(imaginary[i], imaginary[g]);
        }
    }
}
}
