#include "Tools/Navigation/NavigationGridWriter.h"

#include "Tools/Common/WriterOutput.h"

#include <bit>
#include <cstring>

namespace Quorin::Tools
{
namespace
{
using Mesh = NavigationGrid::Mesh;

static_assert(std::endian::native == std::endian::little, "records are put together in the file's byte order");
// A node's record at the most: its flags, position, eight links and cluster.
constexpr uint32 kMostNodeBytes = 2 + 12 + 4 * Mesh::kNeighbourCount + 4;

// A column's records are put together here and written at once: a field at a time through the file
// costs several times the work of the grid itself.
class Record
{
public:
    // Room for `bytes` at once: the array grows only by what is asked.
    void Reserve(uint32 bytes) { aBytes.Reserve(bytes); }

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
    EngineCore::Array<uint8, EngineCore::kMemoryTagNavigation> aBytes;
};

// The cells x * depth .. (x + 1) * depth - 1 of a column, as node indices.
uint32 ColumnStart(const NavigationGridNodes& nodes, uint32 x) { return nodes.GetCellStart(x * nodes.GetGrid().iDepth); }
}

void NavigationGridWriter::Write(const NavigationGridNodes& nodes, EngineCore::File& file)
{
    const NavigationGrid& grid = nodes.GetGrid();
    const uint8 version = grid.iVersion;
    file << version;
    if (version >= Mesh::kVersionSpacing)
        file << grid.fSpacing;
    file << nodes.GetNodeCount();
    const uint32 links = version >= Mesh::kVersionDiagonals ? Mesh::kNeighbourCount : 4;
    Record record;
    uint32 columns = 0;
    for (uint32 x = 0; x < grid.iWidth; ++x, record.WriteTo(file))
    {
        const uint32 first = ColumnStart(nodes, x);
        record.Reserve((ColumnStart(nodes, x + 1) - first) * kMostNodeBytes);
        columns += ColumnStart(nodes, x + 1) > first;
        for (uint32 z = 0, cell = x * grid.iDepth; z < grid.iDepth; ++z, ++cell)
            for (uint32 node = nodes.GetCellStart(cell); node < nodes.GetCellStart(cell + 1); ++node)
            {
                uint32 neighbours[Mesh::kNeighbourCount];
                for (uint32 k = 0; k < Mesh::kNeighbourCount; ++k)
                    neighbours[k] = nodes.GetLink(cell, node, k);
                const bool border = neighbours[0] == NavigationGridNodes::kNoLink || neighbours[1] == NavigationGridNodes::kNoLink ||
                                    neighbours[2] == NavigationGridNodes::kNoLink || neighbours[3] == NavigationGridNodes::kNoLink;
                record.Put(uint16(border ? Mesh::kNodeFlagBorder : 0));
                for (const float coordinate : {grid.GetCellX(x), nodes.GetHeight(node), grid.GetCellZ(z)})
                    record.Put(coordinate);
                for (uint32 k = 0; k < links; ++k)
                    record.Put(neighbours[k]);
                if (version >= Mesh::kVersionClusters)
                    record.Put(nodes.GetCluster(node));
            }
    }
    if (version >= Mesh::kVersionColumns)
    {
        // A column for each x that kept a node.
        file << columns;
        for (uint32 x = 0; x < grid.iWidth; ++x)
            if (ColumnStart(nodes, x + 1) > ColumnStart(nodes, x))
                file << grid.GetCellX(x) << ColumnStart(nodes, x) << ColumnStart(nodes, x + 1) - ColumnStart(nodes, x);
    }
    if (version >= Mesh::kVersionClusters)
    {
        const auto& sizes = nodes.GetClusterSizes();
        file << sizes.GetCount();
        const uint32* members = nodes.GetClusterNodes().GetData();
        for (const uint32 size : sizes)
        {
            file << size;
            file.WriteBuffer(members, sizeof *members, size);
            members += size;
        }
    }
    if (version >= Mesh::kVersionSettingA)
        file << grid.fSettingA << grid.iMinimumClusterSize;
    if (version >= Mesh::kVersionSettingB)
        file << grid.iSettingB;
}

bool NavigationGridWriter::WriteToBuffer(const NavigationGrid& grid, EngineCore::Buffer& bytes)
{
    NavigationGridNodes nodes;
    return nodes.Build(grid) && WriterOutput::ToBuffer(&Write, nodes, bytes);
}

bool NavigationGridWriter::WriteToFile(const NavigationGrid& grid, const char* path)
{
    NavigationGridNodes nodes;
    if (!nodes.Build(grid))
        return EngineCore::Log::ErrorF(EngineCore::LogCategory::kExport, "Not enough memory to build the navigation mesh"), false;
    // Every node and its place in a cluster, with room for the columns and the small fields around them.
    const uint64 size = uint64(nodes.GetNodeCount()) * (kMostNodeBytes + 4) + uint64(grid.iWidth) * 12 + uint64(nodes.GetClusterSizes().GetCount()) * 4 + 64;
    return WriterOutput::ToFile(&Write, nodes, path, "navigation mesh", size < 0xFFFFFFFFu ? uint32(size) : 0);
}
}
