/*
 * Turns the inputs of a draw into vertex and fragment program descriptors, then packs each
 * descriptor into a 64-bit key. The vertex descriptor has to be built first, because the fragment
 * build reads its lightmap coordinate flag before it chooses a lightmap mode. Both builds read the
 * material through one helper and share small rule functions with the lean fixed-function builds,
 * so the two routes agree on maps, lightmaps and eye normals. Shadow casters go through the full
 * build and are then cut down to the few fields that affect their depth. The key layout is read
 * back bit by bit when a key is checked against the device's capabilities.
 */
#include "EngineCore/LowLevel/Graphics/GFXBakedLighting.h"
#include "EngineCore/LowLevel/Graphics/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDrawMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXLight.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXProgramDescriptors.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
// Material flag words.
constexpr uint32 kMap0Kinds = 0x1 | 0x20000 | 0x2000000 | 0x8000000;
// Bit 0x10 of the second word is also kRectangleMap0, so a rectangle map is enough by itself to
// make HasMap0 true.
constexpr uint32 kMap0Kinds2 = 0x2 | 0x10;
constexpr uint32 kMap1Kinds = 0x2 | 0x40000 | 0x4000000;
constexpr uint32 kMap1Kinds2 = 0x4 | 0x8;
constexpr uint32 kNormalMapKinds = 0x4 | 0x100000;
constexpr uint32 kSpecularMapKinds = 0x8 | 0x200000;
// This bit is tested in iFlags, while kRectangleMap0 has the same value but is tested in iFlags2,
// so the two never meet.
constexpr uint32 kCelShading = 0x10;
constexpr uint32 kMap0Modifier = 0x100;
constexpr uint32 kMap1Modifier = 0x200;
constexpr uint32 kBakedLighting = 0x800;
constexpr uint32 kPerPixelLighting = 0x80000;
constexpr uint32 kNormalMapBaseUV = 0x800000;
constexpr uint32 kSpecularMapBaseUV = 0x1000000;
constexpr uint32 kFresnelAlpha = 0x40000000;
constexpr uint32 kFresnelAlphaInverse = 0x80000000;
constexpr uint32 kRectangleMap0 = 0x10;
constexpr uint32 kVertexColorAlpha2 = 0x20;
constexpr uint8 kProjectedModifier = 5;
// A matrix takes three rows, so 54 rows hold 18 matrices.
constexpr uint32 kMaxGPUSkinRows = 54;

// The low byte is left out of the test: 0x000000FF counts as black and 0x00000100 does not.
bool IsNonBlack(uint32 color) { return (color & 0xFFFFFF00) != 0; }

struct Material
{
    uint32 iFlags;
    uint32 iFlags2;
    uint8 iCombine;
};
// Without a material every word is zero, so the flag tests that follow come out false without
// asking for bMaterial. The override inputs can still bring maps in.
Material ReadMaterial(const GFXProgramDescriptorInputs& inputs)
{
    return inputs.bMaterial ? Material{inputs.iMaterialFlags, inputs.iMaterialFlags2, inputs.iCombineByte} : Material{0, 0, 0};
}

// The normal map's strength under the fade override, and whether it is drawn at all.
float NormalMapStrength(const GFXProgramDescriptorInputs& inputs, bool& inUse)
{
    // A factor of zero or less means no override: the map is drawn at full strength.
    const float factor = inputs.fNormalMapFadeFactor;
    if (factor <= 0.0f)
    {
        inUse = true;
        return 1.0f;
    }
    // Blends from 1 towards the fade value. A factor of 0.5 and a value of 0.2 give 0.5 + 0.1 =
    // 0.6; a factor of 1 and a value of 0 give 0, and the map is then not drawn.
    const float strength = 1.0f - factor + factor * inputs.fNormalMapFadeValue;
    inUse = strength > 0.0f;
    return strength;
}

// The rules below are read by both full builds and by the fixed pipeline's lean ones.
bool IsBaked(const GFXProgramDescriptorInputs& inputs, const Material& material)
{
    // A shadow receiver draw ignores the material's baked lighting flag, which also turns off its
    // lightmap and its baked vertex colours.
    return (material.iFlags & kBakedLighting) && !inputs.bShadowReceiver;
}

