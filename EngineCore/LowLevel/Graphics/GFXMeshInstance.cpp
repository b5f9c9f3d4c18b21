/*
 * Keeps the per-subset data that one object lays over a shared mesh, in arrays indexed by subset
 * that grow when a setter first reaches an index. Setters for buffers, materials and maps swap a
 * counted reference and bring the matching bookkeeping up to date: state bits, material counts or
 * override bits. Buffers merged from the mesh and the object's colours or lightmap coordinates are
 * caches, so a setter that changes a source drops them. Override setters meet in
 * `GetOverriddenParams`, store their values in the subset's record and mostly set a bit that tells
 * whether the override is in force.
 */
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"

#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterialMaps.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
// Separates a real override from rounding noise, for level factors as well as for offsets, scales
// and angles.
constexpr float kOverrideTolerance = 1e-6f;

// Written so that a NaN fails the first comparison and becomes 0.
float Clamp01(float value) { return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f; }
// Maps 0..1 to 0..255, cutting off the fraction: 0.5 gives 127.5 and is stored as 127. Values
// outside the range end at 0 or 255, and a NaN becomes 0.
uint8 ToByte(float value)
{
    const float scaled = value * 255.0f;
    return scaled > 0.0f ? (scaled < 255.0f ? uint8(scaled) : 255) : 0;
}

}

GFXMeshInstance::~GFXMeshInstance() { ReleaseAll(); }

void GFXMeshInstance::ReleaseAll()
{
    DestroyCullingData();
    ReleaseEntries(aFlatColors);
    ReleaseEntries(aCombinedBuffers);
    // The records hold their maps as plain pointers and have no destructor, so the references must
    // be dropped before the array is emptied.
    for (OverriddenParams& params : aOverrides)
        for (Resource*& map : params.apMaps)
            HoldReference(map, static_cast<Resource*>(nullptr));
    aOverrides.RemoveAll(true);
    ReleaseEntries(aVertexColors);
    // Goes through the setter rather than `ReleaseEntries` so that the two material counts fall
    // back along with the references.
    for (uint32 i = 0; i < aMaterials.GetCount(); ++i)
        SetSubsetMaterial(i, nullptr);
    aMaterials.RemoveAll(true);
    ReleaseEntries(aLightmapUVs);
    // Also drops the skinning data, because no mesh means no skeleton.
    SetMesh(nullptr);
    HoldReference(pLightmapTexture, static_cast<GFXTexture*>(nullptr));
    // Comes last, because the calls above still change single state bits.
    iState = 0;
}

// Accepts none as a mesh. Materials, overrides, colours and lightmap coordinates stay at their
// subset indices; only what was derived from the old mesh goes.
void GFXMeshInstance::SetMesh(GFXMesh* mesh)
{
    if (mesh == pMesh)
        return;
    // The caches were built from the old mesh's vertices.
    DestroyCullingData();
    ReleaseEntries(aFlatColors);
    ReleaseEntries(aCombinedBuffers);
    iState &= ~kStateFlatColors;
    HoldReference(pMesh, mesh);
    // Reads `pMesh`, so it must follow the swap.
    UpdateSkinningData();
}

// Brings the skinning data in line with the current mesh: an existing object is bound to the new
// skeleton, a missing one is created, and one left without a skeleton is released.
void GFXMeshInstance::UpdateSkinningData()
{
    GFXSkeleton* skeleton = pMesh && (pMesh->GetFlags() & GFXMesh::kFlagSkeleton) ? pMesh->GetSkeleton() : nullptr;
    if (skeleton && !pSkinningData)
        pSkinningData = new (QUORIN_HERE) GFXSkinningData();
    if (skeleton && pSkinningData)
        pSkinningData->SetSkeleton(skeleton);
    // Without a skeleton, or one it could not bind to, the skinning data has nothing to pose.
    if (pSkinningData && (!skeleton || !pSkinningData->GetSkeleton()))
        HoldReference(pSkinningData, static_cast<GFXSkinningData*>(nullptr));
    // The state bit mirrors the pointer, also when creating or binding the data failed.
    iState = uint8(pSkinningData ? iState | kStateSkinningData : iState & ~kStateSkinningData);
}

