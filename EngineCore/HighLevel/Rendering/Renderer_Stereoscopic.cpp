#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

#include <algorithm>
#include <iterator>

namespace Quorin::EngineCore
{
namespace
{
// The camera's aspect-ratio factor of each mode: the halves of side by side are narrow, those one
// above the other wide.
constexpr float kStereoAspectFactors[] = {1.0f, 0.5f, 2.0f, 1.0f, 1.0f, 1.0f, 1.0f};

float StereoAspectFactor(uint8 mode) { return mode < std::size(kStereoAspectFactors) ? kStereoAspectFactors[mode] : 1.0f; }

bool IsSideBySide(uint8 mode) { return mode == 1 || mode == 5; }
bool IsOneAboveTheOther(uint8 mode) { return mode == 2 || mode == 6; }

// Where an eye is drawn, `side` -1 for the first and +1 for the second: the first on the left half,
// or on the upper half (rows count from the bottom).
bool EyeViewport(uint8 mode, float side, float (&viewport)[4])
{
    const bool second = side > 0.0f;
    if (IsSideBySide(mode))
    {
        const float half[4] = {second ? 0.5f : 0.0f, 0.0f, 0.5f, 1.0f};
        std::copy(half, half + 4, viewport);
        return true;
    }
    if (IsOneAboveTheOther(mode))
    {
        const float half[4] = {0.0f, second ? 0.0f : 0.5f, 1.0f, 0.5f};
        std::copy(half, half + 4, viewport);
        return true;
    }
    return false;
}

// The per-eye camera values the projection and the lens-distortion effect read: the eye's half of
// the image around x = 0.5 + side / 4, the lens pulled towards the middle by the centre offset.
void SetEyeLens(ObjectCameraAttributes& lens, float side, const RendererStereoscopicSettings& settings)
{
    const float* coefficients = settings.aCoefficients;
    const float* scale = settings.aScale;
    const float* centreOffset = settings.aCentreOffset;
    const float eyeX = 0.5f + 0.25f * side;
    const float values[12] = {coefficients[0],
                              coefficients[1],
                              coefficients[2],
                              coefficients[3],
                              eyeX,
                              0.5f,
                              eyeX - side * centreOffset[0] * 0.25f,
                              0.5f - side * centreOffset[1] * 0.5f,
                              4.0f,
                              2.0f,
                              scale[0] * 0.25f,
                              scale[1] * 0.5f};
    std::copy(values, values + 12, lens.aRendererValues);
    lens.SetStereoShift(side * settings.fSeparation * 0.5f, settings.fConvergence);
    lens.SetProjectionShift(-side * centreOffset[0], -side * centreOffset[1]);
}

void ClearEyeLens(ObjectCameraAttributes& lens)
{
    const float values[12] = {0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f};
    std::copy(values, values + 12, lens.aRendererValues);
    lens.SetStereoShift(0.0f, 0.0f);
    lens.SetProjectionShift(0.0f, 0.0f);
}
}

bool Renderer::RenderStereoscopic(Scene* scene, const RendererStereoscopicSettings& settings, bool clear)
{
    const uint8 mode = settings.iMode;
    const float separation = settings.fSeparation;
    GFXRenderTarget* target = pDevice ? pDevice->GetCurrentRenderTarget() : nullptr;
    if (!target)
        return Render(scene, clear);
    iStereoscopicMode = mode;
    Object* camera = scene ? scene->GetActiveCamera() : nullptr;
    ObjectCameraAttributes* lens = camera ? camera->GetCameraAttributes() : nullptr;
    const bool interlaced = mode == 3 || mode == 4;
    if (interlaced)
    {
        // One clear and one mask for both eyes; each eye then draws on its own lines only.
        if (clear)
        {
            pDevice->SetDefaultClearColor(scene ? scene->GetBackgroundColor() : iDefaultClearColor);
            pDevice->Clear({.bColor = true, .bDepth = true, .bStencil = true, .bRefreshViewport = true, .iColor = pDevice->GetDefaultClearColor()});
        }
        if (scene)
            pDevice->DrawStereoscopicInterlaceMask(mode == 3);
    }
    float viewport[4];
    std::copy(target->GetViewport(), target->GetViewport() + 4, viewport);
    const Vector3 translation = camera ? camera->GetTransform().GetTranslation() : Vector3();
    const float aspectScale = lens ? lens->GetAspectRatioScale() : 1.0f;
    const float factor = StereoAspectFactor(mode);
    if (lens)
    {
        lens->SetAspectRatioScale(aspectScale * factor);
        lens->SetStereoShift(lens->GetStereoShift()[0], settings.fConvergence);
    }
    oHUDManager.SetViewportScale(factor);

    bool drawn = true;
    for (const float side : {-1.0f, 1.0f})
    {
        if (lens)
        {
            SetEyeLens(*lens, side, settings);
            // Half the separation to the left, then the whole of it back to the right.
            camera->GetTransform().Translate(Vector3(side > 0.0f ? separation : -separation * 0.5f, 0.0f, 0.0f), kLocalSpace);
        }
        pDevice->SetStereoscopicEye(side > 0.0f ? 2 : 1);
        float eye[4];
        if (EyeViewport(mode, side, eye))
            target->SetViewport(eye);
        // The second eye is drawn even when the first failed.
        drawn = Render(scene, clear && !interlaced) && drawn;
    }

    if (lens)
    {
        ClearEyeLens(*lens);
        camera->GetTransform().SetTranslation(translation, kParentSpace);
        lens->SetAspectRatioScale(aspectScale);
        camera->Update(false);
    }
    oHUDManager.SetViewportScale(1.0f);
    pDevice->SetStereoscopicEye(0);
    // Later frames draw everywhere again.
    if (interlaced)
        pDevice->SetStencilEqualTest(false, 0);
    target->SetViewport(viewport);
    oHUDManager.Clear();
    iStereoscopicMode = 0;
    return drawn;
}
}
