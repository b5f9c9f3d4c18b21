#pragma once

// What scripts have always been given for a float, by the two earlier roads: "%g" at 6 digits, then
// 7, 8 and 9 until the text reads back as the float; and the library's shortest round trip, with the
// printed form where a float's rounding interval is not the same on both sides. The number
// conversion tests and the sweep over every float compare `ScriptValues::ShortestNumber` with them.

#include "EngineCore/HighLevel/Scripting/ScriptValues.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace Quorin::EngineCore::Testing
{
inline float FloatFromBits(uint32_t bits)
{
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

inline uint64_t DoubleBits(double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

inline double PrintedReference(float value)
{
    if (std::isnan(value))
        return double(value);
    char text[32];
    for (int precision = 6; precision <= 9; ++precision)
    {
        std::snprintf(text, sizeof(text), "%.*g", precision, double(value));
        if (std::strtof(text, nullptr) == value)
            break;
    }
    return std::strtod(text, nullptr);
}

// The shortest text from `std::to_chars`, read back by `std::from_chars`; subnormals, and powers of
// two whose shortest text has more than 6 digits, printed.
inline double LibraryReference(float value)
{
    if (!std::isfinite(value))
        return double(value);
    char text[32];
    const char* end = std::to_chars(text, text + sizeof(text), value, std::chars_format::scientific).ptr;
    int digits = 0;
    for (const char* c = text; c < end && *c != 'e'; ++c)
        digits += *c >= '0' && *c <= '9';
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    if ((bits & 0x7F800000) == 0 || ((bits & 0x7FFFFF) == 0 && digits > 6))
        return PrintedReference(value);
    double number = 0.0;
    std::from_chars(text, end, number);
    return number;
}

// The float patterns in [first, last) whose number differs from `reference` (NaNs left out): their
// count, and the first few in `found`.
template <typename Reference>
uint64_t CountNumberMismatches(uint64_t first, uint64_t last, Reference reference, std::vector<uint32_t>& found)
{
    uint64_t count = 0;
    for (uint64_t bits = first; bits < last; ++bits)
    {
        const float value = FloatFromBits(uint32_t(bits));
        if (std::isnan(value) || DoubleBits(ScriptValues::ShortestNumber(value)) == DoubleBits(reference(value)))
            continue;
        ++count;
        if (found.size() < 8)
            found.push_back(uint32_t(bits));
    }
    return count;
}

template <typename Reference>
std::string DescribeNumberMismatches(const std::vector<uint32_t>& patterns, Reference reference)
{
    std::string text;
    for (const uint32_t bits : patterns)
    {
        char line[96];
        std::snprintf(line, sizeof(line), "%08x: %.17g against %.17g\n", bits, ScriptValues::ShortestNumber(FloatFromBits(bits)),
                      reference(FloatFromBits(bits)));
        text += line;
    }
    return text;
}
}
