#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "Tests/Support/LeakCheckPause.h"
#include "Tests/Support/LiveDeviceTest.h"
#include "Tests/Support/LiveBoxReference.h"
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

// Two unit boxes turned to show three faces each and a directional light from above, left and in
// front, seen by the camera of the fixture; drawn by the renderer on OpenGL ES 1.1 (parameter true)
// or 2.0, and by plain GL calls with each face's colour worked out here.
class RendererLiveTest : public Testing::RendererLiveTestBase<64>
{
protected:
    void SetUp() override
    {
        RendererLiveTestBase::SetUp();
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
        pSun = AddDirectionalLight(lightTurn, kLightColor);
    }

    Object* AddDirectionalLight(const Quaternion& turn, uint32 color)
    {
        aLights.push_back({turn, color});
        return NewLight(ObjectLightAttributes::kKindDirectional, color, Vector3(0.0f, 5.0f, 0.0f), 1.0f, turn);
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

    // An unbatched frame, then a batched one: the same pixels, in fewer draws when `merged`.
    void ExpectBatchingKeepsThePicture(bool merged)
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
        if (merged)
            EXPECT_LT(device->GetFrameStatistics().iDrawCalls, aloneCalls);
        else
            EXPECT_EQ(device->GetFrameStatistics().iDrawCalls, aloneCalls);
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
                float facing = std::max(0.0f, normal.x * toLight.x + normal.y * toLight.y + normal.z * toLight.z);
                // Cel shading steps the diffuse factor at 0.01.
                if (bSteppedLighting)
                    facing = facing >= 0.01f ? 1.0f : 0.0f;
                lit += ColorChannel(iDiffuse, c) * ColorChannel(lightColor, c) * facing;
            }
            color[c] = std::min(1.0f, 2.0f * std::min(1.0f, lit));
        }
        color[3] = 1.0f;
        return color;
    }

    void DrawReference()
    {
        std::vector<Testing::LiveBoxReference::Box> boxes;
        for (const Object* box : aBoxes)
        {
            const Matrix44& model = box->GetTransform().GetGlobalMatrix();
            Testing::LiveBoxReference::FaceColors colors{};
            for (uint32 face = 0; face < 6; ++face)
                colors[face] = FaceColor(Testing::LiveBoxReference::FaceNormal(model, face));
            boxes.push_back({model, colors});
        }
        oReference.Draw(GetParam(), pCamera->GetCameraAttributes(), kSize, kBackground, boxes);
    }

    uint32 iEmissive = kEmissive;
    uint32 iMaterialAmbient = kMaterialAmbient;
    uint32 iDiffuse = kDiffuse;
    bool bSteppedLighting = false;
    Object* pSun = nullptr;
    std::vector<std::pair<Quaternion, uint32>> aLights;
    std::vector<Object*> aBoxes;
    Testing::LiveBoxReference oReference;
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

// A material that takes the scene's lights and is lit per pixel shades each face by its angle to the
// light; with the cel switch added, the program steps that angle to full light. The fixed pipeline
// has no programs: both switches leave it lit per vertex.
TEST_P(RendererLiveTest, PerPixelFacesAreShadedByAngleAndCelShadedOnesStepped)
{
    [[maybe_unused]] const LeakCheckPause pause;
    pRenderer->SetUseAutomaticRuntimeBatching(false);
    SetMaterial(0x000000FF, 0x202020FF, 0x706050FF);
    for (const bool cel : {false, true})
    {
        SCOPED_TRACE(cel ? "cel-shaded" : "smooth");
        pMaterial->SetFlags(GFXMaterial::kFlagProgramLighting | GFXMaterial::kFlagDynamicLighting, true);
        pMaterial->SetFlags(GFXMaterial::kFlagCelShading, cel);
        ASSERT_TRUE(DrawFrame());
        const std::vector<uint8> drawn = ReadTarget();
        bSteppedLighting = cel && !GetParam();
        DrawReference();
        ExpectSamePicture(drawn, ReadTarget(), 0x30);
    }
    // Without the dynamic-lighting bit the light does not reach the material, cel switch or not.
    pMaterial->SetFlags(GFXMaterial::kFlagDynamicLighting, false);
    ASSERT_TRUE(DrawFrame());
    const std::vector<uint8> unlit = ReadTarget();
    aLights.clear();
    bSteppedLighting = false;
    DrawReference();
    ExpectSamePicture(unlit, ReadTarget(), 0x30, "unlit");
}

// Only a light that is dynamic and switched on lights the boxes (as the tools now write a light by
// default); one written off, or only switched on (as the sample's lights were), leaves the ambient light.
TEST_P(RendererLiveTest, OnlyADynamicSwitchedOnLightLightsTheFaces)
{
    [[maybe_unused]] const LeakCheckPause pause;
    pRenderer->SetUseAutomaticRuntimeBatching(false);
    const auto sun = aLights;
    for (const uint32 flags : {0u, ObjectLightAttributes::kFlagActive, ObjectLightAttributes::kFlagDynamic | ObjectLightAttributes::kFlagActive})
    {
        SCOPED_TRACE(flags);
        pSun->GetLightAttributes()->SetFlags(flags);
        ASSERT_TRUE(DrawFrame());
        const std::vector<uint8> drawn = ReadTarget();
        aLights = flags == (ObjectLightAttributes::kFlagDynamic | ObjectLightAttributes::kFlagActive) ? sun : decltype(sun)();
        DrawReference();
        ExpectSamePicture(drawn, ReadTarget(), 0x30);
    }
}

// Batches lay their base pass down with the other meshes and add their held-back passes batched
// again after the list: the picture is the unbatched one, in fewer draws.
// Merged subsets share one model matrix, so the lights of each object could not reach them.
TEST_P(RendererLiveTest, DynamicallyLitSubsetsAreNeverMerged)
{
    [[maybe_unused]] const LeakCheckPause pause;
    AddLightsBeyondOnePass();
    ExpectBatchingKeepsThePicture(false);
}

TEST_P(RendererLiveTest, BatchedAndUnbatchedFramesGiveTheSamePixels)
{
    [[maybe_unused]] const LeakCheckPause pause;
    pMaterial->SetFlags(GFXMaterial::kFlagDynamicLighting, false);
    ExpectBatchingKeepsThePicture(true);
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, RendererLiveTest, ::testing::Values(true, false), Testing::BackEndName);
}
}
