#include "Tests/EngineCore/HighLevel/Terrain/TerrainTestSupport.h"

#include "EngineCore/HighLevel/Object/ObjectShapeAttributes.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace Quorin::EngineCore
{
namespace
{
using Testing::TerrainTest;

struct NodeVertex
{
    Vector3 vPosition;
    Vector3 vNormal;
    Vector2 vUV;
};

const GFXMesh* NodeMesh(const TerrainChunkTree& tree, uint32 node)
{
    const Object* object = tree.GetNode(node).pObject;
    const ObjectShapeAttributes* shape = object ? object->GetShapeAttributes() : nullptr;
    return shape ? shape->GetMesh() : nullptr;
}

NodeVertex VertexAt(const GFXMesh& mesh, uint32 k)
{
    const GFXVertexBuffer* vertices = mesh.GetSubset(0)->GetVertexBuffer();
    NodeVertex vertex;
    const uint8* data = vertices->GetData() + uint64(k) * vertices->GetElementSize();
    std::memcpy(&vertex.vPosition, data + GFXVertexBuffer::GetFormatOffset(1, GFXVertexBuffer::kPosition), sizeof(Vector3));
    std::memcpy(&vertex.vNormal, data + GFXVertexBuffer::GetFormatOffset(1, GFXVertexBuffer::kNormal), sizeof(Vector3));
    std::memcpy(&vertex.vUV, data + GFXVertexBuffer::GetFormatOffset(1, GFXVertexBuffer::kTexCoord0), sizeof(Vector2));
    return vertex;
}

uint32 IndexAt(const GFXMesh& mesh, uint32 k)
{
    const GFXIndexBuffer* indices = mesh.GetSubset(0)->GetIndexBuffer();
    uint16 index = 0;
    std::memcpy(&index, indices->GetData() + uint64(k) * 2, sizeof(index));
    return index;
}

// The grid samples the nearest height-map vertex: with a vertex every unit and a whole step, the
// terrain's own vertex under each grid point, the writer's heights kept to hundredths.
void ExpectGridOnSurface(const GFXMesh& mesh, const Vector3& origin, uint32 n, float step, float (*height)(float, float))
{
    const uint32 b = n + 1;
    const float half = step * float(n / 2);
    for (uint32 i = 0; i <= n; ++i)
        for (uint32 j = 0; j <= n; ++j)
        {
            SCOPED_TRACE(testing::Message() << "grid " << i << ", " << j);
            const NodeVertex vertex = VertexAt(mesh, j + i * b);
            const float x = -half + float(i) * step, z = -half + float(j) * step;
            EXPECT_EQ(vertex.vPosition.x, x);
            EXPECT_EQ(vertex.vPosition.z, z);
            EXPECT_NEAR(vertex.vPosition.y, height(origin.x + x, origin.z + z), 0.006f);
            EXPECT_EQ(vertex.vUV.x, float(j) / float(n));
            EXPECT_EQ(vertex.vUV.y, float(i) / float(n));
            EXPECT_NEAR(vertex.vNormal.GetLength(), 1.0f, 0.02f);
        }
}

TEST_F(TerrainTest, NodeMeshesAreGridsOnTheHeightFieldWithSkirtsUnderInteriorNodes)
{
    // Two by two chunks of 32 with a vertex every unit: the root's grid steps 2 units, a leaf's 1.
    Terrain& terrain = LoadTerrain("Meshed", Testing::Grid(&Testing::Hills));
    Array<Object*> cameras;
    cameras.Add(Camera(Vector3(0.0f, 5000.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f)));
    terrain.ComputeVisibleChunks(cameras);
    const TerrainChunkTree& tree = terrain.GetChunkTree();
    ASSERT_EQ(tree.GetActiveNodes().GetCount(), 1u);
    const uint32 root = tree.GetRoots()[0];
    const GFXMesh* mesh = NodeMesh(tree, root);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetSubsetCount(), 1u);
    EXPECT_EQ(mesh->GetSubset(0)->GetVertexBuffer()->GetCount(), 1221u);
    EXPECT_EQ(mesh->GetSubset(0)->GetIndexBuffer()->GetCount(), 6912u);
    const Vector3 origin = tree.GetNode(root).pObject->GetTransform().QueryGlobalTranslation();
    EXPECT_EQ(origin, Vector3(0.0f, 0.0f, 0.0f));
    ExpectGridOnSurface(*mesh, origin, 32, 2.0f, &Testing::Hills);

    // Each skirt vertex hangs 10 under its edge vertex, no lower than the terrain's box, with its uv.
    const float floor = terrain.GetBox().oMin.y;
    for (uint32 row = 0; row < 4; ++row)
        for (uint32 k = 0; k <= 32; ++k)
        {
            SCOPED_TRACE(testing::Message() << "skirt " << row << ", " << k);
            const uint32 i = row < 2 ? k : (row == 2 ? 0 : 32), j = row < 2 ? (row == 0 ? 0 : 32) : k;
            const NodeVertex edge = VertexAt(*mesh, j + i * 33), skirt = VertexAt(*mesh, 33 * 33 + row * 33 + k);
            EXPECT_EQ(skirt.vPosition.x, edge.vPosition.x);
            EXPECT_EQ(skirt.vPosition.z, edge.vPosition.z);
            EXPECT_EQ(skirt.vPosition.y, std::fmax(floor, edge.vPosition.y - 10.0f));
            EXPECT_EQ(skirt.vUV, edge.vUV);
        }
    // The grid faces up; the first skirt row (along z = -B) faces -z.
    const auto faceNormal = [&](uint32 first) {
        const Vector3 a = VertexAt(*mesh, IndexAt(*mesh, first)).vPosition, b = VertexAt(*mesh, IndexAt(*mesh, first + 1)).vPosition,
                      c = VertexAt(*mesh, IndexAt(*mesh, first + 2)).vPosition;
        return Cross(b - a, c - a);
    };
    EXPECT_GT(faceNormal(0).y, 0.0f);
    EXPECT_LT(faceNormal(6 * 32 * 32).z, 0.0f);
    // Every node mesh wears the tree's one material.
    const GFXMeshInstance* instance = tree.GetNode(root).pObject->GetShapeAttributes()->GetMeshInstance();
    ASSERT_NE(tree.GetNodeMaterial(), nullptr);
    EXPECT_EQ(instance->GetSubsetMaterial(0), tree.GetNodeMaterial());
    EXPECT_EQ(tree.GetNodeMaterial()->GetBlendingMode(), 3u);
    EXPECT_EQ(tree.GetNodeMaterial()->GetFlags() & 0x6800u, 0x6800u);

    // Close to one chunk every leaf is shown: grids of one unit on the same surface, without skirt.
    cameras[0] = Camera(Vector3(-16.0f, 6.0f, -16.0f), Vector3(0.0f, 0.0f, 0.0f));
    terrain.ComputeVisibleChunks(cameras);
    ASSERT_EQ(tree.GetActiveNodes().GetCount(), 4u);
    for (const TerrainChunkTree::ActiveNode& active : tree.GetActiveNodes())
    {
        SCOPED_TRACE(active.iNode);
        const GFXMesh* leaf = NodeMesh(tree, active.iNode);
        ASSERT_NE(leaf, nullptr);
        EXPECT_EQ(leaf->GetSubset(0)->GetVertexBuffer()->GetCount(), 1089u);
        EXPECT_EQ(leaf->GetSubset(0)->GetIndexBuffer()->GetCount(), 6144u);
        ExpectGridOnSurface(*leaf, tree.GetNode(active.iNode).pObject->GetTransform().QueryGlobalTranslation(), 32, 1.0f, &Testing::Hills);
    }
}

TEST_F(TerrainTest, AGridStepsWholeUnits)
{
    // One chunk 100 units wide: 100 / 32 steps 3, so the grid spans -48 to 48.
    Tools::TerrainDescription wide;
    wide.iChunkSize = 100;
    wide.iVertices = 26;
    Terrain& terrain = LoadTerrain("Wide", wide);
    Array<Object*> cameras;
    cameras.Add(Camera(Vector3(0.0f, 5000.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f)));
    terrain.ComputeVisibleChunks(cameras);
    const GFXMesh* mesh = NodeMesh(terrain.GetChunkTree(), terrain.GetChunkTree().GetRoots()[0]);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(VertexAt(*mesh, 0).vPosition, Vector3(-48.0f, 0.0f, -48.0f));
    EXPECT_EQ(VertexAt(*mesh, 33 * 33 - 1).vPosition, Vector3(48.0f, 0.0f, 48.0f));
}

// A node's four children are made before any of them is built: they follow one another in the node
// list, and their own children come after all four.
TEST_F(TerrainTest, ANodesFourChildrenStandSideBySideBeforeTheirOwn)
{
    Tools::TerrainDescription four = Testing::Grid(&Testing::Plane);
    four.iChunksX = four.iChunksZ = 4;
    Terrain& terrain = LoadTerrain("Four", four);
    TerrainChunkTree& tree = terrain.GetChunkTree();
    // As the saved tree has them, and as the engine builds them afresh.
    for (const bool rebuilt : {false, true})
    {
        SCOPED_TRACE(rebuilt ? "built" : "read");
        if (rebuilt)
        {
            ASSERT_TRUE(tree.Build(&terrain));
        }
        ASSERT_EQ(tree.GetRoots().GetCount(), 1u);
        ASSERT_EQ(tree.GetNodeCount(), 21u);
        const uint32 root = tree.GetRoots()[0];
        EXPECT_EQ(root, 0u);
        for (uint32 c = 0; c < 4; ++c)
        {
            SCOPED_TRACE(c);
            const int32 child = tree.GetNode(root).aChildren[c];
            EXPECT_EQ(child, int32(1 + c));
            for (uint32 g = 0; g < 4; ++g)
            {
                EXPECT_EQ(tree.GetNode(uint32(child)).aChildren[g], int32(5 + 4 * c + g));
                EXPECT_EQ(tree.GetNode(uint32(5 + 4 * c + g)).iParent, child);
            }
        }
    }
}

TEST_F(TerrainTest, ANodeOverARangeThatIsNotSquareIsCoveredWhole)
{
    // Three by three chunks of 32: the root's second child covers one column and two rows (32 along x,
    // 64 along z). Its grid steps 1 along x and 2 along z, and spans the node's whole box.
    Tools::TerrainDescription three = Testing::Grid(&Testing::Hills);
    three.iChunksX = three.iChunksZ = 3;
    three.vOrigin = Vector3(-48.0f, 0.0f, -48.0f);
    Terrain& terrain = LoadTerrain("Three", three);
    TerrainChunkTree& tree = terrain.GetChunkTree();
    const uint32 node = uint32(tree.GetNode(tree.GetRoots()[0]).aChildren[1]);
    const Box box = tree.GetNode(node).oBox;
    ASSERT_EQ(box.oMax.x - box.oMin.x, 32.0f);
    ASSERT_EQ(box.oMax.z - box.oMin.z, 64.0f);
    tree.BuildNodeMesh(node);
    const GFXMesh* mesh = NodeMesh(tree, node);
    ASSERT_NE(mesh, nullptr);
    const Vector3 origin = tree.GetNode(node).pObject->GetTransform().QueryGlobalTranslation();
    Vector3 low(1e9f, 0.0f, 1e9f), high(-1e9f, 0.0f, -1e9f);
    for (uint32 k = 0; k < 33 * 33; ++k)
    {
        const Vector3 p = VertexAt(*mesh, k).vPosition;
        low = Vector3(std::min(low.x, p.x), 0.0f, std::min(low.z, p.z));
        high = Vector3(std::max(high.x, p.x), 0.0f, std::max(high.z, p.z));
    }
    EXPECT_EQ(origin.x + low.x, box.oMin.x);
    EXPECT_EQ(origin.x + high.x, box.oMax.x);
    EXPECT_EQ(origin.z + low.z, box.oMin.z);
    EXPECT_EQ(origin.z + high.z, box.oMax.z);
    // Grid point (i, j) lies i units along x and 2j along z from the corner, on the surface; the skirt
    // rows along x and along z follow their own edges.
    const NodeVertex inner = VertexAt(*mesh, 7 + 5 * 33);
    EXPECT_EQ(inner.vPosition.x, -16.0f + 5.0f);
    EXPECT_EQ(inner.vPosition.z, -32.0f + 14.0f);
    EXPECT_NEAR(inner.vPosition.y, Testing::Hills(origin.x + inner.vPosition.x, origin.z + inner.vPosition.z), 0.006f);
    EXPECT_EQ(VertexAt(*mesh, 33 * 33 + 33 + 4).vPosition.z, 32.0f);
    EXPECT_EQ(VertexAt(*mesh, 33 * 33 + 33 + 4).vPosition.x, -12.0f);
    EXPECT_EQ(VertexAt(*mesh, 33 * 33 + 3 * 33 + 4).vPosition.x, 16.0f);
    EXPECT_EQ(VertexAt(*mesh, 33 * 33 + 3 * 33 + 4).vPosition.z, -24.0f);
}

// 16-bit indices reach 65536 vertices: an interior mesh of 253 cells a side has 65532 with its skirt,
// one of 254 has 66045 and takes 32-bit indices; its last skirt vertex is still reached.
TEST_F(TerrainTest, NodeMeshesPastSixteenBitIndicesTakeWiderOnes)
{
    struct Case
    {
        uint8 iResolution;
        uint32 iVertices;
        uint32 iIndexSize;
    };
    for (const Case& c : {Case{253, 65532, 2}, Case{254, 66045, 4}})
    {
        SCOPED_TRACE(int(c.iResolution));
        Tools::TerrainDescription terrain = Testing::Grid(&Testing::Plane);
        terrain.iNodeMeshResolution = c.iResolution;
        Terrain& loaded = LoadTerrain(c.iResolution == 253 ? "Narrow" : "Wider", terrain);
        Array<Object*> cameras;
        cameras.Add(Camera(Vector3(0.0f, 5000.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f)));
        loaded.ComputeVisibleChunks(cameras);
        const GFXMesh* mesh = NodeMesh(loaded.GetChunkTree(), loaded.GetChunkTree().GetRoots()[0]);
        ASSERT_NE(mesh, nullptr);
        const GFXIndexBuffer* indices = mesh->GetSubset(0)->GetIndexBuffer();
        ASSERT_EQ(mesh->GetSubset(0)->GetVertexBuffer()->GetCount(), c.iVertices);
        ASSERT_EQ(indices->GetIndexSize(), c.iIndexSize);
        uint32 largest = 0;
        for (uint32 k = 0; k < indices->GetCount(); ++k)
        {
            uint32 index = 0;
            std::memcpy(&index, indices->GetData() + uint64(k) * c.iIndexSize, c.iIndexSize);
            largest = std::max(largest, index);
        }
        EXPECT_EQ(largest, c.iVertices - 1);
    }
}

// A node's flags are saved as they stand; reading marks every mesh due whatever was saved (and then
// builds the roots' meshes).
TEST_F(TerrainTest, NodeFlagsAreSavedAsTheyStandAndReadBackDue)
{
    Array<Object*> cameras;
    Terrain& terrain = ShowFromNearACorner("Drawn", Testing::Grid(&Testing::Plane), cameras);
    const TerrainChunkTree& tree = terrain.GetChunkTree();
    ASSERT_EQ(tree.GetNodeCount(), 5u);
    ASSERT_EQ(tree.GetActiveNodes().GetCount(), 4u);
    // The root's four leaves follow its record: parent, chunk and flags each.
    const auto leafRecords = [&tree](uint32 extraFlags)
    {
        std::string records;
        for (uint32 i = 1; i < 5; ++i)
        {
            const TerrainChunkTree::Node& leaf = tree.GetNode(i);
            const uint32 words[3] = {uint32(leaf.iParent), uint32(leaf.iChunk), leaf.iFlags | extraFlags};
            records.append(reinterpret_cast<const char*>(words), sizeof words);
        }
        return records;
    };
    const std::string drawn = leafRecords(0);
    ASSERT_NE(drawn, leafRecords(TerrainChunkTree::kFlagMeshDue)) << "the leaves' meshes are built";
    const std::string saved = SavedBytes(terrain.GetScene());
    EXPECT_NE(saved.find(drawn), std::string::npos);

    const TerrainChunkTree& read = LoadScene("Read", saved)->GetTerrain()->GetChunkTree();
    ASSERT_EQ(read.GetNodeCount(), 5u);
    for (uint32 i = 1; i < 5; ++i)
        EXPECT_EQ(read.GetNode(i).iFlags, TerrainChunkTree::kFlagMeshDue) << i;
}

TEST_F(TerrainTest, ANodeShownAgainTakesItsMeshFromTheCache)
{
    Array<Object*> cameras;
    Terrain& terrain = ShowFromNearACorner("Cached", Testing::Grid(&Testing::Plane), cameras);
    const TerrainChunkTree& tree = terrain.GetChunkTree();
    ASSERT_EQ(tree.GetActiveNodes().GetCount(), 4u);
    const uint32 leaf = tree.GetActiveNodes()[0].iNode;
    const GFXMesh* first = NodeMesh(tree, leaf);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(tree.FindNodeMesh(leaf), first);

    // From 150 above the root is large enough and its chunks are not (45.25 / 151.7 × 1.2376 = 0.37):
    // it is shown and the leaves lose their meshes; near again they get the same ones.
    cameras[0] = Camera(Vector3(0.0f, 150.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f));
    terrain.ComputeVisibleChunks(cameras);
    EXPECT_EQ(NodeMesh(tree, leaf), nullptr);
    EXPECT_TRUE(tree.GetNode(leaf).iFlags & TerrainChunkTree::kFlagMeshDue);
    cameras[0] = Camera(Vector3(-16.0f, 6.0f, -16.0f), Vector3(0.0f, 0.0f, 0.0f));
    terrain.ComputeVisibleChunks(cameras);
    EXPECT_EQ(NodeMesh(tree, leaf), first);
    EXPECT_FALSE(tree.GetNode(leaf).iFlags & TerrainChunkTree::kFlagMeshDue);
}
}
}

