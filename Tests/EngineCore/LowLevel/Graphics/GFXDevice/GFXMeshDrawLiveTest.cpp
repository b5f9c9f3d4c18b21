/*
 * Draws a lit, textured grid through GFXDevice on a live GL context and compares the pixels with a
 * reference drawn by plain GL calls from the same Scene values. A test adjusts the scene or
 * material, draws with DrawWithDevice, reads the target, and then lets a reference function clear
 * and redraw that same target. The reference is fixed-pipeline GL on one back end and a small
 * handwritten program on the other. Frame-reading and mirrored draws are compared with pictures
 * derived from a frame or with plain white.
 */
#include "EngineCore/LowLevel/Foundation/Quaternion.h"
#include "EngineCore/LowLevel/Graphics/GFXBufferObjectHost.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDrawMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXLight.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "Tests/Support/LeakCheckPause.h"
#include "Tests/Support/LiveDeviceTest.h"
#include "Tests/Support/LiveGLProgram.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/PictureComparison.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

// Its own namespace: the suite is compiled as one unit with the other live tests.
namespace Quorin::EngineCore::MeshDrawLive
{
namespace
{
using Testing::LeakCheckPause;

// Width and height of the square target; it is also the fixture's template argument, so the device
// and the read-back buffers agree on it.
constexpr uint16 kSize = 64;
// A grid of kCells x kCells quads over -1..1 in x and y, facing +z.
constexpr uint32 kCells = 8;
// Nine vertices a side make 81, and 64 cells of two triangles make 384 indices, well within 16-bit
// indices.
constexpr uint32 kVertices = (kCells + 1) * (kCells + 1);
constexpr uint32 kIndices = kCells * kCells * 6;

// Eight floats, 32 bytes. The struct is copied raw into the device's vertex buffer and its size is
// the stride of both references, so a changed field has to be followed in all three places.
struct Vertex
{
    float aPosition[3];
    float aNormal[3];
    float aTexCoord[2];
};

// Vertices run row by row, so vertex (i, j) has index j * 9 + i, which MakeGridIndices relies on.
// The references use this mesh as well, so lighting computed per vertex is interpolated over the
// same triangles.
std::vector<Vertex> MakeGrid()
{
    std::vector<Vertex> vertices;
    for (uint32 j = 0; j <= kCells; ++j)
        for (uint32 i = 0; i <= kCells; ++i)
        {
            const float u = float(i) / kCells, v = float(j) / kCells;
            vertices.push_back({{2.0f * u - 1.0f, 2.0f * v - 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {u, v}});
        }
    return vertices;
}

std::vector<uint16> MakeGridIndices()
{
    std::vector<uint16> indices;
    for (uint32 j = 0; j < kCells; ++j)
        for (uint32 i = 0; i < kCells; ++i)
        {
            // For the first cell a, b, c, d are 0, 1, 9, 10, giving triangles 0-1-10 and 0-10-9.
            // Both run counter-clockwise seen from +z, the side the normals face.
            const uint16 a = uint16(j * (kCells + 1) + i), b = uint16(a + 1), c = uint16(a + kCells + 1), d = uint16(c + 1);
            indices.insert(indices.end(), {a, b, d, a, d, c});
        }
    return indices;
}

// Colours are packed as RGBA with red on top: shift 24 is red, 16 green, 8 blue and 0 alpha. The
// red of 0x60503CFF is 96, or about 0.376.
float Byte(uint32 color, uint32 shift) { return float((color >> shift) & 0xFF) / 255.0f; }

// The scene both pictures are drawn from.
struct Scene
{
    Matrix44 mProjection;
    Matrix44 mView;
    Matrix44 mModel;
    // The vector is the direction the light travels in; both references negate it to get the
    // direction towards the light.
    GFXLight oDirectional = {GFXLight::kKindDirectional, 0, {0.3f, -0.4f, -1.0f}, 0.0f, 0x60503CFF};
    // The float after the position is the inverse of the range: 0.4 means the light reaches 2.5
    // units. The position is in world space, a little in front of the grid.
    GFXLight oPoint = {1, 0, {0.4f, 0.5f, -2.2f}, 0.4f, 0x3C5A78FF};
    bool bDirectional = true;
    uint32 iEmissive = 0x281E14FF;
    uint32 iDiffuse = 0xE6F0FFFF;
    // Black: no highlights.
    uint32 iSpecular = 0x000000FF;
    uint8 iShininess = 0;
    // The projector: its view looks down -z from in front of the grid.
    Matrix44 mProjectorView;
    Matrix44 mProjectorProjection;
    // The reference program has no falloff term, so a visible projector needs the grid between
    // these two distances. The grid's centre lies 3.2 + 0.5 = 3.7 units deep in the projector's
    // view.
    float fProjectorNear = 0.5f;
    float fProjectorFar = 6.0f;
    uint32 iProjectorColor = 0x9080F0C0;

    Scene()
    {
        // The half width is 0.5 at distance 1, so 1.6 at the grid's distance of 3.2 and 0.75 at
        // the 1.5 some tests move it to. The grid reaches 1 to each side, so it leaves a margin at
        // the first distance and overfills the view at the second.
        mProjection.CreateFrustumProjection(-0.5f, 0.5f, -0.5f, 0.5f, 1.0f, 10.0f);
        // Elements 12 to 14 hold the translation, the column-major layout that the GL calls below
        // take directly.
        mView.m[12] = 0.1f;
        mView.m[13] = -0.05f;
        Quaternion turn;
        turn.SetEuler(0.0f, 0.35f, 0.0f);
        mModel.CreateTranslationRotation(Vector3(0.0f, 0.0f, -3.2f), turn);
        mProjectorView.m[12] = -0.2f;
        mProjectorView.m[13] = -0.1f;
        mProjectorView.m[14] = -0.5f;
        // The slope of 0.25 and the distances 1 and 8 are repeated in GetProjectorBox(); change
        // them together.
        mProjectorProjection.CreateFrustumProjection(-0.25f, 0.25f, -0.25f, 0.25f, 1.0f, 8.0f);
    }
    // World-space box around the projector's frustum, as six float words.
    void GetProjectorBox(uint32 (&block)[6]) const
    {
        // The inverse view takes the eight frustum corners from the projector's space to the
        // world, and the box grows to hold each. It starts inverted, at 1e9 and -1e9, so the first
        // corner replaces both ends.
        Matrix44 inverse;
        inverse.Invert(mProjectorView);
        float box[6] = {1e9f, 1e9f, 1e9f, -1e9f, -1e9f, -1e9f};
        for (const float depth : {1.0f, 8.0f})
            for (const float sx : {-1.0f, 1.0f})
                for (const float sy : {-1.0f, 1.0f})
                {
                    // At depth 8 the half width is 0.25 * 8 = 2. With the projector at x = 0.2 the
                    // box therefore spans -1.8 to 2.2 in x.
                    const Vector3 corner = inverse.TransformPoint(Vector3(sx * 0.25f * depth, sy * 0.25f * depth, -depth));
                    const float values[3] = {corner.x, corner.y, corner.z};
                    for (uint32 axis = 0; axis < 3; ++axis)
                    {
                        box[axis] = values[axis] < box[axis] ? values[axis] : box[axis];
                        box[3 + axis] = values[axis] > box[3 + axis] ? values[axis] : box[3 + axis];
                    }
                }
        // Minimum x, y, z come first, then the maximum. bit_cast keeps the float's bit pattern; a
        // normal conversion to uint32 would turn -1.8 into something meaningless.
        for (uint32 i = 0; i < 6; ++i)
            block[i] = std::bit_cast<uint32>(box[i]);
    }
};

// Reference pictures of the OpenGL ES 2.0 back end: written here from the scene's values, the
// device's programs not involved.
constexpr const char* kReferenceVertex = R"(
attribute vec4 aPosition;
attribute vec3 aNormal;
attribute vec2 aTexCoord0;
uniform mat4 uModelView;
uniform mat4 uModelViewProjection;
uniform mat4 uProjectorClip;
uniform vec3 uToLight;
uniform vec3 uDirectionalColor;
uniform vec4 uPointPosition;
uniform vec3 uPointColor;
uniform vec3 uEmissive;
uniform vec4 uSpecular;
uniform float uPerPixel;
varying vec2 vTexCoord;
varying vec4 vColor;
varying vec4 vProjected;
varying vec3 vNormal;
varying vec3 vEye;
void main()
{
    gl_Position = uModelViewProjection * aPosition;
    vec3 eye = (uModelView * aPosition).xyz;
    vec3 n = normalize(mat3(uModelView) * aNormal);
    vec3 L = uPointPosition.xyz - eye;
    float d = min(length(L) * uPointPosition.w, 1.0);
    vec3 lit = uDirectionalColor * max(dot(n, uToLight), 0.0) + uPointColor * max(dot(n, normalize(L)) * (1.0 - d * d), 0.0);
    vec3 shine = uSpecular.rgb * pow(max(dot(n, normalize(normalize(L) - normalize(eye))), 0.0), uSpecular.w) * (1.0 - d * d);
    vColor = vec4(uEmissive + (lit + shine) * (1.0 - uPerPixel), 1.0);
    vec4 c = uProjectorClip * aPosition;
    vProjected = vec4(0.5 * (c.x + c.w), 0.5 * (c.y + c.w), 0.0, c.w);
    vTexCoord = aTexCoord0;
    vNormal = n;
    vEye = eye;
}
)";
// Two uniforms choose the path. uProjector draws the projected slide and returns early; uPerPixel
// moves the lighting here, while the vertex program then passes on the emissive colour alone. The
// per-pixel path has no highlight, so it matches a device picture while the specular colour is
// black. The factor 2.0 doubles texture times light, like the RGB scale of the fixed-pipeline
// reference.
constexpr const char* kReferenceFragment = R"(
precision highp float;
uniform sampler2D uTexture;
uniform float uProjector;
uniform float uPerPixel;
uniform vec3 uToLight;
uniform vec3 uDirectionalColor;
uniform vec4 uPointPosition;
uniform vec3 uPointColor;
uniform vec4 uProjectorColor;
varying vec2 vTexCoord;
varying vec4 vColor;
varying vec4 vProjected;
varying vec3 vNormal;
varying vec3 vEye;
void main()
{
    if (uProjector > 0.5)
    {
        vec4 t = texture2DProj(uTexture, vProjected);
        gl_FragColor = vec4(uProjectorColor.rgb * t.rgb * 2.0, t.a * uProjectorColor.a);
        return;
    }
    vec4 t = texture2D(uTexture, vTexCoord);
    vec3 K = vColor.rgb;
    if (uPerPixel > 0.5)
    {
        vec3 n = normalize(vNormal);
        vec3 L = uPointPosition.xyz - vEye;
        float d = min(length(L) * uPointPosition.w, 1.0);
        K = min(K + uDirectionalColor * max(dot(n, uToLight), 0.0) + uPointColor * max(dot(n, normalize(L)) * (1.0 - d * d), 0.0), 1.0);
    }
    gl_FragColor = vec4(t.rgb * K * 2.0, t.a);
}
)";

// Every test runs against a device opened in SetUp and closed in TearDown. The buffers, textures
// and reference program live in that device's context, so TearDown gives them back before closing
// it.
class GFXMeshDrawLiveTest : public Testing::LiveDeviceTest<kSize>
{
protected:
    void SetUp() override
    {
        OpenDevice();
        // A failed ASSERT inside OpenDevice() returns from that function alone, so without this
        // check the set-up would go on with no device.
        if (HasFatalFailure())
            return;

        const GFXBufferObjectHost host = oDevice.GetBufferObjectHost();
        const std::vector<Vertex> vertices = MakeGrid();
        const std::vector<uint16> indices = MakeGridIndices();
        ASSERT_TRUE(GFXVertexBuffer::Create(1, GFXBufferData::kDynamicStatic, 0, kVertices, pVertices, &host));
        ASSERT_TRUE(GFXIndexBuffer::Create(2, GFXBufferData::kDynamicStatic, 0, kIndices, pIndices, &host));
        ASSERT_TRUE(pVertices->Lock(GFXBufferData::kLockWrite, 0, 0, GFXBufferData::kUploadRestart));
        // Copies 81 * 32 = 2592 bytes. The locked pointer is used between Lock and Unlock and
        // nowhere else.
        std::memcpy(pVertices->GetLockedPointer(), vertices.data(), vertices.size() * sizeof(Vertex));
        pVertices->Unlock();
        ASSERT_TRUE(pIndices->Lock(GFXBufferData::kLockWrite, 0, 0, GFXBufferData::kUploadRestart));
        std::memcpy(pIndices->GetLockedPointer(), indices.data(), indices.size() * sizeof(uint16));
        pIndices->Unlock();

        // The mesh's texture: a smooth RGB ramp. The projector's: RGBA, clear on its border.
        uint8 ramp[8 * 8 * 3];
        uint8 slide[8 * 8 * 4];
        for (uint32 y = 0; y < 8; ++y)
            for (uint32 x = 0; x < 8; ++x)
            {
                uint8* texel = ramp + 3 * (8 * y + x);
                // The ramps stay within a byte: red ends at 60 + 140 = 200, green at 200 - 105 =
                // 95, and blue at 90 + 140 = 230.
                texel[0] = uint8(60 + 20 * x);
                texel[1] = uint8(200 - 15 * y);
                texel[2] = uint8(90 + 10 * (x + y));
                uint8* projected = slide + 4 * (8 * y + x);
                // Texture coordinates are clamped to the edge, so whatever lies outside the slide
                // samples its border. Alpha 0 there makes the blend leave those parts of the mesh
                // unchanged.
                const bool border = x == 0 || y == 0 || x == 7 || y == 7;
                projected[0] = uint8(250 - 25 * x);
                projected[1] = uint8(40 + 25 * y);
                projected[2] = 160;
                projected[3] = border ? 0 : uint8(120 + 15 * x);
            }
        ASSERT_TRUE(oDevice.CreateTextureObject(
            oMeshTexture.iName,
            {.iFormat = 1, .iWidth = 8, .iHeight = 8, .iLevelCount = 1, .pData = ramp, .iDataSize = sizeof ramp, .iSourceFormat = 1}));
        ASSERT_TRUE(oDevice.CreateTextureObject(
            oProjectorTexture.iName,
            {.iFormat = 3, .iWidth = 8, .iHeight = 8, .iLevelCount = 1, .pData = slide, .iDataSize = sizeof slide, .iSourceFormat = 3}));
        // The record is rebuilt around the name that CreateTextureObject stored in it. The braced
        // value, old iName included, is evaluated before the assignment overwrites the member.
        oMeshTexture = {GFXTextureObject::kKindTexture, 1, 1, 0, 8, 8, oMeshTexture.iName};
        oProjectorTexture = {GFXTextureObject::kKindTexture, 3, 1, 0, 8, 8, oProjectorTexture.iName};

        // Both references have the look of these settings written into them: texture times light
        // doubled, linear filtering and clamped edges. A change of combine mode, filtering or
        // addressing here needs the same change there.
        oMaterial.iFlags = GFXDrawMaterial::kFlagMap0 | GFXDrawMaterial::kFlagDepthWrite;
        oMaterial.iCombineMode = 1;
        oMaterial.iFiltering = 4;
        oMaterial.iAddressing = 1;
        // Emissive and diffuse are copied once, here, while DrawWithDevice copies specular and
        // shininess before each draw. A test that changes the first two in oScene must set them in
        // oMaterial as well.
        oMaterial.iEmissive = oScene.iEmissive;
        oMaterial.iDiffuse = oScene.iDiffuse;
        oMaterial.aMaps[0] = &oMeshTexture;
    }

