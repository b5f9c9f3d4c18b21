#include "Tests/EngineCore/HighLevel/Terrain/TerrainTestSupport.h"

#include "EngineCore/HighLevel/Terrain/TerrainHeightMap.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/ResourceKind.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "Tools/Terrain/HeightMapDocument.h"

#include <cstring>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Tools::TerrainDescription;

constexpr uint32 kHeightMap = ResourceKind::kHeightMap;

// Height map files written by the terrain tool's writer under the kernel's root folder, and read by
// the engine's factory; terrain streams holding the tool's geometry modifier records.
class TerrainGeometryModifierTest : public Testing::TerrainTest
{
protected:
    void SetUp() override
    {
        TerrainTest::SetUp();
        pServicesFactory = CoreServices::GetResourceFactory();
        pKernel->SetRootPath(String((oRoot.Path() + "/").c_str()));
    }

    // The tool's document, its options applied in order, saved as HeightMaps/<name>.hmp.
    void WriteHeightMap(const char* name, const std::vector<std::pair<std::string, std::string>>& options)
    {
        oRoot.Write("Resources/HeightMaps/.keep", "");
        {
            Tools::HeightMapDocument document;
            for (const auto& [option, value] : options)
                ASSERT_TRUE(document.Apply(option, value)) << option << " " << value;
            ASSERT_TRUE(document.Save(oRoot.Path() + "/Resources/HeightMaps/" + name + ".hmp"));
        }
        // The document's factory stood in while it lived; the engine's is back.
        EXPECT_EQ(CoreServices::GetResourceFactory(), pServicesFactory);
    }

    TerrainHeightMap* Read(const char* name)
    {
        return static_cast<TerrainHeightMap*>(pKernel->GetResourceFactory()->GetResource(kHeightMap, name, String(), false));
    }

    // A 2 × 2 sloping grid with a colour of its own and one modifier over chunks 0 (whole) and 3 (a
    // 2 × 2 mask), naming `first` and `second`.
    static TerrainDescription Modified(const char* first, const char* second)
    {
        TerrainDescription terrain = Testing::Grid(&Testing::Plane);
        terrain.aColors[2] = 0x12345678u;
        TerrainDescription::GeometryModifier modifier;
        modifier.aValues[0] = 1;
        modifier.aValues[1] = 2;
        modifier.aValues[2] = 3;
        for (uint32 i = 0; i < 14; ++i)
            modifier.aFloats[i] = 0.5f * float(i) - 2.0f;
        modifier.aHeightMaps[0] = first;
        modifier.aHeightMaps[1] = second;
        modifier.aChunks.push_back({0, 0, {}});
        modifier.aChunks.push_back({3, 2, {0, 64, 128, 254}});
        terrain.aGeometryModifiers.push_back(modifier);
        return terrain;
    }

    // Scenes are read from the root folder, as the height maps are.
    Scene* LoadOnDisk(const char* name, const std::string& bytes)
    {
        oRoot.Write(std::string("Scenes/") + name + ".scn", bytes);
        Scene* scene = LoadScene(name, bytes);
        EXPECT_NE(scene->GetTerrain(), nullptr);
        return scene;
    }

    void WriteRidgeAndValley()
    {
        WriteHeightMap("Ridge", {{"--samples", "1,2.5,-3"}});
        WriteHeightMap("Valley", {{"--samples", "0"}});
    }

    Quorin::Testing::TempFolder oRoot;
    ResourceFactory* pServicesFactory = nullptr;
};

