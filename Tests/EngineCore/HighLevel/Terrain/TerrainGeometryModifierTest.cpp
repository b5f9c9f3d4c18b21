#include "Tests/EngineCore/HighLevel/Terrain/TerrainTestSupport.h"

#include "EngineCore/HighLevel/Terrain/TerrainHeightMap.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/ResourceKind.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/ResourceRefLists.h"
#include "Tools/Terrain/HeightMapDocument.h"

#include <cstring>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::Refs;
using Testing::ToRefs;
using Tools::TerrainDescription;

constexpr uint32 kHeightMap = ResourceKind::kHeightMap;

// Height map files written by the terrain tool's writer under the kernel's root folder, and read by
// the engine's factory.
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
        // The document's factory stood in while it lived.
        CoreServices::SetResourceFactory(pServicesFactory);
    }

    TerrainHeightMap* Read(const char* name)
    {
        return static_cast<TerrainHeightMap*>(pKernel->GetResourceFactory()->GetResource(kHeightMap, name, String(), false));
    }

    // A 2 × 2 grid with one modifier over chunks 0 (whole) and 3 (a 2 × 2 mask), naming `first` and
    // `second`.
    static TerrainDescription Modified(const char* first, const char* second)
    {
        TerrainDescription terrain = Testing::Grid(nullptr);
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

    Terrain& LoadModified(const char* name, const char* first = "Ridge", const char* second = "Valley")
    {
        return *LoadOnDisk(name, SceneBytes(Modified(first, second)))->GetTerrain();
    }

    void WriteRidgeAndValley()
    {
        WriteHeightMap("Ridge", {{"--samples", "1,2.5,-3"}});
        WriteHeightMap("Valley", {{"--samples", "0"}});
    }

    static void ExpectModifier(const Terrain& terrain)
    {
        ASSERT_EQ(terrain.GetGeometryModifierCount(), 1u);
        const Terrain::GeometryModifier& modifier = terrain.GetGeometryModifier(0);
        for (uint32 i = 0; i < 3; ++i)
            EXPECT_EQ(modifier.GetValue(i), i + 1);
        for (uint32 i = 0; i < 14; ++i)
            EXPECT_EQ(modifier.GetFloat(i), 0.5f * float(i) - 2.0f);
        ASSERT_NE(modifier.GetHeightMap(0), nullptr);
        EXPECT_STREQ(modifier.GetHeightMap(0)->GetName().GetBuffer(), "Ridge");
        EXPECT_EQ(modifier.GetHeightMap(0)->GetSamples().GetCount(), 3u);
        ASSERT_NE(modifier.GetHeightMap(1), nullptr);
        EXPECT_STREQ(modifier.GetHeightMap(1)->GetName().GetBuffer(), "Valley");
        ASSERT_EQ(modifier.GetChunks().GetCount(), 2u);
        EXPECT_EQ(modifier.GetChunks()[0], 0u);
        EXPECT_EQ(modifier.GetChunks()[1], 3u);
        ASSERT_NE(modifier.GetMasks().Get(0), nullptr);
        EXPECT_EQ(modifier.GetMasks().Get(0)->GetSize(), 0u);
        const TerrainMaskMap* mask = modifier.GetMasks().Get(3);
        ASSERT_NE(mask, nullptr);
        ASSERT_EQ(mask->GetSize(), 2u);
        const uint8 bytes[] = {0, 64, 128, 254};
        EXPECT_EQ(std::memcmp(mask->GetBytes().GetData(), bytes, sizeof bytes), 0);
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
        {"Listed", {{"--values", "7,65535,0"}, {"--bytes", "255,9"}, {"--samples", "1.5,-0.25"}, {"--samples", "1e30"}}, {7, 65535, 0}, {255, 9}, {1.5f, -0.25f, 1e30f}},
        // The image's sides become values 1 and 2; its levels times the height, row after row from the bottom.
        {"Image", {{"--height", "10"}, {"--image", image}}, {3, 2, 1}, {0, 0}, {0.0f, 2.0f, 10.0f, 10.0f, 0.0f, 4.0f}},
        {"ImageWithValues", {{"--values", "1,2,3"}, {"--image", image}, {"--samples", "8"}}, {1, 2, 3}, {0, 0}, {0.0f, 0.2f, 1.0f, 1.0f, 0.0f, 0.4f, 8.0f}},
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
    CoreServices::SetResourceFactory(pServicesFactory);
}

TEST_F(TerrainGeometryModifierTest, ALoadedModifierHoldsItsRecordAndLoadsItsHeightMaps)
{
    WriteRidgeAndValley();
    ResourceFactory& factory = *pKernel->GetResourceFactory();
    EXPECT_EQ(factory.GetLoadedResourceCount(kHeightMap), 0u);
    const Terrain& terrain = LoadModified("Modified");
    ASSERT_NO_FATAL_FAILURE(ExpectModifier(terrain));
    EXPECT_EQ(factory.GetLoadedResourceCount(kHeightMap), 2u);
    EXPECT_TRUE(factory.IsResourceLoaded(kHeightMap, "Ridge", String()));

    const Refs maps = {{kHeightMap, "Ridge"}, {kHeightMap, "Valley"}};
    // The filtered search takes only the resources that pass their state test.
    TerrainHeightMap* ridge = terrain.GetGeometryModifier(0).GetHeightMap(0);
    ASSERT_NE(ridge, nullptr);
    ridge->SetStateFlags(ridge->GetStateFlags() | Resource::kState4);
    struct Case
    {
        const char* pName;
        uint32 iKind;
        bool bLoadedOnly;
        Refs aExpected;
    };
    const Case cases[] = {{"height maps", kHeightMap, false, maps},
                          {"every kind", ResourceKind::kAny, false, maps},
                          {"filtered height maps", kHeightMap, true, {{kHeightMap, "Ridge"}}},
                          {"textures: none", ResourceKind::kTexture, false, {}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        Array<ResourceRef> refs;
        EXPECT_EQ(terrain.SearchReferencedResources(c.iKind, refs, c.bLoadedOnly), !c.aExpected.empty());
        EXPECT_EQ(ToRefs(refs), c.aExpected);
    }
}

TEST_F(TerrainGeometryModifierTest, ASavedModifierReadsBackTheSame)
{
    WriteRidgeAndValley();
    Scene* scene = LoadOnDisk("First", SceneBytes(Modified("Ridge", "Valley")));
    ASSERT_NE(scene->GetTerrain(), nullptr);
    const std::string saved = SavedBytes(scene);
    Scene* again = LoadOnDisk("Again", saved);
    ASSERT_NE(again->GetTerrain(), nullptr);
    ASSERT_NO_FATAL_FAILURE(ExpectModifier(*again->GetTerrain()));
    // The same height maps, shared by name.
    EXPECT_EQ(again->GetTerrain()->GetGeometryModifier(0).GetHeightMap(0), scene->GetTerrain()->GetGeometryModifier(0).GetHeightMap(0));
}

TEST_F(TerrainGeometryModifierTest, AHeightMapThatDoesNotLoadLeavesItsPlaceEmpty)
{
    WriteRidgeAndValley();
    // The second map named by a file missing, or as a resource of another kind (a texture): the byte
    // of its kind follows the section's size and count, the values, the floats and the first name.
    const uint32 secondKind = 4 + 2 + 3 + 14 * 4 + 1 + 4 + 5;
    struct Case
    {
        const char* pName;
        const char* pSecond;
        uint8 iKind;
        size_t iWarnings;
    };
    const Case cases[] = {{"Missing", "Nowhere", kHeightMap, 0}, {"OtherKind", "Valley", 1, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        Array<uint8> content;
        ASSERT_TRUE(Tools::TerrainWriter::WriteToContent(Modified("Ridge", c.pSecond), content));
        uint32 chunkSection = 0;
        std::memcpy(&chunkSection, content.GetData() + 1, 4);
        content[1 + 4 + chunkSection + secondKind] = c.iKind;
        Tools::SceneDescription scene;
        scene.aRawContent[Tools::SceneDescription::kRawTerrain] = content;
        Testing::LogRecorder log;
        const Terrain& terrain = *LoadOnDisk(c.pName, Testing::SceneFileBytes(scene))->GetTerrain();
        EXPECT_EQ(Testing::LogRecorder::CountBeginningWith("Terrain geometry modifier names 'Valley' as a resource of kind 1"), c.iWarnings);
        ASSERT_EQ(terrain.GetGeometryModifierCount(), 1u);
        const Terrain::GeometryModifier& modifier = terrain.GetGeometryModifier(0);
        EXPECT_NE(modifier.GetHeightMap(0), nullptr);
        EXPECT_EQ(modifier.GetHeightMap(1), nullptr);
        // The chunks after the names are still read.
        EXPECT_EQ(modifier.GetChunks().GetCount(), 2u);
        Array<ResourceRef> refs;
        EXPECT_TRUE(terrain.SearchReferencedResources(kHeightMap, refs, false));
        EXPECT_EQ(ToRefs(refs), Refs({{kHeightMap, "Ridge"}}));
    }
}

TEST_F(TerrainGeometryModifierTest, RemovingAChunkRenumbersTheModifiersListAndTheTerrainReleasesItsHeightMaps)
{
    WriteRidgeAndValley();
    ResourceFactory& factory = *pKernel->GetResourceFactory();
    {
        Array<uint8> content;
        ASSERT_TRUE(Tools::TerrainWriter::WriteToContent(Modified("Ridge", "Valley"), content));
        File file;
        file.OpenInMemory(true);
        file.AddData(content.GetCount(), content.GetData());
        Terrain terrain;
        ASSERT_TRUE(terrain.Load(file, content.GetCount()));
        ASSERT_EQ(terrain.GetGeometryModifierCount(), 1u);
        EXPECT_EQ(factory.GetLoadedResourceCount(kHeightMap), 2u);
        terrain.RemoveChunk(1);
        const Terrain::GeometryModifier& modifier = terrain.GetGeometryModifier(0);
        ASSERT_EQ(modifier.GetChunks().GetCount(), 2u);
        EXPECT_EQ(modifier.GetChunks()[1], 2u);
        ASSERT_NE(modifier.GetMasks().Get(2), nullptr);
        EXPECT_EQ(modifier.GetMasks().Get(2)->GetSize(), 2u);
        EXPECT_EQ(modifier.GetMasks().Get(3), nullptr);
    }
    EXPECT_EQ(factory.GetLoadedResourceCount(kHeightMap), 0u);
}

TEST_F(TerrainGeometryModifierTest, AModifierSectionCutShortKeepsTheRestOfTheTerrain)
{
    WriteRidgeAndValley();
    TerrainDescription terrain = Modified("Ridge", "Valley");
    Array<uint8> content;
    ASSERT_TRUE(Tools::TerrainWriter::WriteToContent(terrain, content));
    // The modifier section follows the chunk section: its size, u16 count, then the record. Claim a
    // second record the section has no room for.
    uint32 chunkSection = 0;
    std::memcpy(&chunkSection, content.GetData() + 1, 4);
    const uint32 modifiers = 1 + 4 + chunkSection;
    uint16 count = 2;
    std::memcpy(content.GetData() + modifiers + 4, &count, 2);
    Tools::SceneDescription scene;
    scene.aRawContent[Tools::SceneDescription::kRawTerrain] = content;
    Scene* cut = LoadOnDisk("Cut", Testing::SceneFileBytes(scene));
    ASSERT_NE(cut->GetTerrain(), nullptr);
    const Terrain& loaded = *cut->GetTerrain();
    EXPECT_EQ(loaded.GetChunkCount(), 4u);
    EXPECT_EQ(loaded.GetGeometryModifierCount(), 0u);
    EXPECT_EQ(loaded.GetColor(2), terrain.aColors[2]);
}
}
}
