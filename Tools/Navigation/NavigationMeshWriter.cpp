/*
 * Puts a navigation description into a file field by field, each version adding its own fields at
 * fixed places. Counts go ahead of the lists they measure, so the order of the writes is the
 * format itself and cannot be changed. The buffer and file entry points both hand `Write` to
 * WriterOutput, so they give the same content.
 */
#include "Tools/Navigation/NavigationMeshWriter.h"

#include "Tools/Common/WriterOutput.h"

namespace Quorin::Tools
{
using Mesh = NavigationMeshDescription::Mesh;

void NavigationMeshWriter::Write(const NavigationMeshDescription& mesh, EngineCore::File& file)
{
    const uint8 version = mesh.iVersion;
    file << version;
    if (version >= Mesh::kVersionSpacing)
        file << mesh.fSpacing;
    file << mesh.aNodes.GetCount();
    for (const NavigationMeshDescription::Node& node : mesh.aNodes)
    {
        file << node.iFlags << node.oPosition;
        // Versions without diagonals keep the first four slots alone, so the order of aNeighbours
        // matters. With the 2 bytes of flags and 12 of position, a node then takes 30 bytes before
        // any cluster, against 46 with all eight links.
        const uint32 links = version >= Mesh::kVersionDiagonals ? Mesh::kNeighbourCount : 4;
        for (uint32 k = 0; k < links; ++k)
            file << node.aNeighbours[k];
        if (version >= Mesh::kVersionClusters)
            file << node.iCluster;
    }
    if (version >= Mesh::kVersionColumns)
    {
        file << mesh.aColumns.GetCount();
        for (const auto& column : mesh.aColumns)
            file << column.fX << column.iFirstNode << column.iNodeCount;
    }
    if (version >= Mesh::kVersionClusters)
    {
        file << mesh.aClusters.GetCount();
        for (const EngineCore::Array<uint32>& cluster : mesh.aClusters)
        {
            file << cluster.GetCount();
            for (uint32 node : cluster)
                file << node;
        }
    }
    // The settings follow the clusters, the newest last.
    if (version >= Mesh::kVersionSettingA)
        file << mesh.fSettingA << mesh.iMinimumClusterSize;
    if (version >= Mesh::kVersionSettingB)
        file << mesh.iSettingB;
}

bool NavigationMeshWriter::WriteToBuffer(const NavigationMeshDescription& mesh, EngineCore::Buffer& bytes)
{
    return WriterOutput::ToBuffer(&Write, mesh, bytes);
}

bool NavigationMeshWriter::WriteToFile(const NavigationMeshDescription& mesh, const char* path)
{
    return WriterOutput::ToFile(&Write, mesh, path, "navigation mesh");
}
}
