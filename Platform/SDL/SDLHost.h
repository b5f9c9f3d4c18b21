#pragma once

#include "Platform/Host/PlatformHost.h"
#include "Platform/SDL/SDLGameControllers.h"
#include "Platform/Services/SensorProxyAccelerometer.h"
#include "Platform/Services/SensorProxyCompass.h"

namespace Quorin::Platform
{
struct SDLLibrary;

// The desktop host: an SDL2 window with an OpenGL ES context (2.0, or 1.1 when asked or as the
// fallback). Its mouse, fingers, keys, text, game controllers, focus and quit come as host events;
// the clipboard is the desktop's. Runs on any SDL video driver, "offscreen" included (no display needed).
// SDL2 is loaded by the first `Create`; without it no window opens.
class SDLHost : public PlatformHost
{
public:
    SDLHost() = default;
    ~SDLHost() override;
    SDLHost(const SDLHost&) = delete;
    SDLHost& operator=(const SDLHost&) = delete;

    // A window of width x height points; high-density when the content scale asks for more than 1.
    bool Create(uint16 width, uint16 height, bool forceGLES1) override;
    void Destroy() override;
    [[nodiscard]] uint32 GetSamples() const override { return iSamples; }
    bool MakeCurrent() override;
    bool MakeOverlayCurrent() override;
    void Present() override;
    bool PollEvent(HostEvent& event) override;
    void GetBackingSize(uint32& width, uint32& height) const override;
    bool SetClipboardText(const char* text) override;
    [[nodiscard]] bool GetClipboardText(EngineCore::String& text) override;
    void SetTextInput(bool on) override;
    void SetWakeLock(bool keepAwake) override;
    // The machine's accelerometer through iio-sensor-proxy, where it has one.
    bool ReadAcceleration(float& x, float& y, float& z) override { return oAccelerometer.Read(x, y, z); }
    // Its compass through the same service, where it has one and lets this program read it.
    [[nodiscard]] bool HasCompass() override { return oCompass.IsPresent(); }
    bool SetCompassUpdates(bool on) override { return oCompass.SetUpdates(on); }
    bool ReadHeading(float& magneticHeading) override { return oCompass.Read(magneticHeading); }
    // The game controller that is the joypad, where it reports a rumble.
    bool Rumble(uint8 joypad, float strength, uint32 milliseconds) override { return oControllers.Rumble(joypad, strength, milliseconds); }

    [[nodiscard]] uint32 GetCurrentContextAPI() const override;
    [[nodiscard]] bool GetMainScreenSize(uint32& width, uint32& height) const override;
    [[nodiscard]] float GetMainScreenScale() const override;
    [[nodiscard]] void* GetProcAddress(const char* name) const override;

    // The engine's key code of an SDL key code; 255 for keys the engine has no code for.
    [[nodiscard]] static uint8 ToEngineKeyCode(int32 sdlKey);
    // One SDL event as a host event; false for events the shell does not use.
    [[nodiscard]] bool Translate(const void* sdlEvent, HostEvent& event) const;

private:
    // A context of that version on the window, not made current; null when refused.
    void* NewContext(int majorVersion);
    bool CreateContext(int majorVersion);
    // A window of `samples` samples (0 for none) with a current context of that version on it; false,
    // with nothing left, when either is refused.
    bool OpenWindow(uint16 width, uint16 height, int samples, int majorVersion);

    // Loaded by the first window made.
    const SDLLibrary* pSDL = nullptr;
    void* pWindow = nullptr;
    void* pContext = nullptr;
    void* pOverlayContext = nullptr;
    int iContextVersion = 0;
    uint32 iSamples = 0;
    bool bVideoStarted = false;
    SensorProxyAccelerometer oAccelerometer;
    SensorProxyCompass oCompass;
    SDLGameControllers oControllers;
};
}