    // GoogleTest calls this even when SetUp stopped at a failed assertion, hence the checks on the
    // buffers and the program. The GL deletions need the context, so CloseDevice() comes last.
    void TearDown() override
    {
        if (pVertices)
            pVertices->Release();
        if (pIndices)
            pIndices->Release();
        if (oProgram.iProgram)
        {
            GL().pfnDeleteProgram(oProgram.iProgram);
            oProgram.iProgram = 0;
        }
        oDevice.DestroyTextureObject(oMeshTexture.iName);
        oDevice.DestroyTextureObject(oProjectorTexture.iName);
        CloseDevice();
    }


    // The grid's matrices and buffers as the next draw's inputs, its depth tested and written or not.
    void LoadGrid(bool depth)
    {
        GFXDevice::InputDatas& inputs = oDevice.EditInputDatas();
        inputs.mProjection = oScene.mProjection;
        oDevice.SetViewMatrix(oScene.mView, nullptr);
        oDevice.SetModelMatrix(oScene.mModel, nullptr);
        oDevice.SetVertexBuffer(0, pVertices);
        oDevice.SetIndexBuffer(pIndices);
        oDevice.SetPrimitiveKind(GFXDevice::kPrimitiveTriangles);
        oDevice.SetDepthState(depth, depth);
    }

