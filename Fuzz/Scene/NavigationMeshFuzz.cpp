// Loads arbitrary bytes as a scene's navigation section, then searches paths, asks for nearest and
// random nodes, saves the mesh and reads it back, and rebuilds it.

#include "EngineCore/HighLevel/Navigation/SceneNavigationManager.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <cstdlib>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;

// Every step of a path is a link of the node it leaves.
void CheckPath(const SceneNavigationManager& mesh, const SceneNavigationManager::Path& path)
{
    for (uint32 i = 1; i < path.GetCount(); ++i)
    {
        if (path[i] >= mesh.GetNodeCount())
            std::abort();
        bool linked = false;
        for (int32 link : mesh.GetNode(path[i]).aNeighbours)
            linked = linked || link == int32(path[i - 1]);
        if (!linked)
            std::abort();
    }
}

void Exercise(SceneNavigationManager& mesh)
{
    const uint32 count = mesh.GetNodeCount();
    for (uint32 i = 0; count && i < 4; ++i)
    {
        SceneNavigationManager::Path path;
        // Reached for what they read: the answers do not matter here.
        (void)mesh.FindPath(0, (count - 1) * i / 3, path);
        CheckPath(mesh, path);
        const Vector3 probe = mesh.GetNodePosition(count * i / 4);
        (void)mesh.GetNearestNode(probe + Vector3(0.3f, 0.7f, -0.2f));
        (void)mesh.GetNearestNodeInGroup(probe, int32(i) - 1);
        (void)mesh.GetRandomNode(int32(i) - 1);
    }
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Log::MuteMessages();
    Log::MuteWarnings();
    Log::MuteErrors();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8* data, size_t size)
{
    if (size > 0xFFFFFFFFu)
        return 0;
    File file;
    file.OpenInMemory(true);
    file.AddData(uint32(size), data);
    SceneNavigationManager mesh;
    if (!mesh.Load(file))
    {
        if (mesh.GetNodeCount() != 0)
            std::abort();
        return 0;
    }
    Exercise(mesh);
    File saved;
    saved.OpenInMemory(true);
    mesh.Save(saved);
    File read;
    read.OpenInMemory(true);
    read.AddData(saved.GetDataSize(), saved.GetData());
    SceneNavigationManager again;
    // What the engine writes it reads back whole.
    if (!again.Load(read) || again.GetNodeCount() != mesh.GetNodeCount())
        std::abort();
    // The build pipeline on whatever positions arrived.
    if (mesh.GetNodeCount() <= 4096)
    {
        mesh.Rebuild();
        Exercise(mesh);
    }
    return 0;
}
