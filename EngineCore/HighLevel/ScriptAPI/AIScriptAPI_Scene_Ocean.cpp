/*
 * Carries out the ocean calls by passing them to the scene's SceneOceanManager, reached through
 * Ocean(). Some settings are read and written whether or not an ocean exists, while the surface
 * colour, its factor and its maximum distance are guarded by Exists(). The surface colour and its
 * factor share one packed 32-bit number, colour in the upper three bytes and factor in the lowest,
 * so each setter has to preserve the other's part. Height and normal queries fall back to a flat
 * surface at 0 when there is no ocean.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Scene_Ocean.h"

#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPIConventions.h"
#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Foundation/Math.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Quorin::EngineCore::ScenePackage
{
namespace
{
SceneOceanManager& Ocean(SceneHandle scene) { return scene->GetOceanManager(); }

Channels ColorChannels(uint32 color)
{
    // Alpha is unpacked only to be dropped; for the surface colour that byte is the factor, which
    // has its own getter.
    const auto [red, green, blue, alpha] = AIScriptAPIConventions::UnpackColor(color);
    return {red, green, blue};
}
}

bool CreateOcean(SceneHandle scene, float gridSize, float unitSize, float wavesTiling)
{
    // Truncated toward zero; what does not fit 16 bits cannot be a grid size.
    const uint16 grid = gridSize >= 1.0f && gridSize < 65536.0f ? uint16(gridSize) : 0;
    // A grid of 64.9 becomes 64, while 0.5, 65536 and NaN all become 0. The range is tested before
    // the cast because converting a float that does not fit is undefined. The 0 still goes to
    // Create, whose answer is returned.
    return Ocean(scene).Create(grid, unitSize, wavesTiling);
}

void SetOceanUnderwaterFogDensity(SceneHandle scene, float density) { Ocean(scene).SetUnderwaterFogDensity(density); }

void DestroyOcean(SceneHandle scene) { Ocean(scene).Destroy(false); }

void SetOceanWavesAmplitude(SceneHandle scene, float amplitude) { Ocean(scene).SetWavesAmplitude(amplitude); }

// The mean height is the y of the ocean's position, so anything else that moves that position also
// changes what the getter reports.
void SetOceanWavesMeanHeight(SceneHandle scene, float height) { Ocean(scene).GetSettings().vPosition.y = height; }

float GetOceanWavesMeanHeight(SceneHandle scene) { return Ocean(scene).GetSettings().vPosition.y; }

void SetOceanUnderwaterFogColor(SceneHandle scene, float red, float green, ScriptMisnamed<float> blue)
{
    // Alpha is fixed at 0xFF, as this colour has no factor to keep.
    Ocean(scene).SetUnderwaterFogColor(SceneEnvironment::MakeColor(red, green, blue.oValue, 0xFF));
}

Channels GetOceanUnderwaterFogColor(SceneHandle scene) { return ColorChannels(Ocean(scene).GetSettings().iUnderwaterFogColor); }

// The surface colour belongs to the ocean's reflector: without an ocean it is neither set nor read.
void SetOceanSurfaceColor(SceneHandle scene, float red, float green, ScriptMisnamed<float> blue)
{
    // The cast to uint8 keeps the lowest byte of the current colour, so a new red, green and blue
    // leave the factor as it was.
    SceneOceanManager& ocean = Ocean(scene);
    if (ocean.Exists())
        ocean.SetSurfaceColor(SceneEnvironment::MakeColor(red, green, blue.oValue, uint8(ocean.GetSettings().iSurfaceColor)));
}

Channels GetOceanSurfaceColor(SceneHandle scene)
{
    return Ocean(scene).Exists() ? ColorChannels(Ocean(scene).GetSettings().iSurfaceColor) : Channels{};
}

void SetOceanSurfaceColorFactor(SceneHandle scene, float factor)
{
    SceneOceanManager& ocean = Ocean(scene);
    if (!ocean.Exists())
        return;
    const uint32 color = ocean.GetSettings().iSurfaceColor;
    // The mask clears only the lowest byte: with 0x336699FF stored, 0x33669900 is kept and the new
    // factor byte is put in. Clamping comes first, so a factor of 3 is stored as 1.
    ocean.SetSurfaceColor((color & 0xFFFFFF00u) | SceneEnvironment::MakeColorByte(Math::Clamp(factor, 0.0f, 1.0f)));
}

float GetOceanSurfaceColorFactor(SceneHandle scene)
{
    // The factor went through a single byte, so it comes back in steps of kColorUnit and may
    // differ slightly from the number that was set.
    return Ocean(scene).Exists() ? float(Ocean(scene).GetSettings().iSurfaceColor & 0xFF) * AIScriptAPIConventions::kColorUnit : 0.0f;
}

void SetOceanSurfaceColorMaxDistance(SceneHandle scene, float distance)
{
    if (Ocean(scene).Exists())
        Ocean(scene).GetSettings().fSurfaceColorMaxDistance = distance;
}

float GetOceanSurfaceColorMaxDistance(SceneHandle scene)
{
    // Gives 0 without an ocean even if the settings hold some other distance.
    return Ocean(scene).Exists() ? Ocean(scene).GetSettings().fSurfaceColorMaxDistance : 0.0f;
}

float GetOceanHeight(SceneHandle scene, float x, float z) { return Ocean(scene).Exists() ? Ocean(scene).GetHeight(x, z) : 0.0f; }

OceanNormal GetOceanNormal(SceneHandle scene, float x, float z)
{
    // The answer without an ocean is the upward normal, matching the flat height of 0 that
    // GetOceanHeight gives.
    if (!Ocean(scene).Exists())
        return {0.0f, {1.0f}, 0.0f};
    const Vector3 normal = Ocean(scene).GetNormal(x, z);
    return {normal.x, {normal.y}, normal.z};
}

void SetOceanFoamMap(SceneHandle scene, ScriptText name)
{
    // A name that does not load clears the map, as an empty one does.
    Resource* texture = name.iLength ? AIScriptAPIConventions::GetResource(GFXTexture::kResourceType, name) : nullptr;
    Ocean(scene).SetFoamMap(static_cast<GFXTexture*>(texture));
    // Gives back the reference obtained by the lookup, and only after SetFoamMap has had the
    // texture; a null texture has none to give back.
    if (texture)
        texture->Release();
}

void SetOceanDepthAttenuationFactor(SceneHandle scene, float factor)
{
    Ocean(scene).GetSettings().fDepthAttenuationFactor = Math::Clamp(factor, 0.0f, 32.0f);
}

void SetOceanUseFramebufferAsRefractionMap(SceneHandle scene, bool use) { Ocean(scene).SetUseFramebufferAsRefractionMap(use); }

bool GetOceanUseFramebufferAsRefractionMap(SceneHandle scene) { return Ocean(scene).GetUseFramebufferAsRefractionMap(); }
}
