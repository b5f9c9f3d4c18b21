/*
 * Keeps quadtrees over a terrain's chunk grid, made from the chunks or read back from a stream,
 * and answers height and normal queries by position. Nodes sit in one flat list and name each
 * other by index, children after their parent, so a loop from the end meets children first; the
 * depth and box passes rely on that. Building and loading both clear the old tree, copy the
 * terrain's grid, fill the list and then compute the depth. Queries read the copied grid and the
 * terrain's chunks, not the nodes, so they do not depend on a tree having been built.
 */
#include "EngineCore/HighLevel/Terrain/TerrainChunkTree.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/HighLevel/Terrain/TerrainStreamReader.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"

#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
// Node texture names: two before this version, three from it.
constexpr uint8 kVersionThirdName = 18;
// Bytes in the shortest record, a leaf's: parent, chunk and flags at four bytes each. Load holds
// the node count against it before reserving memory.
constexpr uint32 kSmallestNode = 12;
// The node meshes' shared material: blended by mode 3, with its terrain bits.
constexpr uint8 kNodeMaterialBlending = 3;

GFXMaterial* CreateNodeMaterial()
{
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    auto* material = factory ? static_cast<GFXMaterial*>(factory->CreateTemporaryResource(GFXMaterial::kResourceType)) : nullptr;
    if (!material)
        return nullptr;
    material->SetFlagBit13(true);
    material->SetFlagBit14(true);
    material->SetFlagBit11(true);
    material->SetBlendingMode(kNodeMaterialBlending);
    return material;
}

// The grid cell holding `offset` along an axis `extent` long with `count` cells, limited to the last.
uint32 GridCell(float offset, float extent, uint32 count)
{
    // `count` must not be 0, or `count - 1` wraps. An offset of 130 along 256 units in 4 cells
    // gives 2.03, so cell 2.
    const float cell = offset / extent * float(count);
    // Written as a negation so that NaN, from 0 / 0 on an empty extent, also lands in cell 0.
    if (!(cell > 0.0f))
        return 0;
    // Compared as floats before the cast, since converting a float too big for uint32 is
    // undefined. An offset equal to the extent gives 4 with 4 cells and is brought back to cell 3.
    return cell < float(count - 1) ? uint32(cell) : count - 1;
}

// With chunks of 64, an offset of 130 in cell 2 gives (130 - 128) / 64 = 0.03125. The result is
// not limited: a point off the grid gives a fraction below 0 or above 1.
float EdgeFraction(float offset, uint32 cell, uint32 chunkSize) { return chunkSize ? (offset - float(cell * chunkSize)) / float(chunkSize) : 0.0f; }

// The map's components run along its columns (world z), up, then along its rows (world x).
Vector3 ToWorldNormal(const Vector3& stored) { return Vector3(stored.z, stored.y, stored.x); }

// The sample at or below `fraction` of a map side of `size` samples, kept on the map.
uint32 NearestSample(float fraction, uint32 size)
{
    // `size` must not be 0. A side of 65 samples has 64 steps, so a fraction of 0.5 gives sample
    // 32, and 1 or more gives the last, 64.
    const float sample = fraction * float(size - 1);
    if (!(sample > 0.0f))
        return 0;
    return sample < float(size - 1) ? uint32(sample) : size - 1;
}

uint32 ToIndex(int32 index) { return index < 0 ? TerrainChunkTree::kNone : uint32(index); }
}

TerrainChunkTree::TerrainChunkTree()
    : oNodeMeshes(kMeshCacheSize), pNodeMaterial(CreateNodeMaterial()), oRecentTextures(kRecentTextureCount), sTextureExtension(".pvr")
{
}

TerrainChunkTree::~TerrainChunkTree()
{
    aActiveNodes.RemoveAll();
    Clear();
    // Clear leaves the material alone, as the nodes of a next tree need it too; its reference ends
    // with the tree object.
    if (pNodeMaterial)
        pNodeMaterial->Release();
}

