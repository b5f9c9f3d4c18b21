#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXColorMix.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kNormalMapFlags = 0x100004;
constexpr uint32 kFogFlag = GFXMaterial::kFlagBit10;
// A transparent subset this large with these flags lays its depth down before its colour.
constexpr uint32 kDepthFirstMinVertices = 8;
constexpr uint32 kDepthFirstFlags2 = 0x1;
constexpr uint32 kBillboardFacing = 0x10;
constexpr uint32 kBillboardUpright = 0x2;
constexpr uint32 kWireframeFlag = 0x400000;
constexpr float kWireDepthBias = -1.0f;
constexpr float kWireLineWidth = 4.0f;

// The colours `vertices` carry (a mesh written with them, a batch) where the material reads vertex
// colours, as an instance keeps its own only for such a material; else none.
GFXVertexBuffer* OwnColors(GFXVertexBuffer* vertices, const GFXMaterial& material)
{
    const bool read = material.UsesVertexColorRGB() || material.UsesVertexColorAlpha();
    return read && vertices && vertices->HasComponent(GFXVertexBuffer::kColor) ? vertices : nullptr;
}

// Where a subset's vertex colours come from: the instance's own colours before the mesh's.
GFXVertexBuffer* ColorSource(GFXMeshInstance& instance, uint32 subset, GFXVertexBuffer* vertices, const GFXMaterial& material)
{
    GFXVertexBuffer* colors = instance.GetSubsetVertexColorBuffer(subset);
    return colors ? colors : OwnColors(vertices, material);
}

// The instance's overrides of one subset, in the device's terms.
void FillOverrides(const GFXMeshInstance& instance, uint32 subset, float time, GFXMaterialOverrides& overrides)
{
    overrides = GFXMaterialOverrides();
    const GFXMeshInstance::OverriddenParams* params = (instance.GetState() & GFXMeshInstance::kStateOverrides) ? instance.FindOverriddenParams(subset) : nullptr;
    if (!params)
        return;
    using Bit = GFXMeshInstance::OverriddenParams;
    const uint16 bits = params->iOverrideBits;
    overrides.iEmissive = (bits & Bit::kEmissive) ? params->iEmissive : 0;
    overrides.iAmbient = (bits & Bit::kAmbient) ? params->iAmbient : 0;
    overrides.iDiffuse = (bits & Bit::kDiffuse) ? params->iDiffuse : 0;
    overrides.iSpecular = (bits & Bit::kSpecular) ? params->iSpecular : 0;
    overrides.iFresnel = params->iFresnel;
    overrides.fFresnelFactor = params->fFresnelFactor;
    overrides.aShininess[0] = float(params->iShininess) / 255.0f;
    overrides.aShininess[1] = float(params->iShininessFactor) / 255.0f;
    overrides.aEffectIntensity[0] = params->fEffectIntensity;
    overrides.aEffectIntensity[1] = params->fEffectIntensityFactor;
    if (bits & Bit::kOpacity)
    {
        overrides.aOpacity[0] = params->fOpacity;
        overrides.aOpacity[1] = params->fOpacityFactor;
    }
    if (bits & Bit::kOpacityThreshold)
    {
        overrides.aOpacityThreshold[0] = params->fOpacityThreshold;
        overrides.aOpacityThreshold[1] = params->fOpacityThresholdFactor;
    }
    for (uint32 map = 0; map < 2; ++map)
        for (uint32 axis = 0; axis < 2; ++axis)
        {
            overrides.aOffsets[map][axis] = params->afUVOffset[map][axis];
            overrides.aScales[map][axis] = params->afUVScale[map][axis];
        }
    // Effect map 1's turn has no bit of its own: a neutral one is an angle of 0.
    for (uint32 i = 0; i < 3; ++i)
    {
        overrides.aRotations[0][i] = (bits & Bit::kEffectMap0UVRotation) ? params->afUVRotation[0][i] : 0.0f;
        overrides.aRotations[1][i] = params->afUVRotation[1][i];
    }
    // A slot's map wins over the material's even while it shows nothing yet (a movie before its first
    // frame, an empty clip): the default texture stands in.
    for (uint32 map = 0; map < GFXMeshInstance::OverriddenParams::kMapCount; ++map)
        if (params->aMapKinds[map] != GFXMapKind::kNone)
        {
            const GFXTexture* texture = instance.GetOverriddenMapTexture(subset, map, time);
            overrides.aMaps[map].pTexture = texture ? &texture->GetDeviceObject() : nullptr;
            overrides.aMaps[map].iKind = uint8(params->aMapKinds[map]);
        }
}

