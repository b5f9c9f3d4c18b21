#include "EngineCore/LowLevel/Core/File.h"
#include "Tests/Support/NavigationGridReference.h"
#include "Tools/Navigation/NavigationGridWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorin::Tools
{
namespace
{
using EngineCore::SceneNavigationManager;
using Testing::BuiltByTheEngine;
using Testing::WrittenByTheTool;
using Heights = EngineCore::Array<float, EngineCore::kMemoryTagNavigation>;

// The grid writer gives the very bytes of the engine's pipeline, for every version, for grids too small
// to keep (under five nodes), at the smallest kept, long and thin either way, odd and even columns.
TEST(NavigationGridWriter, WritesWhatTheEnginesPipelineBuilds)
{
    const uint32 sides[][2] = {{0, 0}, {0, 7}, {1, 4}, {2, 2}, {1, 5}, {5, 1}, {2, 3}, {3, 2}, {4, 4}, {7, 3}, {3, 7}, {17, 17}, {1, 40}, {40, 1}};
    for (uint8 version = 0; version <= SceneNavigationManager::kVersion; ++version)
        for (const auto& side : sides)
            for (const float spacing : {1.0f, 0.5f, 3.0f})
            {
                NavigationGrid grid;
                grid.iWidth = side[0], grid.iDepth = side[1], grid.fSpacing = spacing, grid.iVersion = version;
                SCOPED_TRACE("version " + std::to_string(version) + ", " + std::to_string(side[0]) + " x " + std::to_string(side[1]) + " at " +
                             std::to_string(spacing));
                EXPECT_EQ(WrittenByTheTool(grid), BuiltByTheEngine(grid));
            }
}

// A cell's heights drawn from a seed: blocked cells, grounds on slopes a link climbs and cliffs it does
// not, floors above, nodes the build drops as duplicates (near or at the same height) and a neighbour
// cell with two floors both within a spacing, which the engine links up from one side and down from
// the other.
void SeededCell(uint32 seed, uint32 x, uint32 z, float spacing, Heights& heights)
{
    uint32 h = (x * 73856093u) ^ (z * 19349663u) ^ (seed * 83492791u);
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    if (h % 7 == 0)
        return;
    const float ground = spacing * (0.4f * float(x % 3) + (h % 11 == 0 ? 1.5f : 0.0f));
    heights.Add(ground);
    if (h % 3 == 0)
        heights.Add(ground + 2.0f * spacing);
    if (h % 5 == 0)
        heights.Add(ground + (h % 2 ? 0.5f : 0.0f) * spacing);
    if (h % 13 == 0)
        heights.Add(ground + 1.7f * spacing), heights.Add(ground - 0.85f * spacing);
}

// Grids of every shape the options make: blocked cells, heights, floors, duplicates, an origin, any
// minimum cluster size (small clusters removed, which changes the links left), at every version.
TEST(NavigationGridWriter, WritesWhatTheEnginesPipelineBuildsOfShapedGrids)
{
    for (uint32 seed = 0; seed < 12; ++seed)
        for (const uint32 minimum : {0u, 1u, 5u, 30u, 1000u})
            for (const uint8 version : {uint8(1), uint8(5), uint8(6), uint8(8)})
            {
                NavigationGrid grid;
                grid.iWidth = 9 + seed % 4, grid.iDepth = 7 + seed % 3, grid.fSpacing = seed % 2 ? 0.5f : 2.0f, grid.iVersion = version;
                grid.oOrigin = EngineCore::Vector3(3.25f * float(seed), -2.0f, 10.0f - float(seed));
                grid.iMinimumClusterSize = minimum;
                grid.fSettingA = 0.75f, grid.iSettingB = seed;
                grid.fnCellHeights = [&grid, seed](uint32 x, uint32 z, Heights& heights) {
                    Heights cell;
                    SeededCell(seed, x, z, grid.fSpacing, cell);
                    for (const float height : cell)
                        heights.Add(grid.oOrigin.y + height);
                };
                SCOPED_TRACE("seed " + std::to_string(seed) + ", minimum " + std::to_string(minimum) + ", version " + std::to_string(version));
                EXPECT_EQ(WrittenByTheTool(grid), BuiltByTheEngine(grid));
            }
}

// The section the engine reads back holds the grid: every node, linked, one cluster.
TEST(NavigationGridWriter, TheEngineReadsTheGridBack)
{
    NavigationGrid grid;
    grid.iWidth = 6, grid.iDepth = 9, grid.fSpacing = 2.0f;
    EngineCore::Buffer bytes;
    ASSERT_TRUE(NavigationGridWriter::WriteToBuffer(grid, bytes));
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