// `step` is 1 for a material that arrives and -1 for one that leaves. The flags are read afresh
// each time, so the counts hold only while an assigned material keeps these two bits unchanged.
void GFXMeshInstance::CountMaterial(const GFXMaterial* material, int32 step)
{
    if (!material)
        return;
    if (material->GetFlags() & GFXMaterial::kFlagBit13)
        iMaterialsWithBit13 = uint16(iMaterialsWithBit13 + step);
    if (material->GetFlags() & GFXMaterial::kFlagBit14)
        iMaterialsWithBit14 = uint16(iMaterialsWithBit14 + step);
}

void GFXMeshInstance::SetSubsetMaterial(uint32 index, GFXMaterial* material)
{
    // Growing adds just the missing entries: index 5 in an array of 2 adds 4. Setting the same
    // material again stops here, which keeps it from being counted twice.
    if (!GrowTo(aMaterials, index) || aMaterials[index] == material)
        return;
    // Both counts are settled before the swap, while the entry still names the old material.
    CountMaterial(aMaterials[index], -1);
    CountMaterial(material, 1);
    HoldReference(aMaterials[index], material);
}

void GFXMeshInstance::SetSubsetVertexColorBuffer(uint32 index, GFXVertexBuffer* buffer)
{
    SetSubsetBuffer(aVertexColors, kColorFormat, kStateVertexColors, index, buffer);
}

void GFXMeshInstance::SetSubsetLightmapUVBuffer(uint32 index, GFXVertexBuffer* buffer)
{
    SetSubsetBuffer(aLightmapUVs, kLightmapUVFormat, kStateLightmapUVs, index, buffer);
}

// Shared by the colour and lightmap setters. `state` is the bit that tells whether `array` has at
// least one buffer, and `buffer` may be none to clear the entry.
void GFXMeshInstance::SetSubsetBuffer(Array<GFXVertexBuffer*, kMemoryTagMeshes>& array, uint8 format, uint8 state, uint32 index,
                                      GFXVertexBuffer* buffer)
{
    // The format is checked before growing, so a refused buffer leaves the array as it was.
    // Handing in the same buffer again keeps the caches, even if its contents were rewritten;
    // `SubsetVerticesChanged` is for that case.
    if ((buffer && buffer->GetFormat() != format) || !GrowTo(array, index) || array[index] == buffer)
        return;
    HoldReference(array[index], buffer);
    // What was merged from the old buffer is stale.
    ReleaseEntry(aCombinedBuffers, index);
    ReleaseEntry(aFlatColors, index);
    if (buffer)
    {
        iState |= state;
        return;
    }
    // The bit is cleared and then set again if another entry still has a buffer. With buffers at 0
    // and 1, clearing 0 keeps the bit; clearing 1 as well leaves it off and empties the array.
    iState &= ~state;
    for (const GFXVertexBuffer* entry : array)
        if (entry)
        {
            iState |= state;
            return;
        }
    // Reached only when every entry is empty, so no reference is lost.
    array.RemoveAll(true);
}

void GFXMeshInstance::ClearSubsetVertexColorRGB(uint32 index) { MaskSubsetVertexColors(index, 0x000000FF, 0); }

void GFXMeshInstance::ClearSubsetVertexColorAlpha(uint32 index) { MaskSubsetVertexColors(index, 0xFFFFFF00, 0x000000FF); }

