/*
 * Applies the scene's colour grading, terrain, dynamics, pause, reverb and activation zone
 * settings. Most functions fetch the part of the scene they need and pass the values on. The
 * terrain and the dynamics manager may be missing: setters then do nothing and getters return a
 * fixed fallback. Script numbers for filtering modes are cut to a byte, and zone names are turned
 * into a String before the scene sees them. The scene keeps all the state, so the functions share
 * none among themselves.
 */
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Scene_Functions.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Quorin::EngineCore::ScenePackage
{
// Post-processing ------------------------------------------------------------------------------------

void SetColorGradingFilteringMode(SceneHandle scene, int32 mode) { scene->SetColorGradingFilteringMode(uint8(mode)); }

uint32 GetColorGradingFilteringMode(SceneHandle scene) { return scene->GetColorGradingFilteringMode(); }

void SetColorGradingTexture(SceneHandle scene, ScriptText name)
{
    // Only an empty name removes the texture. A name that fails to load returns further down and
    // leaves the current one in place, unlike the ocean's foam map, which is cleared in both
    // cases.
    if (!name.iLength)
    {
        scene->SetColorGradingTexture(nullptr, 0);
        return;
    }
    const AIInstance* running = AIInstance::GetRunningInstance();
    // The full name is built with the model of the AI that is running now, so the same short name
    // may lead to different resources for different callers. Outside a running AI the model is
    // null.
    const String full = AIScriptAPIBuildFullResourceName(name.ToString(), running ? running->GetModel() : nullptr);
    ResourceFactory* factory = Resource::GetFactory();
    Resource* texture = factory ? factory->GetResource(GFXTexture::kResourceType, full, String(), false) : nullptr;
    if (!texture)
        return;
    // The depth is read from the texture and handed over with it, so both have to be set in one
    // call. The cast relies on the lookup having asked for kResourceType of GFXTexture.
    scene->SetColorGradingTexture(texture, static_cast<GFXTexture*>(texture)->GetDepth());
    // Drops the reference that GetResource gave, once the scene has been handed the texture.
    texture->Release();
}

// Terrain ----------------------------------------------------------------------------------------------

ScriptOptional<float> GetTerrainHeight(SceneHandle scene, float x, float z)
{
    ScriptOptional<float> height;
    const Terrain* terrain = scene->GetTerrain();
    // GetHeight writes straight into oValue, and its answer becomes the presence flag. Without a
    // terrain the && stops before the call, so the height is marked absent.
    height.bPresent = terrain && terrain->GetHeight(x, z, height.oValue);
    return height;
}

std::tuple<float, One, float> GetTerrainNormal(SceneHandle scene, float x, float z)
{
    // Set to straight up before the query, so the same value also serves a scene with no terrain.
    Vector3 normal(0.0f, 1.0f, 0.0f);
    if (const Terrain* terrain = scene->GetTerrain())
        // Outside the terrain the normal stays up.
        (void)terrain->GetNormal(x, z, normal);
    return {normal.x, {normal.y}, normal.z};
}

// A scene without a terrain has nothing to stream: the default.
ScriptDefaulted<float, Whole<-1>> GetTerrainStatus(SceneHandle scene)
{
    const Terrain* terrain = scene->GetTerrain();
    // The empty braces select the type's own default of -1, so that number is written only in the
    // return type.
    return terrain ? ScriptDefaulted<float, Whole<-1>>{terrain->GetStatus()} : ScriptDefaulted<float, Whole<-1>>{};
}

void SetTerrainTextureFilteringMode(SceneHandle scene, int32 mode)
{
    if (Terrain* terrain = scene->GetTerrain())
        terrain->SetTextureFilteringMode(uint8(mode));
}

void SetTerrainLODSwitchThreshold(SceneHandle scene, float threshold)
{
    if (Terrain* terrain = scene->GetTerrain())
        terrain->SetLODSwitchThreshold(threshold);
}

namespace
{
// Gives null for a missing terrain or an index past the last layer, so callers need a single test.
// The count is checked before GetVegetationLayer is called. The pointer is borrowed from the
// terrain and should be used at once, not stored.
TerrainVegetationLayer* FindVegetationLayer(SceneHandle scene, uint32 layer)
{
    Terrain* terrain = scene->GetTerrain();
    return terrain && layer < terrain->GetVegetationLayerCount() ? &terrain->GetVegetationLayer(layer) : nullptr;
}
}

void SetTerrainVegetationLayerMaxVisibleInstances(SceneHandle scene, uint32 layer, uint32 count)
{
    if (TerrainVegetationLayer* found = FindVegetationLayer(scene, layer))
        found->SetMaxVisibleInstances(count);
}

void SetTerrainVegetationLayerVisible(SceneHandle scene, uint32 layer, bool visible)
{
    // The layer stores the opposite flag, so visible is inverted on the way in.
    if (TerrainVegetationLayer* found = FindVegetationLayer(scene, layer))
        found->SetHidden(!visible);
}

void SetTerrainVegetationLayerTextureFilteringMode(SceneHandle scene, uint32 layer, int32 mode)
{
    if (Terrain* terrain = scene->GetTerrain())
        terrain->SetVegetationLayerTextureFilteringMode(layer, uint8(mode));
}

uint32 GetTerrainVegetationLayerCount(SceneHandle scene)
{
    const Terrain* terrain = scene->GetTerrain();
    return terrain ? terrain->GetVegetationLayerCount() : 0;
}

// Dynamics -----------------------------------------------------------------------------------------------

void SetDynamicsTimeStep(SceneHandle scene, float step)
{
    if (SceneDynamicsManager* dynamics = scene->GetDynamicsManager())
        dynamics->SetTimeStep(step);
}

ScriptDefaulted<float, DefaultTimeStep> GetDynamicsTimeStep(SceneHandle scene)
{
    const SceneDynamicsManager* dynamics = scene->GetDynamicsManager();
    // This fallback covers a scene that exists but has no dynamics manager; the default in the
    // result type covers an absent scene. Both use the same constant, so the two cases agree.
    return {dynamics ? dynamics->GetTimeStep() : DefaultTimeStep::kValue};
}

void SetDynamicsIterationsPerStep(SceneHandle scene, uint32 iterations)
{
    if (SceneDynamicsManager* dynamics = scene->GetDynamicsManager())
        dynamics->SetIterationsPerStep(iterations);
}

ScriptDefaulted<uint32, Whole<10>> GetDynamicsIterationsPerStep(SceneHandle scene)
{
    const SceneDynamicsManager* dynamics = scene->GetDynamicsManager();
    // Here the fallback is the manager's own constant, while the default in the result type is
    // written as 10. If one is changed, the other has to follow for both cases to give the same
    // count.
    return {dynamics ? dynamics->GetIterationsPerStep() : SceneDynamicsManager::kDefaultIterationsPerStep};
}

void SetDynamicsGravity(SceneHandle scene, float x, float y, float z)
{
    if (SceneDynamicsManager* dynamics = scene->GetDynamicsManager())
        dynamics->SetGravity(Vector3(x, y, z));
}

Vector GetDynamicsGravity(SceneHandle scene)
{
    const SceneDynamicsManager* dynamics = scene->GetDynamicsManager();
    // Without a manager the gravity reads as zero on all three axes.
    const Vector3 gravity = dynamics ? dynamics->GetGravity() : Vector3();
    return {gravity.x, gravity.y, gravity.z};
}

// Pause, reverb, activation zones and sectors ------------------------------------------------------------

void SetPaused(SceneHandle scene, bool paused) { scene->SetPaused(paused); }
bool IsPaused(SceneHandle scene) { return scene->IsPaused(); }

bool SetSoundReverbPreset(SceneHandle scene, uint32 preset) { return scene->GetSoundManager().SetReverbPreset(preset); }
void SetSoundReverbLevel(SceneHandle scene, float level) { scene->GetSoundManager().SetReverbLevel(level); }

bool CreateActivationZone(SceneHandle scene, ScriptText name, float minX, float minY, float minZ, float maxX, float maxY, float maxZ)
{
    return scene->CreateActivationZone(name.ToString(), Vector3(minX, minY, minZ), Vector3(maxX, maxY, maxZ));
}

void SetActivationZoneExtents(SceneHandle scene, ScriptText name, float minX, float minY, float minZ, float maxX, float maxY, float maxZ)
{
    const String zone = name.ToString();
    // The corners are set by two calls, so between them the zone has its new minimum and its old
    // maximum. The name is converted once and used for both.
    scene->SetActivationZoneMin(zone, Vector3(minX, minY, minZ));
    scene->SetActivationZoneMax(zone, Vector3(maxX, maxY, maxZ));
}

void EnableActivationZone(SceneHandle scene, ScriptText name, bool enable) { scene->EnableActivationZone(name.ToString(), enable); }
bool IsActivationZoneEnabled(SceneHandle scene, ScriptText name) { return scene->IsActivationZoneEnabled(name.ToString()); }
void DestroyActivationZone(SceneHandle scene, ScriptText name) { scene->DestroyActivationZone(name.ToString()); }
void DestroyAllActivationZones(SceneHandle scene) { scene->DestroyAllActivationZones(); }
uint32 GetActivationZoneCount(SceneHandle scene) { return scene->GetActivationZoneCount(); }

ScriptOptional<String> GetActivationZoneNameAt(SceneHandle scene, uint32 index)
{
    // Checked first so that the scene is never asked for a name past the end; the index counts
    // from 0, so with 3 zones the last valid one is 2.
    if (index >= scene->GetActivationZoneCount())
        return {};
    return {scene->GetActivationZoneNameAt(index), true};
}

// Builds the scene's sectors at the moment of the call; nothing else here triggers it, so changing
// a setting above does not rebuild them.
void Sectorize(SceneHandle scene) { scene->GetSectorManager().Build(); }
}
