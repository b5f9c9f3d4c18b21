#pragma once

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "Platform/Headless/HeadlessGLHost.h"

namespace Quorin::Bench
{
// The engine's device on a headless llvmpipe context. Benchmarks derive from it and call `Start` once
// their environment (the driver's shader cache) is set.
class HeadlessDevice
{
public:
    HeadlessDevice() = default;
    HeadlessDevice(const HeadlessDevice&) = delete;
    HeadlessDevice& operator=(const HeadlessDevice&) = delete;
    ~HeadlessDevice()
    {
        oDevice.Shutdown();
        oHost.Destroy();
    }

    // A square target of `size`, OpenGL ES 1.1 (`gles1`) or 2.0, the frame begun and, with
    // `beginScene`, the scene cleared; false when any step fails.
    bool Start(uint32 size, bool gles1, bool beginScene)
    {
        bool ready = oHost.Create(size, size, gles1);
        oDevice.SetHost(&oHost);
        ready = ready && oDevice.Init({.iWidth = uint16(size), .iHeight = uint16(size)}) && oDevice.BeginFrame();
        return ready && (!beginScene || oDevice.BeginScene(true, true, 0));
    }

    Platform::HeadlessGLHost oHost;
    EngineCore::GFXDevice oDevice;
};
}
