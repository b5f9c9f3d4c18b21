#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "Platform/Host/PlatformHost.h"

namespace Quorin::Platform
{
// The headless host: an OpenGL ES context on Mesa's surfaceless EGL platform, drawing into a pbuffer
// of the window's size. Needs no display; llvmpipe renders when no GPU does. Its events are the ones a
// test or a batch run scripts with `PushEvent`; its clipboard lives in the process.
class HeadlessGLHost : public PlatformHost
{
public:
    HeadlessGLHost() = default;
    ~HeadlessGLHost() override;
    HeadlessGLHost(const HeadlessGLHost&) = delete;
    HeadlessGLHost& operator=(const HeadlessGLHost&) = delete;

    // Makes an OpenGL ES 2.0 context current (1.1 when `forceGLES1`, or when 2.0 cannot be had) on a
    // surface of width x height points, as many pixels each as the content scale capped by the screen's
    // scale. False, with a warning and nothing left behind, on failure. A pbuffer is never swapped: it
    // keeps its contents whatever the retained-backing option says.
    bool Create(uint16 width, uint16 height, bool forceGLES1) override;
    [[nodiscard]] uint32 GetSamples() const override { return iSamples; }
    void Destroy() override;
    [[nodiscard]] bool IsCreated() const { return pContext != nullptr; }

    [[nodiscard]] uint32 GetCurrentContextAPI() const override;
    [[nodiscard]] bool GetMainScreenSize(uint32& width, uint32& height) const override;
    [[nodiscard]] float GetMainScreenScale() const override { return fScreenScale; }
    // The screen this host stands for: its pixels per point (1 unless set), for the next `Create`.
    void SetScreenScale(float scale) { fScreenScale = scale; }
    [[nodiscard]] void* GetProcAddress(const char* name) const override;

    bool MakeCurrent() override;
    bool MakeOverlayCurrent() override;
    void Present() override;
    bool PollEvent(HostEvent& event) override;
    void GetBackingSize(uint32& width, uint32& height) const override;
    bool SetClipboardText(const char* text) override;
    [[nodiscard]] bool GetClipboardText(EngineCore::String& text) override;
    void SetTextInput(bool on) override { bTextInput = on; }
    // No screen blanks here: the request is only kept, for the scripted runs to read.
    void SetWakeLock(bool keepAwake) override { bWakeLock = keepAwake; }
    [[nodiscard]] bool IsWakeLockSet() const { return bWakeLock; }
    [[nodiscard]] bool IsTextInputOn() const { return bTextInput; }
    // The scripted accelerometer: no sample until a run gives one, then the latest it gave.
    void SetAcceleration(float x, float y, float z);
    bool ReadAcceleration(float& x, float& y, float& z) override;
    // The scripted compass: none until a run gives a heading, then that heading while its updates run.
    void SetHeading(float magneticHeading);
    [[nodiscard]] bool HasCompass() override { return bHasCompass; }
    bool SetCompassUpdates(bool on) override;
    bool ReadHeading(float& magneticHeading) override;
    // No joypad here rumbles.
    bool Rumble(uint8, float, uint32) override { return false; }

    // Queued for `PollEvent`, oldest first.
    void PushEvent(const HostEvent& event) { aEvents.Add(event); }

private:
    bool CreateContext(int clientVersion);
    // The configuration for the context version, multisampled as the options ask and the display allows.
    void* ChooseConfig(int renderableType);

    void* pDisplay = nullptr;
    void* pConfig = nullptr;
    void* pSurface = nullptr;
    void* pContext = nullptr;
    void* pOverlayContext = nullptr;
    // Presenting hands the frame to the driver.
    void (*pfnFlush)() = nullptr;
    uint16 iWidth = 0;
    uint16 iHeight = 0;
    uint32 iPixelWidth = 0;
    uint32 iPixelHeight = 0;
    float fScreenScale = 1.0f;
    uint32 iSamples = 0;
    bool bTextInput = false;
    bool bWakeLock = false;
    EngineCore::Array<HostEvent> aEvents;
    uint32 iNextEvent = 0;
    EngineCore::String sClipboard;
    bool bHasAcceleration = false;
    float aAcceleration[3] = {};
    bool bHasCompass = false;
    bool bCompassUpdates = false;
    float fHeading = 0.0f;
};
}
