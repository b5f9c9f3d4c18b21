#include "EngineCore/HighLevel/Object/ObjectReflectorAttributes.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "Tests/Support/LeakCheckPause.h"
#include "Tests/Support/LiveBoxReference.h"
#include "Tests/Support/LiveDeviceTest.h"
#include "Tests/Support/LiveReferencePicture.h"
#include "Tests/Support/RendererTestSupport.h"

#include <algorithm>
#include <numbers>
#include <vector>

namespace Quorin::EngineCore
{
// Named apart: the unity build puts the rendering tests' constants side by side.
namespace ReflectionLive
{
using Testing::LeakCheckPause;
using Testing::LiveBoxReference;
using Testing::ReferenceTexture;
using Testing::ReferenceVertex;

constexpr uint32 kBackground = 0x303030FF;
constexpr uint32 kMirrorClear = 0x204060FF;
// Unlit and without a map, a material shows twice its emissive colour.
constexpr uint32 kBoxEmissive = 0x602010FF;
constexpr float kBoxColor[4] = {192.0f / 255.0f, 64.0f / 255.0f, 32.0f / 255.0f, 1.0f};
// The mirror is a square of half side 3 at z = -2, facing the camera at z = 10.
constexpr float kMirrorZ = -2.0f;
constexpr float kMirrorHalf = 3.0f;

// A box in front of a mirror, seen by the fixture's camera: the renderer draws the mirrored view into
// the mirror's render map, and the mirror's material shows it. The reference is drawn with plain GL
// on OpenGL ES 1.1 (parameter true) or 2.0: the box mirrored in the plane (and turned over, as the
// mirror camera stands upright) into a picture that becomes a texture, the mirror's square with that
// texture, and the box itself in front.
class ReflectionRendererLiveTest : public Testing::RendererLiveTestBase<64>
{
protected:
    void SetUp() override
    {
        RendererLiveTestBase::SetUp();
        if (HasFatalFailure())
            return;
        pScene->SetBackgroundColor(kBackground);
        pScene->SetAmbientColor(0x000000FF);
    }

    // The square with its texture running from (0, 0) at the bottom left to (1, 1) at the top right.
    GFXMesh* NewSquareMesh()
    {
        GFXMesh* mesh = Temporary<GFXMesh>(GFXMesh::kResourceType);
        GFXMeshSubset* subset = mesh->AddSubset();
        GFXVertexBuffer* vertices = nullptr;
        GFXIndexBuffer* indices = nullptr;
        EXPECT_TRUE(GFXVertexBuffer::Create(1, GFXBufferData::kDynamicStatic, 0, 4, vertices, GFXBufferData::GetDefaultHost()));
        EXPECT_TRUE(GFXIndexBuffer::Create(2, GFXBufferData::kDynamicStatic, 0, 6, indices, GFXBufferData::GetDefaultHost()));
        EXPECT_TRUE(vertices->Lock(GFXBufferData::kLockWrite, 0, 0, 0));
        for (uint32 k = 0; k < 4; ++k)
        {
            const float u = float(k & 1), v = float(k >> 1);
            *vertices->GetLockedComponent<Vector3>(k, GFXVertexBuffer::kPosition) = Vector3((2.0f * u - 1.0f) * kMirrorHalf, (2.0f * v - 1.0f) * kMirrorHalf, 0.0f);
            *vertices->GetLockedComponent<Vector3>(k, GFXVertexBuffer::kNormal) = Vector3(0.0f, 0.0f, 1.0f);
            *vertices->GetLockedComponent<Vector2>(k, GFXVertexBuffer::kTexCoord0) = Vector2(u, v);
        }
        vertices->Unlock();
        EXPECT_TRUE(indices->Lock(GFXBufferData::kLockWrite, 0, 0, 0));
        const uint16 order[6] = {0, 1, 3, 0, 3, 2};
        std::copy(order, order + 6, static_cast<uint16*>(indices->GetLockedPointer()));
        indices->Unlock();
        subset->SetVertexBuffer(vertices);
        subset->SetIndexBuffer(indices);
        subset->SetPrimitiveType(GFXMeshSubset::kTriangleList);
        vertices->Release();
        indices->Release();
        mesh->UpdateBoundingVolumes();
        return mesh;
    }

