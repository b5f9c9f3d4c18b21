#pragma once

#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Scene/SceneFile.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "Tests/Support/SceneFileTestSupport.h"
#include "Tools/Terrain/TerrainWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace Quorin::EngineCore::Testing
{
// 2 x 2 chunks of 32 units with a vertex every unit, from (-32, -32) to (32, 32).
inline Tools::TerrainDescription Grid(float (*height)(float, float))
{
    Tools::TerrainDescription terrain;
    terrain.iChunksX = terrain.iChunksZ = 2;
    terrain.vOrigin = Vector3(-32.0f, 0.0f, -32.0f);
    terrain.fnHeight = height;
    return terrain;
}

// Scenes whose terrain the project's terrain writer made.
class TerrainTest : public SceneFileTest
{
protected:
    // A scene file holding only that terrain.
    static std::string SceneBytes(const Tools::TerrainDescription& terrain, uint8 sceneVersion = SceneFile::kVersion)
    {
        Tools::SceneDescription scene;
        scene.iVersion = sceneVersion;
        EXPECT_TRUE(Tools::TerrainWriter::WriteToContent(terrain, scene.aRawContent[Tools::SceneDescription::kRawTerrain]));
        return SceneFileBytes(scene);
    }

    Terrain& LoadTerrain(const char* name, const Tools::TerrainDescription& terrain)
    {
        Scene* scene = LoadScene(name, SceneBytes(terrain));
        EXPECT_NE(scene->GetTerrain(), nullptr);
        return *scene->GetTerrain();
    }

    // The terrain `name` of a 2 x 2 grid, seen by the camera put into `cameras`: from 6 above the
    // middle of a corner chunk, looking at the middle.
    Terrain& ShowFromNearACorner(const char* name, const Tools::TerrainDescription& grid, Array<Object*>& cameras)
    {
        Terrain& terrain = LoadTerrain(name, grid);
        cameras.Add(Camera(Vector3(-16.0f, 6.0f, -16.0f), Vector3(0.0f, 0.0f, 0.0f)));
        terrain.ComputeVisibleChunks(cameras);
        return terrain;
    }

    // A camera at `position` looking at `target` (up +y, or +z when looking straight down) with a
    // square view.
    Object* Camera(const Vector3& position, const Vector3& target)
    {
        Object* camera = New(Object::kTypeCamera);
        Place(camera, position);
        const Vector3 up = position.x == target.x && position.z == target.z ? Vector3(0.0f, 0.0f, 1.0f) : Vector3(0.0f, 1.0f, 0.0f);
        camera->GetTransform().LookAt(target, up, kGlobalSpace, 1.0f);
        camera->Update(true);
        camera->GetCameraAttributes()->UpdateProjection(1.0f, 0);
        return camera;
    }
};

// A plane that rises along x and falls along z, and its normal.
inline float Plane(float x, float z) { return 5.0f + 0.25f * x - 0.125f * z; }
inline Vector3 PlaneNormal() { return Vector3(-0.25f, 1.0f, 0.125f).GetNormalized(); }
// A curved surface.
inline float Hills(float x, float z) { return 3.0f * std::sin(x / 8.0f) + 0.01f * z * z; }
inline Vector3 HillsNormal(float x, float z) { return Vector3(-3.0f / 8.0f * std::cos(x / 8.0f), 1.0f, -0.02f * z).GetNormalized(); }
}
