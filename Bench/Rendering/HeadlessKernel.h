#pragma once

#include "EngineCore/HighLevel/HighLevelServices.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "Platform/Headless/HeadlessGLHost.h"

#include <cstdlib>

namespace Quorin::Bench
{
// The kernel with its device on the software renderer, OpenGL ES 2.0, drawing into a `size`-pixel
// square target, and its renderer; shut down with it.
class HeadlessKernel
{
public:
    explicit HeadlessKernel(uint16 size)
    {
        using namespace EngineCore;
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        pKernel = Kernel::GetInstance();
        HighLevelServices::Install();
        bReady = pKernel->Init(1) && oHost.Create(size, size, false);
        GFXDevice* device = pKernel->GetGFXDevice();
        if (!bReady || !device)
            return;
        device->SetHost(&oHost);
        bReady = device->Init({.iWidth = size, .iHeight = size});
        if (!bReady)
            return;
        pKernel->SetMainRenderTarget(device->GetMainRenderTarget());
        device->SetCurrentRenderTarget(device->GetMainRenderTarget());
        pRenderer = pKernel->GetRenderer();
        bReady = pRenderer != nullptr;
    }
    ~HeadlessKernel()
    {
        pKernel->Shutdown();
        oHost.Destroy();
    }
    HeadlessKernel(const HeadlessKernel&) = delete;
    HeadlessKernel& operator=(const HeadlessKernel&) = delete;
    bool IsReady() const { return bReady; }

    EngineCore::Kernel* pKernel = nullptr;
    Platform::HeadlessGLHost oHost;
    EngineCore::Renderer* pRenderer = nullptr;

protected:
    bool bReady = false;
};

// The first frames compile the software renderer's shader variants (most of a second, spread over
// the first few frames as state combinations first appear): they are left out of the timing on both
// sides, so that the figure is the frame a game draws every time.
template <typename Frame>
void WarmUp(const Frame& frame)
{
    for (uint32 i = 0; i < 4; ++i)
        frame();
}
}