    // The grid drawn in `material` with what else is loaded, its inputs then released.
    void DrawGrid(const GFXDrawMaterial& material)
    {
        GFXDevice::InputDatas& inputs = oDevice.EditInputDatas();
        inputs.pMaterial = &material;
        EXPECT_TRUE(oDevice.DrawPrimitives({}));
        // The inputs are per draw: the material pointer may refer to a local of the caller, and
        // bProjectors would make the next draw look for projectors, so both are reset too.
        oDevice.ReleaseInputResources();
        inputs.pMaterial = nullptr;
        inputs.bProjectors = false;
    }

    void DrawWithDevice(bool projector)
    {
        // Opaque black, the same background the references clear to; pixels the mesh misses must
        // agree as well.
        oDevice.Clear({.bColor = true, .bDepth = true, .bRefreshViewport = true, .iColor = 0x000000FF});
        LoadGrid(true);
        oMaterial.iSpecular = oScene.iSpecular;
        oMaterial.iShininess = oScene.iShininess;
        if (oScene.bDirectional)
            oDevice.AddLight(&oScene.oDirectional);
        oDevice.AddLight(&oScene.oPoint);
        if (projector)
        {
            GFXProjector record = {.mMatrix = oScene.mProjectorView,
                                   .mProjection = oScene.mProjectorProjection,
                                   .fMinClipDistance = oScene.fProjectorNear,
                                   .fMaxClipDistance = oScene.fProjectorFar,
                                   .iColor = oScene.iProjectorColor,
                                   .iMapKind = 1,
                                   .pTexture = &oProjectorTexture};
            oScene.GetProjectorBox(record.aBlock);
            oDevice.AddProjector(record);
            // DrawGrid() switches this off again after drawing, so it has to be set for each draw
            // that wants a projector.
            oDevice.EditInputDatas().bProjectors = true;
        }
        DrawGrid(oMaterial);
    }

