#include "EngineCore/LowLevel/Core/File.h"
#include "Tests/Support/NavigationGridReference.h"
#include "Tests/Support/NavigationTestSupport.h"
#include "Tests/Support/TempFolder.h"
#include "Tools/Common/ToolArguments.h"
#include "Tools/Navigation/NavigationGridOptions.h"
#include "Tools/Navigation/NavigationGridWriter.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace Quorin::EngineCore::Testing
{
namespace
{
using Tools::NavigationGrid;
using Tools::NavigationGridOptions;

// The section the options make, read by the engine; false when the options or the build refuse.
bool BuildAndLoad(const std::vector<std::pair<std::string, std::string>>& options, SceneNavigationManager& loaded)
{
    NavigationGridOptions grid;
    for (const auto& [option, value] : options)
        if (!grid.Apply(option, value))
            return false;
    NavigationGrid built;
    Buffer bytes;
    if (!grid.Build(built) || !Tools::NavigationGridWriter::WriteToBuffer(built, bytes))
        return false;
    File file;
    file.OpenInMemory(true);
    file.AddData(bytes.GetDataSize(), bytes.GetData());
    return loaded.Load(file);
}

// The node at (x, y, z), or -1.
int32 FindNode(const SceneNavigationManager& mesh, float x, float y, float z)
{
    for (uint32 i = 0; i < mesh.GetNodeCount(); ++i)
    {
        const Vector3& position = mesh.GetNode(i).oPosition;
        if (std::fabs(position.x - x) < 1e-4f && std::fabs(position.y - y) < 1e-4f && std::fabs(position.z - z) < 1e-4f)
            return int32(i);
    }
    return -1;
}

// Blocked cells, listed and from a mask, have no node; the others stand from the origin at the heights
// of the height map; the settings load as given.
TEST(NavigationGridOptions, BlockedCellsHeightsOriginAndSettingsLoadAsGiven)
{
    Quorin::Testing::TempFolder folder;
    // 4 x 4: the mask's top right pixel (most x and z) black; heights rising along x from 0 to 3.
    const std::string mask = folder.Write("mask.ppm", "P3\n2 2\n255\n255 0 0 0 0 0\n255 0 0 255 0 0\n");
    const std::string ramp = folder.Write("ramp.ppm", "P3\n4 1\n255\n0 0 0 85 0 0 170 0 0 255 0 0\n");
    SceneNavigationManager mesh;
    ASSERT_TRUE(BuildAndLoad({{"--size", "4:4"},
                              {"--spacing", "2"},
                              {"--origin", "10,1,-5"},
                              {"--blocked", "0,0"},
                              {"--blocked-mask", mask},
                              {"--height-map", ramp},
                              {"--height", "3"},
                              {"--minimum-cluster", "2"},
                              {"--setting-a", "0.5"},
                              {"--setting-b", "7"}},
                             mesh))
        << Tools::ToolArguments::GetRefusal();
    // 16 cells less the listed one and the mask's quarter of 4.
    EXPECT_EQ(mesh.GetNodeCount(), 11u);
    EXPECT_EQ(FindNode(mesh, 10.0f, 1.0f, -5.0f), -1);
    EXPECT_EQ(FindNode(mesh, 16.0f, 4.0f, 1.0f), -1);
    EXPECT_NE(FindNode(mesh, 12.0f, 2.0f, -5.0f), -1);
    EXPECT_NE(FindNode(mesh, 16.0f, 4.0f, -5.0f), -1);
    EXPECT_EQ(mesh.GetSpacing(), 2.0f);
    EXPECT_EQ(mesh.GetSettingA(), 0.5f);
    EXPECT_EQ(mesh.GetMinimumClusterSize(), 2u);
    EXPECT_EQ(mesh.GetSettingB(), 7u);
}

// The tool's section is the one the engine's own build makes of the same nodes, byte for byte, with
// every option shaping the grid, at every version that can hold them.
TEST(NavigationGridOptions, WritesWhatTheEnginesPipelineBuilds)
{
    Quorin::Testing::TempFolder folder;
    const std::string mask = folder.Write("mask.ppm", "P3\n3 2\n255\n255 0 0 0 0 0 255 0 0\n255 0 0 255 0 0 255 0 0\n");
    const std::string ramp = folder.Write("ramp.ppm", "P3\n3 2\n255\n0 0 0 90 0 0 255 0 0\n30 0 0 200 0 0 120 0 0\n");
    using Options = std::vector<std::pair<const char*, std::string>>;
    const Options grids[] = {
        {{"--size", "11:9"}, {"--spacing", "0.5"}, {"--origin", "-3,1.5,7"}, {"--blocked", "2,2:3,4"}, {"--blocked", "9,1"}, {"--blocked-mask", mask},
         {"--height-map", ramp}, {"--height", "1.2"}, {"--height-area", "-4,6,3,12"}, {"--floor", "1:0,0:5,3"}, {"--floor", "2.5:4,2:10,8"},
         {"--floor", "0.9:8,0:10,0"}},
        // A bridge over a pond on a hill, with a hole in it, and ramps up to it along a row and a diagonal.
        {{"--size", "16:7"}, {"--spacing", "0.5"}, {"--origin", "-3,1.5,7"}, {"--height-map", ramp}, {"--height", "0.4"}, {"--level-floor", "2:6,0:9,6"},
         {"--blocked-on", "0:7,0:8,6"}, {"--blocked-on", "1:9,0"}, {"--ramp", "0:1,1:1:6,1"}, {"--ramp", "1:9,5:0:14,0"}}};
    for (const Options& applied : grids)
        for (const char* version : {"3", "5", "6", "7", "8"})
        {
            SCOPED_TRACE(version);
            NavigationGridOptions options;
            const bool stored = std::string(version) >= "7";
            ASSERT_TRUE(options.Apply("--version", version));
            for (const auto& [option, value] : applied)
                ASSERT_TRUE(options.Apply(option, value)) << option << " " << Tools::ToolArguments::GetRefusal();
            ASSERT_TRUE(!stored || (options.Apply("--minimum-cluster", "3") && options.Apply("--setting-a", "0.125")));
            NavigationGrid grid;
            ASSERT_TRUE(options.Build(grid));
            EXPECT_EQ(Tools::Testing::WrittenByTheTool(grid), Tools::Testing::BuiltByTheEngine(grid));
        }
}

// A level bridge over a pond blocked on the ground only, joined to the ground by a ramp at each end:
// the engine finds a way from one side to the other up one ramp, over the bridge and down the other.
TEST(NavigationGridOptions, ABridgeOverAPondJoinsTheGroundByRamps)
{
    SceneNavigationManager mesh;
    ASSERT_TRUE(BuildAndLoad({{"--size", "12:3"},
                              {"--origin", "0,1,0"},
                              {"--level-floor", "2:4,0:7,2"},
                              {"--blocked-on", "0:5,0:6,2"},
                              {"--ramp", "0:1,1:1:4,1"},
                              {"--ramp", "1:7,1:0:10,1"}},
                             mesh))
        << Tools::ToolArguments::GetRefusal();
    // The pond has no ground, the bridge stands level over it and over the ground either side; each
    // ramp takes the ground's place on the cells between.
    EXPECT_EQ(mesh.GetNodeCount(), 36u - 6u + 12u);
    for (const float x : {5.0f, 6.0f})
    {
        EXPECT_EQ(FindNode(mesh, x, 1.0f, 1.0f), -1);
        EXPECT_NE(FindNode(mesh, x, 3.0f, 1.0f), -1);
    }
    EXPECT_NE(FindNode(mesh, 4.0f, 1.0f, 1.0f), -1);
    EXPECT_NE(FindNode(mesh, 4.0f, 3.0f, 1.0f), -1);
    const struct
    {
        float fX, fY;
    } ramps[] = {{2.0f, 1.0f + 2.0f / 3.0f}, {3.0f, 1.0f + 4.0f / 3.0f}, {8.0f, 1.0f + 4.0f / 3.0f}, {9.0f, 1.0f + 2.0f / 3.0f}};
    for (const auto& ramp : ramps)
    {
        EXPECT_EQ(FindNode(mesh, ramp.fX, 1.0f, 1.0f), -1) << ramp.fX;
        EXPECT_NE(FindNode(mesh, ramp.fX, ramp.fY, 1.0f), -1) << ramp.fX;
    }
    EXPECT_EQ(mesh.GetClusterCount(), 1u);
    const int32 from = FindNode(mesh, 0.0f, 1.0f, 1.0f), to = FindNode(mesh, 11.0f, 1.0f, 1.0f);
    ASSERT_NE(from, -1);
    ASSERT_NE(to, -1);
    SceneNavigationManager::Path path;
    ASSERT_TRUE(mesh.FindPath(uint32(from), uint32(to), path));
    // From the far end back: every step links a neighbour within a spacing of height, and the way
    // crosses the pond on the bridge.
    uint32 bridged = 0;
    for (uint32 i = 0; i < path.GetCount(); ++i)
    {
        const Vector3& at = mesh.GetNode(path[i]).oPosition;
        if (at.x == 5.0f || at.x == 6.0f)
        {
            EXPECT_EQ(at.y, 3.0f);
            ++bridged;
        }
        if (i)
        {
            EXPECT_LT(std::fabs(at.y - mesh.GetNode(path[i - 1]).oPosition.y), 1.0f);
        }
    }
    EXPECT_GE(bridged, 2u);
}

// A second floor over part of the grid stays, linked on its own level, at every version: before 6 the
// engine rebuilds the mesh as it reads it, and keeps the floor.
TEST(NavigationGridOptions, ASecondFloorSurvivesTheEnginesRebuild)
{
    for (const char* version : {"8", "5"})
    {
        SCOPED_TRACE(version);
        SceneNavigationManager mesh;
        ASSERT_TRUE(BuildAndLoad({{"--version", version}, {"--size", "4:4"}, {"--floor", "2:0,0:2,1"}}, mesh));
        EXPECT_EQ(mesh.GetNodeCount(), 16u + 6u);
        const int32 upper = FindNode(mesh, 1.0f, 2.0f, 0.0f), lower = FindNode(mesh, 1.0f, 0.0f, 0.0f);
        ASSERT_NE(upper, -1);
        ASSERT_NE(lower, -1);
        const SceneNavigationManager::Node& node = mesh.GetNode(uint32(upper));
        // Its neighbours along x are on its floor.
        ASSERT_GE(node.aNeighbours[2], 0);
        EXPECT_EQ(mesh.GetNode(uint32(node.aNeighbours[2])).oPosition.y, 2.0f);
        EXPECT_NE(node.iCluster, mesh.GetNode(uint32(lower)).iCluster);
    }
}

TEST(NavigationGridOptions, RefusesWhatTheSectionCannotHoldWithWhy)
{
    const struct
    {
        const char* pOption;
        const char* pValue;
        const char* pReason;
    } applied[] = {{"--size", "4", "takes W:D"},
                   {"--size", "0:4", "is not a whole number from 1 to 4096"},
                   {"--size", "4097:4", "is not a whole number from 1 to 4096"},
                   {"--version", "9", "is not a whole number from 0 to 8"},
                   {"--spacing", "0", "is not a number from 1e-06 to 1e+06"},
                   {"--blocked", "1", "a cell is X,Z"},
                   {"--blocked", "1,4096", "is not a whole number from 0 to 4095"},
                   {"--height-area", "0,0,0,5", "the area runs from its least x and z to its most"},
                   {"--floor", "3:1,1", "takes HEIGHT[:X,Z:X,Z]"},
                   {"--level-floor", "3:1,1", "takes HEIGHT[:X,Z:X,Z]"},
                   {"--blocked-on", "0", "takes FLOOR:X,Z[:X,Z]"},
                   {"--blocked-on", "-1:0,0", "is not a whole number from 0 to 2147483647"},
                   {"--ramp", "0:1,1:1", "takes FLOOR:X,Z:FLOOR:X,Z"},
                   {"--ramp", "0:1,1:1:4", "a cell is X,Z"}};
    for (const auto& test : applied)
    {
        SCOPED_TRACE(test.pValue);
        NavigationGridOptions grid;
        Tools::ToolArguments::ClearRefusal();
        EXPECT_FALSE(grid.Apply(test.pOption, test.pValue));
        EXPECT_NE(Tools::ToolArguments::GetRefusal().find(test.pReason), std::string::npos) << Tools::ToolArguments::GetRefusal();
    }
    // Refused as the section is built: settings its version does not store, a floor the build would drop.
    const std::vector<std::pair<std::string, std::string>> built[] = {
        {{"--size", "2:2"}, {"--version", "6"}, {"--setting-a", "1"}},
        {{"--size", "2:2"}, {"--version", "6"}, {"--minimum-cluster", "1"}},
        {{"--size", "2:2"}, {"--version", "7"}, {"--setting-b", "1"}},
        {{"--size", "2:2"}, {"--spacing", "2"}, {"--floor", "3.1"}},
        {{"--size", "4:1"}, {"--level-floor", "1.5:2,0:3,0"}},
        {{"--size", "4:1"}, {"--level-floor", "3:3,0:3,0"}, {"--ramp", "0:0,0:1:3,0"}},
        {{"--version", "8"}},
    };
    for (const auto& options : built)
    {
        SceneNavigationManager mesh;
        EXPECT_FALSE(BuildAndLoad(options, mesh)) << options.back().first;
    }
    // At the limits: a floor exactly 1.6 spacings up, the cluster size at the first version storing it.
    SceneNavigationManager mesh;
    EXPECT_TRUE(BuildAndLoad({{"--size", "2:2"}, {"--spacing", "2"}, {"--floor", "3.2"}, {"--version", "7"}, {"--minimum-cluster", "1"}}, mesh));
    EXPECT_EQ(mesh.GetNodeCount(), 8u);
    // A level floor exactly 1.6 spacings over the ground; a ramp whose steps rise just less than a spacing.
    EXPECT_TRUE(BuildAndLoad({{"--size", "4:1"}, {"--minimum-cluster", "1"}, {"--level-floor", "1.6:2,0:3,0"}}, mesh));
    EXPECT_EQ(mesh.GetNodeCount(), 6u);
    EXPECT_TRUE(BuildAndLoad({{"--size", "4:1"}, {"--minimum-cluster", "1"}, {"--level-floor", "2.9:3,0:3,0"}, {"--ramp", "0:0,0:1:3,0"}}, mesh));
    EXPECT_EQ(mesh.GetNodeCount(), 6u);
    EXPECT_NE(FindNode(mesh, 2.0f, 2.9f * 2.0f / 3.0f, 0.0f), -1);
}
}
}
