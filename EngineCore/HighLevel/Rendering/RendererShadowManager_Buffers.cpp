/*
 * Draws shadow casters into depth maps and owns the textures and framebuffers behind those maps.
 * AssignShadowBuffers gives split n of each source buffer n and creates what is lacking, so the
 * sources share one set and a map holds a source's depth only until the next source is drawn.
 * RenderDirectionalSource then fills one map per split: RenderShadowBuffer switches the device to
 * the light's matrices, RenderCaster culls and draws the subsets, and the view's matrices are put
 * back for the receivers. pCasterMaterial must exist before a map is drawn.
 */
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererShadowManager.h"
#include "EngineCore/HighLevel/Rendering/RendererTemporaries.h"
#include "EngineCore/HighLevel/Rendering/RendererViewportScope.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/LogCategory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kCasterColor = 0x000000FF;
constexpr uint32 kCasterMaterialFlag = 0x20;
constexpr uint32 kCasterMaterialClearedFlag = 0x400;
// The depth bias the device gives the casters of a directional light's splits.
constexpr float kSplitCasterDepthBias = -2.0f;
constexpr uint8 kKeepContents = 0;
// The material alpha mode that tests effect map 0's alpha instead of blending with it.
constexpr uint8 kAlphaTestedMode = 1;
}

// True as soon as one plane has the whole sphere behind it. With radius 2, a centre at distance -2
// is outside and one at -1.9 is not. A false result proves no visibility, since a sphere near a
// corner can pass every plane, so the callers test the world box next. The negated comparison also
// counts a NaN distance as outside.
bool RendererShadowManager::IsSphereOutside(const Frustum& frustum, const Object* object)
{
    for (const Plane& plane : frustum.aPlanes)
        if (!(plane.GetDistance(object->GetSphereCenter()) > -object->GetSphereRadius()))
            return true;
    return false;
}

// Blends the material's opacity towards the instance's override for this subset, on a scale of 0
// to 1. Material opacity 255 with an override of 0.5 at factor 0.5 gives 1.0 * 0.5 + 0.5 * 0.5 =
// 0.75. The instance's overall opacity is not part of the result; RenderCaster hands that to the
// draw separately.
float RendererShadowManager::ComputeEffectiveOpacity(const GFXMeshInstance& instance, const GFXMaterial& material, uint32 subset)
{
    float opacity = float(material.GetOpacity()) / 255.0f;
    const GFXMeshInstance::OverriddenParams* params =
        (instance.GetState() & GFXMeshInstance::kStateOverrides) ? instance.FindOverriddenParams(subset) : nullptr;
    if (params)
        opacity = opacity * (1.0f - params->fOpacityFactor) + params->fOpacity * params->fOpacityFactor;
    return opacity;
}

// Can be called repeatedly: an existing material is kept, and after a failed creation the pointer
// is null, so the next call tries again.
bool RendererShadowManager::CreateCasterMaterial()
{
    if (pCasterMaterial)
        return true;
    if (!(pCasterMaterial = CreateTemporary<GFXMaterial>(GFXMaterial::kResourceType)))
        return false;
    pCasterMaterial->SetEmissive(kCasterColor);
    pCasterMaterial->SetAmbient(kCasterColor);
    pCasterMaterial->SetDiffuse(kCasterColor);
    pCasterMaterial->SetSpecular(kCasterColor);
    pCasterMaterial->SetFlags(kCasterMaterialFlag, true);
    pCasterMaterial->SetFlags(kCasterMaterialClearedFlag, false);
    pCasterMaterial->SetOpacity(255);
    return true;
}

