#pragma once

#include "Tools/Terrain/TerrainDescription.h"

#include <string>
#include <vector>

namespace Quorin::Tools
{
// qelterrain's options that fill the vegetation layer added last (by --vegetation): its texture or
// model, colour, size, view distance, parameters, flags, name and chunks, and its instances, placed one
// by one or scattered over a chunk from a seed.
class TerrainVegetationOptions
{
public:
    static bool Handles(const std::string& option);
    // False, with the reason recorded, for a value that does not read or the layer cannot take.
    bool Apply(const std::string& option, const std::string& value, TerrainDescription& terrain);
    // Checks the layers against the terrain's grid and version and scatters the instances over the
    // terrain's heights (give them first); false, with a line on standard error, on a failure.
    bool Save(TerrainDescription& terrain) const;
    static const char* Usage();

private:
    // What is checked or made once the grid, the version and the heights are known.
    struct Pending
    {
        std::string sOption, sValue;
        uint32 iLayer = 0;
        // Parameters given, the last one's number; a name given; the chunk a request names.
        uint32 iParameters = 0;
        bool bName = false;
        uint32 iChunk = 0;
        // Scattered instances: how many, the seed and the scale range.
        uint32 iCount = 0;
        uint32 iSeed = 0;
        float fLeastScale = 1.0f, fMostScale = 1.0f;
        // A planted instance's distance from its chunk's centre along x and z, the larger.
        float fReach = 0.0f;
        // A planted instance given without its height, which stands on the terrain: its place in the
        // description's instances.
        size_t iStanding = kNotStanding;
    };
    static constexpr size_t kNotStanding = ~size_t(0);

    static float GroundAt(const TerrainDescription& terrain, uint32 chunk, float x, float z);
    bool ApplyToLayer(const std::string& option, const std::string& value, TerrainDescription& terrain);
    bool AddInstance(const std::string& value, TerrainDescription& terrain);
    bool AddScatter(const std::string& value, TerrainDescription& terrain);
    bool Check(const Pending& pending, const TerrainDescription& terrain) const;

    std::vector<Pending> aPending;
};
}
