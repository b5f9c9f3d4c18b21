#include "EngineCore/HighLevel/Scene/SceneLightmapManager.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "Tests/Support/LeakCheckPause.h"
#include "Tests/Support/LiveBoxReference.h"
#include "Tests/Support/LiveDeviceTest.h"
#include "Tests/Support/RendererTestSupport.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Quorin::EngineCore
{
// Named apart: the unity build puts the rendering tests' constants side by side.
namespace BakedLightingLive
{
using Testing::LeakCheckPause;
using Testing::LiveBoxReference;

constexpr uint32 kBackground = 0x303030FF;
// The baked box: emissive 10, ambient 64 under a scene ambient of 64, so every vertex starts from
// 10 + 16; a static light of (160, 128, 96) on the diffuse 160 adds up to (100, 80, 60).
constexpr uint32 kSceneAmbient = 0x404040FF, kEmissive = 0x0A0A0AFF, kAmbient = 0x404040FF, kDiffuse = 0xA0A0A0FF, kLightColor = 0xA08060FF;
constexpr uint8 kBase = 26;
constexpr uint8 kDiffuseShare[3] = {100, 80, 60};
// The lightmapped box's 4 x 2 lightmap: one texel for each face, by face index.
constexpr uint8 kTexels[8][3] = {{0x20, 0x30, 0x40}, {0x50, 0x18, 0x28}, {0x10, 0x60, 0x38}, {0x44, 0x44, 0x10},
                                 {0x70, 0x08, 0x58}, {0x0C, 0x3C, 0x74}, {0, 0, 0}, {0, 0, 0}};

// Two boxes turned to show three faces each: one shows a lightmap with a texel for each face, the
// other the vertex colours that a static light baked into it. Drawn by the renderer on OpenGL ES 1.1
// (parameter true) or 2.0, and by plain GL calls with each face's colour worked out here: both kinds
// of baked lighting are drawn unlit and doubled, as a material without a map is.
class LightmapRendererLiveTest : public Testing::RendererLiveTestBase<64>
{
protected:
    void SetUp() override
    {
        RendererLiveTestBase::SetUp();
        if (HasFatalFailure())
            return;
        pScene->SetBackgroundColor(kBackground);
        pScene->SetAmbientColor(kSceneAmbient);
        oTurn.SetEuler(0.5f, 0.6f, 0.0f);
    }

    static uint32 FaceOf(const Vector3& normal)
    {
        uint32 axis = 0;
        for (uint32 a = 1; a < 3; ++a)
            if (std::fabs((&normal.x)[a]) > std::fabs((&normal.x)[axis]))
                axis = a;
        return 2 * axis + ((&normal.x)[axis] > 0.0f ? 1 : 0);
    }

    Object* NewTurnedBox(const Vector3& place, GFXMaterial* material)
    {
        Object* box = NewBox(place, material);
        box->GetTransform().SetRotation(oTurn, kParentSpace);
        box->Update(false);
        return box;
    }

    // Lightmap mode 3: the lightmap alone; each vertex reads the centre of its face's texel.
    Object* NewLightmappedBox(const Vector3& place)
    {
        GFXMaterial* material = Temporary<GFXMaterial>(GFXMaterial::kResourceType);
        material->SetFlagBit11(true);
        material->SetBlendingMode(3);
        Object* box = NewTurnedBox(place, material);
        const GFXVertexBuffer* vertices = pMesh->GetSubset(0)->GetVertexBuffer();
        GFXVertexBuffer* uvs = nullptr;
        EXPECT_TRUE(GFXVertexBuffer::Create(GFXMeshInstance::kLightmapUVFormat, GFXBufferData::kDynamicStatic, 0, vertices->GetVertexCount(), uvs,
                                            GFXBufferData::GetDefaultHost()));
        EXPECT_TRUE(uvs->Lock(GFXBufferData::kLockWrite, 0, 0, 0));
        for (uint32 v = 0; v < vertices->GetVertexCount(); ++v)
        {
            const uint32 face = FaceOf(*vertices->GetComponent<Vector3>(v, GFXVertexBuffer::kNormal));
            *uvs->GetLockedComponent<Vector2>(v, GFXVertexBuffer::kTexCoord0) = Vector2((float(face % 4) + 0.5f) / 4.0f, (float(face / 4) + 0.5f) / 2.0f);
        }
        uvs->Unlock();
        Instance(box)->SetSubsetLightmapUVBuffer(0, uvs);
        uvs->Release();
        std::vector<uint8> pixels;
        for (const auto& texel : kTexels)
            pixels.insert(pixels.end(), texel, texel + 3);
        EXPECT_TRUE(pScene->GetLightmapManager().SetObjectLightmap(box->GetID(), SceneLightmapManager::kTypeRGB, 4, 2, pixels.data()));
        return box;
    }

    // Vertex colour mode 1, its colours baked from a static light turned by `lightTurn`.
    Object* NewBakedBox(const Vector3& place, const Quaternion& lightTurn)
    {
        GFXMaterial* material = Temporary<GFXMaterial>(GFXMaterial::kResourceType);
        material->SetFlagBit11(true);
        material->SetBlendingMode(1);
        material->SetEmissive(kEmissive);
        material->SetAmbient(kAmbient);
        material->SetDiffuse(kDiffuse);
        Object* box = NewTurnedBox(place, material);
        GFXVertexBuffer* colors = nullptr;
        EXPECT_TRUE(GFXVertexBuffer::Create(GFXMeshInstance::kColorFormat, GFXBufferData::kDynamicStatic, 0,
                                            pMesh->GetSubset(0)->GetVertexBuffer()->GetVertexCount(), colors, GFXBufferData::GetDefaultHost()));
        Instance(box)->SetSubsetVertexColorBuffer(0, colors);
        colors->Release();
        Object* light = New(Object::kTypeLight);
        light->SetFlags(Object::kFlagVisible, true);
        ObjectLightAttributes* attributes = light->GetLightAttributes();
        attributes->SetColor(uint8(kLightColor >> 24), uint8(kLightColor >> 16), uint8(kLightColor >> 8), 255);
        attributes->SetFlags(ObjectLightAttributes::kFlagActive);
        light->GetTransform().SetRotation(lightTurn, kParentSpace);
        EXPECT_TRUE(pScene->AddObject(light));
        EXPECT_TRUE(pScene->GetLightmapManager().ComputeMeshSubsetVertexColors(box->GetID(), 0));
        return box;
    }

    static GFXMeshInstance* Instance(const Object* box) { return box->GetShapeAttributes()->GetMeshInstance(); }

    static float Doubled(float byte) { return std::min(1.0f, 2.0f * byte / 255.0f); }

    LiveBoxReference::FaceColors LightmappedColors() const
    {
        LiveBoxReference::FaceColors colors{};
        for (uint32 face = 0; face < 6; ++face)
            colors[face] = {Doubled(kTexels[face][0]), Doubled(kTexels[face][1]), Doubled(kTexels[face][2]), 1.0f};
        return colors;
    }

    // Each face gets the base, plus the diffuse share times how squarely it faces the light.
    static LiveBoxReference::FaceColors BakedColors(const Matrix44& model, const Quaternion& lightTurn)
    {
        const Vector3 toLight = Vector3(0.0f, 0.0f, 1.0f) * lightTurn;
        LiveBoxReference::FaceColors colors{};
        for (uint32 face = 0; face < 6; ++face)
        {
            const float facing = Dot(LiveBoxReference::FaceNormal(model, face), toLight);
            for (uint32 c = 0; c < 3; ++c)
                colors[face][c] = Doubled(float(kBase) + (facing > 0.001f ? std::floor(facing * kDiffuseShare[c]) : 0.0f));
            colors[face][3] = 1.0f;
        }
        return colors;
    }

    Quaternion oTurn;
    LiveBoxReference oReference;
};

TEST_P(LightmapRendererLiveTest, ALightmappedAndABakedBoxMatchThePlainGLPicture)
{
    [[maybe_unused]] const LeakCheckPause pause;
    Quaternion lightTurn;
    lightTurn.SetEuler(-0.7f, -0.5f, 0.0f);
    const Object* lightmapped = NewLightmappedBox(Vector3(-1.3f, 0.4f, 0.0f));
    const Object* baked = NewBakedBox(Vector3(1.2f, -0.5f, -2.0f), lightTurn);
    pRenderer->SetUseAutomaticRuntimeBatching(false);
    ASSERT_TRUE(DrawFrame());
    const std::vector<uint8> drawn = ReadTarget();
    EXPECT_EQ(pRenderer->GetOpaqueList().GetCount(), 2u);
    oReference.Draw(GetParam(), pCamera->GetCameraAttributes(), kSize, kBackground,
                    {{lightmapped->GetTransform().GetGlobalMatrix(), LightmappedColors()},
                     {baked->GetTransform().GetGlobalMatrix(), BakedColors(baked->GetTransform().GetGlobalMatrix(), lightTurn)}});
    ExpectSamePicture(drawn, ReadTarget(), 0x30);
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, LightmapRendererLiveTest, ::testing::Values(true, false), Testing::BackEndName);
}
}