// Writes into the colour buffer in place, so any other holder of that buffer sees the change too.
void GFXMeshInstance::MaskSubsetVertexColors(uint32 index, uint32 keep, uint32 set)
{
    GFXVertexBuffer* colors = GetSubsetVertexColorBuffer(index);
    // Nothing has been written on this path, so the merged buffers remain valid.
    if (!colors || !colors->GetVertexCount() || !colors->Lock(GFXBufferData::kLockReadWrite, 0, 0, GFXBufferData::kUploadRestart))
        return;
    // Colours are red, green, blue, alpha in memory: the mask is laid over them in that order.
    for (uint32 v = 0; v < colors->GetVertexCount(); ++v)
    {
        uint8* color = colors->GetLockedComponent<uint8>(v, GFXVertexBuffer::kColor);
        for (uint32 channel = 0; channel < 4; ++channel)
        {
            // Channels 0 to 3 use shifts 24, 16, 8 and 0. With keep 0xFFFFFF00 and set 0x000000FF,
            // red, green and blue pass through unchanged, while alpha is masked to 0 and then
            // becomes 255.
            const uint32 shift = 24 - 8 * channel;
            color[channel] = uint8((color[channel] & (keep >> shift)) | (set >> shift));
        }
    }
    colors->Unlock();
    // The array entry is still the same buffer, so the caches have to be dropped here by hand.
    ReleaseEntry(aCombinedBuffers, index);
    ReleaseEntry(aFlatColors, index);
}

void GFXMeshInstance::SetLightmapTexture(GFXTexture* texture)
{
    HoldReference(pLightmapTexture, texture);
    iState |= kStateLightmapTexture;
}

// The pointer leads into the array, and a later call that grows the array may move the records, so
// it should not be kept.
GFXMeshInstance::OverriddenParams* GFXMeshInstance::GetOverriddenParams(uint32 index)
{
    if (!GrowTo(aOverrides, index))
        return nullptr;
    // Set as soon as a record is asked for: the state bit says that records exist, not that an
    // override is in force.
    iState |= kStateOverrides;
    return &aOverrides[index];
}

// `member` picks the colour field. The low byte is the factor, so 0xFF000080 turns the override
// on, while 0xFF000000 is stored but turns it off.
void GFXMeshInstance::SetOverriddenColor(uint32 index, uint32 OverriddenParams::*member, uint16 bit, uint32 color)
{
    if (OverriddenParams* params = GetOverriddenParams(index))
    {
        params->*member = color;
        SetOverrideBit(*params, bit, (color & 0xFF) != 0);
    }
}

// A `bit` of 0 changes nothing, which callers use for parameters without a bit of their own.
void GFXMeshInstance::SetOverrideBit(OverriddenParams& params, uint16 bit, bool on)
{
    params.iOverrideBits = uint16(on ? (params.iOverrideBits | bit) : (params.iOverrideBits & ~bit));
}

void GFXMeshInstance::SetOverriddenEmissive(uint32 index, uint32 color) { SetOverriddenColor(index, &OverriddenParams::iEmissive, OverriddenParams::kEmissive, color); }
void GFXMeshInstance::SetOverriddenAmbient(uint32 index, uint32 color) { SetOverriddenColor(index, &OverriddenParams::iAmbient, OverriddenParams::kAmbient, color); }
void GFXMeshInstance::SetOverriddenDiffuse(uint32 index, uint32 color) { SetOverriddenColor(index, &OverriddenParams::iDiffuse, OverriddenParams::kDiffuse, color); }
void GFXMeshInstance::SetOverriddenSpecular(uint32 index, uint32 color)
{
    SetOverriddenColor(index, &OverriddenParams::iSpecular, OverriddenParams::kSpecular, color);
}

// Fresnel has no override bit, and its factor is stored without clamping.
void GFXMeshInstance::SetOverriddenFresnel(uint32 index, uint32 color, float factor)
{
    if (OverriddenParams* params = GetOverriddenParams(index))
    {
        params->iFresnel = color;
        params->fFresnelFactor = factor;
    }
}

// Stores both numbers as bytes and changes no override bit.
void GFXMeshInstance::SetOverriddenShininess(uint32 index, float value, float factor)
{
    if (OverriddenParams* params = GetOverriddenParams(index))
    {
        params->iShininess = ToByte(value);
        params->iShininessFactor = ToByte(factor);
    }
}

// The test uses the clamped factor, so a negative one turns the override off. Value 1.5 with
// factor 0.25 is stored as 1 and 0.25, and the bit is set.
void GFXMeshInstance::SetOverriddenLevel(uint32 index, float OverriddenParams::*value, float OverriddenParams::*factor, uint16 bit, float newValue,
                                         float newFactor)
{
    if (OverriddenParams* params = GetOverriddenParams(index))
    {
        params->*value = Clamp01(newValue);
        params->*factor = Clamp01(newFactor);
        SetOverrideBit(*params, bit, params->*factor > kOverrideTolerance);
    }
}

