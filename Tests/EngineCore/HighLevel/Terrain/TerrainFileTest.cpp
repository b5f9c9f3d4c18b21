/*
 * Builds terrains from descriptions, packs them into scene files, loads those with the engine,
 * then checks what the terrain answers and which bytes it saves again. That path is taken with
 * ordinary terrains, heights near the float limits, borders that need stitching and older stream
 * versions. Other tests overwrite or shorten the terrain's bytes, or write a node tree by hand,
 * and check how much still loads. The last test needs no stream: it places chunk boxes in code and
 * derives grid counts and a tree from them. A scene's terrain goes when the scene is cleared, so
 * pointers to it must not be kept past that.
 */
#include "Tests/EngineCore/HighLevel/Terrain/TerrainTestSupport.h"

#include "EngineCore/HighLevel/Terrain/TerrainStreamReader.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "Tests/Support/LogRecorder.h"

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;
using Testing::TerrainTest;
using Tools::TerrainDescription;

// A grass layer over chunks 0 and 3 with every parameter its own value, and instances in both; a
// vertex every 4 units.
TerrainDescription Planted(uint8 version)
{
    TerrainDescription terrain = Testing::Grid(&Testing::Plane);
    terrain.iVertices = 9;
    terrain.iVersion = version;
    TerrainDescription::VegetationLayer grass;
    grass.iFlags = 0x01;
    grass.vSize = EngineCore::Vector2(2.0f, 3.0f);
    grass.fViewDistance = 80.0f;
    // Element i holds i + 1, so GetParameter(n) on a loaded layer answers n: element 6 holds 7 and
    // is parameter 7. A parameter read from the wrong place, or left at its default of 1 or 0.7,
    // is then told apart by its value.
    for (uint32 i = 0; i < 16; ++i)
        grass.aParameters[i] = float(i + 1);
    grass.aChunks = {0, 3};
    grass.sName = "Grass";
    terrain.aVegetationLayers.push_back(grass);
    TerrainDescription::Instance tuft;
    tuft.vPosition = Vector3(1.0f, 2.0f, 3.0f);
    tuft.iColor = 0x28140AC8u;
    terrain.aInstances.push_back(tuft);
    // The second instance reuses the first, so the two differ in chunk and position but share the
    // colour.
    tuft.iChunk = 3;
    tuft.vPosition = Vector3(-4.0f, 0.5f, 6.0f);
    terrain.aInstances.push_back(tuft);
    return terrain;
}

// The bytes come from the tools' writer and are compared with what the engine saves after loading
// them, so the two must agree on the whole layout. A change to one side's format has to be made on
// the other as well.
TEST_F(TerrainTest, TerrainsOfTheWriterRoundTripByteForByte)
{
    TerrainDescription compact = Testing::Grid(&Testing::Hills);
    compact.iFlags = Terrain::kFlagChunkCollision | Terrain::kFlagCompactNormals;
    // Across one chunk of 32 units this climbs 300 * 32 + 32 = 9632 units.
    TerrainDescription steep = Testing::Grid([](float x, float z) { return 300.0f * x + z; });
    TerrainDescription tiny;
    // Two vertices a side leave a single cell of 4 units, over which the height rises by 0.5.
    tiny.iVertices = 2;
    tiny.iChunkSize = 4;
    tiny.fnHeight = [](float x, float) { return 0.125f * x; };
    // A chunk listed twice has one mask.
    TerrainDescription twice = Planted(39);
    twice.aVegetationLayers[0].aChunks = {3, 0, 3};
    // The pushed element lives in the same vector, which push_back has to allow for even when it
    // reallocates. The copy takes the repeated chunk along, so both layers list chunk 3 twice.
    twice.aVegetationLayers.push_back(twice.aVegetationLayers[0]);
    TerrainDescription wide = Testing::Grid(&Testing::Hills);
    // Unequal counts on the two axes, so that x and z taken for each other would show.
    wide.iChunksX = 4;
    wide.iChunksZ = 1;
    struct Case
    {
        const char* pName;
        TerrainDescription oTerrain;
    };
    const Case cases[] = {{"Flat", Testing::Grid(nullptr)}, {"Plane", Testing::Grid(&Testing::Plane)}, {"Compact", compact}, {"Steep", steep},
                          {"Tiny", tiny},          {"Wide", wide},                    {"Planted", Planted(39)}, {"Twice", twice}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        const std::string bytes = SceneBytes(c.oTerrain);
        Scene* scene = LoadScene(c.pName, bytes);
        ASSERT_NE(scene->GetTerrain(), nullptr);
        EXPECT_EQ(scene->GetTerrain()->GetVegetationLayerCount(), c.oTerrain.aVegetationLayers.size());
        EXPECT_EQ(SavedBytes(scene), bytes);
    }
}

