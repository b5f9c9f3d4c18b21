/*
 * Sets and reads the materials, opacity, culling data and overrides of a mesh instance. Calls that
 * cover a whole mesh prepare their value once and run the subset setter through ForEachSubset, so
 * without a mesh they set nothing. Override readings go through FindOverrides and answer fixed
 * values when the subset has no record. Material and map names are resolved by UseResource, whose
 * callback makes the assignment, so a name that is not found leaves things as they were, while an
 * empty name skips the lookup and clears.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Shape_Functions.h"

#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterialMaps.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"

#include <cstring>

namespace Quorin::EngineCore::ShapePackage
{
namespace
{
// The negated test sends NaN to 0 as well: -2 gives 0, 1.7 gives 1, 0.4 stays.
float Clamp01(float value) { return !(value > 0.0f) ? 0.0f : (value > 1.0f ? 1.0f : value); }

// Every subset of the instance's mesh, in order; nothing without a mesh or subsets.
template <typename Each>
void ForEachSubset(const Instance& instance, Each&& each)
{
    // The count is read once, before the first call, so `each` must not change the instance's
    // mesh.
    for (uint32 i = 0, count = instance.GetSubsetCount(); i < count; ++i)
        each(i);
}

String NameOf(const Resource* resource) { return resource ? resource->GetName() : String(); }
}

uint32 Instance::GetSubsetCount() const { return pTarget->GetMesh() ? pTarget->GetMesh()->GetSubsetCount() : 0; }

const GFXMeshInstance::OverriddenParams* FindOverrides(const Instance& instance, uint32 subset)
{
    // The state flag is tested first, so an instance without override records is never asked for
    // one.
    return (instance->GetState() & GFXMeshInstance::kStateOverrides) ? instance->FindOverriddenParams(subset) : nullptr;
}

// Opacity is kept as a single byte, so GetMeshOpacity may answer a value slightly off the one that
// was set.
void SetMeshOpacity(Instance instance, float opacity) { instance->SetOpacity(Conventions::ColorByte(opacity)); }

float GetMeshOpacity(Instance instance) { return float(instance->GetOpacity()) * Conventions::kColorUnit; }

uint32 GetMeshSubsetCount(Instance instance) { return instance.GetSubsetCount(); }

// A missing material leaves the entry as it was; the empty name empties it.
void SetMeshSubsetMaterial(Instance instance, uint32 subset, ScriptText name)
{
    if (!name.iLength)
        return instance->SetSubsetMaterial(subset, nullptr);
    Conventions::UseResource(GFXMaterial::kResourceType, name, [&](Resource* material) {
        // The cast is sound because the resource was requested by the material type.
        instance->SetSubsetMaterial(subset, static_cast<GFXMaterial*>(material));
        return true;
    });
}

String GetMeshSubsetMaterialName(Instance instance, uint32 subset) { return NameOf(instance->GetSubsetMaterial(subset)); }

void SetMeshMaterial(Instance instance, ScriptText name)
{
    // Leaves before the lookup, so no material is fetched for a mesh that has no subset to take
    // it.
    if (!instance.GetSubsetCount())
        return;
    if (!name.iLength)
        return ForEachSubset(instance, [&](uint32 i) { instance->SetSubsetMaterial(i, nullptr); });
    Conventions::UseResource(GFXMaterial::kResourceType, name, [&](Resource* material) {
        ForEachSubset(instance, [&](uint32 i) { instance->SetSubsetMaterial(i, static_cast<GFXMaterial*>(material)); });
        return true;
    });
}

// The name as given, byte for byte: not resolved against the model's folders.
bool CompareMeshSubsetMaterial(Instance instance, uint32 subset, ScriptText name)
{
    const GFXMaterial* material = instance->GetSubsetMaterial(subset);
    // Lengths are compared first, so memcmp never reads past the shorter name. "Wood" matches
    // neither "wood" nor "Wood2", and a subset without a material answers false even to the empty
    // name.
    return material && material->GetName().GetCharCount() == name.iLength && std::memcmp(material->GetName().GetBuffer(), name.pText, name.iLength) == 0;
}

void EnableMeshFrustumCulling(Instance instance, bool enable)
{
    // Culling data is built subset by subset but dropped for the instance in one call, so
    // switching off does not depend on the subset count.
    if (enable)
        ForEachSubset(instance, [&](uint32 i) { instance->BuildCullingData(i); });
    else
        instance->DestroyCullingData();
}

void OverrideSubsetColor(ColorSetter set, Instance instance, uint32 subset, uint32 color) { (instance.pTarget->*set)(subset, color); }

void OverrideMeshColor(ColorSetter set, Instance instance, uint32 color)
{
    ForEachSubset(instance, [&](uint32 i) { (instance.pTarget->*set)(i, color); });
}

Color GetSubsetColorOverride(ColorMember member, Instance instance, uint32 subset)
{
    const GFXMeshInstance::OverriddenParams* params = FindOverrides(instance, subset);
    // Without a record all four values are 0, and the factor of 0 reads as an override that is not
    // in force.
    return params ? Conventions::UnpackColor(params->*member) : Color{};
}

void OverrideSubsetFresnel(Instance instance, uint32 subset, float red, float green, float blue, float intensity, float factor)
{
    // Only the factor needs clamping here, since it is stored as a separate float: 1.7 is set as
    // 1.
    instance->SetOverriddenFresnel(subset, Conventions::PackColor(red, green, blue, intensity), Clamp01(factor));
}

void OverrideMeshFresnel(Instance instance, float red, float green, float blue, float intensity, float factor)
{
    const uint32 color = Conventions::PackColor(red, green, blue, intensity);
    ForEachSubset(instance, [&](uint32 i) { instance->SetOverriddenFresnel(i, color, Clamp01(factor)); });
}

std::tuple<float, float, float, float, float> GetSubsetFresnelOverride(Instance instance, uint32 subset)
{
    const GFXMeshInstance::OverriddenParams* params = FindOverrides(instance, subset);
    if (!params)
        return {};
    const auto [red, green, blue, intensity] = Conventions::UnpackColor(params->iFresnel);
    return {red, green, blue, intensity, params->fFresnelFactor};
}

void OverrideSubsetShininess(Instance instance, uint32 subset, float shininess, float factor)
{
    instance->SetOverriddenShininess(subset, shininess, factor);
}

// 1 and 0 without an instance, but 0 and 0 past the records of one.
std::tuple<One, float> GetSubsetShininessOverride(Instance instance, uint32 subset)
{
    const GFXMeshInstance::OverriddenParams* params = FindOverrides(instance, subset);
    if (!params)
        return {{0.0f}, 0.0f};
    // Both numbers are stored as integers and scaled to floats here, unlike the fresnel factor,
    // which the record already holds as a float.
    return {{float(params->iShininess) * Conventions::kColorUnit}, float(params->iShininessFactor) * Conventions::kColorUnit};
}

std::tuple<float, float> GetSubsetLevelOverride(LevelMember value, LevelMember factor, float missing, Instance instance, uint32 subset)
{
    const GFXMeshInstance::OverriddenParams* params = FindOverrides(instance, subset);
    return params ? std::tuple<float, float>{params->*value, params->*factor} : std::tuple<float, float>{missing, 0.0f};
}

// Maps ------------------------------------------------------------------------------------------

namespace
{
// The kind a script names, texture when it names none; 0 for one outside 1..5.
GFXMapKind KindOf(const ScriptOptionalLast<int32>& kind)
{
    // The default applies only when no kind was given. An explicit 0 is not replaced by texture:
    // it falls outside the range and gives kNone, as 6 does.
    const int32 value = kind.bPresent ? kind.oValue : int32(GFXMapKind::kTexture);
    return value >= int32(GFXMapKind::kTexture) && value <= int32(GFXMapKind::kPixelMap) ? GFXMapKind(value) : GFXMapKind::kNone;
}

// Calls `apply` with the map's kind and resource (none for the empty name, which empties the slot);
// nothing for an unknown kind or a resource that cannot be found.
template <typename Apply>
void WithMap(ScriptText name, const ScriptOptionalLast<int32>& kind, Apply&& apply)
{
    // Tested before the kind, so clearing works whatever kind comes with it: an empty name with
    // kind 9 still empties the slot.
    if (!name.iLength)
        return apply(GFXMapKind::kTexture, nullptr);
    const GFXMapKind map = KindOf(kind);
    if (map == GFXMapKind::kNone)
        return;
    // The kind decides which resource type the name is looked up as, so the right name with the
    // wrong kind is searched for among other resources.
    Conventions::UseResource(GFXMaterialMaps::GetResourceType(map), name, [&](Resource* resource) {
        apply(map, resource);
        return true;
    });
}
}

void OverrideSubsetMap(uint32 map, Instance instance, uint32 subset, ScriptText name, ScriptOptionalLast<int32> kind)
{
    WithMap(name, kind, [&](GFXMapKind found, Resource* resource) { instance->SetOverriddenMap(subset, map, found, resource); });
}

void OverrideMeshMap(uint32 map, Instance instance, ScriptText name, ScriptOptionalLast<int32> kind)
{
    if (!instance.GetSubsetCount())
        return;
    WithMap(name, kind, [&](GFXMapKind found, Resource* resource) {
        ForEachSubset(instance, [&](uint32 i) { instance->SetOverriddenMap(i, map, found, resource); });
    });
}

// `map` indexes the record's arrays without a range check, so callers must keep it within 0..3; it
// comes from a template argument, not from a script.
std::tuple<String, uint32> GetSubsetMapOverride(uint32 map, Instance instance, uint32 subset)
{
    const GFXMeshInstance::OverriddenParams* params = FindOverrides(instance, subset);
    // A record can exist for another override while this slot is empty; both cases answer an empty
    // name and kind 0.
    if (!params || !params->apMaps[map])
        return {};
    return {NameOf(params->apMaps[map]), uint32(params->aMapKinds[map])};
}

std::tuple<String, uint32> GetSubsetMaterialMap(uint32 map, Instance instance, uint32 subset)
{
    const GFXMaterial* material = instance->GetSubsetMaterial(subset);
    // The number is cast straight to GFXMaterial::Map, so that enumeration has to keep the same
    // order as the override slots.
    const Resource* resource = material ? material->GetMap(GFXMaterial::Map(map)) : nullptr;
    if (!resource)
        return {};
    // The material needs no second test: a resource was found, and it can only have come from a
    // material.
    return {NameOf(resource), uint32(material->GetMapKind(GFXMaterial::Map(map)))};
}
}
