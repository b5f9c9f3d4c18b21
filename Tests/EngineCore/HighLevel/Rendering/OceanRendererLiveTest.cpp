#include "Tests/Support/LiveDeviceTest.h"
#include "Tests/Support/LiveGLProgram.h"
#include "Tests/Support/LiveReferencePicture.h"
#include "Tests/Support/OceanTestSupport.h"
#include "Tests/Support/PictureComparison.h"
#include "Tests/Support/RendererTestSupport.h"

#include "EngineCore/HighLevel/Scene/SceneOceanManager.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Timer.h"
#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDrawMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXOceanDrawer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXOceanSettings.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

// Its own namespace: the suite is compiled as one unit with the other renderer tests.
namespace Quorin::EngineCore::OceanRendererLive
{
namespace
{
constexpr uint16 kSide = 32;
// The camera of the drawn pictures: three units above the water, looking down and ahead.
const Vector3 kEye(0.5f, 3.0f, 0.5f);
const Vector3 kTarget(0.5f, 0.0f, -2.5f);

// The camera's placement in the world (row vectors): its X, Y and Z axes, then its position; it looks
// down its -Z.
Matrix44 CameraMatrix(const Vector3& eye, const Vector3& target)
{
    const Vector3 forward = (target - eye).GetNormalized();
    const Vector3 right = Cross(forward, Vector3(0.0f, 1.0f, 0.0f)).GetNormalized();
    const Vector3 up = Cross(right, forward);
    Matrix44 m;
    const Vector3 rows[4] = {right, up, -forward, eye};
    for (uint32 r = 0; r < 4; ++r)
    {
        m.m[4 * r + 0] = rows[r].x;
        m.m[4 * r + 1] = rows[r].y;
        m.m[4 * r + 2] = rows[r].z;
    }
    return m;
}

// What the water looks like where the view ray of each pixel meets the flat surface at `level`, worked
// out apart from the engine: a full-target quad whose program finds the surface point from the
// inverse view-projection and shades it with the water formula, reflection image mirrored
// vertically, refraction image as it is, both at the pixel's place on the target.
constexpr const char* kReferenceVertex = "attribute vec4 aPosition;\nvoid main() { gl_Position = aPosition; }\n";
constexpr const char* kReferenceFragment = R"(
precision highp float;
uniform mat4 uClipToWorld;
uniform vec4 uEye;
uniform vec4 uSurface;
uniform vec4 uFresnel;
uniform vec4 uNoise;
uniform sampler2D uReflection;
uniform sampler2D uRefraction;
void main()
{
    vec2 uv = gl_FragCoord.xy / uNoise.zw;
    vec2 ndc = uv * 2.0 - 1.0;
    vec4 a = uClipToWorld * vec4(ndc, -1.0, 1.0);
    vec4 b = uClipToWorld * vec4(ndc, 1.0, 1.0);
    vec3 p0 = a.xyz / a.w;
    vec3 p1 = b.xyz / b.w;
    vec3 p = p0 + (p1 - p0) * ((uEye.w - p0.y) / (p1.y - p0.y));
    vec3 N = normalize(vec3(128.0 / 255.0 * 2.0 - 1.0, 2.0, 128.0 / 255.0 * 2.0 - 1.0));
    vec3 V = uEye.xyz - p;
    vec3 e = normalize(V);
    float weight = min(min(length(V) / uFresnel.z, 1.0) + uSurface.w, 1.0);
    vec4 R = mix(uSurface, texture2D(uReflection, vec2(uv.x, 1.0 - uv.y) + N.xz * uNoise.x), weight);
    vec4 F = texture2D(uRefraction, uv + N.xz * uNoise.y);
    float k = min(pow(1.0 - abs(dot(N, e)), uFresnel.x) + uFresnel.y, 1.0);
    gl_FragColor = mix(F, R, k);
}
)";

// Every pixel's red, green and blue within 3 of `expected`: colours worked out by hand.
void ExpectEveryPixel(const std::vector<uint8>& pixels, const uint8 (&expected)[3])
{
    std::vector<uint8> everywhere(pixels.size());
    for (size_t i = 0; i < everywhere.size(); i += 4)
        std::copy(expected, expected + 3, everywhere.begin() + std::ptrdiff_t(i));
    Testing::ExpectSamePixels(pixels, everywhere, kSide, 3);
}

// The water's settings for one draw.
struct Water
{
    uint32 iSurfaceColor = 0x3080C0E0;
    float fFresnelPower = 2.0f;
    float fFresnelBias = 0.1f;
    float fMaxDistance = 20.0f;
    float fReflectionNoise = 0.1f;
    float fRefractionNoise = 0.1f;
    float fAmplitude = 0.0f;
    float fDepthAttenuation = 0.0f;
    bool bFramebufferRefraction = false;
    uint32 iUnderwaterFogColor = 0x405060FF;
    float fUnderwaterFogDensity = 0.05f;
    Vector2 vNormalOffset = Vector2(0.25f, -0.5f);
    Vector2 vFoamOffset = Vector2(-1.5f, 2.0f);
};

// The ocean over a live device: with programs (OpenGL ES 2.0) its vertices carry normals and it has
// a normal map with its whole mip chain; without (1.1) they carry colours.
class OceanRendererLiveTest : public Testing::RendererTestBase<kSide>, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        RendererTestBase::SetUp();
        OpenDevice(true, GetParam());
        if (HasFatalFailure())
            return;
        pCamera->GetTransform().SetTranslation(Vector3(0.5f, 3.0f, 0.5f), kParentSpace);
    }

    void TearDown() override
    {
        pScene->GetOceanManager().Destroy(false);
        RendererTestBase::TearDown();
    }

    SceneOceanManager& Ocean() { return pScene->GetOceanManager(); }

    void Step() { Testing::StepOceanInPlace(Ocean()); }
    GFXDevice& Device() { return *pKernel->GetGFXDevice(); }
    GFXDeviceContext& Context() { return *Device().GetCurrentRenderTarget()->GetContext(); }

    GFXTexture* NewTexture(uint32 width, uint32 height, const std::vector<uint8>& texels)
    {
        GFXTexture* texture = Temporary<GFXTexture>(GFXTexture::kResourceType);
        EXPECT_TRUE(texture->CreateRGBA(
            {.iFormat = ImageUtils::kFormatRGBA, .iWidth = width, .iHeight = height, .pPixels = texels.data(), .iPixelBytes = texels.size()}));
        return texture;
    }
    // A 16 × 16 ocean of waves `amplitude` high, stepped once, with the camera looking straight down
    // at it: on the fixed pipeline, waves too small to move a pixel give the inner vertices the
    // underwater fog colour.
    void MakeStillWaterBelow(float amplitude)
    {
        ASSERT_TRUE(Ocean().Create(16, 1.0f, 4.0f));
        Ocean().SetWavesAmplitude(amplitude);
        Quaternion down;
        down.SetEuler(1.5707964f, 0.0f, 0.0f);
        pCamera->GetTransform().SetRotation(down, kParentSpace);
        Step();
    }
    // Foam of one colour, 200, 100, 50.
    GFXTexture* NewFoam()
    {
        std::vector<uint8> texels;
        for (uint32 i = 0; i < 4; ++i)
            texels.insert(texels.end(), {200, 100, 50, 255});
        return NewTexture(2, 2, texels);
    }
    // A vertical ramp for the reflection and a horizontal one for the refraction, 4 × 4, so that a
    // mirrored or swapped lookup shows.
    static std::vector<uint8> Ramp(bool vertical)
    {
        std::vector<uint8> texels;
        for (uint32 row = 0; row < 4; ++row)
            for (uint32 column = 0; column < 4; ++column)
            {
                const uint32 k = vertical ? row : column;
                texels.insert(texels.end(), {uint8(40 + 60 * k), uint8(220 - 50 * k), uint8(vertical ? 90 : 30 + 40 * k), 255});
            }
        return texels;
    }

    // The camera's matrices on the device, the ocean's first subset as the current buffers, placed at
    // the ocean's origin; `material` as the draw's material.
    void PlaceSurface(const GFXDrawMaterial& material)
    {
        Matrix44 camera = CameraMatrix(kEye, kTarget), view;
        view.Invert(camera);
        Device().SetViewMatrix(view, &camera);
        GFXDevice::InputDatas& inputs = Device().EditInputDatas();
        inputs.mProjection.CreateFrustumProjection(-0.5f, 0.5f, -0.5f, 0.5f, 1.0f, 100.0f);
        Matrix44 model;
        model.m[12] = Ocean().GetCenterX();
        model.m[13] = Ocean().GetSettings().vPosition.y;
        model.m[14] = Ocean().GetCenterZ();
        Matrix44 inverse;
        inverse.Invert(model);
        Device().SetModelMatrix(model, &inverse);
        const GFXMeshSubset* subset = Ocean().GetMeshInstance()->GetMesh()->GetSubset(0);
        Device().SetVertexBuffer(0, subset->GetVertexBuffer());
        Device().SetIndexBuffer(subset->GetLODIndexBuffer(1.0f));
        inputs.pMaterial = &material;
    }

    // One draw of the surface over a cleared target with the device, the picture read back bottom row
    // first.
    std::vector<uint8> DrawSurface(const Water& water, const GFXTexture* depth, const GFXTexture* normalMap, const GFXTexture* reflection,
                                   const GFXTexture* refraction, const GFXDrawMaterial& material)
    {
        EXPECT_TRUE(Device().BeginFrame());
        EXPECT_TRUE(Device().BeginScene(true, true, 0));
        PlaceSurface(material);
        EXPECT_TRUE(GFXOceanDrawer(Device()).DrawOcean({.pDepthTexture = depth,
                                                        .fDepthAttenuation = water.fDepthAttenuation,
                                                        .fNearDistance = 1.0f,
                                                        .fFarDistance = 100.0f,
                                                        .bFramebufferRefraction = water.bFramebufferRefraction,
                                                        .iUnderwaterFogColor = water.iUnderwaterFogColor,
                                                        .fUnderwaterFogDensity = water.fUnderwaterFogDensity,
                                                        .iSurfaceColor = water.iSurfaceColor,
                                                        .pReflection = reflection,
                                                        .pRefraction = refraction,
                                                        .pNormalMap = normalMap,
                                                        .oNormalMapOffset = water.vNormalOffset,
                                                        .fNormalMapTiling = 0.05f,
                                                        .oFoamMapOffset = water.vFoamOffset,
                                                        .fFoamMapTiling = 0.25f,
                                                        .fWavesAmplitude = water.fAmplitude,
                                                        .fReflectionNoiseScale = water.fReflectionNoise,
                                                        .fRefractionNoiseScale = water.fRefractionNoise,
                                                        .fFresnelPower = water.fFresnelPower,
                                                        .fFresnelBias = water.fFresnelBias,
                                                        .fSurfaceColorMaxDistance = water.fMaxDistance}));
        return Testing::ReadReferencePicture(kSide);
    }

    // What the program in use holds in `name`.
    std::array<float, 4> Uniform(const char* name)
    {
        const GLuint program = Context().GetProgram();
        const GLint location = GL().pfnGetUniformLocation(program, name);
        std::array<float, 4> value = {};
        EXPECT_GE(location, 0) << name;
        if (location >= 0)
            GL().pfnGetUniformfv(program, location, value.data());
        return value;
    }
};