bool HasLightmapCoord(const GFXProgramDescriptorInputs& inputs, const GFXDeviceCaps& caps, const Material& material)
{
    // The lightmap needs its texture, its coordinates and a second texture unit; lacking one of
    // them, the draw goes on without a lightmap.
    if (!IsBaked(inputs, material) || !inputs.bLightmapTexture || !inputs.bLightmapCoordBuffer || caps.iMaxTextureUnits < 2)
        return false;
    // A modulating lightmap applies in every pass, but an adding one is left out of additive
    // passes, where its light would be added to the surface again.
    const uint8 b = inputs.iBakedLightingMode;
    return GFXBakedLighting::ModulatesLightmap(b) || (GFXBakedLighting::AddsLightmap(b) && !inputs.bAdditivePass);
}

bool HasEyeNormal(const GFXProgramDescriptorInputs& inputs, const Material& material)
{
    // The fresnel alpha flag asks for the normal in any pass. The fresnel colour asks only outside
    // additive passes, and only when its low byte is not zero.
    const bool fresnel = (material.iFlags & kFresnelAlpha) || ((inputs.iFresnelColor & 0xFF) && !inputs.bAdditivePass);
    return fresnel || (inputs.bShadowReceiver && inputs.bShadowReceiversLit) || inputs.bNormalOutput || inputs.bNormalMRT;
}

// Sets the state of a draw that is not skinned by a program. BuildVertexDescriptor calls it first
// and then raises the bone count if the GPU can do the work; the lean build leaves it as it is.
void SetSkinning(const GFXProgramDescriptorInputs& inputs, GFXProgramKeys::VertexDescriptor& out, GFXProgramKeys::Skinning& skinning)
{
    skinning = {inputs.bSkinningWeights, false};
    out.iSkinBonesPerVertex = 0;
}

bool HasMap0(const GFXProgramDescriptorInputs& inputs, const Material& material)
{
    return inputs.bMap0Override || (material.iFlags & kMap0Kinds) || (material.iFlags2 & kMap0Kinds2);
}

bool HasMap1(const GFXProgramDescriptorInputs& inputs, const GFXDeviceCaps& caps, const Material& material)
{
    // The second map needs a second texture unit, even when it comes from an override.
    return (inputs.bMap1Override || (material.iFlags & kMap1Kinds) || (material.iFlags2 & kMap1Kinds2)) && caps.iMaxTextureUnits > 1;
}

// A second map that only masks the first one's alpha is drawn by the programs alone.
bool IsMap1InUse(bool map1, const Material& material, bool useFragmentPrograms)
{
    // Bits 28 and 29 hold the alpha mode, so 0x20000000 gives 2. The mask of 3 keeps the two
    // fresnel flags in bits 30 and 31 out of the number.
    return ((material.iFlags >> 28) & 3) == 2 ? map1 && useFragmentPrograms : map1;
}

// Which of the material's maps the pass draws.
struct MapUse
{
    bool bMap0 = false;
    bool bMap1InUse = false;
};

