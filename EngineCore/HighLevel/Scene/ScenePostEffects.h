#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class SceneEnvironment;

// The post effects of one view as the render target takes them: which effects are on and their
// parameters, worked out from the scene's settings and the view's camera. An effect that is off
// keeps the parameters it had. Textures, meshes and matrices stay with the renderer, which reads
// them from the scene and the camera itself.
class ScenePostEffects
{
public:
    enum Effect : uint8
    {
        kBloom = 0,
        kColorLevels = 1,
        kColorSaturation = 2,
        kMotionBlur = 3,
        kMonochrome = 4,
        kDepthBlur = 5,
        kAmbientOcclusion = 6,
        kDistortion = 7,
        kDepthColor = 8,
        kContrast = 9,
        kVelocityBlur = 10,
        kDistortionMap = 11,
        kDistortionMesh = 13,
        kGamma = 14,
        kColorGrading = 15,
        kLensDistortion = 16,
        kChromaticAberration = 17,
        kEffectCount = 18
    };
    static constexpr uint32 kParameterCount = 85;
    static constexpr uint32 kLensDistortionValues = 12;

    // What the view's camera says, as the camera package sets it.
    struct Camera
    {
        float fNear = 1.0f;
        float fFar = 1000.0f;
        float fDepthBlurFactor = 0.0f;
        float fDepthBlurFocusRangeMin = 0.0f;
        float fDepthBlurFocusRangeMax = 9999.0f;
        float fDistortionFactor = 0.0f;
        float fDistortionAmplitude = 0.01f;
        float fDistortionFrequency = 0.15f;
        float fDistortionTiling = 1.0f;
        // A map texture, or a pixel map that has its texture.
        bool bHasDistortionMap = false;
        float fDistortionMapFactor = 0.0f;
        float fDistortionMapAmplitude = 0.01f;
        float afDistortionMapUVOffset[2] = {0.0f, 0.0f};
        float afDistortionMapUVScale[2] = {1.0f, 1.0f};
        uint8 aiDistortionMapAddressingModes[2] = {0, 0};
        bool bHasDistortionMesh = false;
        bool bDistortionMeshEnabled = true;
        bool bDistortionMeshClears = false;
        // 0xRRGGBBAA.
        uint32 iDistortionMeshClearColor = 0;
        float fVelocityBlurFactor = 0.0f;
        float fMotionBlurFactor = 0.0f;
        float fChromaticAberrationFactor = 0.0f;
        float fChromaticAberrationAmplitude = 0.0f;
        // Coefficients 0 to 3, then the eight values stereoscopic rendering stores.
        float afLensDistortion[kLensDistortionValues] = {};
    };

    // Every effect switched on or off for the scene (none without one) and the camera (read only
    // with a scene). `hasGradingTexture` and `hasPreviousGradingTexture` say which colour-grading
    // tables the scene holds.
    void Update(const SceneEnvironment* scene, bool hasGradingTexture, bool hasPreviousGradingTexture, const Camera& camera);

    [[nodiscard]] bool IsEnabled(uint32 effect) const { return effect < kEffectCount && abEnabled[effect]; }
    [[nodiscard]] float GetParameter(uint32 index) const { return index < kParameterCount ? afParameters[index] : 0.0f; }

private:
    void Enable(Effect effect, bool on) { abEnabled[effect] = on; }

    bool abEnabled[kEffectCount] = {};
    float afParameters[kParameterCount] = {};
};
}
