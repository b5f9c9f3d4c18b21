#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXProgramCaches.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"
#include "Tests/Support/FakeClock.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/PictureComparison.h"
#include "Tests/Support/RendererTestSupport.h"
#include "Tests/Support/SquareMesh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::ExpectNear;
using Testing::ExpectSamePixels;
using Testing::LogLine;
using Testing::LogRecorder;
using Manager = RendererShadowManager;

TEST(RendererShadowSplitsTest, SplitsAverageAnEvenDivisionWithTheProfileAndKeepAUnitPerSplit)
{
    struct Case
    {
        uint32 iCount;
        float fStart;
        float fEnd;
        float aExpected[4];
    };
    const Case cases[] = {
        {1, 3.0f, 103.0f, {103.0f}},
        {2, 0.0f, 100.0f, {37.5f, 100.0f}},
        {3, 0.0f, 90.0f, {0.5f * 30.0f + 4.5f, 0.5f * 60.0f + 20.25f, 90.0f}},
        {4, 10.0f, 110.0f, {25.0f, 47.5f, 75.0f, 110.0f}},
        // Two units cut in four: each split keeps at least its k + 1 units.
        {4, 2.0f, 4.0f, {3.0f, 4.0f, 5.0f, 6.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.iCount);
        float distances[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
        Manager::ComputeSplitDistances(c.iCount, c.fStart, c.fEnd, distances);
        for (uint32 k = 0; k < 4; ++k)
            EXPECT_NEAR(distances[k], k < c.iCount ? c.aExpected[k] : -1.0f, 1e-4f) << k;
    }
}

TEST(RendererShadowSplitsTest, FrustumsStartWithEveryPlaneFacingUpThroughTheOrigin)
{
    const Manager::ShadowSource source;
    const Manager manager;
    std::vector<const Frustum*> frustums = {&source.oClipFrustum, &source.oRangeFrustum, &manager.GetShadowFrustum()};
    for (uint32 i = 0; i < Manager::kMaxSplitCount; ++i)
    {
        frustums.push_back(&source.aSplitLightFrustums[i]);
        frustums.push_back(&source.aSplitCameraFrustums[i]);
    }
    for (const Frustum* frustum : frustums)
        for (const Plane& plane : frustum->aPlanes)
            EXPECT_TRUE(plane.a == 0.0f && plane.b == 1.0f && plane.c == 0.0f && plane.d == 0.0f);
}

TEST(RendererShadowSplitsTest, ClipRectanglesTurnWithTheScreen)
{
    const float rectangle[4] = {-1.0f, -0.5f, 0.5f, 1.0f};
    struct Case
    {
        int32 iRotation;
        float aExpected[4];
    };
    const Case cases[] = {
        {0, {-1.0f, -0.5f, 0.5f, 1.0f}},   {45, {-1.0f, -0.5f, 0.5f, 1.0f}}, {90, {-0.5f, -0.5f, 1.0f, 1.0f}},
        {450, {-0.5f, -0.5f, 1.0f, 1.0f}}, {-90, {-1.0f, -1.0f, 0.5f, 0.5f}}, {270, {-1.0f, -1.0f, 0.5f, 0.5f}},
        {180, {-0.5f, -1.0f, 1.0f, 0.5f}}, {-180, {-0.5f, -1.0f, 1.0f, 0.5f}}, {540, {-0.5f, -1.0f, 1.0f, 0.5f}},
    };
    for (const Case& c : cases)
    {
        float turned[4];
        Manager::RotateClipRectangle(rectangle, c.iRotation, turned);
        for (uint32 i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(turned[i], c.aExpected[i]) << c.iRotation << " " << i;
    }
}

// A box over a wide flat receiver, a directional light shining straight down, the camera above and
// looking down too: in the light's space x and y are the world's.
class RendererShadowSourcesLiveTest : public Testing::RendererTestBase<64>
{
protected:
    void SetUp() override
    {
        RendererTestBase::SetUp();
        OpenDevice(true, IsGLES1());
        pCaster = Material(GFXMaterial::kFlagBit13);
        pReceiver = Material(GFXMaterial::kFlagBit14);
        pCamera->GetTransform().SetTranslation(Vector3(0.0f, 20.0f, 0.0f), kParentSpace);
        pCamera->GetTransform().SetRotation(Down(), kParentSpace);
        pBox = NewBox(Vector3(0.0f, 3.0f, 0.0f), pCaster);
        pGround = NewBox(Vector3(0.0f, -3.0f, 0.0f), pReceiver);
        pGround->GetTransform().SetScale(Vector3(8.0f, 4.0f, 8.0f));
        pSun = NewLight(ObjectLightAttributes::kKindDirectional, 0xFFFFFFFF, Vector3(0.0f, 50.0f, 0.0f), 1.0f, Down());
        pSun->GetLightAttributes()->SetFlags(pSun->GetLightAttributes()->GetFlags() | ObjectLightAttributes::kFlagCastsShadows);
    }

    virtual bool IsGLES1() const { return false; }

    static Quaternion Down()
    {
        Quaternion down;
        down.SetEuler(1.5707964f, 0.0f, 0.0f);
        return down;
    }

    GFXMaterial* Material(uint32 flags)
    {
        GFXMaterial* material = NewMaterial();
        material->SetFlags(flags, true);
        return material;
    }

    Manager& Shadows() { return pRenderer->GetShadowManager(); }

    // Two texels along x, one opaque and one of alpha 64: the opaque one on the left when `left`.
    GFXTexture* CutOut(bool left)
    {
        GFXTexture* texture = Temporary<GFXTexture>(GFXTexture::kResourceType);
        std::vector<uint8> texels = {255, 255, 255, 255, 255, 255, 255, 255};
        texels[left ? 7 : 3] = 64;
        EXPECT_TRUE(texture->CreateRGBA(
            {.iFormat = ImageUtils::kFormatRGBA, .iWidth = 2, .iHeight = 1, .pPixels = texels.data(), .iPixelBytes = texels.size()}));
        return texture;
    }

    // The caster's material tests its map's alpha against 128.
    void AlphaTestCaster()
    {
        pCaster->SetFlagBits28To29(1);
        pCaster->SetModeByte2(GFXMaterial::kFilteringNearestNoMipmaps);
        pCaster->SetFlag2Bit7(true);
        pCaster->SetOpacityThreshold(128);
    }

    // The lists of a main view, then the sources.
    bool Prepare()
    {
        pScene->UpdateObjectTransforms();
        Shadows().ResetFrameLists(0.03f, 1000.0f, 700.0f);
        EXPECT_TRUE(pRenderer->SetupCamera(pCamera, nullptr, nullptr));
        pRenderer->ComputeVisibleSectors(pCamera);
        EXPECT_TRUE(pRenderer->CollectVisibleObjects(pCamera, true));
        return Shadows().PrepareSources(pCamera);
    }

    // Draws the source's one split of a `mapSize` map and shows the map over the whole target; its
    // casters lie within [left, left + width] along x.
    std::vector<uint8> DrawMap(const Manager::ShadowSource& source, uint32 mapSize)
    {
        EXPECT_EQ(Shadows().GetMadeShadowBufferCount(), 1u);
        GFXTexture* map = Shadows().GetShadowBuffer(0).pDepthTexture;
        EXPECT_NE(map, nullptr);
        if (!map)
            return {};
        EXPECT_EQ(map->GetWidth(), mapSize);
        GFXDevice* device = pKernel->GetGFXDevice();
        device->BeginFrame();
        EXPECT_TRUE(Shadows().RenderDirectionalSource(source));
        pRenderer->RenderFullScreenTexture(map);
        device->EndFrame();
        return ReadTarget();
    }

    // The light looks straight down, so the map's columns follow world x: each pixel's depth (red) is
    // `depthAt` of its column's x, the casters spanning [left, left + width] and keeping off the map's
    // outermost texels; those outermost pixels show the map's cleared border.
    void ExpectMapColumns(const std::vector<uint8>& pixels, uint32 mapSize, float left, float width, const std::function<float(float)>& depthAt)
    {
        std::vector<uint8> expected(pixels);
        const float texel = 1.0f / float(mapSize);
        for (uint32 y = 0; y < kSize; ++y)
            for (uint32 x = 0; x < kSize; ++x)
            {
                const float u = (float(x) + 0.5f) / float(kSize);
                expected[(y * kSize + x) * 4] = uint8(std::lround(depthAt(left + (u - texel) / (1.0f - 2.0f * texel) * width) * 255.0f));
            }
        for (uint32 i = 0; i < kSize; ++i)
            for (uint32 edge : {i, (kSize - 1) * kSize + i, i * kSize, i * kSize + kSize - 1})
                expected[edge * 4] = pixels[edge * 4];
        ExpectSamePixels(pixels, expected, kSize, 4, "shadow map");
    }

    // The depth the light's map holds for the box's top.
    float TopDepth(const Manager::ShadowSource& source) const
    {
        Vector3 top;
        top.Project(source.aTextureMatrices[0], Vector3(0.0f, pBox->GetWorldBox().oMax.y, 0.0f));
        return top.z;
    }

    // A 128 map over the box seen from above: its top's depth under each half that casts (the left
    // and right halves along x), the far depth under a half that does not.
    void ExpectHalvesCast(const std::vector<uint8>& pixels, const Manager::ShadowSource& source, bool leftCasts, bool rightCasts)
    {
        const Box& box = pBox->GetWorldBox();
        const float top = TopDepth(source);
        const float middle = 0.5f * (box.oMin.x + box.oMax.x);
        ExpectMapColumns(pixels, 128, box.oMin.x, box.oMax.x - box.oMin.x,
                         [&](float x) { return (x < middle ? leftCasts : rightCasts) ? top : 1.0f; });
    }

    GFXMaterial* pCaster = nullptr;
    GFXMaterial* pReceiver = nullptr;
    Object* pBox = nullptr;
    Object* pGround = nullptr;
    Object* pSun = nullptr;
};

class RendererShadowGLES1LiveTest : public RendererShadowSourcesLiveTest
{
protected:
    bool IsGLES1() const override { return true; }
};

TEST_F(RendererShadowGLES1LiveTest, TheFixedFunctionBackEndDrawsNoShadowsAndSaysSoOnce)
{
    LogRecorder log;
    EXPECT_FALSE(Prepare());
    EXPECT_FALSE(Prepare());
    EXPECT_EQ(LogRecorder::Take(), (std::vector<LogLine>{{'M', 2, "Dynamic shadows need the OpenGL ES 2.0 back end: none are drawn"}}));
    // The configuration was never taken up.
    EXPECT_EQ(Shadows().GetCascadeCount(), 0u);
    EXPECT_EQ(Shadows().GetMadeShadowBufferCount(), 0u);
}

TEST_F(RendererShadowSourcesLiveTest, TheFirstViewTakesUpTheRequestsAndLogsEachChangeOnce)
{
    EXPECT_FALSE(Shadows().AreShadowsSupported());
    LogRecorder log;
    ASSERT_TRUE(Shadows().UpdateConfiguration());
    const std::vector<LogLine> expected = {{'M', 2, "Switching to hard shadows"},
                                           {'M', 2, "Switching to 1024x1024 shadow buffers"},
                                           {'M', 2, "Switching to 1 shadow cascades"},
                                           {'M', 2, "Switching to PCF4 shadows"}};
    EXPECT_EQ(LogRecorder::Take(), expected);
    EXPECT_TRUE(Shadows().AreShadowsSupported());
    EXPECT_FALSE(Shadows().AreSoftShadowsActive());
    // Three cascades asked for, one drawn: the request is looked at again each view, silently.
    ASSERT_TRUE(Shadows().UpdateConfiguration());
    EXPECT_TRUE(LogRecorder::Take().empty());
    EXPECT_EQ(Shadows().GetCascadeCount(), 1u);

    const uint32 maxSize = pKernel->GetGFXDevice()->GetCaps().iMaxTextureSize;
    struct Case
    {
        uint32 iCount;
        uint32 iSize;
        uint32 iStoredCount;
        uint32 iUsedSize;
    };
    // A request is weighed against the size in use: 4096 in two cascades is held to 1024, then
    // for one cascade it is looked at again.
    const Case cases[] = {{2, 4096, 2, 1024}, {1, 4096, 1, std::min(4096u, maxSize)}, {0, 100, 1, 128}, {7, 512, 2, 512}, {1, 128, 1, 128}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.iSize);
        Shadows().SetShadowBufferCount(c.iCount);
        Shadows().SetShadowBufferSize(c.iSize);
        ASSERT_TRUE(Shadows().UpdateConfiguration());
        EXPECT_EQ(Shadows().GetShadowBufferCount(), c.iStoredCount);
        EXPECT_EQ(Shadows().GetBufferSize(), c.iUsedSize);
    }
    for (const auto& [asked, stored] : {std::pair{3u, 0u}, {4u, 4u}, {5u, 4u}, {7u, 4u}, {8u, 8u}, {100u, 8u}})
    {
        Shadows().SetPCFSampleCount(asked);
        EXPECT_EQ(Shadows().GetPCFSampleCount(), stored) << asked;
    }
    // A filter change keeps the buffers and says so once.
    LogRecorder::Clear();
    ASSERT_TRUE(Shadows().UpdateConfiguration());
    EXPECT_EQ(LogRecorder::Take(), (std::vector<LogLine>{{'M', 2, "Switching to PCF8 shadows"}}));
}

TEST_F(RendererShadowSourcesLiveTest, ADirectionalSourceSpansTheReceiversAndFitsItsMapToTheCasters)
{
    ASSERT_TRUE(Prepare());
    ASSERT_EQ(Shadows().GetSourceCount(), 1u);
    const Manager::ShadowSource& source = Shadows().GetSource(0);
    EXPECT_EQ(source.pLight, pSun);
    ASSERT_EQ(source.aCasters.GetCount(), 1u);
    EXPECT_EQ(source.aCasters[0], pBox);
    ASSERT_EQ(source.iSplitCount, 1u);
    ExpectNear(source.vDirection, Vector3(0.0f, -1.0f, 0.0f));
    // Seen from the camera the rays run away from the eye.
    ExpectNear(source.vViewDirection, Vector3(0.0f, 0.0f, -1.0f));

    // The range runs over the receivers' depth in the view, from the near plane on.
    const ObjectCameraAttributes* camera = pCamera->GetCameraAttributes();
    const float near = camera->GetNearDistance();
    const Box& ground = pGround->GetWorldBox();
    EXPECT_NEAR(source.fRangeStart, near + (20.0f - near - ground.oMax.y), 1e-3f);
    EXPECT_NEAR(source.fRangeEnd, near + (20.0f - near - ground.oMin.y), 1e-3f);
    // One cascade on the OpenGL ES back ends: the split is the whole range.
    EXPECT_FLOAT_EQ(source.aSplitDistances[0], source.fRangeEnd);
    const Frustum& split = source.aSplitCameraFrustums[0];
    for (uint32 i = 0; i < 8; ++i)
        EXPECT_NEAR(split.aPlanes[i < 4 ? Frustum::kPlaneNear : Frustum::kPlaneFar].GetDistance(source.aSplitCorners[0][i]), 0.0f, 1e-3f) << i;

    // The light looks down from above the split, turned as the light.
    const Matrix44& view = source.aViewMatrices[0];
    ExpectNear(view.TransformVector(Vector3(0.0f, -1.0f, 0.0f)), Vector3(0.0f, 0.0f, -1.0f));
    ExpectNear(view.TransformVector(Vector3(1.0f, 0.0f, 0.0f)), Vector3(1.0f, 0.0f, 0.0f));
    const Box& bounds = source.aSplitBounds[0];
    const Vector3 center = (bounds.oMin + bounds.oMax) * 0.5f;
    const float eyeHeight = center.y + 16.0f * (bounds.oMax - bounds.oMin).GetLength();
    ExpectNear(view.TransformPoint(Vector3(center.x, eyeHeight, center.z)), Vector3(0.0f, 0.0f, 0.0f), 1e-2f);

    // The map covers the caster's footprint, which lies inside the split, and its depth runs from the
    // caster's top to the split's far end with a tenth for margin. Light space x is world x, and its y
    // is world z one way or the other.
    const Vector3 worldZ = view.TransformVector(Vector3(0.0f, 0.0f, 1.0f));
    ASSERT_NEAR(std::fabs(worldZ.y), 1.0f, 1e-4f);
    const float sign = worldZ.y > 0.0f ? 1.0f : -1.0f;
    const Box& box = pBox->GetWorldBox();
    float farthest = 0.0f;
    for (const Vector3& corner : source.aSplitCorners[0])
        farthest = std::max(farthest, eyeHeight - corner.y);
    const float nearZ = eyeHeight - box.oMax.y, farZ = farthest;
    const float margin = 0.1f * std::max(1.0f, farZ - nearZ);
    const float y0 = sign * box.oMin.z, y1 = sign * box.oMax.z;
    Matrix44 expected;
    expected.CreateOrthographicProjection(Vector2(box.oMin.x, std::min(y0, y1)), Vector2(box.oMax.x, std::max(y0, y1)), nearZ - margin, farZ + margin,
                                          false);
    for (uint32 i = 0; i < 16; ++i)
        EXPECT_NEAR(source.aProjectionMatrices[0].m[i], expected.m[i], 1e-4f) << i;
    // Through the texture matrix the caster's top fills the map but its outermost texels, which the
    // casters are kept off, at the depth the margin leaves.
    const float texel = 1.0f / float(Shadows().GetBufferSize());
    Vector3 low(9.0f, 9.0f, 9.0f), high(-9.0f, -9.0f, -9.0f);
    for (uint32 i = 0; i < 4; ++i)
    {
        Vector3 p;
        p.Project(source.aTextureMatrices[0], Vector3((i & 1) ? box.oMax.x : box.oMin.x, box.oMax.y, (i & 2) ? box.oMax.z : box.oMin.z));
        low = Vector3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = Vector3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
    ExpectNear(low, Vector3(texel, texel, margin / (farZ - nearZ + 2.0f * margin)), 1e-4f);
    ExpectNear(high, Vector3(1.0f - texel, 1.0f - texel, margin / (farZ - nearZ + 2.0f * margin)), 1e-4f);
}

TEST_F(RendererShadowSourcesLiveTest, CastersAreKeptByTheirSizeTheirMasksTheLightsFlagsAndTheirShadowsReach)
{
    struct Case
    {
        const char* pName;
        std::function<void()> fnPrepare;
        bool bSource;
    };
    ObjectLightAttributes* light = pSun->GetLightAttributes();
    const uint32 flags = light->GetFlags();
    const Case cases[] = {
        {"as set up", [] {}, true},
        {"smaller than the scene's minimum", [this] { pBox->GetTransform().SetScale(Vector3(0.01f, 0.01f, 0.01f)); }, false},
        {"of another layer", [this] { pBox->GetShapeAttributes()->GetMeshInstance()->SetLightMask(0x2); }, false},
        {"under a light that ignores shapes", [light, flags] { light->SetFlags(flags | 0x40); }, false},
        {"under a light that ignores terrain", [light, flags] { light->SetFlags(flags | 0x80); }, true},
        {"under a light limited to its parent", [light, flags] { light->SetFlags(flags | 0x08); }, false},
        {"behind the camera, the light shining into the view",
         [this, light]
         {
             // The camera looks down; the light shines sideways along x from a caster off to the side.
             Quaternion sideways;
             sideways.SetEuler(0.0f, 1.5707964f, 0.0f);
             pSun->GetTransform().SetRotation(sideways, kParentSpace);
             pBox->GetTransform().SetTranslation(Vector3(-60.0f, 3.0f, 0.0f), kParentSpace);
             (void)light;
         },
         true},
        {"off to the side, the light shining away",
         [this]
         {
             Quaternion sideways;
             sideways.SetEuler(0.0f, -1.5707964f, 0.0f);
             pSun->GetTransform().SetRotation(sideways, kParentSpace);
             pBox->GetTransform().SetTranslation(Vector3(-60.0f, 3.0f, 0.0f), kParentSpace);
         },
         false},
        {"a light clipped off the screen", [light] { light->SetShadowClipRectangle(1.0f, -1.0f, 2.0f, 1.0f); }, false},
        {"a light clipped to the screen", [light] { light->SetShadowClipRectangle(-1.0f, -1.0f, 1.0f, 1.0f); }, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        c.fnPrepare();
        const bool prepared = Prepare();
        EXPECT_EQ(prepared, c.bSource);
        if (prepared)
        {
            ASSERT_EQ(Shadows().GetSource(0).aCasters.GetCount(), 1u);
            EXPECT_EQ(Shadows().GetSource(0).aCasters[0], pBox);
        }
        light->SetFlags(flags);
        light->SetShadowClipRectangle(-1.0f, -1.0f, 1.0f, 1.0f);
        pSun->GetTransform().SetRotation(Down(), kParentSpace);
        pBox->GetTransform().SetTranslation(Vector3(0.0f, 3.0f, 0.0f), kParentSpace);
        pBox->GetTransform().SetScale(Vector3(1.0f, 1.0f, 1.0f));
        pBox->GetShapeAttributes()->GetMeshInstance()->SetLightMask(0x1);
    }
}

TEST_F(RendererShadowSourcesLiveTest, ASplitNoCasterReachesKeepsAMapOverItselfWithNothingDrawnIn)
{
    // The light shines sideways along x from a caster off to the side and above the receivers: its
    // shadow reaches the view far below them, and misses the one split, which spans only the receivers.
    Quaternion sideways;
    sideways.SetEuler(0.0f, 1.5707964f, 0.0f);
    pSun->GetTransform().SetRotation(sideways, kParentSpace);
    pBox->GetTransform().SetTranslation(Vector3(-60.0f, 3.0f, 0.0f), kParentSpace);
    ASSERT_TRUE(Prepare());
    const Manager::ShadowSource& source = Shadows().GetSource(0);
    ASSERT_EQ(source.aCasters.GetCount(), 1u);
    ASSERT_EQ(source.iSplitCount, 1u);

    // The map is the split's own, the right way round: every corner of the split lies in it, and the
    // caster, outside it, is not drawn in.
    const Matrix44& projection = source.aProjectionMatrices[0];
    EXPECT_GT(projection.m[0], 0.0f);
    EXPECT_GT(projection.m[5], 0.0f);
    for (const Vector3& corner : source.aSplitCorners[0])
    {
        Vector3 p;
        p.Project(source.aTextureMatrices[0], corner);
        EXPECT_TRUE(p.x > -1e-4f && p.x < 1.0f + 1e-4f && p.y > -1e-4f && p.y < 1.0f + 1e-4f && p.z > 0.0f && p.z < 1.0f)
            << p.x << " " << p.y << " " << p.z;
    }
    EXPECT_FALSE(source.aSplitLightFrustums[0].IsBoxVisible(pBox->GetWorldBox()));
}

// A camera with no field across has side planes that stand parallel to its near and far faces and
// meet them in no corner; with no field at all its planes are of no number. Either way its view has
// no split, and the light casts no shadow in it rather than one over the corners of the view before.
TEST_F(RendererShadowSourcesLiveTest, ACameraWithNoFieldCastsNoSplit)
{
    ObjectCameraAttributes* camera = pCamera->GetCameraAttributes();
    const float aspectScale = camera->GetAspectRatioScale(), field = camera->GetFieldOfView();
    const struct
    {
        const char* pName;
        float fAspectScale;
        float fField;
    } cases[] = {{"nothing across", 0.0f, field}, {"no field", aspectScale, 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pName);
        camera->SetAspectRatioScale(aspectScale);
        camera->SetFieldOfView(field);
        ASSERT_TRUE(Prepare());
        ASSERT_EQ(Shadows().GetSource(0).iSplitCount, 1u);
        camera->SetAspectRatioScale(c.fAspectScale);
        camera->SetFieldOfView(c.fField);
        EXPECT_FALSE(Prepare());
        EXPECT_EQ(Shadows().GetSourceCount(), 0u);
    }
}

TEST_F(RendererShadowSourcesLiveTest, CastersAreDrawnIntoTheMapAtTheirDepthSeenFromTheLight)
{
    // Two boxes side by side at different heights: the map spans both, the gap between them and the
    // map's border stay cleared to the far depth.
    pBox->GetTransform().SetTranslation(Vector3(-2.0f, 3.0f, 0.0f), kParentSpace);
    Object* high = NewBox(Vector3(2.0f, 6.0f, 0.0f), pCaster);
    Shadows().SetShadowBufferSize(128);
    ASSERT_TRUE(Prepare());
    const Manager::ShadowSource& source = Shadows().GetSource(0);
    ASSERT_EQ(source.aCasters.GetCount(), 2u);
    const std::vector<uint8> pixels = DrawMap(source, 128);

    // The light looks straight down: depth is height below the eye, over the map's depth range.
    const Box& low = pBox->GetWorldBox();
    const Box& top = high->GetWorldBox();
    Vector3 lowDepth, highDepth;
    lowDepth.Project(source.aTextureMatrices[0], Vector3(-2.0f, low.oMax.y, 0.0f));
    highDepth.Project(source.aTextureMatrices[0], Vector3(2.0f, top.oMax.y, 0.0f));
    EXPECT_LT(highDepth.z, lowDepth.z);
    EXPECT_LT(lowDepth.z, 0.9f);
    ExpectMapColumns(pixels, 128, low.oMin.x, top.oMax.x - low.oMin.x,
                     [&](float x) { return x <= low.oMax.x ? lowDepth.z : (x >= top.oMin.x ? highDepth.z : 1.0f); });
}

// The shadow pass draws each subset as its kind: a square caster whose subset is a strip or a fan casts
// the same shadow as its two-triangle list.
TEST_F(RendererShadowSourcesLiveTest, StripsAndFansCastWhatTheirListCasts)
{
    pBox->SetFlags(Object::kFlagVisible, false);
    Shadows().SetShadowBufferSize(128);
    Quaternion up;
    up.SetEuler(1.5707964f, 0.0f, 0.0f);
    const auto drawSquare = [&](uint32 kind, const std::vector<uint32>& indices)
    {
        GFXMesh* mesh = Temporary<GFXMesh>(GFXMesh::kResourceType);
        Testing::FillSquare(*mesh, kind, indices);
        Object* square = NewBox(Vector3(0.0f, 3.0f, 0.0f), pCaster, mesh);
        square->GetTransform().SetRotation(up, kParentSpace);
        std::vector<uint8> pixels;
        EXPECT_TRUE(Prepare());
        if (Shadows().GetSourceCount() == 1)
            pixels = DrawMap(Shadows().GetSource(0), 128);
        square->SetFlags(Object::kFlagVisible, false);
        return pixels;
    };
    const std::vector<uint8> list = drawSquare(GFXMeshSubset::kTriangleList, {0, 1, 2, 0, 2, 3});
    ASSERT_EQ(list.size(), size_t(kSize) * kSize * 4);
    // The square, facing the light, fills most of the map that is fitted to it, well before the far depth.
    uint32 cast = 0;
    for (size_t i = 0; i < list.size(); i += 4)
        cast += list[i] < 128 ? 1 : 0;
    ASSERT_GT(cast, uint32(kSize * kSize / 2));
    const struct
    {
        uint32 iKind;
        std::vector<uint32> aIndices;
    } cases[] = {{GFXMeshSubset::kTriangleStrip, {0, 1, 3, 2}}, {GFXMeshSubset::kTriangleFan, {0, 1, 2, 3}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.iKind);
        const std::vector<uint8> drawn = drawSquare(c.iKind, c.aIndices);
        ASSERT_EQ(drawn.size(), list.size());
        ExpectSamePixels(drawn, list, kSize, 4, "shadow map");
    }
}

// The casters' depth-only programs are a family of their own: their keys hold nothing past the
// layout's bits, and the shader list scripts read names none of them.
TEST_F(RendererShadowSourcesLiveTest, TheCastersProgramsStayOutOfTheKeysAndOutOfTheScriptsShaderList)
{
    Shadows().SetShadowBufferSize(128);
    ASSERT_TRUE(Prepare());
    DrawMap(Shadows().GetSource(0), 128);
    // And the frame, whose objects' programs are listed.
    ASSERT_TRUE(DrawFrame());
    GFXDevice* device = pKernel->GetGFXDevice();
    const GFXProgramCaches& caches = device->GetProgramCaches();
    ASSERT_GT(caches.aVertexPrograms[GFXProgramKeys::kKindCaster].GetCount(), 0u);
    ASSERT_GT(caches.aFragmentPrograms[GFXProgramKeys::kKindCaster].GetCount(), 0u);
    for (uint32 i = 0; i < caches.aVertexPrograms[GFXProgramKeys::kKindCaster].GetCount(); ++i)
        EXPECT_EQ(caches.aVertexPrograms[GFXProgramKeys::kKindCaster].GetKeyAt(i) >> 38, 0u);
    for (uint32 i = 0; i < caches.aFragmentPrograms[GFXProgramKeys::kKindCaster].GetCount(); ++i)
        EXPECT_EQ(caches.aFragmentPrograms[GFXProgramKeys::kKindCaster].GetKeyAt(i) >> 52, 0u);
    // Tokens such as "G0000000100000005.vps": family letter, high word, low word, stage.
    const std::string list = device->GetCompiledShaderList().GetBuffer();
    size_t tokens = 0;
    for (size_t start = 0; start < list.size();)
    {
        size_t end = list.find(' ', start);
        end = end == std::string::npos ? list.size() : end;
        const std::string token = list.substr(start, end - start);
        start = end + 1;
        if (token.size() < 21 || token[0] == 'S')
            continue;
        ++tokens;
        SCOPED_TRACE(token);
        EXPECT_EQ(token[0], 'G');
        const uint32 high = uint32(std::stoul(token.substr(1, 8), nullptr, 16));
        EXPECT_EQ(high >> (token.substr(17) == ".vps" ? 6 : 20), 0u);
    }
    EXPECT_GT(tokens, 0u);
}

TEST_F(RendererShadowSourcesLiveTest, AnAlphaTestedCasterCastsItsCutOut)
{
    // All the light sees of the box is its top, where effect map 0 runs along x: opaque on the left
    // half, alpha 64 on the right. The material tests that alpha against 128, so only the left half
    // reaches the map; the right half stays at the far depth, as the gap beside a caster does.
    pCaster->SetEffectMap0Texture(CutOut(true));
    AlphaTestCaster();
    Shadows().SetShadowBufferSize(128);
    ASSERT_TRUE(Prepare());
    const Manager::ShadowSource& source = Shadows().GetSource(0);
    ASSERT_EQ(source.aCasters.GetCount(), 1u);
    EXPECT_LT(TopDepth(source), 0.9f);
    ExpectHalvesCast(DrawMap(source, 128), source, true, false);

    // Without its alpha test the box casts whole.
    pCaster->SetFlagBits28To29(0);
    ExpectHalvesCast(DrawMap(source, 128), source, true, true);
}

// The caster's clock is the device's, driven by the test: the fixture makes it before the device opens.
class RendererShadowClipCasterLiveTest : public RendererShadowSourcesLiveTest
{
protected:
    Quorin::Testing::FakeClock oClock;
};

TEST_F(RendererShadowClipCasterLiveTest, AnAlphaTestedCasterWhoseMapIsAClipCastsTheFrameItsBodyShows)
{
    // A clip of two frames over 2 s: the left half opaque for the first second, then the right half.
    // The body shows the frame of the device's clock, so its shadow must too, whatever the instance's
    // own clock (which starts with the box and is reset whenever the box is drawn).
    GFXTextureClip* clip = Temporary<GFXTextureClip>(GFXTextureClip::kResourceType);
    for (bool left : {true, false})
    {
        int32 index = -1;
        ASSERT_TRUE(clip->AddFrame(CutOut(left), index));
    }
    clip->SetDuration(2.0f);
    pCaster->SetEffectMap0TextureClip(clip);
    AlphaTestCaster();
    Shadows().SetShadowBufferSize(128);
    GFXDevice* device = pKernel->GetGFXDevice();
    const struct
    {
        float fSeconds;
        bool bLeft;
    } times[] = {{1.5f, false}, {2.5f, true}, {3.25f, false}, {4.75f, true}};
    float now = 0.0f;
    for (const auto& time : times)
    {
        SCOPED_TRACE(time.fSeconds);
        oClock.Advance(int64_t(double(time.fSeconds - now) * 1e6));
        now = time.fSeconds;
        ASSERT_TRUE(device->Present());
        ASSERT_EQ(clip->GetFrameAt(device->GetDeviceTime()), clip->GetFrame(time.bLeft ? 0 : 1));
        // The body is drawn first, as a frame does; its stamp must not move the shadow's frame.
        EXPECT_TRUE(DrawFrame());
        ASSERT_TRUE(Prepare());
        const Manager::ShadowSource& source = Shadows().GetSource(0);
        ASSERT_EQ(source.aCasters.GetCount(), 1u);
        ExpectHalvesCast(DrawMap(source, 128), source, time.bLeft, !time.bLeft);
    }
}
}
}