TEST_P(OceanRendererLiveTest, TheVertexLayoutAndNormalMapFollowTheDevice)
{
    constexpr uint32 n = 16;
    ASSERT_TRUE(Ocean().Create(n, 1.0f, 4.0f));
    Step();
    const GFXVertexBuffer* vertices = Ocean().GetMeshInstance()->GetMesh()->GetSubset(0)->GetVertexBuffer();
    const bool programs = !GetParam();
    EXPECT_EQ(vertices->GetFormat(), programs ? 1 : 6);
    EXPECT_EQ(vertices->HasComponent(GFXVertexBuffer::kNormal), programs);
    const uint32 k = 7 + n * 8;
    if (programs)
    {
        // Interior normals are d2 × d1 of the neighbours: unit length, upward.
        const Vector3& normal = *vertices->GetComponent<Vector3>(k, GFXVertexBuffer::kNormal);
        EXPECT_NEAR(normal.GetLength(), 1.0f, 1e-4f);
        EXPECT_GT(normal.y, 0.0f);
        const GFXTexture* map = Ocean().GetNormalMap();
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->GetWidth(), n);
        EXPECT_EQ(map->GetMipCount(), 5);
        // Each level halves the one before with a 2 × 2 box.
        const uint8* level0 = Ocean().GetNormalMapPixels();
        const uint8* level1 = level0 + n * n * 4;
        for (uint32 channel = 0; channel < 3; ++channel)
        {
            const uint32 sum = level0[channel] + level0[4 + channel] + level0[n * 4 + channel] + level0[n * 4 + 4 + channel];
            EXPECT_NEAR(level1[channel], sum / 4.0f, 1.0f) << channel;
            EXPECT_EQ(level0[3], 0xFF);
        }
        // Up from the texel's own slopes: the blue byte is at least the middle.
        EXPECT_GE(level0[2], 128);
    }
    else
    {
        EXPECT_EQ(Ocean().GetNormalMap(), nullptr);
        const uint8* color = vertices->GetComponent<uint8>(k, GFXVertexBuffer::kColor);
        EXPECT_EQ(color[0], 0x40);
        EXPECT_EQ(color[1], 0x50);
        EXPECT_EQ(color[2], 0x60);
    }
}

