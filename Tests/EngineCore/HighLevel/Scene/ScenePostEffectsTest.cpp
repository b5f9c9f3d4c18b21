/*
 * Checks how an update turns scene settings and camera values into switched-on post effects and
 * numbered parameters. Each test fills a scene and a camera, passes both to Update, then reads the
 * result through IsEnabled and GetParameter. The two flags given to Update say whether there is a
 * current and a previous colour grading table. An effects object is updated more than once in
 * every test, so what it carries from one update to the next is checked too.
 */
#include "EngineCore/HighLevel/Scene/ScenePostEffects.h"
#include "EngineCore/HighLevel/Scene/SceneEnvironment.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Env = SceneEnvironment;
using Effects = ScenePostEffects;

struct Case
{
    const char* pName;
    std::function<void(Env&, Effects::Camera&)> fnArrange;
    Effects::Effect eEffect;
    bool bOn;
};

TEST(ScenePostEffectsTest, EachEffectIsOnOnlyPastItsThreshold)
{
    // Several rows pair up around one condition. Gamma is off at exactly 1, its neutral value, and
    // on at 1.5. Depth blur with a factor of 0.5 is off while the focus range spans near to far,
    // which leaves nothing outside it to blur, and on once the range ends at 500. The distortion
    // map needs a factor and a map together.
    const std::vector<Case> cases = {
        {"fresh scene: no colour levels", [](Env&, Effects::Camera&) {}, Effects::kColorLevels, false},
        {"colour levels factor", [](Env& s, Effects::Camera&) { s.SetColorLevelsAlpha(0.5f); }, Effects::kColorLevels, true},
        {"saturation factor", [](Env& s, Effects::Camera&) { s.SetColorSaturationAlpha(0.01f); }, Effects::kColorSaturation, true},
        {"gamma of exactly 1", [](Env& s, Effects::Camera&) { s.SetGammaCorrection(1.0f); }, Effects::kGamma, false},
        {"gamma 1.5", [](Env& s, Effects::Camera&) { s.SetGammaCorrection(1.5f); }, Effects::kGamma, true},
        {"contrast -0.5", [](Env& s, Effects::Camera&) { s.SetColorContrast(-0.5f); }, Effects::kContrast, true},
        {"bloom at the top threshold", [](Env& s, Effects::Camera&) { s.SetBloomIntensity(1.0f); s.SetBloomThreshold(1.0f); }, Effects::kBloom, false},
        {"bloom", [](Env& s, Effects::Camera&) { s.SetBloomIntensity(1.0f); }, Effects::kBloom, true},
        {"monochrome", [](Env& s, Effects::Camera&) { s.SetMonochromeFilterAlpha(1.0f); }, Effects::kMonochrome, true},
        {"ambient occlusion without distance",
         [](Env& s, Effects::Camera&) { s.SetAmbientOcclusionIntensity(1.0f); s.SetAmbientOcclusionDistance(0.0f); }, Effects::kAmbientOcclusion, false},
        {"ambient occlusion", [](Env& s, Effects::Camera&) { s.SetAmbientOcclusionIntensity(1.0f); }, Effects::kAmbientOcclusion, true},
        {"depth colour", [](Env& s, Effects::Camera&) { s.SetOffsetBlurStrength(0.5f); }, Effects::kDepthColor, true},
        {"depth blur over the whole view range",
         [](Env&, Effects::Camera& c) { c.fDepthBlurFactor = 0.5f; c.fDepthBlurFocusRangeMin = c.fNear; c.fDepthBlurFocusRangeMax = c.fFar; },
         Effects::kDepthBlur, false},
        {"depth blur short of the far end",
         [](Env&, Effects::Camera& c) { c.fDepthBlurFactor = 0.5f; c.fDepthBlurFocusRangeMin = c.fNear; c.fDepthBlurFocusRangeMax = 500.0f; },
         Effects::kDepthBlur, true},
        {"distortion", [](Env&, Effects::Camera& c) { c.fDistortionFactor = 1.0f; }, Effects::kDistortion, true},
        {"distortion map without a map", [](Env&, Effects::Camera& c) { c.fDistortionMapFactor = 1.0f; }, Effects::kDistortionMap, false},
        {"distortion map", [](Env&, Effects::Camera& c) { c.fDistortionMapFactor = 1.0f; c.bHasDistortionMap = true; }, Effects::kDistortionMap, true},
        {"disabled distortion mesh", [](Env&, Effects::Camera& c) { c.bHasDistortionMesh = true; c.bDistortionMeshEnabled = false; },
         Effects::kDistortionMesh, false},
        {"velocity blur", [](Env&, Effects::Camera& c) { c.fVelocityBlurFactor = 0.5f; }, Effects::kVelocityBlur, true},
        {"motion blur", [](Env&, Effects::Camera& c) { c.fMotionBlurFactor = 0.5f; }, Effects::kMotionBlur, true},
        {"chromatic aberration without amplitude", [](Env&, Effects::Camera& c) { c.fChromaticAberrationFactor = 1.0f; },
         Effects::kChromaticAberration, false},
        {"lens distortion", [](Env&, Effects::Camera& c) { c.afLensDistortion[3] = 0.1f; }, Effects::kLensDistortion, true},
    };
    for (const Case& test : cases)
    {
        Env scene;
        Effects::Camera camera;
        test.fnArrange(scene, camera);
        Effects effects;
        effects.Update(&scene, false, false, camera);
        EXPECT_EQ(effects.IsEnabled(test.eEffect), test.bOn) << test.pName;
        // Without a scene, nothing is on, whatever the camera says.
        effects.Update(nullptr, true, true, camera);
        // The same object is updated again, so an effect the row has just switched on must be
        // switched off here.
        for (uint32 effect = 0; effect < Effects::kEffectCount; ++effect)
            EXPECT_FALSE(effects.IsEnabled(effect)) << test.pName << " without a scene, effect " << effect;
    }
}

