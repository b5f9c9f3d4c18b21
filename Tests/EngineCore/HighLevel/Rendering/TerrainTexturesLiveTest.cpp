#include "Tests/Support/LiveDeviceTest.h"
#include "Tests/Support/RendererTestSupport.h"
#include "Tests/Support/TempFolder.h"
#include "Tests/Support/WrittenTerrain.h"

#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureUpload.h"
#include "Tools/Terrain/TerrainChunkTreeOptions.h"
#include "Tools/Terrain/TerrainDescription.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// Its own namespace: the suite is compiled as one unit with the other renderer tests.
namespace Quorin::EngineCore::TerrainTexturesLive
{
namespace
{
constexpr uint16 kSide = 64;
// The quadrants of the picture laid over the terrain: least x and z red, greater x green, greater z
// blue, both greater white.
constexpr uint8 kQuadrants[2][2][3] = {{{255, 0, 0}, {0, 0, 255}}, {{0, 255, 0}, {255, 255, 255}}};

// A flat terrain textured by the terrain tool from a picture, seen from straight above. The tool's
// default ambient colour 0x80, doubled by the material's combine mode, shows each texel as it is under
// the scene's white ambient light.
class TerrainCutLiveTest : public Testing::RendererLiveTestBase<kSide>
{
protected:
    void SetUp() override
    {
        RendererLiveTestBase::SetUp();
        if (HasFatalFailure())
            return;
        pKernel->SetRootPath(String((oRoot.Path() + "/").c_str()));
        pScene->SetBackgroundColor(0x000000FF);
        pScene->SetAmbientColor(0xFFFFFFFF);
        std::filesystem::create_directories(oRoot / "Resources/Textures");
    }

    // The picture (`image`, plain PPM text) cut for `chunks` by `chunks` chunks of `size` units
    // around the origin, with more of the tool's options.
    void Cut(const std::string& image, uint16 chunks, uint32 size, const std::vector<std::pair<std::string, std::string>>& more = {})
    {
        sPicture = oRoot.Write("Picture.ppm", image);
        Tools::TerrainChunkTreeOptions options;
        ASSERT_TRUE(options.Apply("--texture-image", sPicture));
        ASSERT_TRUE(options.Apply("--texture-folder", oRoot / "Resources/Textures"));
        for (const auto& [option, value] : more)
            ASSERT_TRUE(options.Apply(option, value)) << option;
        oDescription = Tools::TerrainDescription();
        oDescription.iChunksX = oDescription.iChunksZ = chunks;
        oDescription.iChunkSize = size;
        oDescription.iVertices = uint8(size + 1);
        const float half = float(chunks) * float(size) * 0.5f;
        oDescription.vOrigin = Vector3(-half, 0.0f, -half);
        ASSERT_TRUE(options.Save(oDescription, oRoot / "Textured.scn"));
    }

    bool Load()
    {
        if (!Testing::LoadWrittenTerrain(*pScene, oDescription))
            return false;
        pScene->GetTerrain()->SetLODSwitchThreshold(0.05f);
        return true;
    }

    void LookDownFrom(float x, float height, float z)
    {
        pCamera->GetTransform().SetTranslation(Vector3(x, height, z), kParentSpace);
        pCamera->GetTransform().LookAt(Vector3(x, 0.0f, z), Vector3(0.0f, 0.0f, -1.0f), kGlobalSpace, 1.0f);
        pCamera->Update(true);
    }

    // Draws frames, the file manager's finished loads coming back between them, until `done` holds.
    // The deadline only ends a load that never comes back.
    template <typename Done>
    bool DrawUntil(Done done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        do
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            GFXTextureUpload::BeginFrame();
            pKernel->GetFileManager()->Update();
            if (!DrawFrame())
                return false;
        } while (!done());
        return true;
    }

    // The colour drawn at the ground point (x, 0, z).
    std::vector<uint8> ColorAt(const std::vector<uint8>& pixels, float x, float z) const
    {
        const Matrix44& viewProjection = pCamera->GetCameraAttributes()->GetViewProjectionMatrix();
        const float p[3] = {x, 0.0f, z};
        float clip[4];
        for (uint32 c = 0; c < 4; ++c)
            clip[c] = p[0] * viewProjection.m[c] + p[1] * viewProjection.m[4 + c] + p[2] * viewProjection.m[8 + c] + viewProjection.m[12 + c];
        const float sx = clip[0] / clip[3], sy = clip[1] / clip[3];
        EXPECT_LT(std::fabs(sx), 0.95f);
        EXPECT_LT(std::fabs(sy), 0.95f);
        // The target is read from its top row.
        const uint32 column = uint32((sx + 1.0f) * 0.5f * kSide), row = uint32((1.0f - sy) * 0.5f * kSide);
        const size_t at = (size_t(row) * kSide + column) * 4;
        return {pixels[at], pixels[at + 1], pixels[at + 2]};
    }

