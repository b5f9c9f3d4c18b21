#pragma once

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFileReader.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::Tools
{
// Everything a game file can say about a game, as the writer takes it. A version writes only the
// parts it has (see `EngineCore::GameFileReader`).
struct GameDescription
{
    GameDescription();

    struct SceneReference
    {
        EngineCore::String sName;
        uint32 iWord = 0;
    };

    struct ResourceReference
    {
        uint8 iKind = 0;
        EngineCore::String sName;
    };

    struct EnvironmentVariable
    {
        EngineCore::String sName;
        EngineCore::AIVariable oValue;
    };

    // "RwX", "RwI" or "RwP"; anything else makes a file the engine refuses.
    EngineCore::String sTag = "RwX";
    uint8 iVersion = EngineCore::GameFileReader::kNewestVersion;
    uint32 iGameIdentifier = 0;
    EngineCore::String sIdentityText;
    uint8 iIdentityByte = 0;

    // Below version 8 only the first name is written (an empty one when there is none).
    EngineCore::Array<EngineCore::String> aUserAIModels;
    EngineCore::String sUserMainObjectModel;
    EngineCore::String sUserMainCameraModel;
    EngineCore::Array<SceneReference> aScenes;
    EngineCore::Array<ResourceReference> aResources;
    EngineCore::Array<EngineCore::String> aModels;
    EngineCore::Array<EnvironmentVariable> aEnvironment;
    // The words of `GameFileReader::kStoredOptions`, in that order; a new game's values by default.
    uint32 aOptions[EngineCore::GameFileReader::kStoredOptionCount];
    EngineCore::Array<EngineCore::String> aNativePlugins;
    EngineCore::Array<EngineCore::Game::ShaderInfo> aShaderInfos;
    // Descriptors as the engine hands them to the graphics device.
    EngineCore::Array<EngineCore::Game::ShaderLink> aShaderLinks;

    // The word of a stored option; false for an option the file does not store.
    bool SetOption(uint32 option, uint32 value);
};
}
