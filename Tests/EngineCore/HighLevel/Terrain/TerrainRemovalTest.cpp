#include "Tests/EngineCore/HighLevel/Terrain/TerrainTestSupport.h"

#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "Tests/Support/LogRecorder.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;
using Testing::TerrainTest;
using Tools::TerrainDescription;

// Layer → the x offsets of a chunk's instances of it, which name where each was put: chunk × 10 +
// layer.
using Entries = std::map<uint32, std::vector<float>>;
// Per layer, its name and the chunks it lists; its masks are under the same chunks.
struct LayerState
{
    std::string sName;
    std::vector<uint32> aChunks;
    friend bool operator==(const LayerState&, const LayerState&) = default;
};

Entries EntriesOf(const TerrainChunk& chunk)
{
    Entries entries;
    const TerrainChunk::VegetationTable& table = chunk.GetVegetation();
    for (uint32 e = 0; e < table.GetCount(); ++e)
    {
        std::vector<float>& offsets = entries[table.GetKeyAt(e)];
        for (const TerrainChunk::EntityAnchor& instance : table.GetAt(e).aInstances)
            offsets.push_back(instance.vPosition.x);
    }
    return entries;
}

std::vector<LayerState> LayersOf(const Terrain& terrain)
{
    std::vector<LayerState> layers;
    for (uint32 i = 0; i < terrain.GetVegetationLayerCount(); ++i)
    {
        const TerrainVegetationLayer& layer = terrain.GetVegetationLayer(i);
        LayerState state{layer.GetName().GetBuffer(), std::vector<uint32>(layer.GetChunks().begin(), layer.GetChunks().end())};
        const auto& masks = layer.GetMasks().GetKeys();
        EXPECT_EQ(std::vector<uint32>(masks.begin(), masks.end()), state.aChunks) << "the masks of layer " << state.sName;
        layers.push_back(state);
    }
    return layers;
}

// A 2 × 2 terrain with three layers: "A" over chunks 0 and 1, "B" over 1 and 3, "C" over 2 and 3.
// Each listed chunk has one instance of the layer; chunk 0 also has one of "C", which does not list
// it. `flags` are the terrain's (chunk collision).
TerrainDescription Layered(uint32 flags = 0)
{
    TerrainDescription terrain = Testing::Grid(&Testing::Plane);
    terrain.iFlags = flags;
    const std::pair<const char*, std::vector<uint16>> layers[] = {{"A", {0, 1}}, {"B", {1, 3}}, {"C", {2, 3}}};
    for (uint32 l = 0; l < 3; ++l)
    {
        TerrainDescription::VegetationLayer layer;
        layer.sName = layers[l].first;
        layer.aChunks = layers[l].second;
        terrain.aVegetationLayers.push_back(layer);
        std::vector<uint16> chunks = layers[l].second;
        if (l == 2)
            chunks.push_back(0);
        for (uint16 chunk : chunks)
        {
            TerrainDescription::Instance instance;
            instance.iChunk = chunk;
            instance.iLayer = l;
            instance.vPosition = Vector3(float(chunk * 10 + l), 0.0f, 0.0f);
            terrain.aInstances.push_back(instance);
        }
    }
    return terrain;
}