// Whether the instance gives the subset a normal map of its own, which needs tangents as the
// material's would.
bool OverridesNormalMap(const GFXMeshInstance& instance, uint32 subset)
{
    constexpr uint32 kNormalMapSlot = 2;
    const GFXMeshInstance::OverriddenParams* params = (instance.GetState() & GFXMeshInstance::kStateOverrides) ? instance.FindOverriddenParams(subset) : nullptr;
    return params && params->aMapKinds[kNormalMapSlot] != GFXMapKind::kNone;
}

// The scale a billboard is drawn at: its own, or, linked to a parent whose scale it takes, its
// global one (its own times every scale it inherits).
Vector3 BillboardScale(const Object& object)
{
    const Transform* node = &object.GetTransform();
    Vector3 scale = node->GetScale();
    if (!(object.GetFlags() & Object::kFlagHasParent))
        return scale;
    while (node->GetParent() && (node->GetFlags() & Transform::kFlagInheritsParentScale))
    {
        node = node->GetParent();
        const Vector3& inherited = node->GetScale();
        scale = Vector3(scale.x * inherited.x, scale.y * inherited.y, scale.z * inherited.z);
    }
    return scale;
}

const Matrix44 kIdentity;
}

// The skin matrices of the subset's joint table, in its order: the vertices' joint numbers index it.
// A table entry that names no joint of the skeleton keeps its place with the identity.
void Renderer::SetSubsetSkinMatrices(const GFXMeshInstance& instance, const GFXMeshSubset& subset)
{
    GFXDevice::InputDatas& inputs = pDevice->EditInputDatas();
    inputs.aSkinMatrices.RemoveAll(false, false);
    GFXSkinningData* skinning = instance.GetSkinningData();
    const auto& infos = subset.GetJointInfos();
    if (!skinning || !infos.GetCount())
        return;
    skinning->Lock(GFXSkinningData::kLockModeRead);
    for (const GFXMeshSubset::GFXJointInfo& info : infos)
        inputs.aSkinMatrices.Add(info.iJointIndex < skinning->GetJointCount() ? &skinning->GetJoint(info.iJointIndex).oSkinMatrix : &kIdentity);
    skinning->Unlock();
}

void Renderer::SetEntryModelMatrix(const RenderInfo& entry, const Vector3& cameraPosition)
{
    const Object* object = entry.pObject;
    const Transform& transform = object->GetTransform();
    const uint32 options = entry.pItem->GetOptions();
    if (!(options & (kBillboardFacing | kBillboardUpright)))
    {
        pDevice->SetModelMatrix(transform.GetGlobalMatrix(), &transform.GetInverseGlobalMatrix());
        return;
    }
    // Billboards face the camera from the object's place.
    const Vector3 position = transform.QueryGlobalTranslation();
    const Vector3 up = Vector3(0.0f, 1.0f, 0.0f) * transform.QueryGlobalRotation();
    const Vector3 scale = BillboardScale(*object);
    Matrix44 model;
    if (options & kBillboardFacing)
        model.CreateLookAt(position, cameraPosition, up, scale);
    else
        model.CreateAxisAligned(position, cameraPosition, up, scale);
    pDevice->SetModelMatrix(model, nullptr);
}

