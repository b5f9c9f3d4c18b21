#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPIConventions.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Scene_Functions.h"
#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Quorin::EngineCore::ScenePackage
{
namespace
{
// A name's resource: none for an empty name, else the factory's (a new reference), or null when it
// does not load.
Resource* NamedResource(uint32 kind, ScriptText name) { return name.iLength ? AIScriptAPIConventions::GetResource(kind, name) : nullptr; }

// The background's resources keep what they hold when a name does not load.
void SetBackgroundResource(Scene& scene, SceneEnvironment::ResourceValue value, uint32 kind, ScriptText name)
{
    Resource* resource = NamedResource(kind, name);
    if (!resource && name.iLength)
        return;
    scene.SetResource(value, resource);
    if (resource)
        resource->Release();
}
}

void SetColor(Scene& scene, SceneEnvironment::ColorValue value, float red, float green, float blue)
{
    // Only the background colour carries an opacity of its own.
    const uint8 alpha = value == SceneEnvironment::kBackgroundColor ? uint8(scene.GetColor(value)) : 0xFF;
    scene.SetColor(value, SceneEnvironment::MakeColor(red, green, blue, alpha));
}

Channels GetColor(const Scene& scene, SceneEnvironment::ColorValue value)
{
    const auto [red, green, blue, alpha] = AIScriptAPIConventions::UnpackColor(scene.GetColor(value));
    return {red, green, blue};
}

void SetBackgroundOpacity(SceneHandle scene, float opacity) { scene->SetBackgroundOpacity(opacity); }

One GetBackgroundOpacity(SceneHandle scene) { return {float(scene->GetBackgroundColor() & 0xFF) * AIScriptAPIConventions::kColorUnit}; }

void SetBackgroundTexture(SceneHandle scene, ScriptText name)
{
    SetBackgroundResource(*scene.pTarget, SceneEnvironment::kBackgroundTexture, GFXTexture::kResourceType, name);
}

void SetBackgroundPixelMap(SceneHandle scene, ScriptText name)
{
    SetBackgroundResource(*scene.pTarget, SceneEnvironment::kBackgroundPixelMap, GFXPixelMap::kResourceType, name);
}

void SetBackgroundTextureUVOffset(SceneHandle scene, float u, float v) { scene->SetBackgroundTextureUVOffset(Vector2(u, v)); }

void SetBackgroundTextureUVScale(SceneHandle scene, float u, float v) { scene->SetBackgroundTextureUVScale(Vector2(u, v)); }

void SetBackgroundTextureAddressingMode(SceneHandle scene, int32 modeU, int32 modeV)
{
    scene->SetBackgroundTextureAddressingModeU(uint8(modeU));
    scene->SetBackgroundTextureAddressingModeV(uint8(modeV));
}

void SetBackgroundTextureFilteringMode(SceneHandle scene, int32 mode) { scene->SetBackgroundTextureFilteringMode(uint8(mode)); }

void SetSkyBoxFaceMap(SceneHandle scene, int32 face, ScriptText name)
{
    // Unlike the background, a face whose name does not load is cleared.
    Resource* texture = NamedResource(GFXTexture::kResourceType, name);
    scene->SetSkyBoxFaceMap(uint32(face), texture);
    if (texture)
        texture->Release();
}
}
