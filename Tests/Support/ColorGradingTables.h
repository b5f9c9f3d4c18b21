#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"
#include "Tools/Texture/TextureFileWriter.h"
#include "Tools/Texture/TextureImage.h"

#include <array>
#include <cstddef>
#include <vector>

namespace Quorin::EngineCore::Testing
{
// Colour-grading look-up tables: cubes of `kTableSide` texels a side whose texel (r, g, b) holds what
// the colour (r, g, b) / (side - 1) becomes. Red runs along x, green up the rows, blue through the
// slices, the first slice at the bottom of a frame strip.
constexpr uint32 kTableSide = 16;
constexpr uint32 kTableStep = 255 / (kTableSide - 1);
using TableEntry = std::array<uint8, 3>;
using TableFunction = TableEntry (*)(uint32 red, uint32 green, uint32 blue);

inline TableEntry InvertingEntry(uint32 red, uint32 green, uint32 blue)
{
    return {uint8(255 - red * kTableStep), uint8(255 - green * kTableStep), uint8(255 - blue * kTableStep)};
}
inline TableEntry SwappingEntry(uint32 red, uint32 green, uint32 blue) { return {uint8(blue * kTableStep), uint8(green * kTableStep), uint8(red * kTableStep)}; }

// The table as a vertical strip of its slices.
inline Tools::TextureImage TableStrip(TableFunction entry)
{
    Tools::TextureImage image(kTableSide, kTableSide * kTableSide);
    for (uint32 blue = 0; blue < kTableSide; ++blue)
        for (uint32 green = 0; green < kTableSide; ++green)
            for (uint32 red = 0; red < kTableSide; ++red)
            {
                const TableEntry value = entry(red, green, blue);
                uint8* texel = image.At(red, blue * kTableSide + green);
                texel[0] = value[0];
                texel[1] = value[1];
                texel[2] = value[2];
                texel[3] = 255;
            }
    return image;
}

// R,G,B bytes of the whole volume, slice after slice, as texture creation takes them.
inline std::vector<uint8> TableVolume(TableFunction entry)
{
    const Tools::TextureImage strip = TableStrip(entry);
    std::vector<uint8> bytes;
    for (size_t i = 0; i < strip.aPixels.size(); i += 4)
        bytes.insert(bytes.end(), strip.aPixels.begin() + std::ptrdiff_t(i), strip.aPixels.begin() + std::ptrdiff_t(i + 3));
    return bytes;
}

// A 24-bit TGA frame strip of the table, tagged with its frame count.
inline std::vector<uint8> TableStripFile(TableFunction entry)
{
    std::vector<uint8> bytes;
    Tools::TextureFileWriter::WriteTGA(TableStrip(entry), 24, false, false, kTableSide, bytes);
    return bytes;
}

// What the table makes of one channel byte read linearly between its texel centres: the two entries
// around byte * (side - 1) / 255, mixed.
inline float LinearLookup(TableFunction entry, const std::array<uint8, 3>& colour, uint32 channel)
{
    float position[3], result = 0.0f;
    uint32 low[3];
    for (uint32 k = 0; k < 3; ++k)
    {
        position[k] = float(colour[k]) * float(kTableSide - 1) / 255.0f;
        low[k] = position[k] >= float(kTableSide - 1) ? kTableSide - 2 : uint32(position[k]);
        position[k] -= float(low[k]);
    }
    for (uint32 corner = 0; corner < 8; ++corner)
    {
        float weight = 1.0f;
        uint32 index[3];
        for (uint32 k = 0; k < 3; ++k)
        {
            const bool high = (corner >> k) & 1;
            index[k] = low[k] + (high ? 1 : 0);
            weight *= high ? position[k] : 1.0f - position[k];
        }
        result += weight * float(entry(index[0], index[1], index[2])[channel]);
    }
    return result;
}

// The entry of the texel nearest to the colour, as nearest sampling at the texel centres finds it.
inline uint8 NearestLookup(TableFunction entry, const std::array<uint8, 3>& colour, uint32 channel)
{
    uint32 index[3];
    for (uint32 k = 0; k < 3; ++k)
        index[k] = (uint32(colour[k]) * (kTableSide - 1) + 127) / 255;
    return entry(index[0], index[1], index[2])[channel];
}
}