void Renderer::SetEntryFog(const RenderInfo& entry)
{
    GFXDevice::InputDatas& inputs = pDevice->EditInputDatas();
    const bool fog = (entry.pMaterial->GetFlags() & kFogFlag) != 0;
    if (!bFogFlag1 || bFogFlag0)
    {
        inputs.bFog = inputs.bDistanceFog = fog && bFogFlag0;
        inputs.bHeightFog = fog && bFogFlag1;
        inputs.bJointFog = fog && bFogFlag2 && bFogFlag1 && bFogFlag0;
        return;
    }
    // Height fog alone: only where the subset reaches below the fog level.
    const Box& box = entry.pItem->GetMesh()->GetSubset(entry.iSubset)->GetBoundingBox();
    Vector3 low = box.oMin;
    entry.pObject->GetTransform().LocalToGlobal(low, true, true, true, true);
    inputs.bFog = inputs.bHeightFog = fog && fHeightFogLevel > low.y;
    inputs.bDistanceFog = inputs.bJointFog = false;
}

void Renderer::SetEntryMaterial(const RenderInfo& entry)
{
    GFXDevice::InputDatas& inputs = pDevice->EditInputDatas();
    // Clips flip on the device's clock: the instance's own time restarts at each draw.
    const float time = pDevice->GetDeviceTime();
    oDrawMaterial = GFXDrawMaterial::From(*entry.pMaterial, time);
    inputs.pMaterial = &oDrawMaterial;
    FillOverrides(*entry.pItem, entry.iSubset, time, inputs.oOverrides);
    const bool lightmap = (entry.iFlags & RenderInfo::kFlagLightmap) && entry.pItem->GetLightmapTexture();
    inputs.pLightmapTexture = lightmap ? &entry.pItem->GetLightmapTexture()->GetDeviceObject() : nullptr;
    inputs.pLightmapCoordBuffer = lightmap ? entry.pItem->GetSubsetLightmapUVBuffer(entry.iSubset) : nullptr;
    inputs.oPass.bPerPixelAllowed = !pScene || entry.fScreenSize > pScene->GetPerPixelLightingMinScreenSize();
    if (pScene)
        ApplyScreenSizeFades(entry, inputs.oOverrides);
}

float Renderer::ComputeScreenSizeFadeOut(float screenSize, float minSize, float fadeSize)
{
    if (screenSize < minSize)
        return 1.0f;
    if (screenSize > fadeSize)
        return 0.0f;
    // Between the two sizes, or at both when they are equal.
    return fadeSize > minSize ? 1.0f - (screenSize - minSize) / (fadeSize - minSize) : 1.0f;
}

void Renderer::ApplyScreenSizeFades(const RenderInfo& entry, GFXMaterialOverrides& overrides) const
{
    // Small on the screen, a subset loses its normal map, then its highlights: their detail would
    // not show, and would only shimmer.
    const GFXMaterial& material = *entry.pMaterial;
    const float size = entry.fScreenSize;
    const bool normalMapped = (material.GetFlags() & kNormalMapFlags) || material.GetEffectMap1CombineMode() == kNormalMapCombine ||
                              overrides.aMaps[2].iKind != GFXMaterialOverrides::kKindNone;
    if (normalMapped)
    {
        const float fadeOut = ComputeScreenSizeFadeOut(size, pScene->GetNormalMappingMinScreenSize(), pScene->GetNormalMappingFadeScreenSize());
        overrides.aNormalMapFade[0] = 1.0f - fadeOut;
        overrides.aNormalMapFade[1] = 1.0f;
    }
    if (size > pScene->GetSpecularLightingFadeScreenSize())
        return;
    const float fadeOut = ComputeScreenSizeFadeOut(size, pScene->GetSpecularLightingMinScreenSize(), pScene->GetSpecularLightingFadeScreenSize());
    if (!(overrides.iSpecular & 0xFF))
    {
        // Black, mixed in by the fade-out.
        overrides.iSpecular = uint32(fadeOut * 255.0f);
        return;
    }
    const uint32 mixed = GFXColorMix::MixOverride(material.GetSpecular(), overrides.iSpecular);
    uint32 faded = 0xFF;
    for (uint32 shift = 8; shift < 32; shift += 8)
        faded |= uint32(float((mixed >> shift) & 0xFF) * (1.0f - fadeOut)) << shift;
    overrides.iSpecular = faded;
}

