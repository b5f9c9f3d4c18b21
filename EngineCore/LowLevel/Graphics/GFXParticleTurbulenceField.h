#pragma once

#include "EngineCore/LowLevel/Foundation/Vector3.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleField.h"

namespace Quorin::EngineCore
{
// Shakes particles with the engine's turbulence noise around a position.
class GFXParticleTurbulenceField : public GFXParticleField
{
public:
    GFXParticleTurbulenceField() : GFXParticleField(kKindTurbulence) {}

    float fFrequency = 1.0f;
    Vector3 vLocalPosition;
    Vector3 vWorldPosition;
};
}
