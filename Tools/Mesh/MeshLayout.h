#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class GFXVertexBuffer;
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
};
}