void TerrainChunkTree::Clear()
{
    ClearCaches();
    // Done while the nodes still exist, since the slots holding the texture references are inside
    // them.
    ClearTextures();
    for (Node* node : aNodes)
    {
        // One release suits both kinds of node: an interior node owns its object from creation, a
        // leaf took a reference on its chunk's in MakeLeaf.
        if (node->pObject)
            node->pObject->Release();
        Memory::Delete(node, kMemoryTagTerrain);
    }
    aNodes.RemoveAll();
    aRoots.RemoveAll();
    aActiveNodes.RemoveAll(false);
    iDepth = 0;
}

Object* TerrainChunkTree::CreateNodeObject(const Box& box) const
{
    ObjectFactory* factory = Kernel::GetInstance()->GetObjectFactory();
    Object* object = factory ? factory->CreateObject(Object::kTypeShape, 0) : nullptr;
    if (object)
    {
        // Centred on the box in x and z but left at height 0, because FillNodeMesh stores x and z
        // relative to the object and y as the terrain's own height.
        object->GetTransform().SetTranslation(Vector3((box.oMin.x + box.oMax.x) * 0.5f, 0.0f, (box.oMin.z + box.oMax.z) * 0.5f), kGlobalSpace);
        object->Update(true);
    }
    return object;
}

void TerrainChunkTree::CopyTerrainGrid(Terrain* terrain)
{
    // Held without a reference, so the terrain must outlive its use here. A null terrain leaves
    // the old grid values in place; FindChunk tests the pointer before it reads them.
    pTerrain = terrain;
    if (!terrain)
        return;
    oBox = terrain->GetBox();
    iCountX = terrain->GetCountX();
    iCountZ = terrain->GetCountZ();
    fLODSwitchThreshold = terrain->GetLODSwitchThreshold();
    // Measured along x alone and used for both axes: 256 units over 4 chunks give 64. The bounds
    // below keep the cast defined, 4294967040 being the largest float under 2^32; NaN fails them
    // too and becomes 0.
    const float size = iCountX ? std::fabs(oBox.oMax.x - oBox.oMin.x) / float(iCountX) : 0.0f;
    // Boxes from a file may hold anything.
    iChunkSize = size >= 1.0f && size < 4294967040.0f ? uint32(size) : 0;
}

TerrainChunkTree::Node* TerrainChunkTree::AddNode(int32 parent, uint32& index)
{
    // Nodes are allocated one by one, so a Node pointer stays good while the list grows. On
    // failure the list is unchanged and `index` is kNotFound.
    Node* node = QUORIN_NEW(Node, kMemoryTagTerrain);
    index = node ? aNodes.Add(node) : kNotFound;
    if (index == kNotFound)
    {
        if (node)
            Memory::Delete(node, kMemoryTagTerrain);
        return nullptr;
    }
    node->iParent = parent;
    return node;
}

bool TerrainChunkTree::Build(Terrain* terrain)
{
    Clear();
    CopyTerrainGrid(terrain);
    if (!terrain || !terrain->GetChunkCount() || !iCountX || !iCountZ)
        return false;
    // Chunks that do not tile their grid could ask for billions of nodes over chunks that are not there.
    if (uint64(iCountX) * iCountZ > terrain->GetChunkCount())
    {
        Log::WarningF(LogCategory::kNone, "Terrain quadtree not built : %d chunks do not fill a grid of %d x %d", int(terrain->GetChunkCount()), int(iCountX),
                      int(iCountZ));
        return false;
    }
    Range range;
    // A grid of 4 columns and 2 rows has two roots, on columns 0 to 2 and 2 to 4. Each subtree is
    // finished before the next root is added, so here the roots are nodes 0 and 5.
    for (uint32 r = 0; GetRootRange(iCountX, iCountZ, r, range); ++r)
    {
        uint32 index = 0;
        if (AddNode(-1, index) && aRoots.Add(index) != kNotFound)
            BuildNode(index, range);
    }
    ComputeDepth();
    Log::MessageF(LogCategory::kNone, "Terrain quadtree built : %d nodes (total depth : %d)", int(aNodes.GetCount()), int(iDepth));
    return true;
}

