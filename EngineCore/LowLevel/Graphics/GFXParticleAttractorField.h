#pragma once

#include "EngineCore/LowLevel/Foundation/Vector3.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleField.h"

namespace Quorin::EngineCore
{
// Pulls particles towards a point; only the point shape acts.
class GFXParticleAttractorField : public GFXParticleField
{
public:
    static constexpr uint8 kShapeTypePoint = 0;

    explicit GFXParticleAttractorField(uint8 shapeType) : GFXParticleField(kKindAttractor), iShapeType(shapeType) {}

    uint8 iShapeType;
    uint8 iPointCount = 1;
    Vector3 aLocalPoints[2];
    Vector3 aWorldPoints[2];
};
}
