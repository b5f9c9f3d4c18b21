#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "Tools/Terrain/TerrainDescription.h"

namespace Quorin::EngineCore
{
class File;
}

namespace Quorin::Tools
{
// Writes a terrain's data stream, the content of a scene file's terrain section. Heights are kept to
// hundredths; normals come from the height field around each vertex, so neighbouring chunks agree on
// their shared border. Streams from version 12 carry the chunk tree the engine would build.
class TerrainWriter
{
public:
    static void Write(const TerrainDescription& terrain, EngineCore::File& file);
    // Why the description cannot be written, or null: a grid of fewer than 2 or more than 253
    // vertices, a spacing that is not a whole number of units (or above 255), no chunk or more than
    // a stream counts, a grid the engine's chunk tree does not cover or whose tree a stream cannot
    // count, or a modifier's mask whose bytes do not fill its side squared.
    static const char* GetFault(const TerrainDescription& terrain);
    static bool WriteToContent(const TerrainDescription& terrain, EngineCore::Array<uint8>& content);
};
}