    // The mirror: a reflector whose plane faces +z at the mirror's depth, and the square that shows
    // its map, which its own mirrored view leaves out.
    void NewMirror()
    {
        GFXRenderMap* map = Temporary<GFXRenderMap>(GFXRenderMap::kResourceType);
        map->SetWidth(kSize);
        map->SetHeight(kSize);
        ASSERT_TRUE(map->CreateRenderTexture());
        Object* reflector = New(Object::kTypeReflector);
        reflector->SetFlags(Object::kFlagVisible, true);
        Quaternion turn;
        turn.SetAxisAngle(Vector3(0.0f, 1.0f, 0.0f), std::numbers::pi_v<float>);
        reflector->GetTransform().SetTranslation(Vector3(0.0f, 0.0f, kMirrorZ), kParentSpace);
        reflector->GetTransform().SetRotation(turn, kParentSpace);
        reflector->GetTransform().SetScale(Vector3(kMirrorHalf, kMirrorHalf, 1.0f));
        ObjectReflectorAttributes* attributes = reflector->GetReflectorAttributes();
        attributes->SetReflectionRenderMap(map);
        attributes->iReflectionClearColor = kMirrorClear;
        ASSERT_TRUE(pScene->AddObject(reflector));

        GFXMaterial* material = Temporary<GFXMaterial>(GFXMaterial::kResourceType);
        material->SetEmissive(0x808080FF);
        material->SetEffectMap0RenderMap(map);
        Object* square = NewBox(Vector3(0.0f, 0.0f, kMirrorZ), material, NewSquareMesh());
        square->SetFlags(Object::kFlagCannotBeReflected, true);
    }

    // Where the camera of the fixture puts a world point on the target, -1 to 1.
    void Project(const Vector3& point, float (&position)[3]) const
    {
        const ObjectCameraAttributes* camera = pCamera->GetCameraAttributes();
        Matrix44 projection;
        projection.CreatePerspectiveProjection(camera->GetFieldOfView(), camera->GetFieldOfView(), camera->GetNearDistance(), camera->GetFarDistance(), false);
        const float eye[4] = {point.x, point.y, point.z - 10.0f, 1.0f};
        float clip[4] = {};
        for (uint32 row = 0; row < 4; ++row)
            for (uint32 column = 0; column < 4; ++column)
                clip[row] += projection.m[column * 4 + row] * eye[column];
        for (uint32 axis = 0; axis < 3; ++axis)
            position[axis] = clip[axis] / clip[3];
        position[2] = 0.0f;
    }

    // The mirror's square on the target, showing `texture`.
    std::vector<uint8> DrawSquare(const ReferenceTexture& texture)
    {
        std::vector<ReferenceVertex> corners;
        for (uint32 k : {0u, 1u, 3u, 0u, 3u, 2u})
        {
            ReferenceVertex vertex{};
            const float u = float(k & 1), v = float(k >> 1);
            Project(Vector3((2.0f * u - 1.0f) * kMirrorHalf, (2.0f * v - 1.0f) * kMirrorHalf, kMirrorZ), vertex.aPosition);
            for (uint8& channel : vertex.aColor)
                channel = 255;
            vertex.aTexCoord[0] = u;
            vertex.aTexCoord[1] = v;
            corners.push_back(vertex);
        }
        return Testing::DrawReference(kSize, GL_TRIANGLES, {corners}, false, texture, GetParam());
    }

    LiveBoxReference::FaceColors BoxColors() const
    {
        LiveBoxReference::FaceColors colors{};
        for (auto& face : colors)
            std::copy(kBoxColor, kBoxColor + 4, face.begin());
        return colors;
    }