// Heights far from zero, or far apart, are saved as floats as they stand: a hundredfold that overflows
// or a range past what a long holds made them infinite (refused when read, losing the chunks after)
// or quantised to nothing.
TEST_F(TerrainTest, HeightsNearTheEndsOfTheFloatRangeReadBackAsSaved)
{
    struct Case
    {
        const char* pName;
        float (*pHeight)(float x, float z);
    };
    // The cases fail at different steps if heights are scaled by 100. 4.0e37 becomes 4.0e39, past
    // the float maximum of about 3.4e38. 2.0e36 survives the scaling, but the range of 4.0e36
    // becomes 4.0e38. 1.0e17 becomes 1.0e19, which a float holds and a signed 64-bit integer,
    // ending near 9.2e18, does not. In the last case the range itself, 6.8e38, is already infinite
    // without scaling.
    const Case cases[] = {
        {"Towering", [](float x, float) { return x > 0.0f ? 4.0e37f : 0.0f; }},
        {"FarApart", [](float x, float) { return x > 0.0f ? 2.0e36f : -2.0e36f; }},
        {"PastALong", [](float x, float) { return x > 0.0f ? 1.0e17f : 0.0f; }},
        {"Highest", [](float x, float z) { return x > z ? 3.4e38f : -3.4e38f; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        TerrainDescription description = Testing::Grid(c.pHeight);
        description.iVertices = 5;
        const std::string bytes = SceneBytes(description);
        Scene* scene = LoadScene(c.pName, bytes);
        const Terrain* terrain = scene->GetTerrain();
        ASSERT_NE(terrain, nullptr);
        ASSERT_EQ(terrain->GetChunkCount(), 4u);
        // One root over four leaves. A chunk lost while reading would change this count or the one
        // above.
        EXPECT_EQ(terrain->GetChunkTree().GetNodeCount(), 5u);
        // The chunk's map runs along x by its rows, along z by its columns, a vertex every 8 units.
        for (uint32 k = 0; k < 4; ++k)
        {
            ASSERT_EQ(terrain->GetChunk(k).GetGeometryMap().GetSize(), 5u);
            for (uint32 row = 0; row < 5; ++row)
                for (uint32 column = 0; column < 5; ++column)
                {
                    // Chunk 3, row 2, column 1 lies at x = -32 + 32 + 16 = 16 and z = -32 + 32 + 8
                    // = 8. Row 4 of chunk 0 and row 0 of chunk 1 both give x = 0, so the two must
                    // hold the same border heights.
                    const float x = -32.0f + float(k % 2 * 32 + row * 8), z = -32.0f + float(k / 2 * 32 + column * 8);
                    // Compared exactly and not within a tolerance, since these heights are stored
                    // as floats and nothing may be rounded.
                    EXPECT_EQ(terrain->GetChunk(k).GetGeometryMap().GetStoredHeight(column, row), c.pHeight(x, z))
                        << "chunk " << k << " row " << row << " column " << column;
                }
        }
        EXPECT_EQ(SavedBytes(scene), bytes);
    }
}

// Two neighbours' border heights near the float range's end meet at their mean, not at infinity.
TEST_F(TerrainTest, BordersStitchedOnSaveReadBackAsSaved)
{
    TerrainDescription description = Testing::Grid(nullptr);
    description.iVertices = 5;
    Scene* scene = LoadScene("Stitched", SceneBytes(description));
    Terrain* terrain = scene->GetTerrain();
    ASSERT_NE(terrain, nullptr);
    ASSERT_EQ(terrain->GetChunkCount(), 4u);
    // Chunk 0's last column meets chunk 1's first.
    terrain->GetChunk(0).GetGeometryMap().SetHeight(0, 4, 3.0e38f);
    // Both calls set the same point, x = 0 and z = -32, which chunk 0 reaches at row 4 and chunk 1
    // at row 0. The terrain in memory now disagrees with itself until saving stitches the border.
    terrain->GetChunk(1).GetGeometryMap().SetHeight(0, 0, 2.0e38f);
    const std::string saved = SavedBytes(scene);
    Scene* again = LoadScene("StitchedAgain", saved);
    const Terrain* read = again->GetTerrain();
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->GetChunkCount(), 4u);
    EXPECT_EQ(read->GetChunkTree().GetNodeCount(), 5u);
    for (uint32 k = 0; k < 2; ++k)
        ASSERT_EQ(read->GetChunk(k).GetGeometryMap().GetSize(), 5u);
    // Adding the two heights first would give 5.0e38, which is infinite as a float, while the mean
    // of 2.5e38 fits. The mean therefore has to be formed without that sum, for example as 1.5e38
    // + 1.0e38.
    EXPECT_EQ(read->GetChunk(0).GetGeometryMap().GetStoredHeight(0, 4), 2.5e38f);
    EXPECT_EQ(read->GetChunk(1).GetGeometryMap().GetStoredHeight(0, 0), 2.5e38f);
    // The borders already agree by now, so stitching them on the second save must change nothing.
    EXPECT_EQ(SavedBytes(again), saved);
}

// One planted terrain is written in many stream versions, and the expectations below switch at the
// version that brings a field. A new gate in the reader needs its version, and the one before it,
// in this list.
TEST_F(TerrainTest, EveryStreamVersionIsReadThroughItsGates)
{
    for (uint8 version : {1, 2, 3, 4, 10, 11, 12, 16, 17, 18, 20, 21, 22, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 36, 37, 38, 39})
    {
        SCOPED_TRACE(int(version));
        const std::string name = "Version" + std::to_string(version);
        // Made before the load, so that the loading message is recorded, and anew for each
        // version, so that the count of 1 covers a single load.
        LogRecorder log;
        Scene* scene = LoadScene(name.c_str(), SceneBytes(Planted(version)));
        const Terrain* terrain = scene->GetTerrain();
        ASSERT_NE(terrain, nullptr);
        EXPECT_EQ(LogRecorder::CountBeginningWith("Terrain loaded (4 chunks, "), 1u);
        ASSERT_EQ(terrain->GetChunkCount(), 4u);
        EXPECT_EQ(terrain->GetCountX(), 2u);
        EXPECT_EQ(terrain->GetCountZ(), 2u);
        float height = 0.0f;
        // The point lies between vertices, which stand 4 units apart: 10.5 is between 8 and 12,
        // and -3.25 between -4 and 0. The height is therefore interpolated and not just looked up.
        ASSERT_TRUE(terrain->GetHeight(10.5f, -3.25f, height));
        EXPECT_NEAR(height, Testing::Plane(10.5f, -3.25f), 0.006f);

        // Parameters the version does not hold keep their defaults (7: 1, 16: 0.7).
        ASSERT_EQ(terrain->GetVegetationLayerCount(), 1u);
        const TerrainVegetationLayer& layer = terrain->GetVegetationLayer(0);
        EXPECT_EQ(layer.GetParameter(2), 2.0f);
        // A stream of version 30, for example, holds parameter 11 but not 7 or 16, nor the name,
        // so the layer answers 11, 1, 0.7 and an empty string.
        EXPECT_EQ(layer.GetParameter(3), version >= 2 ? 3.0f : 0.0f);
        EXPECT_EQ(layer.GetParameter(7), version >= 37 ? 7.0f : 1.0f);
        EXPECT_EQ(layer.GetParameter(11), version >= 29 ? 11.0f : 0.0f);
        EXPECT_EQ(layer.GetParameter(16), version >= 33 ? 16.0f : 0.7f);
        EXPECT_EQ(layer.GetName(), version >= 36 ? String("Grass") : String());
        EXPECT_EQ(layer.GetChunks().GetCount(), 2u);
        // The instances' tables, and an empty entry for the layer's chunks that carried none.
        const TerrainChunk::VegetationInfos* tufts = terrain->GetChunk(0).GetVegetation().Get(0);
        ASSERT_NE(tufts, nullptr);
        ASSERT_EQ(tufts->aInstances.GetCount(), 1u);
        EXPECT_EQ(tufts->aInstances[0].iColor, 0x28140AC8u);
        EXPECT_EQ(tufts->aInstances[0].vPosition, Vector3(1.0f, 2.0f, 3.0f));
        EXPECT_EQ(terrain->GetChunk(1).GetVegetation().GetCount(), 0u);

        const uint32 forced = Terrain::kFlagForcedOld | Terrain::kFlagFollowsOld;
        // Both flags are forced on up to version 21. Versions 21 and 22 are both in the list, so
        // the switch is checked on either side.
        EXPECT_EQ(terrain->GetFlags() & forced, version <= 21 ? forced : 0u);
        // One root over four leaves: built from the chunks before the tree section, read from it after.
        EXPECT_EQ(terrain->GetChunkTree().GetNodeCount(), 5u);
        EXPECT_EQ(terrain->GetChunkTree().GetDepth(), 2u);

        // Saved in the newest layout (a built tree with it), which reads back; its roots' meshes are
        // built as it is read, and from then on it saves as it reads.
        if (version != 11 && version != 12)
            continue;
        Scene* again = LoadScene((name + "Again").c_str(), SavedBytes(scene));
        EXPECT_EQ(again->GetTerrain()->GetChunkTree().GetNodeCount(), 5u);
        const std::string saved = SavedBytes(again);
        EXPECT_EQ(SavedBytes(LoadScene((name + "Third").c_str(), saved)), saved);
    }
}

TEST_F(TerrainTest, AVersion29InstanceTakesItsScaleByteAsItsColoursLowByte)
{
    TerrainDescription terrain = Planted(29);
    terrain.aInstances.resize(1);
    // The four bytes 0x28, 0x1E, 0x14 and 0xC8 all differ, so one that is lost or lands in
    // another's place changes the value read back.
    terrain.aInstances[0].iColor = 0x281E14C8u;
    Scene* scene = LoadScene("Scaled", SceneBytes(terrain));
    EXPECT_EQ(scene->GetTerrain()->GetChunk(0).GetVegetation().Get(0)->aInstances[0].iColor, 0x281E14C8u);
}

TEST_F(TerrainTest, TheTerrainIsHeldUnderItsTagUntilTheSceneIsCleared)
{
    // The tag may already hold memory from elsewhere, so the checks compare with this starting
    // amount and not with zero.
    const uint64 before = Memory::GetTagMemoryUsed(kMemoryTagTerrain);
    Scene* scene = LoadScene("Held", SceneBytes(Testing::Grid(&Testing::Plane)));
    EXPECT_GT(Memory::GetTagMemoryUsed(kMemoryTagTerrain), before);
    scene->Clear();
    EXPECT_EQ(scene->GetTerrain(), nullptr);
    EXPECT_EQ(Memory::GetTagMemoryUsed(kMemoryTagTerrain), before);
    // A scene without a terrain saves an empty section.
    const Tools::SceneDescription empty;
    // Replaces the file the scene was loaded from, so that the same Scene object, already cleared,
    // loads again under its old name and finds no terrain.
    Testing::GameFiles::Files()["Scenes/Held.scn"] = Testing::SceneFileBytes(empty);
    ASSERT_TRUE(scene->Load());
    EXPECT_EQ(scene->GetTerrain(), nullptr);
    EXPECT_EQ(SavedBytes(scene), Testing::SceneFileBytes(empty));
}

// Terrain section content: the writer's, then changed at one place.
std::string Patched(const TerrainDescription& terrain, uint32 offset, const std::string& bytes)
{
    Tools::SceneDescription scene;
    EngineCore::Array<uint8>& content = scene.aRawContent[Tools::SceneDescription::kRawTerrain];
    // An ASSERT would return without a value, which a function returning a string cannot do, so a
    // failed write is reported and the function goes on.
    EXPECT_TRUE(Tools::TerrainWriter::WriteToContent(terrain, content));
    // Bytes are overwritten in place and the section never grows: a patch reaching past the end is
    // cut there, and an empty one leaves the content as written.
    for (uint32 i = 0; i < bytes.size() && offset + i < content.GetCount(); ++i)
        content[offset + i] = uint8(bytes[i]);
    return Testing::SceneFileBytes(scene);
}

TEST_F(TerrainTest, CountsFromTheFileAreHeldAgainstItsBytesBeforeAnythingIsMade)
{
    // Version, the grid section's size, the box: the chunk count is at 29; the first chunk's map
    // starts at 82 and its element count follows its base at 91.
    const TerrainDescription plane = Testing::Grid(&Testing::Plane);
    struct Case
    {
        const char* pName;
        // Counted from the start of the terrain section. For the chunk count that is 1 byte of
        // version, 4 of size and 24 for the box's six floats, which makes 29.
        uint32 iOffset;
        std::string sBytes;
        bool bChunks;
        // Vertices a side that chunk 0's map should end up with. A count that disagrees with the
        // grid leaves the map empty but keeps the chunk, whereas a chunk count too large for the
        // section leaves no chunk at all.
        uint32 iFirstMapSize;
    };
    // 1089 elements (0x441) for a grid of 33 vertices a side.
    const Case cases[] = {
        {"as written", 0, "", true, 33},
        {"65535 chunks", 29, std::string("\xFF\xFF", 2), false, 0},
        {"a grid short of one element", 91, std::string("\x40\x04", 2), true, 0},
        {"a grid of one element more", 91, std::string("\x42\x04", 2), true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        Scene* scene = LoadScene(c.pName, Patched(plane, c.iOffset, c.sBytes));
        const Terrain* terrain = scene->GetTerrain();
        ASSERT_NE(terrain, nullptr);
        ASSERT_EQ(terrain->GetChunkCount() > 0, c.bChunks);
        if (c.bChunks)
        {
            EXPECT_EQ(terrain->GetChunk(0).GetGeometryMap().GetSize(), c.iFirstMapSize);
        }
        // Whatever was read answers without reading outside it.
        float height = 0.0f;
        (void)terrain->GetHeight(0.0f, 0.0f, height);
    }
}

TEST_F(TerrainTest, EveryCutOfATerrainSectionLoadsWithoutHarm)
{
    EngineCore::Array<uint8> content;
    TerrainDescription terrain = Planted(39);
    // Keeps the section short, because the loop below loads a terrain once for nearly every byte
    // of it.
    terrain.iVertices = 3;
    ASSERT_TRUE(Tools::TerrainWriter::WriteToContent(terrain, content));
    for (uint32 cut = 1; cut < content.GetCount(); ++cut)
    {
        File file;
        file.OpenInMemory(true);
        file.WriteBuffer(content.GetData(), 1, cut);
        // Writing leaves the cursor at the end, so it has to go back before the terrain reads.
        file.SetCursor(0);
        Terrain cutTerrain;
        // Load returns true even for a section that breaks off, so a cut costs the terrain its
        // missing parts and does not fail the load.
        EXPECT_TRUE(cutTerrain.Load(file, file.GetDataSize()));
        float height = 0.0f;
        (void)cutTerrain.GetHeight(0.0f, 0.0f, height);
    }
}

TEST_F(TerrainTest, ATreeWhoseNodesDoNotFormTreesIsRefused)
{
    // Supplies the four chunks that the leaves' indices are held against; its own tree is not the
    // one tested.
    Terrain& terrain = LoadTerrain("Grid", Testing::Grid(&Testing::Plane));
    // A node that names a chunk is a leaf, and its children are not written to the stream.
    struct Node
    {
        uint32 iParent, iChunk;
        uint32 aChildren[4];
    };
    struct Case
    {
        const char* pName;
        std::vector<uint16> aRoots;
        std::vector<Node> aNodes;
        bool bLoaded;
    };
    constexpr uint32 kNone = TerrainChunkTree::kNone;
    // Placed behind a root by `with`, these become nodes 1 to 4, which hold chunks 0 to 3 and name
    // node 0 as their parent.
    const std::vector<Node> leaves = {{0, 0, {}}, {0, 1, {}}, {0, 2, {}}, {0, 3, {}}};
    auto with = [&](Node root) {
        std::vector<Node> nodes = {root};
        nodes.insert(nodes.end(), leaves.begin(), leaves.end());
        return nodes;
    };
    const Case cases[] = {
        {"a root over four leaves", {0}, with({kNone, kNone, {1, 2, 3, 4}}), true},
        {"no node", {}, {}, true},
        {"a child past the nodes", {0}, with({kNone, kNone, {1, 2, 3, 5}}), false},
        {"a child before its parent", {0}, with({kNone, kNone, {1, 2, 3, 0}}), false},
        {"a child naming another parent", {0}, with({kNone, kNone, {1, 2, 3, 4}}), false},
        {"a root past the nodes", {9}, with({kNone, kNone, {1, 2, 3, 4}}), false},
        {"a leaf past the chunks", {0}, {{kNone, 4, {}}}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        std::vector<Node> nodes = c.aNodes;
        // The shared leaves all name node 0, so this case alters its own copy: the root still
        // lists node 4 as a child, but node 4 names node 1 as its parent.
        if (std::string(c.pName) == "a child naming another parent")
            nodes[4].iParent = 1;
        File file;
        file.OpenInMemory(true);
        // The casts set the width in the stream. A bare size() would write a size_t and shift all
        // that follows.
        file << uint16(c.aRoots.size());
        for (uint16 root : c.aRoots)
            file << root;
        file << uint16(nodes.size());
        for (const Node& node : nodes)
        {
            file << node.iParent << node.iChunk << uint32(0);
            if (node.iChunk != kNone)
                continue;
            // Written for nodes without a chunk alone. The reader expects a leaf to end after its
            // first three numbers, so these fields on a leaf would be taken for the next node.
            file << Vector3() << Vector3() << String() << String() << String();
            for (uint32 child : node.aChildren)
                file << child;
        }
        file.SetCursor(0);
        TerrainStreamReader reader(file, file.GetDataSize(), Terrain::kVersion);
        TerrainChunkTree tree;
        EXPECT_EQ(tree.Load(reader, &terrain), c.bLoaded);
        // A refused tree must be left empty, not holding the nodes read before the fault was
        // found.
        EXPECT_EQ(tree.GetNodeCount(), c.bLoaded ? nodes.size() : 0u);
    }
}
}
}

namespace Quorin::EngineCore
{
namespace
{
using Testing::TerrainTest;

// Chunks of 32 units at these corners (x, z).
void Arrange(Terrain& terrain, std::initializer_list<std::pair<float, float>> corners)
{
    for (const auto& [x, z] : corners)
    {
        uint32 index = 0;
        // A failed ASSERT leaves this helper but not the test that called it, which then goes on
        // with the chunks added so far.
        ASSERT_TRUE(terrain.AddChunk(index));
        terrain.GetChunk(index).SetBox(Box(Vector3(x, 0.0f, z), Vector3(x + 32.0f, 1.0f, z + 32.0f)));
    }
    // Has to follow the last SetBox, as the grid counts are worked out from the boxes.
    terrain.ComputeGridBounds();
}

TEST_F(TerrainTest, GridCountsComeFromTheChunksBoxesAndTreesOnlyFromFullGrids)
{
    struct Case
    {
        const char* pName;
        std::initializer_list<std::pair<float, float>> aCorners;
        uint32 iCountX, iCountZ;
        uint32 iNodes;
    };
    // Corners 0 and 0.4 count as one column, so two chunks fill a 1 x 2 grid; they get two nodes,
    // where a shared root would make three. Corners 0 and 0.6 are two columns, and two chunks
    // cannot fill the four places of a 2 x 2 grid.
    const Case cases[] = {
        {"none", {}, 0, 0, 0},
        {"one", {{0.0f, 0.0f}}, 1, 1, 1},
        {"two by two", {{0.0f, 0.0f}, {32.0f, 0.0f}, {0.0f, 32.0f}, {32.0f, 32.0f}}, 2, 2, 5},
        {"a column within 0.5", {{0.0f, 0.0f}, {0.4f, 32.0f}}, 1, 2, 2},
        {"a column 0.6 away", {{0.0f, 0.0f}, {0.6f, 32.0f}}, 2, 2, 0},
        // Each chunk widens both axes: a 3 x 3 grid over three chunks gets no tree.
        {"a diagonal", {{0.0f, 0.0f}, {32.0f, 32.0f}, {64.0f, 64.0f}}, 3, 3, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        Terrain terrain;
        Arrange(terrain, c.aCorners);
        EXPECT_EQ(terrain.GetCountX(), c.iCountX);
        EXPECT_EQ(terrain.GetCountZ(), c.iCountZ);
        TerrainChunkTree tree;
        // Build returns false for a terrain without chunks, unlike Load above, which accepts a
        // stream without nodes.
        EXPECT_EQ(tree.Build(&terrain), c.iNodes > 0);
        EXPECT_EQ(tree.GetNodeCount(), c.iNodes);
    }
}
}
}