    // The grid again, over what is drawn, in a material that shows the frame drawn so far projected
    // from the screen; unlit, its half-scale grey leaves the frame's colours.
    void DrawFrameReader()
    {
        GFXDrawMaterial reader;
        reader.iFlags = GFXDrawMaterial::kFlagMap0Modifier;
        reader.iFlags2 = GFXDrawMaterial::kFlags2OffscreenColor | GFXDrawMaterial::kFlags2DepthTest;
        // 0x80 is 128 / 255, about 0.502, and the combine step doubles it to 1.004. A frame value
        // of 200 thus comes back as about 200.8, inside the tolerance of the comparison.
        reader.iEmissive = 0x808080FF;
        reader.iFiltering = 4;
        reader.aModifiers[0].iMode = GFXTexCoordModifier::kModeScreen;
        // The second grid lies at exactly the depth of the first, so with the depth test off the
        // result does not hang on how equal depths compare.
        LoadGrid(false);
        DrawGrid(reader);
    }

    std::vector<uint8> ReadTarget() const
    {
        // Four bytes a pixel, 16384 in all. The buffer starts zeroed, so its contents are defined
        // even if the read below fails.
        std::vector<uint8> pixels(kSize * kSize * 4);
        uint16 width = kSize, height = kSize;
        EXPECT_TRUE(oDevice.ReadPixels(0, 0, width, height, pixels.data()));
        return pixels;
    }

    // Per channel within 3 levels; the first few differences are reported.
    static void ExpectSamePicture(const std::vector<uint8>& actual, const std::vector<uint8>& expected)
    {
        Testing::ExpectSamePixels(actual, expected, kSize);
        uint32 covered = 0;
        // Starts at byte 1, the green channel, and steps a whole pixel. Without this count two
        // black pictures would pass as equal. The bar is 1024 of 4096 pixels, and the tilted grid
        // at its default place covers somewhat over a third.
        for (size_t i = 1; i < expected.size(); i += 4)
            covered += expected[i] > 0 ? 1 : 0;
        // The mesh covers a good part of the picture.
        EXPECT_GT(covered, uint32(kSize * kSize / 4));
    }

    // The fixed pipeline's picture: GL lights and a combiner that doubles primary x texture.
    void DrawReferenceGLES1()
    {
        const GFXGLFunctions& gl = GL();
        // The device has left its own state behind, so whatever could alter this picture is set or
        // switched off here before drawing.
        gl.pfnBindFramebuffer(GL_FRAMEBUFFER_OES, 0);
        gl.pfnViewport(0, 0, kSize, kSize);
        gl.pfnDisable(GL_SCISSOR_TEST);
        gl.pfnClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl.pfnClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.pfnDisable(GL_DEPTH_TEST);
        gl.pfnDisable(GL_BLEND);
        gl.pfnDisable(GL_CULL_FACE);
        gl.pfnDisable(GL_FOG);
        gl.pfnDisable(GL_ALPHA_TEST);
        gl.pfnMatrixMode(GL_PROJECTION);
        gl.pfnLoadMatrixf(oScene.mProjection.m);
        gl.pfnMatrixMode(GL_MODELVIEW);
        // The modelview matrix holds the view alone at first, because GL transforms a light's
        // position by the matrix current at the time of the call. The model matrix is multiplied
        // in after the lights are placed.
        gl.pfnLoadMatrixf(oScene.mView.m);
        gl.pfnEnable(GL_LIGHTING);
        const GLfloat zero[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        // GL's default scene ambient is 0.2 grey, which would brighten the whole mesh if it were
        // left.
        gl.pfnLightModelfv(GL_LIGHT_MODEL_AMBIENT, zero);
        const auto colour = [](uint32 color, float (&out)[4])
        {
            for (uint32 i = 0; i < 3; ++i)
                out[i] = Byte(color, 24 - 8 * i);
            out[3] = 1.0f;
        };
        // World-space places under the view matrix alone.
        const GFXLight& dir = oScene.oDirectional;
        const GFXLight& point = oScene.oPoint;
        // The fourth component 0 tells GL that this is a direction; the point light's 1 makes it a
        // place.
        const GLfloat toLight[4] = {-dir.aVector[0], -dir.aVector[1], -dir.aVector[2], 0.0f};
        const GLfloat place[4] = {point.aVector[0], point.aVector[1], point.aVector[2], 1.0f};
        float dirColor[4], pointColor[4], emissive[4], diffuse[4];
        colour(dir.iColor, dirColor);
        colour(point.iColor, pointColor);
        colour(oScene.iEmissive, emissive);
        colour(oScene.iDiffuse, diffuse);
        // Both lights are switched on whatever oScene.bDirectional says; the one test that clears
        // it is skipped on this back end.
        for (const auto& [light, position, color] : {std::tuple{GL_LIGHT0, toLight, dirColor}, std::tuple{GL_LIGHT1, place, pointColor}})
        {
            gl.pfnEnable(light);
            gl.pfnLightfv(light, GL_AMBIENT, zero);
            gl.pfnLightfv(light, GL_SPECULAR, zero);
            gl.pfnLightfv(light, GL_DIFFUSE, color);
            gl.pfnLightfv(light, GL_POSITION, position);
        }
        // GL divides by 1 + r * d + r * d * d, with r the inverse range. At distance 1 and r = 0.4
        // that gives 1 / 1.8, about 0.56, where the program reference has 1 - 0.16 = 0.84. The two
        // back ends fade lights differently, so each needs its own reference.
        gl.pfnLightf(GL_LIGHT1, GL_CONSTANT_ATTENUATION, 1.0f);
        gl.pfnLightf(GL_LIGHT1, GL_LINEAR_ATTENUATION, point.fInverseRange);
        gl.pfnLightf(GL_LIGHT1, GL_QUADRATIC_ATTENUATION, point.fInverseRange);
        for (GLenum light = GL_LIGHT2; light <= GL_LIGHT7; ++light)
            gl.pfnDisable(light);
        const GLfloat black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        gl.pfnMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emissive);
        gl.pfnMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, black);
        gl.pfnMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
        gl.pfnMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
        gl.pfnMultMatrixf(oScene.mModel.m);

