/*
 * Keeps a material's map slots, texture-coordinate modifiers and blending mode in step with the
 * flag bits that describe them. All map changes go through SetMap, which swaps the held reference
 * and then the kind bits; GetMapKind reads those bits back, and the texture getters use the answer
 * to interpret the slot's plain Resource pointer. Modifiers are owned outright, each with a flag
 * bit that is set on creation and cleared on destruction. The destructor and Reload both empty
 * slots and modifiers between a pair of SetModifying calls.
 */
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"

#include "EngineCore/LowLevel/Core/ResourceRef.h"
#include "EngineCore/LowLevel/Core/ResourceSupport.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXBakedLighting.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterialMaps.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"

#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
constexpr float kNeutralTolerance = 1e-6f;

bool IsNear(float value, float target) { return std::fabs(value - target) < kNeutralTolerance; }
// A constant wave is judged by base plus amplitude, so base 0.25 with amplitude 0.75 counts as 1.
// A wave of another kind fails even when its amplitude is 0.
bool IsConstant(const Waveform& wave, float value) { return wave.iKind == Waveform::kKindConstant && IsNear(wave.fBase + wave.fAmplitude, value); }
}

bool GFXMaterial::TexCoordModifier::IsNeutral() const
{
    return iGenerationMode == 0 && iAnimatedComponents == 0 && IsConstant(oOffsetU, 0.0f) && IsConstant(oOffsetV, 0.0f) && IsConstant(oScaleU, 1.0f) &&
           IsConstant(oScaleV, 1.0f) && IsConstant(oRotation, 0.0f);
}

bool GFXMaterial::Create(Resource*& resource) { return ResourceSupport::Create<GFXMaterial>(resource, "Not enough memory to allocate material"); }

GFXMaterial::GFXMaterial() : Resource(kResourceType) {}

GFXMaterial::~GFXMaterial()
{
    SetModifying(true);
    ClearMaps();
    DestroyModifier(0);
    DestroyModifier(1);
    SetModifying(false);
}

// The material may delete itself here, so a caller must not use it after giving up its reference.
void GFXMaterial::Release()
{
    if (DropReference())
        delete this;
}

// Modes 1 to 7 set both lightmap bits together, so at most one is on afterwards: going from 3 to 5
// clears the lightmap bit and sets the vertex lightmap bit.
void GFXMaterial::SetBlendingMode(uint8 mode)
{
    iBlendingMode = mode;
    switch (mode)
    {
    case 2:
    case 5:
    case 7:
        SetFlag(iFlags, kFlagBlendingLightmap, false);
        SetFlag(iFlags2, kFlag2BlendingVertexLightmap, true);
        break;
    case 1:
    case 4:
        SetFlag(iFlags, kFlagBlendingLightmap, false);
        SetFlag(iFlags2, kFlag2BlendingVertexLightmap, false);
        break;
    case 3:
    case 6:
        SetFlag(iFlags, kFlagBlendingLightmap, true);
        SetFlag(iFlags2, kFlag2BlendingVertexLightmap, false);
        break;
    // Any other mode is stored but leaves both bits as they were: 3 followed by 0 keeps the
    // lightmap bit on.
    default:
        break;
    }
}

bool GFXMaterial::UsesVertexColorRGB() const { return (iFlags & kFlagBakedLighting) && GFXBakedLighting::BakesVertexColors(iBlendingMode); }

GFXMapKind GFXMaterial::GetMapKind(Map map) const
{
    if (map >= kMapCount)
        return GFXMapKind::kNone;
    // Each entry names a bit and the flag word it lives in, `iFlags2` when `iWord` is nonzero.
    // Entries with a zero bit stand for no kind and are skipped.
    for (const GFXMaterialMaps::KindBit& kind : GFXMaterialMaps::kKinds[map])
        if (kind.iBit && ((kind.iWord ? iFlags2 : iFlags) & kind.iBit))
            return kind.eKind;
    return GFXMapKind::kNone;
}

void GFXMaterial::SetMap(Map map, GFXMapKind kind, Resource* resource)
{
    // An unsupported kind or a resource of the wrong type returns before anything changes, so the
    // slot keeps what it held.
    const GFXMaterialMaps::KindBit* found = GFXMaterialMaps::Find(map, kind);
    if (!found || (resource && resource->GetType() != found->iType))
        return;
    // This comes before the early return below, so setting the same resource again still makes a
    // hidden effect map 0 visible.
    if (map == kEffectMap0)
        SetFlag(iFlags2, kFlag2EffectMap0NoResource, false);
    if (resource && apMaps[map] == resource && GetMapKind(map) == kind)
        return;
    HoldReference(apMaps[map], resource);
    // The slot's other kind bits must go before the new one is set, or GetMapKind could report the
    // previous kind for the new resource. Replacing a clip by a pixel map, for instance, clears a
    // bit in `iFlags` and sets one in `iFlags2`.
    for (const GFXMaterialMaps::KindBit& other : GFXMaterialMaps::kKinds[map])
        SetFlag(other.iWord ? iFlags2 : iFlags, other.iBit, false);
    if (resource)
        SetFlag(found->iWord ? iFlags2 : iFlags, found->iBit, true);
}