void TerrainChunkTree::MakeLeaf(Node& node, uint32 chunk, uint32 names)
{
    // Set before the range test, so the node counts as a leaf even when the terrain has no such
    // chunk; it then keeps a default box and no object.
    node.iChunk = int32(chunk);
    if (chunk >= pTerrain->GetChunkCount())
        return;
    const TerrainChunk& source = pTerrain->GetChunk(chunk);
    node.oBox = source.GetBox();
    node.pObject = source.GetObject();
    if (node.pObject)
        node.pObject->AddRef();
    for (uint32 i = 0; i < names; ++i)
        node.aTextureNames[i] = source.GetTextureName(i);
}

void TerrainChunkTree::BuildNode(uint32 index, const Range& range)
{
    // Chunks are numbered row by row: row 1, column 2 of a grid 4 wide is chunk 2 + 1 * 4 = 6. The
    // third name slot stays empty.
    if (IsSingleChunk(range))
        return MakeLeaf(*aNodes[index], range[2] + range[0] * iCountX, 2);
    Range ranges[4];
    GetQuarterRanges(range, ranges);
    // The four children first, then each built: a node's children sit side by side in the node list,
    // as a saved tree has them.
    for (uint32 c = 0; c < 4; ++c)
    {
        uint32 child = kNotFound;
        AddNode(int32(index), child);
        aNodes[index]->aChildren[c] = child == kNotFound ? -1 : int32(child);
    }
    bool first = true;
    for (uint32 c = 0; c < 4; ++c)
    {
        const int32 child = aNodes[index]->aChildren[c];
        if (child < 0)
            continue;
        BuildNode(uint32(child), ranges[c]);
        // The first child's box is copied, not merged, so that the node's default box cannot widen
        // the result.
        if (first)
            aNodes[index]->oBox = aNodes[child]->oBox;
        else
            aNodes[index]->oBox.Merge(aNodes[child]->oBox);
        first = false;
    }
    // Made last: the object stands at the centre of a box that is known only once the children are
    // built.
    aNodes[index]->pObject = CreateNodeObject(aNodes[index]->oBox);
}

bool TerrainChunkTree::ReadNode(TerrainStreamReader& reader)
{
    uint32 parent = 0, chunk = 0, flags = 0;
    // A leaf's record ends after these three values, its box, object and names coming from the
    // chunk. An interior node's goes on with box, names and four children.
    if (!reader.Read(parent) || !reader.Read(chunk) || !reader.Read(flags))
        return false;
    if (parent != kNone && parent > uint32(INT32_MAX))
        return false;
    uint32 index = 0;
    Node* node = AddNode(parent == kNone ? -1 : int32(parent), index);
    if (!node)
        return false;
    // The mask drops the failure bits and the mesh bit, which is then set again because the stream
    // holds no mesh: stored flags of 0x16 become 0x2.
    node->iFlags = (flags & ~kFlagsClearedOnLoad) | kFlagMeshDue;
    if (chunk != kNone)
    {
        if (chunk >= pTerrain->GetChunkCount())
            return false;
        MakeLeaf(*node, chunk, kTextureCount);
        return true;
    }
    if (!reader.Read(node->oBox.oMin) || !reader.Read(node->oBox.oMax))
        return false;
    // Reading a third name from an older stream would swallow the bytes of the child indices.
    const uint32 names = reader.GetVersion() >= kVersionThirdName ? kTextureCount : kTextureCount - 1;
    for (uint32 i = 0; i < names; ++i)
        reader.ReadString(node->aTextureNames[i]);
    for (int32& child : node->aChildren)
    {
        uint32 value = 0;
        // An interior node must name all four children: kNone lies above INT32_MAX, so it refuses
        // the stream here.
        if (!reader.Read(value) || value > uint32(INT32_MAX))
            return false;
        child = int32(value);
    }
    node->pObject = CreateNodeObject(node->oBox);
    return true;
}