void Renderer::RenderObjects(const Array<RenderInfo>& list, Object* camera, bool transparent, bool mainView)
{
    pDevice->SetModelMatrix(kIdentity, &kIdentity);
    pDevice->SetColorWriteEnabled(true);
    pDevice->SetDepthState(true, !transparent);
    GFXDevice::InputDatas& inputs = pDevice->EditInputDatas();
    const Vector3 cameraPosition = camera->GetTransform().QueryGlobalTranslation();
    for (const RenderInfo& entry : list)
        entry.pItem->ResetTime();
    // The occluders sort first; the queries follow them, so that the boxes meet the occluders' depth
    // and nothing else's.
    const bool queries = !transparent && mainView;
    uint32 occluders = 0;
    while (queries && occluders < list.GetCount() && (list[occluders].pItem->GetOptions() & GFXMeshInstance::kOptionDynamicOccluder))
        ++occluders;
    DrawListRange(list, 0, occluders, cameraPosition, transparent);
    if (queries)
        IssueOcclusionQueries(camera);
    DrawListRange(list, occluders, list.GetCount(), cameraPosition, transparent);
    // Nothing stays bound past the pass.
    inputs.pMaterial = nullptr;
    inputs.oOverrides = GFXMaterialOverrides();
    inputs.bProjectors = false;
    inputs.pLightmapTexture = nullptr;
    inputs.pLightmapCoordBuffer = nullptr;
    inputs.oPass.bPerPixelAllowed = true;
    pDevice->ReleaseInputResources();
}

void Renderer::IssueOcclusionQueries(Object* camera)
{
    // Shown for debugging, the boxes are drawn like any object; otherwise they leave no trace.
    const bool display = oOcclusionManager.IsDisplayEnabled();
    pDevice->SetColorWriteEnabled(display);
    pDevice->SetDepthState(true, display);
    if (pScene)
        oOcclusionManager.SetMaxOccludedObjectSize(pScene->GetPotentiallyOccludedObjectMaxSize());
    oOcclusionManager.IssueQueries(camera->GetCameraAttributes()->GetOcclusionData());
    pDevice->SetColorWriteEnabled(true);
    pDevice->SetDepthState(true, true);
}

void Renderer::DrawListRange(const Array<RenderInfo>& list, uint32 begin, uint32 end, const Vector3& cameraPosition, bool transparent)
{
    GFXDevice::InputDatas& inputs = pDevice->EditInputDatas();
    aListOrder.RemoveAll(false);
    for (uint32 i = begin; i < end; ++i)
        aListOrder.Add(i);
    // Opaque meshes lay their base passes down first and their additive passes after the range: the
    // depth test leaves the same pixels, and the blend and depth state changes twice a range rather
    // than twice a mesh or a batch. The entries held back are batched again for their additive passes.
    DrawListEntries(list, aListOrder, cameraPosition, transparent, !transparent);
    inputs.iPassSelection = GFXDevice::InputDatas::kPassesAdditive;
    aListOrder.Copy(aHeldBackEntries);
    aHeldBackEntries.RemoveAll(false);
    DrawListEntries(list, aListOrder, cameraPosition, false, false);
    inputs.iPassSelection = GFXDevice::InputDatas::kPassesAll;
    aHeldBackEntries.RemoveAll(false);
}

