/*
 * Serialises a terrain description into a versioned binary stream whose layout shifts with the
 * version byte at its front. GetFault has to return null before Write runs, because the divisions
 * and the narrowing casts below rely on the limits it checks; WriteToContent makes that check
 * itself. WriteChunks samples the height field and leaves one box for each chunk, and
 * WriteChunkTree later merges those boxes into the ones of its interior nodes, so the chunks go
 * first. The version tests decide which fields exist, and a reader must apply the same ones to
 * stay in step.
 */
#include "Tools/Terrain/TerrainWriter.h"

#include "EngineCore/HighLevel/Terrain/TerrainGeometryMap.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceKind.h"
#include "EngineCore/LowLevel/Foundation/Box.h"
#include "Tools/Common/WriterOutput.h"
#include "Tools/Terrain/TerrainTreeLayout.h"

#include <algorithm>

namespace Quorin::Tools
{
namespace
{
using EngineCore::File;
using EngineCore::TerrainGeometryMap;
using EngineCore::Vector3;

// BuildMap makes a grid two vertices wider and passes its side as a uint8: 253 + 2 = 255 still
// fits.
constexpr uint32 kLargestGrid = 253;
constexpr uint8 kVersionTree = 12;

// Needs at least two vertices, or it divides by zero. A chunk of 64 units with 17 vertices a side
// gives 64 / 16 = 4.
uint32 Spacing(const TerrainDescription& terrain) { return terrain.iChunkSize / (terrain.iVertices - 1u); }

// Vertices are numbered over the whole terrain, not within a chunk. They are signed because the
// border rows ask for vertex -1 and for one past the last, so fnHeight is also called for points
// just outside the terrain.
float HeightAt(const TerrainDescription& terrain, int64 vertexX, int64 vertexZ)
{
    // fnHeight receives coordinates with the origin already added, while its result is relative to
    // the origin's height. Without a function the ground is flat at vOrigin.y.
    const float spacing = float(Spacing(terrain));
    const float x = terrain.vOrigin.x + float(vertexX) * spacing, z = terrain.vOrigin.z + float(vertexZ) * spacing;
    return terrain.vOrigin.y + (terrain.fnHeight ? terrain.fnHeight(x, z) : 0.0f);
}

// The chunk's grid; its normals come from a grid one vertex wider on every side.
void BuildMap(const TerrainDescription& terrain, uint32 chunkX, uint32 chunkZ, TerrainGeometryMap& map, float& low, float& high)
{
    const uint32 n = terrain.iVertices;
    // Chunks advance by n - 1 vertices, so neighbours share a border row: with n = 17, chunk 1
    // starts at vertex 16, the last one of chunk 0.
    const int64 firstX = int64(chunkX) * (n - 1), firstZ = int64(chunkZ) * (n - 1);
    TerrainGeometryMap wide;
    wide.SetSize(uint8(n + 2));
    wide.SetNormalSpacing(uint8(Spacing(terrain)));
    // Rows step along x and columns along z. The - 1 puts the extra border at row and column 0, so
    // the chunk's own first vertex lands at (1, 1).
    for (uint32 row = 0; row < n + 2; ++row)
        for (uint32 column = 0; column < n + 2; ++column)
            wide.SetHeight(column, row, HeightAt(terrain, firstX + row - 1, firstZ + column - 1));
    wide.ComputeNormals(1);
    map.SetSize(uint8(n));
    map.SetNormalSpacing(uint8(Spacing(terrain)));
    for (uint32 row = 0; row < n; ++row)
        for (uint32 column = 0; column < n; ++column)
        {
            // The + 1 skips the extra border, which served only the normals and must not widen the
            // height range.
            const TerrainGeometryMap::Element& element = wide.GetElement(column + 1, row + 1);
            map.SetElement(column, row, element);
            // The first vertex sets both limits whatever the caller passed in; otherwise the
            // caller's zeros would stretch the box of a chunk lying wholly above or below height
            // 0.
            low = row + column == 0 || element.fHeight < low ? element.fHeight : low;
            high = row + column == 0 || element.fHeight > high ? element.fHeight : high;
        }
}

// The names of entry `index`, or none.
void WriteTextureNames(const std::vector<TerrainDescription::TextureNames>& names, uint32 index, uint8 version, File& file)
{
    // Three names from version 18, two before. An index past the list still writes empty strings,
    // so the number of strings depends on the version alone.
    for (uint32 i = 0; i < (version >= 18 ? 3u : 2u); ++i)
        file << (index < names.size() ? names[index][i] : EngineCore::String());
}

void WriteInstances(const TerrainDescription& terrain, uint32 chunk, File& file)
{
    // An entry for every layer with instances here, and an empty one for every layer over the chunk
    // without any: the engine keeps those.
    std::vector<uint32> layers;
    // Keeps each layer number once, since a layer can come from many instances as well as from its
    // own chunk list.
    const auto add = [&layers](uint32 layer) {
        if (std::find(layers.begin(), layers.end(), layer) == layers.end())
            layers.push_back(layer);
    };
    for (const TerrainDescription::Instance& instance : terrain.aInstances)
        if (instance.iChunk == chunk)
            add(instance.iLayer);
    for (uint32 layer = 0; layer < terrain.aVegetationLayers.size(); ++layer)
        for (uint16 covered : terrain.aVegetationLayers[layer].aChunks)
            if (covered == chunk)
                add(layer);
    // Numbers were collected in the order they were met; sorting makes the entries ascend by
    // layer.
    std::sort(layers.begin(), layers.end());
    file << uint32(layers.size());
    for (uint32 layer : layers)
    {
        // The count stands before the records, so the instances are passed over twice. Both passes
        // must use the same test, or the count would disagree with what follows it.
        uint32 count = 0;
        for (const TerrainDescription::Instance& instance : terrain.aInstances)
            count += instance.iChunk == chunk && instance.iLayer == layer;
        file << layer << count;
        for (const TerrainDescription::Instance& instance : terrain.aInstances)
        {
            if (instance.iChunk != chunk || instance.iLayer != layer)
                continue;
            file << instance.vPosition;
            file.WriteBuffer(instance.aOrientation, 1, sizeof(instance.aOrientation));
            if (terrain.iVersion < 30)
                file << uint8(instance.iColor & 0xFF);
            file << instance.iColor;
        }
    }
}

// Works in two passes, because the section opens with the bounds of all the chunks: the first
// builds every grid and box, the second writes them. All grids are therefore in memory at once.
void WriteChunks(const TerrainDescription& terrain, File& file, std::vector<EngineCore::Box>& boxes)
{
    const uint8 version = terrain.iVersion;
    const uint32 count = uint32(terrain.iChunksX) * terrain.iChunksZ;
    const float size = float(terrain.iChunkSize);
    std::vector<TerrainGeometryMap> maps(count);
    boxes.assign(count, EngineCore::Box());
    EngineCore::Box bounds;
    for (uint32 k = 0; k < count; ++k)
    {
        // Chunks are numbered along x first: with 4 chunks along x, chunk 6 is x = 2, z = 1. The
        // chunk textures, the instances and the tree's leaves use the same numbers.
        const uint32 chunkX = k % terrain.iChunksX, chunkZ = k / terrain.iChunksX;
        float low = 0.0f, high = 0.0f;
        BuildMap(terrain, chunkX, chunkZ, maps[k], low, high);
        const float x0 = terrain.vOrigin.x + size * float(chunkX), z0 = terrain.vOrigin.z + size * float(chunkZ);
        boxes[k] = EngineCore::Box(Vector3(x0, low, z0), Vector3(x0 + size, high, z0 + size));
        // The bounds start from the first real box, so that a default box never takes part in the
        // merge.
        if (k == 0)
            bounds = boxes[k];
        bounds.Merge(boxes[k]);
    }
    file.BeginWriteSection();
    if (version >= 11)
    {
        file << bounds.oMin << bounds.oMax << uint16(count) << terrain.iChunksX << terrain.iChunksZ;
        if (version >= 31)
            file << terrain.iNodeMeshResolution;
        // Three values from version 38, one from 34 to 37, none before.
        for (uint32 i = 0; i < (version >= 38 ? 3u : (version >= 34 ? 1u : 0u)); ++i)
            file << uint16(1024);
    }
    else
        file << uint16(count);
    for (uint32 k = 0; k < count; ++k)
    {
        const EngineCore::Box& box = boxes[k];
        // The middle point lies on height 0, not halfway up the box.
        file << uint32(0) << Vector3((box.oMin.x + box.oMax.x) * 0.5f, 0.0f, (box.oMin.z + box.oMax.z) * 0.5f) << box.oMin << box.oMax;
        // Has to be set before Save. The same 0x40 bit goes out with the flags at the stream's end
        // from version 17.
        maps[k].SetBorderNormalsOnly(terrain.iFlags & 0x40);
        maps[k].Save(file);
        WriteTextureNames(terrain.aChunkTextures, k, version, file);
        WriteInstances(terrain, k, file);
    }
    file.EndWriteSection();
}

void WriteModifiers(const TerrainDescription& terrain, File& file)
{
    file.BeginWriteSection();
    file << uint16(terrain.aGeometryModifiers.size());
    for (const TerrainDescription::GeometryModifier& modifier : terrain.aGeometryModifiers)
    {
        // The stream's order differs from the array's: elements 1 and 2 come before element 0.
        file << modifier.aValues[1] << modifier.aValues[2] << modifier.aValues[0];
        for (float value : modifier.aFloats)
            file << value;
        // An empty name is a single zero byte with no string after it; otherwise a kind byte
        // announces the string.
        for (const EngineCore::String& name : modifier.aHeightMaps)
            if (name.IsEmpty())
                file << uint8(0);
            else
                file << uint8(EngineCore::ResourceKind::kHeightMap) << name;
        file << uint16(modifier.aChunks.size());
        for (const TerrainDescription::GeometryModifier::Chunk& chunk : modifier.aChunks)
        {
            // Only the mask's side is written, never its length in bytes: a side of 8 implies 64
            // bytes. GetFault refuses masks of another size, as everything after them would be
            // read out of place.
            file << chunk.iIndex << chunk.iMaskSize;
            file.WriteBuffer(chunk.aMask.data(), 1, uint32(chunk.aMask.size()));
        }
    }
    file.EndWriteSection();
}

void WriteLayer(const TerrainDescription::VegetationLayer& layer, uint8 version, File& file)
{
    // Each parameter's first version, in number order.
    static constexpr uint8 kFirstVersions[16] = {0, 0, 2, 2, 21, 21, 37, 29, 29, 29, 29, 3, 3, 20, 20, 33};
    file << layer.iKind << layer.iFlags << layer.iColor << layer.vSize << layer.fViewDistance;
    // The versions do not rise with the parameter's number, so the written set can have gaps:
    // version 20 carries parameters 0 to 3 and 11 to 14.
    for (uint32 i = 0; i < 16; ++i)
        if (version >= kFirstVersions[i])
            file << layer.aParameters[i];
    // Kinds above 1 get no string at all, not even an empty one, so a reader must look at the kind
    // first.
    if (layer.iKind <= 1)
        file << layer.sResource;
    file << uint16(layer.aChunks.size());
    // Full masks, one for each chunk the first time it is listed.
    for (size_t i = 0; i < layer.aChunks.size(); ++i)
    {
        file << layer.aChunks[i];
        // The search covers only the entries before i and returns its own end when the chunk is
        // new. For chunks 5, 7, 5 the zero byte follows the first two entries and not the third.
        // Versions before 27 have no such byte.
        if (version >= 27 && std::find(layer.aChunks.begin(), layer.aChunks.begin() + i, layer.aChunks[i]) == layer.aChunks.begin() + i)
            file << uint8(0);
    }
    if (version >= 36)
        file << layer.sName;
}

// The chunk tree the engine builds over the grid, every node's mesh due (flag 2); an interior node's
// box is its children's together.
void WriteChunkTree(const TerrainDescription& terrain, const std::vector<EngineCore::Box>& chunkBoxes, File& file)
{
    constexpr uint32 kFlagMeshDue = 0x2;
    const TerrainTreeLayout layout(terrain.iChunksX, terrain.iChunksZ);
    const std::vector<TerrainTreeLayout::Node>& nodes = layout.GetNodes();
    // Children always follow their parent: merging from the last node up gives every box.
    std::vector<EngineCore::Box> boxes(nodes.size());
    // Tests before it decrements, so the unsigned index stops after 0 and an empty list is passed
    // over.
    for (size_t index = nodes.size(); index-- > 0;)
    {
        const TerrainTreeLayout::Node& node = nodes[index];
        if (node.iChunk != TerrainTreeLayout::kNone)
        {
            boxes[index] = chunkBoxes[node.iChunk];
            continue;
        }
        // Starts from a child's box rather than the default one, then merges the other three.
        boxes[index] = boxes[node.aChildren[0]];
        for (uint32 c = 1; c < 4; ++c)
            boxes[index].Merge(boxes[node.aChildren[c]]);
    }
    file << uint16(layout.GetRoots().size());
    for (uint32 root : layout.GetRoots())
        file << uint16(root);
    file << uint16(nodes.size());
    for (uint32 index = 0; index < nodes.size(); ++index)
    {
        const TerrainTreeLayout::Node& node = nodes[index];
        // As the engine saves a tree it read: the roots' meshes are built as it reads them.
        file << node.iParent << node.iChunk << (node.iParent == TerrainTreeLayout::kNone ? 0u : kFlagMeshDue);
        // A leaf ends here: its box and texture names already stand in the chunk section under
        // iChunk.
        if (node.iChunk != TerrainTreeLayout::kNone)
            continue;
        file << boxes[index].oMin << boxes[index].oMax;
        // The index counts leaves too, so names in aNodeTextures at a leaf's position are not
        // written.
        WriteTextureNames(terrain.aNodeTextures, index, terrain.iVersion, file);
        for (uint32 child : node.aChildren)
            file << child;
    }
}

void WriteEmptySection(File& file)
{
    file.BeginWriteSection();
    file << uint16(0);
    file.EndWriteSection();
}
}

// Returns the first fault found. The order matters: the vertex range is checked before Spacing
// divides by vertices - 1, and the chunk counts before the remainder by the shorter side.
const char* TerrainWriter::GetFault(const TerrainDescription& terrain)
{
    for (const TerrainDescription::GeometryModifier& modifier : terrain.aGeometryModifiers)
        for (const TerrainDescription::GeometryModifier::Chunk& chunk : modifier.aChunks)
            if (chunk.aMask.size() != size_t(chunk.iMaskSize) * chunk.iMaskSize)
                return "a modifier's mask does not fill its side squared";
    if (terrain.iVertices < 2 || terrain.iVertices > kLargestGrid)
        return "a chunk's grid has 2 to 253 vertices a side";
    // 100 units with 17 vertices fail, as 100 % 16 is 4. A size of 0 passes the remainder test and
    // is caught by the spacing below 1.
    if (terrain.iChunkSize % (terrain.iVertices - 1u) != 0 || Spacing(terrain) < 1)
        return "the chunk size must be a whole multiple of (vertices - 1)";
    // BuildMap hands the spacing on as a uint8.
    if (Spacing(terrain) > 255)
        return "the vertices of a chunk are at most 255 units apart: give more vertices or a smaller chunk size";
    if (!terrain.iChunksX || !terrain.iChunksZ || uint32(terrain.iChunksX) * terrain.iChunksZ > 0xFFFF)
        return "a terrain has 1 to 65535 chunks (x times z)";
    // The engine's chunk tree lays squares of the shorter side along the longer one, and draws only
    // what they cover.
    if (std::max(terrain.iChunksX, terrain.iChunksZ) % std::min(terrain.iChunksX, terrain.iChunksZ) != 0)
        return "the chunks along one side must be a whole multiple of those along the other: the engine would draw none of the rest";
    // Only versions that write a tree are held to this limit. The layout is built here just to
    // count its nodes, after the grid's shape has been checked.
    if (terrain.iVersion >= kVersionTree && TerrainTreeLayout(terrain.iChunksX, terrain.iChunksZ).GetNodes().size() > 0xFFFF)
        return "the chunk tree over so many chunks has more than the 65535 nodes a stream counts (version 12 and later)";
    return nullptr;
}

void TerrainWriter::Write(const TerrainDescription& terrain, File& file)
{
    const uint8 version = terrain.iVersion;
    file << version;
    std::vector<EngineCore::Box> boxes;
    WriteChunks(terrain, file, boxes);
    WriteModifiers(terrain, file);
    file.BeginWriteSection();
    // All four colours from version 26; versions 4 to 25 leave out the first.
    if (version >= 4)
        for (uint32 i = version >= 26 ? 0 : 1; i < 4; ++i)
            file << terrain.aColors[i];
    file << uint16(0);
    file.EndWriteSection();
    file.BeginWriteSection();
    file << uint16(terrain.aVegetationLayers.size());
    for (const TerrainDescription::VegetationLayer& layer : terrain.aVegetationLayers)
        WriteLayer(layer, version, file);
    file.EndWriteSection();
    if (version >= 32)
        WriteEmptySection(file);
    if (version >= kVersionTree)
    {
        file.BeginWriteSection();
        WriteChunkTree(terrain, boxes, file);
        file.EndWriteSection();
    }
    // The flags follow the last section and lie outside any.
    if (version >= 17)
        file << terrain.iFlags;
}

// The stream is built in a separate buffer first, so a fault or a failed write leaves `content` as
// it was. If the array cannot grow, it has already been emptied.
bool TerrainWriter::WriteToContent(const TerrainDescription& terrain, EngineCore::Array<uint8>& content)
{
    EngineCore::Buffer bytes;
    if (GetFault(terrain) || !WriterOutput::ToBuffer(&Write, terrain, bytes))
        return false;
    // One growth for the whole stream: adding byte by byte would copy it over and over.
    content.RemoveAll();
    const uint32 size = bytes.GetDataSize();
    if (size && content.AddEmpty(size, false) == kNotFound)
        return false;
    std::copy(bytes.GetData(), bytes.GetData() + size, content.GetData());
    return true;
}
}
