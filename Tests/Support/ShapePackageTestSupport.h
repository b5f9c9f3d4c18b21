/*
 * Builds a small mesh by hand and puts it on a scripted object, so that tests can change the shape
 * from scripts and look at the engine's mesh instance directly. The set-up makes the named
 * resources first, then the objects, and gives each object to Lua as a global and to the test as a
 * variable. Resources made by name are held in one list until the tear-down, which first strips
 * the shape that uses them.
 */
#pragma once

#include "EngineCore/HighLevel/Object/ObjectShapeAttributes.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "Tests/EngineCore/LowLevel/Graphics/MeshFixtures.h"
#include "Tests/Support/ScriptPackageTestSupport.h"

#include <vector>

namespace Quorin::EngineCore::Testing
{
// A package test over the mesh "Meshes/Slab" (an indexed subset of four vertices and six indices, and
// a plain one of five vertices), the materials "Mat/Red" and "Mat/Blue", a shape "hShape" showing the
// slab and an object "hPlain" without a shape.
class ShapePackageTest : public ScriptPackageTest
{
protected:
    using ScriptPackageTest::ScriptPackageTest;

    void SetUp() override
    {
        ScriptPackageTest::SetUp();
        pMesh = static_cast<GFXMesh*>(Named(GFXMesh::kResourceType, "Meshes/Slab"));
        const Vector3 up(0.0f, 0.0f, 1.0f);
        GFXVertexBuffer* quad = MakeVertices({{Vector3(-1, -1, 0), up, Vector2(0, 0)},
                                              {Vector3(1, -1, 0), up, Vector2(1, 0)},
                                              {Vector3(1, 1, 0), up, Vector2(1, 1)},
                                              {Vector3(-1, 1, 0), up, Vector2(0, 1)}});
        // Two triangles sharing the edge from vertex 0 to vertex 2, which together cover the
        // square from (-1, -1) to (1, 1).
        GFXIndexBuffer* indices = MakeIndices({0, 1, 2, 0, 2, 3});
        GFXMeshSubset* indexed = pMesh->AddSubset();
        indexed->SetVertexBuffer(quad);
        indexed->SetIndexBuffer(indices);
        GFXVertexBuffer* plain = MakeVertices(std::vector<MeshVertex>(5, MeshVertex{Vector3(), up, Vector2()}));
        pMesh->AddSubset()->SetVertexBuffer(plain);
        // Drops the references held here since the buffers were made; from now on the subsets keep
        // them alive.
        for (RefCounter* held : std::initializer_list<RefCounter*>{quad, indices, plain})
            held->Release();
        // Comes after both subsets have their vertices, as the bounds are taken from them.
        pMesh->UpdateBoundingVolumes();
        pRed = static_cast<GFXMaterial*>(Named(GFXMaterial::kResourceType, "Mat/Red"));
        pBlue = static_cast<GFXMaterial*>(Named(GFXMaterial::kResourceType, "Mat/Blue"));
        pShape = New(Object::kTypeShape);
        ResetShape();
        pPlain = New();
        SetGlobal("hShape", pShape);
        SetGlobal("hPlain", pPlain);
        oShape = H(pShape);
        oPlain = H(pPlain);
    }

    void TearDown() override
    {
        // The shape's mesh instance goes while the mesh and materials it uses are still held.
        pShape->DestroyAttributes(Object::kTypeShape, true);
        for (Resource* resource : aNamed)
            resource->Release();
        aNamed.clear();
        ScriptPackageTest::TearDown();
    }

    // Each call adds one reference to `aNamed`, which the tear-down releases, so callers must not
    // release the result themselves.
    Resource* Named(uint32 type, const char* name)
    {
        aNamed.push_back(pKernel->GetResourceFactory()->CreateResource(type, name, "", true));
        EXPECT_NE(aNamed.back(), nullptr);
        return aNamed.back();
    }

    // A new mesh instance of the slab on the shape, without materials or overrides.
    void ResetShape() { ASSERT_TRUE(pShape->GetShapeAttributes()->SetMesh(pMesh)); }
    // Looked up on every call, since `ResetShape` replaces the instance; don't keep the pointer
    // across a reset.
    GFXMeshInstance* Instance() const { return pShape->GetShapeAttributes()->GetMeshInstance(); }

    // Borrowed, like the two materials: `aNamed` holds the references.
    GFXMesh* pMesh = nullptr;
    GFXMaterial* pRed = nullptr;
    GFXMaterial* pBlue = nullptr;
    Object* pShape = nullptr;
    Object* pPlain = nullptr;
    QelX::AIVariable oShape;
    QelX::AIVariable oPlain;
    std::vector<Resource*> aNamed;
};
}