// Appends one buffer to aShadowBuffers, or leaves the list as it was and returns false. The new
// buffer's index is the old count, which AssignShadowBuffers relies on.
bool RendererShadowManager::CreateShadowBuffer()
{
    GFXDevice* device = GetDevice();
    const GFXDeviceCaps& caps = device->GetCaps();
    // Packed depth needs the depth-writing programs, which neither back end has: a depth map or none.
    if (!caps.bFramebufferObjects || !caps.bDepthTextures)
        return false;
    ShadowBuffer buffer;
    const uint32 edge = iBufferSize;
    // The chain stops at the first failing step, and the fields of later steps keep their initial
    // values. The framebuffer comes last because it is built from the device objects of both
    // textures.
    bool made = (buffer.pDepthTexture = CreateTemporary<GFXTexture>(GFXTexture::kResourceType)) &&
                buffer.pDepthTexture->CreateDepth16({.iKind = GFXTexture::kKindRenderTextureEmpty, .iWidth = edge, .iHeight = edge}) &&
                (buffer.pColorTexture = CreateTemporary<GFXTexture>(GFXTexture::kResourceType)) &&
                buffer.pColorTexture->CreateRGBA({.iKind = GFXTexture::kKindRenderTextureEmpty, .iWidth = edge, .iHeight = edge}) &&
                device->CreateRenderTextureFramebuffer(&buffer.pColorTexture->GetDeviceObject(), &buffer.pDepthTexture->GetDeviceObject(), nullptr,
                                                       buffer.iFramebuffer) &&
                buffer.iFramebuffer;
    // The list counts as one more step: if it cannot take the record, nothing else would hold the
    // textures and the framebuffer, so they are released below as well.
    made = made && aShadowBuffers.Add(buffer) != kNotFound;
    if (!made)
    {
        if (buffer.iFramebuffer)
            device->DestroyRenderTextureFramebuffer(buffer.iFramebuffer);
        ReleaseResource(buffer.pColorTexture);
        ReleaseResource(buffer.pDepthTexture);
        return false;
    }
    Log::MessageF(LogCategory::kRendering, "Created depth shadow texture : %dx%d", int(edge), int(edge));
    return true;
}

void RendererShadowManager::ReleaseShadowBuffer(uint32 index)
{
    ShadowBuffer& buffer = aShadowBuffers[index];
    ReleaseResource(buffer.pColorTexture);
    ReleaseResource(buffer.pDepthTexture);
    // The textures are released even when no device is left; only the framebuffer needs the device
    // to be destroyed.
    if (buffer.iFramebuffer)
        if (GFXDevice* device = GetDevice())
            device->DestroyRenderTextureFramebuffer(buffer.iFramebuffer);
    aShadowBuffers.RemoveAt(index);
}

void RendererShadowManager::ReleaseShadowBuffers()
{
    // Working from the end means that no removal changes the index of a buffer still to be
    // released.
    while (aShadowBuffers.GetCount())
        ReleaseShadowBuffer(aShadowBuffers.GetCount() - 1);
}

// Gives every source the same buffers, one per split index: sources with 3 and 2 splits need 3
// buffers, not 5. Buffers made for an earlier frame are reused. On failure all buffers are
// released and the indices already written point at nothing, so the caller must not go on to draw.
bool RendererShadowManager::AssignShadowBuffers()
{
    // The receivers of a source are drawn before the next source draws into the same buffers.
    for (uint32 i = 0; i < iSourceCount; ++i)
    {
        ShadowSource& source = aSources[i];
        for (uint32 split = 0; split < source.iSplitCount; ++split)
        {
            source.aBufferIndices[split] = split;
            // Splits are visited upwards from 0, so the list is at most one short here and a
            // single new buffer is enough.
            if (split >= aShadowBuffers.GetCount() && !CreateShadowBuffer())
            {
                ReleaseShadowBuffers();
                return false;
            }
        }
    }
    return true;
}

// The call stands before the && so that a failed split does not keep the later ones from being
// drawn; the result still reports the failure.
bool RendererShadowManager::RenderDirectionalSource(const ShadowSource& source)
{
    bool rendered = true;
    for (uint32 split = 0; split < source.iSplitCount; ++split)
        rendered = RenderShadowBuffer(source, split) && rendered;
    return rendered;
}