TEST_P(OceanRendererLiveTest, TheSurfaceMatchesTheWaterWorkedOutPerPixel)
{
    if (GetParam())
        GTEST_SKIP() << "the water formula runs in programs";
    ASSERT_TRUE(Ocean().Create(16, 1.0f, 4.0f));
    GFXTexture* normalMap = NewTexture(1, 1, {128, 128, 255, 255});
    GFXTexture* reflection = NewTexture(4, 4, Ramp(true));
    GFXTexture* refraction = NewTexture(4, 4, Ramp(false));
    GFXDrawMaterial material;
    for (const float bias : {0.1f, 0.6f})
    {
        SCOPED_TRACE(testing::Message() << "fresnel bias " << bias);
        Water water;
        water.fFresnelBias = bias;
        const std::vector<uint8> drawn = DrawSurface(water, nullptr, normalMap, reflection, refraction, material);
        EXPECT_EQ(Context().GetState(GFXDeviceContext::kBlendEnabled), 0u);
        Device().EndScene();
        Device().EndFrame();

        // The reference with plain GL: the same textures uploaded again, filtered and repeated as
        // the water units are.
        const GFXGLFunctions& gl = GL();
        Testing::LiveGLProgram program;
        ASSERT_TRUE(program.LinkSources(kReferenceVertex, kReferenceFragment, {{0, "aPosition"}}));
        GLuint names[2] = {};
        gl.pfnGenTextures(2, names);
        for (uint32 i = 0; i < 2; ++i)
        {
            const std::vector<uint8> texels = Ramp(i == 0);
            gl.pfnActiveTexture(GL_TEXTURE0 + i);
            gl.pfnBindTexture(GL_TEXTURE_2D, names[i]);
            gl.pfnTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
            gl.pfnTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            gl.pfnTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            gl.pfnTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT);
            gl.pfnTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT);
        }
        gl.pfnUseProgram(program.iProgram);
        Matrix44 camera = CameraMatrix(kEye, kTarget), view, projection, viewProjection, clipToWorld;
        view.Invert(camera);
        projection.CreateFrustumProjection(-0.5f, 0.5f, -0.5f, 0.5f, 1.0f, 100.0f);
        viewProjection.Multiply(projection, view);
        clipToWorld.Invert(viewProjection);
        const auto location = [&](const char* name) { return gl.pfnGetUniformLocation(program.iProgram, name); };
        gl.pfnUniformMatrix4fv(location("uClipToWorld"), 1, GL_FALSE, clipToWorld.m);
        gl.pfnUniform4f(location("uEye"), kEye.x, kEye.y, kEye.z, 0.0f);
        const uint32 c = water.iSurfaceColor;
        gl.pfnUniform4f(location("uSurface"), float(c >> 24) / 255.0f, float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
                        1.0f - float(c & 0xFF) / 255.0f);
        gl.pfnUniform4f(location("uFresnel"), water.fFresnelPower, water.fFresnelBias, water.fMaxDistance, 1.0f);
        gl.pfnUniform4f(location("uNoise"), water.fReflectionNoise, water.fRefractionNoise, float(kSide), float(kSide));
        gl.pfnUniform1i(location("uReflection"), 0);
        gl.pfnUniform1i(location("uRefraction"), 1);
        gl.pfnViewport(0, 0, kSide, kSide);
        gl.pfnDisable(GL_DEPTH_TEST);
        gl.pfnDisable(GL_BLEND);
        gl.pfnDisable(GL_CULL_FACE);
        gl.pfnDisable(GL_SCISSOR_TEST);
        gl.pfnBindBuffer(GL_ARRAY_BUFFER, 0);
        const float quad[] = {-1.0f, -1.0f, 0.0f, 1.0f, -1.0f, 0.0f, 1.0f, 1.0f, 0.0f, -1.0f, -1.0f, 0.0f, 1.0f, 1.0f, 0.0f, -1.0f, 1.0f, 0.0f};
        gl.pfnEnableVertexAttribArray(0);
        gl.pfnVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, quad);
        gl.pfnDrawArrays(GL_TRIANGLES, 0, 6);
        gl.pfnDisableVertexAttribArray(0);
        const std::vector<uint8> reference = Testing::ReadReferencePicture(kSide);
        gl.pfnUseProgram(0);
        gl.pfnDeleteTextures(2, names);
        gl.pfnActiveTexture(GL_TEXTURE0);
        // The device's idea of the bound units and program is stale after the plain calls.
        GFXDeviceContext::ForgetTextureBindings();
        Context().Reset();
        Testing::ExpectSameReferencePicture(kSide, drawn, reference, kSide * kSide);
    }
}

