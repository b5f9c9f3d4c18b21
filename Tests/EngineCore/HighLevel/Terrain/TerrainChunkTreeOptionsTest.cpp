#include "Tests/EngineCore/HighLevel/Terrain/TerrainTestSupport.h"
#include "Tools/Common/ToolArguments.h"
#include "Tools/Terrain/TerrainChunkTreeOptions.h"

#include <tuple>

namespace Quorin::EngineCore
{
namespace
{
using Testing::TerrainTest;
using Tools::TerrainChunkTreeOptions;
using Tools::TerrainDescription;

using TerrainChunkTreeOptionsTest = TerrainTest;

// Listed texture names, the material's colours and the node meshes' resolution load as given.
TEST_F(TerrainChunkTreeOptionsTest, NamesColoursAndResolutionLoadAsGiven)
{
    TerrainDescription terrain = Testing::Grid(nullptr);
    TerrainChunkTreeOptions options;
    for (const auto& [option, value] : {std::pair{"--chunk-texture", "2:1:Bumps"},
                                        {"--node-texture", "0:2:Lit/Root"},
                                        {"--colors", "000000FF,FF0000FF,00FF00FF,0000FFFF"},
                                        {"--node-mesh-resolution", "16"}})
        ASSERT_TRUE(options.Apply(option, value)) << option << ": " << Tools::ToolArguments::GetRefusal();
    ASSERT_TRUE(options.Save(terrain, "unused"));
    const Terrain& loaded = LoadTerrain("Listed", terrain);
    const TerrainChunkTree& tree = loaded.GetChunkTree();
    EXPECT_EQ(tree.GetNode(0).aTextureNames[2], String("Lit/Root"));
    // Node 3 is the leaf of chunk 2 (lower x, upper z).
    EXPECT_EQ(tree.GetNode(2).aTextureNames[1], String("Bumps"));
    const uint32 colours[4] = {0x000000FFu, 0xFF0000FFu, 0x00FF00FFu, 0x0000FFFFu};
    for (uint32 i = 0; i < 4; ++i)
        EXPECT_EQ(loaded.GetColor(i), colours[i]) << i;
    EXPECT_EQ(loaded.GetNodeMeshResolution(), 16u);
}

// Without a resolution, every chunk gets the most cells up to the engine's 32 whose meshes cover it
// whole: an even count of whole units that divides its size (a chunk 48 or 40 wide would show gaps
// of 16 or 8 units with 32).
TEST_F(TerrainChunkTreeOptionsTest, ChunksGetTheMostCellsThatCoverThemByDefault)
{
    for (const auto& [name, size, vertices, resolution] : {std::tuple{"Even", 32u, 17u, 32u},
                                                           {"Narrow", 16u, 17u, 16u},
                                                           {"Wide", 64u, 17u, 32u},
                                                           {"Wide48", 48u, 17u, 24u},
                                                           {"Wide40", 40u, 11u, 20u},
                                                           {"Wide510", 510u, 171u, 30u}})
    {
        SCOPED_TRACE(size);
        TerrainDescription terrain = Testing::Grid(nullptr);
        terrain.iChunkSize = size;
        terrain.iVertices = uint8(vertices);
        ASSERT_TRUE(TerrainChunkTreeOptions().Save(terrain, "unused"));
        EXPECT_EQ(LoadTerrain(name, terrain).GetNodeMeshResolution(), resolution);
    }
}
}
}
