#pragma once

#include "EngineCore/HighLevel/Rendering/RendererHUDManager.h"
#include "EngineCore/HighLevel/Rendering/RendererShadowManager.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"

namespace Quorin::EngineCore
{
class Scene;

// Draws the views of a frame into the current render target at its viewport: a scene from its
// active camera, then the HUD trees added for the view. The kernel owns one, made once the graphics
// device is initialised. The drawing passes arrive with the device's back ends: until then a view
// draws nothing and its HUD trees are let go.
class Renderer : public TaggedObject<kMemoryTagNone>
{
public:
    Renderer() = default;
    virtual ~Renderer() = default;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // False when the drawing failed (a driver fault); the kernel then falls back to safe settings.
    // A null scene draws no scene: the target is only cleared, when asked.
    virtual bool Render(Scene* scene, bool clear);
    // The same view for two eyes; `mode` is the stereoscopic layout (1 to 6).
    virtual bool RenderStereoscopic(Scene* scene, float separation, float convergence, const float coefficients[4], const float scale[2],
                                    const float centreOffset[2], uint8 mode, bool clear);

    RendererHUDManager& GetHUDManager() { return oHUDManager; }
    RendererShadowManager& GetShadowManager() { return oShadowManager; }

    // Settings of the engine options.
    void SetFrameFlag(bool flag) { bFrameFlag = flag; }
    bool GetFrameFlag() const { return bFrameFlag; }
    void SetUseSoftParticles(bool use) { bSoftParticles = use; }
    bool GetUseSoftParticles() const { return bSoftParticles; }
    void SetUseLowResolutionParticles(bool use) { bLowResolutionParticles = use; }
    bool GetUseLowResolutionParticles() const { return bLowResolutionParticles; }
    void SetUseAutomaticRuntimeBatching(bool use) { bAutomaticRuntimeBatching = use; }
    bool GetUseAutomaticRuntimeBatching() const { return bAutomaticRuntimeBatching; }
    void SetOption71(uint32 value) { iOption71 = value; }
    uint32 GetOption71() const { return iOption71; }
    void SetHardwareOcclusionEnabled(bool enabled) { bHardwareOcclusion = enabled; }
    bool IsHardwareOcclusionEnabled() const { return bHardwareOcclusion; }

protected:
    // The view is done: its HUD trees are let go.
    void EndView() { oHUDManager.Clear(); }

private:
    RendererHUDManager oHUDManager;
    RendererShadowManager oShadowManager;
    bool bFrameFlag = false;
    bool bSoftParticles = false;
    bool bLowResolutionParticles = false;
    bool bAutomaticRuntimeBatching = true;
    uint32 iOption71 = 128;
    bool bHardwareOcclusion = true;
};
}
