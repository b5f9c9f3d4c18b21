#pragma once

#include "EngineCore/LowLevel/Graphics/GFXTextureObject.h"

namespace Quorin::EngineCore
{
// What the renderer changes of a material for one mesh subset. Colours are packed with their factor
// (0..255) in the low byte; float overrides are a value and a factor.
struct GFXMaterialOverrides
{
    // Map override kinds; the device has resolved the resource to its texture for the draw.
    enum Kind : uint8
    {
        kKindNone,
        kKindTexture,
        kKindTextureClip,
        kKindRenderMap,
        kKindMovie,
        kKindPixelMap
    };
    struct Map
    {
        const GFXTextureObject* pTexture = nullptr;
        uint8 iKind = kKindNone;
    };

    uint32 iEmissive = 0;
    uint32 iAmbient = 0;
    uint32 iDiffuse = 0;
    uint32 iSpecular = 0;
    uint32 iFresnel = 0;
    float fFresnelFactor = 0.0f;
    float aShininess[2] = {};
    // Effect map 0, effect map 1, normal map, specular map.
    Map aMaps[4];
    float aEffectIntensity[2] = {};
    float aOpacity[2] = {};
    float aOpacityThreshold[2] = {};
    float aNormalMapFade[2] = {};
    // Effect maps 0 and 1: offset (u, v), scale (u, v), rotation (centre u, centre v, angle).
    float aOffsets[2][2] = {};
    float aScales[2][2] = {{1.0f, 1.0f}, {1.0f, 1.0f}};
    float aRotations[2][3] = {};
};
}