TEST_P(OceanRendererLiveTest, TheProgramsReceiveTheWaterConstants)
{
    if (GetParam())
        GTEST_SKIP() << "constants go to programs";
    ASSERT_TRUE(Ocean().Create(16, 1.0f, 4.0f));
    GFXTexture* normalMap = NewTexture(1, 1, {128, 128, 255, 255});
    GFXTexture* depth = Temporary<GFXTexture>(GFXTexture::kResourceType);
    ASSERT_TRUE(depth->CreateDepth({.iKind = GFXTexture::kKindRenderTextureEmpty, .iWidth = kSide, .iHeight = kSide}));
    ASSERT_NE(depth->GetDeviceHandle(), 0u);
    GFXDevice::InputDatas& inputs = Device().EditInputDatas();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float fAmplitude;
        float fAttenuation;
        uint8 iFactor;
        bool bFramebuffer;
        bool bMaterialFog;
        float fWaveScale;
        float fInverseAttenuation;
    };
    const Case cases[] = {{0.0f, 0.0f, 0xFF, false, true, 0.001f, 9999.0f},   {4.0f, 2.0f, 0x00, true, false, 0.5f, 0.5f},
                          {1e-7f, nan, 0x80, true, true, 0.001f, 9999.0f},    {5000.0f, 1e-7f, 0x40, false, false, 0.001f, 9999.0f},
                          {-2.0f, 32.0f, 0x10, false, true, 0.001f, 1.0f / 32.0f}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(testing::Message() << "amplitude " << test.fAmplitude << " attenuation " << test.fAttenuation);
        Water water;
        water.fAmplitude = test.fAmplitude;
        water.fDepthAttenuation = test.fAttenuation;
        water.iSurfaceColor = 0x3080C000 | test.iFactor;
        water.bFramebufferRefraction = test.bFramebuffer;
        GFXDrawMaterial material;
        material.iFlags |= test.bMaterialFog ? GFXDrawMaterial::kFlagFog : 0u;
        inputs.bHeightFog = inputs.bDistanceFog = inputs.bJointFog = true;
        inputs.aFogParams[0] = 2.0f;
        inputs.aFogParams[1] = 0.5f;
        inputs.aFogParams[2] = 10.0f;
        inputs.iFogColor = 0x336699FF;
        inputs.fFogDensity = 0.02f;
        DrawSurface(water, depth, normalMap, nullptr, nullptr, material);
        // A depth texture blends the water over the scene.
        EXPECT_EQ(Context().GetState(GFXDeviceContext::kBlendEnabled), 1u);
        const auto near = [](const std::array<float, 4>& actual, const std::array<float, 4>& expected)
        {
            for (uint32 i = 0; i < 4; ++i)
                EXPECT_NEAR(actual[i], expected[i], 1e-5f * (1.0f + std::fabs(expected[i]))) << "component " << i;
        };
        near(Uniform("uVPCustom0"), {Ocean().GetCenterX(), 0.0f, Ocean().GetCenterZ(), test.fWaveScale});
        near(Uniform("uVPCustom1"), {0.05f, 0.25f, 0.0f, 0.0f});
        near(Uniform("uVPCustom2"), {-0.25f, 0.5f, 0.0f, 0.0f});
        near(Uniform("uVPCustom3"), {1.5f, -2.0f, 0.0f, 0.0f});
        near(Uniform("uVPCustom4"), {2.0f, 0.5f, -10.0f, 1.0f});
        near(Uniform("uFPCustom0"), {kEye.x, kEye.y, kEye.z, 1.0f});
        near(Uniform("uFPCustom1"), {0.1882353f, 0.5019608f, 0.7529412f, 1.0f - float(test.iFactor) / 255.0f});
        near(Uniform("uFPCustom2"), {2.0f, 0.1f, 20.0f, 1.0f});
        near(Uniform("uFPCustom3"), {0.1f, test.bFramebuffer ? 0.2f : 0.1f, 0.0f, 1.0f});
        // Near 1 and far 100: 1 / n, (n - f) / (n f), 1 / (f - n).
        near(Uniform("uFPCustom4"), {1.0f, -0.99f, 1.0f / 99.0f, test.fInverseAttenuation});
        // The whole target: its centre and half extent in texture space.
        near(Uniform("uFPCustom5"), {0.5f, 0.5f, 0.0f, 0.0f});
        near(Uniform("uFPCustom6"), {0.5f, 0.5f, 1.0f, 1.0f});
        if (test.bFramebuffer)
            near(Uniform("uFPCustom7"), {0.2509804f, 0.3137255f, 0.3764706f, 0.05f * 1.442695f});
        near(Uniform("uFPCustom8"), {0.2f, 0.4f, 0.6f, test.bMaterialFog ? 0.02f * 1.442695f : 0.0f});
        Device().EndScene();
        Device().EndFrame();
    }
}