    Quorin::Testing::TempFolder oRoot;
    std::string sPicture;
    Tools::TerrainDescription oDescription;
};

// The quadrant picture over a flat terrain of 2 × 2 chunks of 16 units, each chunk shown as itself.
class TerrainTexturesLiveTest : public TerrainCutLiveTest
{
protected:
    void SetUp() override
    {
        TerrainCutLiveTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(Cut(2, 16));
        LookDownFrom(0.0f, 50.0f, 0.0f);
    }

    // The quadrant picture cut for `chunks` by `chunks` chunks of `size` units over the same 32 units.
    void Cut(uint16 chunks, uint32 size)
    {
        // Rows from the top, the greatest z; every quadrant 8 pixels a side.
        std::string image = "P3\n16 16\n255\n";
        for (uint32 row = 0; row < 16; ++row)
            for (uint32 column = 0; column < 16; ++column)
            {
                const uint8* color = kQuadrants[column / 8][row < 8 ? 1 : 0];
                image += std::to_string(color[0]) + " " + std::to_string(color[1]) + " " + std::to_string(color[2]) + "\n";
            }
        TerrainCutLiveTest::Cut(image, chunks, size);
    }

    // Each quarter of the terrain (a chunk of 2 × 2, a node of 4 × 4) shows its own quadrant whole: the
    // middles of its four quarters all take its colour.
    void ExpectEveryChunkShowsItsQuadrant(const std::vector<uint8>& pixels) const
    {
        for (uint32 cx = 0; cx < 2; ++cx)
            for (uint32 cz = 0; cz < 2; ++cz)
                for (const float qx : {4.0f, 12.0f})
                    for (const float qz : {4.0f, 12.0f})
                    {
                        const float x = -16.0f + 16.0f * float(cx) + qx, z = -16.0f + 16.0f * float(cz) + qz;
                        SCOPED_TRACE(testing::Message() << "x " << x << ", z " << z);
                        const std::vector<uint8> drawn = ColorAt(pixels, x, z);
                        for (uint32 c = 0; c < 3; ++c)
                            EXPECT_NEAR(int(drawn[c]), int(kQuadrants[cx][cz][c]), 3)
                                << "channel " << c << " of " << int(drawn[0]) << "," << int(drawn[1]) << "," << int(drawn[2]);
                    }
    }
};

// A chunk whose own texture has not come (here: never comes) is drawn with its share of the root's
// picture, not the whole of it shrunk into its square.
TEST_P(TerrainTexturesLiveTest, ChunksWithoutTheirOwnTextureShowTheirPartOfTheRootPicture)
{
    for (uint32 chunk = 0; chunk < 4; ++chunk)
        ASSERT_EQ(std::remove((oRoot / ("Resources/Textures/TerrainChunk" + std::to_string(chunk) + ".pvr")).c_str()), 0);
    ASSERT_TRUE(Load());
    const Terrain& terrain = *pScene->GetTerrain();
    const TerrainChunkTree& tree = terrain.GetChunkTree();
    ASSERT_TRUE(DrawUntil([&] { return tree.GetNode(0).aTextures[0] && terrain.GetStatus() == 1.0f && tree.GetActiveNodes().GetCount() == 4; }));
    // The frame that obtained the texture may have drawn without it.
    ASSERT_TRUE(DrawFrame());
    for (const TerrainChunkTree::ActiveNode& active : tree.GetActiveNodes())
        ASSERT_EQ(active.aTextures[0], tree.GetNode(0).aTextures[0]) << active.iNode;
    ExpectEveryChunkShowsItsQuadrant(ReadTarget());
}

// Over 4 × 4 chunks, seen whole, the root is split into its four nodes of 2 × 2 chunks; at the
// default terrain quality those carry no textures of their own, so each shows its part of the root's
// picture, for good: the streaming is complete.
TEST_P(TerrainTexturesLiveTest, NodesShownWithTheRootTexturesShowTheirPartOfItOnceStreamingIsDone)
{
    ASSERT_NO_FATAL_FAILURE(Cut(4, 8));
    ASSERT_TRUE(Testing::LoadWrittenTerrain(*pScene, oDescription));
    const Terrain& terrain = *pScene->GetTerrain();
    const TerrainChunkTree& tree = terrain.GetChunkTree();
    const auto quarters = [&]
    {
        for (const TerrainChunkTree::ActiveNode& active : tree.GetActiveNodes())
            if (tree.GetNode(active.iNode).iHeight != 1)
                return false;
        return tree.GetNode(0).aTextures[0] && terrain.GetStatus() == 1.0f && tree.GetActiveNodes().GetCount() == 4;
    };
    ASSERT_TRUE(DrawUntil(quarters));
    ASSERT_TRUE(DrawFrame());
    for (const TerrainChunkTree::ActiveNode& active : tree.GetActiveNodes())
        ASSERT_EQ(active.aTextures[0], tree.GetNode(0).aTextures[0]) << active.iNode;
    ExpectEveryChunkShowsItsQuadrant(ReadTarget());
}

// With its own textures in, every chunk shows the same: the cut pictures and their names agree with
// the drawing.
TEST_P(TerrainTexturesLiveTest, ChunksShowTheirOwnCutTextures)
{
    ASSERT_TRUE(Load());
    const Terrain& terrain = *pScene->GetTerrain();
    const TerrainChunkTree& tree = terrain.GetChunkTree();
    const auto ownTextures = [&]
    {
        for (const TerrainChunkTree::ActiveNode& active : tree.GetActiveNodes())
            if (!active.aTextures[0] || active.aTextures[0] != tree.GetNode(active.iNode).aTextures[0])
                return false;
        return tree.GetActiveNodes().GetCount() == 4 && terrain.GetStatus() == 1.0f;
    };
    ASSERT_TRUE(DrawUntil(ownTextures));
    ASSERT_TRUE(DrawFrame());
    ExpectEveryChunkShowsItsQuadrant(ReadTarget());
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, TerrainTexturesLiveTest, ::testing::Values(true, false), Testing::BackEndName);

// A grey ramp, 4 levels a picture column from 0 at the least x to 252 at the greatest, over 4 × 4
// chunks of 16 units: one picture column a unit, every cut texture 16 texels a side, so a chunk's
// texture holds its 16 columns as they are and a node's of 2 × 2 chunks the means of pairs.
class TerrainTextureSeamsLiveTest : public TerrainCutLiveTest
{
protected:
    static constexpr float kHalf = 32.0f;
    // Heights the camera looks down from: a few units of the ground in view, or all of it.
    static constexpr float kFar = 90.0f;