void Renderer::DrawListEntries(const Array<RenderInfo>& list, const Array<uint32>& order, const Vector3& cameraPosition, bool transparent, bool split)
{
    GFXDevice::InputDatas& inputs = pDevice->EditInputDatas();
    // The additive phase draws as the device's pass selection already says, without projectors.
    const bool additivePhase = inputs.iPassSelection == GFXDevice::InputDatas::kPassesAdditive;
    // Where the open batch began in `order`: its entries are held back together.
    uint32 batchStart = 0;
    for (uint32 k = 0; k < order.GetCount(); ++k)
    {
        const uint32 i = order[k];
        const RenderInfo& entry = list[i];
        SetEntryModelMatrix(entry, cameraPosition);
        const bool projected = !additivePhase && aVisibleProjectors.GetCount() && AddObjectProjectors(entry.pObject, entry.pItem->GetProjectorMask());
        const RenderInfo* next = k + 1 < order.GetCount() ? &list[order[k + 1]] : nullptr;
        const bool merges = bUseAutomaticRuntimeBatching && !projected && next && (entry.iFlags & RenderInfo::kFlagBatchable) &&
                            (next->iFlags & RenderInfo::kFlagBatchable) && next->pMaterial == entry.pMaterial && next->iKind == entry.iKind &&
                            (next->iFlags & RenderInfo::kFlagLightmap) == (entry.iFlags & RenderInfo::kFlagLightmap);
        const bool heldBack = split && !projected;
        if (!additivePhase)
            inputs.iPassSelection = heldBack ? GFXDevice::InputDatas::kPassesBase : GFXDevice::InputDatas::kPassesAll;
        if (merges || bBatchOpen)
        {
            if (!bBatchOpen)
                batchStart = k;
            GFXMeshInstance* instance = entry.pItem;
            GFXVertexBuffer* vertices = instance->GetSubsetVertexBuffer(entry.iSubset);
            GFXIndexBuffer* indices = instance->GetMesh()->GetSubset(entry.iSubset)->GetLODIndexBuffer(entry.fScreenSize);
            GFXVertexBuffer* colors = ColorSource(*instance, entry.iSubset, vertices, *entry.pMaterial);
            bool added = false;
            const bool open = AppendToBatch(vertices, indices, colors, Vector2(0.0f, 0.0f), Vector2(1.0f, 1.0f), added);
            bBatchOpen = merges && open && added;
            if (!bBatchOpen && pCurrentBatchVertexBuffer)
            {
                DrawBatch(entry, transparent);
                // The batch's entries, this one only when it joined.
                if (heldBack && inputs.bAdditivePassesHeldBack)
                    for (uint32 member = batchStart; member < k + (added ? 1 : 0); ++member)
                        aHeldBackEntries.Add(order[member]);
            }
            if (added)
                continue;
        }
        DrawEntry(entry, transparent, projected);
        if (heldBack && inputs.bAdditivePassesHeldBack)
            aHeldBackEntries.Add(i);
    }
    if (!additivePhase)
        inputs.iPassSelection = GFXDevice::InputDatas::kPassesAll;
}

void Renderer::DrawEntry(const RenderInfo& entry, bool transparent, bool projected)
{
    GFXMeshInstance* instance = entry.pItem;
    GFXMeshSubset* subset = instance->GetMesh()->GetSubset(entry.iSubset);
    GFXIndexBuffer* indices = entry.fScreenSize >= 1.0f && instance->GetCullingIndexBuffer(entry.iSubset) ? instance->GetCullingIndexBuffer(entry.iSubset)
                                                                                                          : subset->GetLODIndexBuffer(entry.fScreenSize);
    GFXVertexBuffer* vertices = instance->GetSubsetVertexBuffer(entry.iSubset);
    const GFXMaterial* material = entry.pMaterial;
    if (((material->GetFlags() & kNormalMapFlags) || material->GetEffectMap1CombineMode() == kNormalMapCombine ||
         OverridesNormalMap(*instance, entry.iSubset)) &&
        !subset->GetTangentBuffer())
        subset->ComputeTangents();
    pDevice->SetVertexBuffer(0, vertices);
    pDevice->SetVertexBuffer(1, ColorSource(*instance, entry.iSubset, vertices, *material));
    pDevice->SetVertexBuffer(2, subset->GetTangentBuffer());
    pDevice->SetIndexBuffer(indices);
    SetSubsetSkinMatrices(*instance, *subset);
    const bool depthFirst = transparent && vertices->GetVertexCount() >= kDepthFirstMinVertices && (material->GetFlags() & GFXMaterial::kFlagDepthWrite) &&
                            (material->GetFlags2() & kDepthFirstFlags2);
    DrawCurrent(entry, transparent, projected, depthFirst);
}

