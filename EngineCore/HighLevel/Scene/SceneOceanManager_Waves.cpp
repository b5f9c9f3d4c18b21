/*
 * Simulates the ocean's surface as a sum of waves. CreateWaveData draws a random starting spectrum
 * shaped by the wind, and CreateNormalMapData adds the optional buffers for slopes and texels.
 * Each ComputeHeightField call then turns the spectrum to the current time, transforms it into
 * heights and, if the normal map's buffer exists, into a normal map with its smaller levels. The
 * busy flag marks the buffers as in use by a step, and FreeWaveData gives them all back.
 */
#include "EngineCore/HighLevel/Scene/SceneOceanManager.h"

#include "EngineCore/LowLevel/Foundation/IFFTransform.h"
#include "EngineCore/LowLevel/Foundation/Math.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include <cmath>
#include <cstdlib>

namespace Quorin::EngineCore
{
namespace
{
constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831853f;
constexpr float kGravity = 9.81f;

// Brings a phase within one turn of zero into -π to π by a single shift, which is enough after
// fmod by 2π: 4.0 becomes about -2.28. The fast sine and cosine are then given only that range.
float WrapPhase(float phase)
{
    if (phase > kPi)
        return phase - kTwoPi;
    if (phase < -kPi)
        return phase + kTwoPi;
    return phase;
}

// Centres the indices on zero: for n = 64, index 0 gives -32 times the scale, index 32 gives 0 and
// index 63 gives 31 times the scale.
float WaveNumber(int32 index, int32 n, float scale) { return scale * float(index - n / 2); }
}

// The polar method: draws points in a square until one falls inside the unit circle, then scales
// its u into a normally distributed number with mean 0 and variance 1. The second number the point
// could give is dropped. The draws come from std::rand, so the same seed and call order give the
// same sea.
float SceneOceanManager::GaussianRandom()
{
    constexpr float kUnit = 1.0f / 2147483648.0f;
    float u, v, s;
    do
    {
        u = float(std::rand()) * kUnit * 2.0f - 1.0f;
        v = float(std::rand()) * kUnit * 2.0f - 1.0f;
        s = u * u + v * v;
        // A draw at the very centre would divide by zero.
    } while (s >= 1.0f || s == 0.0f);
    return u * std::sqrt(-2.0f * std::log(s) / s);
}

// The wave energy for wave vector `k`, largest along the wind's axis and zero across it. Vectors
// shorter than 0.1 give 0, which also keeps the division by length to the fourth away from zero:
// with a tiling of 100 the step is about 0.063, so the direct neighbours of the centre are silent
// and the first waves on an axis start two steps out.
float SceneOceanManager::PhillipsSpectrum(const Vector2& k, const Vector2& wind, float power, float amplitude)
{
    const float length = std::sqrt(k.x * k.x + k.y * k.y);
    const float windLength = std::sqrt(wind.x * wind.x + wind.y * wind.y);
    // Without wind there is no direction to blow the waves along.
    if (length < 0.1f || windLength < 1e-6f)
        return 0.0f;
    const float largest = windLength * windLength / kGravity;
    // Negative for waves running with the wind. The power of 2 passed by CreateWaveData removes
    // the sign, so both directions get the same energy and the caller's square root stays real; a
    // fractional power would give NaN for half the vectors.
    const float alignment = -(k.x * wind.x + k.y * wind.y) / (length * windLength);
    const float kl = length * largest;
    return amplitude * std::pow(alignment, power) * std::exp(-1.0f / (kl * kl)) / (length * length * length * length);
}

bool SceneOceanManager::CreateWaveData()
{
    const int32 n = oSettings.iGridSize;
    const uint32 cells = uint32(n) * uint32(n);
    pHeightFFT = QUORIN_NEW(IFFTransform, kMemoryTagOcean);
    pInitialSpectrum = Memory::AllocateArray<float>(cells * 2, kMemoryTagOcean, __FILE__, __LINE__);
    pSpectrum = Memory::AllocateArray<float>(cells * 2, kMemoryTagOcean, __FILE__, __LINE__);
    pDispersion = Memory::AllocateArray<float>(cells, kMemoryTagOcean, __FILE__, __LINE__);
    // Set before the checks, because FreeWaveData passes it on as the size of whichever arrays
    // were allocated, also after a failure here.
    iWaveCells = cells;
    if (!pHeightFFT || !pHeightFFT->SetSize(n) || !pInitialSpectrum || !pSpectrum || !pDispersion)
        return false;
    const float scale = kTwoPi / oSettings.fWavesTiling;
    for (int32 i = 0; i < n; ++i)
        for (int32 j = 0; j < n; ++j)
        {
            const Vector2 k(WaveNumber(i, n, scale), WaveNumber(j, n, scale));
            // Half the energy goes to the real and half to the imaginary part, each with its own
            // random draw.
            const float w = std::sqrt(PhillipsSpectrum(k, oSettings.vWindDirection, 2.0f, 1.0f) * 0.5f);
            float* h0 = pInitialSpectrum + 2 * (i * n + j);
            h0[0] = w * GaussianRandom();
            h0[1] = w * GaussianRandom();
            // The angular frequency of a deep-water wave, √(g·|k|), so longer waves turn more
            // slowly. It depends only on `k` and is worked out once, not at each step.
            pDispersion[i * n + j] = std::sqrt(std::sqrt(k.x * k.x + k.y * k.y) * kGravity);
        }
    return true;
}

// Needs CreateWaveData first, since FreeWaveData sizes the slope spectra by its `iWaveCells`. A
// non-null `pNormalMapPixels` alone switches on the slope work in ComputeHeightField, so after a
// false return FreeWaveData has to run before the next step.
bool SceneOceanManager::CreateNormalMapData()
{
    const int32 n = oSettings.iGridSize;
    const uint32 cells = uint32(n) * uint32(n);
    // Room for the whole chain: N², N²/4, ... 1 texels of 4 bytes stay under 8 N² bytes.
    iNormalMapBytes = uint64(cells) * 8;
    pNormalMapPixels = Memory::AllocateArray<uint8>(uint32(iNormalMapBytes), kMemoryTagOcean, __FILE__, __LINE__);
    pSlopeXFFT = QUORIN_NEW(IFFTransform, kMemoryTagOcean);
    pSlopeZFFT = QUORIN_NEW(IFFTransform, kMemoryTagOcean);
    pSlopeXSpectrum = Memory::AllocateArray<float>(cells * 2, kMemoryTagOcean, __FILE__, __LINE__);
    pSlopeZSpectrum = Memory::AllocateArray<float>(cells * 2, kMemoryTagOcean, __FILE__, __LINE__);
    if (!pNormalMapPixels || !pSlopeXFFT || !pSlopeZFFT || !pSlopeXSpectrum || !pSlopeZSpectrum || !pSlopeXFFT->SetSize(n) ||
        !pSlopeZFFT->SetSize(n))
        return false;
    // The job never writes the fourth byte of a texel: it stays opaque.
    for (uint64 i = 0; i < iNormalMapBytes; ++i)
        pNormalMapPixels[i] = 0xFF;
    // The slope spectra are handed over only here. ComputeHeightField refills the same arrays and
    // calls Compute, so it relies on this binding.
    return pSlopeXFFT->SetSpectrum(pSlopeXSpectrum) && pSlopeZFFT->SetSpectrum(pSlopeZSpectrum);
}

// Must not run while the ocean is busy, as the step works on these buffers. The two sizes are
// reset last because the FreeArray calls still need them.
void SceneOceanManager::FreeWaveData()
{
    Memory::Delete(pHeightFFT, kMemoryTagOcean);
    Memory::Delete(pSlopeXFFT, kMemoryTagOcean);
    Memory::Delete(pSlopeZFFT, kMemoryTagOcean);
    pHeightFFT = pSlopeXFFT = pSlopeZFFT = nullptr;
    for (float** spectrum : {&pInitialSpectrum, &pSpectrum, &pSlopeXSpectrum, &pSlopeZSpectrum})
    {
        Memory::FreeArray(*spectrum, iWaveCells * 2, kMemoryTagOcean);
        *spectrum = nullptr;
    }
    Memory::FreeArray(pDispersion, iWaveCells, kMemoryTagOcean);
    Memory::FreeArray(pNormalMapPixels, uint32(iNormalMapBytes), kMemoryTagOcean);
    pDispersion = nullptr;
    pNormalMapPixels = nullptr;
    iNormalMapBytes = 0;
    iWaveCells = 0;
}

// The heights belong to the transform: each step rewrites them, and FreeWaveData ends the
// pointer's life.
const float* SceneOceanManager::GetHeightField() const { return pHeightFFT ? pHeightFFT->GetRealOutput() : nullptr; }

void SceneOceanManager::ComputeHeightField()
{
    const int32 n = oSettings.iGridSize;
    const float time = GetTime();
    if (!pHeightFFT)
    {
        // Without wave data the flag still has to be cleared, or the ocean would stay busy after a
        // step that did nothing.
        ClearBusy();
        return;
    }
    for (int32 i = 0; i < n; ++i)
        for (int32 j = 0; j < n; ++j)
        {
            const int32 cell = i * n + j;
            const float phase = WrapPhase(std::fmod(time * pDispersion[cell], kTwoPi));
            // The parabola stands in for the library's trigonometry: this runs N² times a step.
            const float sine = Math::FastSine(phase), cosine = Math::FastCosine(phase);
            const float* h0 = pInitialSpectrum + 2 * cell;
            // The partner cell is counted from the far corner, so it stays inside the grid: for n
            // = 64, cell (0, 0) pairs with (63, 63).
            const float* mirrored = pInitialSpectrum + 2 * ((n - 1 - i) * n + (n - 1 - j));
            float* h = pSpectrum + 2 * cell;
            // The starting value turned forward by the phase plus the partner's conjugate turned
            // backward, written out in real and imaginary parts. At time 0 this is just h0 plus
            // the conjugate of its partner.
            h[0] = (h0[0] + mirrored[0]) * cosine - (h0[1] + mirrored[1]) * sine;
            h[1] = (h0[0] - mirrored[0]) * sine + (h0[1] - mirrored[1]) * cosine;
        }
    pHeightFFT->SetSpectrum(pSpectrum);
    pHeightFFT->Compute();
    pHeightFFT->NormalizeOutput(0.0f);

    if (pNormalMapPixels)
    {
        // Slopes in grid units, not in the tiling's.
        const float scale = kTwoPi / float(n);
        for (int32 i = 0; i < n; ++i)
            for (int32 j = 0; j < n; ++j)
            {
                const int32 cell = i * n + j;
                // With the scale at 2π/n the numbers start at -π for an even grid, whatever the
                // waves' tiling.
                const float kx = WaveNumber(i, n, scale), kz = WaveNumber(j, n, scale);
                const float* h = pSpectrum + 2 * cell;
                pSlopeXSpectrum[2 * cell] = kx * h[0];
                pSlopeXSpectrum[2 * cell + 1] = -kx * h[1];
                pSlopeZSpectrum[2 * cell] = kz * h[0];
                pSlopeZSpectrum[2 * cell + 1] = -kz * h[1];
            }
        pSlopeXFFT->Compute();
        pSlopeZFFT->Compute();
        const float* sx = pSlopeXFFT->GetRealOutput();
        const float* sz = pSlopeZFFT->GetRealOutput();
        for (int32 cell = 0; cell < n * n; ++cell)
        {
            // Scales the vector (slope, slope, 1) to length 1, so its parts lie in -1 to 1 and the
            // bytes below in 1 to 255. Flat water has g = 1 and gives 128, 128, 255. The Z slope
            // goes into the first byte, the X slope into the second.
            const float g = 1.0f / std::sqrt(sx[cell] * sx[cell] + sz[cell] * sz[cell] + 1.0f);
            uint8* texel = pNormalMapPixels + 4 * cell;
            texel[0] = uint8(int32(sz[cell] * g * 127.0f + 128.0f));
            texel[1] = uint8(int32(sx[cell] * g * 127.0f + 128.0f));
            texel[2] = uint8(int32(g * 127.0f + 128.0f));
        }
        uint8* level = pNormalMapPixels;
        // Each level is shrunk from the one before and stored right behind it. For n = 4 the
        // levels start at bytes 0, 64 and 80 and end at 84, within the 128 allocated.
        for (uint32 side = uint32(n); side > 1; side /= 2)
        {
            uint8* next = level + uint64(side) * side * 4;
            ImageUtils::Resize(side, side, 4, level, side / 2, side / 2, next);
            level = next;
        }
    }
    // Has to stay the last step: once the flag is down, other code may read or free the buffers.
    ClearBusy();
}
}