void GFXMeshInstance::SetOverriddenOpacity(uint32 index, float value, float factor)
{
    SetOverriddenLevel(index, &OverriddenParams::fOpacity, &OverriddenParams::fOpacityFactor, OverriddenParams::kOpacity, value, factor);
}

void GFXMeshInstance::SetOverriddenOpacityThreshold(uint32 index, float value, float factor)
{
    SetOverriddenLevel(index, &OverriddenParams::fOpacityThreshold, &OverriddenParams::fOpacityThresholdFactor, OverriddenParams::kOpacityThreshold,
                       value, factor);
}

void GFXMeshInstance::SetOverriddenEffectIntensity(uint32 index, float value, float factor)
{
    // Passes 0 as the bit: only the stored factor tells how far the intensity applies.
    SetOverriddenLevel(index, &OverriddenParams::fEffectIntensity, &OverriddenParams::fEffectIntensityFactor, 0, value, factor);
}

// `values` is a field inside `params`. The numbers are stored even when `on` is false, so neutral
// values replace the earlier ones.
void GFXMeshInstance::SetAdditionalUV(OverriddenParams& params, float* values, const float* given, uint32 count, uint16 bit, bool on)
{
    for (uint32 i = 0; i < count; ++i)
        values[i] = given[i];
    SetOverrideBit(params, bit, on);
}

// `map` must be 0 or 1, as it indexes two-element arrays unchecked. An offset of (0, 0) turns the
// override off; one component away from 0 is enough to turn it on.
void GFXMeshInstance::SetEffectMapAdditionalUVOffset(uint32 index, uint32 map, float u, float v)
{
    OverriddenParams* params = GetOverriddenParams(index);
    if (!params)
        return;
    const float given[2] = {u, v};
    const bool on = std::fabs(u) >= kOverrideTolerance || std::fabs(v) >= kOverrideTolerance;
    SetAdditionalUV(*params, params->afUVOffset[map], given, 2, map ? OverriddenParams::kEffectMap1UVOffset : OverriddenParams::kEffectMap0UVOffset, on);
}

void GFXMeshInstance::SetEffectMapAdditionalUVScale(uint32 index, uint32 map, float u, float v)
{
    OverriddenParams* params = GetOverriddenParams(index);
    if (!params)
        return;
    const float given[2] = {u, v};
    // A scale is neutral at 1, not 0: (1, 2) is an override and (1, 1) is not.
    const bool on = std::fabs(u - 1.0f) >= kOverrideTolerance || std::fabs(v - 1.0f) >= kOverrideTolerance;
    SetAdditionalUV(*params, params->afUVScale[map], given, 2, map ? OverriddenParams::kEffectMap1UVScale : OverriddenParams::kEffectMap0UVScale, on);
}

// Only the angle decides whether the override is on, since a centre without an angle turns
// nothing.
void GFXMeshInstance::SetEffectMapAdditionalUVRotation(uint32 index, uint32 map, float centerU, float centerV, float angle)
{
    OverriddenParams* params = GetOverriddenParams(index);
    if (!params)
        return;
    const float given[3] = {centerU, centerV, angle};
    // Effect map 1's rotation has no bit of its own.
    SetAdditionalUV(*params, params->afUVRotation[map], given, 3, map ? 0 : OverriddenParams::kEffectMap0UVRotation, std::fabs(angle) >= kOverrideTolerance);
}

