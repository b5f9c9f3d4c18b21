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

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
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

// A flat terrain of 2 × 2 chunks of 16 units around the origin, textured by the terrain tool from a
// four-colour quadrant picture, seen from straight above, each chunk shown as itself. The tool's
// default ambient colour 0x80, doubled by the material's combine mode, shows each texel as it is under
// the scene's white ambient light.
class TerrainTexturesLiveTest : public Testing::RendererLiveTestBase<kSide>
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
        // Rows from the top, the greatest z; every quadrant 8 pixels a side.
        std::string image = "P3\n16 16\n255\n";
        for (uint32 row = 0; row < 16; ++row)
            for (uint32 column = 0; column < 16; ++column)
            {
                const uint8* color = kQuadrants[column / 8][row < 8 ? 1 : 0];
                image += std::to_string(color[0]) + " " + std::to_string(color[1]) + " " + std::to_string(color[2]) + "\n";
            }
        std::filesystem::create_directories(oRoot / "Resources/Textures");
        sPicture = oRoot.Write("Quadrants.ppm", image);
        ASSERT_NO_FATAL_FAILURE(Cut(2, 16));
        pCamera->GetTransform().SetTranslation(Vector3(0.0f, 50.0f, 0.0f), kParentSpace);
        pCamera->GetTransform().LookAt(Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, -1.0f), kGlobalSpace, 1.0f);
        pCamera->Update(true);
    }

    // The textures cut for `chunks` by `chunks` chunks of `size` units over the same 32 units.
    void Cut(uint16 chunks, uint32 size)
    {
        Tools::TerrainChunkTreeOptions options;
        ASSERT_TRUE(options.Apply("--texture-image", sPicture));
        ASSERT_TRUE(options.Apply("--texture-folder", oRoot / "Resources/Textures"));
        oDescription = Tools::TerrainDescription();
        oDescription.iChunksX = oDescription.iChunksZ = chunks;
        oDescription.iChunkSize = size;
        oDescription.iVertices = uint8(size + 1);
        oDescription.vOrigin = Vector3(-16.0f, 0.0f, -16.0f);
        ASSERT_TRUE(options.Save(oDescription, oRoot / "Textured.scn"));
    }

    bool Load()
    {
        if (!Testing::LoadWrittenTerrain(*pScene, oDescription))
            return false;
        pScene->GetTerrain()->SetLODSwitchThreshold(0.05f);
        return true;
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

    Quorin::Testing::TempFolder oRoot;
    std::string sPicture;
    Tools::TerrainDescription oDescription;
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
}
}
