/*
 * Answers the particle system's questions by passing them to the scene's ambient colour, dynamics
 * manager and terrain; without a manager or terrain the matching query returns false.
 */
#include "EngineCore/HighLevel/Scene/SceneParticleQueries.h"

#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"

namespace Quorin::EngineCore
{
uint32 SceneParticleQueries::GetParticleAmbientColor() const { return rScene.GetAmbientColor(); }

bool SceneParticleQueries::HasParticleColliders() const { return rScene.GetDynamicsManager() != nullptr; }

bool SceneParticleQueries::ParticleRayHitsCollider(const Vector3& origin, const Vector3& direction, float length, Vector3& normal)
{
    SceneDynamicsManager* dynamics = rScene.GetDynamicsManager();
    SceneDynamicsManager::RayHit hit;
    // `direction` is not normalized here, so `length` is a distance only for a unit vector: (0,
    // -2, 0) with length 3 reaches 6 units down. On a miss `normal` keeps its old value.
    if (!dynamics || !dynamics->GetFirstHitCollider(origin, origin + direction * length, hit))
        return false;
    normal = hit.oNormal;
    return true;
}

bool SceneParticleQueries::HasParticleTerrain() const { return rScene.GetTerrain(); }

bool SceneParticleQueries::GetParticleTerrainHeightAndNormal(float x, float z, float& height, Vector3& normal)
{
    const Terrain* terrain = rScene.GetTerrain();
    return terrain && terrain->GetHeightAndNormal(x, z, height, normal);
}
}
