#pragma once

#include <string>

namespace Quorin::EngineCore
{
class GFXMesh;
}

namespace Quorin::Tools
{
// Reads Wavefront OBJ text into mesh subsets: "v", "vt", "vn" and "f" (polygons as fans, indices from
// 1 or negative from the end, "v", "v/vt", "v//vn" and "v/vt/vn" corners); each "usemtl" starts a
// subset. Faces without normals get face normals; every subset is welded and ordered for the cache.
// "vw INDEX JOINT WEIGHT [JOINT WEIGHT]..." gives the vertex of a "v" line (numbered as faces number
// them) up to four skeleton joints by name with their weights: a subset whose corners all have weights
// is skinned.
class MeshObjReader
{
public:
    // False, with `error` naming the line, for a malformed line or an index outside its list.
    static bool Read(const std::string& text, EngineCore::GFXMesh& mesh, std::string& error);
};
}
