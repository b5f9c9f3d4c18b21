#pragma once

#include "EngineCore/LowLevel/Foundation/Vector3.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleField.h"

namespace Quorin::EngineCore
{
// Swirls particles about an axis, pulling them in and along it; each pull fades with the squared
// distance by its damping.
class GFXParticleVortexField : public GFXParticleField
{
public:
    GFXParticleVortexField() : GFXParticleField(kKindVortex) {}

    float fRadialPull = 1.0f;
    float fRadialPullDamping = 0.05f;
    float fAxialDrop = 1.0f;
    float fAxialDropDamping = 0.05f;
    float fOrbitalSpeed = 1.0f;
    float fOrbitalSpeedDamping = 0.05f;
    Vector3 vLocalPosition;
    Vector3 vLocalAxis = Vector3(0.0f, 1.0f, 0.0f);
    Vector3 vWorldPosition;
    Vector3 vWorldAxis = Vector3(0.0f, 1.0f, 0.0f);
};
}
