#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class FFTSampleIter;

// Spectrum of a block of recorded samples, for the microphone's spectrum feature.
class FFTransform
{
public:
    static constexpr int32 kModeRawSpectrum = 1;

    FFTransform();
    ~FFTransform();
    FFTransform(const FFTransform&) = delete;
    FFTransform& operator=(const FFTransform&) = delete;

    // `userValue` is kept for the caller. False when an array could not be allocated.
    bool SetSize(uint32 userValue, uint32 capacity);

    // Reads the block's samples from the iterator's position. Mode 1: the first N/2 outputs are
    // twice the real parts over N and the rest keep the raw samples; other modes: twice the
    // magnitudes over N (the first bin once). False without arrays, for a block larger than the
    // capacity, or for a sample count that is not a power of two (0 does nothing and succeeds).
    bool ComputeSpectrum(FFTSampleIter& iterator, int32 mode);

    // Xₖ = Σ xₙ·e^(−2πi·k·n/N) in place over N = 2^stages values, twiddles read from the shared
    // quarter-turn tables.
    static void Transform(float* real, float* imaginary, uint32 stages);
    // The low `bits` bits of `value` in reverse order.
    static uint32 ReverseBits(uint32 value, uint32 bits);

    [[nodiscard]] uint32 GetUserValue() const { return iUserValue; }
    [[nodiscard]] uint32 GetSampleCount() const { return iSampleCount; }
    [[nodiscard]] uint32 GetCapacity() const { return iCapacity; }
    [[nodiscard]] const float* GetOutput() const { return pOutput; }

private:
    void FreeArrays();

    uint32 iUserValue = 0;
    uint32 iSampleCount = 0;
    uint32 iCapacity = 0;
    float* pOutput = nullptr;
    float* pReal = nullptr;
    float* pImaginary = nullptr;
};
}
