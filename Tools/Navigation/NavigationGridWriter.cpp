#include "Tools/Navigation/NavigationGridWriter.h"

#include "EngineCore/HighLevel/Navigation/SceneNavigationManager.h"
#include "Tools/Common/WriterOutput.h"

#include <bit>
#include <cstring>

namespace Quorin::Tools
{
namespace
{
using Mesh = EngineCore::SceneNavigationManager;

constexpr uint32 kNoLink = ~0u;
static_assert(std::endian::native == std::endian::little, "records are put together in the file's byte order");

// A column's records are put together here and written at once: a field at a time through the file
// costs several times the work of the grid itself.
class Record
{
public:
    // Room for `bytes` at once: the array grows only by what is asked.
    explicit Record(uint32 bytes) { aBytes.Reserve(bytes); }

    template <typename Value>
    void Put(const Value& value)
    {
        const uint32 at = aBytes.AddEmpty(sizeof value, false);
        if (at != kNotFound)
            std::memcpy(aBytes.GetData() + at, &value, sizeof value);
    }
    void WriteTo(EngineCore::File& file)
    {
        if (aBytes.GetCount())
            file.WriteBuffer(aBytes.GetData(), 1, aBytes.GetCount());
        aBytes.RemoveAll(false);
    }

private:
    EngineCore::Array<uint8> aBytes;
};
// The grid offset (dx, dz) of each neighbour slot, as the engine links them.
constexpr int32 kSlotOffsets[Mesh::kNeighbourCount][2] = {{0, -1}, {0, 1}, {1, 0}, {-1, 0}, {1, -1}, {1, 1}, {-1, -1}, {-1, 1}};
}

void NavigationGridWriter::Write(const NavigationGrid& grid, EngineCore::File& file)
{
    // The settings a mesh built by the engine keeps.
    const Mesh defaults;
    const uint8 version = grid.iVersion;
    const uint64 cells = uint64(grid.iWidth) * grid.iDepth;
    // A grid too small for a cluster loses every node; the nodes are sorted x first, then z.
    const bool kept = cells >= defaults.GetMinimumClusterSize();
    const uint32 width = kept ? grid.iWidth : 0, depth = kept ? grid.iDepth : 0;
    const uint32 count = width * depth;
    file << version;
    if (version >= Mesh::kVersionSpacing)
        file << grid.fSpacing;
    file << count;
    const uint32 links = version >= Mesh::kVersionDiagonals ? Mesh::kNeighbourCount : 4;
    // A node's record is at most its flags, position, eight links and cluster.
    Record record(depth * (2 + 12 + 4 * Mesh::kNeighbourCount + 4));
    for (uint32 x = 0; x < width; ++x, record.WriteTo(file))
        for (uint32 z = 0; z < depth; ++z)
        {
            uint32 neighbours[Mesh::kNeighbourCount];
            for (uint32 k = 0; k < Mesh::kNeighbourCount; ++k)
            {
                const int64 nx = int64(x) + kSlotOffsets[k][0], nz = int64(z) + kSlotOffsets[k][1];
                neighbours[k] = nx >= 0 && nx < width && nz >= 0 && nz < depth ? uint32(nx * depth + nz) : kNoLink;
            }
            const bool border = neighbours[0] == kNoLink || neighbours[1] == kNoLink || neighbours[2] == kNoLink || neighbours[3] == kNoLink;
            record.Put(uint16(border ? Mesh::kNodeFlagBorder : 0));
            for (const float coordinate : {float(x) * grid.fSpacing, 0.0f, float(z) * grid.fSpacing})
                record.Put(coordinate);
            for (uint32 k = 0; k < links; ++k)
                record.Put(neighbours[k]);
            if (version >= Mesh::kVersionClusters)
                record.Put(uint32(0));
        }
    if (version >= Mesh::kVersionColumns)
    {
        file << width;
        for (uint32 x = 0; x < width; ++x)
            file << float(x) * grid.fSpacing << x * depth << depth;
    }
    if (version >= Mesh::kVersionClusters)
    {
        // One cluster, in the order the engine's depth-first fill in slot order reaches the nodes: up
        // the first column, down the next, and so on.
        file << uint32(count ? 1 : 0);
        if (count)
        {
            file << count;
            for (uint32 x = 0; x < width; ++x, record.WriteTo(file))
                for (uint32 i = 0; i < depth; ++i)
                    record.Put(x * depth + (x % 2 ? depth - 1 - i : i));
        }
    }
    if (version >= Mesh::kVersionSettingA)
        file << defaults.GetSettingA() << defaults.GetMinimumClusterSize();
    if (version >= Mesh::kVersionSettingB)
        file << defaults.GetSettingB();
}

bool NavigationGridWriter::WriteToBuffer(const NavigationGrid& grid, EngineCore::Buffer& bytes)
{
    return WriterOutput::ToBuffer(&Write, grid, bytes);
}

bool NavigationGridWriter::WriteToFile(const NavigationGrid& grid, const char* path)
{
    // Every node and its place in the cluster, with room for the small fields around them.
    const uint64 size = uint64(grid.iWidth) * grid.iDepth * (2 + 12 + 4 * Mesh::kNeighbourCount + 4 + 4) + grid.iWidth * 12 + 64;
    return WriterOutput::ToFile(&Write, grid, path, "navigation mesh", size < 0xFFFFFFFFu ? uint32(size) : 0);
}
}
