#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// What the steps of one mesh pass leave for each other, and the lighting-pass state around them.
struct GFXMeshPass
{
    // Per-draw values that `DrawPrimitives` stores.
    bool bOverlay = false;
    bool bFrontFaceCulling = false;
    float fOpacity = 1.0f;
    float fLineWidth = 1.0f;
    float fDepthBias = 0.0f;

    // Lighting-pass state.
    bool bAdditive = false;
    bool bPerPixelAllowed = true;

    // Draw-state results, cleared after every drawn pass.
    uint32 iDiffuse = 0;
    uint32 iSpecular = 0;
    uint32 iFresnel = 0;
    float fEffectiveOpacity = 0.0f;
    bool bBlendNeeded = false;
    bool bLayerAlpha = false;
    bool bNonUniformScale = false;
    bool bVertexColorStream = false;
    bool bAlphaTest = false;
    // The pass streams the device's skinning buffer, written for it on the processor.
    bool bSkinnedOnCPU = false;
    bool bSkinnedNormals = false;
};
}