TEST_F(TerrainTest, RemovingAVegetationLayerMovesTheChunksInstancesOfLaterLayersDown)
{
    Terrain& terrain = LoadTerrain("Layers", Layered());
    ASSERT_EQ(terrain.GetVegetationLayerCount(), 3u);
    ASSERT_EQ(EntriesOf(terrain.GetChunk(0)), Entries({{0, {0.0f}}, {2, {2.0f}}}));

    // Past the last, nothing changes.
    terrain.RemoveVegetationLayer(3);
    terrain.RemoveVegetationLayer(0xFFFFFFFFu);
    ASSERT_EQ(terrain.GetVegetationLayerCount(), 3u);

    terrain.RemoveVegetationLayer(0);
    EXPECT_EQ(LayersOf(terrain), std::vector<LayerState>({{"B", {1, 3}}, {"C", {2, 3}}}));
    // Chunk 0's instances of "C" follow it though "C" does not list chunk 0.
    const Entries after[4] = {{{1, {2.0f}}}, {{0, {11.0f}}}, {{1, {22.0f}}}, {{0, {31.0f}}, {1, {32.0f}}}};
    for (uint32 k = 0; k < 4; ++k)
        EXPECT_EQ(EntriesOf(terrain.GetChunk(k)), after[k]) << "chunk " << k;

    // The last layer: the others keep their keys.
    terrain.RemoveVegetationLayer(1);
    EXPECT_EQ(LayersOf(terrain), std::vector<LayerState>({{"B", {1, 3}}}));
    const Entries last[4] = {{}, {{0, {11.0f}}}, {}, {{0, {31.0f}}}};
    for (uint32 k = 0; k < 4; ++k)
        EXPECT_EQ(EntriesOf(terrain.GetChunk(k)), last[k]) << "chunk " << k;

    // Drawn and saved as it now is.
    Array<Object*> cameras;
    cameras.Add(Camera(Vector3(16.0f, 100.0f, 16.0f), Vector3(16.0f, 0.0f, 16.0f)));
    terrain.ComputeVisibleChunks(cameras);
    Scene* reloaded = LoadScene("LayersSaved", SavedBytes(terrain.GetScene()));
    ASSERT_NE(reloaded->GetTerrain(), nullptr);
    EXPECT_EQ(LayersOf(*reloaded->GetTerrain()), std::vector<LayerState>({{"B", {1, 3}}}));
    for (uint32 k = 0; k < 4; ++k)
        EXPECT_EQ(EntriesOf(reloaded->GetTerrain()->GetChunk(k)), last[k]) << "chunk " << k;
}

// The layers name chunks by index: after a removal they name the same chunks by their new indices.
TEST_F(TerrainTest, RemovingAChunkKeepsTheLayersOnTheirChunks)
{
    Terrain& terrain = LoadTerrain("Chunks", Layered());
    Array<Object*> cameras;
    cameras.Add(Camera(Vector3(0.0f, 100.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f)));
    terrain.ComputeVisibleChunks(cameras);
    ASSERT_GT(terrain.GetSortedChunks().GetCount(), 0u);
    const Object* objects[4];
    for (uint32 k = 0; k < 4; ++k)
        objects[k] = terrain.GetChunk(k).GetObject();
    const uint32 nodes = terrain.GetChunkTree().GetNodeCount();

    // Out of range, nothing changes.
    terrain.RemoveChunk(4);
    terrain.RemoveChunk(0xFFFFFFFFu);
    ASSERT_EQ(terrain.GetChunkCount(), 4u);
    EXPECT_EQ(terrain.GetChunkTree().GetNodeCount(), nodes);
    EXPECT_GT(terrain.GetSortedChunks().GetCount(), 0u);

    LogRecorder log;
    terrain.RemoveChunk(1);
    ASSERT_EQ(terrain.GetChunkCount(), 3u);
    // The chunks keep their objects and instances, which are keyed by layer.
    const uint32 remaining[3] = {0, 2, 3};
    const Entries entries[3] = {{{0, {0.0f}}, {2, {2.0f}}}, {{2, {22.0f}}}, {{1, {31.0f}}, {2, {32.0f}}}};
    for (uint32 k = 0; k < 3; ++k)
    {
        EXPECT_EQ(terrain.GetChunk(k).GetObject(), objects[remaining[k]]) << "chunk " << k;
        EXPECT_EQ(EntriesOf(terrain.GetChunk(k)), entries[k]) << "chunk " << k;
    }
    EXPECT_EQ(LayersOf(terrain), std::vector<LayerState>({{"A", {0}}, {"B", {2}}, {"C", {1, 2}}}));
    // The last view's chunks are gone with their indices; three chunks fill no grid, so no tree is
    // made over them.
    EXPECT_EQ(terrain.GetSortedChunks().GetCount(), 0u);
    EXPECT_EQ(terrain.GetChunkTree().GetNodeCount(), 0u);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Terrain quadtree not built : 3 chunks do not fill a grid of 2 x 2"), 1u);
    terrain.ComputeVisibleChunks(cameras);

    // Saved and read back, the layers name the same chunks.
    Scene* reloaded = LoadScene("ChunksSaved", SavedBytes(terrain.GetScene()));
    ASSERT_NE(reloaded->GetTerrain(), nullptr);
    ASSERT_EQ(reloaded->GetTerrain()->GetChunkCount(), 3u);
    EXPECT_EQ(LayersOf(*reloaded->GetTerrain()), std::vector<LayerState>({{"A", {0}}, {"B", {2}}, {"C", {1, 2}}}));
    for (uint32 k = 0; k < 3; ++k)
        EXPECT_EQ(EntriesOf(reloaded->GetTerrain()->GetChunk(k)), entries[k]) << "chunk " << k;
}

