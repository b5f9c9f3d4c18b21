/*
 * Draws what a scene's cameras see into the render maps attached to them. Each camera with a map
 * and an active chain is drawn either straight into the map's framebuffer or, failing that, into a
 * corner of the current target that is then copied to the map's texture. The camera's aspect-ratio
 * scale and stereo shift are changed for the draw and put back afterwards, so its other views are
 * not affected.
 */
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererViewportScope.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <algorithm>

namespace Quorin::EngineCore
{
namespace
{
constexpr float kSmallestRatio = 1e-6f;
constexpr uint8 kKeepContents = 0;

// A zero, tiny or negative denominator gives 0 instead of a division, so a texture without height
// has an aspect of 0.
float Ratio(float numerator, float denominator) { return denominator < kSmallestRatio ? 0.0f : numerator / denominator; }
}

bool Renderer::OpenRenderMap(GFXRenderMap& map, const GFXRenderTarget& target, bool& framebuffer, float (&viewport)[4])
{
    viewport[0] = viewport[1] = 0.0f;
    viewport[2] = viewport[3] = 1.0f;
    // The chain stops at the first failure, so the framebuffer is enabled last, once the map has
    // all it needs. When this gives true, the caller must disable the framebuffer again.
    framebuffer = pDevice->GetCaps().bFramebufferObjects && map.CreateRenderTexture() && map.GetColorTexture() && map.GetFramebuffer() &&
                  pDevice->EnableRenderTextureFramebuffer(map.GetFramebuffer());
    if (framebuffer)
        return true;
    // Without a framebuffer of its own the map is drawn into a corner of the target and copied.
    const float width = float(target.GetSurfaceWidth()), height = float(target.GetSurfaceHeight());
    if (!map.Resize(uint32(width), uint32(height)) || !map.GetColorTexture())
        return false;
    if (width > 0.0f && height > 0.0f)
    {
        // The viewport is the texture's share of the target: 512 by 512 on a target of 1024 by
        // 2048 gives 0.5 by 0.25. A texture larger than the target is capped at 1.
        viewport[2] = std::min(1.0f, float(map.GetColorTexture()->GetWidth()) / width);
        viewport[3] = std::min(1.0f, float(map.GetColorTexture()->GetHeight()) / height);
    }
    return true;
}

void Renderer::RenderMaps()
{
    GFXRenderTarget* target = pDevice ? pDevice->GetCurrentRenderTarget() : nullptr;
    if (!pScene || !target || !pDevice->IsInitialized() || !target->GetSurfaceWidth() || !target->GetSurfaceHeight())
        return;
    const SceneObjectFastAccessCache& kinds = pScene->GetObjectFastAccessCache();
    for (uint32 i = 0; i < kinds.GetCount(SceneObjectFastAccessCache::kCamera); ++i)
        if (Object* camera = kinds.GetAt(SceneObjectFastAccessCache::kCamera, i))
            RenderMap(camera, *target);
}

void Renderer::RenderMap(Object* camera, GFXRenderTarget& target)
{
    ObjectCameraAttributes* attributes = camera->GetCameraAttributes();
    GFXRenderMap* map = attributes ? GFXRenderMap::From(attributes->GetRenderMap()) : nullptr;
    // A map that has no colour texture yet is skipped before OpenRenderMap could create one.
    if (!map || !IsChainActive(camera) || !map->GetColorTexture())
        return;
    float viewport[4];
    bool framebuffer = false;
    if (!OpenRenderMap(*map, target, framebuffer, viewport))
        return;
    // Read only after OpenRenderMap, which may have resized the map.
    const GFXTexture& texture = *map->GetColorTexture();
    const float textureAspect = Ratio(float(texture.GetWidth()), float(texture.GetHeight()));
    const float targetAspect = Ratio(float(target.GetSurfaceWidth()), float(target.GetSurfaceHeight()));
    // With a scale of 1, a target of 1600 by 800 and a square texture, the scale set below is 2
    // with a framebuffer and 1 without.
    const float scale = attributes->GetAspectRatioScale();
    const float eyeShift = attributes->GetStereoShift()[0], focalDistance = attributes->GetStereoShift()[1];
    // The projection the view builds must fill the map's own proportions, not the target's.
    attributes->SetAspectRatioScale(framebuffer ? Ratio(scale * targetAspect, textureAspect) : Ratio(scale, textureAspect));
    // The eye shift is dropped, so the map is drawn from the middle; the focal distance stays.
    attributes->SetStereoShift(0.0f, focalDistance);
    {
        const RendererViewportScope scope(target, viewport);
        if (pDevice->BeginScene(true, true, 1))
        {
            RenderView(camera, nullptr, nullptr);
            pDevice->EndScene();
            if (!framebuffer)
                target.CopyToTexture(texture);
        }
        // Stands outside the BeginScene test, so the framebuffer is disabled even when the scene
        // could not begin.
        if (framebuffer)
            pDevice->DisableRenderTextureFramebuffer(kKeepContents);
    }
    attributes->SetAspectRatioScale(scale);
    attributes->SetStereoShift(eyeShift, focalDistance);
}
}
