#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"

#include <cstddef>
#include <cstring>

namespace Quorin::EngineCore
{
// Whether the `Size` bytes at `a` and `b` are the same: 16-byte lanes (the last overlapping) and one
// branch, for blocks that mostly match, where memcmp is a call that runs to the end.
template <size_t Size>
[[nodiscard]] inline bool SameBytes(const void* a, const void* b)
{
    static_assert(Size >= 16, "a lane a block at least");
#if QUORIN_MATH_SSE
    const auto* x = static_cast<const uint8*>(a);
    const auto* y = static_cast<const uint8*>(b);
    const auto lane = [&](size_t at)
    { return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + at)), _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + at))); };
    __m128i difference = lane(Size - 16);
    for (size_t at = 0; at + 16 < Size; at += 16)
        difference = _mm_or_si128(difference, lane(at));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(difference, _mm_setzero_si128())) == 0xFFFF;
#else
    return std::memcmp(a, b, Size) == 0;
#endif
}
}
