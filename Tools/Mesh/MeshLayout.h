#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <string>

namespace Quorin::EngineCore
{
class GFXMeshSubset;
}

namespace Quorin::Tools
{
// Vertices moved from one vertex layout to another.
class MeshLayout
{
public:
    // A buffer of `format` holding `source`'s vertices, components carried over where both have them;
    // colours `source` lacks are opaque white, which leaves the material's as it is. Null when it
    // cannot be made.
    static EngineCore::GFXVertexBuffer* CopyInFormat(EngineCore::GFXVertexBuffer& source, uint8 format);

    static uint32 ComponentBit(EngineCore::GFXVertexBuffer::Component component) { return 1u << component; }
    // The components layout `format` holds among positions, normals, the three coordinate sets,
    // colours, weights and joints, a bit each.
    static uint32 GetComponents(uint8 format);
    // The layout holding exactly `components` with the position first (or none), as a mesh file
    // keeps them; 0 when none does.
    static uint8 FindFormat(uint32 components);
    // The subset's vertices moved to the layout holding exactly `components` (what they lack starts
    // zero, colours white); false, with `error` saying why, when no layout holds them, the subset is
    // skinned or its vertices cannot be copied.
    static bool SetComponents(EngineCore::GFXMeshSubset& subset, uint32 components, std::string& error);
};
}