// Fills the fields that the full and the lean fragment builds have in common: vertex colour alpha,
// the two lightmap flags and the combine mode. The vertex descriptor must already be built from
// the same inputs.
void SetFixedFunctionFragmentFields(const GFXProgramDescriptorInputs& inputs, const GFXDeviceCaps& caps, const Material& material, const MapUse& maps,
                                    const GFXProgramKeys::VertexDescriptor& vertex, GFXProgramKeys::FragmentDescriptor& out)
{
    const bool map1InUse = maps.bMap1InUse;
    out.bVertexColorAlpha = inputs.bColorStream && inputs.bMaterial && ((material.iFlags2 & kVertexColorAlpha2) || material.iCombine == 3);
    out.bLightmapAdd = out.bLightmapModulate = 0;
    // A vertex descriptor without lightmap coordinates leaves both flags at zero, so a program
    // never samples a lightmap that the vertex side does not feed.
    if (vertex.bLightmapCoord && inputs.bLightmapTexture && inputs.bLightmapCoordBuffer && caps.iMaxTextureUnits >= 2 && (material.iFlags & kBakedLighting))
    {
        const uint8 b = inputs.iBakedLightingMode;
        out.bLightmapAdd = GFXBakedLighting::AddsLightmap(b) && !inputs.bAdditivePass;
        out.bLightmapModulate = GFXBakedLighting::ModulatesLightmap(b);
    }
    uint8 mode = material.iCombine;
    // Modes 2 to 11 depend on the second map and fall back to mode 1 when it is not drawn; values
    // outside that range pass through unchanged.
    if (mode >= 2 && mode <= 11)
    {
        // Mode 3 also needs a colour stream, and mode 7 is kept out of additive passes. So mode 7
        // with both maps stays 7 in the base pass and becomes 1 in an additive one.
        const bool stays = mode == 3 ? inputs.bColorStream && map1InUse : (mode == 7 ? map1InUse && !inputs.bAdditivePass : map1InUse);
        if (!stays)
            mode = 1;
    }
    // Without map 0 there is nothing to combine, whatever the material asks for, and
    // IsKeySupported reads a zero mode as no map unit in use.
    out.iCombineMode = maps.bMap0 ? mode : 0;
}

// A shadow caster's colour is never seen: its programs place the vertex (skinned as any other draw)
// and, when the caster's alpha is tested, look map 0 up for it, with the same coordinates and the same
// alpha rule as the full programs, so that the depth they leave is the same.
bool CasterTestsMap0(const GFXProgramDescriptorInputs& inputs, const Material& material) { return inputs.bAlphaTest && HasMap0(inputs, material); }

// Clears the vertex fields a caster does not need. It relies on the member order of
// VertexDescriptor: what is declared before aTexGenMode is wiped, and what follows stays. A new
// field that casters need must stand after that point or be saved as the bone count is.
void KeepCasterVertexFields(GFXProgramKeys::VertexDescriptor& out)
{
    const uint8 bones = out.iSkinBonesPerVertex;
    std::memset(&out, 0, offsetof(GFXProgramKeys::VertexDescriptor, aTexGenMode));
    out.iSkinBonesPerVertex = bones;
    out.bShadowCaster = 1;
}

// Reduces a finished fragment descriptor to what decides a caster's depth. Without an alpha-tested
// map 0 no material detail is left in it, so such casters can share a program.
void KeepCasterFragmentFields(const GFXProgramDescriptorInputs& inputs, GFXProgramKeys::FragmentDescriptor& out)
{
    // Copied before the reset below, because the map 0 fields are taken back from it.
    const GFXProgramKeys::FragmentDescriptor full = out;
    const bool tested = CasterTestsMap0(inputs, ReadMaterial(inputs));
    out = {};
    // One is the neutral value for both strengths, the same that the full build gives when no
    // effect or normal map is in use.
    out.fEffectIntensity = out.fNormalMapStrength = 1.0f;
    out.bShadowCaster = 1;
    out.bAlphaTest = tested;
    if (!tested)
        return;
    // Mode 1 takes map 0 alone. A material in mode 5 thus casts with mode 1, and its second map is
    // neither sampled nor counted as a texture unit.
    out.iCombineMode = 1;
    out.bMap0Rectangle = full.bMap0Rectangle;
    out.bMap0Projective = full.bMap0Projective;
    out.bAlphaIgnored = full.bAlphaIgnored;
    out.bMap0AlphaIsMask = full.bMap0AlphaIsMask;
}

// One field into the key: `width` bits at `shift`.
struct Field
{
    uint8 iShift;
    uint8 iWidth;
};
// Places member i in the bits that fields[i] describes. Each value is masked to its width, so one
// that is too large loses its high bits instead of spilling into its neighbour. A count of 2 in
// field {3, 2} becomes 2 << 3 = 16. The widening to 64 bits comes before the shift, as some fields
// start at bit 32 or above. Both arrays share N, so a member without a field does not compile.
template <typename Descriptor, size_t N>
uint64 Pack(const Descriptor& descriptor, const uint8 Descriptor::*const (&members)[N], const Field (&fields)[N])
{
    uint64 key = 0;
    for (size_t i = 0; i < N; ++i)
        key |= uint64(descriptor.*members[i] & ((1u << fields[i].iWidth) - 1)) << fields[i].iShift;
    return key;
}
}

