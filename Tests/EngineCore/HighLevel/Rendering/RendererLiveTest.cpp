#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "Tests/Support/LeakCheckPause.h"
#include "Tests/Support/LiveDeviceTest.h"
#include "Tests/Support/LiveGLProgram.h"
#include "Tests/Support/RendererTestSupport.h"

#include <array>
#include <tuple>
#include <cmath>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LeakCheckPause;

constexpr uint32 kBackground = 0x303030FF;
constexpr uint32 kAmbient = 0x404040FF;
constexpr uint32 kEmissive = 0x102030FF;
constexpr uint32 kMaterialAmbient = 0x404040FF;
constexpr uint32 kDiffuse = 0xA0C0E0FF;
constexpr uint32 kLightColor = 0xFFE0C0FF;

using Testing::ColorChannel;

constexpr const char* kReferenceVertex = R"(
attribute vec4 aPosition;
attribute vec4 aColor;
uniform mat4 uModelViewProjection;
varying vec4 vColor;
void main()
{
    gl_Position = uModelViewProjection * aPosition;
    vColor = aColor;
}
)";
constexpr const char* kReferenceFragment = R"(
precision mediump float;
varying vec4 vColor;
void main()
{
    gl_FragColor = vColor;
}
)";

struct ReferenceVertex
{
    float aPosition[3];
    float aColor[4];
};