void GFXMeshInstance::SetEffectMap0AdditionalUVOffset(uint32 index, float u, float v) { SetEffectMapAdditionalUVOffset(index, 0, u, v); }
void GFXMeshInstance::SetEffectMap0AdditionalUVScale(uint32 index, float u, float v) { SetEffectMapAdditionalUVScale(index, 0, u, v); }
void GFXMeshInstance::SetEffectMap0AdditionalUVRotation(uint32 index, float centerU, float centerV, float angle)
{
    SetEffectMapAdditionalUVRotation(index, 0, centerU, centerV, angle);
}
void GFXMeshInstance::SetEffectMap1AdditionalUVOffset(uint32 index, float u, float v) { SetEffectMapAdditionalUVOffset(index, 1, u, v); }
void GFXMeshInstance::SetEffectMap1AdditionalUVScale(uint32 index, float u, float v) { SetEffectMapAdditionalUVScale(index, 1, u, v); }
void GFXMeshInstance::SetEffectMap1AdditionalUVRotation(uint32 index, float centerU, float centerV, float angle)
{
    SetEffectMapAdditionalUVRotation(index, 1, centerU, centerV, angle);
}

// Passing no resource clears the slot, whatever `kind` says.
void GFXMeshInstance::SetOverriddenMap(uint32 index, uint32 map, GFXMapKind kind, Resource* resource)
{
    // Later lookups go by the stored kind, so a resource of another type is refused before any
    // record is made.
    if (map >= OverriddenParams::kMapCount || (resource && resource->GetType() != GFXMaterialMaps::GetResourceType(kind)))
        return;
    OverriddenParams* params = GetOverriddenParams(index);
    if (!params)
        return;
    HoldReference(params->apMaps[map], resource);
    params->aMapKinds[map] = resource ? kind : GFXMapKind::kNone;
    // Relies on the four map bits following each other in slot order: map 2 gives 0x20 << 2 =
    // 0x80, which is `kNormalMap`. Reordering the bits or the slots breaks this.
    SetOverrideBit(*params, uint16(OverriddenParams::kEffectMap0 << map), resource != nullptr);
}

// Defines the five setters of one map, one per kind. The pasted names must match the declarations
// in the class. Pixel maps and movies arrive as plain `Resource` pointers, so for them the type
// check in `SetOverriddenMap` is the only one.
#define QUORIN_MAP_OVERRIDE_SETTERS(Map, index)                                                                                                    \
    void GFXMeshInstance::SetOverridden##Map##Texture(uint32 subset, GFXTexture* texture) { SetOverriddenMap(subset, index, GFXMapKind::kTexture, texture); } \
    void GFXMeshInstance::SetOverridden##Map##TextureClip(uint32 subset, GFXTextureClip* clip)                                                  \
    {                                                                                                                                          \
        SetOverriddenMap(subset, index, GFXMapKind::kTextureClip, clip);                                                                       \
    }                                                                                                                                          \
    void GFXMeshInstance::SetOverridden##Map##RenderMap(uint32 subset, GFXRenderMap* renderMap)                                                 \
    {                                                                                                                                          \
        SetOverriddenMap(subset, index, GFXMapKind::kRenderMap, renderMap);                                                                    \
    }                                                                                                                                          \
    void GFXMeshInstance::SetOverridden##Map##PixelMap(uint32 subset, Resource* pixelMap) { SetOverriddenMap(subset, index, GFXMapKind::kPixelMap, pixelMap); } \
    void GFXMeshInstance::SetOverridden##Map##Movie(uint32 subset, Resource* movie) { SetOverriddenMap(subset, index, GFXMapKind::kMovie, movie); }

// The numbers are the slots in `apMaps`, in the same order as the override bits.
QUORIN_MAP_OVERRIDE_SETTERS(EffectMap0, 0)
QUORIN_MAP_OVERRIDE_SETTERS(EffectMap1, 1)
QUORIN_MAP_OVERRIDE_SETTERS(NormalMap, 2)
QUORIN_MAP_OVERRIDE_SETTERS(SpecularMap, 3)
#undef QUORIN_MAP_OVERRIDE_SETTERS

GFXTexture* GFXMeshInstance::GetOverriddenMapTexture(uint32 index, uint32 map, float time) const
{
    // Does not go through `GetOverriddenParams`, which would create a record: a mere query must
    // not grow the array or set the state bit.
    if (!(iState & kStateOverrides) || index >= aOverrides.GetCount() || map >= OverriddenParams::kMapCount)
        return nullptr;
    const OverriddenParams& params = aOverrides[index];
    return GFXMaterialMaps::GetTexture(params.apMaps[map], params.aMapKinds[map], time);
}
}
