#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class GFXTexture;

// The wide full-screen passes. Blend modes are those of `SetPostProcessBlendMode`; `bLinear` samples
// the input linearly, else nearest.

// The input's luminance times a colour.
struct GFXMonochromeSettings
{
    const GFXTexture* pTexture = nullptr;
    uint32 iBlendMode = 0;
    float fOpacity = 1.0f;
    float fRed = 1.0f;
    float fGreen = 1.0f;
    float fBlue = 1.0f;
    bool bLinear = true;
};

// Seven taps along one axis, `fDistance` texels apart, kept off the depth edges of a packed depth
// texture by the edge test's scale and range.
struct GFXWeightedBlurSettings
{
    const GFXTexture* pTexture = nullptr;
    uint32 iBlendMode = 0;
    float fOpacity = 1.0f;
    float fDistance = 1.0f;
    // Null: the plain blur.
    const GFXTexture* pDepth = nullptr;
    float fDepthScale = 0.0f;
    float fDepthRange = 0.0f;
};

// The input sampled where the map's red and green bytes move it (127 none), by `fIntensity`; the map
// spans `scale` from `offset` and is clamped on an axis whose wrap is 1, repeated otherwise.
struct GFXDistortionMapSettings
{
    const GFXTexture* pTexture = nullptr;
    uint32 iBlendMode = 0;
    float fOpacity = 1.0f;
    float fIntensity = 0.0f;
    const GFXTexture* pMap = nullptr;
    float fOffsetU = 0.0f;
    float fOffsetV = 0.0f;
    float fScaleU = 1.0f;
    float fScaleV = 1.0f;
    int32 iWrapU = 0;
    int32 iWrapV = 0;
};

// The input mapped through one or two 3D look-up tables (colour cubes) and laid over the target by
// the intensity: table A fades in and table B out by `fFade`, or both are mixed by it. Filter modes 0
// and 3 read the tables nearest, the others linearly. Both in 0..1.
struct GFXColorGradingSettings
{
    const GFXTexture* pTexture = nullptr;
    float fIntensity = 1.0f;
    const GFXTexture* pGradingA = nullptr;
    const GFXTexture* pGradingB = nullptr;
    float fFade = 1.0f;
    uint32 iFilterMode = 1;
};

// Depth of field: the blurred frame shown away from the focus distance (`fFocus` and `fRange` are
// fractions of the depth range, clamped to 0..1), by the eye distance the depth texture gives.
struct GFXDepthBlurSettings
{
    const GFXTexture* pBlurred = nullptr;
    uint32 iBlendMode = 0;
    float fOpacity = 1.0f;
    const GFXTexture* pDepth = nullptr;
    float fNearDistance = 0.0f;
    float fFarDistance = 0.0f;
    float fFocus = 0.0f;
    float fRange = 0.0f;
};

// Outlines of 0xRRGGBBAA `iColor` where the depth jumps by more than `fThreshold` (at least 0.005),
// `fWidth` texels wide (at least one), fading out between the two eye distances.
struct GFXDepthOutlineSettings
{
    uint32 iColor = 0x000000FF;
    uint32 iBlendMode = 0;
    float fOpacity = 1.0f;
    float fThreshold = 0.005f;
    float fWidth = 1.0f;
    float fFadeStart = 0.0f;
    float fFadeEnd = 0.0f;
    const GFXTexture* pDepth = nullptr;
    float fNearDistance = 0.0f;
    float fFarDistance = 0.0f;
};
}
