#include "EngineCore/LowLevel/Foundation/IFFTransform.h"

#include "EngineCore/LowLevel/Foundation/Memory.h"

#include <algorithm>
#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
// The next value of a counter that counts in bit-reversed order below n.
uint32 NextReversed(uint32 reversed, uint32 n)
{
    uint32 bit = n >> 1;
    while (reversed & bit)
    {
        reversed ^= bit;
        bit >>= 1;
    }
    return reversed | bit;
}

// Inverse radix-2 butterflies over n entries in bit-reversed order, entry i starting at i·stride
// and `width` floats wide: a row is n entries one float wide, all columns at once are n rows
// n floats wide, which keeps the column pass on contiguous memory.
void Butterflies(float* re, float* im, uint32 n, uint32 stride, uint32 width)
{
    // e^(iπ/h), halved in angle after each stage.
    double c = -1.0, d = 0.0;
    for (uint32 h = 1; h < n; h *= 2)
    {
        double wr = 1.0, wi = 0.0;
        for (uint32 f = 0; f < h; ++f)
        {
            const float fr = float(wr), fi = float(wi);
            for (uint32 i = f; i < n; i += 2 * h)
            {
                float* ar = re + i * stride;
                float* ai = im + i * stride;
                float* br = re + (i + h) * stride;
                float* bi = im + (i + h) * stride;
                for (uint32 e = 0; e < width; ++e)
                {
                    const float tr = fr * br[e] - fi * bi[e];
                    const float ti = fr * bi[e] + fi * br[e];
                    br[e] = ar[e] - tr;
                    bi[e] = ai[e] - ti;
                    ar[e] += tr;
                    ai[e] += ti;
                }
            }
            const double previous = wr;
            wr = wr * c - wi * d;
            wi = previous * d + wi * c;
        }
        d = std::sqrt((1.0 - c) * 0.5);
        c = std::sqrt((1.0 + c) * 0.5);
    }
}
}

IFFTransform::~IFFTransform() { FreeArrays(); }

void IFFTransform::FreeArrays()
{
    const uint32 cells = iSize > 0 ? uint32(iSize) * uint32(iSize) : 0;
    Memory::FreeArray(pReal, cells, kMemoryTagNone);
    Memory::FreeArray(pImaginary, cells, kMemoryTagNone);
    pReal = pImaginary = nullptr;
    iSize = -1;
}

bool IFFTransform::SetSize(int32 n)
{
    if (n <= 0 || n > kMaxSize || (n & (n - 1)) != 0)
        return false;
    FreeArrays();
    const uint32 cells = uint32(n) * uint32(n);
    pReal = Memory::AllocateArray<float>(cells, kMemoryTagNone, __FILE__, __LINE__);
    pImaginary = Memory::AllocateArray<float>(cells, kMemoryTagNone, __FILE__, __LINE__);
    iSize = n;
    if (pReal && pImaginary)
        return true;
    FreeArrays();
    return false;
}

bool IFFTransform::SetSpectrum(const float* spectrum)
{
    if (!spectrum)
        return false;
    pSpectrum = spectrum;
    return true;
}

bool IFFTransform::Compute()
{
    if (!pReal || !pImaginary || !pSpectrum)
        return false;
    const uint32 n = uint32(iSize);

    // Rows and columns go to their bit-reversed places, so the butterflies leave natural order.
    const float* source = pSpectrum;
    for (uint32 r = 0, rr = 0; r < n; ++r, rr = NextReversed(rr, n))
        for (uint32 c = 0, cc = 0; c < n; ++c, cc = NextReversed(cc, n), source += 2)
        {
            pReal[rr * n + cc] = source[0];
            pImaginary[rr * n + cc] = source[1];
        }

    for (uint32 r = 0; r < n; ++r)
        Butterflies(pReal + r * n, pImaginary + r * n, n, 1, 1);
    Butterflies(pReal, pImaginary, n, n, n);

    // The spectrum holds its zero frequency at n/2; the alternating sign undoes that shift.
    for (uint32 r = 0; r < n; ++r)
        for (uint32 c = r & 1; c < n; c += 2)
            pReal[r * n + c] = -pReal[r * n + c];
    return true;
}

bool IFFTransform::NormalizeOutput(float range)
{
    if (!pReal || !pImaginary)
        return false;
    const uint32 cells = uint32(iSize) * uint32(iSize);
    if (range == 0.0f)
    {
        float largest = -1e7f, smallest = 1e7f;
        for (uint32 i = 0; i < cells; ++i)
        {
            largest = std::max(largest, pReal[i]);
            smallest = std::min(smallest, pReal[i]);
        }
        const float amplitude = std::max(std::fabs(largest), std::fabs(smallest));
        if (amplitude > fPeak)
            fPeak = amplitude;
        range = std::max(fPeak, amplitude) + 1e-6f;
    }
    for (uint32 i = 0; i < cells; ++i)
        pReal[i] = std::clamp((pReal[i] + range) / (2.0f * range), 0.0f, 1.0f);
    return true;
}
}
