#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

#include <string>

namespace Quorin::EngineCore
{
class SceneEnvironment;
}

namespace Quorin::Tools
{
// The scene file's texture settings as options: the background texture with its coordinates and the
// sky box's six faces, each by the name the engine loads from "Resources/Textures/".
class SceneTextureOptions
{
public:
    // "--texture NAME=TEXTURE" (NAME BackgroundTexture or SkyBoxFrontMap, SkyBoxRightMap, SkyBoxBackMap,
    // SkyBoxLeftMap, SkyBoxTopMap, SkyBoxBottomMap; an empty TEXTURE for none) and
    // "--texture-uv offset=U,V" or "--texture-uv scale=U,V" (the background texture's). False for
    // another option or a value it cannot take.
    static bool Apply(const std::string& option, const std::string& value, EngineCore::SceneEnvironment& environment);
    // The scene file version that first holds the setting an option gives.
    static uint8 GetFirstVersion(const std::string& option, const std::string& value);
    static const char* GetUsage();
};
}
