#include "EngineCore/LowLevel/Core/File.h"
#include "Tools/Navigation/NavigationGridWriter.h"
#include "Tools/Navigation/NavigationMeshDescription.h"
#include "Tools/Navigation/NavigationMeshWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorin::Tools
{
namespace
{
using EngineCore::Buffer;
using EngineCore::SceneNavigationManager;

std::string Text(const Buffer& bytes) { return std::string(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetDataSize()); }

// What the engine's own build pipeline makes of the grid's nodes, written by the general writer.
std::string BuiltByTheEngine(const NavigationGrid& grid)
{
    SceneNavigationManager mesh;
    mesh.SetSpacing(grid.fSpacing);
    for (uint32 x = 0; x < grid.iWidth; ++x)
        for (uint32 z = 0; z < grid.iDepth; ++z)
            mesh.AddNode(EngineCore::Vector3(float(x) * grid.fSpacing, 0.0f, float(z) * grid.fSpacing));
    mesh.Rebuild();
    Buffer bytes;
    EXPECT_TRUE(NavigationMeshWriter::WriteToBuffer(NavigationMeshDescription::FromMesh(mesh, grid.iVersion), bytes));
    return Text(bytes);
}

// The grid writer gives the very bytes of the engine's pipeline, for every version, for grids too small
// to keep (under five nodes), at the smallest kept, long and thin either way, odd and even columns.
TEST(NavigationGridWriter, WritesWhatTheEnginesPipelineBuilds)
{
    const uint32 sides[][2] = {{0, 0}, {0, 7}, {1, 4}, {2, 2}, {1, 5}, {5, 1}, {2, 3}, {3, 2}, {4, 4}, {7, 3}, {3, 7}, {17, 17}, {1, 40}, {40, 1}};
    for (uint8 version = 0; version <= SceneNavigationManager::kVersion; ++version)
        for (const auto& side : sides)
            for (const float spacing : {1.0f, 0.5f, 3.0f})
            {
                const NavigationGrid grid{side[0], side[1], spacing, version};
                SCOPED_TRACE("version " + std::to_string(version) + ", " + std::to_string(side[0]) + " x " + std::to_string(side[1]) + " at " +
                             std::to_string(spacing));
                Buffer written;
                ASSERT_TRUE(NavigationGridWriter::WriteToBuffer(grid, written));
                EXPECT_EQ(Text(written), BuiltByTheEngine(grid));
            }
}

// The section the engine reads back holds the grid: every node, linked, one cluster.
TEST(NavigationGridWriter, TheEngineReadsTheGridBack)
{
    Buffer bytes;
    ASSERT_TRUE(NavigationGridWriter::WriteToBuffer({6, 9, 2.0f}, bytes));
    EngineCore::File file;
    file.OpenInMemory(true);
    file.AddData(bytes.GetDataSize(), bytes.GetData());
    SceneNavigationManager mesh;
    ASSERT_TRUE(mesh.Load(file));
    EXPECT_EQ(mesh.GetNodeCount(), 54u);
    EXPECT_EQ(mesh.GetColumnCount(), 6u);
    EXPECT_EQ(mesh.GetClusterCount(), 1u);
    SceneNavigationManager::Path path;
    EXPECT_TRUE(mesh.FindPath(0, 53, path));
}
}
}
