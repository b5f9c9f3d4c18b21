/*
 * Turns a texture option into a change of a SceneEnvironment, and tells which scene version that
 * option needs. Both paths split the value at '=' and look its left side up in the same table of
 * names. A texture is represented by an object that is given a name and nothing more, while the
 * background's coordinates go straight to the environment.
 */
#include "Tools/Scene/SceneTextureOptions.h"

#include "EngineCore/HighLevel/Scene/SceneEnvironment.h"
#include "EngineCore/HighLevel/Scene/SceneFile.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "Tools/Common/ToolArguments.h"

namespace Quorin::Tools
{
namespace
{
using EngineCore::SceneEnvironment;

// The scene version that first holds the background texture's coordinates.
constexpr uint8 kVersionTextureUV = 23;

// The settings the scene file stores by name; the pixel map and the colour grading tables are not stored.
constexpr ToolArguments::NamedValue kTextures[] = {
    {"BackgroundTexture", SceneEnvironment::kBackgroundTexture}, {"SkyBoxFrontMap", SceneEnvironment::kSkyBoxFrontMap},
    {"SkyBoxRightMap", SceneEnvironment::kSkyBoxRightMap},       {"SkyBoxBackMap", SceneEnvironment::kSkyBoxBackMap},
    {"SkyBoxLeftMap", SceneEnvironment::kSkyBoxLeftMap},         {"SkyBoxTopMap", SceneEnvironment::kSkyBoxTopMap},
    {"SkyBoxBottomMap", SceneEnvironment::kSkyBoxBottomMap}};

// The file keeps the name the setting's texture carries: a texture that only carries it.
bool SetTexture(SceneEnvironment& environment, SceneEnvironment::ResourceValue value, const EngineCore::String& name)
{
    // An empty name clears the slot and counts as success; the comma operator yields true after
    // the call.
    if (name.IsEmpty())
        return environment.SetResource(value, nullptr), true;
    EngineCore::Resource* texture = nullptr;
    if (!EngineCore::GFXTexture::Allocate(texture))
        return false;
    texture->SetName(name);
    environment.SetResource(value, texture);
    // Released only once the environment has been given the texture, so that this function's own
    // reference keeps it alive until then.
    texture->Release();
    return true;
}
}

bool SceneTextureOptions::Apply(const std::string& option, const std::string& value, SceneEnvironment& environment)
{
    // The split comes before the option is looked at, so a value that does not split fails
    // whatever the option is.
    std::string key, text;
    if (!ToolArguments::Split(value, '=', key, text))
        return false;
    uint32 texture = 0;
    EngineCore::String name;
    // The chain stops at its first failure, so the environment is touched only after both the
    // slot's name and the text were accepted.
    if (option == "--texture")
        return ToolArguments::FindNamed(kTextures, key, texture) && ToolArguments::ParseName(text, name, true) &&
               SetTexture(environment, SceneEnvironment::ResourceValue(texture), name);
    float pair[2];
    if (option != "--texture-uv")
        return false;
    if (key != "offset" && key != "scale")
        return ToolArguments::Refuse("'%s' is neither offset nor scale", key.c_str());
    // Both numbers must parse before a setter runs: "offset=0.5,0.25" fills pair with 0.5 and
    // 0.25, and a failure leaves the old coordinates.
    if (!ToolArguments::ParseExactNumbers(text, ',', pair, 2))
        return false;
    if (key == "offset")
        return environment.SetBackgroundTextureUVOffset(EngineCore::Vector2(pair[0], pair[1])), true;
    return environment.SetBackgroundTextureUVScale(EngineCore::Vector2(pair[0], pair[1])), true;
}

uint8 SceneTextureOptions::GetFirstVersion(const std::string& option, const std::string& value)
{
    std::string key, text;
    uint32 texture = 0;
    // A value that does not split or names no known slot also gets 23, so the caller receives a
    // version even for input that Apply refuses.
    if (option == "--texture-uv" || !ToolArguments::Split(value, '=', key, text) || !ToolArguments::FindNamed(kTextures, key, texture))
        return kVersionTextureUV;
    return EngineCore::SceneFile::GetFirstVersion(SceneEnvironment::ResourceValue(texture));
}

// The names, versions and defaults are spelled out by hand, so a change to kTextures or
// kVersionTextureUV needs one here too.
const char* SceneTextureOptions::GetUsage()
{
    return "  --texture NAME=TEXTURE   a texture of the scene (empty: none): BackgroundTexture (version 11 on),\n"
           "                           or a face of the sky box (version 19 on): SkyBoxFrontMap, SkyBoxRightMap,\n"
           "                           SkyBoxBackMap, SkyBoxLeftMap, SkyBoxTopMap, SkyBoxBottomMap\n"
           "  --texture-uv offset=U,V, --texture-uv scale=U,V  the background texture's offset and scale\n"
           "                           (version 23 on; default 0,0 and 1,1)\n";
}
}
