#pragma once

#include "EngineCore/LowLevel/Graphics/GFXParticleScene.h"

namespace Quorin::EngineCore
{
class Scene;

// What the particles of a scene's emitters ask of it: its ambient colour and its colliders. Scenes
// have no terrain yet. Colliding systems step on the main thread.
class SceneParticleQueries : public GFXParticleScene
{
public:
    explicit SceneParticleQueries(Scene& scene) : rScene(scene) {}

    uint32 GetParticleAmbientColor() const override;
    bool HasParticleColliders() const override;
    bool ParticleRayHitsCollider(const Vector3& origin, const Vector3& direction, float length, Vector3& normal) override;
    bool HasParticleTerrain() const override { return false; }
    bool GetParticleTerrainHeightAndNormal(float, float, float&, Vector3&) override { return false; }

private:
    Scene& rScene;
};
}
