#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "Tests/Platform/Shell/ShellHeadlessGameFixture.h"
#include "Tests/Support/WaitUntil.h"
#include "Tools/Material/MaterialDocument.h"
#include "Tools/Mesh/MeshDocument.h"
#include "Tools/Mesh/MeshShapes.h"
#include "Tools/Movie/OggTheoraWriter.h"
#include "Tools/Texture/TextureFileWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace Quorin::Testing
{
namespace
{
using EngineCore::Testing::PostImage;

constexpr uint32 kOwnColour = 0x306090;
constexpr uint32 kMovieColour = 0xE01010;
constexpr uint32 kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

// The game's script: key 1 puts the pixel map "Paint" in place of the panel's map and paints it in
// four quarters (rows 0 to 3, the first sent to the texture: red then green; rows 4 to 7: blue then
// white); key 2 turns the map a quarter about its middle; key 3 puts the movie "Clip" there and plays
// it; key 4 puts the clip "Empty", which has no frames, there; key 5 gives the panel the material
// "Blank", whose own map is that clip. Each logs what the override holds.
constexpr const char* kOnKeyDown = R"(    local hPanel = scene.getTaggedObject ( user.getScene ( this.getUser ( ) ), "Panel" )
    if nKey == 1 then
        shape.overrideMeshSubsetMaterialEffectMap0 ( hPanel, 0, "Paint", shape.kMapTypePixelMap )
        local hMap = pixelmap.getResourceHandle ( "Paint" )
        pixelmap.lock ( hMap )
        for y = 0, 7 do
            for x = 0, 7 do
                local nRed, nGreen, nBlue = 0, 0, 0
                if y < 4 and x < 4 then nRed = 255
                elseif y < 4 then nGreen = 255
                elseif x < 4 then nBlue = 255
                else nRed, nGreen, nBlue = 255, 255, 255 end
                pixelmap.setPixel ( hMap, x, y, nRed, nGreen, nBlue, 255 )
            end
        end
        pixelmap.unlock ( hMap )
    elseif nKey == 2 then
        shape.setMeshSubsetMaterialEffectMap0AdditionalUVRotation ( hPanel, 0, 0.5, 0.5, 90 )
    elseif nKey == 3 then
        shape.overrideMeshSubsetMaterialEffectMap0 ( hPanel, 0, "Clip", shape.kMapTypeMovie )
        shape.playMeshSubsetMaterialEffectMap0Movie ( hPanel, 0 )
    elseif nKey == 4 then
        shape.overrideMeshSubsetMaterialEffectMap0 ( hPanel, 0, "Empty", shape.kMapTypeTextureClip )
    elseif nKey == 5 then
        shape.setMeshSubsetMaterial ( hPanel, 0, "Blank" )
    end
    local sName, kType = shape.getMeshSubsetMaterialEffectMap0Override ( hPanel, 0 )
    log.message ( "Map ", sName, " ", kType )
)";

// The sample's camera looks at a square panel 30 units wide, ten units in front of it and square to
// its view, so that the panel covers the view and the middle of its map lies in the middle of the
// view, the map's first rows at the top and its first columns on the left. The panel's material is
// unlit: its emissive 0x808080, doubled by the material's map stage, shows its map's colours as they
// are. Its own map is a texture of one colour; the pixel map and the movie the script puts in its
// place are written with the game, the pixel map's file by the engine's own writer (it names no size,
// so it loads at the smallest, 8 by 8), the movie by the Theora writer (frames of one colour). The
// pack holds the movie compressed, as the pack writer writes every file by default.
class MapOverridesGameTest : public HeadlessGameTest
{
protected:
    void SetUp() override
    {
        HeadlessGameTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(WritePanel());
        ASSERT_NO_FATAL_FAILURE(SaveNew(EngineCore::GFXPixelMap::kResourceType, &EngineCore::GFXPixelMap::Create, "Resources/PixelMaps/Paint.pmp"));
        ASSERT_NO_FATAL_FAILURE(
            SaveNew(EngineCore::GFXTextureClip::kResourceType, &EngineCore::GFXTextureClip::Allocate, "Resources/TextureClips/Empty.txc"));
        Tools::MovieSpec movie;
        movie.iWidth = movie.iHeight = 16;
        movie.iFrameCount = 4;
        oRoot.Write("Resources/Movies/Clip.ogg", Tools::EncodeOggTheora(movie, Tools::PaintSolidColours(std::vector<uint32_t>(4, kMovieColour))));

        Tools::SceneDescription scene;
        scene.oEnvironment.SetColor(EngineCore::SceneEnvironment::kBackgroundColor, 0x000000FF);
        scene.oEnvironment.SetColor(EngineCore::SceneEnvironment::kAmbientColor, 0x000000FF);
        for (const auto& [kind, name] : {std::pair{2, "Panel"}, {3, "Panel"}, {1, "Panel"}})
            scene.aResources.Add(EngineCore::ResourceRef{uint8(kind), EngineCore::String(name)});
        // The camera stands at (0, 7, 15) looking 25 degrees down; the panel, facing up as written,
        // is turned 65 degrees to face it.
        ASSERT_NO_FATAL_FAILURE(
            AddObjects(scene, {{{"--translation", "0,2.7738,5.9369"}, {"--rotation", "65,0,0"}, {"--shape", "mesh=Panel,material=Panel"}}}));
        scene.aTags.Add({EngineCore::String("Panel"), 1});
        ASSERT_NO_FATAL_FAILURE(LaunchSceneGame("MapUser", "", kOnKeyDown, scene, "Maps"));
    }

    // A new resource of `kind`, as the engine's own writer saves it, at `file` of the game's files.
    void SaveNew(uint32 kind, bool (*create)(EngineCore::Resource*&), const std::string& file)
    {
        EngineCore::ResourceFactory factory;
        factory.SetCreateFunction(kind, create);
        EngineCore::Resource* resource = factory.CreateResource(kind, "New", "", false);
        ASSERT_NE(resource, nullptr);
        EXPECT_TRUE(resource->Save(Folder(file).c_str()));
        resource->Release();
    }

    // The panel's mesh, material and texture under the game's resources.
    void WritePanel()
    {
        Tools::MeshDocument mesh;
        ASSERT_TRUE(Tools::MeshShapes::AddPlane(mesh.GetMesh(), 30.0f, 30.0f, 1));
        mesh.SetMeshName("Panel");
        ASSERT_TRUE(mesh.Save(Folder("Resources/Meshes/Panel.msh"), ""));
        Tools::MaterialDocument material;
        for (const auto& [option, value] : Options{{"--emissive", "808080FF"},
                                                   {"--ambient", "000000FF"},
                                                   {"--diffuse", "000000FF"},
                                                   {"--effect-map0", "texture:Panel"},
                                                   {"--filtering", "nearest"},
                                                   {"--addressing", "clamp"}})
            ASSERT_TRUE(material.Apply(option, value)) << option;
        ASSERT_TRUE(material.Save(Folder("Resources/Materials/Panel.mat")));
        Tools::MaterialDocument blank;
        for (const auto& [option, value] : Options{{"--emissive", "808080FF"}, {"--ambient", "000000FF"}, {"--diffuse", "000000FF"}, {"--effect-map0", "clip:Empty"}})
            ASSERT_TRUE(blank.Apply(option, value)) << option;
        ASSERT_TRUE(blank.Save(Folder("Resources/Materials/Blank.mat")));
        Tools::TextureImage image(8, 8);
        for (uint32 i = 0; i < 64; ++i)
            for (uint32 c = 0; c < 4; ++c)
                image.aPixels[i * 4 + c] = c < 3 ? uint8(kOwnColour >> (16 - 8 * c)) : 255;
        std::vector<uint8> tga;
        ASSERT_TRUE(Tools::TextureFileWriter::WriteTGA(image, 32, false, false, 1, tga));
        oRoot.Write("Resources/Textures/Panel.tga", std::string(tga.begin(), tga.end()));
    }

    // What the script logs for a key pressed and let go.
    std::vector<std::string> Press(uint8 key) { return Frame({Key(true, key), Key(false, key)}, {"Map "}); }

    // A map colour (0xRRGGBB) as the panel shows it: times the emissive 128 / 255, doubled.
    static std::array<int, 3> Shown(uint32 colour)
    {
        std::array<int, 3> shown{};
        for (uint32 c = 0; c < 3; ++c)
            shown[c] = std::min(255, int(std::lround(double((colour >> (16 - 8 * c)) & 0xFF) * 256.0 / 255.0)));
        return shown;
    }

    // The pixels of the 12 x 12 square in the middle of each quarter of the view (top left, top
    // right, bottom left, bottom right) that differ from the colours the quarters should show by more
    // than `tolerance` in a channel; empty when all match.
    static std::string Mismatches(const PostImage& image, const std::array<uint32, 4>& quarters, int tolerance)
    {
        const std::vector<uint8> bytes = image.Bytes();
        std::string found;
        for (uint32 quarter = 0; quarter < 4; ++quarter)
        {
            const std::array<int, 3> expected = Shown(quarters[quarter]);
            // The image's rows run from the bottom of the view up.
            const int left = quarter % 2 ? kSize * 3 / 4 : kSize / 4, bottom = quarter < 2 ? kSize * 3 / 4 : kSize / 4;
            for (int y = bottom - 6; y < bottom + 6; ++y)
                for (int x = left - 6; x < left + 6; ++x)
                {
                    const uint8* pixel = &bytes[(size_t(y) * kSize + size_t(x)) * 4];
                    for (uint32 c = 0; c < 3; ++c)
                        if (std::abs(int(pixel[c]) - expected[c]) > tolerance)
                        {
                            found += "quarter " + std::to_string(quarter) + " (" + std::to_string(x) + ", " + std::to_string(y) + "): " +
                                     std::to_string(pixel[0]) + " " + std::to_string(pixel[1]) + " " + std::to_string(pixel[2]) + "\n";
                            c = 3;
                        }
                    if (found.size() > 400)
                        return found;
                }
        }
        return found;
    }
};

TEST_P(MapOverridesGameTest, APixelMapInPlaceOfTheMaterialsMapShowsWithItsTurn)
{
    EXPECT_EQ(Press(0), std::vector<std::string>{"Map  0"});
    EXPECT_EQ(Mismatches(FrameAfter({}), {kOwnColour, kOwnColour, kOwnColour, kOwnColour}, 3), "");

    EXPECT_EQ(Press(1), std::vector<std::string>{"Map Paint 5"});
    EXPECT_EQ(Mismatches(FrameAfter({}), {kRed, kGreen, kBlue, kWhite}, 3), "");

    // A quarter turn about the middle: a point at (u, v) shows the map at (1 - v, u).
    EXPECT_EQ(Press(2), std::vector<std::string>{"Map Paint 5"});
    EXPECT_EQ(Mismatches(FrameAfter({}), {kGreen, kWhite, kRed, kBlue}, 3), "");
}

TEST_P(MapOverridesGameTest, AMovieInPlaceOfTheMaterialsMapShowsItsFrames)
{
    EXPECT_EQ(Press(3), std::vector<std::string>{"Map Clip 4"});
    // The movie's frames come from the player's thread. Until the first is shown the override still
    // holds the panel: the material's own map never shows again. The codec may move a flat colour by a
    // step or two.
    const std::array<uint32, 4> own{kOwnColour, kOwnColour, kOwnColour, kOwnColour}, movie{kMovieColour, kMovieColour, kMovieColour, kMovieColour};
    std::string seen;
    EXPECT_TRUE(WaitUntil([&] {
        const PostImage image = FrameAfter({});
        if (Mismatches(image, own, 3).empty())
            ADD_FAILURE() << "the material's own map shows";
        seen = Mismatches(image, movie, 5);
        return seen.empty();
    })) << seen;
}

// A clip without frames gives no texture: the device's default texture, opaque white, stands in, as
// an override of the panel's map and as the map of the panel's material.
TEST_P(MapOverridesGameTest, AClipWithoutFramesInPlaceOfTheMapShowsTheDefaultTexture)
{
    EXPECT_EQ(Press(4), std::vector<std::string>{"Map Empty 2"});
    EXPECT_EQ(Mismatches(FrameAfter({}), {kWhite, kWhite, kWhite, kWhite}, 3), "");
}

TEST_P(MapOverridesGameTest, AMaterialWhoseMapIsAClipWithoutFramesShowsTheDefaultTexture)
{
    EXPECT_EQ(Press(5), std::vector<std::string>{"Map  0"});
    EXPECT_EQ(Mismatches(FrameAfter({}), {kWhite, kWhite, kWhite, kWhite}, 3), "");
}

INSTANTIATE_TEST_SUITE_P(BackEnds, MapOverridesGameTest, ::testing::Values(false, true), HeadlessBackEndName);
}
}
