#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// The layout of a vertex format the device writes itself: the stride and the byte offset of each
// component, -1 for one the format lacks. Positions and normals are three floats, texture
// coordinates two, the colour (or the skinning's further component) four bytes.
struct GFXVertexFormat
{
    uint8 iFormat;
    uint8 iStride;
    int8 iPosition;
    int8 iNormal;
    int8 iTexCoord0;
    int8 iTexCoord1;
    int8 iColor;

    // Null for a format the device does not write.
    [[nodiscard]] static const GFXVertexFormat* Find(uint8 format);
};
}
