/*
 * Finds the byte layout of a vertex format in a constant table; the returned pointer is into that
 * table, so callers never free it.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXVertexFormat.h"

namespace Quorin::EngineCore
{
namespace
{
// format, stride, position, normal, first and second texture coordinates, colour.
constexpr GFXVertexFormat kVertexFormats[] = {
    {5, 16, 0, -1, -1, -1, 12},  {19, 16, 4, -1, -1, -1, 0}, {6, 24, 0, -1, 16, -1, 12}, {16, 24, 12, -1, 0, -1, 8},
    {20, 20, 0, -1, 12, -1, -1}, {21, 20, 8, -1, 0, -1, -1}, {8, 44, 0, 12, 28, 36, 24}, {18, 36, 0, 12, 28, -1, 24},
};
}

const GFXVertexFormat* GFXVertexFormat::Find(uint8 format)
{
    // The codes are sparse and unordered, so they cannot index the table: 19 matches the second
    // entry, stride 16.
    for (const GFXVertexFormat& entry : kVertexFormats)
        if (entry.iFormat == format)
            return &entry;
    return nullptr;
}
}
