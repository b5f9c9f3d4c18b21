#pragma once

#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshGenerator.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"
#include "Tests/Support/ObjectTestSupport.h"
#include "Tests/Support/PictureComparison.h"
#include "Tests/Support/LiveHost.h"

#include <gtest/gtest.h>
#include <vector>

namespace Quorin::EngineCore::Testing
{
// Channel 0 red to 3 alpha of a colour 0xRRGGBBAA, 0 to 1.
inline float ColorChannel(uint32 color, uint32 channel) { return float((color >> (24 - 8 * channel)) & 0xFF) / 255.0f; }

// A running kernel whose device draws into a `Size`-pixel square target (the recording driver, or
// Mesa's surfaceless platform when the test goes live), a scene with a camera at (0, 0, 10) looking
// down -z, and visible unit boxes and lights to place in it. What the test makes is given back before the kernel stops.
template <uint16 Size>
class RendererTestBase : public ObjectTest
{
protected:
    static constexpr uint16 kSize = Size;

    void OpenDevice(bool live, bool gles1)
    {
        GFXDevice* device = pKernel->GetGFXDevice();
        ASSERT_NE(device, nullptr);
        if (live)
        {
            ASSERT_TRUE(oHeadless.Create(kSize, kSize, gles1));
            device->SetHost(oHeadless.Get());
        }
        ASSERT_TRUE(device->Init({.iWidth = kSize, .iHeight = kSize}));
        pKernel->SetMainRenderTarget(device->GetMainRenderTarget());
        device->SetCurrentRenderTarget(device->GetMainRenderTarget());
        pRenderer = pKernel->GetRenderer();
        ASSERT_NE(pRenderer, nullptr);
        pScene = NewScene("View");
        pCamera = New(Object::kTypeCamera);
        ASSERT_TRUE(pScene->AddObject(pCamera));
        pCamera->GetTransform().SetTranslation(Vector3(0.0f, 0.0f, 10.0f), kParentSpace);
        pScene->SetActiveCamera(pCamera);
        pMesh = Temporary<GFXMesh>(GFXMesh::kResourceType);
        ASSERT_TRUE(GFXMeshGenerator::GetInstance().CreateBox(pMesh->AddSubset(), Vector3(1.0f, 1.0f, 1.0f), Vector3(0.0f, 0.0f, 0.0f)));
        pMesh->UpdateBoundingVolumes();
        pMaterial = NewMaterial();
    }

    void TearDown() override
    {
        for (Resource* resource : aTemporaries)
            resource->Release();
        aTemporaries.clear();
        ObjectTest::TearDown();
        oHeadless.Destroy();
    }

    template <typename T>
    T* Temporary(uint32 type)
    {
        Resource* resource = pKernel->GetResourceFactory()->CreateTemporaryResource(type);
        EXPECT_NE(resource, nullptr);
        aTemporaries.push_back(resource);
        return static_cast<T*>(resource);
    }

    // A 2 × 2 opaque texture of one colour 0xRRGGBB.
    GFXTexture* FlatTexture(uint32 colour)
    {
        GFXTexture* texture = Temporary<GFXTexture>(GFXTexture::kResourceType);
        std::vector<uint8> texels;
        for (uint32 i = 0; i < 4; ++i)
            texels.insert(texels.end(), {uint8(colour >> 16), uint8(colour >> 8), uint8(colour), 255});
        EXPECT_TRUE(texture->CreateRGBA({.iFormat = ImageUtils::kFormatRGBA, .iWidth = 2, .iHeight = 2, .pPixels = texels.data(), .iPixelBytes = texels.size()}));
        return texture;
    }

    // Lit, white, no map.
    GFXMaterial* NewMaterial()
    {
        GFXMaterial* material = Temporary<GFXMaterial>(GFXMaterial::kResourceType);
        material->SetFlags(GFXMaterial::kFlagDynamicLighting, true);
        material->SetDiffuse(0xFFFFFFFF);
        return material;
    }

    Object* NewBox(const Vector3& position, GFXMaterial* material = nullptr, GFXMesh* mesh = nullptr)
    {
        Object* box = New(Object::kTypeShape);
        ObjectShapeAttributes* shape = box->GetShapeAttributes();
        EXPECT_TRUE(shape->SetMesh(mesh ? mesh : pMesh));
        for (uint32 i = 0; i < shape->GetMesh()->GetSubsetCount(); ++i)
            shape->GetMeshInstance()->SetSubsetMaterial(i, material ? material : pMaterial);
        box->GetTransform().SetTranslation(position, kParentSpace);
        box->SetFlags(Object::kFlagVisible, true);
        EXPECT_TRUE(pScene->AddObject(box));
        return box;
    }

    // A dynamic light, switched on; a point light of range `range` at `position`, or a directional
    // light shining along the object's -z turned by `rotation`.
    Object* NewLight(uint16 kind, uint32 color, const Vector3& position, float range = 1.0f, const Quaternion& rotation = Quaternion())
    {
        Object* object = New(Object::kTypeLight);
        ObjectLightAttributes* light = object->GetLightAttributes();
        light->SetKind(kind);
        light->SetColor(uint8(color >> 24), uint8(color >> 16), uint8(color >> 8), uint8(color));
        light->SetFlags(ObjectLightAttributes::kFlagDynamic | ObjectLightAttributes::kFlagActive);
        light->SetRange(range);
        object->GetTransform().SetTranslation(position, kParentSpace);
        object->GetTransform().SetRotation(rotation, kParentSpace);
        object->SetFlags(Object::kFlagVisible, true);
        EXPECT_TRUE(pScene->AddObject(object));
        return object;
    }

    std::vector<uint8> ReadTarget() const
    {
        std::vector<uint8> pixels(kSize * kSize * 4);
        uint16 width = kSize, height = kSize;
        EXPECT_TRUE(pKernel->GetGFXDevice()->ReadPixels(0, 0, width, height, pixels.data()));
        return pixels;
    }

    // Per channel within 3 levels, the first few differences reported; the pixels whose red is not
    // `background` cover a good part of the picture.
    static void ExpectSamePicture(const std::vector<uint8>& actual, const std::vector<uint8>& expected, uint8 background, const char* what = "")
    {
        ExpectSamePixels(actual, expected, kSize, 4, what);
        uint32 covered = 0;
        for (size_t i = 0; i < expected.size(); i += 4)
            covered += expected[i] != background ? 1 : 0;
        EXPECT_GT(covered, uint32(kSize * kSize / 32)) << what;
    }

    // One frame of the scene, as the kernel's render step draws it.
    bool DrawFrame()
    {
        GFXDevice* device = pKernel->GetGFXDevice();
        device->BeginFrame();
        const bool drawn = pRenderer->Render(pScene, true);
        device->EndFrame();
        return drawn;
    }

    // Live, one of the shared contexts.
    LiveHost oHeadless;
    Renderer* pRenderer = nullptr;
    Scene* pScene = nullptr;
    Object* pCamera = nullptr;
    GFXMesh* pMesh = nullptr;
    GFXMaterial* pMaterial = nullptr;
    std::vector<Resource*> aTemporaries;
};

// The same, live on Mesa's surfaceless platform with the device open: OpenGL ES 1.1 for the
// parameter true, 2.0 for false.
template <uint16 Size>
class RendererLiveTestBase : public RendererTestBase<Size>, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        RendererTestBase<Size>::SetUp();
        this->OpenDevice(true, this->GetParam());
    }
};
}