// A value that is neither special nor caster is reported as generic.
const char* GFXProgramKeys::GetKindName(uint32 kind)
{
    return kind == kKindSpecial ? "special" : (kind == kKindCaster ? "caster" : "generic");
}

char GFXProgramKeys::GetKindLetter(uint32 kind) { return kind == kKindSpecial ? 'S' : (kind == kKindCaster ? 'C' : 'G'); }

// Counts the unbroken run of flagged lights at the head of the list and stops at the first null or
// unflagged one. Flags of yes, yes, no, yes give 2, so the caller must put the flagged lights
// first for all of them to count.
uint8 GFXProgramKeys::CountSharpLights(const GFXLight* const* lights, uint32 count)
{
    uint8 sharp = 0;
    while (sharp < count && lights[sharp] && (lights[sharp]->iFlags & GFXLight::kFlagFirst))
        ++sharp;
    return sharp;
}

// Fills everything PackVertexKey reads except aTexGenMode and aTexMatrix. Those two are left as
// they came in, so they have to be set separately before the key is packed.
void GFXProgramKeys::BuildVertexDescriptor(const GFXProgramDescriptorInputs& inputs, const GFXDeviceCaps& caps, bool useVertexPrograms,
                                           bool useFragmentPrograms, VertexDescriptor& out, Skinning& skinning)
{
    const Material material = ReadMaterial(inputs);
    const bool additive = inputs.bAdditivePass;
    // Baked vertex colours light the base pass only; adding them again in an additive pass would
    // count the same light twice.
    const bool vertexColorLit = IsBaked(inputs, material) && GFXBakedLighting::BakesVertexColors(inputs.iBakedLightingMode) && !additive;

    const bool vertexColorWanted = inputs.bMaterial && ((material.iFlags2 & kVertexColorAlpha2) || material.iCombine == 3);
    const bool secondMap = (material.iFlags & kMap1Kinds) || (material.iFlags2 & kMap1Kinds2);
    // Combine mode 10 needs a second map. When it is active it asks for the tangent and the eye
    // position below, even if the draw has no lights.
    const bool parallax = inputs.bMaterial && material.iCombine == 10 && (secondMap || inputs.bMap1Override);
    bool strengthAboveZero = false;
    // Only the yes or no answer matters here; the strength itself goes into the fragment
    // descriptor.
    NormalMapStrength(inputs, strengthAboveZero);
    const bool normalMap = ((material.iFlags & kNormalMapKinds) || inputs.bNormalMapOverride) && strengthAboveZero;

    out.bVertexColorLighting = vertexColorLit && inputs.bColorBufferHoldsColors;
    out.bVertexColor = vertexColorWanted && inputs.bColorBufferHoldsColors;

    const uint32 dir = inputs.iDirLightCount, point = inputs.iPointLightCount, unshaded = inputs.iUnshadedLightCount;
    const bool lights = dir + point + unshaded > 0;
    bool perPixel = false;
    // Lighting moves to the fragment program only if there is one, the material asks for it and
    // the draw allows it.
    if (lights && useFragmentPrograms)
        perPixel = (material.iFlags & kPerPixelLighting) && inputs.bPerPixelAllowed;
    out.bPerPixelLighting = perPixel;
    // Lights shaded per pixel are not counted here, as BuildFragmentDescriptor carries them then.
    // One directional and two point lights give counts of 1 and 2 with vertex lighting, and 0 and
    // 0 with per-pixel lighting.
    const bool counted = lights && !perPixel;
    out.iDirLightCount = uint8(counted ? dir : 0);
    out.iPointLightCount = uint8(counted ? point : 0);
    out.iUnshadedLightCount = uint8(counted ? unshaded : 0);

    // Tangents cost a vertex stream, so they are asked for only by combine mode 10 or by a normal
    // map that lights shade per pixel. Unshaded lights alone do not ask for them.
    out.bTangent = inputs.bTangentBuffer && (parallax || (dir + point > 0 && perPixel && normalMap));
    out.bLightmapCoord = HasLightmapCoord(inputs, caps, material);
    // Fog with zero density is treated as fog switched off, which keeps such draws on the simpler
    // programs.
    const bool fog = inputs.bFogEnabled && inputs.fFogDensity > 0.0f;
    out.bDistanceFog = fog && inputs.bDistanceFog;
    out.bHeightFog = fog && inputs.bHeightFog;
    // Combining makes sense only when both kinds of fog are on, so each of them is tested along
    // with the option.
    out.bFogUseMin = fog && inputs.bDistanceFog && inputs.bHeightFog && inputs.bFogCombine;
    out.bSecondTexCoord = inputs.bSecondTexCoord;
    out.bEyePosition = (parallax || inputs.bShadowReceiver || (point + unshaded > 0 && perPixel)) && !inputs.bDepthOutput;
    out.bEyeNormal = HasEyeNormal(inputs, material);
    out.bVertexSpecular = dir + point > 0 && IsNonBlack(inputs.iSpecularColor) && !perPixel;
    out.bDepthOutput = inputs.bDepthOutput;

    // The flagged lights are the first of the stored ones, so their number is held to the stored
    // count.
    const auto bounded = [](uint8 sharp, uint8 stored) { return sharp < stored ? sharp : stored; };
    out.iSharpPointLightCount = counted ? bounded(CountSharpLights(inputs.pPointLights, point), out.iPointLightCount) : 0;
    out.iSharpUnshadedLightCount = counted ? bounded(CountSharpLights(inputs.pUnshadedLights, unshaded), out.iUnshadedLightCount) : 0;

    out.bShadowCaster = 0;
    SetSkinning(inputs, out, skinning);
    if (inputs.bSkinningWeights)
    {
        // Each matrix takes three rows. With 18 matrices that is 54 rows, the most allowed, and
        // the device must then offer more than 54 + 32 = 86 uniforms. With 19 matrices the 57 rows
        // send the draw to CPU skinning.
        const uint32 rows = 3 * inputs.iSkeletonMatrixCount;
        // A joint past the matrices would read past the program's palette; the CPU path skips such joints.
        skinning.bOnGPU = useVertexPrograms && !caps.bSoftwareSkinning && rows <= kMaxGPUSkinRows && rows + 32 < caps.iMaxVertexUniforms &&
                          inputs.iLargestSkinningJoint < inputs.iSkeletonMatrixCount;
        out.iSkinBonesPerVertex = skinning.bOnGPU ? inputs.iBonesPerVertex : 0;
    }
    // Must come last: the reduction wipes most of the fields set above and saves only the bone
    // count, which has to be final by now.
    if (inputs.bShadowCaster)
        KeepCasterVertexFields(out);
}