        gl.pfnActiveTexture(GL_TEXTURE0);
        gl.pfnEnable(GL_TEXTURE_2D);
        gl.pfnBindTexture(GL_TEXTURE_2D, oMeshTexture.iName);
        gl.pfnTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.pfnTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.pfnTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.pfnTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl.pfnTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        gl.pfnTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
        gl.pfnTexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB, GL_PRIMARY_COLOR);
        gl.pfnTexEnvi(GL_TEXTURE_ENV, GL_SRC1_RGB, GL_TEXTURE);
        // Doubles light times texture: 0.4 * 0.8 becomes 0.64, and results above 1 are clamped.
        gl.pfnTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 2.0f);
        gl.pfnTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
        // Alpha is the constant's 1.0 times the texture's, so the light's alpha has no part in it.
        gl.pfnTexEnvi(GL_TEXTURE_ENV, GL_SRC0_ALPHA, GL_CONSTANT);
        gl.pfnTexEnvi(GL_TEXTURE_ENV, GL_SRC1_ALPHA, GL_TEXTURE);
        const GLfloat constant[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        gl.pfnTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, constant);

        const std::vector<Vertex> vertices = MakeGrid();
        const std::vector<uint16> indices = MakeGridIndices();
        // With a buffer bound, GL would read the pointers below as offsets into it. Binding 0
        // makes them client memory, which the two vectors must keep alive until the draw call.
        gl.pfnBindBuffer(GL_ARRAY_BUFFER, 0);
        gl.pfnBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        gl.pfnEnableClientState(GL_VERTEX_ARRAY);
        gl.pfnEnableClientState(GL_NORMAL_ARRAY);
        gl.pfnClientActiveTexture(GL_TEXTURE0);
        gl.pfnEnableClientState(GL_TEXTURE_COORD_ARRAY);
        gl.pfnVertexPointer(3, GL_FLOAT, sizeof(Vertex), vertices[0].aPosition);
        gl.pfnNormalPointer(GL_FLOAT, sizeof(Vertex), vertices[0].aNormal);
        gl.pfnTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), vertices[0].aTexCoord);
        gl.pfnDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_SHORT, indices.data());
        // Left enabled, these arrays would still point into the local vectors once they are gone.
        gl.pfnDisableClientState(GL_VERTEX_ARRAY);
        gl.pfnDisableClientState(GL_NORMAL_ARRAY);
        gl.pfnDisableClientState(GL_TEXTURE_COORD_ARRAY);
        gl.pfnFinish();
    }

    // The program back end's picture: the base pass (its lights per vertex, or per pixel in two
    // passes, the second adding the point light), then the projector blended over it.
    void DrawReferenceGLES2(bool projector, bool perPixel)
    {
        const GFXGLFunctions& gl = GL();
        if (!oProgram.iProgram)
        {
            // Linked at the first call and kept for later ones in the same test. The attribute
            // places 0, 1 and 5 must match those in DrawReferenceMesh().
            ASSERT_TRUE(oProgram.LinkSources(kReferenceVertex, kReferenceFragment, {{0, "aPosition"}, {1, "aNormal"}, {5, "aTexCoord0"}}));
        }
        const GLuint program = oProgram.iProgram;
        gl.pfnBindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.pfnViewport(0, 0, kSize, kSize);
        gl.pfnDisable(GL_SCISSOR_TEST);
        gl.pfnDisable(GL_DEPTH_TEST);
        gl.pfnDisable(GL_CULL_FACE);
        gl.pfnDisable(GL_POLYGON_OFFSET_FILL);
        // The colour mask also governs glClear, so it is opened before the clear.
        gl.pfnColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.pfnClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl.pfnClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // glUniform calls act on the program in use, so this comes before the first of them.
        gl.pfnUseProgram(program);
        const auto at = [&](const char* name) { return gl.pfnGetUniformLocation(program, name); };
        Matrix44 modelView, modelViewProjection, toProjector, projectorClip;
        // The right-hand matrix applies first: model, then view, then projection. The projector's
        // chain starts from the same model matrix but goes through its own view and projection.
        modelView.Multiply(oScene.mView, oScene.mModel);
        modelViewProjection.Multiply(oScene.mProjection, modelView);
        toProjector.Multiply(oScene.mProjectorView, oScene.mModel);
        projectorClip.Multiply(oScene.mProjectorProjection, toProjector);
        gl.pfnUniformMatrix4fv(at("uModelView"), 1, GL_FALSE, modelView.m);
        gl.pfnUniformMatrix4fv(at("uModelViewProjection"), 1, GL_FALSE, modelViewProjection.m);
        gl.pfnUniformMatrix4fv(at("uProjectorClip"), 1, GL_FALSE, projectorClip.m);
        const GFXLight& dir = oScene.oDirectional;
        const GFXLight& point = oScene.oPoint;
        // A direction takes the view's rotation and not its translation, while the point light's
        // place takes both: (0.4, 0.5, -2.2) becomes (0.5, 0.45, -2.2). The shader computes in eye
        // space, so both must be moved there.
        const Vector3 toLight = -oScene.mView.TransformVector(Vector3(dir.aVector[0], dir.aVector[1], dir.aVector[2])).GetNormalized();
        const Vector3 place = oScene.mView.TransformPoint(Vector3(point.aVector[0], point.aVector[1], point.aVector[2]));
        // Light times diffuse is multiplied here, so the shader needs no diffuse uniform. Red, for
        // the directional light, is 0.376 * 0.902, about 0.34.
        const auto lit = [&](uint32 light, uint32 shift) { return Byte(light, shift) * Byte(oScene.iDiffuse, shift); };
        const auto setLights = [&](bool directional, bool pointLight)
        {
            gl.pfnUniform3f(at("uToLight"), toLight.x, toLight.y, toLight.z);
            // A light is switched off by a black colour; its place or direction is set regardless.
            directional = directional && oScene.bDirectional;
            gl.pfnUniform3f(at("uDirectionalColor"), directional ? lit(dir.iColor, 24) : 0.0f, directional ? lit(dir.iColor, 16) : 0.0f,
                            directional ? lit(dir.iColor, 8) : 0.0f);
            gl.pfnUniform4f(at("uPointPosition"), place.x, place.y, place.z, point.fInverseRange);
            gl.pfnUniform3f(at("uPointColor"), pointLight ? lit(point.iColor, 24) : 0.0f, pointLight ? lit(point.iColor, 16) : 0.0f,
                            pointLight ? lit(point.iColor, 8) : 0.0f);
        };
        gl.pfnUniform1i(at("uTexture"), 0);
        gl.pfnUniform1f(at("uPerPixel"), perPixel ? 1.0f : 0.0f);
        gl.pfnUniform1f(at("uProjector"), 0.0f);
        gl.pfnUniform3f(at("uEmissive"), Byte(oScene.iEmissive, 24), Byte(oScene.iEmissive, 16), Byte(oScene.iEmissive, 8));
        // The device's exponent: 128 x the shininess byte / 255, whole, at least 1.
        const float exponent = std::max(1.0f, float(int(128.0f * float(oScene.iShininess) / 255.0f)));
        gl.pfnUniform4f(at("uSpecular"), Byte(oScene.iSpecular, 24), Byte(oScene.iSpecular, 16), Byte(oScene.iSpecular, 8), exponent);
        // In per-pixel mode the first pass carries the emissive colour and the directional light,
        // and leaves the point light to the second.
        setLights(true, !perPixel);
        BindTexture(oMeshTexture.iName, GL_LINEAR);
        gl.pfnDisable(GL_BLEND);
        DrawReferenceMesh();
        if (perPixel)
        {
            // The second pass adds the point light alone, without emissive.
            gl.pfnEnable(GL_BLEND);
            // The mesh texture has no alpha channel and samples as alpha 1, so this is a plain
            // addition. The emissive colour is zeroed below because the first pass has already put
            // it in the picture.
            gl.pfnBlendFunc(GL_SRC_ALPHA, GL_ONE);
            gl.pfnUniform3f(at("uEmissive"), 0.0f, 0.0f, 0.0f);
            setLights(false, true);
            DrawReferenceMesh();
        }
        if (projector)
        {
            gl.pfnEnable(GL_BLEND);
            // The source alpha is the slide's times the projector colour's: the slide's strongest,
            // 210, with 0xC0 gives 0.82 * 0.75, about 0.62, of the slide over the lit mesh.
            gl.pfnBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            gl.pfnUniform1f(at("uProjector"), 1.0f);
            const uint32 color = oScene.iProjectorColor;
            gl.pfnUniform4f(at("uProjectorColor"), Byte(color, 24), Byte(color, 16), Byte(color, 8), Byte(color, 0));
            BindTexture(oProjectorTexture.iName, GL_LINEAR);
            DrawReferenceMesh();
        }
        gl.pfnDisable(GL_BLEND);
        gl.pfnUseProgram(0);
        gl.pfnFinish();
    }

    // The back end's plain GL picture, read back.
    std::vector<uint8> ReadReference(bool projector, bool perPixel)
    {
        // The fixed-pipeline picture ignores both arguments; it has no projector and lights per
        // vertex.
        if (IsGLES1())
            DrawReferenceGLES1();
        else
            DrawReferenceGLES2(projector, perPixel);
        return ReadTarget();
    }

    static void BindTexture(GLuint name, GLint filter)
    {
        const GFXGLFunctions& gl = GL();
        gl.pfnActiveTexture(GL_TEXTURE0);
        gl.pfnBindTexture(GL_TEXTURE_2D, name);
        // Filter and wrap belong to the texture object, not the unit, so they stay on the object
        // the device shares. The filter passed must not need mipmaps, as the textures have a
        // single level.
        gl.pfnTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        gl.pfnTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        gl.pfnTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.pfnTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }

    static void DrawReferenceMesh()
    {
        const GFXGLFunctions& gl = GL();
        const std::vector<Vertex> vertices = MakeGrid();
        const std::vector<uint16> indices = MakeGridIndices();
        gl.pfnBindBuffer(GL_ARRAY_BUFFER, 0);
        gl.pfnBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        // The pointers lead into the local vector, which lives until glDrawElements has returned.
        // The places 0, 1 and 5 are those bound when the program was linked.
        for (const auto& [location, size, pointer] : {std::tuple{0u, 3, vertices[0].aPosition}, std::tuple{1u, 3, vertices[0].aNormal},
                                                      std::tuple{5u, 2, vertices[0].aTexCoord}})
        {
            gl.pfnEnableVertexAttribArray(location);
            gl.pfnVertexAttribPointer(location, size, GL_FLOAT, GL_FALSE, sizeof(Vertex), pointer);
        }
        gl.pfnDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_SHORT, indices.data());
        for (const GLuint location : {0u, 1u, 5u})
            gl.pfnDisableVertexAttribArray(location);
    }

    Scene oScene;
    GFXDrawMaterial oMaterial;
    GFXTextureObject oMeshTexture;
    GFXTextureObject oProjectorTexture;
    // Null until SetUp creates it, which is how TearDown knows whether there is a reference to
    // release.
    GFXVertexBuffer* pVertices = nullptr;
    GFXIndexBuffer* pIndices = nullptr;
    Testing::LiveGLProgram oProgram;
};