    // The picture the frame must give, from plain GL calls.
    std::vector<uint8> Reference(const Matrix44& boxModel)
    {
        // The mirrored view: the box mirrored in z = -2 and turned upside down, seen by the camera.
        Matrix44 mirrored;
        mirrored.m[5] = -1.0f;
        mirrored.m[10] = -1.0f;
        mirrored.m[14] = 2.0f * kMirrorZ;
        Matrix44 model;
        model.Multiply(mirrored, boxModel);
        oBoxes.Draw(GetParam(), pCamera->GetCameraAttributes(), kSize, kMirrorClear, {{model, BoxColors()}});
        const ReferenceTexture texture = TextureOfTarget();
        oBoxes.Draw(GetParam(), pCamera->GetCameraAttributes(), kSize, kBackground, {{boxModel, BoxColors()}});
        return WithSquareOverBackground(texture);
    }

    // What the reference has drawn so far, as a texture.
    ReferenceTexture TextureOfTarget() const
    {
        const std::vector<uint8> view = ReadTarget();
        ReferenceTexture texture;
        texture.iWidth = texture.iHeight = kSize;
        texture.aTexels.clear();
        // Bottom row first, as GL holds a texture.
        for (int32 row = kSize - 1; row >= 0; --row)
            texture.aTexels.insert(texture.aTexels.end(), view.begin() + row * kSize * 4, view.begin() + (row + 1) * kSize * 4);
        return texture;
    }

    // The picture on the target, with the square showing `texture` wherever it shows background.
    std::vector<uint8> WithSquareOverBackground(const ReferenceTexture& texture)
    {
        std::vector<uint8> picture = ReadTarget();
        const std::vector<uint8> square = DrawSquare(texture);
        const std::vector<uint8> covered = DrawSquare(ReferenceTexture());
        // Drawn bottom row first; the target reads from the top.
        for (uint32 y = 0; y < kSize; ++y)
            for (uint32 x = 0; x < kSize; ++x)
            {
                uint8* pixel = &picture[(y * kSize + x) * 4];
                const size_t below = ((kSize - 1 - y) * kSize + x) * 4;
                if (pixel[0] == 0x30 && pixel[1] == 0x30 && pixel[2] == 0x30 && covered[below] == 255)
                    std::copy(&square[below], &square[below] + 4, pixel);
            }
        return picture;
    }