namespace Quorin::EngineCore
{
namespace
{
using Testing::TerrainTest;

// The height of a node mesh's skirt under a point of its edge, between the skirt's vertices.
float SkirtBottom(const GFXMesh& mesh, const Vector3& origin, uint32 row, float along)
{
    const Vector3 first = VertexAt(mesh, 33 * 33 + row * 33).vPosition, second = VertexAt(mesh, 33 * 33 + row * 33 + 1).vPosition;
    const bool alongX = row < 2;
    const float start = alongX ? first.x : first.z, step = alongX ? second.x - first.x : second.z - first.z;
    const float at = (along - (alongX ? origin.x : origin.z) - start) / step;
    const uint32 k = std::min(uint32(at), 31u);
    const float t = at - float(k), low = VertexAt(mesh, 33 * 33 + row * 33 + k).vPosition.y, high = VertexAt(mesh, 33 * 33 + row * 33 + k + 1).vPosition.y;
    return low + (high - low) * t;
}

// Nodes of different levels side by side: the shown nodes cover the terrain once, and wherever a
// coarse node meets a finer one, the coarse node's skirt reaches under the finer surface, so no gap
// between their edges opens onto the sky.
TEST_F(TerrainTest, BordersBetweenLevelsAreClosedBySkirts)
{
    Tools::TerrainDescription hills = Testing::Grid(&Testing::Hills);
    hills.iChunksX = hills.iChunksZ = 4;
    hills.vOrigin = Vector3(-64.0f, 0.0f, -64.0f);
    Terrain& terrain = LoadTerrain("Borders", hills);
    terrain.SetLODSwitchThreshold(0.8f);
    Array<Object*> cameras;
    cameras.Add(Camera(Vector3(-48.0f, 40.0f, -48.0f), Vector3(0.0f, 0.0f, 0.0f)));
    terrain.ComputeVisibleChunks(cameras);
    const TerrainChunkTree& tree = terrain.GetChunkTree();
    const auto& active = tree.GetActiveNodes();
    float area = 0.0f;
    uint32 interior = 0, leaves = 0, borders = 0;
    for (const TerrainChunkTree::ActiveNode& a : active)
    {
        const Box& box = tree.GetNode(a.iNode).oBox;
        area += (box.oMax.x - box.oMin.x) * (box.oMax.z - box.oMin.z);
        (tree.GetNode(a.iNode).IsLeaf() ? leaves : interior) += 1;
    }
    EXPECT_EQ(area, 128.0f * 128.0f);
    ASSERT_GT(interior, 0u);
    ASSERT_GT(leaves, 0u);
    for (const TerrainChunkTree::ActiveNode& a : active)
    {
        const TerrainChunkTree::Node& coarse = tree.GetNode(a.iNode);
        if (coarse.IsLeaf())
            continue;
        const GFXMesh* mesh = NodeMesh(tree, a.iNode);
        ASSERT_NE(mesh, nullptr);
        const Vector3 origin = coarse.pObject->GetTransform().QueryGlobalTranslation();
        for (const TerrainChunkTree::ActiveNode& b : active)
        {
            const Box& fine = tree.GetNode(b.iNode).oBox;
            if (!tree.GetNode(b.iNode).IsLeaf())
                continue;
            // Skirt rows: 0 along z = min, 1 along z = max, 2 along x = min, 3 along x = max.
            const Box& c = coarse.oBox;
            const struct
            {
                bool bTouches;
                uint32 iRow;
                bool bAlongX;
                float fEdge;
            } sides[4] = {{fine.oMax.z == c.oMin.z, 0, true, c.oMin.z},
                          {fine.oMin.z == c.oMax.z, 1, true, c.oMax.z},
                          {fine.oMax.x == c.oMin.x, 2, false, c.oMin.x},
                          {fine.oMin.x == c.oMax.x, 3, false, c.oMax.x}};
            for (const auto& side : sides)
            {
                const float low = side.bAlongX ? std::max(fine.oMin.x, c.oMin.x) : std::max(fine.oMin.z, c.oMin.z);
                const float high = side.bAlongX ? std::min(fine.oMax.x, c.oMax.x) : std::min(fine.oMax.z, c.oMax.z);
                if (!side.bTouches || high <= low)
                    continue;
                ++borders;
                for (float along = low; along <= high; along += 1.0f)
                {
                    SCOPED_TRACE(testing::Message() << "node " << a.iNode << " row " << side.iRow << " at " << along);
                    float height = 0.0f;
                    ASSERT_TRUE(terrain.GetHeight(side.bAlongX ? along : side.fEdge, side.bAlongX ? side.fEdge : along, height));
                    // Heights are kept to hundredths and the terrain's floor is not.
                    EXPECT_LE(SkirtBottom(*mesh, origin, side.iRow, along), height + 0.01f);
                }
            }
        }
    }
    EXPECT_GT(borders, 0u);
}
}
}