// Two unit boxes turned to show three faces each and a directional light from above, left and in
// front, seen by the camera of the fixture; drawn by the renderer on OpenGL ES 1.1 (parameter true)
// or 2.0, and by plain GL calls with each face's colour worked out here.
class RendererLiveTest : public Testing::RendererTestBase<64>, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        RendererTestBase::SetUp();
        OpenDevice(true, GetParam());
        if (HasFatalFailure())
            return;
        pScene->SetBackgroundColor(kBackground);
        pScene->SetAmbientColor(kAmbient);
        SetMaterial(kEmissive, kMaterialAmbient, kDiffuse);
        Quaternion turn;
        turn.SetEuler(0.5f, 0.6f, 0.0f);
        for (const Vector3& place : {Vector3(-1.3f, 0.4f, 0.0f), Vector3(1.2f, -0.5f, -2.0f)})
        {
            Object* box = NewBox(place);
            box->GetTransform().SetRotation(turn, kParentSpace);
            aBoxes.push_back(box);
        }
        Quaternion lightTurn;
        lightTurn.SetEuler(-0.7f, -0.5f, 0.0f);
        AddDirectionalLight(lightTurn, kLightColor);
    }

    void AddDirectionalLight(const Quaternion& turn, uint32 color)
    {
        NewLight(ObjectLightAttributes::kKindDirectional, color, Vector3(0.0f, 5.0f, 0.0f), 1.0f, turn);
        aLights.push_back({turn, color});
    }

    // More lights than a pass takes, dim enough that the four add up below the clamp, and a third box
    // behind the first, turned.
    void AddLightsBeyondOnePass()
    {
        SetMaterial(0x000000FF, 0x000000FF, 0x303030FF);
        Quaternion turn;
        for (const auto& [x, y, color] : {std::tuple{0.6f, 0.2f, 0x604020FFu}, std::tuple{-0.3f, 0.9f, 0x206040FFu}, std::tuple{0.2f, -0.8f, 0x402060FFu}})
        {
            turn.SetEuler(x, y, 0.0f);
            AddDirectionalLight(turn, color);
        }
        Object* behind = NewBox(Vector3(-0.9f, 0.0f, -1.5f));
        turn.SetEuler(0.5f, 0.6f, 0.0f);
        behind->GetTransform().SetRotation(turn, kParentSpace);
        aBoxes.push_back(behind);
    }

    // An unbatched frame, then a batched one: the same pixels in fewer draws.
    void ExpectBatchingKeepsThePicture()
    {
        GFXDevice* device = pKernel->GetGFXDevice();
        pRenderer->SetUseAutomaticRuntimeBatching(false);
        ASSERT_TRUE(DrawFrame());
        const std::vector<uint8> alone = ReadTarget();
        const uint32 aloneCalls = device->GetFrameStatistics().iDrawCalls;
        pRenderer->SetUseAutomaticRuntimeBatching(true);
        device->EditFrameStatistics() = GFXDevice::FrameStatistics();
        ASSERT_TRUE(DrawFrame());
        const std::vector<uint8> batched = ReadTarget();
        EXPECT_LT(device->GetFrameStatistics().iDrawCalls, aloneCalls);
        ExpectSamePicture(batched, alone, 0x30);
    }

    void SetMaterial(uint32 emissive, uint32 ambient, uint32 diffuse)
    {
        iEmissive = emissive;
        iMaterialAmbient = ambient;
        iDiffuse = diffuse;
        pMaterial->SetEmissive(emissive);
        pMaterial->SetAmbient(ambient);
        pMaterial->SetDiffuse(diffuse);
    }

    // The lit colour of a face whose world normal is `normal`: emission, the material's share of the
    // scene's ambient colour and the diffuse share of each light, doubled, as a material without a map
    // is drawn through the device's half-scale white map. Lit in several passes, the sum must stay
    // below the clamp for this to hold.
    std::array<float, 4> FaceColor(const Vector3& normal) const
    {
        std::array<float, 4> color{};
        for (uint32 c = 0; c < 3; ++c)
        {
            float lit = ColorChannel(iEmissive, c) + ColorChannel(iMaterialAmbient, c) * ColorChannel(kAmbient, c);
            for (const auto& [turn, lightColor] : aLights)
            {
                const Vector3 toLight = Vector3(0.0f, 0.0f, 1.0f) * turn;
                const float facing = std::max(0.0f, normal.x * toLight.x + normal.y * toLight.y + normal.z * toLight.z);
                lit += ColorChannel(iDiffuse, c) * ColorChannel(lightColor, c) * facing;
            }
            color[c] = std::min(1.0f, 2.0f * std::min(1.0f, lit));
        }
        color[3] = 1.0f;
        return color;
    }

    // The boxes' triangles in their own space, each vertex with its face's colour.
    std::vector<ReferenceVertex> BoxTriangles(const Object* box) const
    {
        std::vector<ReferenceVertex> triangles;
        const Matrix44& model = box->GetTransform().GetGlobalMatrix();
        for (uint32 axis = 0; axis < 3; ++axis)
            for (float side : {-0.5f, 0.5f})
            {
                Vector3 normal;
                (&normal.x)[axis] = side > 0.0f ? 1.0f : -1.0f;
                const std::array<float, 4> color = FaceColor(model.TransformVector(normal).GetNormalized());
                const uint32 u = (axis + 1) % 3, v = (axis + 2) % 3;
                const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
                for (uint32 k : {0u, 1u, 2u, 0u, 2u, 3u})
                {
                    ReferenceVertex vertex{};
                    vertex.aPosition[axis] = side;
                    vertex.aPosition[u] = corners[k][0];
                    vertex.aPosition[v] = corners[k][1];
                    for (uint32 c = 0; c < 4; ++c)
                        vertex.aColor[c] = color[c];
                    triangles.push_back(vertex);
                }
            }
        return triangles;
    }

    void DrawReference()
    {
        const GFXGLFunctions& gl = GL();
        const ObjectCameraAttributes* camera = pCamera->GetCameraAttributes();
        Matrix44 projection;
        projection.CreatePerspectiveProjection(camera->GetFieldOfView(), camera->GetFieldOfView(), camera->GetNearDistance(), camera->GetFarDistance(),
                                               false);
        Matrix44 view;
        view.m[14] = -10.0f;
        gl.pfnViewport(0, 0, kSize, kSize);
        gl.pfnDisable(GL_SCISSOR_TEST);
        gl.pfnDisable(GL_BLEND);
        gl.pfnDisable(GL_CULL_FACE);
        gl.pfnEnable(GL_DEPTH_TEST);
        gl.pfnDepthFunc(GL_LEQUAL);
        gl.pfnDepthMask(GL_TRUE);
        gl.pfnColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.pfnClearColor(ColorChannel(kBackground, 0), ColorChannel(kBackground, 1), ColorChannel(kBackground, 2), 1.0f);
        gl.pfnClearDepthf(1.0f);
        gl.pfnClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.pfnBindBuffer(GL_ARRAY_BUFFER, 0);
        if (GetParam())
        {
            gl.pfnDisable(GL_LIGHTING);
            gl.pfnDisable(GL_FOG);
            gl.pfnDisable(GL_ALPHA_TEST);
            gl.pfnActiveTexture(GL_TEXTURE0);
            gl.pfnDisable(GL_TEXTURE_2D);
            gl.pfnActiveTexture(GL_TEXTURE1);
            gl.pfnDisable(GL_TEXTURE_2D);
            gl.pfnActiveTexture(GL_TEXTURE0);
            gl.pfnMatrixMode(GL_PROJECTION);
            gl.pfnLoadMatrixf(projection.m);
            gl.pfnEnableClientState(GL_VERTEX_ARRAY);
            gl.pfnEnableClientState(GL_COLOR_ARRAY);
            gl.pfnDisableClientState(GL_NORMAL_ARRAY);
            gl.pfnDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        else
        {
            if (!oProgram.iProgram)
            {
                ASSERT_TRUE(oProgram.LinkSources(kReferenceVertex, kReferenceFragment, {{0, "aPosition"}, {2, "aColor"}}));
            }
            gl.pfnUseProgram(oProgram.iProgram);
            gl.pfnEnableVertexAttribArray(0);
            gl.pfnEnableVertexAttribArray(2);
        }
        for (const Object* box : aBoxes)
        {
            const std::vector<ReferenceVertex> triangles = BoxTriangles(box);
            Matrix44 modelView, modelViewProjection;
            modelView.Multiply(view, box->GetTransform().GetGlobalMatrix());
            modelViewProjection.Multiply(projection, modelView);
            if (GetParam())
            {
                gl.pfnMatrixMode(GL_MODELVIEW);
                gl.pfnLoadMatrixf(modelView.m);
                gl.pfnVertexPointer(3, GL_FLOAT, sizeof(ReferenceVertex), triangles[0].aPosition);
                gl.pfnColorPointer(4, GL_FLOAT, sizeof(ReferenceVertex), triangles[0].aColor);
            }
            else
            {
                gl.pfnUniformMatrix4fv(gl.pfnGetUniformLocation(oProgram.iProgram, "uModelViewProjection"), 1, GL_FALSE, modelViewProjection.m);
                gl.pfnVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(ReferenceVertex), triangles[0].aPosition);
                gl.pfnVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(ReferenceVertex), triangles[0].aColor);
            }
            gl.pfnDrawArrays(GL_TRIANGLES, 0, GLsizei(triangles.size()));
        }
        if (GetParam())
        {
            gl.pfnDisableClientState(GL_VERTEX_ARRAY);
            gl.pfnDisableClientState(GL_COLOR_ARRAY);
        }
        else
        {
            gl.pfnDisableVertexAttribArray(0);
            gl.pfnDisableVertexAttribArray(2);
            gl.pfnUseProgram(0);
        }
        gl.pfnFinish();
    }

    uint32 iEmissive = kEmissive;
    uint32 iMaterialAmbient = kMaterialAmbient;
    uint32 iDiffuse = kDiffuse;
    std::vector<std::pair<Quaternion, uint32>> aLights;
    std::vector<Object*> aBoxes;
    Testing::LiveGLProgram oProgram;
};

