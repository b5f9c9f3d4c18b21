/*
 * Checks how navigation meshes are saved and loaded. Descriptions made by the tools are written to
 * bytes, changed or cut short, and given to SceneNavigationManager::Load through an in-memory
 * file. Most tests start from FieldAndIsland, whose small island shows whether a load rebuilt the
 * mesh or used it as read. A refused load has to return false and leave the mesh without nodes.
 */
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "Tests/Support/NavigationTestSupport.h"
#include "Tools/Navigation/NavigationMeshWriter.h"

#include <cstring>
#include <utility>

namespace Quorin::EngineCore::Testing
{
namespace
{
using Tools::NavigationMeshDescription;
using Tools::NavigationMeshWriter;

// Loads the first size bytes, or all of them when size is kNotFound. A size of 0 is a real request
// and gives an empty file.
bool LoadBytes(SceneNavigationManager& mesh, const Buffer& bytes, uint32 size = kNotFound)
{
    File file;
    file.OpenInMemory(true);
    file.AddData(size == kNotFound ? bytes.GetDataSize() : size, bytes.GetData());
    return mesh.Load(file);
}

// The description's version decides the form in which the writer lays out the bytes, so this also
// loads older forms.
bool LoadDescription(SceneNavigationManager& mesh, const NavigationMeshDescription& description)
{
    Buffer bytes;
    EXPECT_TRUE(NavigationMeshWriter::WriteToBuffer(description, bytes));
    return LoadBytes(mesh, bytes);
}

// A 3x3 field and a 2x2 island, kept by a minimum cluster size of 1.
NavigationMeshDescription FieldAndIsland()
{
    // Gives 13 nodes in two clusters and five columns, at x = 0, 1, 2, 10 and 11. The minimum size
    // has to be set before the build, because the default of 5 would drop the island's 4 nodes.
    SceneNavigationManager mesh;
    mesh.SetMinimumClusterSize(1);
    BuildGrid(mesh, 3, 3);
    for (const auto& [x, z] : {std::pair{10, 0}, {10, 1}, {11, 0}, {11, 1}})
        mesh.AddNode(Vector3(float(x), 0.0f, float(z)));
    mesh.Rebuild();
    return NavigationMeshDescription::FromMesh(mesh);
}

TEST(SceneNavigationManagerFile, SaveThenLoadGivesTheSameMesh)
{
    SceneNavigationManager mesh;
    mesh.SetSpacing(2.0f);
    for (int32 x = 0; x < 5; ++x)
        for (int32 z = 0; z < 4; ++z)
            mesh.AddNode(Vector3(float(x) * 2.0f, 0.5f, float(z) * 2.0f));
    mesh.Rebuild();
    // Set after Rebuild, on a mesh that is otherwise finished, to show that these two flags do not
    // reach the file.
    mesh.SetNodeFlag(3, SceneNavigationManager::kNodeFlagInUse | SceneNavigationManager::kNodeFlagDisabled, true);

    File file;
    file.OpenInMemory(true);
    ASSERT_TRUE(mesh.Save(file));
    SceneNavigationManager loaded;
    ASSERT_TRUE(LoadBytes(loaded, file.GetBuffer()));
    ASSERT_EQ(loaded.GetNodeCount(), mesh.GetNodeCount());
    EXPECT_EQ(loaded.GetSpacing(), 2.0f);
    EXPECT_EQ(loaded.GetColumnCount(), mesh.GetColumnCount());
    EXPECT_EQ(loaded.GetClusterCount(), mesh.GetClusterCount());
    for (uint32 i = 0; i < mesh.GetNodeCount(); ++i)
    {
        EXPECT_EQ(loaded.GetNodePosition(i), mesh.GetNodePosition(i));
        EXPECT_EQ(loaded.GetNodeCluster(i), mesh.GetNodeCluster(i));
        for (uint32 k = 0; k < SceneNavigationManager::kNeighbourCount; ++k)
            EXPECT_EQ(loaded.GetNode(i).aNeighbours[k], mesh.GetNode(i).aNeighbours[k]);
    }
    // Flags that controllers and scripts set are not kept.
    EXPECT_FALSE(loaded.IsNodeFlagSet(3, SceneNavigationManager::kNodeFlagInUse | SceneNavigationManager::kNodeFlagDisabled));
    // Node 0 is a corner of the grid, so this covers the border flag, which the build sets and the
    // file keeps.
    EXPECT_EQ(loaded.GetNode(0).iFlags, mesh.GetNode(0).iFlags);
    // The writer's current form is the engine's.
    Buffer written;
    ASSERT_TRUE(NavigationMeshWriter::WriteToBuffer(NavigationMeshDescription::FromMesh(loaded), written));
    File again;
    again.OpenInMemory(true);
    ASSERT_TRUE(loaded.Save(again));
    ASSERT_EQ(written.GetDataSize(), again.GetDataSize());
    EXPECT_EQ(std::memcmp(written.GetData(), again.GetData(), written.GetDataSize()), 0);
}

// Three ranges of versions behave differently. Below 6 the mesh is built again and the 4-node
// island falls under the default minimum of 5. Version 6 is used as read, so the island stays, but
// the minimum is still the default. From 7 on the minimum of 1 comes from the file as well.
TEST(SceneNavigationManagerFile, OldVersionsAreRebuiltNewOnesUsedAsRead)
{
    const NavigationMeshDescription source = FieldAndIsland();
    for (uint8 version = 0; version <= SceneNavigationManager::kVersion; ++version)
    {
        SCOPED_TRACE(int(version));
        NavigationMeshDescription description = source;
        description.iVersion = version;
        SceneNavigationManager mesh;
        ASSERT_TRUE(LoadDescription(mesh, description));
        // Below version 6 the build runs with the default minimum size and drops the island.
        EXPECT_EQ(mesh.GetNodeCount(), version < 6 ? 9u : 13u);
        EXPECT_EQ(mesh.GetClusterCount(), version < 6 ? 1u : 2u);
        EXPECT_EQ(mesh.GetColumnCount(), version < 6 ? 3u : 5u);
        SceneNavigationManager::Path path;
        // Corner to corner of the 3x3 field, whose nodes come first in every version.
        EXPECT_TRUE(mesh.FindPath(0, 8, path));
        EXPECT_EQ(mesh.GetMinimumClusterSize(), version < 7 ? 5u : 1u);
    }
}

TEST(SceneNavigationManagerFile, DamagedContentLeavesTheMeshEmpty)
{
    struct Case
    {
        const char* pName;
        void (*fnBreak)(NavigationMeshDescription&);
        bool bLoads;
    };
    // The indices are just outside what the mesh has: it holds nodes 0 to 12 and clusters 0 and 1,
    // so 13 and 2 are the first bad values. A bad link is the exception: it becomes -1 and the
    // mesh still loads.
    const Case cases[] = {
        {"column past the nodes", [](NavigationMeshDescription& d) { d.aColumns[1].iNodeCount = 100; }, false},
        {"column start past the nodes", [](NavigationMeshDescription& d) { d.aColumns[0].iFirstNode = 0xFFFFFFF0u; }, false},
        {"cluster entry past the nodes", [](NavigationMeshDescription& d) { d.aClusters[0][2] = 13; }, false},
        {"node in a missing cluster", [](NavigationMeshDescription& d) { d.aNodes[4].iCluster = 2; }, false},
        {"link past the nodes leads nowhere", [](NavigationMeshDescription& d) { d.aNodes[4].aNeighbours[1] = 500; }, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        NavigationMeshDescription description = FieldAndIsland();
        c.fnBreak(description);
        SceneNavigationManager mesh;
        Log::MuteWarnings();
        const bool loaded = LoadDescription(mesh, description);
        // No ASSERT may stand between the two calls, as its early return would leave warnings
        // muted for later tests.
        Log::UnmuteWarnings();
        EXPECT_EQ(loaded, c.bLoads);
        if (loaded)
        {
            EXPECT_EQ(mesh.GetNode(4).aNeighbours[1], -1);
            // The link next to the damaged one is kept. "No neighbour" is ~0u in the description
            // and -1 in the mesh.
            EXPECT_EQ(mesh.GetNode(4).aNeighbours[0], description.aNodes[4].aNeighbours[0] == ~0u ? -1 : int32(description.aNodes[4].aNeighbours[0]));
        }
        else
        {
            EXPECT_EQ(mesh.GetNodeCount(), 0u);
            EXPECT_EQ(mesh.GetColumnCount(), 0u);
            EXPECT_EQ(mesh.GetClusterCount(), 0u);
        }
    }
}

TEST(SceneNavigationManagerFile, CountsTheDataCannotHoldAreRefused)
{
    Buffer bytes;
    ASSERT_TRUE(NavigationMeshWriter::WriteToBuffer(FieldAndIsland(), bytes));
    // The node count sits after the version and the spacing.
    uint8* data = bytes.GetData();
    const uint32 huge = 0x7FFFFFFFu;
    // Offset 5 is one byte of version and four of spacing. It is not aligned for a uint32, hence
    // memcpy.
    std::memcpy(data + 5, &huge, 4);
    SceneNavigationManager mesh;
    Log::MuteWarnings();
    EXPECT_FALSE(LoadBytes(mesh, bytes));
    Log::UnmuteWarnings();
    EXPECT_EQ(mesh.GetNodeCount(), 0u);
}

// Tries each length from 0 to one byte short of the whole, with a new mesh each time so that no
// nodes can be left from an earlier try. The full load at the end shows that the cut alone made
// the others fail.
TEST(SceneNavigationManagerFile, EveryTruncationFailsCleanly)
{
    Buffer bytes;
    ASSERT_TRUE(NavigationMeshWriter::WriteToBuffer(FieldAndIsland(), bytes));
    Log::MuteWarnings();
    for (uint32 size = 0; size < bytes.GetDataSize(); ++size)
    {
        SceneNavigationManager mesh;
        EXPECT_FALSE(LoadBytes(mesh, bytes, size)) << size;
        EXPECT_EQ(mesh.GetNodeCount(), 0u) << size;
    }
    Log::UnmuteWarnings();
    SceneNavigationManager mesh;
    EXPECT_TRUE(LoadBytes(mesh, bytes));
}
}
}