TEST_P(OceanRendererLiveTest, TheFixedPipelineShowsTheFoamTimesTheVertexColours)
{
    if (!GetParam())
        GTEST_SKIP() << "vertex colours carry the water where there are no programs";
    ASSERT_NO_FATAL_FAILURE(MakeStillWaterBelow(1e-5f));
    Ocean().SetFoamMap(NewFoam());
    ASSERT_TRUE(DrawFrame());
    const std::vector<uint8> pixels = ReadTarget();
    // By hand: 0x40, 0x50, 0x60 times 200, 100, 50 over 255.
    const uint8 expected[3] = {uint8(std::lround(64.0 * 200 / 255)), uint8(std::lround(80.0 * 100 / 255)), uint8(std::lround(96.0 * 50 / 255))};
    ExpectEveryPixel(pixels, expected);
}

TEST_P(OceanRendererLiveTest, TheRenderedWaterMixesItsReflectionAndRefractionMaps)
{
    if (GetParam())
        GTEST_SKIP() << "the maps are read by programs";
    ASSERT_NO_FATAL_FAILURE(MakeStillWaterBelow(0.0f));
    ASSERT_TRUE(DrawFrame());
    // Nothing but the water: the mirrored view is the reflector's clear colour, the surface colour
    // (white), and the view through it the underwater fog colour. Seen from straight above the
    // fresnel weight is its bias, 0.1, whatever the normal map's small tilts.
    const std::vector<uint8> pixels = ReadTarget();
    const uint8 expected[3] = {uint8(std::lround(0.9 * 0x40 + 0.1 * 255)), uint8(std::lround(0.9 * 0x50 + 0.1 * 255)),
                               uint8(std::lround(0.9 * 0x60 + 0.1 * 255))};
    ExpectEveryPixel(pixels, expected);
}

