/*
 * Runs the whole shadow pass of a view and draws the shadowed surfaces. RenderShadows saves the
 * device inputs, lets PrepareSources build the sources, then for each source fills the maps and
 * draws its receivers before the next source reuses those maps. CollectReceivers has by then
 * stored packed keys into aReceivers, so that list must not change until RenderReceiver has
 * decoded them. The changed fog, view and projection inputs are restored at the end.
 */
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererShadowManager.h"
#include "EngineCore/HighLevel/Rendering/RendererViewportScope.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

namespace Quorin::EngineCore
{
namespace
{
// White shadows change nothing.
constexpr uint32 kWhiteShadow = 0xFFFFFF00;
constexpr float kShadowFogDensity = 0.001f;

// Rectangles hold left, bottom, right and top in screen coordinates from -1 to 1. {-1, -1, 1, 1}
// is the full screen and not partial; {-1, -1, 0.5, 1} is partial.
bool IsPartial(const float* rectangle) { return rectangle[0] > -1.0f || rectangle[1] > -1.0f || rectangle[2] < 1.0f || rectangle[3] < 1.0f; }
}

// Lists for each source the receiver subsets to draw. AssignShadowBuffers must have run, because
// the first buffer index is used here. The result tells whether a subset passed the tests other
// than the clip rectangle, so it can be true while a source's key list is empty.
bool RendererShadowManager::CollectReceivers()
{
    bool any = false;
    for (uint32 i = 0; i < iSourceCount; ++i)
    {
        ShadowSource& source = aSources[i];
        source.aReceiverKeys.RemoveAll(false, false);
        const bool partial = IsPartial(source.aClipRectangle);
        const bool packed = !aShadowBuffers[source.aBufferIndices[0]].pDepthTexture;
        for (uint32 j = 0; j < aReceivers.GetCount(); ++j)
        {
            Object* receiver = aReceivers[j];
            if (IsSphereOutside(source.oRangeFrustum, receiver) || !source.oRangeFrustum.IsBoxVisible(receiver->GetWorldBox()))
                continue;
            // A full-screen rectangle cuts nothing off, so the second frustum is tested for
            // partial ones only.
            const bool clipped = partial && (IsSphereOutside(source.oClipFrustum, receiver) || !source.oClipFrustum.IsBoxVisible(receiver->GetWorldBox()));
            GFXMeshInstance* instance = receiver->GetShapeAttributes()->GetMeshInstance();
            GFXMesh* mesh = instance->GetMesh();
            for (uint32 k = 0; k < mesh->GetSubsetCount(); ++k)
            {
                const GFXMaterial* material = instance->GetSubsetMaterial(k);
                // Flag bit 14 admits receivers as bit 13 admits casters. When the map has no depth
                // texture, a subset that casts is not drawn as a receiver.
                if (!material || !(material->GetFlags() & GFXMaterial::kFlagBit14) || !pRenderer->IsSubsetVisible(receiver, mesh->GetSubset(k)->GetBoundingBox()) ||
                    !(ComputeEffectiveOpacity(*instance, *material, k) >= kVisibleOpacity) || (packed && (material->GetFlags() & GFXMaterial::kFlagBit13)))
                    continue;
                any = true;
                // The key holds the receiver's index in the upper 16 bits and the subset in the
                // lower: receiver 3, subset 2 gives 0x00030002. Both must stay below 65536 or they
                // would run into each other.
                if (!clipped)
                    source.aReceiverKeys.Add((j << 16) | k);
            }
        }
    }
    return any;
}

// Hands the source's maps and split distances to the device and draws every listed receiver
// subset. The maps must already hold this source's depth.
void RendererShadowManager::RenderReceivers(const ShadowSource& source)
{
    if (!source.aReceiverKeys.GetCount())
        return;
    GFXDevice* device = GetDevice();
    GFXDevice::ShadowReceiverSettings& settings = device->EditShadowReceiverSettings();
    // The loop covers all slots, not just the source's splits, so that a source with fewer splits
    // does not keep maps or distances of the one before.
    for (uint32 b = 0; b < GFXDevice::kMaxShadowSplits; ++b)
    {
        const ShadowBuffer* buffer = b < source.iSplitCount ? &aShadowBuffers[source.aBufferIndices[b]] : nullptr;
        settings.aDepthMaps[b] = buffer ? buffer->pDepthTexture : nullptr;
        settings.aColorMaps[b] = buffer && !buffer->pDepthTexture ? buffer->pColorTexture : nullptr;
        settings.aSplitDistances[b] = buffer ? source.aSplitDistances[b] : 0.0f;
    }
    settings.fFadeStart = fFadeDistance;
    settings.fFadeEnd = fMaxDistance;
    settings.iFilterSize = iPCFSampleCount;
    settings.bLit = bSceneShadowMode;
    GFXDevice::InputDatas& inputs = device->EditInputDatas();
    // The last caster draw left a pointer to a caster material here; receivers are drawn without
    // one.
    inputs.pMaterial = nullptr;
    device->ReleaseInputResources();
    // Fog is what fades the shadow with distance. It stays on after this function, and
    // RenderShadows puts the view's own setting back.
    inputs.bFog = true;

    const bool soft = bSoftShadowsActive;
    if (device->BeginShadowReceiverPass(soft, IsPartial(source.aClipRectangle) ? source.aClipRectangle : nullptr))
    {
        // Soft shadows write alpha alone, hard ones all four channels.
        device->SetColorWriteMask(!soft, !soft, !soft, true);
        device->SetDepthState(true, false);
        for (const uint32 key : source.aReceiverKeys)
            RenderReceiver(source, key);
        device->EndShadowReceiverPass();
        device->SetColorWriteEnabled(true);
    }
    // This also runs when the pass could not begin, so no map stays set for reading while the next
    // source draws into it.
    for (uint32 b = 0; b < GFXDevice::kMaxShadowSplits; ++b)
        settings.aDepthMaps[b] = settings.aColorMaps[b] = nullptr;
}

void RendererShadowManager::RenderReceiver(const ShadowSource& source, uint32 key)
{
    Object* receiver = aReceivers[key >> 16];
    const uint32 subset = key & 0xFFFF;
    GFXDevice* device = GetDevice();
    const Matrix44& world = receiver->GetTransform().GetGlobalMatrix();
    device->SetModelMatrix(world, &receiver->GetTransform().GetInverseGlobalMatrix());
    GFXDevice::ShadowReceiverSettings& settings = device->EditShadowReceiverSettings();
    for (uint32 b = 0; b < source.iSplitCount; ++b)
    {
        // The receiver's own space to the map: the generation rows are the product's columns.
        Matrix44 toMap;
        // The world matrix applies first and the split's texture matrix second, taking a vertex
        // straight from object space to the map.
        toMap.Multiply(source.aTextureMatrices[b], world);
        for (uint32 row = 0; row < 4; ++row)
            for (uint32 column = 0; column < 4; ++column)
                settings.aTexGenRows[b][row][column] = toMap.m[column * 4 + row];
    }
    GFXMeshInstance* instance = receiver->GetShapeAttributes()->GetMeshInstance();
    const float size = pCamera->GetCameraAttributes()->ComputeScreenSize(receiver->GetWorldBox());
    BindSubset(*instance, subset, size);
    // The farthest that a point of the bounding sphere can be from the camera. A radius of 5 with
    // the centre 28 away reaches 33, so with a fade distance of 30 the receiver is drawn with
    // fading.
    const float reach = receiver->GetSphereRadius() + (receiver->GetSphereCenter() - vCameraPosition).GetLength();
    device->DrawShadowReceiversCascaded(&source.vViewDirection, nullptr, -1.0f, fDepthBias, reach > fFadeDistance);
    device->ReleaseInputResources();
}

// Returns true only if sources were prepared and every map was filled. The early returns come
// before any input is changed, so they need no restoring.
bool RendererShadowManager::RenderShadows(Object* camera)
{
    GFXDevice* device = GetDevice();
    const Scene* scene = pRenderer ? pRenderer->GetScene() : nullptr;
    // The comparison passes over the low byte: any colour from 0xFFFFFF00 upwards counts as white.
    if (!scene || !device || scene->GetShadowAmbientColor() >= kWhiteShadow)
        return false;
    GFXRenderTarget* target = device->GetCurrentRenderTarget();
    if (!target)
        return false;
    GFXDevice::InputDatas& inputs = device->EditInputDatas();
    const Matrix44 view = inputs.mView, inverseView = inputs.mInverseView, projection = inputs.mProjection;
    const bool fog = inputs.bFog, distanceFog = inputs.bDistanceFog, jointFog = inputs.bJointFog;
    const uint32 fogColor = inputs.iFogColor;
    const float fogDensity = inputs.fFogDensity;
    bool result = false;
    {
        const RendererViewportScope scope(*target, target->GetViewport());
        if (PrepareSources(camera))
        {
            // The receivers fade their shadow out by distance, unless the view's fog is height fog.
            inputs.bFog = inputs.bJointFog = false;
            inputs.bDistanceFog = !inputs.bHeightFog;
            // The fog blends towards white, and a white shadow changes nothing, so the shadow
            // thins out with distance.
            inputs.iFogColor = 0xFFFFFFFF;
            const float density = (scene->GetFogFlags() & 1) ? scene->GetFogDensity() : kShadowFogDensity;
            // The scene's density counts only above the minimum: 0.01 is kept, while 0.0004 is
            // raised to 0.001.
            inputs.fFogDensity = density > kShadowFogDensity ? density : kShadowFogDensity;
            device->EditShadowReceiverSettings().iShadowColor = scene->GetShadowAmbientColor();
            result = true;
            for (uint32 i = 0; i < iSourceCount; ++i)
            {
                // The receivers are drawn even if a map of this source failed; the failure shows
                // in the result alone.
                result = RenderDirectionalSource(aSources[i]) && result;
                RenderReceivers(aSources[i]);
            }
        }
    }
    // Both outcomes of PrepareSources come through here, so the view's state returns whether or
    // not shadows were drawn.
    inputs.bFog = fog;
    inputs.bDistanceFog = distanceFog;
    inputs.bJointFog = jointFog;
    inputs.iFogColor = fogColor;
    inputs.fFogDensity = fogDensity;
    device->SetViewMatrix(view, &inverseView);
    inputs.mProjection = projection;
    return result;
}
}
