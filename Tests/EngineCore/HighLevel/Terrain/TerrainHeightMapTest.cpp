/*
 * Checks how height maps are created, saved and read through the resource factory. Some files are
 * saved by the engine and read back, others are put together byte by byte so that their version
 * and sample count can disagree with what follows. The maps come from the factory as pointers that
 * the tests release themselves.
 */
#include "EngineCore/HighLevel/Terrain/TerrainHeightMap.h"

#include "EngineCore/LowLevel/Core/File.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/ResourceTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;

class TerrainHeightMapTest : public Testing::ResourceTest
{
protected:
    // The factory makes resources through the function registered for their type, so this has to
    // come before a test asks for a height map.
    TerrainHeightMapTest() { oFactory.SetCreateFunction(TerrainHeightMap::kResourceType, &TerrainHeightMap::Create); }

    // The caller releases the result. A null from the factory passes through the cast unchanged.
    TerrainHeightMap* Get(const char* name)
    {
        return static_cast<TerrainHeightMap*>(oFactory.GetResource(TerrainHeightMap::kResourceType, name, String(), false));
    }

    // A file of the kind's layout: the tag, `version`, the header values, `count` and the samples.
    void WriteFile(const char* name, uint8 version, uint32 count, std::initializer_list<float> samples)
    {
        // The length is given because the literal contains zero bytes, at the first of which the
        // string would otherwise end.
        std::string bytes = std::string("\x03\0\0\0RwX", 7) + char(version);
        const uint8 header[] = {1, 0, 2, 0, 3, 0, 4, 5};
        bytes.append(reinterpret_cast<const char*>(header), sizeof header);
        // Written as passed in and not taken from `samples`, so that a test can claim more samples
        // than the file holds.
        bytes.append(reinterpret_cast<const char*>(&count), sizeof count);
        for (float sample : samples)
            bytes.append(reinterpret_cast<const char*>(&sample), sizeof sample);
        oFolder.Write(std::string("Resources/HeightMaps/") + name + ".hmp", bytes);
    }
};

TEST_F(TerrainHeightMapTest, ANewHeightMapIsEmptyAndSaveable)
{
    Resource* resource = nullptr;
    ASSERT_TRUE(TerrainHeightMap::Create(resource));
    EXPECT_EQ(resource->GetType(), 23u);
    EXPECT_EQ(resource->GetStateFlags(), uint32(Resource::kStateSaveable));
    const TerrainHeightMap& map = *static_cast<TerrainHeightMap*>(resource);
    EXPECT_EQ(map.GetValue(0), 0u);
    EXPECT_EQ(map.GetValue(2), 1u);
    EXPECT_EQ(map.GetSamples().GetCount(), 0u);
    resource->Release();
}

TEST_F(TerrainHeightMapTest, SavedSamplesAndHeaderValuesReadBackBitForBit)
{
    oFolder.Write("Resources/HeightMaps/.keep", "");
    TerrainHeightMap* map = static_cast<TerrainHeightMap*>(oFactory.CreateResource(TerrainHeightMap::kResourceType, "Hill", String(), false));
    ASSERT_NE(map, nullptr);
    for (uint32 i = 0; i < 3; ++i)
        map->SetValue(i, uint16(100 + i));
    map->SetByte(0, 7);
    map->SetByte(1, 9);
    const float samples[] = {1.5f, -0.1f, 1e30f};
    for (float sample : samples)
        map->GetSamples().Add(sample);
    EXPECT_TRUE(map->Save(String()));
    map->Release();
    TerrainHeightMap* read = Get("Hill");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetValue(0), 100u);
    EXPECT_EQ(read->GetValue(2), 102u);
    EXPECT_EQ(read->GetByte(1), 9u);
    ASSERT_EQ(read->GetSamples().GetCount(), 3u);
    // Compares the bits, so even the smallest rounding of -0.1, which a float cannot hold exactly,
    // would show.
    EXPECT_EQ(std::memcmp(read->GetSamples().GetData(), samples, sizeof samples), 0);
    // Reloading empties the samples first.
    EXPECT_TRUE(read->Reload());
    // Samples added to the old ones would make 6.
    EXPECT_EQ(read->GetSamples().GetCount(), 3u);
    read->Release();
}

TEST_F(TerrainHeightMapTest, FilesReadWhatTheyHold)
{
    struct Case
    {
        const char* pName;
        uint8 iVersion;
        uint32 iCount;
        // The values behind this list live as long as `cases`, which is initialised in place; a
        // Case copied out of it would not keep them alive.
        std::initializer_list<float> aSamples;
        uint32 iRead;
    };
    // 0x40000000 samples of 4 bytes take 2^32 bytes, which wraps to 0 in 32 bits, so a size check
    // done in that width would let the count through.
    const Case cases[] = {{"Empty", 0, 0, {}, 0},
                          {"Two", 0, 2, {4.0f, 5.0f}, 2},
                          // A newer file only warns.
                          {"Newer", 1, 1, {4.0f}, 1},
                          // A count past the bytes keeps the samples that are there.
                          {"Short", 0, 0x40000000, {4.0f, 5.0f}, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        WriteFile(c.pName, c.iVersion, c.iCount, c.aSamples);
        LogRecorder log;
        TerrainHeightMap* map = Get(c.pName);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->GetValue(0), 1u);
        EXPECT_EQ(map->GetValue(2), 3u);
        EXPECT_EQ(map->GetByte(0), 4u);
        EXPECT_EQ(map->GetByte(1), 5u);
        EXPECT_EQ(map->GetSamples().GetCount(), c.iRead);
        EXPECT_EQ(LogRecorder::CountBeginningWith("Trying to load resource file"), c.iVersion > 0 ? 1u : 0u);
        map->Release();
    }
    LogRecorder log;
    EXPECT_EQ(Get("Missing"), nullptr);
}
}
}
