/*
 * Declares the ocean rows of the scene package and two templates for settings that need no logic
 * of their own. The named functions cover what must be checked, converted or packed, while
 * OceanValue and OceanSpeed read or write one member of the manager's Settings directly. Because
 * the templates skip the Exists() test, what they set is stored even when the scene has no ocean.
 */
#pragma once

#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Scene_Functions.h"

// The scene package's ocean functions.
namespace Quorin::EngineCore::ScenePackage
{
using OceanSettings = SceneOceanManager::Settings;
using OceanNormal = std::tuple<float, One, float>;
using Pair = std::tuple<float, float>;
// A default in the shape of Whole, with 9999 as its value, for use as the second argument of
// ScriptDefaulted.
struct NoDistance
{
    static constexpr float kValue = 9999.0f;
};

// The grid size arrives as a float and is cut to a 16-bit whole number; one below 1 or from 65536
// up is passed on as 0.
bool CreateOcean(SceneHandle scene, float gridSize, float unitSize, float wavesTiling);
void DestroyOcean(SceneHandle scene);
void SetOceanWavesAmplitude(SceneHandle scene, float amplitude);
void SetOceanWavesMeanHeight(SceneHandle scene, float height);
[[nodiscard]] float GetOceanWavesMeanHeight(SceneHandle scene);
void SetOceanUnderwaterFogDensity(SceneHandle scene, float density);
void SetOceanUnderwaterFogColor(SceneHandle scene, float red, float green, ScriptMisnamed<float> blue);
[[nodiscard]] Channels GetOceanUnderwaterFogColor(SceneHandle scene);
void SetOceanSurfaceColor(SceneHandle scene, float red, float green, ScriptMisnamed<float> blue);
[[nodiscard]] Channels GetOceanSurfaceColor(SceneHandle scene);
// Limited to 0..1 and kept in the low byte of the surface colour, so it is ignored while there is
// no ocean to own that colour.
void SetOceanSurfaceColorFactor(SceneHandle scene, float factor);
[[nodiscard]] float GetOceanSurfaceColorFactor(SceneHandle scene);
void SetOceanSurfaceColorMaxDistance(SceneHandle scene, float distance);
[[nodiscard]] float GetOceanSurfaceColorMaxDistance(SceneHandle scene);
[[nodiscard]] float GetOceanHeight(SceneHandle scene, float x, float z);
[[nodiscard]] OceanNormal GetOceanNormal(SceneHandle scene, float x, float z);
// An empty name removes the current map.
void SetOceanFoamMap(SceneHandle scene, ScriptText name);
// Limited to 0..32 before it is stored.
void SetOceanDepthAttenuationFactor(SceneHandle scene, float factor);
void SetOceanUseFramebufferAsRefractionMap(SceneHandle scene, bool use);
[[nodiscard]] bool GetOceanUseFramebufferAsRefractionMap(SceneHandle scene);

// A setting stored as given, with or without an ocean.
template <float OceanSettings::*Field, typename Result = float>
struct OceanValue
{
    static void Set(SceneHandle scene, float value) { scene->GetOceanManager().GetSettings().*Field = value; }
    // The braces let one body build either a plain float or a wrapper such as One, so a row can
    // pick its default through Result alone.
    [[nodiscard]] static Result Get(SceneHandle scene) { return {scene->GetOceanManager().GetSettings().*Field}; }
};

// A scrolling speed: x and z.
template <Vector2 OceanSettings::*Field>
struct OceanSpeed
{
    static void Set(SceneHandle scene, float x, float z) { scene->GetOceanManager().GetSettings().*Field = Vector2(x, z); }
    [[nodiscard]] static Pair Get(SceneHandle scene)
    {
        // The second component of the Vector2 is the z speed, although the member is called y; Set
        // fills it in the same order.
        const Vector2& speed = scene->GetOceanManager().GetSettings().*Field;
        return {speed.x, speed.y};
    }
};
}