TEST_P(OceanRendererLiveTest, TheWaterTakesTheSceneFogOnlyWhenItsFlagSaysSo)
{
    // The plain water program reads no fog: the linker drops its fog inputs, so only the fixed
    // pipeline shows the switches.
    if (!GetParam())
        GTEST_SKIP() << "the water program draws without fog";
    ASSERT_NO_FATAL_FAILURE(MakeStillWaterBelow(1e-5f));
    Ocean().SetFoamMap(NewFoam());
    pScene->SetFogDensity(0.2f);
    pScene->SetFogColor(0xFF0000FF);
    pScene->SetHeightFogLevel(2.0f);
    pScene->SetHeightFogDensityFactor(0.5f);
    pScene->SetDistanceFogStart(10.0f);
    // Scene fog flags: 0x1 distance fog, 0x2 height fog, 0x4 with both, fog only where both reach.
    const struct
    {
        uint8 iSceneFlags;
        bool bOceanFog;
    } cases[] = {{0x1, true}, {0x1, false}, {0x0, true}, {0x3, false}, {0x7, true}, {0x2, true}};
    for (const auto& test : cases)
    {
        SCOPED_TRACE(testing::Message() << "scene fog flags " << int(test.iSceneFlags) << " ocean fog " << test.bOceanFog);
        pScene->SetFogFlags(test.iSceneFlags);
        Ocean().GetSettings().iFlags = test.bOceanFog ? SceneOceanManager::kFlagFog : 0;
        ASSERT_TRUE(DrawFrame());
        // Distance fog alone, and none where the view asks for height fog. Straight down, every
        // pixel lies 3 units deep.
        const bool fogged = test.bOceanFog && (test.iSceneFlags & 0x1) && !(test.iSceneFlags & 0x2);
        const double f = fogged ? std::exp(-0.2 * 3.0) : 1.0;
        const double water[3] = {64.0 * 200 / 255, 80.0 * 100 / 255, 96.0 * 50 / 255}, fog[3] = {255.0, 0.0, 0.0};
        uint8 expected[3];
        for (uint32 c = 0; c < 3; ++c)
            expected[c] = uint8(std::lround(f * water[c] + (1.0 - f) * fog[c]));
        ExpectEveryPixel(ReadTarget(), expected);
    }
}

