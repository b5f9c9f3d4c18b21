#pragma once

#include "EngineCore/HighLevel/Scene/SceneEnvironment.h"
#include "EngineCore/HighLevel/Scene/SceneFile.h"
#include "EngineCore/LowLevel/Core/ResourceRef.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "Tools/Object/ObjectRecordDescription.h"
#include "Tools/Scene/SceneLightmapsDescription.h"

namespace Quorin::EngineCore
{
class SceneSectorManager;
}

namespace Quorin::Tools
{
// Everything a scene file ("scn") can say, as the writer takes it, in any version from 1 to the
// newest. The writer leaves out what the version does not hold.
struct SceneDescription
{
    // The sections written from their raw content, in file order.
    enum RawSection : uint8
    {
        kRawSound,
        kRawTerrain,
        kRawSectionCount
    };

    struct Tag
    {
        EngineCore::String sTag;
        uint32 iObjectID = 0;
    };

    // "RwX", "RwI" or "RwP"; anything else makes a file the engine refuses.
    EngineCore::String sTag = "RwX";
    uint8 iVersion = EngineCore::SceneFile::kVersion;
    // From version 24.
    EngineCore::Array<EngineCore::ResourceRef> aResources;
    // The textures' names are those of the textures set, which need not be loaded.
    EngineCore::SceneEnvironment oEnvironment;
    // Top-level records; before version 7 they all go into the first of the seven groups.
    EngineCore::Array<ObjectRecordDescription> aObjects;
    // From version 6.
    uint32 iActiveCameraID = EngineCore::SceneFile::kNoCamera;
    // From version 12.
    EngineCore::Array<Tag> aTags;
    // From version 8: the navigation section's content, an empty mesh when there is none.
    EngineCore::Array<uint8> aNavigationContent;
    // From version 31: the ocean section, its fields as the version holds them.
    EngineCore::SceneOceanManager::Settings oOcean;
    bool bOcean = false;
    EngineCore::String sOceanFoamMap;
    // From the sound section's version on: the scene's music list ("mus" resources), by position, as
    // the scene's sound manager saves it; raw sound content replaces it.
    EngineCore::Array<EngineCore::String> aMusics;
    // From each one's version on: the sound and terrain sections' content, by `RawSection`, written
    // as it is (empty by default: a sound section without music, an empty terrain section; the
    // terrain writer makes terrain content).
    EngineCore::Array<uint8> aRawContent[kRawSectionCount];
    // From version 22: the sectors section's content as it is; when empty, this tree written by its
    // manager in the file's layout; without one, a single sector over the limits box, which the
    // engine keeps as it is (every object in it) and saves back the same.
    EngineCore::Array<uint8> aSectorsContent;
    const EngineCore::SceneSectorManager* pSectors = nullptr;
    // From version 16.
    SceneLightmapsDescription oLightmaps;
    // When not negative, written in place of the number of objects: the engine's tests of damaged
    // scenes set it, no tool does.
    int64 iObjectCount = -1;
};
}
