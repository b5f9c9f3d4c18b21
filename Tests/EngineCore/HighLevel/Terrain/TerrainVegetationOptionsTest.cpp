/*
 * Tests how textual vegetation options become layer settings and instances in a terrain
 * description, and what the engine reads back once that description is loaded. Options are applied
 * one at a time to a description that already holds a layer, then Save checks the result against
 * the grid and the file version. Malformed values are refused while being applied, while a chunk
 * number past the grid or a field too new for the version passes that step and fails at Save. The
 * reason for a refusal is kept in ToolArguments, outside the options object, so it outlives a
 * single case.
 */
#include "EngineCore/HighLevel/Terrain/TerrainVegetationLayer.h"
#include "Tests/EngineCore/HighLevel/Terrain/TerrainTestSupport.h"
#include "Tools/Common/ToolArguments.h"
#include "Tools/Terrain/TerrainVegetationOptions.h"

#include <set>

namespace Quorin::EngineCore
{
namespace
{
using Testing::TerrainTest;
using Tools::TerrainDescription;
using Tools::TerrainVegetationOptions;

using TerrainVegetationOptionsTest = TerrainTest;

// A 2 x 2 grid with one empty layer of `kind` over chunk 0, as --vegetation KIND:0:0 adds it.
TerrainDescription WithLayer(uint8 kind)
{
    TerrainDescription terrain = Testing::Grid(&Testing::Plane);
    TerrainDescription::VegetationLayer layer;
    layer.iKind = kind;
    layer.aChunks.push_back(0);
    terrain.aVegetationLayers.push_back(layer);
    return terrain;
}

// Feeds the pairs in the order given and stops at the first one refused, recording a test failure
// with its reason. Save runs only after all were accepted, and its result is returned without a
// message of its own, so callers have to check the return value.
bool Apply(TerrainVegetationOptions& options, TerrainDescription& terrain, const std::vector<std::pair<const char*, const char*>>& pairs)
{
    // The comma operator lets one statement both record the failure and return false: the streamed
    // message is evaluated first, then dropped in favour of false.
    for (const auto& [option, value] : pairs)
        if (!options.Apply(option, value, terrain))
            return ADD_FAILURE() << option << " " << value << ": " << Tools::ToolArguments::GetRefusal(), false;
    return options.Save(terrain);
}

// A layer's settings and its placed instances load as written: the instance turned a quarter about y,
// its colour's low byte its scale.
TEST_F(TerrainVegetationOptionsTest, ALayerAndItsPlacedInstancesLoadAsGiven)
{
    TerrainDescription terrain = WithLayer(0);
    TerrainVegetationOptions options;
    // The first --plant gives every field: chunk 0, offset (1, 2, -3), a turn of 90 degrees, scale
    // 0.5 and colour FF8000. The second gives only the chunk and the position, leaving the rest at
    // defaults.
    ASSERT_TRUE(Apply(options, terrain,
                      {{"--layer-resource", "Reed"},
                       {"--layer-color", "40FF40C0"},
                       {"--layer-size", "1.5,2"},
                       {"--layer-view-distance", "60"},
                       {"--layer-parameters", "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16"},
                       {"--layer-flags", "0x4"},
                       {"--layer-name", "Reeds"},
                       {"--layer-chunk", "3"},
                       {"--plant", "0:1,2,-3:90:0.5:FF8000"},
                       {"--plant", "3:0,0,0"}}));
    const Terrain& loaded = LoadTerrain("Placed", terrain);
    ASSERT_EQ(loaded.GetVegetationLayerCount(), 1u);
    const TerrainVegetationLayer& layer = loaded.GetVegetationLayer(0);
    EXPECT_EQ(layer.GetKind(), 0u);
    EXPECT_EQ(layer.GetFlags(), 0x4u);
    EXPECT_EQ(layer.GetColor(), 0x40FF40C0u);
    EXPECT_EQ(layer.GetSize().x, 1.5f);
    EXPECT_EQ(layer.GetSize().y, 2.0f);
    EXPECT_EQ(layer.GetViewDistance(), 60.0f);
    for (uint32 number = 1; number <= 16; ++number)
        EXPECT_EQ(layer.GetParameter(number), float(number)) << number;
    EXPECT_EQ(layer.GetName(), String("Reeds"));
    // Chunk 0 is there from WithLayer, and --layer-chunk appends 3 to it instead of replacing it.
    ASSERT_EQ(layer.GetChunks().GetCount(), 2u);
    EXPECT_EQ(layer.GetChunks()[1], 3u);
    const TerrainChunk::VegetationInfos* placed = const_cast<Terrain&>(loaded).GetChunk(0).GetVegetation().Get(0);
    ASSERT_NE(placed, nullptr);
    ASSERT_EQ(placed->aInstances.GetCount(), 1u);
    const TerrainChunk::EntityAnchor& instance = placed->aInstances[0];
    EXPECT_EQ(instance.vPosition.x, 1.0f);
    EXPECT_EQ(instance.vPosition.y, 2.0f);
    EXPECT_EQ(instance.vPosition.z, -3.0f);
    // The orientation is a 3 x 3 matrix in signed bytes, with 127 for 1. At 90 degrees the cosine
    // is 0 and the sine 1, so the x and z axes swap, one of them negated, and y stays upright.
    const int8 quarter[9] = {0, 0, -127, 0, 127, 0, 127, 0, 0};
    for (uint32 i = 0; i < 9; ++i)
        EXPECT_EQ(instance.aOrientation[i], quarter[i]) << i;
    // The colour fills the upper three bytes and the scale the lowest: 0.5 * 255 = 127.5, rounded
    // up to 0x80.
    EXPECT_EQ(instance.iColor, 0xFF800080u);
    ASSERT_NE(const_cast<Terrain&>(loaded).GetChunk(3).GetVegetation().Get(0), nullptr);
}

// Scattered instances lie within their chunk on the terrain, turned and scaled within the range, the
// same ones for the same seed.
TEST_F(TerrainVegetationOptionsTest, ScatteredInstancesStandOnTheTerrainWithinTheirChunk)
{
    // The value reads chunk:count:seed:least,most. Each call starts from a fresh terrain and fresh
    // options, so equal results can come only from the seed. A lambda that returns a value cannot
    // use ASSERT_TRUE, hence the EXPECT_TRUE.
    const auto scatter = [](const char* value)
    {
        TerrainDescription terrain = WithLayer(1);
        TerrainVegetationOptions options;
        EXPECT_TRUE(Apply(options, terrain, {{"--scatter", value}}));
        return terrain;
    };
    const TerrainDescription terrain = scatter("1:40:7:0.25,0.5");
    ASSERT_EQ(terrain.aInstances.size(), 40u);
    EXPECT_EQ(scatter("1:40:7:0.25,0.5").aInstances[17].vPosition.x, terrain.aInstances[17].vPosition.x);
    EXPECT_NE(scatter("1:40:8:0.25,0.5").aInstances[17].vPosition.x, terrain.aInstances[17].vPosition.x);
    std::set<int> turns;
    // Chunk 1 spans x 0 to 32 and z -32 to 0: its centre is (16, -16).
    for (const TerrainDescription::Instance& instance : terrain.aInstances)
    {
        EXPECT_EQ(instance.iChunk, 1u);
        EXPECT_LE(std::fabs(instance.vPosition.x), 16.0f);
        EXPECT_LE(std::fabs(instance.vPosition.z), 16.0f);
        // x and z are offsets from the chunk's centre, so the centre is added back before the
        // height is asked for.
        EXPECT_NEAR(instance.vPosition.y, Testing::Plane(16.0f + instance.vPosition.x, -16.0f + instance.vPosition.z), 1e-4f);
        // 0.25 * 255 = 63.75 and 0.5 * 255 = 127.5, so 63 and 128 bound the scale byte whichever
        // way it is rounded.
        EXPECT_GE(instance.iColor & 0xFF, 63u);
        EXPECT_LE(instance.iColor & 0xFF, 128u);
        // The middle element is the y axis's own y: 127 means the instance stands upright and is
        // turned about y only. Element 0 then varies with the angle, which the set of turns
        // counts.
        EXPECT_EQ(instance.aOrientation[4], 127);
        turns.insert(instance.aOrientation[0]);
    }
    EXPECT_GT(turns.size(), 10u);
    const Terrain& loaded = LoadTerrain("Scattered", terrain);
    const TerrainChunk::VegetationInfos* scattered = const_cast<Terrain&>(loaded).GetChunk(1).GetVegetation().Get(0);
    ASSERT_NE(scattered, nullptr);
    EXPECT_EQ(scattered->aInstances.GetCount(), 40u);
}

// On a grid longer along z than along x, rising along z, every chunk's scattered and planted instances
// stand on the ground of that chunk as the engine loads it: the chunk's row and column are found from the
// count along x.
TEST_F(TerrainVegetationOptionsTest, ScatteredInstancesStandOnTheirOwnChunkOfAGridNotSquare)
{
    TerrainDescription terrain = WithLayer(1);
    // With two chunks along x, chunk 5 is column 1 of row 2. Dividing by the count along z would
    // put it in row 1, 32 units off and so 8 too low on this slope, far outside the tolerance
    // below.
    terrain.iChunksX = 2;
    terrain.iChunksZ = 4;
    terrain.fnHeight = [](float, float z) { return 0.25f * (z + 32.0f); };
    TerrainVegetationOptions options;
    // Planted without a height, an instance stands on the terrain as the scattered ones do; with one,
    // it keeps it.
    ASSERT_TRUE(Apply(options, terrain,
                      {{"--layer-chunk", "5"},
                       {"--scatter", "5:20:3"},
                       {"--layer-chunk", "6"},
                       {"--scatter", "6:20:4"},
                       {"--plant", "7:3,-10"},
                       {"--plant", "6:-2.5,9:45"},
                       {"--plant", "5:1,2,3"}}));
    ASSERT_EQ(terrain.aInstances.size(), 43u);
    // Planted instances come before scattered ones in the list, although the --scatter options
    // were given earlier, so index 2 is the third --plant. Its height of 2 was given, not taken
    // from the ground, so it is removed before the ground check.
    EXPECT_EQ(terrain.aInstances[2].vPosition, Vector3(1.0f, 2.0f, 3.0f));
    terrain.aInstances.erase(terrain.aInstances.begin() + 2);
    Terrain& loaded = LoadTerrain("Tall", terrain);
    ASSERT_EQ(loaded.GetChunkCount(), 8u);
    for (const TerrainDescription::Instance& instance : terrain.aInstances)
    {
        const Box& box = loaded.GetChunk(instance.iChunk).GetBox();
        // The centre is taken from the loaded chunk's box, so the check rests on the engine's own
        // layout and not on the tool's arithmetic.
        const float x = (box.oMin.x + box.oMax.x) / 2.0f + instance.vPosition.x, z = (box.oMin.z + box.oMax.z) / 2.0f + instance.vPosition.z;
        float ground = 0.0f;
        ASSERT_TRUE(loaded.GetHeight(x, z, ground));
        EXPECT_NEAR(instance.vPosition.y, ground, 1e-3f) << "chunk " << instance.iChunk;
    }
}

TEST_F(TerrainVegetationOptionsTest, RefusesWhatTheLayerCannotTakeWithWhy)
{
    // Each reason is a fragment searched for in the whole message. A position takes two or three
    // numbers, so "0:1" falls short and "0:1,2,3,4" runs over. An eight-digit plant colour is
    // refused because the low byte belongs to the scale.
    const struct
    {
        uint8 iKind;
        const char* pOption;
        const char* pValue;
        const char* pReason;
    } cases[] = {
        {2, "--layer-resource", "Reed", "a layer of kind 2 names no resource"},
        {0, "--layer-resource", "../Reed", "a resource name is a path inside its folder"},
        {0, "--layer-size", "1,-1", "a size is not below 0"},
        {0, "--layer-view-distance", "-1", "is not a number from 0"},
        {0, "--layer-parameters", "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17", "takes 1 to 16 numbers"},
        {0, "--layer-flags", "256", "is not a whole number from 0 to 255"},
        {0, "--plant", "0:1", "is not 3 numbers"},
        {0, "--plant", "0:1,2,3,4", "holds more than 3 numbers"},
        {0, "--plant", "0:1,x", "'x' is not a finite number"},
        {0, "--plant", "0:1,2,3:0:1.5", "is not a number from 0 to 1"},
        {0, "--plant", "0:1,2,3:0:1:FF8000C0", "a colour is RRGGBB"},
        {0, "--scatter", "0:0:1", "is not a whole number from 1 to 65535"},
        {0, "--scatter", "0:5:1:0.5,0.25", "the scales are LEAST,MOST"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.pValue);
        TerrainDescription terrain = WithLayer(test.iKind);
        TerrainVegetationOptions options;
        // Without this, a case that set no reason could match one left by the case before.
        Tools::ToolArguments::ClearRefusal();
        EXPECT_FALSE(options.Apply(test.pOption, test.pValue, terrain));
        EXPECT_NE(Tools::ToolArguments::GetRefusal().find(test.pReason), std::string::npos) << Tools::ToolArguments::GetRefusal();
    }
    // A grid with no layer gives the layer options nothing to act on.
    TerrainDescription bare = Testing::Grid(nullptr);
    TerrainVegetationOptions options;
    EXPECT_FALSE(options.Apply("--layer-flags", "1", bare));
    EXPECT_NE(Tools::ToolArguments::GetRefusal().find("give --vegetation first"), std::string::npos);
}

// What only the grid or the version makes wrong is refused as the terrain is written.
TEST_F(TerrainVegetationOptionsTest, RefusesChunksPastTheGridAndFieldsTheVersionLacks)
{
    // Rows mostly pair the last accepted value with the first refused one. Chunk 3 is the last of
    // a 2 x 2 grid; a name needs version 36, parameters need version 2, and a sixteenth parameter
    // that is not 0 needs version 33.
    const struct
    {
        const char* pOption;
        const char* pValue;
        uint8 iVersion;
        bool bWritten;
    } cases[] = {{"--layer-chunk", "3", 39, true},       {"--layer-chunk", "4", 39, false},       {"--plant", "4:0,0,0", 39, false},
                 {"--scatter", "4:1:1", 39, false},      {"--layer-name", "Reeds", 36, true},     {"--layer-name", "Reeds", 35, false},
                 {"--layer-parameters", "1,2,3", 2, true}, {"--layer-parameters", "1,2,3", 1, false}, {"--layer-parameters", "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1", 33, true},
                 {"--layer-parameters", "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1", 32, false}};
    for (const auto& test : cases)
    {
        SCOPED_TRACE(testing::Message() << test.pOption << " " << test.pValue << " at " << int(test.iVersion));
        TerrainDescription terrain = WithLayer(0);
        terrain.iVersion = test.iVersion;
        TerrainVegetationOptions options;
        // Applying has to succeed in the refused rows too, which shows that the refusal comes from
        // Save.
        ASSERT_TRUE(options.Apply(test.pOption, test.pValue, terrain));
        EXPECT_EQ(options.Save(terrain), test.bWritten);
    }
}
}
}
