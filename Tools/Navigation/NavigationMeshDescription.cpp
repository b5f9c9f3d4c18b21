/*
 * Copies a built navigation mesh into a plain description that the mesh writer can put into a
 * file: the settings first, then the nodes, the columns and the clusters, in the mesh's own order.
 */
#include "Tools/Navigation/NavigationMeshDescription.h"

namespace Quorin::Tools
{
NavigationMeshDescription NavigationMeshDescription::FromMesh(const Mesh& mesh, uint8 version)
{
    NavigationMeshDescription description;
    // The version is just recorded here. The fields below are copied whatever it is, and the
    // writer leaves out what that version does not store.
    description.iVersion = version;
    description.fSpacing = mesh.GetSpacing();
    description.fSettingA = mesh.GetSettingA();
    description.iMinimumClusterSize = mesh.GetMinimumClusterSize();
    description.iSettingB = mesh.GetSettingB();
    for (uint32 i = 0; i < mesh.GetNodeCount(); ++i)
    {
        const Mesh::Node& source = mesh.GetNode(i);
        Node node;
        node.iFlags = source.iFlags;
        node.oPosition = source.oPosition;
        // The cast keeps a 32-bit value's bits, so a link of -1 becomes 0xFFFFFFFF, the mark for
        // none.
        for (uint32 k = 0; k < Mesh::kNeighbourCount; ++k)
            node.aNeighbours[k] = uint32(source.aNeighbours[k]);
        node.iCluster = uint32(source.iCluster);
        description.aNodes.Add(node);
    }
    for (uint32 i = 0; i < mesh.GetColumnCount(); ++i)
        description.aColumns.Add(mesh.GetColumn(i));
    for (uint32 i = 0; i < mesh.GetClusterCount(); ++i)
    {
        EngineCore::Array<uint32> nodes;
        for (uint32 node : mesh.GetCluster(i).aNodes)
            nodes.Add(node);
        description.aClusters.Add(nodes);
    }
    return description;
}
}
