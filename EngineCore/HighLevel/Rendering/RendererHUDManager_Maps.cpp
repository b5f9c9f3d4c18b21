#include "EngineCore/HighLevel/HUD/HUDOutput.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Rendering/RendererHUDManager.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <algorithm>

namespace Quorin::EngineCore
{
bool RendererHUDManager::RenderToMaps()
{
    GFXDevice* device = GetDevice();
    GFXRenderTarget* target = device ? device->GetCurrentRenderTarget() : nullptr;
    if (!target)
        return true;
    for (HUDTree* tree : aTrees)
        for (HUDOutput* output : tree->GetOutputs().GetValues())
            if (output && output->IsEnabled() && output->GetRenderMap() && output->GetRenderMap()->GetColorTexture())
                RenderOutput(*tree, *output, *device, *target);
    return true;
}

void RendererHUDManager::RenderOutput(const HUDTree& tree, const HUDOutput& output, GFXDevice& device, GFXRenderTarget& target)
{
    GFXRenderMap& map = *output.GetRenderMap();
    // Straight into the map's framebuffer where the device has them, else drawn on the target and copied.
    bool framebuffer = false;
    if (device.GetCaps().bFramebufferObjects && map.CreateRenderTexture() && map.GetColorTexture() && map.GetFramebuffer())
        framebuffer = device.EnableRenderTextureFramebuffer(map.GetFramebuffer());
    const float targetWidth = float(target.GetSurfaceWidth() ? target.GetSurfaceWidth() : device.GetMainScreenWidth());
    const float targetHeight = float(target.GetSurfaceHeight() ? target.GetSurfaceHeight() : device.GetMainScreenHeight());
    if (!framebuffer && !map.Resize(uint32(targetWidth), uint32(targetHeight)))
        return;
    const GFXTexture* texture = map.GetColorTexture();
    if (!texture)
        return;
    float saved[4];
    std::copy(target.GetViewport(), target.GetViewport() + 4, saved);
    float viewport[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    if (!framebuffer)
    {
        viewport[2] = targetWidth > 0.0f ? std::min(1.0f, float(texture->GetWidth()) / targetWidth) : 1.0f;
        viewport[3] = targetHeight > 0.0f ? std::min(1.0f, float(texture->GetHeight()) / targetHeight) : 1.0f;
    }
    target.SetViewport(viewport);
    fAspectRatio = float(texture->GetWidth()) * HUDTree::InverseOrZero(float(texture->GetHeight()));
    fInverseAspectRatio = HUDTree::InverseOrZero(fAspectRatio);
    if (device.BeginScene(false, false, 0))
    {
        if (device.Begin2D(true, 1.0f))
        {
            device.SetColorWriteEnabled(true);
            device.SetDepthState(false, false);
            device.Clear(true, false, false, false, 0x00000000);
            for (HUDElement* component : output.GetElements())
                if ((component->iFlags & HUDElement::kFlagVisible) && component->iOpacity)
                    DrawComponent(tree, *component, Placement());
            device.End2D();
        }
        device.EndScene();
    }
    if (framebuffer)
        device.DisableRenderTextureFramebuffer(0);
    else
        target.CopyToTexture(*texture);
    target.SetViewport(saved);
}
}
