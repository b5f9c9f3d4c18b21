#include "Tests/EngineCore/HighLevel/Terrain/TerrainTestSupport.h"
#include "Tools/Terrain/TerrainTextureCutter.h"
#include "Tools/Terrain/TerrainTreeLayout.h"

namespace Quorin::EngineCore
{
namespace
{
using Testing::TerrainTest;
using Tools::TerrainTextureCutter;
using Tools::TextureImage;

constexpr uint8 kRed[4] = {255, 0, 0, 255}, kGreen[4] = {0, 255, 0, 255}, kBlue[4] = {0, 0, 255, 255}, kWhite[4] = {255, 255, 255, 255};

// 4 by 4 pixels, a colour a quarter: red at the least x and z, green at the most x and least z, blue
// at the least x and most z, white at the most of both (rows from the bottom, the least z).
TextureImage Quarters()
{
    TextureImage image(4, 4);
    for (uint32 y = 0; y < 4; ++y)
        for (uint32 x = 0; x < 4; ++x)
        {
            const uint8* colour = y < 2 ? (x < 2 ? kRed : kGreen) : (x < 2 ? kBlue : kWhite);
            std::copy(colour, colour + 4, image.At(x, y));
        }
    return image;
}

void ExpectTexel(const TextureImage& texture, uint32 s, uint32 t, const uint8 (&colour)[4])
{
    SCOPED_TRACE(testing::Message() << "texel " << s << ", " << t);
    for (uint32 c = 0; c < 4; ++c)
        EXPECT_EQ(texture.At(s, t)[c], colour[c]);
}

using TerrainTextureCutterTest = TerrainTest;

// A node mesh's u runs along z and its v along x: a texture's columns (s) step along z, its rows (t)
// along x.
TEST_F(TerrainTextureCutterTest, CutsAChunkAndARootTextureTurnedAsTheNodeMeshesReadThem)
{
    Tools::TerrainDescription grid = Testing::Grid(nullptr);
    const std::vector<TerrainTextureCutter::Texture> textures = TerrainTextureCutter::Cut(Quarters(), 8, "Rock", grid);
    // The root (node 0), then its four leaves' chunks in the tree's order.
    ASSERT_EQ(textures.size(), 5u);
    EXPECT_EQ(textures[0].sName, "RockNode0");
    for (const TerrainTextureCutter::Texture& texture : textures)
    {
        EXPECT_EQ(texture.oImage.iWidth, 8u);
        EXPECT_EQ(texture.oImage.iHeight, 8u);
    }
    const TextureImage& root = textures[0].oImage;
    ExpectTexel(root, 0, 0, kRed);
    ExpectTexel(root, 0, 7, kGreen);
    ExpectTexel(root, 7, 0, kBlue);
    ExpectTexel(root, 7, 7, kWhite);
    // Each chunk is a quarter, whole in its colour away from the image's middle, where the quarters blend.
    const struct
    {
        uint32 iChunk;
        const uint8 (&aColour)[4];
    } chunks[] = {{0, kRed}, {1, kGreen}, {2, kBlue}, {3, kWhite}};
    for (const auto& chunk : chunks)
    {
        SCOPED_TRACE(chunk.iChunk);
        const auto found = std::find_if(textures.begin(), textures.end(), [&chunk](const TerrainTextureCutter::Texture& texture)
                                        { return texture.sName == "RockChunk" + std::to_string(chunk.iChunk); });
        ASSERT_NE(found, textures.end());
        ExpectTexel(found->oImage, 3, 3, chunk.aColour);
        EXPECT_EQ(grid.aChunkTextures[chunk.iChunk][0], String(found->sName.c_str()));
    }
}

// The engine's tree reads the names the cut gave: the root's own, each leaf its chunk's.
TEST_F(TerrainTextureCutterTest, TheEngineReadsTheCutNamesOfEveryNode)
{
    Tools::TerrainDescription grid = Testing::Grid(nullptr);
    grid.iChunksX = 4;
    grid.iChunksZ = 2;
    TerrainTextureCutter::Cut(Quarters(), 8, "Rock", grid);
    const Terrain& terrain = LoadTerrain("Cut", grid);
    const TerrainChunkTree& tree = terrain.GetChunkTree();
    const Tools::TerrainTreeLayout layout(4, 2);
    ASSERT_EQ(tree.GetNodeCount(), layout.GetNodes().size());
    // Two roots of 2 x 2 chunks, side by side along x.
    ASSERT_EQ(layout.GetRoots().size(), 2u);
    for (uint32 index = 0; index < tree.GetNodeCount(); ++index)
    {
        SCOPED_TRACE(index);
        const Tools::TerrainTreeLayout::Node& node = layout.GetNodes()[index];
        const std::string expected = node.iChunk == Tools::TerrainTreeLayout::kNone ? "RockNode" + std::to_string(index)
                                                                                      : "RockChunk" + std::to_string(node.iChunk);
        EXPECT_EQ(tree.GetNode(index).aTextureNames[0], String(expected.c_str()));
        EXPECT_TRUE(tree.GetNode(index).aTextureNames[1].IsEmpty());
    }
}
}
}
