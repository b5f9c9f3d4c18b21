#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class GFXTexture;
class Vector3;

// How one particle system's quads are drawn: blending, space, orientation, stretch, soft fade and
// texture atlas animation.
struct GFXParticleSettings
{
    const GFXTexture* pTexture = nullptr;
    bool bDepthTest = true;
    bool bAdditive = false;
    bool bLocalSpace = false;
    float fOpacity = 1.0f;
    // Quads turn about `pAxis` instead of facing the camera.
    bool bFixedAxis = false;
    const Vector3* pAxis = nullptr;
    bool bRotation = false;
    bool bVelocityAligned = false;
    bool bStretch = false;
    float fMaxStretch = 1.0f;
    float fFadeDistance = 0.0f;
    uint8 iAtlasColumns = 1;
    uint8 iAtlasRows = 1;
    float fAnimationRate = 0.0f;
    bool bAnimationInSeconds = false;
    float fAspect = 1.0f;
};
}
