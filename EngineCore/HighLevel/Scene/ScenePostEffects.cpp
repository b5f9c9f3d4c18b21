/*
 * Works out, for one view, which post effects are on and fills their parameters from the scene's
 * settings and the camera. Update goes through the effects one by one: a threshold test decides
 * the switch, then the values go into that effect's own stretch of the parameter array. The
 * stretches do not overlap, so the order of the blocks does not matter. Without a scene each test
 * fails and the effects are switched off.
 */
#include "EngineCore/HighLevel/Scene/ScenePostEffects.h"

#include "EngineCore/HighLevel/Scene/SceneEnvironment.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace Quorin::EngineCore
{
namespace
{
constexpr float kOn = 0.001f;
using Env = SceneEnvironment;
}

void ScenePostEffects::Update(const SceneEnvironment* scene, bool hasGradingTexture, bool hasPreviousGradingTexture, const Camera& camera)
{
    // Sets parameters from `first` on, when the effect is on.
    auto set = [this](bool on, uint32 first, std::initializer_list<float> values) {
        if (!on)
            return;
        // Values go to consecutive slots with no bounds check: four values from 6 fill 6 to 9. A
        // new block must end below kParameterCount; the highest slot written now is 84.
        for (float value : values)
            afParameters[first++] = value;
    };
    auto value = [scene](Env::FloatValue setting) { return scene->GetValue(setting); };
    const float nearDistance = camera.fNear;
    const float farDistance = camera.fFar;
    const float range = farDistance - nearDistance;
    // Maps a distance to 0 at the near plane and 1 at the far plane. With planes at 1 and 1000,
    // 500 gives about 0.4995. Distances before the near plane are raised to just behind it, but
    // nothing caps the far side: 9999 gives about 10. Equal planes give 0 instead of a division by
    // zero.
    auto depth = [&](float distance) { return range != 0.0f ? (std::max(distance, nearDistance + kOn) - nearDistance) / range : 0.0f; };

    bool on = scene && value(Env::kColorLevelsAlpha) > kOn;
    Enable(kColorLevels, on);
    // The test is needed although `set` checks `on` itself: the list is built before the call, and
    // reading a setting without a scene would dereference null. Blocks that read only the camera
    // can do without it.
    if (on)
        set(on, 6, {value(Env::kColorLevelsAlpha), value(Env::kColorLevelsRed), value(Env::kColorLevelsGreen), value(Env::kColorLevelsBlue)});

    on = scene && value(Env::kColorSaturationAlpha) > kOn;
    Enable(kColorSaturation, on);
    if (on)
        set(on, 10, {value(Env::kColorSaturationAlpha), value(Env::kColorSaturationRed), value(Env::kColorSaturationGreen), value(Env::kColorSaturationBlue)});

    // Blur needs a focus range that leaves part of the view out. The defaults of 0 to 9999 cover
    // planes at 1 and 1000 entirely, so the effect stays off whatever the factor.
    on = scene && camera.fDepthBlurFactor > kOn &&
         (camera.fDepthBlurFocusRangeMin > nearDistance + kOn || camera.fDepthBlurFocusRangeMax < farDistance - kOn);
    Enable(kDepthBlur, on);
    set(on, 19, {camera.fDepthBlurFactor, depth(camera.fDepthBlurFocusRangeMin), depth(camera.fDepthBlurFocusRangeMax), nearDistance, farDistance});

    // The product decides, so a small amplitude can switch the effect off: at the default 0.01 a
    // factor of 0.05 gives 0.0005, below the threshold, while a factor of 1 passes.
    on = scene && camera.fDistortionFactor * camera.fDistortionAmplitude > kOn;
    Enable(kDistortion, on);
    set(on, 35, {camera.fDistortionFactor, camera.fDistortionAmplitude, camera.fDistortionFrequency, camera.fDistortionTiling});

    on = scene && camera.fDistortionMapFactor * camera.fDistortionMapAmplitude > kOn && camera.bHasDistortionMap;
    Enable(kDistortionMap, on);
    set(on, 55,
        {camera.fDistortionMapFactor, camera.fDistortionMapAmplitude, camera.afDistortionMapUVOffset[0], camera.afDistortionMapUVOffset[1],
         camera.afDistortionMapUVScale[0], camera.afDistortionMapUVScale[1], float(camera.aiDistortionMapAddressingModes[0]),
         float(camera.aiDistortionMapAddressingModes[1])});

    on = scene && camera.bHasDistortionMesh && camera.bDistortionMeshEnabled;
    Enable(kDistortionMesh, on);
    // Red, green and blue become 0 to 1 and the lowest byte is left out: 0xFF800040 gives 1, about
    // 0.502 and 0.
    const uint32 clear = camera.iDistortionMeshClearColor;
    set(on, 63, {camera.bDistortionMeshClears ? 1.0f : 0.0f, float(clear >> 24) / 255.0f, float((clear >> 16) & 0xFF) / 255.0f, float((clear >> 8) & 0xFF) / 255.0f});

    on = scene && camera.fVelocityBlurFactor > kOn;
    Enable(kVelocityBlur, on);
    set(on, 52, {camera.fVelocityBlurFactor});

    on = scene && camera.fMotionBlurFactor > kOn;
    Enable(kMotionBlur, on);
    set(on, 14, {camera.fMotionBlurFactor});

    on = scene && camera.fChromaticAberrationFactor * camera.fChromaticAberrationAmplitude > kOn;
    Enable(kChromaticAberration, on);
    set(on, 83, {camera.fChromaticAberrationFactor, camera.fChromaticAberrationAmplitude});

    on = scene && value(Env::kBloomIntensity) > kOn && value(Env::kBloomThreshold) < 0.999f;
    Enable(kBloom, on);
    if (on)
        set(on, 0,
            {value(Env::kBloomIntensity), value(Env::kBloomThreshold), value(Env::kBloomEffectParameter2), float(scene->GetBloomEffectParameter3()),
             value(Env::kBloomColoring), value(Env::kBloomMotionBlurFactor)});

    on = scene && value(Env::kMonochromeFilterAlpha) > kOn;
    Enable(kMonochrome, on);
    if (on)
        set(on, 15, {value(Env::kMonochromeFilterAlpha), value(Env::kMonochromeFilterRed), value(Env::kMonochromeFilterGreen), value(Env::kMonochromeFilterBlue)});

    // Contrast may be negative, so its size is tested, not its sign.
    on = scene && std::fabs(value(Env::kColorContrast)) > kOn;
    Enable(kContrast, on);
    if (on)
        set(on, 49, {value(Env::kColorContrast)});

    // A gamma of 1 changes nothing, so values within 0.001 of it leave the effect off.
    on = scene && value(Env::kGammaCorrection) > kOn && std::fabs(value(Env::kGammaCorrection) - 1.0f) > kOn;
    Enable(kGamma, on);
    if (on)
        set(on, 67, {value(Env::kGammaCorrection)});

    if (scene)
    {
        const float fadeTime = value(Env::kColorGradingFadeTime);
        // The elapsed share of the fade: a timer of 0.5 in a fade of 2 gives 0.25. A fade time
        // near zero gives 0 instead of a division by zero.
        const float progress = value(Env::kColorGradingFadeTimer) * (std::fabs(fadeTime) < 1e-6f ? 0.0f : 1.0f / fadeTime);
        // With only the previous table left, the effect stays on until the fade is practically
        // complete, so the old grading can fade out.
        on = value(Env::kColorGradingIntensity) > kOn && (hasGradingTexture || (hasPreviousGradingTexture && progress < 0.999999f));
        set(on, 68, {value(Env::kColorGradingIntensity), progress, float(scene->GetColorGradingFilteringMode())});
    }
    else
        on = false;
    Enable(kColorGrading, on);

    on = scene && value(Env::kAmbientOcclusionIntensity) > kOn && value(Env::kAmbientOcclusionDistance) > kOn;
    Enable(kAmbientOcclusion, on);
    if (on)
        set(on, 24,
            {value(Env::kAmbientOcclusionIntensity), value(Env::kAmbientOcclusionDistance), value(Env::kAmbientOcclusionSampleCount),
             value(Env::kAmbientOcclusionDepthBias), value(Env::kAmbientOcclusionNearRange), value(Env::kAmbientOcclusionFarRange),
             value(Env::kAmbientOcclusionColorRed), value(Env::kAmbientOcclusionColorGreen), value(Env::kAmbientOcclusionColorBlue), nearDistance,
             farDistance});

    on = scene && value(Env::kOffsetBlurStrength) > 1e-6f && value(Env::kOffsetBlurValue2) > 1e-6f;
    Enable(kDepthColor, on);
    if (on)
    {
        // The eight stored values go to these parameters, in their stored order.
        constexpr uint32 kTargets[] = {39, 44, 45, 46, 40, 41, 42, 43};
        // Relies on the eight settings from kOffsetBlurStrength on being consecutive in the enum;
        // the second, for instance, goes to parameter 44.
        for (uint32 i = 0; i < 8; ++i)
            afParameters[kTargets[i]] = value(Env::FloatValue(Env::kOffsetBlurStrength + i));
        set(on, 47, {nearDistance, farDistance});
    }

    const float* lens = camera.afLensDistortion;
    // Only the first four coefficients decide the switch, compared with exact zero, so tiny and
    // negative ones count. The other eight are passed along, and the pairs at 4 and 6 swap places:
    // values 4 and 5 go to 77 and 78, values 6 and 7 to 75 and 76.
    on = scene && (lens[0] != 0.0f || lens[1] != 0.0f || lens[2] != 0.0f || lens[3] != 0.0f);
    Enable(kLensDistortion, on);
    set(on, 71, {lens[0], lens[1], lens[2], lens[3]});
    set(on, 77, {lens[4], lens[5]});
    set(on, 75, {lens[6], lens[7]});
    set(on, 79, {lens[8], lens[9], lens[10], lens[11]});
}
}