    void SetUp() override
    {
        TerrainCutLiveTest::SetUp();
        if (HasFatalFailure())
            return;
        std::string image = "P3\n64 64\n255\n";
        for (uint32 row = 0; row < 64; ++row)
            for (uint32 column = 0; column < 64; ++column)
            {
                const std::string grey = std::to_string(4 * column);
                image += grey + " " + grey + " " + grey + "\n";
            }
        ASSERT_NO_FATAL_FAILURE(Cut(image, 4, 16, {{"--texture-side", "16"}, {"--node-mesh-resolution", "16"}}));
    }

    // The texels a node's drawn texture spreads over its width: its own, or its ancestor's through
    // the entry's scale.
    static float TexelUnits(const TerrainChunkTree& tree, const TerrainChunkTree::ActiveNode& active)
    {
        const Box& box = tree.GetNode(active.iNode).oBox;
        return std::fabs(box.oMax.x - box.oMin.x) / active.fScaleV / 16.0f;
    }

    // The active node holding the ground point (x, z).
    static const TerrainChunkTree::ActiveNode* NodeAt(const TerrainChunkTree& tree, float x, float z)
    {
        for (const TerrainChunkTree::ActiveNode& active : tree.GetActiveNodes())
        {
            const Box& box = tree.GetNode(active.iNode).oBox;
            if (x >= box.oMin.x && x <= box.oMax.x && z >= box.oMin.z && z <= box.oMax.z)
                return &active;
        }
        return nullptr;
    }