// Children come after their parent and name it back, so the nodes form trees and every walk down ends.
bool TerrainChunkTree::IsConsistent() const
{
    const uint32 count = aNodes.GetCount();
    for (uint32 root : aRoots)
        if (root >= count || aNodes[root]->iParent != -1)
            return false;
    for (uint32 i = 0; i < count; ++i)
    {
        const Node& node = *aNodes[i];
        if (node.IsLeaf())
            continue;
        // A child of -1 becomes 4294967295 and fails the count test. Node 3 naming child 3 or 2 is
        // refused as well, which rules out cycles, and the parent test stops two nodes from
        // sharing a child.
        for (int32 child : node.aChildren)
            if (uint32(child) <= i || uint32(child) >= count || aNodes[child]->iParent != int32(i))
                return false;
    }
    return true;
}

bool TerrainChunkTree::Load(TerrainStreamReader& reader, Terrain* terrain)
{
    Clear();
    CopyTerrainGrid(terrain);
    uint16 rootCount = 0, nodeCount = 0;
    // The order matters: each count is checked against what the stream holds before memory is
    // reserved for it, and a null terrain stops everything before ReadNode uses it.
    bool read = terrain && reader.Read(rootCount) && reader.Holds(rootCount, sizeof(uint16)) && aRoots.Reserve(rootCount);
    for (uint32 i = 0; read && i < rootCount; ++i)
    {
        uint16 root = 0;
        read = reader.Read(root);
        aRoots.Add(root);
    }
    read = read && reader.Read(nodeCount) && reader.Holds(nodeCount, kSmallestNode) && aNodes.Reserve(nodeCount);
    for (uint32 i = 0; read && i < nodeCount; ++i)
        read = ReadNode(reader);
    // ComputeDepth and the mesh and texture calls index nodes without checks, so an inconsistent
    // tree has to be dropped before them.
    if (!read || !IsConsistent())
    {
        Clear();
        return false;
    }
    ComputeDepth();
    // Without a resource factory (a tool reading the stream) no texture can load, and none has failed:
    // the frames ask for them once there is one.
    const bool textures = Kernel::GetInstance()->GetResourceFactory() != nullptr;
    for (uint32 root : aRoots)
    {
        // Only the roots are prepared here; the nodes below keep kFlagMeshDue.
        BuildNodeMesh(root);
        if (textures)
            RequestNodeTextures(root);
    }
    return true;
}

void TerrainChunkTree::ComputeDepth()
{
    // Children follow their parents: from the last node back, every child's height is known.
    for (uint32 i = aNodes.GetCount(); i-- > 0;)
    {
        // Height is counted down the first child: over 4 x 4 chunks the leaves have 0, their
        // parents 1 and the root 2, which makes a depth of 3.
        Node& node = *aNodes[i];
        node.iHeight = node.IsLeaf() || node.aChildren[0] < 0 ? 0 : uint8(1 + aNodes[node.aChildren[0]]->iHeight);
    }
    iDepth = aRoots.GetCount() ? uint8(aNodes[aRoots[0]]->iHeight + 1) : 0;
}

void TerrainChunkTree::ComputeNodeBoxes()
{
    for (uint32 i = aNodes.GetCount(); i-- > 0;)
    {
        // Leaf boxes are left as they are. Going backwards, a child's box is final before its
        // parent merges it.
        Node& node = *aNodes[i];
        if (node.IsLeaf())
            continue;
        bool first = true;
        for (int32 child : node.aChildren)
            if (child >= 0)
            {
                if (first)
                    node.oBox = aNodes[child]->oBox;
                else
                    node.oBox.Merge(aNodes[child]->oBox);
                first = false;
            }
    }
}

