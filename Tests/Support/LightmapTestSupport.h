/*
 * Gives lightmap tests a ready scene: SetUp starts the device, opens the scene and builds one mesh
 * and one material, which NewSlab then shares among the shapes a test asks for. Instance and
 * Lightmaps lead from a shape or the scene to the parts under test, and Pixels makes recognisable
 * data. Named records each resource it creates in aNamed, and TearDown releases them from there,
 * so pMesh and pMaterial are only borrowed pointers.
 */
#pragma once

#include "EngineCore/HighLevel/Object/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/SceneLightmapManager.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "Tests/EngineCore/LowLevel/Graphics/MeshFixtures.h"
#include "Tests/Support/SceneTestSupport.h"

#include <vector>

namespace Quorin::EngineCore::Testing
{
// A running kernel whose device draws into the recording driver, a scene, the mesh "Slab" (a unit
// square facing +z, two triangles of four vertices) and the material "Baked" (baked lighting, lightmap
// mode 3), both registered by name, and shapes of the slab with lightmap coordinates.
class LightmapTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        GFXDevice* device = pKernel->GetGFXDevice();
        ASSERT_NE(device, nullptr);
        // A failed ASSERT returns from SetUp at once; GoogleTest then skips the test body but
        // still runs TearDown, which finds aNamed empty at this point.
        ASSERT_TRUE(device->Init({.iWidth = 64, .iHeight = 64}));
        pScene = NewScene("Lit");
        pMesh = static_cast<GFXMesh*>(Named(GFXMesh::kResourceType, "Slab"));
        const Vector3 up(0.0f, 0.0f, 1.0f);
        GFXVertexBuffer* vertices = MakeVertices({{Vector3(-0.5f, -0.5f, 0.0f), up, Vector2(0.0f, 0.0f)},
                                                  {Vector3(0.5f, -0.5f, 0.0f), up, Vector2(1.0f, 0.0f)},
                                                  {Vector3(0.5f, 0.5f, 0.0f), up, Vector2(1.0f, 1.0f)},
                                                  {Vector3(-0.5f, 0.5f, 0.0f), up, Vector2(0.0f, 1.0f)}});
        pMesh->AddSubset()->SetVertexBuffer(vertices);
        // The local reference goes only after the subset has been given the buffer.
        vertices->Release();
        pMesh->UpdateBoundingVolumes();
        pMaterial = static_cast<GFXMaterial*>(Named(GFXMaterial::kResourceType, "Baked"));
        pMaterial->SetFlagBit11(true);
        pMaterial->SetBlendingMode(3);
    }

    void TearDown() override
    {
        pKernel->SetCurrentGame(nullptr);
        for (Resource* resource : aNamed)
            resource->Release();
        aNamed.clear();
        SceneTest::TearDown();
    }

    Resource* Named(uint32 type, const char* name)
    {
        // Recorded here and released once in TearDown, so callers must not release the result.
        // They cast it with static_cast, which checks nothing, so `type` has to belong to the
        // class they cast to.
        aNamed.push_back(pKernel->GetResourceFactory()->CreateResource(type, name, "", true));
        EXPECT_NE(aNamed.back(), nullptr);
        return aNamed.back();
    }

    // A shape of the slab in the scene, with lightmap coordinates unless told otherwise.
    Object* NewSlab(bool coordinates = true)
    {
        Object* object = New(Object::kTypeShape);
        ObjectShapeAttributes* shape = object->GetShapeAttributes();
        // EXPECT rather than ASSERT, because a fatal assertion returns no value and this method
        // has to return a pointer.
        EXPECT_TRUE(shape->SetMesh(pMesh));
        GFXMeshInstance* instance = shape->GetMeshInstance();
        instance->SetSubsetMaterial(0, pMaterial);
        if (coordinates)
        {
            GFXVertexBuffer* uvs = nullptr;
            // Four vertices, one for each corner of the slab.
            EXPECT_TRUE(GFXVertexBuffer::Create(GFXMeshInstance::kLightmapUVFormat, GFXBufferData::kDynamicStatic, 0, 4, uvs, nullptr));
            instance->SetSubsetLightmapUVBuffer(0, uvs);
            uvs->Release();
        }
        EXPECT_TRUE(pScene->AddObject(object));
        return object;
    }

    static GFXMeshInstance* Instance(const Object* object) { return object->GetShapeAttributes()->GetMeshInstance(); }
    SceneLightmapManager& Lightmaps() { return pScene->GetLightmapManager(); }

    // `count` bytes, `seed` making each block its own.
    static std::vector<uint8> Pixels(uint32 count, uint8 seed)
    {
        std::vector<uint8> pixels(count);
        // The cast wraps at 256: seed 250 gives 250, 1, 8. Blocks of different seeds differ at
        // every index.
        for (uint32 i = 0; i < count; ++i)
            pixels[i] = uint8(seed + 7 * i);
        return pixels;
    }

    Scene* pScene = nullptr;
    GFXMesh* pMesh = nullptr;
    GFXMaterial* pMaterial = nullptr;
    std::vector<Resource*> aNamed;
};
}
