#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// What the graphics device needs of the platform: the GL context the platform made current, the main
// screen, and the GL entry points. The platform layer implements it and hands it to the device
// (`GFXDevice::SetHost`), since the device's layer cannot include it.
class GFXDeviceHost
{
public:
    static constexpr uint32 kContextAPINone = 0;
    static constexpr uint32 kContextAPIGLES1 = 1;
    static constexpr uint32 kContextAPIGLES2 = 2;

    virtual ~GFXDeviceHost() = default;

    // The API of the current context: kContextAPIGLES2 for OpenGL ES 2.0 or later.
    [[nodiscard]] virtual uint32 GetCurrentContextAPI() const = 0;
    // The main screen's bounds in points; false without a screen.
    [[nodiscard]] virtual bool GetMainScreenSize(uint32& width, uint32& height) const = 0;
    // Pixels per point; 0 when the screen does not say.
    [[nodiscard]] virtual float GetMainScreenScale() const = 0;
    // The address of a GL entry point by its name ("glClear"), null when there is none.
    [[nodiscard]] virtual void* GetProcAddress(const char* name) const = 0;
};
}