TEST_P(RendererLiveTest, TwoLitBoxesMatchThePlainGLPicture)
{
    [[maybe_unused]] const LeakCheckPause pause;
    pRenderer->SetUseAutomaticRuntimeBatching(false);
    ASSERT_TRUE(DrawFrame());
    const std::vector<uint8> drawn = ReadTarget();
    EXPECT_EQ(pRenderer->GetOpaqueList().GetCount(), 2u);
    DrawReference();
    ExpectSamePicture(drawn, ReadTarget(), 0x30);
}

// More lights than a pass takes: each box is drawn in a base pass and an additive pass, every base
// pass before the additive ones. A third box behind the first shows that the held-back passes add
// light only where their box is in front.
TEST_P(RendererLiveTest, LightsBeyondOnePassAddUpToThePlainGLPicture)
{
    [[maybe_unused]] const LeakCheckPause pause;
    AddLightsBeyondOnePass();
    pRenderer->SetUseAutomaticRuntimeBatching(false);
    GFXDevice* device = pKernel->GetGFXDevice();
    device->EditFrameStatistics() = GFXDevice::FrameStatistics();
    ASSERT_TRUE(DrawFrame());
    const std::vector<uint8> drawn = ReadTarget();
    EXPECT_GT(device->GetFrameStatistics().iDrawCalls, 3u) << "some box is drawn in more than one pass";
    DrawReference();
    ExpectSamePicture(drawn, ReadTarget(), 0x30);
}

// Batches lay their base pass down with the other meshes and add their held-back passes batched
// again after the list: the picture is the unbatched one, in fewer draws.
TEST_P(RendererLiveTest, BatchesBeyondOnePassGiveTheUnbatchedPixels)
{
    [[maybe_unused]] const LeakCheckPause pause;
    AddLightsBeyondOnePass();
    ExpectBatchingKeepsThePicture();
}

TEST_P(RendererLiveTest, BatchedAndUnbatchedFramesGiveTheSamePixels)
{
    [[maybe_unused]] const LeakCheckPause pause;
    ExpectBatchingKeepsThePicture();
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, RendererLiveTest, ::testing::Values(true, false), Testing::BackEndName);
}
}