TEST(ScenePostEffectsTest, ParametersFollowTheirEffectAndStayWhenItGoesOff)
{
    Env scene;
    Effects::Camera camera;
    camera.fNear = 2.0f;
    camera.fFar = 102.0f;
    camera.fDepthBlurFactor = 0.5f;
    camera.fDepthBlurFocusRangeMin = 12.0f;
    camera.fDepthBlurFocusRangeMax = 52.0f;
    camera.afLensDistortion[0] = 1.0f;
    camera.afLensDistortion[4] = 5.0f;
    camera.afLensDistortion[6] = 7.0f;
    scene.SetColorLevelsAlpha(0.5f);
    scene.SetColorLevelsRed(2.0f);
    Effects effects;
    effects.Update(&scene, false, false, camera);
    // The focus range is stored as a share of the view depth: with near 2 and far 102, 12 becomes
    // (12 - 2) / 100 = 0.1 and 52 becomes 0.5. The test never sets what index 8 holds, so 1 is its
    // default. Lens values do not keep their array order: element 4 lands at 77 and element 6 at
    // 75.
    const std::vector<std::pair<uint32, float>> expected = {{6, 0.5f}, {7, 2.0f}, {8, 1.0f}, {19, 0.5f}, {20, 0.1f}, {21, 0.5f},
                                                            {22, 2.0f}, {23, 102.0f}, {71, 1.0f}, {77, 5.0f}, {75, 7.0f}};
    for (const auto& [index, value] : expected)
        EXPECT_FLOAT_EQ(effects.GetParameter(index), value) << index;
    // Dropping the factor alone switches the effect off; the red level stored by the first update
    // has to survive the second.
    scene.SetColorLevelsAlpha(0.0f);
    effects.Update(&scene, false, false, camera);
    EXPECT_FALSE(effects.IsEnabled(Effects::kColorLevels));
    EXPECT_FLOAT_EQ(effects.GetParameter(7), 2.0f) << "an effect that is off keeps its parameters";
}

TEST(ScenePostEffectsTest, ColorGradingStaysOnWhileThePreviousTableFadesOut)
{
    Env scene;
    scene.SetColorGradingIntensity(1.0f);
    scene.SetColorGradingFadeTime(2.0f);
    Effects effects;
    const Effects::Camera camera;
    struct Step
    {
        float fTimer;
        bool bCurrent, bPrevious, bOn;
        float fProgress;
    };
    // Progress is the timer over the fade time of 2, so a timer of 1 gives 0.5. The previous table
    // alone keeps the effect on at 0.5 but not at 1, when it has faded out; a current table keeps
    // it on at 1.
    for (const Step& step : {Step{1.0f, false, true, true, 0.5f}, Step{2.0f, false, true, false, 1.0f}, Step{2.0f, true, true, true, 1.0f},
                             Step{0.0f, false, false, false, 0.0f}})
    {
        scene.SetValue(Env::kColorGradingFadeTimer, step.fTimer);
        effects.Update(&scene, step.bCurrent, step.bPrevious, camera);
        EXPECT_EQ(effects.IsEnabled(Effects::kColorGrading), step.bOn) << step.fTimer;
        // An effect that is off keeps its old parameters, so fProgress counts only in the steps
        // that are on.
        if (step.bOn)
        {
            EXPECT_FLOAT_EQ(effects.GetParameter(69), step.fProgress);
            EXPECT_FLOAT_EQ(effects.GetParameter(70), 1.0f) << "bilinear filtering";
        }
    }
}
}
}