void Renderer::DrawBatch(const RenderInfo& last, bool transparent)
{
    pDevice->SetModelMatrix(kIdentity, &kIdentity);
    pDevice->SetVertexBuffer(0, pCurrentBatchVertexBuffer);
    // The batch holds its members' colours in its own vertices.
    pDevice->SetVertexBuffer(1, OwnColors(pCurrentBatchVertexBuffer, *last.pMaterial));
    pDevice->SetVertexBuffer(2, nullptr);
    pDevice->SetIndexBuffer(pCurrentBatchIndexBuffer);
    DrawCurrent(last, transparent, false, false);
    ResetBatch();
    bBatchOpen = false;
}

void Renderer::DrawCurrent(const RenderInfo& entry, bool transparent, bool projected, bool depthFirst)
{
    GFXDevice::InputDatas& inputs = pDevice->EditInputDatas();
    GFXMeshInstance* instance = entry.pItem;
    const GFXMaterial* material = entry.pMaterial;
    const GFXMeshSubset& subset = *instance->GetMesh()->GetSubset(entry.iSubset);
    if (material->GetFlags() & GFXMaterial::kFlagDynamicLighting)
        AddObjectLights(entry.pObject, subset.GetBoundingBox(), instance->GetLightMask());
    SetEntryFog(entry);
    SetEntryMaterial(entry);
    // Strips, fans and lines are drawn as the subset holds them (a batch holds triangle lists only).
    pDevice->SetPrimitiveKind(subset.GetPrimitiveType());
    const float opacity = (transparent ? entry.fFade : 1.0f) * float(instance->GetOpacity()) / 255.0f;
    if (depthFirst)
    {
        pDevice->SetColorWriteEnabled(false);
        pDevice->SetDepthState(true, true);
        inputs.bProjectors = false;
        pDevice->DrawPrimitives({.fOpacity = opacity});
        pDevice->SetColorWriteEnabled(true);
        pDevice->SetDepthState(true, false);
    }
    else if (transparent)
        pDevice->SetDepthState(true, (material->GetFlags() & GFXMaterial::kFlagDepthWrite) != 0);
    inputs.bProjectors = projected;
    pDevice->DrawPrimitives({.fOpacity = opacity});
    inputs.bProjectors = false;
    if ((material->GetFlags() & kWireframeFlag) && pWireMaterial)
        DrawWireframe(entry);
    pDevice->ReleaseInputResources();
}

void Renderer::DrawWireframe(const RenderInfo& entry)
{
    GFXDevice::InputDatas& inputs = pDevice->EditInputDatas();
    oDrawMaterial = GFXDrawMaterial::From(*pWireMaterial, pDevice->GetDeviceTime());
    inputs.pMaterial = &oDrawMaterial;
    inputs.oOverrides = GFXMaterialOverrides();
    pDevice->SetPrimitiveKind(GFXDevice::kPrimitiveLines);
    // Biased one step nearer than the faces it outlines, so that the lines are not lost in them.
    pDevice->DrawPrimitives({.fOpacity = float(entry.pItem->GetOpacity()) / 255.0f, .fDepthBiasBase = kWireDepthBias, .fLineWidth = kWireLineWidth});
    pDevice->SetPrimitiveKind(GFXDevice::kPrimitiveTriangles);
}
}