    // Along z, from x0 to x1, the grey never falls and follows the picture: a texel of k units holds
    // the mean of its k columns, which linear filtering spreads back into the ramp of 4 levels a
    // unit, but for the half texel at a texture's edge, which the clamped sampler holds at the edge
    // texel (within 2 k levels of the ramp).
    void ExpectRampWithoutSeams(const std::vector<uint8>& pixels, float x0, float x1, float z) const
    {
        const TerrainChunkTree& tree = pScene->GetTerrain()->GetChunkTree();
        int32 previous = -1;
        for (float x = x0; x <= x1; x += 0.25f)
        {
            SCOPED_TRACE(testing::Message() << "x " << x << ", z " << z);
            const TerrainChunkTree::ActiveNode* active = NodeAt(tree, x, z);
            ASSERT_NE(active, nullptr);
            const std::vector<uint8> drawn = ColorAt(pixels, x, z);
            EXPECT_NEAR(int(drawn[1]), int(drawn[0]), 3);
            EXPECT_NEAR(int(drawn[2]), int(drawn[0]), 3);
            const float ramp = 4.0f * (x + kHalf), k = TexelUnits(tree, *active);
            EXPECT_NEAR(float(drawn[0]), std::clamp(ramp, 2.0f * k - 2.0f, 254.0f - 2.0f * k), 2.0f * k + 3.0f)
                << "node " << active->iNode << " of " << k << " units a texel";
            EXPECT_GE(int(drawn[0]), previous - 3) << "the ramp falls";
            previous = drawn[0];
        }
    }

    // The terrain's outermost columns show the edge texels of the textures drawn there: the mean of
    // the first or last k columns.
    void ExpectEdgeTexels(const std::vector<uint8>& pixels, float z) const
    {
        const TerrainChunkTree& tree = pScene->GetTerrain()->GetChunkTree();
        for (const float x : {-kHalf + 0.25f, kHalf - 0.25f})
        {
            SCOPED_TRACE(testing::Message() << "x " << x << ", z " << z);
            const TerrainChunkTree::ActiveNode* active = NodeAt(tree, x, z);
            ASSERT_NE(active, nullptr);
            const float edge = 2.0f * (TexelUnits(tree, *active) - 1.0f);
            EXPECT_NEAR(float(ColorAt(pixels, x, z)[0]), x < 0.0f ? edge : 252.0f - edge, 3.0f) << "node " << active->iNode;
        }
    }

    // Every active node drawn with its own colour texture, the streaming complete.
    bool AllOwnTextures() const
    {
        const Terrain& terrain = *pScene->GetTerrain();
        const TerrainChunkTree& tree = terrain.GetChunkTree();
        for (const TerrainChunkTree::ActiveNode& active : tree.GetActiveNodes())
            if (!active.aTextures[0] || active.aTextures[0] != tree.GetNode(active.iNode).aTextures[0])
                return false;
        return terrain.GetStatus() == 1.0f;
    }