// Fills the map of one split with the casters' depth, then puts back the view, projection and fog
// it replaced. It returns false before changing any of these if there is no render target or the
// framebuffer cannot be enabled.
bool RendererShadowManager::RenderShadowBuffer(const ShadowSource& source, uint32 split)
{
    GFXDevice* device = GetDevice();
    GFXRenderTarget* target = device->GetCurrentRenderTarget();
    const ShadowBuffer& buffer = aShadowBuffers[source.aBufferIndices[split]];
    if (!target || !device->EnableRenderTextureFramebuffer(buffer.iFramebuffer))
        return false;
    GFXDevice::InputDatas& inputs = device->EditInputDatas();
    // These must be copies, because inputs refers to the device's live state, which is overwritten
    // below.
    const Matrix44 view = inputs.mView, inverseView = inputs.mInverseView, projection = inputs.mProjection;
    const bool fog = inputs.bFog;
    {
        // The whole map is cleared; the casters keep off its outermost texels, so that what lies
        // outside the map reads as lit.
        const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        const RendererViewportScope scope(*target, whole);
        device->Clear({.bDepth = true, .bRefreshViewport = true, .iColor = 0});
        // Viewports are given as x, y, width and height in fractions of the target. For a 1024 map
        // the texel is 1/1024, and the inset leaves the middle 1022 by 1022 texels to the casters.
        const float texel = 1.0f / float(iBufferSize);
        const float inset[4] = {texel, texel, 1.0f - 2.0f * texel, 1.0f - 2.0f * texel};
        target->SetViewport(inset);
        // Casters are triangles: clipping alone keeps them inside the inset.
        device->SetScissorToViewport(false);
        // Receivers read the depth texture when there is one, so the colour texture attached to
        // the framebuffer needs no writes.
        device->SetColorWriteEnabled(false);
        device->SetDepthState(true, true);
        device->SetViewMatrix(source.aViewMatrices[split], nullptr);
        inputs.mProjection = source.aProjectionMatrices[split];
        inputs.bFog = false;
        inputs.bShadowCaster = true;
        // Every caster of the split draws with the same material.
        oCasterDrawMaterial = GFXDrawMaterial::From(*pCasterMaterial, 0.0f);
        for (Object* caster : source.aCasters)
            RenderCaster(source, split, caster);
        // The flag and the scissor and colour states are reset here because the receivers are
        // drawn next with the same device.
        inputs.bShadowCaster = false;
        device->SetScissorToViewport(true);
        device->SetColorWriteEnabled(true);
        device->DisableRenderTextureFramebuffer(kKeepContents);
    }
    // RenderReceivers follows for this source and draws from the camera, so the light's matrices
    // must not stay behind.
    device->SetViewMatrix(view, &inverseView);
    inputs.mProjection = projection;
    inputs.bFog = fog;
    return true;
}

// Draws the subsets of one caster that lie in the split's light frustum, are flagged as casters
// and are opaque enough. The caster must have shape attributes with a mesh instance, as none of
// these pointers is tested.
void RendererShadowManager::RenderCaster(const ShadowSource& source, uint32 split, Object* caster)
{
    const Frustum& frustum = source.aSplitLightFrustums[split];
    if (IsSphereOutside(frustum, caster) || !frustum.IsBoxVisible(caster->GetWorldBox()))
        return;
    GFXDevice* device = GetDevice();
    GFXDevice::InputDatas& inputs = device->EditInputDatas();
    GFXMeshInstance* instance = caster->GetShapeAttributes()->GetMeshInstance();
    GFXMesh* mesh = instance->GetMesh();
    const Transform& transform = caster->GetTransform();
    device->SetModelMatrix(transform.GetGlobalMatrix(), &transform.GetInverseGlobalMatrix());
    // The detail level follows the camera's view of the caster, not the light's. RenderReceiver
    // measures the same way, so a mesh that casts and receives uses matching geometry in both
    // passes; differing levels could make it shadow itself.
    const float lod = pCamera->GetCameraAttributes()->ComputeScreenSize(caster->GetWorldBox());
    for (uint32 i = 0; i < mesh->GetSubsetCount(); ++i)
    {
        const GFXMaterial* material = instance->GetSubsetMaterial(i);
        GFXVertexBuffer* vertices = instance->GetSubsetVertexBuffer(i);
        // The opacity must lie strictly above kVisibleOpacity to cast, while CollectReceivers also
        // accepts a subset exactly at the limit.
        if (!material || !(material->GetFlags() & GFXMaterial::kFlagBit13) || !(ComputeEffectiveOpacity(*instance, *material, i) > kVisibleOpacity) ||
            !vertices)
            continue;
        BindSubset(*instance, i, lod);
        // This points at a member of the manager. The alpha-tested one is rewritten for the next
        // such subset, so the draw has to be issued before ChooseCasterMaterial is called again.
        inputs.pMaterial = &ChooseCasterMaterial(*instance, *material, i);
        // A threshold override is already worked into the tested material, so the draw starts from
        // empty overrides.
        inputs.oOverrides = GFXMaterialOverrides();
        device->DrawPrimitives({.fOpacity = float(instance->GetOpacity()) / 255.0f, .fDepthBiasBase = kSplitCasterDepthBias});
        device->ReleaseInputResources();
    }
}
}