// Expects the vertex descriptor that BuildVertexDescriptor made from the same inputs. Later fields
// depend on earlier ones here, above all the specular map, which gets a unit only after the other
// maps have theirs.
void GFXProgramKeys::BuildFragmentDescriptor(const GFXProgramDescriptorInputs& inputs, const GFXDeviceCaps& caps, bool useFragmentPrograms,
                                             const VertexDescriptor& vertex, FragmentDescriptor& out)
{
    const Material material = ReadMaterial(inputs);
    const uint32 flags = material.iFlags;
    const uint32 units = caps.iMaxTextureUnits;
    const bool additive = inputs.bAdditivePass;
    const uint32 dir = inputs.iDirLightCount, point = inputs.iPointLightCount, unshaded = inputs.iUnshadedLightCount;

    // Unshaded lights give no specular light, so they are left out of this sum but included in the
    // next one.
    const bool specularLit = dir + point > 0 && IsNonBlack(inputs.iSpecularColor);
    const bool lit = (dir + point + unshaded > 0 && IsNonBlack(inputs.iDiffuseColor)) || specularLit;
    const bool map0 = HasMap0(inputs, material);
    const bool map1 = HasMap1(inputs, caps, material);
    // With black diffuse and specular colours the lights would add nothing, so the draw stays out
    // of the per-pixel programs.
    const bool perPixel = lit && (flags & kPerPixelLighting) && inputs.bPerPixelAllowed;
    out.bCelShading = perPixel && (flags & kCelShading);
    out.bFog = inputs.bFogEnabled && inputs.fFogDensity > 0.0f;
    out.bAlphaTest = inputs.bAlphaTest;

    const uint32 alphaMode = (flags >> 28) & 3;
    const bool map1InUse = IsMap1InUse(map1, material, useFragmentPrograms);
    // Sets the lightmap flags, which the unit count for the specular map needs further down.
    SetFixedFunctionFragmentFields(inputs, caps, material, {.bMap0 = map0, .bMap1InUse = map1InUse}, vertex, out);
    out.fEffectIntensity = 1.0f;
    if (map1InUse)
    {
        const float intensity = inputs.bMaterial ? inputs.fEffectIntensity : 1.0f;
        const float factor = inputs.fEffectIntensityOverrideFactor;
        // The factor blends the material's intensity towards the override. A factor of 0.25, an
        // override of 0.8 and an intensity of 0.4 give 0.2 + 0.3 = 0.5.
        out.fEffectIntensity = factor > 0.0f ? factor * inputs.fEffectIntensityOverride + (1.0f - factor) * intensity : intensity;
    }
    // An intensity of 0.99 or more counts as full and keeps the cheaper key without scaling.
    // Written as a negated comparison, the test also sets the flag for a NaN.
    out.bEffectIntensity = !(out.fEffectIntensity >= 0.99f);

    const bool ownNormalMap = (flags & kNormalMapKinds) != 0;
    // The map needs per-pixel light, a tangent stream and at least three texture units; otherwise
    // the surface is shaded with its plain normal.
    const bool normalCandidate = (inputs.bNormalMapOverride || ownNormalMap) && units > 2 && perPixel && inputs.bTangentBuffer;
    bool normalInUse = false;
    out.fNormalMapStrength = normalCandidate ? NormalMapStrength(inputs, normalInUse) : 1.0f;
    out.bNormalMap = normalCandidate && normalInUse;
    out.bNormalMapFade = !(out.fNormalMapStrength >= 0.99f);
    out.bNormalMapUsesBaseUV = normalCandidate && (flags & kNormalMapBaseUV);
    // Follows the format of the material's own map. An override on a material that has no normal
    // map leaves this flag off.
    out.bNormalMapTwoChannel = out.bNormalMap && ownNormalMap && ImageUtils::HasAlphaChannel(inputs.iNormalMapFormat);

    const uint32 lightmap = out.bLightmapAdd || out.bLightmapModulate;

    const bool specularCandidate = (inputs.bSpecularMapOverride || (flags & kSpecularMapKinds)) && specularLit && perPixel && units > 2;
    out.bSpecularMapUsesBaseUV = specularCandidate && (flags & kSpecularMapBaseUV);
    // The specular map is served last. Two maps, a lightmap and a normal map take four units, so
    // the fifth must exist or the specular map is dropped.
    out.bSpecularMap = specularCandidate && units >= uint32(map0) + uint32(map1InUse) + 1 + lightmap + out.bNormalMap;

    out.bAlphaIgnored = map0 && alphaMode == 3;
    out.bMap0AlphaIsMask = map0 && alphaMode == 2;
    // The modifier bit alone is not enough; the modifier's mode must also be the projected one.
    out.bMap0Projective = map0 && (flags & kMap0Modifier) && inputs.iMap0ModifierMode == kProjectedModifier;
    out.bMap1Projective = map1 && (flags & kMap1Modifier) && inputs.iMap1ModifierMode == kProjectedModifier;
    out.bMap0Rectangle = map0 && (material.iFlags2 & kRectangleMap0) && caps.bRectangleTextures;

    out.bVertexLighting = 1;
    out.bFresnelAlpha = (flags & kFresnelAlpha) != 0;
    out.bFresnelAlphaInverse = (flags & kFresnelAlphaInverse) != 0;
    out.bFresnelColor = inputs.iFresnelColor != 0 && !additive;
    out.bNormalOutput = inputs.bNormalOutput;
    out.bNormalMRT = inputs.bNormalMRT;
    out.bDepthOutput = inputs.bDepthOutput;

    // The key has three bits for this count and four for each of the others here, so it can tell
    // apart at most 7 directional lights and 15 of another kind.
    out.iDirLightCount = uint8(perPixel ? dir : 0);
    out.iPointLightCount = uint8(perPixel ? point : 0);
    out.iUnshadedLightCount = uint8(perPixel ? unshaded : 0);
    out.bSpecular = perPixel && specularLit;
    out.iSharpPointLightCount = perPixel ? CountSharpLights(inputs.pPointLights, point) : 0;
    out.iSharpUnshadedLightCount = perPixel ? CountSharpLights(inputs.pUnshadedLights, unshaded) : 0;
    out.bShadowCaster = 0;
    // Done at the end because it reads the finished map 0 fields and resets the rest.
    if (inputs.bShadowCaster)
        KeepCasterFragmentFields(inputs, out);
}

