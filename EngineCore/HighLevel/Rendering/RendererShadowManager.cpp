/*
 * Keeps the shadow settings in two sets, what was asked for and what is in use, and the lists of
 * casters, receivers and lights of a view. Setters only store bounded requests;
 * UpdateConfiguration later holds them against the device's limits and drops the shadow buffers
 * when their size or number changes. For each view ResetFrameLists has to come before the Add
 * methods, or entries of the previous view remain. While shadows are off, the lists take nothing.
 */
#include "EngineCore/HighLevel/Rendering/RendererShadowManager.h"

#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/LogCategory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"

namespace Quorin::EngineCore
{
namespace
{
// Back-end kinds the limits name, beside the two OpenGL ES ones this engine builds.
constexpr uint8 kBackendLimitedSize = 4;
constexpr uint8 kBackendsZeroToOneDepth[] = {4, 5, 9};
constexpr uint8 kBackendsFourCascades[] = {1, 5, 8};
constexpr uint8 kBackendsPCF[] = {1, 3, 4, 5, 8, 9};
constexpr uint32 kSharedBufferSizeLimit = 1024;

// A request is weighed against the value in use, not against its clamped self: one above the
// device's limit is looked at again every view, and changes nothing once the limit is in use.
template <typename T>
bool TakeUp(T requested, T& used, uint32 limit)
{
    if (requested == used)
        return false;
    // With a request of 2048, a limit of 1024 and 0 in use, the first call stores 1024 and returns
    // true; later calls reach 1024 again and return false. The cast loses nothing, since the limit
    // is chosen only when it is no larger than the request, which already fits T.
    const T value = T(requested < limit ? requested : limit);
    if (value == used)
        return false;
    used = value;
    return true;
}

template <size_t N>
bool IsOneOf(uint8 value, const uint8 (&values)[N])
{
    for (uint8 v : values)
        if (v == value)
            return true;
    return false;
}
}

// Every frustum starts as a camera's does, until a view sets it.
RendererShadowManager::ShadowSource::ShadowSource() : oClipFrustum(ObjectCameraAttributes::MakeInitialFrustum()), oRangeFrustum(oClipFrustum)
{
    for (uint32 i = 0; i < kMaxSplitCount; ++i)
        aSplitLightFrustums[i] = aSplitCameraFrustums[i] = oClipFrustum;
}

// The second frustum is copied from the first, which relies on oViewFrustum being declared before
// oShadowFrustum.
RendererShadowManager::RendererShadowManager() : oViewFrustum(ObjectCameraAttributes::MakeInitialFrustum()), oShadowFrustum(oViewFrustum) {}

RendererShadowManager::~RendererShadowManager()
{
    if (pCasterMaterial)
        pCasterMaterial->Release();
    ReleaseShadowBuffers();
}

GFXDevice* RendererShadowManager::GetDevice() const { return pRenderer ? pRenderer->GetDevice() : nullptr; }

void RendererShadowManager::SetRenderer(Renderer* renderer)
{
    if (!renderer || renderer == pRenderer)
        return;
    // Stored first, because GetDevice below reaches the device through it.
    pRenderer = renderer;
    CreateCasterMaterial();
    const GFXDevice* device = GetDevice();
    bDepthRangeZeroToOne = device && IsOneOf(device->GetBackendType(), kBackendsZeroToOneDepth);
    // Clip space (-1..1, or 0..1 in depth) to map space (0..1); row vectors, translation last.
    const float depthScale = bDepthRangeZeroToOne ? 1.0f : 0.5f, depthOffset = bDepthRangeZeroToOne ? 0.0f : 0.5f;
    // A clip x of -1 becomes -0.5 + 0.5 = 0 and an x of 1 becomes 1. Depth gets the same treatment
    // in a -1 to 1 range and passes unchanged in a 0 to 1 range.
    oTextureBiasMatrix = Matrix44(0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, depthScale, 0.0f, 0.5f, 0.5f, depthOffset, 1.0f);
}

void RendererShadowManager::SetShadowsEnabled(bool enabled)
{
    bEnableRequested = enabled;
    ApplyShadowsEnabled(enabled && bAllowed);
}

void RendererShadowManager::SetShadowsAllowed(bool allowed)
{
    bAllowed = allowed;
    ApplyShadowsEnabled(bEnableRequested && allowed);
}

void RendererShadowManager::ApplyShadowsEnabled(bool enabled)
{
    if (enabled == bEnabled)
        return;
    bEnabled = enabled;
    // Turning on needs no more work: the lists fill at the next collection, and the buffers are
    // made when a view needs them.
    if (enabled)
        return;
    aCasters.RemoveAll(false);
    aReceivers.RemoveAll(false);
    aLights.RemoveAll(false);
    ReleaseShadowBuffers();
}

void RendererShadowManager::SetShadowBufferCount(uint32 count)
{
    const GFXDevice* device = GetDevice();
    const uint32 limit = device && IsOneOf(device->GetBackendType(), kBackendsFourCascades) ? kMaxShadowBufferCount : 2;
    // Bounded before the cast, because 300 squeezed into eight bits would become 44. Without a
    // device the limit is 2.
    iRequestedCascadeCount = uint8(count < 1 ? 1 : (count > limit ? limit : count));
}

void RendererShadowManager::SetShadowBufferSize(uint32 size)
{
    const GFXDevice* device = GetDevice();
    if (size < kMinShadowBufferSize)
        size = kMinShadowBufferSize;
    if (device && device->GetBackendType() == kBackendLimitedSize && size > kSharedBufferSizeLimit)
        size = kSharedBufferSizeLimit;
    // A size of 70000 is stored as 65535; the cast alone would wrap it to 4464.
    iRequestedBufferSize = uint16(size > 0xFFFF ? 0xFFFF : size);
}

void RendererShadowManager::SetPCFSampleCount(uint32 count) { iRequestedPCFSampleCount = uint8(count > 7 ? 8 : (count >= 4 ? 4 : 0)); }

bool RendererShadowManager::QueryCapabilities()
{
    const GFXDevice* device = GetDevice();
    if (!device || !device->IsInitialized())
    {
        bShadowsSupported = false;
        return false;
    }
    const GFXDeviceCaps& caps = device->GetCaps();
    const uint8 backend = device->GetBackendType();
    bShadowsSupported = device->SupportsDynamicShadows();
    iMaxPCFSampleCount = IsOneOf(backend, kBackendsPCF) ? 8 : 0;
    // The device allows either four cascades or one, so a stored request of 2 comes into use as 1
    // on back ends outside the list.
    iMaxCascadeCount = IsOneOf(backend, kBackendsFourCascades) && (backend != 5 || caps.bDepthTextures) ? 4 : 1;
    return true;
}

bool RendererShadowManager::UpdateConfiguration()
{
    if (!QueryCapabilities())
        return false;
    bool buffersChanged = false;
    // The screen-space blur of soft shadows needs a back end that neither OpenGL ES one is: the
    // manager starts soft and turns hard at its first view; the blur settings are only kept.
    if (bSoftShadowsActive)
    {
        Log::Message(LogCategory::kRendering, "Switching to hard shadows");
        bSoftShadowsActive = false;
    }
    // Cascades share one budget: their maps stay small.
    const uint32 sizeLimit = iRequestedCascadeCount <= 1 ? GetDevice()->GetCaps().iMaxTextureSize : kSharedBufferSizeLimit;
    // The size limit follows the requested cascade count, because the count in use is taken up
    // only after this step.
    if (TakeUp(iRequestedBufferSize, iBufferSize, sizeLimit))
    {
        Log::MessageF(LogCategory::kRendering, "Switching to %dx%d shadow buffers", iBufferSize, iBufferSize);
        buffersChanged = true;
    }
    if (TakeUp(iRequestedCascadeCount, iCascadeCount, iMaxCascadeCount))
    {
        Log::MessageF(LogCategory::kRendering, "Switching to %d shadow cascades", iCascadeCount);
        buffersChanged = true;
    }
    // A new sample count changes neither the size nor the number of the buffers, so they are kept.
    if (TakeUp(iRequestedPCFSampleCount, iPCFSampleCount, iMaxPCFSampleCount))
        Log::MessageF(LogCategory::kRendering, "Switching to PCF%d shadows", iPCFSampleCount);
    // Made again at the new size when a view needs them.
    if (buffersChanged)
        ReleaseShadowBuffers();
    return true;
}

void RendererShadowManager::ResetFrameLists(float minCasterScreenSize, float maxDistance, float fadeDistance)
{
    if (!bEnabled)
        return;
    aLights.RemoveAll(false);
    aCasters.RemoveAll(false);
    aReceivers.RemoveAll(false);
    // Only the count goes back to zero; the source records stay in their array for reuse.
    iSourceCount = 0;
    fMinCasterScreenSize = minCasterScreenSize;
    fMaxDistance = maxDistance;
    fFadeDistance = fadeDistance;
}

bool RendererShadowManager::AddCaster(Object* object, uint16 layerMask, CasterKind kind)
{
    ShadowCaster caster;
    caster.pObject = object;
    caster.iLayerMask = layerMask;
    caster.iKind = kind;
    // The enabled test comes first, so nothing is added while shadows are off. False therefore
    // means either that or a list that could not grow.
    return bEnabled && aCasters.Add(caster) != kNotFound;
}

bool RendererShadowManager::AddReceiver(Object* object) { return bEnabled && aReceivers.Add(object) != kNotFound; }

bool RendererShadowManager::AddLight(Object* light) { return bEnabled && aLights.Add(light) != kNotFound; }
}
