#pragma once

#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleScene.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"

#include <functional>

namespace Quorin::EngineCore::Testing
{
// A system whose particles need no random draw: spawned at the emitter on a line of no length, going
// straight down -z at speed 8 for 16 eighths of a second, all at once and never again.
inline void MakePlainSystem(GFXParticleSystemSettings& s, uint16 limit)
{
    s = GFXParticleSystemSettings();
    s.iFlags = GFXParticleSystem::kFlagAutoStart;
    s.iEmitterShape = GFXParticleSystem::kShapeLine;
    s.fEmitterAngle = 0.0f;
    s.fEmitterRadius = 0.0f;
    s.iParticleLimit = limit;
    s.iInitialBurst = 255;
    s.iEmissionRate = 0;
    s.iSpeed = 255;
    s.iLife = 16;
    s.iSpeedVariation = s.iLifeVariation = s.iGravityVariation = s.iRotationVariation = s.iSizeVariation = s.iForceVariation = 0;
}

// A system of the factory's, with nobody else holding it.
inline GFXParticleSystem* NewParticleSystem(ResourceFactory& factory)
{
    return static_cast<GFXParticleSystem*>(factory.CreateTemporaryResource(GFXParticleSystem::kResourceType));
}

// A scene of the test's making: its ambient colour, and colliders or a terrain when given.
struct StubParticleScene : GFXParticleScene
{
    uint32 iAmbient = 0xFFFFFFFF;
    std::function<bool(const Vector3& origin, const Vector3& direction, float length, Vector3& normal)> fnCollider;
    std::function<bool(float x, float z, float& height, Vector3& normal)> fnTerrain;

    uint32 GetParticleAmbientColor() const override { return iAmbient; }
    bool HasParticleColliders() const override { return bool(fnCollider); }
    bool ParticleRayHitsCollider(const Vector3& origin, const Vector3& direction, float length, Vector3& normal) override
    {
        return fnCollider(origin, direction, length, normal);
    }
    bool HasParticleTerrain() const override { return bool(fnTerrain); }
    bool GetParticleTerrainHeightAndNormal(float x, float z, float& height, Vector3& normal) override { return fnTerrain(x, z, height, normal); }
};

// Attaches `system` and lets the first update make the particle arrays.
inline void Attach(GFXParticleSystemInstance& instance, GFXParticleSystem* system, uint32 seed)
{
    instance.SetRandomSeed(seed);
    instance.SetParticleSystem(system);
    instance.Update(0.0f, false, nullptr);
}
}
