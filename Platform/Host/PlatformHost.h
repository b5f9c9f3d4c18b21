#pragma once

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceHost.h"
#include "Platform/Host/HostEvent.h"

namespace Quorin::EngineCore
{
class String;
}

namespace Quorin::Platform
{
// What the view asks of the drawable besides its size.
struct HostSurfaceOptions
{
    // Above 1: multisampled, with that many samples, or with the most the machine has when fewer.
    uint32 iSamples = 0;
    // Pixels per point wished; the drawable gets it capped by the screen's scale.
    float fContentScale = 1.0f;
    // The drawable keeps its contents after a presentation.
    bool bRetainedBacking = true;
};

// What the shell needs of the machine: an OpenGL ES context on a drawable, its presentation, the
// user's events and the clipboard. Two hosts: an SDL2 window and a headless EGL pbuffer.
class PlatformHost : public EngineCore::GFXDeviceHost
{
public:
    // Makes an OpenGL ES 2.0 context current (1.1 when `forceGLES1`, or when 2.0 cannot be had) on a
    // drawable of width x height points, as the surface options ask. False, with a warning and nothing left behind, on failure.
    virtual bool Create(uint16 width, uint16 height, bool forceGLES1) = 0;
    // For the drawables `Create` makes from now on.
    void SetSurfaceOptions(const HostSurfaceOptions& options) { oSurfaceOptions = options; }
    // Samples per pixel of the drawable made; 0 when it is not multisampled.
    [[nodiscard]] virtual uint32 GetSamples() const = 0;
    virtual void Destroy() = 0;
    virtual bool MakeCurrent() = 0;
    // A second OpenGL ES 2.0 context on the same drawable, with state of its own, made current: what the
    // platform draws over the engine's frame (the splash) then leaves the engine's cached GL state
    // true. Made on first use, gone with `Destroy`; false when none can be had. `MakeCurrent` goes back.
    virtual bool MakeOverlayCurrent() = 0;
    // Shows what was drawn into the default framebuffer.
    virtual void Present() = 0;
    // The next pending event; false when there is none.
    virtual bool PollEvent(HostEvent& event) = 0;
    // The drawable's size in pixels.
    virtual void GetBackingSize(uint32& width, uint32& height) const = 0;
    // False when the host has no clipboard.
    virtual bool SetClipboardText(const char* text) = 0;
    // Empty when the clipboard holds no text.
    [[nodiscard]] virtual bool GetClipboardText(EngineCore::String& text) = 0;
    // The host sends kText events only while text input is on.
    virtual void SetTextInput(bool on) = 0;
    // Keeps the screen from blanking while `keepAwake`.
    virtual void SetWakeLock(bool keepAwake) = 0;
    // The machine's latest acceleration in g on the device's axes (x right, y up, z out of the
    // screen: lying flat, screen up, reads (0, 0, -1)); false when it has no accelerometer.
    virtual bool ReadAcceleration(float& x, float& y, float& z) = 0;
    // The machine's compass: whether it has one; its updates started or stopped (true when taken);
    // its latest magnetic heading in degrees clockwise from north, 0 up to 360 (false while stopped or
    // before the first).
    [[nodiscard]] virtual bool HasCompass() = 0;
    virtual bool SetCompassUpdates(bool on) = 0;
    virtual bool ReadHeading(float& magneticHeading) = 0;
    // Drives a joypad's rumble at `strength`, 0 still to 1 full, for `milliseconds`; false where the
    // joypad has none.
    virtual bool Rumble(uint8 joypad, float strength, uint32 milliseconds) = 0;
    // The engine is about to stop (its game quit, or the player was asked to stop), its last frame still
    // on the drawable and its game still loaded.
    virtual void WillStopEngine() {}

protected:
    HostSurfaceOptions oSurfaceOptions;
};
}
