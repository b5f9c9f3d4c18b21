#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class File;
class Game;
class String;

// Reads a game file (".gam", versions 1 to 18) into a freshly made game: the user AI and object
// models, the scene, resource and model references, the environment template, the stored options,
// the native plug-ins and the shader records. Each part is present from a given version on; the
// constants below are the format's, shared with the project's writer.
class GameFileReader
{
public:
    static constexpr uint8 kNewestVersion = 18;

    // The first version holding each part (or form of a part).
    static constexpr uint8 kVersionUserModels = 3;
    // Below it, one ignored string follows the user AI model names.
    static constexpr uint8 kVersionWithoutExtraName = 4;
    static constexpr uint8 kVersionResources = 5;
    static constexpr uint8 kVersionObsoleteSection = 6;
    static constexpr uint8 kVersionModels = 7;
    // Below it, a single user AI model name and no count.
    static constexpr uint8 kVersionUserAIModelCount = 8;
    static constexpr uint8 kVersionEnvironment = 9;
    static constexpr uint8 kVersionSceneWord = 10;
    // Identity after the obsolete section, up to version 15; first in the file from version 16.
    static constexpr uint8 kVersionLateIdentity = 11;
    static constexpr uint8 kVersionOptions = 12;
    static constexpr uint8 kVersionIdentityText = 13;
    static constexpr uint8 kVersionMoreOptions = 14;
    static constexpr uint8 kVersionNativePlugins = 15;
    static constexpr uint8 kVersionEarlyIdentity = 16;
    static constexpr uint8 kVersionShaders = 17;
    static constexpr uint8 kVersionShaderLinks = 18;

    // The options the file stores, in file order: the first 13 from version 12, all from version 14.
    static constexpr uint32 kStoredOptions[] = {1, 4, 9, 10, 11, 12, 13, 16, 17, 18, 19, 20, 21, 23, 24};
    static constexpr uint32 kStoredOptionCountBefore14 = 13;
    static constexpr uint32 kStoredOptionCount = sizeof kStoredOptions / sizeof kStoredOptions[0];
    [[nodiscard]] static uint32 GetStoredOptionCount(uint8 version)
    {
        return version >= kVersionMoreOptions ? kStoredOptionCount : version >= kVersionOptions ? kStoredOptionCountBefore14 : 0;
    }

    // The save-format kind of a tag ("RwX" 3, "RwI" 2, "RwP" 1); 0 for anything else.
    [[nodiscard]] static uint8 GetSaveFormat(const String& tag);

    static bool Load(Game& game);

private:
    GameFileReader(Game& game, File& file, uint8 version);

    void ReadSections();
    void ReadIdentity(bool withText);
    void ReadUserAIModels();
    void ReadUserModels();
    void ReadSceneReferences();
    void ReadResourceReferences();
    void ReadModelReferences();
    void ReadEnvironmentTemplate();
    void ReadOptions();
    void ReadNativePluginReferences();
    void ReadShaderRecords();

    // Whether entry `index` of `count` may be read: a count that claims more than the data holds
    // marks the file damaged.
    bool More(uint32 index, uint32 count);
    // A counted list of names, each handed to `add`; an empty one is discarded with the warning.
    template <typename F>
    void ReadNames(const char* discardWarning, F&& add);
    // Reads a section's content with `read`, then moves to the section's end. Content that runs past
    // the end marks the file damaged.
    template <typename F>
    void ReadSection(F&& read);
    [[nodiscard]] bool IsDamaged() const;

    Game& oGame;
    File& oFile;
    uint8 iVersion;
    // Where the innermost open section ends.
    uint32 iLimit;
    bool bDamaged = false;
};
}