// Writes only the lightmap, eye normal and skinning fields and leaves the others untouched.
// Skinning is never marked as done by the GPU on this route.
void GFXProgramKeys::BuildFixedFunctionVertexFields(const GFXProgramDescriptorInputs& inputs, const GFXDeviceCaps& caps, VertexDescriptor& out,
                                                    Skinning& skinning)
{
    const Material material = ReadMaterial(inputs);
    out.bLightmapCoord = HasLightmapCoord(inputs, caps, material);
    out.bEyeNormal = HasEyeNormal(inputs, material);
    SetSkinning(inputs, out, skinning);
}

// Writes only the four fields of SetFixedFunctionFragmentFields, and needs the lightmap flag that
// BuildFixedFunctionVertexFields sets.
void GFXProgramKeys::BuildFixedFunctionFragmentFields(const GFXProgramDescriptorInputs& inputs, const GFXDeviceCaps& caps, const VertexDescriptor& vertex,
                                                      FragmentDescriptor& out)
{
    const Material material = ReadMaterial(inputs);
    // Only the combine modes from 2 to 11 ask whether the second map is drawn.
    const bool map1InUse = material.iCombine >= 2 && material.iCombine <= 11 && IsMap1InUse(HasMap1(inputs, caps, material), material, false);
    SetFixedFunctionFragmentFields(inputs, caps, material, {.bMap0 = HasMap0(inputs, material), .bMap1InUse = map1InUse}, vertex, out);
}

