#pragma once

#include "EngineCore/HighLevel/Navigation/SceneNavigationManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace Quorin::EngineCore::Testing
{
// A grid of nodes one spacing apart at y = 0, x in 0..width-1 and z in 0..depth-1, without the cells
// that `blocked` names, added last to first so that the build has to sort them.
inline void BuildGrid(SceneNavigationManager& mesh, int32 width, int32 depth, const std::function<bool(int32, int32)>& blocked = nullptr)
{
    for (int32 x = width - 1; x >= 0; --x)
        for (int32 z = depth - 1; z >= 0; --z)
        {
            if (!blocked || !blocked(x, z))
            {
                ASSERT_TRUE(mesh.AddNode(Vector3(float(x), 0.0f, float(z))));
            }
        }
    mesh.Rebuild();
}

inline int32 NodeAt(const SceneNavigationManager& mesh, int32 x, int32 z)
{
    const int32 node = mesh.GetNearestNode(Vector3(float(x), 0.0f, float(z)));
    EXPECT_GE(node, 0);
    if (node >= 0)
    {
        EXPECT_EQ(mesh.GetNodePosition(uint32(node)).x, float(x));
        EXPECT_EQ(mesh.GetNodePosition(uint32(node)).z, float(z));
    }
    return node;
}

// Every step of a path goes to a grid neighbour.
inline void ExpectLinked(const SceneNavigationManager& mesh, const SceneNavigationManager::Path& path)
{
    for (uint32 i = 1; i < path.GetCount(); ++i)
    {
        const Vector3 step = mesh.GetNodePosition(path[i]) - mesh.GetNodePosition(path[i - 1]);
        EXPECT_LE(std::fabs(step.x), 1.0f) << "step " << i;
        EXPECT_LE(std::fabs(step.z), 1.0f) << "step " << i;
        EXPECT_NE(path[i], path[i - 1]);
    }
}
}
