#pragma once

#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "Tools/Navigation/NavigationGrid.h"
#include "Tools/Navigation/NavigationGridWriter.h"
#include "Tools/Navigation/NavigationMeshDescription.h"
#include "Tools/Navigation/NavigationMeshWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorin::Tools::Testing
{
inline std::string Text(const EngineCore::Buffer& bytes) { return std::string(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetDataSize()); }

// What the engine's own build pipeline makes of the grid's nodes (added last cell first, so that the
// build has to sort them), written by the general writer.
inline std::string BuiltByTheEngine(const NavigationGrid& grid)
{
    EngineCore::SceneNavigationManager mesh;
    mesh.SetSpacing(grid.fSpacing);
    mesh.SetMinimumClusterSize(grid.iMinimumClusterSize);
    EngineCore::Array<float, EngineCore::kMemoryTagNavigation> heights;
    for (uint32 x = grid.iWidth; x-- > 0;)
        for (uint32 z = grid.iDepth; z-- > 0;)
        {
            heights.RemoveAll(false);
            if (grid.fnCellHeights)
                grid.fnCellHeights(x, z, heights);
            else
                heights.Add(grid.oOrigin.y);
            for (const float height : heights)
                EXPECT_TRUE(mesh.AddNode(EngineCore::Vector3(grid.GetCellX(x), height, grid.GetCellZ(z))));
        }
    mesh.Rebuild();
    NavigationMeshDescription description = NavigationMeshDescription::FromMesh(mesh, grid.iVersion);
    description.fSettingA = grid.fSettingA;
    description.iSettingB = grid.iSettingB;
    EngineCore::Buffer bytes;
    EXPECT_TRUE(NavigationMeshWriter::WriteToBuffer(description, bytes));
    return Text(bytes);
}

// What the grid writer makes of it.
inline std::string WrittenByTheTool(const NavigationGrid& grid)
{
    EngineCore::Buffer bytes;
    EXPECT_TRUE(NavigationGridWriter::WriteToBuffer(grid, bytes));
    return Text(bytes);
}
}