// Two draws with equal keys share a vertex program, so a field that changes the program's code
// must be packed here. Light counts have two bits each: 3 is the largest that survives, and 4
// would be stored as 0.
uint64 GFXProgramKeys::PackVertexKey(const VertexDescriptor& d)
{
    using D = VertexDescriptor;
    static constexpr const uint8 D::*kMembers[] = {&D::iSkinBonesPerVertex, &D::iDirLightCount, &D::iPointLightCount, &D::bVertexColorLighting,
                                                   &D::bPerPixelLighting, &D::bTangent, &D::bLightmapCoord, &D::bVertexColor, &D::bDistanceFog,
                                                   &D::bHeightFog, &D::bSecondTexCoord, &D::bVertexSpecular, &D::bEyePosition, &D::bEyeNormal,
                                                   &D::bFogUseMin, &D::bDepthOutput, &D::iUnshadedLightCount, &D::iSharpPointLightCount,
                                                   &D::iSharpUnshadedLightCount};
    // Entry i places entry i of kMembers, so both lists must change together. Bits 9 to 20 are
    // skipped for the four texture stages added below: stage 2 with mode 3 and a matrix gives 7 <<
    // 15.
    static constexpr Field kFields[] = {{0, 3},  {3, 2},  {5, 2},  {7, 1},  {8, 1},  {21, 1}, {22, 1}, {23, 1}, {24, 1}, {25, 1}, {26, 1},
                                        {27, 1}, {28, 1}, {29, 1}, {30, 1}, {31, 1}, {32, 2}, {34, 2}, {36, 2}};
    uint64 key = Pack(d, kMembers, kFields);
    // Texture stage s: its generation mode (2 bits) and matrix flag, three bits from bit 9.
    for (uint32 stage = 0; stage < 4; ++stage)
        key |= uint64((d.aTexGenMode[stage] & 3) | (d.aTexMatrix[stage] & 1) << 2) << (9 + 3 * stage);
    return key;
}