TEST_P(GFXMeshDrawLiveTest, ALitTexturedMeshWithAProjectorMatchesThePlainGLPicture)
{
    [[maybe_unused]] const LeakCheckPause pause;
    DrawWithDevice(true);
    // Read before the reference is drawn, since the reference clears and overwrites this target.
    const std::vector<uint8> drawn = ReadTarget();
    // The fixed pipeline reports no projector capability: its picture has none.
    if (IsGLES1())
        DrawReferenceGLES1();
    else
        DrawReferenceGLES2(true, false);
    ExpectSamePicture(drawn, ReadTarget());
    EXPECT_EQ(oDevice.GetLightsDrawn(), 2u);
}

TEST_P(GFXMeshDrawLiveTest, PerPixelDirectionalAndPointLightsNeedNoFallback)
{
    [[maybe_unused]] const LeakCheckPause pause;
    // Created before the draw, so that a fallback message logged while drawing is counted.
    Testing::LogRecorder log;
    oMaterial.iFlags |= GFXDrawMaterial::kFlagPerPixelLighting;
    DrawWithDevice(false);
    const std::vector<uint8> drawn = ReadTarget();
    // No fragment programs on 1.x: the lights stay per vertex, in one pass. On 2.0 the pair that
    // lights a directional and a point light per pixel together is generated from its keys.
    if (IsGLES1())
        DrawReferenceGLES1();
    else
        // Drawn as the two lights' sum, which one pass gives as well while no channel saturates.
        DrawReferenceGLES2(false, true);
    EXPECT_EQ(log.CountBeginningWith("Falling back"), 0u);
    EXPECT_EQ(oDevice.GetMaxPixelLightsPerPass(), GFXDevice::kMaxPixelLightsPerPass);
    ExpectSamePicture(drawn, ReadTarget());
}

