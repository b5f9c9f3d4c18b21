#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"
#include "EngineCore/LowLevel/Foundation/Vector2.h"

namespace Quorin::EngineCore
{
class GFXTexture;

// What the ocean surface is drawn with. A depth texture fades the water by the scene depth behind it;
// with `bFramebufferRefraction` the refraction is the scene colour seen through it.
struct GFXOceanSettings
{
    const GFXTexture* pDepthTexture = nullptr;
    float fDepthAttenuation = 1.0f;
    float fNearDistance = 1.0f;
    float fFarDistance = 100.0f;
    bool bFramebufferRefraction = false;
    uint32 iUnderwaterFogColor = 0x000000FF;
    float fUnderwaterFogDensity = 0.0f;
    uint32 iSurfaceColor = 0xFFFFFFFF;
    const GFXTexture* pReflection = nullptr;
    const GFXTexture* pRefraction = nullptr;
    const GFXTexture* pNormalMap = nullptr;
    Vector2 oNormalMapOffset = {};
    float fNormalMapTiling = 1.0f;
    const GFXTexture* pFoamMap = nullptr;
    Vector2 oFoamMapOffset = {};
    float fFoamMapTiling = 1.0f;
    float fWavesAmplitude = 0.0f;
    float fReflectionNoiseScale = 0.0f;
    float fRefractionNoiseScale = 0.0f;
    float fFresnelPower = 1.0f;
    float fFresnelBias = 0.0f;
    float fSurfaceColorMaxDistance = 1.0f;
    bool bWireframe = false;
};
}
