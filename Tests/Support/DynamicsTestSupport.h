#pragma once

#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Object/ObjectColliderAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "Tests/EngineCore/LowLevel/Graphics/MeshFixtures.h"
#include "Tests/Support/DYNBodyTestSupport.h"
#include "Tests/Support/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorin::EngineCore::Testing
{
// One subset of a collider's shape mesh: its primitive kind, its corners and its indices (none: one
// per corner), whether it is marked free of degenerate triangles (as a mesh file may mark it), and the
// surface ID of the material it is drawn with.
struct ColliderPart
{
    std::vector<Vector3> aVertices;
    std::vector<uint32> aIndices;
    uint32 iPrimitive = GFXMeshSubset::kTriangleList;
    bool bMarkedNonDegenerate = false;
    uint8 iSurfaceID = 0;

    // The twelve triangles of a box of `size` centred on the origin.
    static ColliderPart Box(const Vector3& size, uint8 surfaceID = 0)
    {
        ColliderPart part;
        part.iSurfaceID = surfaceID;
        const Vector3 h = size * 0.5f;
        for (uint32 i = 0; i < 8; ++i)
            part.aVertices.emplace_back((i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z);
        part.aIndices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
        return part;
    }

    // The part as a subset of `mesh`: a vertex buffer of positions and, when it has indices, a
    // 4-byte index buffer.
    void AddTo(GFXMesh& mesh) const
    {
        GFXMeshSubset* subset = mesh.AddSubset();
        ASSERT_NE(subset, nullptr);
        subset->SetPrimitiveType(iPrimitive);
        if (!aIndices.empty())
        {
            GFXIndexBuffer* indices = MakeIndices(aIndices, 4);
            ASSERT_NE(indices, nullptr);
            subset->SetIndexBuffer(indices);
            indices->Release();
        }
        // Marked before its corners are known, the mark stays whatever they are.
        if (bMarkedNonDegenerate)
            subset->UpdateNonDegenerateFlag();
        if (aVertices.empty())
            return;
        std::vector<MeshVertex> corners;
        for (const Vector3& position : aVertices)
            corners.push_back({position, {}, {}});
        GFXVertexBuffer* vertices = MakeVertices(corners);
        ASSERT_NE(vertices, nullptr);
        subset->SetVertexBuffer(vertices);
        vertices->Release();
    }
};

// Gives `object`, which has shape attributes, the mesh `name` of the parts, each subset drawn with a
// material of its part's surface ID. `newResource` (type, name) makes the named resources, which the
// test holds.
template <typename NewResource>
void DressCollider(Object& object, const char* name, const std::vector<ColliderPart>& parts, NewResource newResource)
{
    GFXMesh* mesh = static_cast<GFXMesh*>(newResource(GFXMesh::kResourceType, name));
    ASSERT_NE(mesh, nullptr);
    for (const ColliderPart& part : parts)
        ASSERT_NO_FATAL_FAILURE(part.AddTo(*mesh));
    ObjectShapeAttributes* shape = object.GetShapeAttributes();
    ASSERT_NE(shape, nullptr);
    ASSERT_TRUE(shape->SetMesh(mesh));
    for (uint32 i = 0; i < parts.size(); ++i)
    {
        GFXMaterial* material = static_cast<GFXMaterial*>(newResource(GFXMaterial::kResourceType, (std::string(name) + std::to_string(i)).c_str()));
        ASSERT_NE(material, nullptr);
        material->SetCollisionSurfaceID(parts[i].iSurfaceID);
        shape->GetMeshInstance()->SetSubsetMaterial(i, material);
    }
}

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

    // A static collider object over a shape mesh `name` of the parts, placed.
    Object* NewCollider(const char* name, const std::vector<ColliderPart>& parts, const Vector3& position)
    {
        Object* object = New(Object::kTypeShape | Object::kTypeCollider);
        Place(object, position);
        DressCollider(*object, name, parts, [this](uint32 type, const char* resource) { return NewResource(type, resource); });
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