namespace Quorin::EngineCore
{
// Returns the shared caster material unless the subset is alpha tested and has an effect map 0
// with an alpha channel. In that case it builds a variant which cuts the texture's holes out of
// the shadow. The returned reference is good until the next call, which may rewrite the same
// member.
const GFXDrawMaterial& RendererShadowManager::ChooseCasterMaterial(const GFXMeshInstance& instance, const GFXMaterial& material, uint32 subset)
{
    if (material.GetFlagBits28To29() != kAlphaTestedMode)
        return oCasterDrawMaterial;
    const float time = GetDevice()->GetDeviceTime();
    // A texture set on the instance takes precedence over the material's own, as both could supply
    // map 0.
    const GFXTexture* texture = instance.GetOverriddenEffectMap0Texture(subset, time);
    texture = texture ? texture : material.GetEffectMap0Texture(time);
    if (!texture || !ImageUtils::HasAlphaChannel(texture->GetDeviceObject().iFormat))
        return oCasterDrawMaterial;
    float reference = (material.GetFlags2() & GFXMaterial::kFlag2OpacityThreshold) ? float(material.GetOpacityThreshold()) / 255.0f : 0.0f;
    const GFXMeshInstance::OverriddenParams* params =
        (instance.GetState() & GFXMeshInstance::kStateOverrides) ? instance.FindOverriddenParams(subset) : nullptr;
    // The override blends in by its factor: a material threshold of 51 is 0.2, and an override of
    // 0.6 at factor 0.5 makes it 0.4, stored below as 102.
    if (params && (params->iOverrideBits & GFXMeshInstance::OverriddenParams::kOpacityThreshold))
        reference = reference * (1.0f - params->fOpacityThresholdFactor) + params->fOpacityThreshold * params->fOpacityThresholdFactor;
    // Clamping comes before the conversion to uint8, which is undefined in C++ for a value out of
    // range. The upper end gives 255.5 and is cut to 255.
    reference = reference < 0.0f ? 0.0f : (reference > 1.0f ? 1.0f : reference);
    // The subset's own draw material gives its map 0 modifier and filtering as its draws read them.
    const GFXDrawMaterial own = GFXDrawMaterial::From(material, time);
    GFXDrawMaterial& tested = oTestedCasterDrawMaterial;
    // Starting from the shared material each time keeps the map, flags and modifier of the
    // previous tested subset from leaking into this one.
    tested = oCasterDrawMaterial;
    tested.aMaps[0] = &texture->GetDeviceObject();
    tested.iFlags |= GFXDrawMaterial::kFlagMap0 | (own.iFlags & (GFXDrawMaterial::kFlagTwoSided | GFXDrawMaterial::kFlagMap0Modifier));
    tested.iFlags2 |= GFXDrawMaterial::kFlags2OpacityThreshold;
    tested.iOpacityThreshold = uint8(reference * 255.0f + 0.5f);
    tested.iCombineMode = 1;
    tested.iFiltering = own.iFiltering;
    tested.aModifiers[0] = own.aModifiers[0];
    return tested;
}

// Sets the skinning, vertex, index and primitive state for one subset; casters and receivers both
// go through here. The caller sets the model matrix, issues the draw and then releases the input
// resources.
void RendererShadowManager::BindSubset(GFXMeshInstance& instance, uint32 subset, float lod)
{
    GFXDevice* device = GetDevice();
    GFXMeshSubset* meshSubset = instance.GetMesh()->GetSubset(subset);
    pRenderer->SetSubsetSkinMatrices(instance, *meshSubset);
    device->SetVertexBuffer(0, instance.GetSubsetVertexBuffer(subset));
    // Streams 1 and 2 are emptied so that buffers from an earlier draw do not take part in this
    // one.
    device->SetVertexBuffer(1, nullptr);
    device->SetVertexBuffer(2, nullptr);
    GFXIndexBuffer* culled = instance.GetCullingIndexBuffer(subset);
    // The culling index buffer stands in at full detail only. A lod of 0.4 goes to
    // GetLODIndexBuffer, and so does 1.0 when the subset has no culling buffer.
    device->SetIndexBuffer(lod >= 1.0f && culled ? culled : meshSubset->GetLODIndexBuffer(lod));
    device->SetPrimitiveKind(meshSubset->GetPrimitiveType());
}
}