bool TerrainChunkTree::Save(File& file)
{
    // Refreshes the interior boxes first, since they are written out below while a leaf's is not.
    ComputeNodeBoxes();
    file << uint16(aRoots.GetCount());
    for (uint32 root : aRoots)
        file << uint16(root);
    file << uint16(aNodes.GetCount());
    for (const Node* node : aNodes)
    {
        // This must mirror ReadNode field by field; a negative parent or chunk goes out as kNone.
        file << ToIndex(node->iParent) << ToIndex(node->iChunk) << node->iFlags;
        if (node->IsLeaf())
            continue;
        file << node->oBox.oMin << node->oBox.oMax;
        // All three names are written, the layout ReadNode expects from kVersionThirdName on.
        for (const String& name : node->aTextureNames)
            file << name;
        for (int32 child : node->aChildren)
            file << ToIndex(child);
    }
    return true;
}

const TerrainChunk* TerrainChunkTree::FindChunk(float x, float z, float& fx, float& fz) const
{
    if (!pTerrain || !iCountX || !iCountZ)
        return nullptr;
    // With a box of 256 x 256 from the origin and 4 x 4 chunks, the point (130, 70) falls in
    // column 2, row 1, hence chunk 6, at fractions 0.03125 and 0.09375. A point outside the box
    // gets the nearest border chunk.
    const float offsetX = x - oBox.oMin.x, offsetZ = z - oBox.oMin.z;
    const uint32 column = GridCell(offsetX, std::fabs(oBox.oMax.x - oBox.oMin.x), iCountX);
    const uint32 row = GridCell(offsetZ, std::fabs(oBox.oMax.z - oBox.oMin.z), iCountZ);
    // Computed in 64 bits so that a large grid cannot wrap round to a valid chunk number.
    const uint64 chunk = column + uint64(row) * iCountX;
    if (chunk >= pTerrain->GetChunkCount())
        return nullptr;
    fx = EdgeFraction(offsetX, column, iChunkSize);
    fz = EdgeFraction(offsetZ, row, iChunkSize);
    return &pTerrain->GetChunk(uint32(chunk));
}

bool TerrainChunkTree::GetHeightAt(float x, float z, float& height) const
{
    float fx = 0.0f, fz = 0.0f;
    const TerrainChunk* chunk = FindChunk(x, z, fx, fz);
    // The map takes its z fraction first, then x. Without a chunk `height` is left untouched.
    if (chunk)
        height = chunk->GetGeometryMap().GetHeight(fz, fx);
    return chunk;
}

float TerrainChunkTree::GetNearestHeightAt(float x, float z) const
{
    float fx = 0.0f, fz = 0.0f;
    const TerrainChunk* chunk = FindChunk(x, z, fx, fz);
    const TerrainGeometryMap* map = chunk ? &chunk->GetGeometryMap() : nullptr;
    // The 0 returned without a chunk or samples cannot be told from a real height of 0;
    // GetHeightAt reports a missing chunk.
    return map && map->GetSize() ? map->GetStoredHeight(NearestSample(fz, map->GetSize()), NearestSample(fx, map->GetSize())) : 0.0f;
}

Vector3 TerrainChunkTree::GetNearestNormalAt(float x, float z) const
{
    float fx = 0.0f, fz = 0.0f;
    const TerrainChunk* chunk = FindChunk(x, z, fx, fz);
    const TerrainGeometryMap* map = chunk ? &chunk->GetGeometryMap() : nullptr;
    if (!map || !map->GetSize())
        return Vector3();
    return ToWorldNormal(map->GetStoredNormal(NearestSample(fz, map->GetSize()), NearestSample(fx, map->GetSize())));
}

bool TerrainChunkTree::GetNormalAt(float x, float z, Vector3& normal) const
{
    float fx = 0.0f, fz = 0.0f;
    const TerrainChunk* chunk = FindChunk(x, z, fx, fz);
    if (chunk)
        normal = ToWorldNormal(chunk->GetGeometryMap().GetNormal(fz, fx));
    return chunk;
}
}
