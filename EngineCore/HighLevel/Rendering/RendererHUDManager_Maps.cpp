/*
 * Renders each enabled HUD output of the queued trees into the colour texture of its own render
 * map. RenderToMaps walks trees and outputs and hands each usable one to RenderOutput, which opens
 * the map, draws its elements through DrawComponent inside a 2D section, then closes the map. The
 * aspect ratio members are overwritten for each output, so they must be set before its components
 * are drawn.
 */
#include "EngineCore/HighLevel/HUD/HUDOutput.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererHUDManager.h"
#include "EngineCore/HighLevel/Rendering/RendererViewportScope.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFX2DLayer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Quorin::EngineCore
{
bool RendererHUDManager::RenderToMaps()
{
    GFXDevice* device = GetDevice();
    GFXRenderTarget* target = device ? device->GetCurrentRenderTarget() : nullptr;
    // Having no device or no current target counts as nothing to do, not as a failure.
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
    float viewport[4];
    bool framebuffer = false;
    if (!pRenderer || !pRenderer->OpenRenderMap(map, target, framebuffer, viewport))
        return;
    const GFXTexture* texture = map.GetColorTexture();
    const RendererViewportScope scope(target, viewport);
    // A 512 by 256 map gives 2.0 here and 0.5 for the inverse.
    fAspectRatio = float(texture->GetWidth()) * HUDTree::InverseOrZero(float(texture->GetHeight()));
    fInverseAspectRatio = HUDTree::InverseOrZero(fAspectRatio);
    if (device.BeginScene(false, false, 0))
    {
        if (device.Get2DLayer().Begin2D(true, 1.0f))
        {
            device.SetColorWriteEnabled(true);
            device.SetDepthState(false, false);
            // Alpha is cleared to zero too, so whatever no element covers stays transparent in the
            // map.
            device.Clear({.bColor = true, .iColor = 0x00000000});
            for (HUDElement* component : output.GetElements())
                if ((component->iFlags & HUDElement::kFlagVisible) && component->iOpacity)
                    DrawComponent(tree, *component, Placement());
            device.Get2DLayer().End2D();
        }
        device.EndScene();
    }
    // Runs even if the scene or the 2D section did not begin, since the map has been opened by
    // then.
    if (framebuffer)
        device.DisableRenderTextureFramebuffer(0);
    else
        target.CopyToTexture(*texture);
}
}
