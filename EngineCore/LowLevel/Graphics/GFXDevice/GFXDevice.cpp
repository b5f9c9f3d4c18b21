#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

namespace Quorin::EngineCore
{
bool GFXDevice::Init(uint16 x, uint16 y, uint16 width, uint16 height)
{
    if (IsInitialized())
        return true;
    GFXRenderTarget* target = new (QUORIN_HERE) GFXRenderTarget();
    if (!target)
        return false;
    pMainRenderTarget = target;
    aWindow[0] = x;
    aWindow[1] = y;
    aWindow[2] = width;
    aWindow[3] = height;
    iDeviceFlags |= kDeviceFlagInitialized;
    return true;
}

bool GFXDevice::Shutdown()
{
    if (!IsInitialized())
        return true;
    Log::Message(2, "Graphic device shutting down...");
    pCurrentRenderTarget = nullptr;
    if (pMainRenderTarget)
        pMainRenderTarget->Release();
    pMainRenderTarget = nullptr;
    iDeviceFlags &= ~kDeviceFlagInitialized;
    return true;
}

void GFXDevice::Flush(bool) {}

bool GFXDevice::SetCurrentRenderTarget(GFXRenderTarget* target)
{
    pCurrentRenderTarget = target;
    return true;
}

void GFXDevice::Present()
{
    if (IsInitialized() && !bRenderingSuspended)
        ++iPresentedFrames;
}

void GFXDevice::SetSwapInterval(uint32 interval) { iSwapInterval = interval < kMaxSwapInterval ? interval : kMaxSwapInterval; }

void GFXDevice::SetTextureLimits(uint32 maxAnisotropy, float maxMipmapBias)
{
    iMaxAnisotropy = maxAnisotropy ? maxAnisotropy : 1;
    fMaxMipmapBias = maxMipmapBias > 0.0f ? maxMipmapBias : 0.0f;
}

void GFXDevice::SetAnisotropyLevel(uint32 level) { iAnisotropyLevel = level < iMaxAnisotropy ? level : iMaxAnisotropy; }

void GFXDevice::SetMipmapBias(float bias)
{
    // Written so that a NaN fails the first test and lands on the lower bound.
    if (!(bias >= -fMaxMipmapBias))
        fMipmapBias = -fMaxMipmapBias;
    else
        fMipmapBias = bias > fMaxMipmapBias ? fMaxMipmapBias : bias;
}

void GFXDevice::SetProgramCapabilities(bool firstKind, bool secondKind, bool fixedFunction)
{
    aProgramCapabilities[0] = firstKind;
    aProgramCapabilities[1] = secondKind;
    bFixedFunction = fixedFunction;
}

bool GFXDevice::SelectShaderQuality(uint32 quality)
{
    switch (quality)
    {
    case 0:
        aProgramSwitches[0] = !bFixedFunction;
        aProgramSwitches[1] = !bFixedFunction;
        return true;
    case 1:
        aProgramSwitches[0] = aProgramCapabilities[0];
        aProgramSwitches[1] = !bFixedFunction;
        return true;
    case 2:
        aProgramSwitches[0] = aProgramCapabilities[0];
        aProgramSwitches[1] = aProgramCapabilities[1];
        return true;
    default: return false;
    }
}

void GFXDevice::SetupProgramFromDescriptor(uint8, const uint32*) {}
}