// Removing the upper row leaves a full grid of one row: the tree is made again over it, the box
// shrinks and the heights are still found where chunks remain.
TEST_F(TerrainTest, AChunkTreeIsMadeAgainOverTheChunksThatRemain)
{
    Terrain& terrain = LoadTerrain("Row", Layered());
    const Object* lower[2] = {terrain.GetChunk(0).GetObject(), terrain.GetChunk(1).GetObject()};
    terrain.RemoveChunk(3);
    terrain.RemoveChunk(2);
    ASSERT_EQ(terrain.GetChunkCount(), 2u);
    EXPECT_EQ(terrain.GetCountX(), 2u);
    EXPECT_EQ(terrain.GetCountZ(), 1u);
    EXPECT_EQ(terrain.GetBox().oMax.z, 0.0f);
    const TerrainChunkTree& tree = terrain.GetChunkTree();
    ASSERT_EQ(tree.GetRoots().GetCount(), 2u);
    for (uint32 r = 0; r < 2; ++r)
        EXPECT_EQ(tree.GetNode(tree.GetRoots()[r]).pObject, lower[r]);
    float height = 0.0f;
    ASSERT_TRUE(terrain.GetHeight(10.0f, -12.0f, height));
    EXPECT_NEAR(height, Testing::Plane(10.0f, -12.0f), 0.006f);
    EXPECT_FALSE(terrain.GetHeight(10.0f, 12.0f, height));
    EXPECT_EQ(LayersOf(terrain), std::vector<LayerState>({{"A", {0, 1}}, {"B", {1}}, {"C", {}}}));
    Array<Object*> cameras;
    cameras.Add(Camera(Vector3(0.0f, 100.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f)));
    terrain.ComputeVisibleChunks(cameras);
    EXPECT_GT(tree.GetActiveNodes().GetCount(), 0u);
}

// A removed chunk leaves the physics, and the chunks after it are hit under their new indices.
TEST_F(TerrainTest, ARemovedChunkNoLongerCollides)
{
    Scene* scene = LoadScene("Solid", SceneBytes(Layered(Terrain::kFlagChunkCollision)));
    Terrain& terrain = *scene->GetTerrain();
    SceneDynamicsManager& dynamics = *scene->GetDynamicsManager();
    ASSERT_EQ(dynamics.GetTerrainGeomCount(), 4u);
    terrain.RemoveChunk(1);
    EXPECT_EQ(dynamics.GetTerrainGeomCount(), 3u);
    struct Case
    {
        float fX, fZ;
        bool bHit;
        uint32 iChunk;
    };
    // Old chunks 0, 1, 2 and 3 in turn.
    const Case cases[] = {{-16.0f, -16.0f, true, 0}, {16.0f, -16.0f, false, 0}, {-16.0f, 16.0f, true, 1}, {16.0f, 16.0f, true, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.fX << ", " << c.fZ);
        SceneDynamicsManager::RayHit hit;
        uint32 chunk = 99;
        EXPECT_EQ(dynamics.GetFirstHitTerrainChunk(Vector3(c.fX, 50.0f, c.fZ), Vector3(c.fX, -50.0f, c.fZ), chunk, hit), c.bHit);
        if (c.bHit)
        {
            EXPECT_EQ(chunk, c.iChunk);
            EXPECT_NEAR(hit.oPoint.y, Testing::Plane(c.fX, c.fZ), 0.02f);
        }
    }
}
}
}
