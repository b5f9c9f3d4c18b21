#pragma once

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceHost.h"

namespace Quorin::Platform
{
// The headless host of the graphics device: an OpenGL ES context on Mesa's surfaceless EGL platform,
// drawing into a pbuffer of the window's size. Needs no display; llvmpipe renders when no GPU does.
class HeadlessGLHost : public EngineCore::GFXDeviceHost
{
public:
    HeadlessGLHost() = default;
    ~HeadlessGLHost() override;
    HeadlessGLHost(const HeadlessGLHost&) = delete;
    HeadlessGLHost& operator=(const HeadlessGLHost&) = delete;

    // Makes an OpenGL ES 2.0 context current (1.1 when `forceGLES1`, or when 2.0 cannot be had) on a
    // surface of width x height pixels. False, with a warning and nothing left behind, on failure.
    bool Create(uint16 width, uint16 height, bool forceGLES1);
    void Destroy();
    bool IsCreated() const { return pContext != nullptr; }

    uint32 GetCurrentContextAPI() const override;
    bool GetMainScreenSize(uint32& width, uint32& height) const override;
    float GetMainScreenScale() const override { return 1.0f; }
    void* GetProcAddress(const char* name) const override;

private:
    bool CreateContext(int clientVersion);

    void* pDisplay = nullptr;
    void* pConfig = nullptr;
    void* pSurface = nullptr;
    void* pContext = nullptr;
    uint16 iWidth = 0;
    uint16 iHeight = 0;
};
}