// Passing null to any of these setters empties the slot whatever kind it holds:
// SetEffectMap0Movie(nullptr) also drops a texture.
void GFXMaterial::SetEffectMap0Texture(GFXTexture* texture) { SetMap(kEffectMap0, GFXMapKind::kTexture, texture); }
void GFXMaterial::SetEffectMap0TextureClip(GFXTextureClip* clip) { SetMap(kEffectMap0, GFXMapKind::kTextureClip, clip); }
void GFXMaterial::SetEffectMap0RenderMap(GFXRenderMap* renderMap) { SetMap(kEffectMap0, GFXMapKind::kRenderMap, renderMap); }
void GFXMaterial::SetEffectMap0PixelMap(Resource* pixelMap) { SetMap(kEffectMap0, GFXMapKind::kPixelMap, pixelMap); }
void GFXMaterial::SetEffectMap0Movie(Resource* movie) { SetMap(kEffectMap0, GFXMapKind::kMovie, movie); }
void GFXMaterial::SetEffectMap1Texture(GFXTexture* texture) { SetMap(kEffectMap1, GFXMapKind::kTexture, texture); }
void GFXMaterial::SetEffectMap1TextureClip(GFXTextureClip* clip) { SetMap(kEffectMap1, GFXMapKind::kTextureClip, clip); }
void GFXMaterial::SetEffectMap1RenderMap(GFXRenderMap* renderMap) { SetMap(kEffectMap1, GFXMapKind::kRenderMap, renderMap); }
void GFXMaterial::SetEffectMap1PixelMap(Resource* pixelMap) { SetMap(kEffectMap1, GFXMapKind::kPixelMap, pixelMap); }
void GFXMaterial::SetEffectMap1Movie(Resource* movie) { SetMap(kEffectMap1, GFXMapKind::kMovie, movie); }
void GFXMaterial::SetNormalMapTexture(GFXTexture* texture) { SetMap(kNormalMap, GFXMapKind::kTexture, texture); }
void GFXMaterial::SetNormalMapTextureClip(GFXTextureClip* clip) { SetMap(kNormalMap, GFXMapKind::kTextureClip, clip); }
void GFXMaterial::SetSpecularMapTexture(GFXTexture* texture) { SetMap(kSpecularMap, GFXMapKind::kTexture, texture); }
void GFXMaterial::SetSpecularMapTextureClip(GFXTextureClip* clip) { SetMap(kSpecularMap, GFXMapKind::kTextureClip, clip); }

void GFXMaterial::ClearMaps()
{
    // Every slot takes textures; none empties it whatever it held.
    for (uint8 map = 0; map < kMapCount; ++map)
        SetMap(Map(map), GFXMapKind::kTexture, nullptr);
}

GFXTexture* GFXMaterial::GetEffectMapTexture(Map map, float time) const
{
    return GFXMaterialMaps::GetTexture(apMaps[map], GetMapKind(map), time);
}

GFXTexture* GFXMaterial::GetEffectMap0Texture(float time) const
{
    // The flag hides the map without releasing it; GetMap and GetMapKind still report it.
    return (iFlags2 & kFlag2EffectMap0NoResource) ? nullptr : GetEffectMapTexture(kEffectMap0, time);
}

GFXTexture* GFXMaterial::GetEffectMap1Texture(float time) const { return GetEffectMapTexture(kEffectMap1, time); }

GFXTexture* GFXMaterial::GetNormalMapTexture() const { return GFXMaterialMaps::GetTexture(apMaps[kNormalMap], GetMapKind(kNormalMap), 0.0f); }

GFXTexture* GFXMaterial::GetSpecularMapTexture() const
{
    return GFXMaterialMaps::GetTexture(apMaps[kSpecularMap], GetMapKind(kSpecularMap), 0.0f);
}

// An existing modifier is kept with its values. The flag is set only once the object exists, so a
// failed allocation leaves it off.
bool GFXMaterial::CreateModifier(uint32 index)
{
    if (!apModifiers[index])
    {
        apModifiers[index] = QUORIN_NEW(TexCoordModifier, kMemoryTagResources);
        if (!apModifiers[index])
            return false;
    }
    SetFlag(iFlags, index ? kFlagEffectMap1Modifier : kFlagEffectMap0Modifier, true);
    return true;
}

void GFXMaterial::DestroyModifier(uint32 index)
{
    if (apModifiers[index])
        Memory::Delete(apModifiers[index], kMemoryTagResources);
    // Clearing the pointer lets this run again without a second delete, as when the destructor
    // follows a Reload.
    apModifiers[index] = nullptr;
    SetFlag(iFlags, index ? kFlagEffectMap1Modifier : kFlagEffectMap0Modifier, false);
}

// Pointers obtained earlier from the modifier getters dangle once a neutral modifier is dropped.
void GFXMaterial::DropNeutralModifier(uint32 index)
{
    if (apModifiers[index] && apModifiers[index]->IsNeutral())
        DestroyModifier(index);
}

bool GFXMaterial::CollectReferencedResources(uint32 kind, Array<ResourceRef>& refs, bool onlyFlagged) const
{
    bool appended = false;
    for (const Resource* held : apMaps)
    {
        if (!held)
            continue;
        // A map made in memory has no name to find it by again; what it holds may.
        if (!held->GetName().IsEmpty())
            appended = ResourceSupport::AppendResource(*held, held->GetType(), kind, refs, onlyFlagged) || appended;
        // The call stands left of `||` so that it runs even when something was already appended;
        // the other way round, later maps would be skipped.
        appended = held->CollectReferencedResources(kind, refs, onlyFlagged) || appended;
    }
    return appended;
}

// Maps and modifiers are emptied before the file is read again. Colours, modes and the remaining
// flags are not reset here, and a failed reload does not bring the old maps back.
bool GFXMaterial::Reload()
{
    SetModifying(true);
    ClearMaps();
    DestroyModifier(0);
    DestroyModifier(1);
    SetModifying(false);
    return ResourceSupport::Reload(*this);
}
}
