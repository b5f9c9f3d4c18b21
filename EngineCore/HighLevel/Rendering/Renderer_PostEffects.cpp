/*
 * Carries a camera's post-effect settings to the current render target and later runs the target's
 * chain of effects. The camera's attributes are first copied into a plain settings struct;
 * oPostEffects works out from it, the scene and the colour grading which effects are on and with
 * which parameters. Those flags and parameters, with the textures, mesh and matrices they need, go
 * to the target before its offscreen view is opened. The chain is run by a separate call, which
 * can also draw the HUD through a callback. A missing device or target counts as nothing to do,
 * not as a failure.
 */
#include "EngineCore/HighLevel/Rendering/Renderer.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <cstring>

namespace Quorin::EngineCore
{
// The loops in UpdatePostEffects pass the indices of one class straight to the other, so the
// counts must agree. Only the counts are checked here: the order of the effects and parameters
// must be kept equal by hand.
static_assert(ScenePostEffects::kEffectCount == GFXRenderTarget::kEffectCount);
static_assert(ScenePostEffects::kParameterCount == GFXRenderTarget::kEffectParameterCount);

namespace
{
// The image a camera's distortion map distorts by: a texture itself, or the texture a pixel map keeps
// up to date; none for a pixel map never sized, whose texture has no image yet.
Resource* DistortionMapTexture(Resource* map)
{
    // The type is tested before the cast. A null map fails both tests and comes out as null.
    if (map && map->GetType() == GFXPixelMap::kResourceType)
    {
        GFXTexture* texture = static_cast<GFXPixelMap*>(map)->GetTexture();
        return texture && texture->GetDeviceHandle() ? texture : nullptr;
    }
    return map && map->GetType() == GFXTexture::kResourceType ? map : nullptr;
}

// Textures and meshes are reduced to flags here; UpdatePostEffects hands the resources themselves
// to the target.
ScenePostEffects::Camera CameraSettings(const ObjectCameraAttributes& attributes)
{
    ScenePostEffects::Camera camera;
    camera.fNear = attributes.GetNearDistance();
    camera.fFar = attributes.GetFarDistance();
    camera.fDepthBlurFactor = attributes.fDepthBlurFactor;
    camera.fDepthBlurFocusRangeMin = attributes.fDepthBlurFocusRangeMin;
    camera.fDepthBlurFocusRangeMax = attributes.fDepthBlurFocusRangeMax;
    camera.fDistortionFactor = attributes.fDistortionFactor;
    camera.fDistortionAmplitude = attributes.fDistortionAmplitude;
    camera.fDistortionFrequency = attributes.fDistortionFrequency;
    camera.fDistortionTiling = attributes.fDistortionTiling;
    // The same helper picks the texture handed to the target, so a map without an image counts as
    // absent in both places.
    camera.bHasDistortionMap = DistortionMapTexture(attributes.GetDistortionMap()) != nullptr;
    camera.fDistortionMapFactor = attributes.fDistortionMapFactor;
    camera.fDistortionMapAmplitude = attributes.fDistortionMapAmplitude;
    for (uint32 i = 0; i < 2; ++i)
    {
        camera.afDistortionMapUVOffset[i] = attributes.aDistortionMapUVOffset[i];
        camera.afDistortionMapUVScale[i] = attributes.aDistortionMapUVScale[i];
        camera.aiDistortionMapAddressingModes[i] = attributes.aDistortionMapAddressingModes[i];
    }
    camera.bHasDistortionMesh = attributes.GetDistortionMesh() != nullptr;
    camera.bDistortionMeshEnabled = attributes.bDistortionMeshEnabled != 0;
    camera.bDistortionMeshClears = attributes.bDistortionMeshClear != 0;
    const uint8* clear = attributes.aDistortionMeshClearColor;
    // The first byte goes highest and the lowest is forced to 255: {16, 32, 48} gives 0x102030FF.
    // Each byte is widened before its shift, because a promoted int would overflow for 128 or more
    // shifted by 24.
    camera.iDistortionMeshClearColor = uint32(clear[0]) << 24 | uint32(clear[1]) << 16 | uint32(clear[2]) << 8 | 0xFF;
    camera.fVelocityBlurFactor = attributes.fVelocityBlurFactor;
    camera.fMotionBlurFactor = attributes.fMotionBlurFactor;
    camera.fChromaticAberrationFactor = attributes.fChromaticAberrationFactor;
    camera.fChromaticAberrationAmplitude = attributes.fChromaticAberrationAmplitude;
    // The raw copy below is right only while both arrays have the same size. SetEyeLens rewrites
    // these values before each eye is drawn, so a copy taken for one eye doesn't fit the other.
    static_assert(sizeof camera.afLensDistortion == sizeof attributes.aRendererValues);
    std::memcpy(camera.afLensDistortion, attributes.aRendererValues, sizeof camera.afLensDistortion);
    return camera;
}
}

bool Renderer::UpdatePostEffects(const Object* camera)
{
    GFXRenderTarget* target = pDevice ? pDevice->GetCurrentRenderTarget() : nullptr;
    const ObjectCameraAttributes* attributes = camera ? camera->GetCameraAttributes() : nullptr;
    if (!target || !attributes)
        return true;
    const Scene* scene = pScene;
    // Without a scene both gradings stay null, and the update still runs for the camera's own
    // effects.
    Resource* grading = scene ? scene->GetColorGradingTexture() : nullptr;
    Resource* previousGrading = scene ? scene->GetPreviousColorGradingTexture() : nullptr;
    // The parameters of an effect that is off stay as they were: the renderer keeps them for its one
    // main target.
    oPostEffects.Update(scene, grading != nullptr, previousGrading != nullptr, CameraSettings(*attributes));
    // Effects that are off are passed on too, so that one enabled for an earlier frame or camera
    // is switched off again.
    for (uint32 effect = 0; effect < ScenePostEffects::kEffectCount; ++effect)
        target->EnableEffect(effect, oPostEffects.IsEnabled(effect));
    for (uint32 index = 0; index < ScenePostEffects::kParameterCount; ++index)
        target->SetEffectParameter(index, oPostEffects.GetParameter(index));

    // An effect that is off gets null, which replaces the map or mesh of an earlier camera. The
    // grading textures and matrices below are instead left untouched while their effects are off.
    target->SetDistortionTexture(oPostEffects.IsEnabled(ScenePostEffects::kDistortionMap) ? DistortionMapTexture(attributes->GetDistortionMap()) : nullptr);
    target->SetClearDistortionMesh(oPostEffects.IsEnabled(ScenePostEffects::kDistortionMesh) ? attributes->GetDistortionMesh() : nullptr);
    if (oPostEffects.IsEnabled(ScenePostEffects::kColorGrading))
        target->SetColorGradingTextures(grading, previousGrading);
    if (oPostEffects.IsEnabled(ScenePostEffects::kVelocityBlur))
        target->SetViewProjection(attributes->GetViewProjectionMatrix());
    if (oPostEffects.IsEnabled(ScenePostEffects::kAmbientOcclusion))
        target->SetProjection(attributes->GetProjectionMatrix());
    target->BeginOffscreenView();
    return true;
}

bool Renderer::RenderPostProcess()
{
    GFXRenderTarget* target = pDevice ? pDevice->GetCurrentRenderTarget() : nullptr;
    if (!target)
        return true;
    // The lambda captures nothing, so it can be passed as a plain function; the renderer reaches
    // it through the data pointer.
    if (bHUDInPostProcess)
        target->SetPostRenderCallback(
            [](void* data)
            {
                Renderer* renderer = static_cast<Renderer*>(data);
                renderer->oHUDManager.Render(renderer->IsHUDReleasedAfterDrawing());
            },
            this);
    target->RenderPostProcessChain();
    // The callback holds a raw pointer to this renderer, so it is taken off once the chain has
    // run.
    if (bHUDInPostProcess)
        target->SetPostRenderCallback(nullptr, nullptr);
    return true;
}
}