    LiveBoxReference oBoxes;
};

TEST_P(ReflectionRendererLiveTest, ABoxBeforeAMirrorMatchesThePlainGLPicture)
{
    [[maybe_unused]] const LeakCheckPause pause;
    NewMirror();
    if (HasFatalFailure())
        return;
    GFXMaterial* boxMaterial = Temporary<GFXMaterial>(GFXMaterial::kResourceType);
    boxMaterial->SetEmissive(kBoxEmissive);
    Object* box = NewBox(Vector3(1.1f, 0.7f, -0.7f), boxMaterial);
    pRenderer->SetUseAutomaticRuntimeBatching(false);
    ASSERT_TRUE(DrawFrame());
    const std::vector<uint8> drawn = ReadTarget();
    ASSERT_EQ(pRenderer->GetReflectionPass().GetReflectors().GetCount(), 1u);
    const std::vector<uint8> reference = Reference(box->GetTransform().GetGlobalMatrix());
    ExpectSamePicture(drawn, reference, 0x30);
}

// A second camera far to the side renders into a map that the square before the main camera shows:
// the map is drawn in the same frame, before the main view, cleared to the scene's background.
TEST_P(ReflectionRendererLiveTest, ACameraWithARenderMapShowsItsViewOnAMeshInTheSameFrame)
{
    [[maybe_unused]] const LeakCheckPause pause;
    // Off to the side, out of the main camera's sight.
    const Vector3 step(20.0f, 0.0f, 0.0f);
    GFXRenderMap* map = Temporary<GFXRenderMap>(GFXRenderMap::kResourceType);
    map->SetWidth(kSize);
    map->SetHeight(kSize);
    Object* mapCamera = New(Object::kTypeCamera);
    mapCamera->SetFlags(Object::kFlagVisible, true);
    mapCamera->GetCameraAttributes()->SetRenderMap(map);
    mapCamera->GetTransform().SetTranslation(Vector3(0.0f, 0.0f, 10.0f) + step, kParentSpace);
    ASSERT_TRUE(pScene->AddObject(mapCamera));
    GFXMaterial* screen = Temporary<GFXMaterial>(GFXMaterial::kResourceType);
    screen->SetEmissive(0x808080FF);
    screen->SetEffectMap0RenderMap(map);
    NewBox(Vector3(0.0f, 0.0f, kMirrorZ), screen, NewSquareMesh());
    GFXMaterial* boxMaterial = Temporary<GFXMaterial>(GFXMaterial::kResourceType);
    boxMaterial->SetEmissive(kBoxEmissive);
    // Near the map camera, so that the box fills much of the map.
    Object* box = NewBox(Vector3(0.4f, 0.3f, 6.0f) + step, boxMaterial);
    pRenderer->SetUseAutomaticRuntimeBatching(false);
    ASSERT_TRUE(DrawFrame());
    const std::vector<uint8> drawn = ReadTarget();

    // The map camera sees the box where the main camera would see it moved back by the same step.
    Matrix44 seen = box->GetTransform().GetGlobalMatrix();
    seen.m[12] -= step.x;
    oBoxes.Draw(GetParam(), pCamera->GetCameraAttributes(), kSize, kBackground, {{seen, BoxColors()}});
    const ReferenceTexture texture = TextureOfTarget();
    oBoxes.Draw(GetParam(), pCamera->GetCameraAttributes(), kSize, kBackground, {});
    ExpectSamePicture(drawn, WithSquareOverBackground(texture), 0x30);
}

// A camera draws its map only while it and the parents it is linked to are visible, whether or not
// the scene runs them: hidden, the frame draws what it draws without the map.
TEST_P(ReflectionRendererLiveTest, AMapCameraDrawsItsMapWhileItsChainIsVisible)
{
    [[maybe_unused]] const LeakCheckPause pause;
    GFXRenderMap* map = Temporary<GFXRenderMap>(GFXRenderMap::kResourceType);
    map->SetWidth(kSize);
    map->SetHeight(kSize);
    Object* mapCamera = New(Object::kTypeCamera);
    mapCamera->GetTransform().SetTranslation(Vector3(0.0f, 0.0f, 10.0f), kParentSpace);
    ASSERT_TRUE(pScene->AddObject(mapCamera));
    Object* parent = New();
    ASSERT_TRUE(pScene->AddObject(parent));
    Attach(parent, mapCamera);
    NewBox(Vector3(0.0f, 0.0f, 0.0f));
    pRenderer->SetUseAutomaticRuntimeBatching(false);
    // The draws of one frame: the device counts them until it presents.
    const auto draws = [this]
    {
        const uint32 before = pKernel->GetGFXDevice()->GetFrameStatistics().iDrawCalls;
        EXPECT_TRUE(DrawFrame());
        return pKernel->GetGFXDevice()->GetFrameStatistics().iDrawCalls - before;
    };
    const uint32 withoutMap = draws();
    ASSERT_GT(withoutMap, 0u);
    mapCamera->GetCameraAttributes()->SetRenderMap(map);
    struct Case
    {
        const char* pName;
        bool bVisible;
        bool bParentVisible;
        bool bRunning;
        bool bDrawn;
    };
    const Case cases[] = {
        {"shown", true, true, true, true},
        {"hidden", false, true, true, false},
        {"linked to a hidden parent", true, false, true, false},
        {"shown, not running", true, true, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        mapCamera->SetFlags(Object::kFlagVisible, c.bVisible);
        parent->SetFlags(Object::kFlagVisible, c.bParentVisible);
        mapCamera->SetRuntimeFlags(Object::kRuntimeActive, c.bRunning);
        const uint32 drawn = draws();
        if (c.bDrawn)
            EXPECT_GT(drawn, withoutMap);
        else
            EXPECT_EQ(drawn, withoutMap);
    }
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, ReflectionRendererLiveTest, ::testing::Values(true, false), Testing::BackEndName);
}
}
