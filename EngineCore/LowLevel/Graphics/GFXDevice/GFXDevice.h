#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Quorin::EngineCore
{
class GFXRenderTarget;

// The graphics device. The kernel only constructs it; the client initialises it once it has a window.
// The drawing back ends come later: until then an initialised device has its main render target and
// its settings, and frames go nowhere.
class GFXDevice
{
public:
    static constexpr uint32 kMaxSwapInterval = 4;
    static constexpr uint32 kMaxVertexLightsPerPass = 6;
    static constexpr uint32 kMaxPixelLightsPerPass = 12;

    GFXDevice() = default;
    ~GFXDevice() { Shutdown(); }
    GFXDevice(const GFXDevice&) = delete;
    GFXDevice& operator=(const GFXDevice&) = delete;

    // Covers the window rectangle with the main render target. False when the target cannot be made.
    bool Init(uint16 x, uint16 y, uint16 width, uint16 height);
    // Releases what initialisation made: a device that was never initialised has nothing to release.
    bool Shutdown();
    bool IsInitialized() const { return (iDeviceFlags & kDeviceFlagInitialized) != 0; }
    // Hands the queued rendering commands to the back end (with `finish`, waits for them); nothing
    // before the device is initialised or while rendering is suspended.
    void Flush(bool finish);

    GFXRenderTarget* GetMainRenderTarget() const { return pMainRenderTarget; }
    GFXRenderTarget* GetCurrentRenderTarget() const { return pCurrentRenderTarget; }
    // Not held: the owner of the target keeps it alive while it is current.
    bool SetCurrentRenderTarget(GFXRenderTarget* target);
    void BeginFrame() {}
    void EndFrame() {}
    // Nothing while rendering is suspended.
    void Present();
    uint32 GetPresentedFrameCount() const { return iPresentedFrames; }
    void SetRenderingSuspended(bool suspended) { bRenderingSuspended = suspended; }
    bool IsRenderingSuspended() const { return bRenderingSuspended; }
    // Stored, at most 4; the OpenGL ES back ends ignore it.
    void SetSwapInterval(uint32 interval);
    uint32 GetSwapInterval() const { return iSwapInterval; }
    // Degrees: 0, 90, -90 or 180.
    void SetScreenRotation(int16 degrees) { iScreenRotation = degrees; }
    int16 GetScreenRotation() const { return iScreenRotation; }

    // The back end reports what the hardware allows; before, anisotropy 1 and no bias.
    void SetTextureLimits(uint32 maxAnisotropy, float maxMipmapBias);
    uint32 GetMaxAnisotropy() const { return iMaxAnisotropy; }
    float GetMaxMipmapBias() const { return fMaxMipmapBias; }
    // Bounded by the maximum anisotropy.
    void SetAnisotropyLevel(uint32 level);
    uint32 GetAnisotropyLevel() const { return iAnisotropyLevel; }
    // Clamped to [-maximum, maximum]; a NaN gives -maximum.
    void SetMipmapBias(float bias);
    float GetMipmapBias() const { return fMipmapBias; }

    // The back end's capabilities: the two kinds of shader programs, and whether the fixed-function
    // pipeline is there to fall back on.
    void SetProgramCapabilities(bool firstKind, bool secondKind, bool fixedFunction);
    // Quality 2 takes every program kind the hardware has; 1 only the first, the second only without
    // a fixed-function pipeline; 0 programs only where there is no fixed-function pipeline. False,
    // with nothing changed, for other values.
    bool SelectShaderQuality(uint32 quality);
    bool IsProgramSwitchOn(uint32 index) const { return index < 2 && aProgramSwitches[index]; }
    // Prepares the program that the descriptor names; kind 0 is a generic program. Nothing while
    // programs are switched off or without a back end.
    void SetupProgramFromDescriptor(uint8 kind, const uint32 descriptor[4]);
    void SetDumpShaders(bool dump) { bDumpShaders = dump; }
    bool IsDumpShaders() const { return bDumpShaders; }

    void SetSlopeScaleDepthBiasEnabled(bool enabled) { bSlopeScaleDepthBias = enabled; }
    bool IsSlopeScaleDepthBiasEnabled() const { return bSlopeScaleDepthBias; }
    // The switch beside it, which engine option 72 drives.
    void SetSecondDepthBiasSwitch(bool enabled) { bSecondDepthBiasSwitch = enabled; }
    bool IsSecondDepthBiasSwitch() const { return bSecondDepthBiasSwitch; }
    // At most 6 and 12.
    void SetMaxVertexLightsPerPass(uint32 count) { iMaxVertexLights = count < kMaxVertexLightsPerPass ? count : kMaxVertexLightsPerPass; }
    void SetMaxPixelLightsPerPass(uint32 count) { iMaxPixelLights = count < kMaxPixelLightsPerPass ? count : kMaxPixelLightsPerPass; }
    uint32 GetMaxVertexLightsPerPass() const { return iMaxVertexLights; }
    uint32 GetMaxPixelLightsPerPass() const { return iMaxPixelLights; }

private:
    static constexpr uint32 kDeviceFlagInitialized = 0x1;

    uint32 iDeviceFlags = 0;
    uint16 aWindow[4] = {};
    GFXRenderTarget* pMainRenderTarget = nullptr;
    GFXRenderTarget* pCurrentRenderTarget = nullptr;
    uint32 iPresentedFrames = 0;
    bool bRenderingSuspended = false;
    uint32 iSwapInterval = 0;
    int16 iScreenRotation = 0;

    uint32 iMaxAnisotropy = 1;
    float fMaxMipmapBias = 0.0f;
    uint32 iAnisotropyLevel = 1;
    float fMipmapBias = 0.0f;

    bool aProgramCapabilities[2] = {};
    bool bFixedFunction = true;
    bool aProgramSwitches[2] = {};
    bool bDumpShaders = false;

    bool bSlopeScaleDepthBias = false;
    bool bSecondDepthBiasSwitch = false;
    uint32 iMaxVertexLights = kMaxVertexLightsPerPass;
    uint32 iMaxPixelLights = kMaxPixelLightsPerPass;
};
}
