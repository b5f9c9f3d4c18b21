/*
 * Hands out fixed lists of program keys: special programs by small ids, generic ones by whole
 * hexadecimal keys. Each function builds its list on the first call, in a local static, and
 * returns a reference to that same vector from then on, so callers can keep the reference. Nothing
 * here follows the engine's tables, so a source added or removed there needs the same edit by
 * hand.
 */
#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

#include <utility>
#include <vector>

namespace Quorin::EngineCore::Testing
{
// The program keys that carry a hand-written source, written out independently of the engine's tables,
// each special fragment id with the special vertex program that it is drawn with (0xFF: none in the
// catalogue).
inline const std::vector<uint32>& SpecialVertexIdsWithSources()
{
    // Ascending but with gaps (3 and 4, 26 to 51, 54 to 57), so a position is not an id: element 3
    // is id 5.
    static const std::vector<uint32> ids = {0,  1,  2,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                                            18, 19, 20, 21, 22, 23, 24, 25, 52, 53, 58, 59, 60, 61, 62};
    return ids;
}

inline const std::vector<std::pair<uint32, uint32>>& SpecialFragmentIdsWithPartners()
{
    // Each pair is fragment id, then vertex id. The order goes by group and not by number, so a
    // binary search won't work, but no fragment id comes twice. Test for 0xFF, which id 38 has,
    // before using the second value as a program.
    static const std::vector<std::pair<uint32, uint32>> ids = {
        {0, 58},  {1, 58},  {2, 58},  {3, 1},   {6, 58},  {7, 58},  {8, 58},  {10, 58}, {11, 58}, {12, 8},  {37, 58}, {38, 0xFF},
        {40, 7},  {41, 52}, {42, 52}, {43, 9},  {44, 0},  {45, 6},  {55, 7},  {60, 58}, {61, 53}, {65, 5},  {66, 58},
        {80, 8},  {93, 8},  {94, 8},  {95, 60}, {96, 61}, {97, 60}, {98, 0},  {99, 7},  {100, 7}, {101, 58}, {103, 8},
        // Ambient occlusion with 8, 16, 24 and 32 kernel samples.
        {35, 55}, {73, 55}, {74, 55}, {75, 55},
        // Shadow receivers: single-map ones with vertex program 10 (11 with the light term), cascaded ones
        // with the program of their map count.
        {13, 10}, {24, 11}, {81, 10}, {82, 11}, {47, 10}, {49, 11}, {83, 10}, {85, 11}, {48, 10}, {50, 11}, {84, 10}, {86, 11},
        {67, 10}, {68, 11}, {87, 10}, {88, 11}, {69, 10}, {71, 11}, {89, 10}, {91, 11}, {70, 10}, {72, 11}, {90, 10}, {92, 11},
        {15, 12}, {18, 14}, {21, 16}, {26, 13}, {29, 15}, {32, 17}};
    return ids;
}

inline const std::vector<uint32>& GenericVertexKeysWithSources()
{
    // These are whole keys and not masks: 0x4000080 is listed, yet 0x4000000 alone is not.
    static const std::vector<uint32> keys = {0, 1, 2, 3, 4, 0x8, 0x80, 0x1000000, 0x1000080, 0x1400000, 0x4000080, 0x5000000, 0x5000008, 0x5000080};
    return keys;
}

// Generic fragment keys as (high word, low word).
inline const std::vector<std::pair<uint32, uint32>>& GenericFragmentKeysWithSources()
{
    static const std::vector<std::pair<uint32, uint32>> keys = []
    {
        // Grouped so that each high word is written once: {0x10, {0x100, 0x101}} becomes the pairs
        // (0x10, 0x100) and (0x10, 0x101). Low words recur under several high words, 0x100 under
        // both 0 and 1, so only the pair identifies a key.
        const std::vector<std::pair<uint32, std::vector<uint32>>> sets = {
            {0,
             {0x100,      0x101,      0x102,      0x106,      0x107,      0x141,      0x146,      0x300,      0x301,      0x302,      0x303,
              0x341,      0x501,      0x701,      0x1100,     0x20100,    0x20101,    0x20102,    0x20106,    0x20107,    0x20141,    0x20146,
              0x20301,    0x20302,    0x20303,    0x20341,    0x100108,   0x100109,   0x100309,   0x200100,   0x200101,   0x200300,   0x200301,
              0x800301,   0x2000101,  0x10000107, 0x10020107, 0x1020030a, 0x40000101, 0x40000102, 0x40000300, 0x40000301, 0x40000302, 0x40000341,
              0x40000741, 0x40001101, 0x40020101, 0x40020102, 0x40020341, 0x40020741, 0x40100108, 0x40100109, 0x40100309}},
            {1,
             {0x100, 0x101, 0x302, 0x702, 0x8100, 0x8101, 0x20100, 0x20101, 0x20302, 0x28100, 0x28101, 0x2c100, 0x2c101, 0x2008100, 0x2028100,
              0x40000101, 0x40000301, 0x40000302, 0x40020101}},
            {2, {0x100, 0x101, 0x106, 0x8100, 0x8101, 0x20100, 0x20101, 0x28100, 0x28101, 0x2c100, 0x2c101, 0x48100}},
            {3, {0x100, 0x101, 0x8100, 0x8101, 0x20100, 0x20101, 0x28100, 0x28101, 0x2c100, 0x2c101}},
            {8, {0x100, 0x101, 0x20100, 0x20101, 0x2000100}},
            {0x10, {0x100, 0x101}},
            {0x808, {0x100, 0x101, 0x20100, 0x20101}},
            {0x8080, {0x100, 0x101, 0x200100, 0x200101}},
            {0x8081,
             {0x101, 0x301, 0x302, 0x702, 0x20101, 0x20301, 0x20302, 0x20702, 0x40000101, 0x40000301, 0x40000302, 0x40020101, 0x40020301,
              0x40020302}}};
        // Flattened in the written order; the grouped form is dropped when the lambda returns.
        std::vector<std::pair<uint32, uint32>> all;
        for (const auto& [high, lows] : sets)
            for (const uint32 low : lows)
                all.emplace_back(high, low);
        return all;
    }();
    return keys;
}
}