    // Removes the cut colour texture of the chunk holding the ground point (x, z): it never comes.
    void RemoveChunkTexture(float x, float z)
    {
        const TerrainChunkTree& tree = pScene->GetTerrain()->GetChunkTree();
        for (uint32 i = 0; i < tree.GetNodeCount(); ++i)
        {
            const TerrainChunkTree::Node& node = tree.GetNode(i);
            if (node.IsLeaf() && x >= node.oBox.oMin.x && x <= node.oBox.oMax.x && z >= node.oBox.oMin.z && z <= node.oBox.oMax.z)
            {
                const std::string name = node.aTextureNames[0].GetBuffer();
                ASSERT_EQ(std::remove((oRoot / ("Resources/Textures/" + name + ".pvr")).c_str()), 0) << name;
                return;
            }
        }
        FAIL() << "no chunk at " << x << ", " << z;
    }
};

// Close over the middle chunk border, each chunk with its own texture, the ramp runs on across it.
TEST_P(TerrainTextureSeamsLiveTest, TheRampRunsOnAcrossAChunkBorderSeenClose)
{
    ASSERT_TRUE(Load());
    LookDownFrom(0.0f, 6.0f, 8.0f);
    ASSERT_TRUE(DrawUntil([&] { return AllOwnTextures(); }));
    ASSERT_TRUE(DrawFrame());
    ASSERT_NO_FATAL_FAILURE(ExpectRampWithoutSeams(ReadTarget(), -2.0f, 2.0f, 8.0f));
}

// From far above, the nodes shown with their own textures meet without seams, and the terrain's
// edges show the picture's edges, not its far side.
TEST_P(TerrainTextureSeamsLiveTest, FarNodesMeetWithoutSeamsAndTheEdgesShowThePicturesEdges)
{
    ASSERT_TRUE(Load());
    LookDownFrom(0.0f, kFar, 0.0f);
    ASSERT_TRUE(DrawUntil([&] { return AllOwnTextures(); }));
    ASSERT_TRUE(DrawFrame());
    const std::vector<uint8> pixels = ReadTarget();
    for (const float z : {-20.0f, 4.0f})
    {
        ASSERT_NO_FATAL_FAILURE(ExpectRampWithoutSeams(pixels, -kHalf + 0.25f, kHalf - 0.25f, z));
        ASSERT_NO_FATAL_FAILURE(ExpectEdgeTexels(pixels, z));
    }
}

// A chunk still waiting for its texture (here: it never comes) shows its part of an ancestor's, and
// meets its neighbour, drawn after it with its own texture, without a seam: that neighbour's
// coordinates are its own again, not moved and scaled as the waiting chunk's.
TEST_P(TerrainTextureSeamsLiveTest, AWaitingChunkMeetsItsTexturedNeighbourWithoutASeam)
{
    ASSERT_TRUE(Load());
    ASSERT_NO_FATAL_FAILURE(RemoveChunkTexture(-8.0f, 8.0f));
    // Nearest the waiting chunk: it is drawn first.
    LookDownFrom(-1.0f, 6.0f, 8.0f);
    const TerrainChunkTree& tree = pScene->GetTerrain()->GetChunkTree();
    const auto settled = [&]
    {
        const TerrainChunkTree::ActiveNode *waiting = NodeAt(tree, -8.0f, 8.0f), *textured = NodeAt(tree, 8.0f, 8.0f);
        return waiting && textured && waiting->aTextures[0] && !tree.GetNode(waiting->iNode).aTextures[0] &&
               textured->aTextures[0] == tree.GetNode(textured->iNode).aTextures[0] && pScene->GetTerrain()->GetStatus() == 1.0f;
    };
    ASSERT_TRUE(DrawUntil(settled));
    ASSERT_TRUE(DrawFrame());
    ASSERT_NE(NodeAt(tree, -8.0f, 8.0f)->fScaleU, 1.0f);
    ASSERT_NO_FATAL_FAILURE(ExpectRampWithoutSeams(ReadTarget(), -3.0f, 1.0f, 8.0f));
}

// Every chunk waiting, far nodes and chunks alike show their parts of the root's picture: the ramp
// runs on across them all, and the edges are the root's edge texels.
TEST_P(TerrainTextureSeamsLiveTest, ChunksShownWithTheRootsPictureMeetWithoutSeams)
{
    ASSERT_TRUE(Load());
    const TerrainChunkTree& tree = pScene->GetTerrain()->GetChunkTree();
    for (const float x : {-24.0f, -8.0f, 8.0f, 24.0f})
        for (const float z : {-24.0f, -8.0f, 8.0f, 24.0f})
            ASSERT_NO_FATAL_FAILURE(RemoveChunkTexture(x, z));
    for (const float height : {6.0f, kFar})
    {
        SCOPED_TRACE(testing::Message() << "from " << height);
        LookDownFrom(0.0f, height, 8.0f);
        ASSERT_TRUE(DrawUntil([&] { return tree.GetNode(0).aTextures[0] && pScene->GetTerrain()->GetStatus() == 1.0f; }));
        ASSERT_TRUE(DrawFrame());
        const std::vector<uint8> pixels = ReadTarget();
        if (height > 10.0f)
        {
            ASSERT_NO_FATAL_FAILURE(ExpectRampWithoutSeams(pixels, -kHalf + 0.25f, kHalf - 0.25f, 8.0f));
            ASSERT_NO_FATAL_FAILURE(ExpectEdgeTexels(pixels, 8.0f));
        }
        else
            ASSERT_NO_FATAL_FAILURE(ExpectRampWithoutSeams(pixels, -2.0f, 2.0f, 8.0f));
    }
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, TerrainTextureSeamsLiveTest, ::testing::Values(true, false), Testing::BackEndName);
}
}
