#pragma once

#include "EngineCore/HighLevel/Input/INPDevice.h"
#include "Platform/Host/PlatformHost.h"
#include "Platform/Shell/QelEngine_Bridge.h"
#include "Platform/Shell/QelEngine_NotificationCenter.h"
#include "Tests/Support/ClientPackFixture.h"
#include "Tests/Support/FakeClock.h"

#include <deque>
#include <vector>

namespace Quorin::Testing
{
// A host that draws into the recording driver, counts what the shell asks of it and hands out the
// events a test scripts.
class ScriptedHost : public Platform::PlatformHost
{
public:
    uint32 iBackingWidth = 320;
    uint32 iBackingHeight = 480;
    uint32 iMakeCurrentCount = 0;
    uint32 iPresentCount = 0;
    uint32 iOverlayCount = 0;
    bool bCreated = false;
    bool bCreateFails = false;
    bool bForcedGLES1 = false;
    bool bTextInput = false;
    bool bWakeLock = false;
    bool bAccelerometer = false;
    float aAcceleration[3] = {};
    std::deque<Platform::HostEvent> aEvents;
    EngineCore::String sClipboard;

    bool Create(uint16, uint16, bool forceGLES1) override
    {
        bForcedGLES1 = forceGLES1;
        oSurface = oSurfaceOptions;
        return bCreated = !bCreateFails;
    }
    // The options of the last creation; the drawable has at most iMostSamples samples.
    Platform::HostSurfaceOptions oSurface;
    uint32 iMostSamples = 4;
    uint32 GetSamples() const override { return oSurface.iSamples > 1 ? std::min(oSurface.iSamples, iMostSamples) : 0; }
    void Destroy() override { bCreated = false; }
    bool MakeCurrent() override
    {
        ++iMakeCurrentCount;
        return true;
    }
    bool MakeOverlayCurrent() override
    {
        ++iOverlayCount;
        return true;
    }
    void Present() override { ++iPresentCount; }
    bool PollEvent(Platform::HostEvent& event) override
    {
        if (aEvents.empty())
            return false;
        event = aEvents.front();
        aEvents.pop_front();
        return true;
    }
    void GetBackingSize(uint32& width, uint32& height) const override
    {
        width = bCreated ? iBackingWidth : 0;
        height = bCreated ? iBackingHeight : 0;
    }
    bool SetClipboardText(const char* text) override
    {
        sClipboard = text;
        return true;
    }
    bool GetClipboardText(EngineCore::String& text) override
    {
        text = sClipboard;
        return true;
    }
    void SetTextInput(bool on) override { bTextInput = on; }
    void SetWakeLock(bool keepAwake) override { bWakeLock = keepAwake; }
    bool ReadAcceleration(float& x, float& y, float& z) override
    {
        x = aAcceleration[0], y = aAcceleration[1], z = aAcceleration[2];
        return bAccelerometer;
    }
    // A compass when `bCompass`; its heading while its updates run.
    bool bCompass = false;
    bool bCompassUpdates = false;
    float fHeading = 0.0f;
    bool HasCompass() override { return bCompass; }
    bool SetCompassUpdates(bool on) override
    {
        bCompassUpdates = on && bCompass;
        return bCompass;
    }
    bool ReadHeading(float& magneticHeading) override
    {
        magneticHeading = fHeading;
        return bCompassUpdates;
    }
    // The rumbles asked for, as (joypad, strength, milliseconds); taken when `bRumble`.
    struct RumbleCall
    {
        uint8 iJoypad;
        float fStrength;
        uint32 iMilliseconds;
    };
    std::vector<RumbleCall> aRumbles;
    bool bRumble = false;
    bool Rumble(uint8 joypad, float strength, uint32 milliseconds) override
    {
        aRumbles.push_back({joypad, strength, milliseconds});
        return bRumble;
    }
    uint32 GetCurrentContextAPI() const override { return oGL.GetCurrentContextAPI(); }
    bool GetMainScreenSize(uint32& width, uint32& height) const override { return oGL.GetMainScreenSize(width, height); }
    float GetMainScreenScale() const override { return 1.0f; }
    void* GetProcAddress(const char* name) const override { return oGL.GetProcAddress(name); }

private:
    EngineCore::Testing::RecordingGLHost oGL;
};

inline Platform::HostEvent Event(Platform::HostEvent::Kind kind, float x = 0.0f, float y = 0.0f, uint64 finger = 0)
{
    Platform::HostEvent event;
    event.eKind = kind;
    event.fX = x;
    event.fY = y;
    event.iFinger = finger;
    return event;
}

// The client's packs in a fresh folder, a fake clock, and the shell's process-wide state (bridge
// flags, notification queue) put back as a new process has it after every test.
class ShellTest : public ClientPackTest
{
protected:
    void SetUp() override
    {
        ClientPackTest::SetUp();
        // The log stays the recorder's.
        QelEngine_SetLogCallbacks(nullptr, nullptr, nullptr);
    }

    void TearDown() override
    {
        ClientPackTest::TearDown();
        QelEngine_ResetBridge();
        QelEngine_SetLogCallbacks(&QelEngine_LogCallback, &QelEngine_LogCallback, &QelEngine_LogCallback);
        Platform::QelEngine_NotificationCenter::GetSharedInstance().Reset();
    }

    EngineCore::INPDevice* Input() const { return pKernel->GetINPDevice(); }

    FakeClock oClock;
    ScriptedHost oHost;
};
}
