#pragma once

#include "EngineCore/LowLevel/Graphics/GFXParticleScene.h"

namespace Quorin::EngineCore
{
class Scene;

// What the particles of a scene's emitters ask of it: its ambient colour, its colliders and its
// terrain. Colliding systems step on the main thread.
class SceneParticleQueries : public GFXParticleScene
{
public:
    explicit SceneParticleQueries(Scene& scene) : rScene(scene) {}

    [[nodiscard]] uint32 GetParticleAmbientColor() const override;
    [[nodiscard]] bool HasParticleColliders() const override;
    bool ParticleRayHitsCollider(const Vector3& origin, const Vector3& direction, float length, Vector3& normal) override;
    [[nodiscard]] bool HasParticleTerrain() const override;
    [[nodiscard]] bool GetParticleTerrainHeightAndNormal(float x, float z, float& height, Vector3& normal) override;

private:
    Scene& rScene;
};
}
