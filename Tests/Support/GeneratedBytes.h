#pragma once

// Generated inputs for tests and benchmarks: a seed gives the same bytes everywhere.

#include <cstdint>
#include <random>
#include <vector>

namespace Quorin::EngineCore::Testing
{
inline std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed)
{
    std::mt19937 generator(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes)
        byte = uint8_t(generator());
    return bytes;
}

// Words from a small vocabulary with some noise: compresses the way game data does.
inline std::vector<uint8_t> TextLikeBytes(size_t count, uint32_t seed)
{
    static const char* const kWords[] = {"scene ", "object ", "mesh ", "texture ", "<Node name=\"", "\"/>\n", "0.5 ", "1024 "};
    std::mt19937 generator(seed);
    std::vector<uint8_t> bytes;
    bytes.reserve(count);
    while (bytes.size() < count)
    {
        if (generator() % 8 == 0)
            bytes.push_back(uint8_t(generator()));
        for (const char* pWord = kWords[generator() % 8]; *pWord && bytes.size() < count; ++pWord)
            bytes.push_back(uint8_t(*pWord));
    }
    return bytes;
}
}
