#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"

namespace Quorin::EngineCore
{
class GFXMesh;
}

namespace Quorin::Tools
{
// Generated shapes, each added to a mesh as one welded, cache-ordered subset of format 1 centred on
// the origin.
class MeshShapes
{
public:
    static bool AddBox(EngineCore::GFXMesh& mesh, const EngineCore::Vector3& size);
    // `segments` around the equator (at least 3), half as many rings from pole to pole.
    static bool AddSphere(EngineCore::GFXMesh& mesh, float radius, uint32 segments);
    // In the xz plane, facing +y, `divisions` quads along each side.
    static bool AddPlane(EngineCore::GFXMesh& mesh, float width, float depth, uint32 divisions);
    // In the xz plane, facing +y: the centre, then `segments` (at least 3) rim vertices, each triangle
    // (centre, rim i, rim i + 1) in turn and left in that order, so that it can be drawn as a fan.
    static bool AddDisc(EngineCore::GFXMesh& mesh, float radius, uint32 segments);
};
}
