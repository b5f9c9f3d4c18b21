#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"
#include "EngineCore/LowLevel/Foundation/Vector2.h"

#include <string>
#include <vector>

namespace Quorin::EngineCore
{
class GFXMeshSubset;
}

namespace Quorin::Tools
{
// What a subset holds beyond positions, normals and one texture-coordinate set, and the ways it is
// drawn: vertex colours, the second and third coordinate sets, the primitive kinds and levels of
// detail. Each gives `error` a reason when it refuses, and leaves the subset as it was.
class MeshExtras
{
public:
    // Every vertex coloured, the colours (0xRRGGBBAA) taken in turn and again from the first when
    // there are fewer than vertices. The vertices move to the layout that adds colours.
    static bool SetColors(EngineCore::GFXMeshSubset& subset, const std::vector<uint32>& colors, std::string& error);
    // Coordinate set `set` (1 or 2) made from the first: set 0 x `scale` + `offset`. Set 2 needs set 1,
    // and the only layouts holding it also hold colours: those start white.
    static bool SetTexCoordSet(EngineCore::GFXMeshSubset& subset, uint32 set, const EngineCore::Vector2& scale, const EngineCore::Vector2& offset,
                               std::string& error);
    // The triangle list drawn as `kind` (a GFXMeshSubset primitive type): a strip joins its triangles
    // with repeated indices; a fan and a line strip (its outline) need triangles that already turn
    // about their common first corner, each starting where the last ended; lines are every edge of
    // every triangle.
    static bool SetPrimitive(EngineCore::GFXMeshSubset& subset, uint32 kind, std::string& error);
    // A level of detail drawn below `threshold`: these indices, in the subset's primitive kind.
    static bool AddLOD(EngineCore::GFXMeshSubset& subset, float threshold, const std::vector<uint32>& indices, std::string& error);
};
}