TEST_P(OceanRendererLiveTest, AViewDrawsTheWaterOnceAndStampsIt)
{
    ASSERT_NO_FATAL_FAILURE(MakeStillWaterBelow(Ocean().GetSettings().fWavesAmplitude));
    // A clock of the test's own: the ocean's stamp shows whether the view drew it.
    static uint64 now = 1000000;
    Timer::SetClock([] { return now; });
    Timer timer;
    timer.Reset();
    CoreServices::SetFrameTimer(&timer);
    GFXMeshInstance* instance = Ocean().GetMeshInstance();
    now += 500000;
    timer.Update();
    EXPECT_FLOAT_EQ(instance->GetElapsedTime(), 0.5f);
    const uint32 before = Device().GetFrameStatistics().iDrawCalls;
    EXPECT_TRUE(DrawFrame());
    // The reflection pass drew the reflector's views first; the water is in none of them.
    const Array<Object*>& reflectors = pRenderer->GetReflectionPass().GetReflectors();
    ASSERT_EQ(reflectors.GetCount(), 1u);
    EXPECT_EQ(reflectors[0], Ocean().GetReflector());
    EXPECT_EQ(Device().GetFrameStatistics().iDrawCalls - before, 1u);
    EXPECT_EQ(instance->GetElapsedTime(), 0.0f);
    CoreServices::SetFrameTimer(nullptr);
    Timer::SetClock(nullptr);
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, OceanRendererLiveTest, ::testing::Values(true, false), Testing::BackEndName);
}
}