// A projector whose far distance ends before the grid leaves the mesh as it is: its depth falloff is
// clamped, so nothing past the far edge comes back.
TEST_P(GFXMeshDrawLiveTest, AProjectorEndsAtItsFarDistance)
{
    [[maybe_unused]] const LeakCheckPause pause;
    // The grid's centre is 3.7 units from the projector, well past 2.0, so the expected picture is
    // the one without a projector.
    oScene.fProjectorFar = 2.0f;
    DrawWithDevice(true);
    const std::vector<uint8> drawn = ReadTarget();
    ExpectSamePicture(drawn, ReadReference(false, false));
}

// A point light lighting a shiny material per vertex: its highlight on 2.0 is the one the generated
// program text gives, the light's reach fading it with the diffuse term.
TEST_P(GFXMeshDrawLiveTest, AVertexLitPointLightGivesItsHighlight)
{
    if (IsGLES1())
        GTEST_SKIP() << "the fixed pipeline's own lighting makes the highlights there";
    [[maybe_unused]] const LeakCheckPause pause;
    oScene.bDirectional = false;
    oScene.iSpecular = 0xB0C8FFFF;
    oScene.iShininess = 24;
    // Brings the light to 1.6 units in front of the grid, and the inverse range of 0.3 below
    // stretches its reach to about 3.3 units, so the highlight is not faded away.
    oScene.oPoint.aVector[2] = -1.6f;
    oScene.oPoint.fInverseRange = 0.3f;
    DrawWithDevice(false);
    const std::vector<uint8> drawn = ReadTarget();
    DrawReferenceGLES2(false, false);
    const std::vector<uint8> reference = ReadTarget();
    ExpectSamePicture(drawn, reference);
    // The highlight shows: some pixels are far brighter than the diffuse light alone makes them.
    oScene.iSpecular = 0x000000FF;
    DrawReferenceGLES2(false, false);
    const std::vector<uint8> matte = ReadTarget();
    // Counts in blue, where the specular colour is strongest at 0xFF. The margin of 24 levels is
    // far above the comparison's tolerance, and the sum is done in int, so it cannot wrap.
    uint32 brighter = 0;
    for (size_t i = 0; i < matte.size(); i += 4)
        brighter += reference[i + 2] > matte[i + 2] + 24 ? 1 : 0;
    EXPECT_GT(brighter, 16u);
}

