#pragma once

#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

#include <algorithm>

namespace Quorin::EngineCore
{
// The target's viewport for the length of one offscreen image (a render map, a reflection), given
// back when the image is done.
class RendererViewportScope
{
public:
    RendererViewportScope(GFXRenderTarget& target, const float viewport[4]) : oTarget(target)
    {
        std::copy(target.GetViewport(), target.GetViewport() + 4, aSaved);
        target.SetViewport(viewport);
    }
    ~RendererViewportScope() { oTarget.SetViewport(aSaved); }
    RendererViewportScope(const RendererViewportScope&) = delete;
    RendererViewportScope& operator=(const RendererViewportScope&) = delete;

private:
    GFXRenderTarget& oTarget;
    float aSaved[4];
};
}
