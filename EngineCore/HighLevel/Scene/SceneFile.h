#pragma once

#include "EngineCore/HighLevel/Scene/SceneEnvironment.h"
#include "EngineCore/HighLevel/Scene/SceneOceanManager.h"
#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class File;
class Scene;
class String;

// The stored form of a scene ("scn"): the header, the environment sections, the object records, the
// active camera, the tags and the managers' sections. Writes the newest version; reads every version
// from 1 through the same table of sections, each gated on the version that first holds it. Every
// count and section size is checked against the bytes really there before it is used.
class SceneFile
{
public:
    static constexpr uint8 kVersion = 43;
    // What a file of each version first holds.
    static constexpr uint8 kVersionAmbient = 2;
    static constexpr uint8 kVersionCamera = 6;
    static constexpr uint8 kVersionObjectList = 7;
    static constexpr uint8 kVersionNavigation = 8;
    static constexpr uint8 kVersionSound = 9;
    static constexpr uint8 kVersionTags = 12;
    static constexpr uint8 kVersionLightmaps = 16;
    static constexpr uint8 kVersionTerrain = 18;
    static constexpr uint8 kVersionSectors = 22;
    static constexpr uint8 kVersionResourceList = 24;
    static constexpr uint8 kVersionOcean = 31;
    // Files before the object list hold this many groups of objects.
    static constexpr uint32 kOldObjectGroupCount = 7;
    static constexpr uint32 kNoCamera = 0xFFFFFFFF;
    static constexpr const char* kExtension = "scn";

    // The tag of a save format (1 "RwP", 2 "RwI", else "RwX"), and the format of a tag, 0 for none.
    [[nodiscard]] static const char* GetTag(uint8 formatKind);
    [[nodiscard]] static uint8 GetFormatKind(const String& tag);

    // Reads the header from an opened file; false, with a warning naming `path`, for a bad tag.
    static bool ReadHeader(File& file, const char* path, uint8& formatKind, uint8& version);
    // Everything after the header. False, with a log line, when a count, a section or a record runs
    // past the data: the caller then empties the scene.
    static bool ReadContent(Scene& scene, File& file, uint8 version);
    static void WriteContent(Scene& scene, File& file);
    // The environment sections as a file of `version` holds them, the ocean's among them; the tools
    // write old files with it.
    static void WriteEnvironment(const SceneEnvironment& environment, File& file, uint8 version, const SceneOceanManager::Settings& ocean,
                                 bool oceanExists, const String& oceanFoamMap);
    // The oldest version whose files store an environment setting, 0 for one that no file stores; the
    // tools refuse a setting their file's version would drop.
    [[nodiscard]] static uint8 GetFirstVersion(SceneEnvironment::FloatValue value);
    [[nodiscard]] static uint8 GetFirstVersion(SceneEnvironment::ColorValue value);
    [[nodiscard]] static uint8 GetFirstVersion(SceneEnvironment::ByteValue value);
    [[nodiscard]] static uint8 GetFirstVersion(SceneEnvironment::ResourceValue value);
};
}
