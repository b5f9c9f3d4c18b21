#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class GFXDevice;
class GFXGLInfo;
struct GFXDeviceBackend;

// The OpenGL ES 1.x back end. The 2.0 back end shares its capability reading and its shutdown.
class GFXDeviceGLES
{
public:
    // The fixed-function back end's table: no programs.
    static const GFXDeviceBackend kBackend;

    // Fills the device's capability block from the driver and marks the device initialised.
    static void QueryCapabilities(GFXDevice& device);
    // The fixed-function frame starts with the full ambient light.
    static void BeginFrameHook();
    static void Shutdown(GFXDevice& device);

    // What both back ends read alike: the surface, the driver's names, the extensions that mean the
    // same on both, with the log lines of the surface and the driver.
    static void QueryCommonCapabilities(GFXDevice& device, const GFXGLInfo& info, bool shadingLanguage);
    // "<title>" and one line a known extension, between dashes.
    static void LogExtensions(const GFXGLInfo& info, const char* title);
    // The window's context goes, the current and default targets are released, and the device is no
    // longer initialised; the three lines go to `logCategory`.
    static void ShutdownWindow(GFXDevice& device, uint32 logCategory);
};
}
