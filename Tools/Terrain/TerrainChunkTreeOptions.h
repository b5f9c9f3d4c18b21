#pragma once

#include "Tools/Common/GivenOnce.h"
#include "Tools/Terrain/TerrainDescription.h"

#include <string>
#include <vector>

namespace Quorin::Tools
{
// qelterrain's options for what the chunk tree shows: the textures of the chunks and of the tree's
// nodes, listed or cut from one image over the whole terrain (whose texture files it writes), the
// colours of the material they are drawn with and the resolution of the nodes' meshes.
class TerrainChunkTreeOptions
{
public:
    static bool Handles(const std::string& option);
    // False, with the reason recorded, when the value does not read or is out of the engine's range.
    bool Apply(const std::string& option, const std::string& value);
    // Checks the names and the resolution against the terrain's grid and version, cuts the image into
    // the terrain's names and writes its texture files; false, with a line on standard error, on any
    // failure.
    bool Save(TerrainDescription& terrain, const std::string& outputPath) const;
    static const char* Usage();

private:
    struct Named
    {
        std::string sOption, sValue;
        uint32 iIndex = 0;
        uint32 iSlot = 0;
        std::string sName;
    };

    bool ApplyNamed(const std::string& option, const std::string& value);
    bool WriteCut(TerrainDescription& terrain, const std::string& outputPath) const;
    bool CheckNamed(const Named& named, const TerrainDescription& terrain) const;
    // Why the resolution given would leave the node meshes off their nodes, or null.
    const char* GetResolutionFault(const TerrainDescription& terrain, char (&text)[160]) const;
    // The most cells, up to the engine's 32, whose meshes cover a chunk of that size: an even count
    // that divides it; 0 when there is none.
    static uint32 ChooseResolution(uint32 chunkSize);

    std::vector<Named> aNamed;
    // Each chunk's and node's slots, named once.
    GivenOnce oGiven;
    std::string sImage;
    uint32 iSide = 64;
    std::string sPrefix = "Terrain";
    std::string sFolder;
    // The first of the cutting options given ("--texture-side 128"): they mean nothing without an image.
    std::string sCutOption;
    // The material colours as given, empty until they are. By default ambient and diffuse light show
    // the textures at full light once the material doubles it; the engine's own default (ambient 40)
    // draws a terrain at half its light.
    std::string sColors;
    uint32 aColors[4] = {0x000000FFu, 0x808080FFu, 0x808080FFu, 0x000000FFu};
    // 0 until given: then the most cells up to the engine's 32 that cover a chunk.
    uint32 iResolution = 0;
};
}