TEST_F(TerrainGeometryModifierTest, TheToolsHeightMapsReadBackWithEveryField)
{
    // A 3 × 2 image, bottom row first: 0, 51, 255 then 255, 0, 102 in red.
    oRoot.Write("Levels.ppm", "P3\n3 2\n255\n255 0 0 0 0 0 102 0 0\n0 0 0 51 0 0 255 0 0\n");
    struct Case
    {
        const char* pName;
        std::vector<std::pair<std::string, std::string>> aOptions;
        uint16 aValues[3];
        uint8 aBytes[2];
        std::vector<float> aSamples;
    };
    const std::string image = oRoot.Path() + "/Levels.ppm";
    const Case cases[] = {
        {"Defaults", {}, {0, 0, 1}, {0, 0}, {}},
        // Values 1 and 2 are the grid's sides, which the samples fill.
        {"Listed", {{"--values", "3,1,65535"}, {"--bytes", "255,9"}, {"--samples", "1.5,-0.25"}, {"--samples", "1e30"}}, {3, 1, 65535}, {255, 9}, {1.5f, -0.25f, 1e30f}},
        // The image's sides become values 1 and 2; its levels times the height, row after row from the bottom.
        {"Image", {{"--height", "10"}, {"--image", image}}, {3, 2, 1}, {0, 0}, {0.0f, 2.0f, 10.0f, 10.0f, 0.0f, 4.0f}},
        {"ImageWithValues", {{"--values", "7,1,3"}, {"--image", image}, {"--samples", "8"}}, {7, 1, 3}, {0, 0}, {0.0f, 0.2f, 1.0f, 1.0f, 0.0f, 0.4f, 8.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        WriteHeightMap(c.pName, c.aOptions);
        TerrainHeightMap* map = Read(c.pName);
        ASSERT_NE(map, nullptr);
        for (uint32 i = 0; i < 3; ++i)
            EXPECT_EQ(map->GetValue(i), c.aValues[i]);
        EXPECT_EQ(map->GetByte(0), c.aBytes[0]);
        EXPECT_EQ(map->GetByte(1), c.aBytes[1]);
        ASSERT_EQ(map->GetSamples().GetCount(), c.aSamples.size());
        for (uint32 i = 0; i < c.aSamples.size(); ++i)
            EXPECT_FLOAT_EQ(map->GetSamples()[i], c.aSamples[i]);
        map->Release();
    }
}

TEST_F(TerrainGeometryModifierTest, OptionsTheHeightMapDocumentRefuses)
{
    const std::pair<const char*, const char*> refused[] = {
        {"--values", "1,2"}, {"--values", "1,2,65536"}, {"--bytes", "1,256"}, {"--bytes", "1"}, {"--samples", "1,,2"},
        {"--samples", "x"},  {"--height", "high"},      {"--image", "missing.png"}, {"--slope", "1"}};
    for (const auto& [option, value] : refused)
    {
        Tools::HeightMapDocument document;
        EXPECT_FALSE(document.Apply(option, value)) << option << " " << value;
    }
    EXPECT_EQ(CoreServices::GetResourceFactory(), pServicesFactory);
}

// Geometry modifiers are editing records: the terrain reads past their section whole, loads none of
// the height maps they name and saves the section empty, so a terrain with records saves the same
// bytes as one without.
TEST_F(TerrainGeometryModifierTest, ModifierRecordsTheToolWritesAreReadPastWithTheTerrainIntact)
{
    WriteRidgeAndValley();
    ResourceFactory& factory = *pKernel->GetResourceFactory();
    TerrainDescription two = Modified("Ridge", "Valley");
    TerrainDescription::GeometryModifier second = two.aGeometryModifiers[0];
    second.aHeightMaps[0].Empty();
    second.aChunks = {{1, 0, {}}, {1, 1, {9}}};
    two.aGeometryModifiers.push_back(second);
    struct Case
    {
        const char* pName;
        TerrainDescription oTerrain;
        // A count the section has no room for, when not 0.
        uint16 iClaimedCount;
    };
    const Case cases[] = {{"One", Modified("Ridge", "Valley"), 0}, {"Two", two, 0}, {"CutShort", Modified("Ridge", "Valley"), 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        Array<uint8> content;
        ASSERT_TRUE(Tools::TerrainWriter::WriteToContent(c.oTerrain, content));
        if (c.iClaimedCount)
        {
            // The modifier section follows the chunk section: its size, then its u16 count.
            uint32 chunkSection = 0;
            std::memcpy(&chunkSection, content.GetData() + 1, 4);
            std::memcpy(content.GetData() + 1 + 4 + chunkSection + 4, &c.iClaimedCount, 2);
        }
        Tools::SceneDescription scene;
        scene.aRawContent[Tools::SceneDescription::kRawTerrain] = content;
        Scene* loaded = LoadOnDisk(c.pName, Testing::SceneFileBytes(scene));
        const Terrain* terrain = loaded->GetTerrain();
        ASSERT_NE(terrain, nullptr);
        EXPECT_EQ(terrain->GetChunkCount(), 4u);
        EXPECT_EQ(terrain->GetColor(2), c.oTerrain.aColors[2]);
        EXPECT_EQ(factory.GetLoadedResourceCount(kHeightMap), 0u);
        Array<ResourceRef> refs;
        EXPECT_FALSE(terrain->SearchReferencedResources(kHeightMap, refs, false));
        TerrainDescription plain = c.oTerrain;
        plain.aGeometryModifiers.clear();
        EXPECT_EQ(SavedBytes(loaded), SceneBytes(plain));
    }
}
}
}