// The two float strengths are not packed, only the flags derived from them, so draws that differ
// in strength alone share a key.
uint64 GFXProgramKeys::PackFragmentKey(const FragmentDescriptor& d)
{
    using D = FragmentDescriptor;
    static constexpr const uint8 D::*kMembers[] = {
        &D::iCombineMode,   &D::bVertexColorAlpha,    &D::bMap0Rectangle,       &D::bVertexLighting,        &D::bFog,
        &D::bAlphaIgnored,  &D::bNormalMRT,           &D::bDepthOutput,         &D::bNormalOutput,          &D::bSpecularMap,
        &D::bNormalMap,     &D::bCelShading,          &D::bSpecular,            &D::bNormalMapUsesBaseUV,   &D::bSpecularMapUsesBaseUV,
        &D::bMap0Projective, &D::bLightmapAdd,        &D::bNormalMapTwoChannel, &D::bMap0AlphaIsMask,      &D::bFresnelAlpha,
        &D::bFresnelColor,  &D::bFresnelAlphaInverse, &D::bEffectIntensity,     &D::bNormalMapFade,         &D::bAlphaTest,
        &D::bMap1Projective, &D::iDirLightCount,      &D::iPointLightCount,     &D::iUnshadedLightCount,    &D::iSharpPointLightCount,
        &D::iSharpUnshadedLightCount, &D::bLightmapModulate};
    // Bit 27 is free. IsKeySupported tests some of these bits by number, so moving a field means
    // changing its masks as well.
    static constexpr Field kFields[] = {{0, 6},  {6, 1},  {7, 1},  {8, 1},  {9, 1},  {10, 1}, {11, 1}, {12, 1}, {13, 1}, {14, 1}, {15, 1},
                                        {16, 1}, {17, 1}, {18, 1}, {19, 1}, {20, 1}, {21, 1}, {22, 1}, {23, 1}, {24, 1}, {25, 1}, {26, 1},
                                        {28, 1}, {29, 1}, {30, 1}, {31, 1}, {32, 3}, {35, 4}, {39, 4}, {43, 4}, {47, 4}, {51, 1}};
    return Pack(d, kMembers, kFields);
}

// Only generic fragment keys are checked; every other kind or type is accepted as it is.
bool GFXProgramKeys::IsKeySupported(const GFXDeviceCaps& caps, uint8 kind, uint8 programType, uint32 keyLow, uint32 keyHigh)
{
    if (kind != kKindGeneric || programType != kTypeFragment)
        return true;
    // Bit 11 is the normal output to a second target and bit 7 a rectangle map 0, each of which
    // needs its own device capability.
    if (((keyLow & 0x800) && !caps.bMultipleRenderTargets) || ((keyLow & 0x80) && !caps.bRectangleTextures))
        return false;
    const uint32 combine = keyLow & 0x3F;
    // Counts one unit each for map 0, the second map, a lightmap of either sort, the specular map
    // and the normal map. Combine mode 5 with an adding lightmap and a normal map needs 4. Bit 51
    // of the key, the modulating lightmap, is 0x80000 in the high word.
    const uint8 units = uint8(uint32(combine != 0) + uint32(combine > 1) + uint32((keyLow & 0x200000) || (keyHigh & 0x80000)) + ((keyLow >> 14) & 1) +
                              ((keyLow >> 15) & 1));
    return units <= caps.iMaxTextureUnits;
}

// Writes the high word first, zero-padded to 16 digits plus the terminator, so key 0x10 reads
// 0000000000000010.
void GFXProgramKeys::FormatKey(char (&text)[17], uint64 key) { std::snprintf(text, sizeof text, "%08x%08x", High(key), Low(key)); }
}
