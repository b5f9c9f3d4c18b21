#pragma once

#include "EngineCore/LowLevel/Foundation/Matrix44.h"

namespace Quorin::EngineCore
{
struct GFXTextureObject;

// One mesh draw's pass settings.
struct GFXPrimitiveSettings
{
    // Drawn as lines over what is there (not on OpenGL ES 1.x).
    bool bOverlay = false;
    bool bFrontFaceCulling = false;
    float fOpacity = 1.0f;
    float fDepthBiasBase = 0.0f;
    // Clamped to the device's line widths.
    float fLineWidth = 1.0f;
};

// A projector of the next draws, as the projector pass reads it.
struct GFXProjector
{
    // The world box it reaches (minimum x, y, z, maximum x, y, z), as float bits.
    uint32 aBlock[6] = {};
    // World to projector space, and its projection.
    Matrix44 mMatrix = {};
    Matrix44 mProjection = {};
    float fMinClipDistance = 0.0f;
    float fMaxClipDistance = 0.0f;
    // 0xRRGGBBAA; the alpha is the opacity.
    uint32 iColor = 0xFFFFFFFF;
    // How the pass blends the projection, and the kind of map it projects (0 a texture).
    uint8 iMode = 0;
    uint8 iMapKind = 0;
    uint32 iWord = 0;
    // What the pass projects: the word cannot hold its address on this platform.
    const GFXTextureObject* pTexture = nullptr;
};
}
