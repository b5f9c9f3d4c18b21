#pragma once

#include "EngineCore/HighLevel/Navigation/SceneNavigationManager.h"

namespace Quorin::Tools
{
// The content of a navigation section as the writer takes it, in any version from 0 to 8; fields
// the version does not store are left out.
struct NavigationMeshDescription
{
    using Mesh = EngineCore::SceneNavigationManager;

    uint8 iVersion = Mesh::kVersion;
    float fSpacing = 1.0f;
    // Flags, position, links and cluster of each node; links and clusters as stored (0xFFFFFFFF none).
    struct Node
    {
        uint16 iFlags = 0;
        EngineCore::Vector3 oPosition;
        uint32 aNeighbours[Mesh::kNeighbourCount] = {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u};
        uint32 iCluster = ~0u;
    };
    EngineCore::Array<Node> aNodes;
    EngineCore::Array<Mesh::NodeLookupInfo> aColumns;
    EngineCore::Array<EngineCore::Array<uint32>> aClusters;
    float fSettingA = 0.25f;
    uint32 iMinimumClusterSize = 5;
    uint32 iSettingB = 0;

    // What a built mesh holds.
    static NavigationMeshDescription FromMesh(const Mesh& mesh, uint8 version = Mesh::kVersion);
};
}