// A map that reads the frame addresses the viewport inside it: drawn over the right half of the
// target, it shows what lies behind each of its pixels; the screen transform then moves where it reads
// (here it turns the frame left to right). The lit grid fills the view, so the frame is smooth.
TEST_P(GFXMeshDrawLiveTest, AFrameReadingMapShowsTheFrameBehindItsViewport)
{
    if (IsGLES1())
        GTEST_SKIP() << "OpenGL ES 1.1 generates no texture coordinates: screen projection is the programs'";
    [[maybe_unused]] const LeakCheckPause pause;
    oScene.mModel = Matrix44();
    oScene.mModel.m[14] = -1.5f;
    GFXRenderTarget* target = oDevice.GetCurrentRenderTarget();
    ASSERT_NE(target, nullptr);
    struct Case
    {
        const char* pWhat;
        // Left, bottom, width and height as fractions of the target: {0.5, 0, 0.5, 1} is the right
        // half.
        float aView[4];
        // Offset x and y, then scale x and y. {1, 0, -1, 1} reads at 1 - x, so a pixel at 0.25
        // shows the frame at 0.75.
        float aScreen[4];
        bool bTurned;
    };
    for (const Case& c : {Case{"right half", {0.5f, 0.0f, 0.5f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}, false},
                          Case{"turned", {0.0f, 0.0f, 1.0f, 1.0f}, {1.0f, 0.0f, -1.0f, 1.0f}, true}})
    {
        SCOPED_TRACE(c.pWhat);
        DrawWithDevice(false);
        // The expected picture comes from this frame: unchanged for the right half, as each pixel
        // shows what was already there, and mirrored for the turned case.
        const std::vector<uint8> frame = ReadTarget();
        const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        target->SetViewport(c.aView);
        std::copy(c.aScreen, c.aScreen + 4, oDevice.EditInputDatas().aScreenTransform);
        DrawFrameReader();
        // Viewport and screen transform outlive the draw; the next case must start its lit grid
        // from the whole target and an unchanged transform.
        target->SetViewport(whole);
        std::copy(whole, whole + 4, oDevice.EditInputDatas().aScreenTransform);
        std::vector<uint8> expected = frame;
        // The bTurned test in the loop condition skips the mirroring altogether for the other
        // case. Otherwise column x takes column 63 - x of the same row.
        for (uint32 y = 0; y < kSize && c.bTurned; ++y)
            for (uint32 x = 0; x < kSize; ++x)
                std::copy_n(&frame[(size_t(y) * kSize + kSize - 1 - x) * 4], 4, &expected[(size_t(y) * kSize + x) * 4]);
        ExpectSamePicture(ReadTarget(), expected);
    }
}

// While the device draws into a render texture, the frame cannot be read: a frame-reading map shows
// the default texture, white, which its half-scale grey doubled leaves white, over the whole grid.
TEST_P(GFXMeshDrawLiveTest, AFrameReadingMapShowsTheDefaultTextureWhileDrawingIntoATexture)
{
    [[maybe_unused]] const LeakCheckPause pause;
    oScene.mModel = Matrix44();
    oScene.mModel.m[14] = -1.5f;
    // The frame behind holds the lit grid, far from white.
    DrawWithDevice(false);
    uint32 name = 0, depth = 0, framebuffer = 0;
    const std::vector<uint8> black(size_t(kSize) * kSize * 4, 0);
    ASSERT_TRUE(oDevice.CreateTextureObject(
        name, {.iFormat = 3, .iWidth = kSize, .iHeight = kSize, .iLevelCount = 1, .pData = black.data(), .iDataSize = uint32(black.size()), .iSourceFormat = 3}));
    ASSERT_TRUE(oDevice.CreateRenderBuffer(depth, 14, kSize, kSize, 1));
    const GFXTextureObject color = {GFXTextureObject::kKindTexture, 3, 1, 1, kSize, kSize, name};
    const GFXTextureObject depthObject = {GFXTextureObject::kKindRenderBuffer, 14, 1, 1, kSize, kSize, depth};
    ASSERT_TRUE(oDevice.CreateRenderTextureFramebuffer(&color, &depthObject, nullptr, framebuffer));
    ASSERT_TRUE(oDevice.EnableRenderTextureFramebuffer(framebuffer));
    // Starting from black makes a pixel the grid misses stand out against the all-white
    // expectation.
    oDevice.Clear({.bColor = true, .bDepth = true, .bRefreshViewport = true, .iColor = 0x000000FF});
    DrawFrameReader();
    std::vector<uint8> drawn(size_t(kSize) * kSize * 4);
    // Reads the framebuffer that is bound now, the render texture, so it must come before the
    // disable call below.
    GL().pfnReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, drawn.data());
    ASSERT_TRUE(oDevice.DisableRenderTextureFramebuffer(0));
    // The framebuffer goes first, then the depth buffer and texture attached to it.
    oDevice.DestroyRenderTextureFramebuffer(framebuffer);
    oDevice.DestroyRenderBuffer(depth);
    oDevice.DestroyTextureObject(name);
    ExpectSamePicture(drawn, std::vector<uint8>(drawn.size(), 255));
}

// Reflections are drawn mirrored: the picture comes out upside down, its faces still facing the camera.
// The grid fills the view, so that no edge of it meets the rows the flip exchanges.
TEST_P(GFXMeshDrawLiveTest, TheMirrorFlagTurnsThePictureUpsideDown)
{
    [[maybe_unused]] const LeakCheckPause pause;
    oScene.mModel = Matrix44();
    oScene.mModel.m[14] = -1.5f;
    // The flag is set on the shared inputs before DrawWithDevice and cleared right after, so the
    // mirroring is confined to this one draw.
    GFXDevice::InputDatas& inputs = oDevice.EditInputDatas();
    inputs.bMirror = true;
    DrawWithDevice(false);
    inputs.bMirror = false;
    const std::vector<uint8> drawn = ReadTarget();
    const std::vector<uint8> upright = ReadReference(false, false);
    std::vector<uint8> flipped(upright.size());
    const size_t row = size_t(kSize) * 4;
    // A row is 256 bytes. Output row 0 takes bytes 16128 to 16384 of the upright picture, which is
    // its row 63.
    for (size_t y = 0; y < kSize; ++y)
        std::copy(upright.begin() + (kSize - 1 - y) * row, upright.begin() + (kSize - y) * row, flipped.begin() + y * row);
    ExpectSamePicture(drawn, flipped);
}

// The two values run every test once per back end, named by BackEndName.
INSTANTIATE_TEST_SUITE_P(BothBackEnds, GFXMeshDrawLiveTest, ::testing::Values(true, false),
                         Testing::BackEndName);
}
}
