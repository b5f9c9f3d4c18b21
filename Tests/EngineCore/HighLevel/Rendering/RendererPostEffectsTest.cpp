/*
 * Draws frames through the renderer and checks what the scene's and camera's post settings leave
 * on the device's current render target: which effects are on, with which parameters, textures,
 * mesh and matrices. A test changes settings, draws a frame and then reads the target, so a change
 * needs another DrawFrame before its effect can be checked. The tests share the fixture's pScene
 * and pCamera, which UseNewView replaces, while the target and its parameters carry over from one
 * view to the next. The last test follows a grading table from a file on disk to its refusal.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Scene_Functions.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "Tests/Support/ColorGradingTables.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/RendererTestSupport.h"
#include "Tests/Support/TempFolder.h"

#include <functional>
#include <utility>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Effects = ScenePostEffects;

class RendererPostEffectsTest : public Testing::RendererTestBase<16>
{
protected:
    void SetUp() override
    {
        RendererTestBase::SetUp();
        OpenDevice(false, false);
    }

    GFXRenderTarget* Target() const { return pKernel->GetGFXDevice()->GetCurrentRenderTarget(); }
    // Looks up pCamera at the time of the call, so a reference taken before UseNewView still
    // belongs to the earlier camera.
    ObjectCameraAttributes& Camera() const { return *pCamera->GetCameraAttributes(); }

    // A new scene with its settings as made, seen by a new camera.
    void UseNewView()
    {
        String name;
        // The count is raised first, so the scenes are named "View 1", "View 2" and so on, with no
        // name repeated within a test.
        name.Format("View %u", ++iViews);
        pScene = NewScene(name.GetBuffer());
        ASSERT_NE(pScene, nullptr);
        pCamera = New(Object::kTypeCamera);
        ASSERT_TRUE(pScene->AddObject(pCamera));
        pScene->SetActiveCamera(pCamera);
    }

    // The target takes an effect only where it can draw it.
    void ExpectOnlyEnabled(uint32 enabled, const char* name) const
    {
        // Goes through every effect index, so an effect left on by an earlier frame fails here
        // too. If the target does not support the expected effect, all of them must be off.
        for (uint32 effect = 0; effect < GFXRenderTarget::kEffectCount; ++effect)
            EXPECT_EQ(Target()->IsEffectEnabled(effect), effect == enabled && Target()->IsEffectSupported(effect)) << name << ", effect " << effect;
    }

    // GoogleTest builds a new fixture for each test, so the count starts again at zero.
    uint32 iViews = 0;
};

// One past the last effect index: the loop in ExpectOnlyEnabled never reaches it, so passing it
// means that every effect must be off.
constexpr uint32 kNone = GFXRenderTarget::kEffectCount;

// One row of the table test: fnArrange changes a plain scene and camera, and after one frame
// iEffect should be the only effect on. pName only labels failures.
struct Case
{
    const char* pName;
    std::function<void(Scene&, ObjectCameraAttributes&)> fnArrange;
    uint32 iEffect;
    // Parameters the target holds after the frame.
    std::vector<std::pair<uint32, float>> aParameters;
};

TEST_F(RendererPostEffectsTest, EachSettingReachesTheTargetAsItsEffectAndParameters)
{
    const std::vector<Case> cases = {
        {"colour levels", [](Scene& s, ObjectCameraAttributes&) { s.SetColorLevelsAlpha(0.5f); s.SetColorLevelsGreen(0.25f); }, Effects::kColorLevels,
         {{6, 0.5f}, {8, 0.25f}}},
        {"gamma", [](Scene& s, ObjectCameraAttributes&) { s.SetGammaCorrection(1.5f); }, Effects::kGamma, {{67, 1.5f}}},
        {"contrast below zero", [](Scene& s, ObjectCameraAttributes&) { s.SetColorContrast(-0.5f); }, Effects::kContrast, {{49, -0.5f}}},
        {"bloom", [](Scene& s, ObjectCameraAttributes&) { s.SetBloomIntensity(0.75f); s.SetBloomThreshold(0.5f); }, Effects::kBloom,
         {{0, 0.75f}, {1, 0.5f}}},
        {"depth blur short of the far end, over the camera's own range",
         [](Scene&, ObjectCameraAttributes& c)
         {
             // The focus range reaches the target as fractions of the way from near to far: (12 -
             // 2) / (102 - 2) = 0.1 and (52 - 2) / 100 = 0.5. The near and far distances
             // themselves go into parameters 22 and 23.
             c.SetNearDistance(2.0f);
             c.SetFarDistance(102.0f);
             c.fDepthBlurFactor = 0.5f;
             c.fDepthBlurFocusRangeMin = 12.0f;
             c.fDepthBlurFocusRangeMax = 52.0f;
         },
         Effects::kDepthBlur, {{19, 0.5f}, {20, 0.1f}, {21, 0.5f}, {22, 2.0f}, {23, 102.0f}}},
        {"distortion", [](Scene&, ObjectCameraAttributes& c) { c.fDistortionFactor = 1.0f; c.fDistortionTiling = 3.0f; }, Effects::kDistortion,
         {{35, 1.0f}, {36, 0.01f}, {38, 3.0f}}},
        {"motion blur", [](Scene&, ObjectCameraAttributes& c) { c.fMotionBlurFactor = 0.4f; }, Effects::kMotionBlur, {{14, 0.4f}}},
        {"velocity blur", [](Scene&, ObjectCameraAttributes& c) { c.fVelocityBlurFactor = 0.3f; }, Effects::kVelocityBlur, {{52, 0.3f}}},
        {"chromatic aberration", [](Scene&, ObjectCameraAttributes& c) { c.fChromaticAberrationFactor = 0.5f; }, Effects::kChromaticAberration,
         {{83, 0.5f}, {84, 1.0f}}},
        {"lens distortion from the stereoscopic values",
         [](Scene&, ObjectCameraAttributes& c)
         {
             // Twelve different values, so that a mixed-up order shows. The order is not straight:
             // the fifth and sixth values go to parameters 77 and 78, the seventh and eighth to 75
             // and 76.
             for (uint32 i = 0; i < 12; ++i)
                 c.aRendererValues[i] = float(i + 1);
         },
         Effects::kLensDistortion, {{71, 1.0f}, {74, 4.0f}, {77, 5.0f}, {78, 6.0f}, {75, 7.0f}, {76, 8.0f}, {79, 9.0f}, {82, 12.0f}}},
    };
    for (const Case& test : cases)
    {
        // The first case uses the fixture's own view and each later one the view made at the end
        // of the case before, so settings do not add up across cases.
        test.fnArrange(*pScene, Camera());
        ASSERT_TRUE(DrawFrame()) << test.pName;
        ExpectOnlyEnabled(test.iEffect, test.pName);
        for (const auto& [index, value] : test.aParameters)
            EXPECT_FLOAT_EQ(Target()->GetEffectParameter(index), value) << test.pName << ", parameter " << index;
        // A plain scene and camera: the effect goes off and its parameters stay.
        UseNewView();
        ASSERT_TRUE(DrawFrame()) << test.pName;
        ExpectOnlyEnabled(kNone, test.pName);
        for (const auto& [index, value] : test.aParameters)
            EXPECT_FLOAT_EQ(Target()->GetEffectParameter(index), value) << test.pName << " once off, parameter " << index;
    }
}

TEST_F(RendererPostEffectsTest, TheTargetHoldsTheResourcesOfTheEffectsThatAreOn)
{
    GFXTexture* map = Temporary<GFXTexture>(GFXTexture::kResourceType);
    GFXTexture* grading = Temporary<GFXTexture>(GFXTexture::kResourceType);
    GFXMesh* mesh = Temporary<GFXMesh>(GFXMesh::kResourceType);
    ObjectCameraAttributes& camera = Camera();
    camera.SetDistortionTexture(map);
    camera.SetDistortionMesh(mesh);
    // Velocity blur and ambient occlusion are on in this frame as well; the matrices compared
    // below must be those of the camera that drew it.
    camera.fVelocityBlurFactor = 0.5f;
    pScene->SetColorGradingIntensity(0.5f);
    pScene->SetColorGradingTexture(grading, 16);
    pScene->SetAmbientOcclusionIntensity(1.0f);
    pScene->SetAmbientOcclusionDistance(1.0f);
    // Without a factor the map is off; the mesh is on by being there and enabled.
    ASSERT_TRUE(DrawFrame());
    GFXRenderTarget* target = Target();
    EXPECT_FALSE(target->IsEffectEnabled(Effects::kDistortionMap));
    EXPECT_EQ(target->GetDistortionTexture(), nullptr);
    EXPECT_EQ(target->IsEffectEnabled(Effects::kDistortionMesh), target->IsEffectSupported(Effects::kDistortionMesh));
    // Unlike the enabled flag, the mesh is expected on the target whether or not the effect is
    // supported; the same goes for the grading table.
    EXPECT_EQ(target->GetClearDistortionMesh(), mesh);
    EXPECT_EQ(target->IsEffectEnabled(Effects::kColorGrading), target->IsEffectSupported(Effects::kColorGrading));
    EXPECT_EQ(target->GetColorGradingTexture(0), grading);
    // Only one table has been given to the scene, so the second slot stays empty.
    EXPECT_EQ(target->GetColorGradingTexture(1), nullptr);
    for (uint32 i = 0; i < 16; ++i)
    {
        EXPECT_FLOAT_EQ(target->GetViewProjection().m[i], camera.GetViewProjectionMatrix().m[i]) << i;
        EXPECT_FLOAT_EQ(target->GetProjection().m[i], camera.GetProjectionMatrix().m[i]) << i;
    }

    camera.fDistortionMapFactor = 1.0f;
    camera.fDistortionMapAmplitude = 0.5f;
    // The mesh stays set on the camera; clearing the flag alone must take it off the target.
    camera.bDistortionMeshEnabled = 0;
    ASSERT_TRUE(DrawFrame());
    EXPECT_TRUE(target->IsEffectEnabled(Effects::kDistortionMap));
    EXPECT_EQ(target->GetDistortionTexture(), map);
    EXPECT_FALSE(target->IsEffectEnabled(Effects::kDistortionMesh));
    EXPECT_EQ(target->GetClearDistortionMesh(), nullptr);

    // The target's references go with the effects: the camera's and the scene's let go of theirs, and
    // the last holder is the target until the effects go off (the grading tables stay with it).
    camera.SetDistortionTexture(nullptr);
    // Only the intensity drops to zero; the scene's table is not taken away.
    pScene->SetColorGradingIntensity(0.0f);
    ASSERT_TRUE(DrawFrame());
    // The map's factor is still 1, so the missing texture alone empties the slot.
    EXPECT_EQ(target->GetDistortionTexture(), nullptr);
    EXPECT_FALSE(target->IsEffectEnabled(Effects::kColorGrading));
    EXPECT_EQ(target->GetColorGradingTexture(0), grading);
}

TEST_F(RendererPostEffectsTest, ARenderMapViewLeavesTheTargetAlone)
{
    GFXRenderMap* renderMap = Temporary<GFXRenderMap>(GFXRenderMap::kResourceType);
    Camera().SetRenderMap(renderMap);
    // Motion blur is set before the first frame, so that frame shows the render map holding it
    // back, not a missing setting.
    Camera().fMotionBlurFactor = 0.5f;
    ASSERT_TRUE(DrawFrame());
    ExpectOnlyEnabled(kNone, "render map");
    // Nothing but the render map changes between the two frames, and the blur then reaches the
    // target if it is supported.
    Camera().SetRenderMap(nullptr);
    ASSERT_TRUE(DrawFrame());
    ExpectOnlyEnabled(Effects::kMotionBlur, "main view");
}

// On an OpenGL ES 2.0 context that does not list 3D textures, a grading strip cannot become a volume
// texture: the scene refuses the table with its warning and colour grading cannot be switched on.
TEST_F(RendererPostEffectsTest, AGradingStripOnAContextWithoutThreeDimensionalTexturesIsRefused)
{
    // The refusal below depends on this capability being absent, so the test stops here if the
    // context has it.
    ASSERT_FALSE(pKernel->GetGFXDevice()->GetCaps().bTexture3D);
    const Quorin::Testing::TempFolder folder;
    pKernel->SetRootPath(folder.Path().c_str());
    const std::vector<uint8> strip = Testing::TableStripFile(Testing::InvertingEntry);
    // The scene call gives only the name "Invert"; it is found as this .tga path under the root
    // folder set above.
    folder.Write("Resources/Textures/Invert.tga", std::string(strip.begin(), strip.end()));
    Testing::LogRecorder log;
    // Full intensity, so that a zero intensity cannot be what keeps grading off.
    pScene->SetColorGradingIntensity(1.0f);
    ScenePackage::SetColorGradingTexture({pScene}, {"Invert", 6});
    EXPECT_EQ(pScene->GetColorGradingTexture(), nullptr);
    // Exactly one of each message: a repeated warning fails as well as a missing one.
    EXPECT_EQ(Testing::LogRecorder::CountBeginningWith("Volume texture required for color grading LUT, ignoring this one: Invert"), 1u);
    EXPECT_EQ(Testing::LogRecorder::CountBeginningWith("The file \"" + folder.Path() + "/Resources/Textures/Invert.tga\" holds a strip of 16 frames"), 1u);
    ASSERT_TRUE(DrawFrame());
    EXPECT_FALSE(Target()->IsEffectSupported(Effects::kColorGrading));
    EXPECT_FALSE(Target()->IsEffectEnabled(Effects::kColorGrading));
}
}
}
