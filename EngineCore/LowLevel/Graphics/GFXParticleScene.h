#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"

namespace Quorin::EngineCore
{
// What a particle step asks of the scene its emitter lives in: its ambient colour, its colliders and
// its terrain. The scene layer implements it; the collision queries may come from the updater thread.
class GFXParticleScene
{
public:
    // Packed R << 24 | G << 16 | B << 8 | A.
    [[nodiscard]] virtual uint32 GetParticleAmbientColor() const = 0;
    [[nodiscard]] virtual bool HasParticleColliders() const = 0;
    // The segment from `origin` along the unit `direction` for `length` against the enabled
    // colliders; on a hit, the surface normal.
    virtual bool ParticleRayHitsCollider(const Vector3& origin, const Vector3& direction, float length, Vector3& normal) = 0;
    [[nodiscard]] virtual bool HasParticleTerrain() const = 0;
    [[nodiscard]] virtual bool GetParticleTerrainHeightAndNormal(float x, float z, float& height, Vector3& normal) = 0;

protected:
    ~GFXParticleScene() = default;
};
}
