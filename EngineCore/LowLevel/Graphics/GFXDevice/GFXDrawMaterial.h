#pragma once

#include "EngineCore/LowLevel/Foundation/Waveform.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureObject.h"

namespace Quorin::EngineCore
{
class GFXMaterial;

// How an effect map's texture coordinates are made and animated.
struct GFXTexCoordModifier
{
    static constexpr uint8 kAnimOffsetU = 1;
    static constexpr uint8 kAnimOffsetV = 2;
    static constexpr uint8 kAnimScaleU = 4;
    static constexpr uint8 kAnimScaleV = 8;
    enum Mode : uint8
    {
        kModeNone,
        kModeSphereMap,
        kModeWorldXY,
        kModeWorldYZ,
        kModeWorldXZ,
        kModeScreen,
        kModeObjectXY,
        kModeObjectYZ,
        kModeObjectXZ
    };

    uint8 iMode = kModeNone;
    uint8 iAnimationFlags = 0;
    // U scale, V scale, U offset, V offset.
    Waveform aWaves[4];
};

// What a mesh draw reads of its material: the words, colours and textures the passes are built from.
// The renderer fills it from the material resource; the textures are the resources' device objects.
struct GFXDrawMaterial
{
    // Flag words.
    static constexpr uint32 kFlagMap0 = 0x1;
    static constexpr uint32 kFlagMap1 = 0x2;
    static constexpr uint32 kFlagNormalMap = 0x4;
    static constexpr uint32 kFlagSpecularMap = 0x8;
    static constexpr uint32 kFlagAdditive = 0x40;
    static constexpr uint32 kFlagTwoSided = 0x80;
    static constexpr uint32 kFlagMap0Modifier = 0x100;
    static constexpr uint32 kFlagMap1Modifier = 0x200;
    static constexpr uint32 kFlagFog = 0x400;
    static constexpr uint32 kFlagBakedLighting = 0x800;
    static constexpr uint32 kFlagDepthWrite = 0x20;
    static constexpr uint32 kFlagPerPixelLighting = 0x80000;
    static constexpr uint32 kFlagBlend = 0x40000000;
    static constexpr uint32 kFlags2OffscreenColor = 0x10;
    static constexpr uint32 kFlags2VertexColorAlpha = 0x20;
    static constexpr uint32 kFlags2OpacityThreshold = 0x80;
    static constexpr uint32 kFlags2DepthTest = 0x100;

    uint32 iFlags = kFlagDepthWrite;
    uint32 iFlags2 = kFlags2DepthTest;
    uint8 iCombineMode = 1;
    // Read through `GFXBakedLighting`.
    uint8 iBakedLightingMode = 0;
    uint8 iOpacity = 255;
    uint8 iOpacityThreshold = 0;
    uint8 iShininess = 0;
    // 0 repeat, 1 clamp, 2 mirrored repeat.
    uint8 iAddressing = 0;
    // 0 nearest, 1 bilinear, 2 trilinear, 3 nearest without mipmaps, 4 linear without mipmaps.
    uint8 iFiltering = 1;
    uint32 iEmissive = 0x000000FF;
    uint32 iAmbient = 0x000000FF;
    uint32 iDiffuse = 0xFFFFFFFF;
    uint32 iSpecular = 0x000000FF;
    uint32 iFresnel = 0;
    float fEffectIntensity = 1.0f;
    GFXTexCoordModifier aModifiers[2];
    // Effect map 0, effect map 1, normal map, specular map; null where the material has none.
    const GFXTextureObject* aMaps[4] = {};

    // What `material` draws as at `time` (seconds, for clips): its words, modes and colours as they are,
    // its modifiers without their rotation, and the device objects of the textures its maps show.
    [[nodiscard]] static GFXDrawMaterial From(const GFXMaterial& material, float time);

    // 0 the texture's own alpha, 1 alpha-tested, 2 mask, 3 ignored.
    [[nodiscard]] uint8 GetAlphaMode() const { return uint8((iFlags >> 28) & 3); }
};
}
