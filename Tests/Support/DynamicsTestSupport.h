#pragma once

#include "EngineCore/HighLevel/Dynamics/CollisionMesh.h"
#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Object/ObjectColliderAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "Tests/Support/DYNBodyTestSupport.h"
#include "Tests/Support/SceneTestSupport.h"

namespace Quorin::EngineCore::Testing
{
// Mesh data held by the test: subsets of triangles, a box among them.
class TestCollisionMesh : public CollisionMesh
{
public:
    struct Part
    {
        std::vector<Vector3> aVertices;
        std::vector<uint32> aIndices;
        bool bTriangleList = true;
        bool bKeepsNullAreaTriangles = false;
        uint8 iSurfaceID = 0;
    };

    // The twelve triangles of a box of `size` centred on the origin.
    static Part Box(const Vector3& size, uint8 surfaceID = 0)
    {
        Part part;
        part.iSurfaceID = surfaceID;
        const Vector3 h = size * 0.5f;
        for (uint32 i = 0; i < 8; ++i)
            part.aVertices.emplace_back((i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z);
        part.aIndices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
        return part;
    }

    const char* GetName() const override { return "TestMesh"; }
    uint32 GetSubsetCount() const override { return uint32(aParts.size()); }
    bool GetSubset(uint32 index, Subset& subset) const override
    {
        const Part& part = aParts[index];
        subset.bTriangleList = part.bTriangleList;
        subset.bKeepsNullAreaTriangles = part.bKeepsNullAreaTriangles;
        subset.pVertices = part.aVertices.data();
        subset.iVertexCount = uint32(part.aVertices.size());
        subset.pIndices = part.aIndices.empty() ? nullptr : part.aIndices.data();
        subset.iIndexCount = uint32(part.aIndices.size());
        subset.iSurfaceID = part.iSurfaceID;
        return !part.aVertices.empty();
    }

    std::vector<Part> aParts;
};

// A scene with bodies in it, stepped frame by frame through the scene's own entry.
class SceneDynamicsFixture : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        pScene = NewScene("Physics");
    }

    SceneDynamicsManager& Manager() const { return *pScene->GetDynamicsManager(); }

    // An object with a controller, placed, with dynamics and collisions on.
    DYNController& NewBody(const Vector3& position)
    {
        Object* object = New();
        EXPECT_TRUE(pScene->AddObject(object));
        Place(object, position);
        EXPECT_TRUE(object->CreateDYNController());
        DYNController& body = *object->GetDYNController();
        body.EnableDynamics(true);
        body.EnableCollisions(true);
        return body;
    }

    // A static collider object over the mesh, placed; the mesh must outlive the object's geoms.
    Object* NewCollider(const TestCollisionMesh& mesh, const Vector3& position)
    {
        Object* object = New(Object::kTypeCollider);
        Place(object, position);
        object->GetColliderAttributes()->SetCollisionMesh(&mesh);
        EXPECT_TRUE(pScene->AddObject(object));
        return object;
    }

    // Runs frames of `dt` and returns the number of physics steps they ran.
    uint32 Run(float dt, uint32 frames)
    {
        uint32 steps = 0;
        for (uint32 i = 0; i < frames; ++i)
        {
            EXPECT_TRUE(pScene->Update(dt, ++iFrameID));
            steps += Manager().GetLastStepCount();
        }
        return steps;
    }

    Scene* pScene = nullptr;
    uint32 iFrameID = 0;
};

using DynamicsTest = DYNBodiesOn<SceneDynamicsFixture>;
}
