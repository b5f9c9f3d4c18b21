#pragma once

#include <cstddef>
#include <cstdint>

namespace Quorin
{
using uint8 = std::uint8_t;
using uint16 = std::uint16_t;
using uint32 = std::uint32_t;
using uint64 = std::uint64_t;
using int8 = std::int8_t;
using int16 = std::int16_t;
using int32 = std::int32_t;
using int64 = std::int64_t;

// Positions and indices report "not found" with every bit set.
inline constexpr uint32 kNotFound = 0xFFFFFFFFu;
}
