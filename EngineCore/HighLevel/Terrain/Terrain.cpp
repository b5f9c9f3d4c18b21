/*
 * Keeps a scene's terrain as a grid of chunks with vegetation layers and a chunk tree over them,
 * and reads and writes it as a versioned run of sections. Loading fills the chunks first, because
 * the layers name chunks by index, then works out the grid's bounds and reads or builds the tree.
 * Saving works out the bounds again and joins neighbouring borders before it writes the sections
 * in the order loading expects. Removing a chunk or a layer shifts the later indices, so what
 * holds them is renumbered, cleared or made again.
 */
#include "EngineCore/HighLevel/Terrain/Terrain.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Terrain/TerrainStreamReader.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceKind.h"
#include "EngineCore/LowLevel/Core/ResourceSupport.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Quorin::EngineCore
{
namespace
{
// Versions of the stream at which its layout changed.
constexpr uint8 kVersionMaterialColors = 4;
// Chunk sections before this version start with the chunk count alone, without box, grid counts or
// resolution.
constexpr uint8 kVersionGridHeader = 11;
constexpr uint8 kVersionTreeSection = 12;
constexpr uint8 kVersionFirstColor = 26;
constexpr uint8 kVersionNodeMeshResolution = 31;
constexpr uint8 kVersionRoadSection = 32;
constexpr uint8 kVersionFirstSizeValue = 34;
constexpr uint8 kVersionOtherSizeValues = 38;
// Chunks whose bounds differ by no more than this share a column or a row.
constexpr float kGridTolerance = 0.5f;
constexpr float kChunkHalfSize = 16.0f;

// Widens [low, high] to the chunk's range on one axis; a new column or row counts once.
void Widen(float chunkLow, float chunkHigh, float& low, float& high, uint16& count)
{
    // With the range at 0 to 32, a chunk from 32 to 64 moves high to 64 and adds one; another
    // chunk of that column then differs by 0 and adds nothing. A column lying between two already
    // counted adds nothing either, so the count relies on chunks being listed outwards from the
    // first.
    if (chunkHigh - high > kGridTolerance)
    {
        high = chunkHigh;
        ++count;
    }
    if (low - chunkLow > kGridTolerance)
    {
        low = chunkLow;
        ++count;
    }
}

// Passes over a section by opening and closing it with nothing read between, so that the outer
// reader stands at what follows.
void SkipSection(TerrainStreamReader& outer)
{
    TerrainStreamReader section(outer.GetFile(), 0, outer.GetVersion());
    if (outer.OpenSection(section))
        outer.CloseSection();
}
}

// The new chunk has its object before anything is loaded into it, which TerrainChunk::Load needs:
// the position it reads is kept by the object alone.
bool Terrain::AddChunk(uint32& index)
{
    index = aChunks.AddEmpty();
    if (index == kNotFound)
        return false;
    TerrainChunk& chunk = aChunks[index];
    // A placeholder cube, 32 units wide around the origin, until a record or SetBox gives the real
    // bounds.
    chunk.SetBox(Box(Vector3(-kChunkHalfSize, -kChunkHalfSize, -kChunkHalfSize), Vector3(kChunkHalfSize, kChunkHalfSize, kChunkHalfSize)));
    ObjectFactory* factory = Kernel::GetInstance()->GetObjectFactory();
    // Without a factory the chunk is still added, with a null object; its position then reads as
    // the default vector and cannot be set.
    chunk.SetObject(factory ? factory->CreateObject(Object::kTypeShape | Object::kTypeCollider, 0) : nullptr);
    return true;
}

bool Terrain::AddVegetationLayer(uint32& index)
{
    index = aVegetationLayers.AddEmpty();
    return index != kNotFound;
}

// Removing chunk 2 of 5 turns chunks 3 and 4 into 2 and 3, so each holder of chunk indices is
// brought up to date before this returns.
void Terrain::RemoveChunk(uint32 index)
{
    if (index >= aChunks.GetCount())
        return;
    aChunks.RemoveAt(index);
    for (TerrainVegetationLayer& layer : aVegetationLayers)
        layer.RemoveChunk(index);
    // The last view's list names chunks by index; the next view makes it again.
    aSortedChunks.RemoveAll(false);
    // A terrain that is in no scene, or whose scene has no dynamics manager, has no one to tell.
    if (SceneDynamicsManager* dynamics = pScene ? pScene->GetDynamicsManager() : nullptr)
        dynamics->OnTerrainChunkRemoved(index);
    // The tree's leaves name chunks by their grid places and hold their objects: it is made again
    // over the chunks that remain (and left empty when they no longer fill a grid).
    ComputeGridBounds();
    oChunkTree.Build(this);
    // Build has just made the nodes anew, so their objects must be placed in the scene's sectors
    // again.
    oChunkTree.UpdateNodeSectors();
}

void Terrain::RemoveVegetationLayer(uint32 index)
{
    if (index >= aVegetationLayers.GetCount())
        return;
    // Every chunk, not only those the layers list: a chunk's record may carry instances of a layer
    // whose list leaves the chunk out, and they must follow their layer too.
    for (TerrainChunk& chunk : aChunks)
        chunk.GetVegetation().RemoveAndRenumber(index);
    // Removing layer 1 turns layer 3 into layer 2, the same shift the keys in the chunks' tables
    // have just had.
    aVegetationLayers.RemoveAt(index);
}

// Root nodes give their textures themselves, the nodes below them only names, and the layers add
// their own resources last. The result is true when any of these steps appended something.
bool Terrain::SearchReferencedResources(uint32 kind, Array<ResourceRef>& refs, bool loadedOnly) const
{
    bool added = false;
    for (uint32 root : oChunkTree.GetRoots())
        for (const GFXTexture* texture : oChunkTree.GetNode(root).aTextures)
            if (texture && ResourceSupport::AppendResource(*texture, GFXTexture::kResourceType, kind, refs, loadedOnly))
                added = true;
    // The other nodes' textures are streamed in and out: known by name only, they are never loaded.
    const bool names = (kind == ResourceKind::kAny || kind == GFXTexture::kResourceType) && !(iFlags & kFlagSearchRootTexturesOnly) && !loadedOnly;
    for (uint32 i = 0; names && i < oChunkTree.GetNodeCount(); ++i)
    {
        // A node with a negative parent is a root, already covered by the first loop.
        const TerrainChunkTree::Node& node = oChunkTree.GetNode(i);
        if (node.iParent >= 0)
            for (const String& name : node.aTextureNames)
                if (!name.IsEmpty() && ResourceSupport::AddReference(refs, GFXTexture::kResourceType, name))
                    added = true;
    }
    for (const TerrainVegetationLayer& layer : aVegetationLayers)
        if (layer.SearchReferencedResources(kind, refs, loadedOnly))
            added = true;
    return added;
}

// Ends the path with exactly one added slash when it has none: "a/b" becomes "a/b/", while an
// empty path stays empty and so does not turn into the root folder.
void Terrain::SetFolderPath(const String& path)
{
    sFolderPath = path;
    if (!sFolderPath.IsEmpty() && !sFolderPath.EndsWith("/"))
        sFolderPath += '/';
}

void Terrain::SetLODSwitchThreshold(float threshold)
{
    // The value is held twice: the getter answers from this copy, while the tree works with its
    // own, so both must be set together.
    fLODSwitchThreshold = threshold;
    oChunkTree.SetLODSwitchThreshold(threshold);
}

void Terrain::SetVegetationLayerTextureFilteringMode(uint32 layer, uint8 mode)
{
    if (layer < aVegetationLayers.GetCount())
        aVegetationLayers[layer].SetTextureFilteringMode(mode);
}

// The result is true even when the stream is damaged or has no version byte; what could not be
// read shows only in the contents. It makes no call to UpdateNodeSectors.
bool Terrain::Load(File& file, uint32 end)
{
    uint8 version = 0;
    // The version comes first and decides how the rest is read, so a temporary reader fetches it
    // before the real one is made.
    if (!TerrainStreamReader(file, end, 0).Read(version))
        return true;
    TerrainStreamReader stream(file, end, version);
    LoadChunks(stream);
    SkipSection(stream);
    LoadColors(stream);
    LoadVegetationLayers(stream);
    if (version >= kVersionRoadSection)
        SkipSection(stream);
    // Replaces the box and counts read from the header with those of the chunks actually loaded,
    // which may be fewer, before the tree is loaded or built over them.
    ComputeGridBounds();
    if (version >= kVersionTreeSection)
    {
        TerrainStreamReader section(file, 0, version);
        bool loaded = false;
        if (stream.OpenSection(section))
        {
            loaded = oChunkTree.Load(section, this);
            stream.CloseSection();
        }
        // A tree that fails to load is no loss, since it can be derived from the chunks; with no
        // chunks there is nothing to build from.
        if (!loaded && aChunks.GetCount())
        {
            Log::Warning(LogCategory::kLoadSave, "Terrain chunk tree damaged: built again from the chunks");
            oChunkTree.Build(this);
        }
    }
    else
        oChunkTree.Build(this);
    // A version 20 stream with flags 0x0C gets 0x10 forced, giving 0x1C, and then 0x100 as its
    // copy, giving 0x11C. A version 30 stream with 0x0C keeps 0x0C, as 0x10 is not set.
    if (version < kVersionFlags)
        iFlags |= kFlagForcedOld;
    else if (stream.Read(iFlags) && version <= kVersionOldFlagsForced)
        iFlags |= kFlagForcedOld;
    if (version < kVersionOwnFollowFlag)
        iFlags = iFlags & kFlagForcedOld ? iFlags | kFlagFollowsOld : iFlags & ~kFlagFollowsOld;
    Log::MessageF(LogCategory::kLoadSave, "Terrain loaded (%d chunks, %d nodes, %d levels)", int(aChunks.GetCount()), int(oChunkTree.GetNodeCount()),
                  int(oChunkTree.GetDepth()));
    return true;
}

void Terrain::LoadChunks(TerrainStreamReader& stream)
{
    TerrainStreamReader section(stream.GetFile(), 0, stream.GetVersion());
    if (!stream.OpenSection(section))
        return;
    const uint8 version = stream.GetVersion();
    uint16 count = 0;
    // Each field must be read exactly when its version wrote it, or the chunk records after it
    // fall out of step. A version 36 stream holds the resolution and the first size value; the
    // other two sizes keep their 1024.
    if (version >= kVersionGridHeader)
    {
        section.Read(oBox.oMin);
        section.Read(oBox.oMax);
        section.Read(count);
        section.Read(iCountX);
        section.Read(iCountZ);
        if (version >= kVersionNodeMeshResolution)
            section.Read(iNodeMeshResolution);
        if (version >= kVersionFirstSizeValue)
            section.Read(aSizeValues[0]);
        for (uint32 i = 1; version >= kVersionOtherSizeValues && i < 3; ++i)
            section.Read(aSizeValues[i]);
    }
    else
        section.Read(count);
    // Each chunk holds an object: the count must be backed by bytes before any is made.
    if (section.Holds(count, TerrainChunk::kSmallestRecord) && aChunks.Reserve(count))
        for (uint32 i = 0; i < count; ++i)
        {
            uint32 index = 0;
            // Records carry no length to skip by, so a failed one ends the loop. Its chunk stays
            // in the array with what it had read.
            if (AddChunk(index) && !aChunks[index].Load(section))
                break;
        }
    stream.CloseSection();
}

void Terrain::LoadColors(TerrainStreamReader& stream)
{
    TerrainStreamReader section(stream.GetFile(), 0, stream.GetVersion());
    if (!stream.OpenSection(section))
        return;
    // Before version 4 all defaults stay. Versions 4 to 25 store three colours, which go to places
    // 1 to 3, and the first keeps its default; from 26 on all four are read.
    if (stream.GetVersion() >= kVersionMaterialColors)
        for (uint32 i = stream.GetVersion() >= kVersionFirstColor ? 0 : 1; i < kColorCount; ++i)
            section.Read(aColors[i]);
    stream.CloseSection();
}

// Must run after LoadChunks: each layer's list is used to give the chunks it names an entry for
// that layer.
void Terrain::LoadVegetationLayers(TerrainStreamReader& stream)
{
    TerrainStreamReader section(stream.GetFile(), 0, stream.GetVersion());
    if (!stream.OpenSection(section))
        return;
    uint16 count = 0;
    if (section.Read(count) && section.Holds(count, TerrainVegetationLayer::kSmallestRecord) && aVegetationLayers.Reserve(count))
        for (uint32 i = 0; i < count; ++i)
        {
            uint32 index = 0;
            if (!AddVegetationLayer(index))
                continue;
            const bool loaded = aVegetationLayers[index].Load(section);
            // Done even for a layer that failed to load, for the chunks it had listed by then.
            // Indices beyond the loaded chunks are passed over, as the chunk section may have
            // ended early.
            for (uint32 chunk : aVegetationLayers[index].GetChunks())
                if (chunk < aChunks.GetCount())
                    aChunks[chunk].GetVegetation().AddEmpty(i);
            if (!loaded)
                break;
        }
    stream.CloseSection();
}

// Neither AddChunk nor SetBox updates the grid, so this must run after chunks change and before
// iCountX is relied on. Without chunks both counts are 0.
void Terrain::ComputeGridBounds()
{
    oBox = Box();
    iCountX = iCountZ = 0;
    if (!aChunks.GetCount())
        return;
    oBox = aChunks[0].GetBox();
    iCountX = iCountZ = 1;
    for (uint32 i = 1; i < aChunks.GetCount(); ++i)
    {
        const Box& box = aChunks[i].GetBox();
        Widen(box.oMin.x, box.oMax.x, oBox.oMin.x, oBox.oMax.x, iCountX);
        // Height only stretches the box; there are no layers of chunks to count along y.
        oBox.oMax.y = box.oMax.y > oBox.oMax.y ? box.oMax.y : oBox.oMax.y;
        oBox.oMin.y = box.oMin.y < oBox.oMin.y ? box.oMin.y : oBox.oMin.y;
        Widen(box.oMin.z, box.oMax.z, oBox.oMin.z, oBox.oMax.z, iCountZ);
    }
}

void Terrain::MergeBorderVertices(TerrainGeometryMap& map, uint32 column, uint32 row, uint32 neighbour, uint32 neighbourColumn, uint32 neighbourRow)
{
    TerrainGeometryMap& other = aChunks[neighbour].GetGeometryMap();
    const bool empty = !other.GetSize();
    // Maps of another size have no matching border.
    if (!empty && other.GetSize() != map.GetSize())
        return;
    const float height = empty ? 0.0f : other.GetStoredHeight(neighbourColumn, neighbourRow);
    const Vector3 normal = empty ? Vector3() : other.GetStoredNormal(neighbourColumn, neighbourRow);
    // Values already merged stay: merging them again would only add rounding.
    if (empty || height != map.GetStoredHeight(column, row))
    {
        // Halved before the sum: two heights near the float range's end would sum to infinity.
        const float mean = map.GetStoredHeight(column, row) * 0.5f + height * 0.5f;
        map.SetHeight(column, row, mean);
        other.SetHeight(neighbourColumn, neighbourRow, mean);
    }
    if (empty || normal != map.GetStoredNormal(column, row))
    {
        const Vector3 sum = (map.GetStoredNormal(column, row) + normal).Normalize();
        map.SetNormal(column, row, sum);
        other.SetNormal(neighbourColumn, neighbourRow, sum);
    }
}

// Relies on the chunks being stored row by row, iCountX to a row, so that neighbours are k - 1, k
// + 1, k - across and k + across.
void Terrain::StitchChunkBorders(uint32 k)
{
    const uint32 total = aChunks.GetCount(), across = iCountX;
    if (k >= total || !across)
        return;
    TerrainGeometryMap& map = aChunks[k].GetGeometryMap();
    const uint32 last = map.GetSize() ? map.GetSize() - 1u : 0u;
    // With 4 chunks across, chunk 3 has no next one and chunk 4 no previous one: they follow each
    // other in the array but lie at opposite ends of two rows.
    const bool next = k + 1 < total && (k + 1) % across != 0, previous = k != 0 && k % across != 0;
    const bool above = k + across < total, below = k >= across;
    for (uint32 i = 0; i < map.GetSize(); ++i)
        for (uint32 j = 0; j < map.GetSize(); ++j)
        {
            // The tests are separate rather than exclusive because a corner vertex lies on two
            // borders and must be merged across both.
            if (next && j == last)
                MergeBorderVertices(map, i, j, k + 1, i, 0);
            if (previous && j == 0)
                MergeBorderVertices(map, i, j, k - 1, i, last);
            if (above && i == last)
                MergeBorderVertices(map, i, j, k + across, 0, j);
            if (below && i == 0)
                MergeBorderVertices(map, i, j, k - across, last, j);
        }
}

void Terrain::UpdateNodeSectors() { oChunkTree.UpdateNodeSectors(); }

// Height plays no part, and a coordinate that is NaN fails the comparisons and counts as outside.
bool Terrain::IsInside(float x, float z) const { return x >= oBox.oMin.x && x <= oBox.oMax.x && z >= oBox.oMin.z && z <= oBox.oMax.z; }

bool Terrain::GetHeight(float x, float z, float& height) const { return IsInside(x, z) && oChunkTree.GetHeightAt(x, z, height); }

bool Terrain::GetNormal(float x, float z, Vector3& normal) const { return IsInside(x, z) && oChunkTree.GetNormalAt(x, z, normal); }

bool Terrain::GetHeightAndNormal(float x, float z, float& height, Vector3& normal) const
{
    return IsInside(x, z) && oChunkTree.GetHeightAt(x, z, height) && oChunkTree.GetNormalAt(x, z, normal);
}

void Terrain::SaveChunks(File& file)
{
    // The bounds come first because stitching finds neighbours through iCountX. Stitching changes
    // the chunks in memory too, not just what is written.
    ComputeGridBounds();
    for (uint32 k = 0; k < aChunks.GetCount(); ++k)
        StitchChunkBorders(k);
    file.BeginWriteSection();
    file << oBox.oMin << oBox.oMax << uint16(aChunks.GetCount()) << iCountX << iCountZ << iNodeMeshResolution;
    for (uint16 value : aSizeValues)
        file << value;
    for (TerrainChunk& chunk : aChunks)
    {
        // Set on each map just before it is written, so the current flag decides the form of the
        // normals.
        chunk.GetGeometryMap().SetBorderNormalsOnly(iFlags & kFlagCompactNormals);
        chunk.Save(file);
    }
    file.EndWriteSection();
}

// The order of sections and fields must match Load, which for kVersion takes the newest branch of
// every version test. A new field needs a higher kVersion and a test for it there.
bool Terrain::Save(File& file)
{
    file << kVersion;
    SaveChunks(file);
    // Geometry modifiers, material layers and roads are editing records that nothing here makes.
    file.BeginWriteSection();
    file << uint16(0);
    file.EndWriteSection();
    file.BeginWriteSection();
    for (uint32 color : aColors)
        file << color;
    // The count of material layers, which LoadColors leaves unread when it closes the section.
    file << uint16(0);
    file.EndWriteSection();
    file.BeginWriteSection();
    file << uint16(aVegetationLayers.GetCount());
    for (TerrainVegetationLayer& layer : aVegetationLayers)
        layer.Save(file);
    file.EndWriteSection();
    file.BeginWriteSection();
    file << uint16(0);
    file.EndWriteSection();
    file.BeginWriteSection();
    oChunkTree.Save(file);
    file.EndWriteSection();
    // The flags stand outside any section, right after the tree's, which is where Load reads them.
    file << iFlags;
    return true;
}
}
