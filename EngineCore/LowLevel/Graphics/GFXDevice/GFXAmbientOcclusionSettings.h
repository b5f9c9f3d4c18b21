#pragma once

#include "EngineCore/LowLevel/Foundation/Matrix44.h"

namespace Quorin::EngineCore
{
class GFXTexture;

// The ambient-occlusion pass's inputs: the packed linear depth and the eye-space normals of the view
// (both read nearest), the camera's far distance and projection, and how the occlusion is weighed.
struct GFXAmbientOcclusionSettings
{
    // What a fully occluded pixel turns into (0xRRGGBBAA; the alpha is not read).
    uint32 iColor = 0x000000FF;
    uint32 iBlendMode = 0;
    float fOpacity = 1.0f;
    // Reach of the samples around a pixel, in eye units.
    float fRadius = 1.0f;
    float fIntensity = 1.0f;
    // How far behind the stored depth a sample must lie to count.
    float fDepthBias = 0.0f;
    // Eye distances over which the occlusion fades out.
    float fFadeStart = 0.0f;
    float fFadeEnd = 0.0f;
    // 8, 16, 24 or 32 kernel samples.
    uint32 iSampleCount = 16;
    const GFXTexture* pPackedDepth = nullptr;
    const GFXTexture* pNormals = nullptr;
    float fFar = 1.0f;
    Matrix44 mProjection;
};
}
