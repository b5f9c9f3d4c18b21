/*
 * Turns the two words of a fragment key into the text of an ARB fragment program. FragmentKey
 * decodes the bits and settles which registers and texture units the text needs; the Write
 * functions then append instructions that work on shared registers, with rOut0 as the running
 * colour and rTmp0 as scratch. Their order matters: the maps are combined first, then come the
 * normal, the lights, the tint and glow, the alpha, the scale and fog, and the output. iNextUnit
 * moves on as the normal and specular maps take their units, so the key changes while the text is
 * written. A shadow caster takes a shorter path of its own.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXARBProgramTexts.h"

namespace Quorin::EngineCore
{
// Named, not anonymous: the unity build puts neighbouring files in one unit.
namespace ARBGenericFragmentText
{
using Writer = GFXARBProgramTexts::Writer;

// The fields of a generic fragment key, the conditions the text is built from and the texture units.
struct FragmentKey
{
    uint32 iMode, iDir, iPoint, iUnshaded, iSharpPoint, iSharpUnshaded;
    bool bVertexColorAlpha, bMap0Rectangle, bVertexLighting, bFog, bAlphaIgnored, bNormalMRT, bDepthOutput, bNormalOutput, bSpecularMap, bNormalMap,
        bCelShading, bSpecular, bNormalMapUsesBaseUV, bSpecularMapUsesBaseUV, bMap0Projective, bLightmapAdd, bNormalMapTwoChannel, bMap0AlphaIsMask,
        bFresnelAlpha, bFresnelColor, bFresnelAlphaInverse, bFresnelReserved, bEffectIntensity, bNormalMapFade, bAlphaTest, bMap1Projective,
        bLightmapModulate, bShadowCaster;
    // Light map, base coordinates, fresnel, per-pixel lighting, eye-space normal, eye position, tangent frame.
    bool bLightMap, bBaseUV, bFresnel, bPerPixel, bEyeNormal, bEyePosition, bTangentFrame;
    // Units of map 0 and map 1; the normal and specular maps take the next free ones.
    uint32 iMap0Unit, iMap1Unit, iNextUnit;

    // The low word holds the mode in bits 0 to 5 and one flag a bit above it; the high word holds
    // the light counts in fields of 3, 4, 4, 4 and 4 bits, then the modulate flag in bit 19. A
    // high word of 0x0B, for example, means three directional lights and one point light.
    FragmentKey(uint32 low, uint32 high, bool caster)
        : iMode(low & 0x3F), iDir(high & 7), iPoint((high >> 3) & 0xF), iUnshaded((high >> 7) & 0xF), iSharpPoint((high >> 11) & 0xF),
          iSharpUnshaded((high >> 15) & 0xF), bVertexColorAlpha(low >> 6 & 1), bMap0Rectangle(low >> 7 & 1), bVertexLighting(low >> 8 & 1),
          bFog(low >> 9 & 1), bAlphaIgnored(low >> 10 & 1), bNormalMRT(low >> 11 & 1), bDepthOutput(low >> 12 & 1), bNormalOutput(low >> 13 & 1),
          bSpecularMap(low >> 14 & 1), bNormalMap(low >> 15 & 1), bCelShading(low >> 16 & 1), bSpecular(low >> 17 & 1),
          bNormalMapUsesBaseUV(low >> 18 & 1), bSpecularMapUsesBaseUV(low >> 19 & 1), bMap0Projective(low >> 20 & 1), bLightmapAdd(low >> 21 & 1),
          bNormalMapTwoChannel(low >> 22 & 1), bMap0AlphaIsMask(low >> 23 & 1), bFresnelAlpha(low >> 24 & 1), bFresnelColor(low >> 25 & 1),
          bFresnelAlphaInverse(low >> 26 & 1), bFresnelReserved(low >> 27 & 1), bEffectIntensity(low >> 28 & 1), bNormalMapFade(low >> 29 & 1),
          bAlphaTest(low >> 30 & 1), bMap1Projective(low >> 31 & 1), bLightmapModulate(high >> 19 & 1), bShadowCaster(caster)
    {
        bLightMap = bLightmapAdd || bLightmapModulate;
        // rBaseUV is needed when map 0's coordinates are not simply texcoord[0]: a light map takes
        // that set for itself, and modes 5 and 10 shift the coordinates in the program.
        bBaseUV = bLightMap || iMode == 5 || iMode == 10;
        bFresnel = bFresnelAlpha || bFresnelColor || bFresnelAlphaInverse || bFresnelReserved;
        bPerPixel = iDir + iPoint + iUnshaded > 0;
        bEyeNormal = bFresnel || iMode == 10 || bPerPixel || bNormalOutput || bNormalMRT;
        // Directional lights need no position; point and unshaded lights measure their distance
        // from it.
        bEyePosition = bDepthOutput || iMode == 10 || iPoint + iUnshaded > 0;
        bTangentFrame = bNormalMap || iMode == 10;
        // A light map takes unit 0 and moves the others up. With a light map and mode 4, map 0 is
        // on unit 1, map 1 on unit 2 and the next free unit is 3; with mode 1 and no light map,
        // map 0 is on unit 0 and the next free one is 1.
        iMap0Unit = bLightMap ? 1 : 0;
        iMap1Unit = iMap0Unit + 1;
        iNextUnit = iMap0Unit + (UsesMap0() ? 1 : 0) + (UsesMap1() ? 1 : 0);
    }
    bool UsesMap0() const { return iMode >= 1 && iMode <= 11; }
    bool UsesMap1() const { return iMode >= 2 && iMode <= 11; }
    // Unshaded lights do not read the normal, so with them alone the normal map is not sampled and
    // its unit stays free for the specular map.
    bool SamplesNormalMap() const { return bNormalMap && iDir + iPoint > 0; }
    const char* Map0Instruction() const { return bMap0Projective ? "TXP" : "TEX"; }
    const char* Map0Target() const { return bMap0Rectangle ? "RECT" : "2D"; }
};

// A map that may share effect map 0's coordinates (the normal and specular maps).
void WriteSharedCoordinateLookup(Writer& out, const FragmentKey& key, const char* target, uint32 unit, bool usesBaseUV)
{
    // Without rBaseUV there is no light map, so map 0's coordinates are certain to be texcoord[0].
    // With it, the lookup follows the shift of modes 5 and 10. A map with coordinates of its own
    // finds them in the set numbered like its unit.
    if (usesBaseUV && key.bBaseUV)
        out.Add("%s %s, rBaseUV, texture[%u], 2D;\n", key.Map0Instruction(), target, unit);
    else if (usesBaseUV)
        out.Add("%s %s, fragment.texcoord[0], texture[%u], 2D;\n", key.Map0Instruction(), target, unit);
    else
        out.Add("TEX %s, fragment.texcoord[%u], texture[%u], 2D;\n", target, unit, unit);
}

// Map 1 at its own coordinates into `target`.
void WriteMap1(Writer& out, const FragmentKey& key, const char* target)
{
    out.Add("%s %s, fragment.texcoord[%u], texture[%u], 2D;\n", key.bMap1Projective ? "TXP" : "TEX", target, key.iMap1Unit, key.iMap1Unit);
}

// Leaves the combined maps in rOut0. Modes 7 and 9 also park map 1 in a register of its own, for
// WriteGlow and WriteScaleAndFog to use after the lighting.
void WriteCombine(Writer& out, const FragmentKey& key)
{
    const uint32 u0 = key.iMap0Unit, u1 = key.iMap1Unit;
    const bool mask = key.bMap0AlphaIsMask, intensity = key.bEffectIntensity;
    if (!key.UsesMap0())
    {
        // Even without map 0 the normal and specular maps may ask for the base coordinates, so the
        // register must be filled.
        if (key.bBaseUV)
            out.Add("MOV rBaseUV, fragment.texcoord[%u];\n", u0);
        out.Add("MOV rOut0, uFPConstant1.w;\n");
        return;
    }
    // In these two modes the units trade places: u0 holds the map that shifts the coordinates,
    // read with map 1's projective flag, and u1 holds map 0.
    if (key.iMode == 5 || key.iMode == 10)
    {
        // Builds the normalised eye direction in tangent space, so the tangent frame and vEyePos
        // must have been set up before.
        if (key.iMode == 10)
            out.Add("DP3 rTmp0.x, rTangent, -vEyePos;\nDP3 rTmp0.y, rBitangent, vEyePos;\nDP3 rTmp0.z, rNormal, vEyePos;\nNRM rTmp0.xyz, rTmp0.xyz;\n"
                    "MOV rTmp0.w, uFPConstant1.w;\n");
        out.Add("%s rOut0, fragment.texcoord[%u], texture[%u], 2D;\n", key.bMap1Projective ? "TXP" : "TEX", u0, u0);
        // Mode 5 takes the offset from channel differences: a texel of (0.8, 0.3) gives (0.5,
        // -0.5, 0, 0), scaled by the effect parameters, and the zeros leave z and w of the
        // coordinates alone. Mode 10 scales and biases a height and moves along the eye direction:
        // height 0.5 with scale 0.04 and bias -0.02 gives no shift.
        if (key.iMode == 5)
            out.Add("SUB rTmp0, rOut0.xyzw, rOut0.yxzw;\nMAD rBaseUV, rTmp0, uFPEffectParams.xyzz, fragment.texcoord[%u];\n", u1);
        else
            out.Add("MAD rOut0, rOut0.x, uFPEffectParams.x, uFPEffectParams.y;\nMAD rBaseUV, rOut0, rTmp0, fragment.texcoord[%u];\n", u1);
        out.Add("%s rOut0, rBaseUV, texture[%u], %s;\n", key.Map0Instruction(), u1, key.Map0Target());
        return;
    }
    if (key.bBaseUV)
        out.Add("MOV rBaseUV, fragment.texcoord[%u];\n%s rOut0, rBaseUV, texture[%u], %s;\n", u0, key.Map0Instruction(), u0, key.Map0Target());
    else
        out.Add("%s rOut0, fragment.texcoord[%u], texture[%u], %s;\n", key.Map0Instruction(), u0, u0, key.Map0Target());
    // Mode 1 is the one that reaches the default: map 0 stays as sampled.
    switch (key.iMode)
    {
    case 2:
    case 3:
    {
        // Toward white (modulate) or toward map 0 (blend) by the mask and the intensity.
        const char* from = key.iMode == 2 ? "uFPConstant1.wwww" : "rOut0";
        WriteMap1(out, key, "rTmp0.xyz");
        if (mask)
            out.Add("LRP rTmp0.xyz, rOut0.w, rTmp0, %s;\n", from);
        if (intensity)
            out.Add("LRP rTmp0.xyz, uFPEffectParams.x, rTmp0, %s;\n", from);
        // For mode 2, a mask or intensity of 0 has turned map 1 white, so the product leaves map 0
        // unchanged. Mode 3 blends by the vertex alpha: 1 shows map 0 and 0 shows rTmp0.
        out.Add(key.iMode == 2 ? "MUL rOut0.xyz, rOut0, rTmp0;\n" : "LRP rOut0.xyz, vColor.w, rOut0, rTmp0;\n");
        break;
    }
    case 4:
        WriteMap1(out, key, "rTmp0");
        if (mask)
            out.Add("MUL rTmp0.w, rTmp0.w, rOut0.w;\n");
        if (intensity)
            out.Add("MUL rTmp0.w, rTmp0.w, uFPEffectParams.x;\n");
        // Map 1 covers map 0 by its own alpha, already lowered by the mask and the intensity:
        // alpha 0.8 with intensity 0.5 lets it through at 0.4.
        out.Add("LRP rOut0.xyz, rTmp0.w, rTmp0, rOut0;\n");
        break;
    case 6:
        WriteMap1(out, key, "rTmp0.xyz");
        if (!mask)
            out.Add(intensity ? "MAD rOut0.xyz, rTmp0, uFPEffectParams.x, rOut0;\n" : "ADD rOut0.xyz, rOut0, rTmp0;\n");
        else
        {
            // The mask can be scaled in place, because WriteAlpha replaces rOut0.w when map 0's
            // alpha is a mask.
            if (intensity)
                out.Add("MUL rOut0.w, rOut0.w, uFPEffectParams.x;\n");
            out.Add("MAD rOut0.xyz, rOut0.w, rTmp0, rOut0;\n");
        }
        break;
    case 7: WriteMap1(out, key, "rBurstMap"); break;
    case 8:
    case 11:
    {
        // Map 1's alpha (8) or red (11) scales the alpha, toward 1 by the mask and the intensity.
        const char* channel = key.iMode == 8 ? "rTmp0.w" : "rTmp0.x";
        WriteMap1(out, key, "rTmp0");
        if (mask)
            out.Add("LRP %s, rOut0.w, %s, uFPConstant1.w;\n", channel, channel);
        // An alpha of 0.2 at intensity 0.5 becomes 0.6, so a weaker effect takes less away from
        // map 0's alpha.
        if (intensity)
            out.Add("LRP %s, uFPEffectParams.x, %s, uFPConstant1.w;\n", channel, channel);
        out.Add("MUL rOut0.w, rOut0.w, %s;\n", channel);
        break;
    }
    case 9:
        WriteMap1(out, key, "rOverlayMap");
        out.Add("MUL rOut0.w, rOut0.w, rOverlayMap.w;\n");
        break;
    default: break;
    }
}

// Tangent-space `normal` (three components) to eye space with the tangent frame.
void WriteToEyeSpace(Writer& out, const char* normal)
{
    // rEyeSpaceNormal is written in the last instruction alone, and the steps before it go through
    // rTmp0, so `normal` may name rEyeSpaceNormal itself.
    out.Add("MUL rTmp0.xyz, rTangent, %s.x;\nMAD rTmp0.xyz, rBitangent, %s.y, rTmp0;\nMAD rEyeSpaceNormal.xyz, rNormal, %s.z, rTmp0;\n", normal, normal,
            normal);
}

// Declares and fills rEyeSpaceNormal, and rFresnelTerm when a fresnel flag is set. The lights, the
// alpha and the output read them, so this has to be written before those.
void WriteEyeSpaceNormal(Writer& out, FragmentKey& key)
{
    out.Add("TEMP rEyeSpaceNormal;\n");
    if (key.SamplesNormalMap())
    {
        const char* map = key.bNormalMapTwoChannel ? "rNormalMapHD" : "rNormalMap";
        out.Add("TEMP %s;\n", map);
        WriteSharedCoordinateLookup(out, key, map, key.iNextUnit, key.bNormalMapUsesBaseUV);
        // A two-channel map stores x in alpha and y in green, and z is rebuilt from the unit
        // length as the reciprocal of a reciprocal square root. With x 0.6 and y 0, the remainder
        // 0.64 gives 1.25 and then 0.8. The other kind just goes from 0..1 to -1..1.
        if (key.bNormalMapTwoChannel)
            out.Add("MAD rNormalMapHD, rNormalMapHD.wyzx, uFPConstant1.x, -uFPConstant1.w;\nMAD rNormalMapHD.z, -rNormalMapHD.x, rNormalMapHD.x, uFPConstant1.w;\n"
                    "MAD rNormalMapHD.z, -rNormalMapHD.y, rNormalMapHD.y, rNormalMapHD.z;\nRSQ rNormalMapHD.z, rNormalMapHD.z;\nRCP rNormalMapHD.z, rNormalMapHD.z;\n");
        else
            out.Add("MAD rNormalMap, rNormalMap, uFPConstant1.x, -uFPConstant1.w;\n");
        // Blends toward the flat normal (0, 0, 1): a weight of 0 in uFPEffectParams.w removes the
        // relief and 1 keeps it whole.
        if (key.bNormalMapFade)
            out.Add("LRP %s, uFPEffectParams.w, %s, uFPConstant0;\n", map, map);
        WriteToEyeSpace(out, map);
        // Hands the next unit to the specular map, which WriteLightSum looks up later.
        ++key.iNextUnit;
    }
    else if (!key.bTangentFrame)
        out.Add("ATTRIB vNormal = fragment.texcoord[4];\nMOV rEyeSpaceNormal, vNormal;\n");
    else
    {
        out.Add("MOV rEyeSpaceNormal, vNormal;\n");
        WriteToEyeSpace(out, "rEyeSpaceNormal");
    }
    // Interpolated and filtered normals lose their unit length, and the dot products that follow
    // need it.
    out.Add("NRM rEyeSpaceNormal.xyz, rEyeSpaceNormal.xyz;\n");
    // The term is the square of 1 minus the normal's clamped z: 0 for a surface facing the eye,
    // 0.25 at z 0.5, and 1 at the edge.
    if (key.bFresnel)
        out.Add("TEMP rFresnelTerm;\nDP3_SAT rFresnelTerm.x, rEyeSpaceNormal, uFPConstant0;\nSUB rFresnelTerm.x, uFPConstant1.w, rFresnelTerm.x;\n"
                "MUL rFresnelTerm.x, rFresnelTerm.x, rFresnelTerm.x;\n");
}

// Cel shading steps the factor at 0.01.
void WriteStep(Writer& out, const FragmentKey& key, const char* factor)
{
    if (key.bCelShading)
        out.Add("SGE %s, %s, uFPConstant1.z;\n", factor, factor);
}

// Adds the lights up in rTmp2 and multiplies rOut0 by the sum. For each light, rTmp0.x holds the
// distance factor, y the diffuse and z the specular factor, and rTmp1 the coloured result, so
// nothing in rTmp0 survives from one light to the next.
void WriteLightSum(Writer& out, FragmentKey& key)
{
    out.Add("TEMP   rTmp1;\nTEMP   rTmp2;\n");
    if (key.bSpecular)
        out.Add("PARAM uFPSpecular = program.local[3];\n");
    if (key.iPoint + key.iUnshaded > 0)
        out.Add("TEMP   rTmp4;\n");
    if (key.bSpecularMap)
    {
        out.Add("TEMP rSpecularMap;\n");
        WriteSharedCoordinateLookup(out, key, "rSpecularMap", key.iNextUnit, key.bSpecularMapUsesBaseUV);
        ++key.iNextUnit;
    }
    out.Add(key.bVertexLighting ? "MOV rTmp2.xyz, vColor;\n" : "MOV rTmp2.xyz, uFPAlphaParams.z;\n");
    // The highlight takes its colour from uFPSpecular and not from the light. With a specular map
    // the sum is clamped before the masked highlight is added, so the highlight still counts on a
    // fully lit surface.
    const auto addTerm = [&](bool unshaded)
    {
        if (!key.bSpecular || unshaded)
            out.Add("ADD rTmp2.xyz, rTmp2, rTmp1;\n");
        else if (!key.bSpecularMap)
            out.Add("MAD rTmp0.xyz, rTmp0.z, uFPSpecular, rTmp1;\nADD rTmp2.xyz, rTmp2, rTmp0;\n");
        else
            out.Add("ADD_SAT rTmp2.xyz, rTmp2, rTmp1;\nMUL rTmp1.xyz, rSpecularMap, uFPSpecular;\nMAD rTmp2.xyz, rTmp0.z, rTmp1, rTmp2;\n");
    };
    uint32 light = 0;
    for (; light < key.iDir; ++light)
    {
        // Locals 0 to 4 belong to the other parameters, so lights begin at 5. A directional light
        // takes three slots, direction, half vector and colour, and keeps the middle one even
        // without specular, so that the numbering does not depend on that flag.
        out.Add("PARAM uFPLight%uDir = program.local[%u];\n", light, 5 + 3 * light);
        if (key.bSpecular)
            out.Add("PARAM uFPLight%uHalf = program.local[%u];\n", light, 6 + 3 * light);
        out.Add("PARAM uFPLight%uColor = program.local[%u];\n", light, 7 + 3 * light);
        out.Add("DP3_SAT rTmp0.y, rEyeSpaceNormal, uFPLight%uDir;\n", light);
        if (key.bSpecular)
            out.Add("DP3_SAT rTmp0.z, rEyeSpaceNormal, uFPLight%uHalf;\nPOW rTmp0.z, rTmp0.z, uFPSpecular.w;\n", light);
        WriteStep(out, key, "rTmp0.y");
        if (key.bSpecular)
            WriteStep(out, key, "rTmp0.z");
        out.Add("MUL rTmp1, uFPLight%uColor, rTmp0.y;\n", light);
        addTerm(false);
    }
    for (uint32 j = 0; j < key.iPoint + key.iUnshaded; ++j, ++light)
    {
        const bool unshaded = j >= key.iPoint;
        // The sharp lights come first within their own group: with three point lights, one of them
        // sharp, and one sharp unshaded light, j 0 and j 3 are sharp.
        const bool sharp = unshaded ? j < key.iPoint + key.iSharpUnshaded : j < key.iSharpPoint;
        // Positional lights take two slots each, after the directional ones: with two directional
        // lights, j 1 has its position in local 13 and its colour in 14.
        const uint32 local = 5 + 3 * key.iDir + 2 * j;
        out.Add("PARAM uFPLight%uPos = program.local[%u];\nPARAM uFPLight%uColor = program.local[%u];\n", light, local, light, local + 1);
        out.Add("SUB rTmp4.xyz, uFPLight%uPos, vEyePos;\nDP3 rTmp4.w, rTmp4, rTmp4;\nRSQ rTmp4.w, rTmp4.w;\n", light);
        if (!unshaded)
        {
            out.Add("MUL rTmp1.xyz, rTmp4, rTmp4.w;\n");
            // The eye is the origin of eye space, so subtracting the normalised position adds the
            // direction to the viewer. rNormalizedEyePos is declared by the builder under the same
            // condition, point lights with specular.
            if (key.bSpecular)
                out.Add("SUB rHalf, rTmp1, rNormalizedEyePos;\nNRM rHalf, rHalf;\nDP3_SAT rTmp0.y, rEyeSpaceNormal, rTmp1;\n"
                        "DP3_SAT rTmp0.z, rEyeSpaceNormal, rHalf;\nPOW rTmp0.z, rTmp0.z, uFPSpecular.w;\n");
            else
                out.Add("DP3_SAT rTmp0.y, rEyeSpaceNormal, rTmp1;\n");
        }
        out.Add("RCP rTmp0.x, rTmp4.w;\n");
        // The distance is scaled by the w of the light's position. At a scaled distance of 0.5 the
        // sharp curve, (1 - d) squared, gives 0.25, and the other, 1 - d squared, gives 0.75.
        if (sharp)
            out.Add("MAD rTmp0.x, -rTmp0.x, uFPLight%uPos.w, uFPConstant1.w;\nMAX rTmp0.x, rTmp0.x, uFPAlphaParams.z;\nMUL rTmp0.x, rTmp0.x, rTmp0.x;\n", light);
        else
            out.Add("MUL_SAT rTmp0.x, rTmp0.x, uFPLight%uPos.w;\nMAD rTmp0.x, -rTmp0.x, rTmp0.x, uFPConstant1.w;\n", light);
        out.Add(unshaded ? "MOV rTmp0.y, rTmp0.x;\n" : "MUL rTmp0.y, rTmp0.y, rTmp0.x;\n");
        if (key.bSpecular)
            out.Add(unshaded ? "MOV rTmp0.z, rTmp0.x;\n" : "MUL rTmp0.z, rTmp0.z, rTmp0.x;\n");
        // The distance factor is already in, so cel shading cuts angle and falloff together into
        // one hard edge.
        WriteStep(out, key, "rTmp0.y");
        if (key.bSpecular && !unshaded)
            WriteStep(out, key, "rTmp0.z");
        out.Add("MUL rTmp1, uFPLight%uColor, rTmp0.y;\n", light);
        addTerm(unshaded);
    }
    // The light map joins the sum before the clamp, so it shares the limit of 1 with the lights.
    // Modulate wins when both flags are set.
    if (key.bLightmapModulate)
        out.Add("MUL rTmp2.xyz, rTmp2, rLightMap;\n");
    else if (key.bLightmapAdd)
        out.Add("ADD rTmp2.xyz, rTmp2, rLightMap;\n");
    out.Add("MIN rTmp2.xyz, rTmp2, uFPConstant1.w;\nMUL_SAT rOut0.xyz, rOut0, rTmp2;\n");
}

// Per-pixel lighting already starts from the vertex colour and applies the light map itself, so
// the cases exclude each other. A light map alone multiplies the colour under either flag, and
// with no light source at all rOut0 stays as combined.
void WriteLighting(Writer& out, FragmentKey& key)
{
    if (key.bPerPixel)
        WriteLightSum(out, key);
    else if (key.bVertexLighting)
    {
        if (key.bLightmapModulate)
            out.Add("MUL rTmp0.xyz, vColor, rLightMap;\nMUL rOut0.xyz, rOut0, rTmp0;\n");
        else if (key.bLightmapAdd)
            out.Add("ADD_SAT rTmp0.xyz, vColor, rLightMap;\nMUL rOut0.xyz, rOut0, rTmp0;\n");
        else
            out.Add("MUL rOut0.xyz, rOut0, vColor;\n");
    }
    else if (key.bLightMap)
        out.Add("MUL rOut0.xyz, rOut0, rLightMap;\n");
}

// Runs after the lighting, so the glow of mode 7 is not darkened by it.
void WriteGlow(Writer& out, const FragmentKey& key)
{
    if (!key.bMap0AlphaIsMask)
        out.Add(key.bEffectIntensity ? "MAD_SAT rOut0.xyz, uFPEffectParams.x, rBurstMap, rOut0;\n" : "ADD_SAT rOut0.xyz, rBurstMap, rOut0;\n");
    else
    {
        if (key.bEffectIntensity)
            out.Add("MUL rOut0.w, rOut0.w, uFPEffectParams.x;\n");
        out.Add("MAD_SAT rOut0.xyz, rOut0.w, rBurstMap, rOut0;\n");
    }
}

void WriteAlpha(Writer& out, const FragmentKey& key)
{
    // A mask is not opacity, so map 0's alpha is then dropped in favour of the constant one.
    out.Add(key.bAlphaIgnored || key.bMap0AlphaIsMask ? "MOV rOut0.w, uFPAlphaParams.w;\n" : "MUL rOut0.w, rOut0.w, uFPAlphaParams.w;\n");
    // The inverse flag fades the edges toward 0.01 and wins over the plain one, which fades the
    // parts facing the eye: a term of 0.25 with alpha 1 gives 0.2575.
    if (key.bFresnelAlphaInverse)
        out.Add("LRP rOut0.w, rFresnelTerm.x, uFPConstant1.z, rOut0.w;\n");
    else if (key.bFresnelAlpha)
        out.Add("LRP rOut0.w, rFresnelTerm.x, rOut0.w, uFPConstant1.z;\n");
    if (key.bVertexColorAlpha)
        out.Add("MUL rOut0.w, rOut0.w, vColor.w;\n");
    // Comes after all factors, so the test sees the final alpha; the later steps change just the
    // colour.
    if (key.bAlphaTest)
        out.Add("DSC rOut0.w, uFPAlphaParams.x;\n");
}

void WriteScaleAndFog(Writer& out, const FragmentKey& key)
{
    // All colours are doubled here, so 0.5 comes out as 1. The clamp precedes the blends, as a
    // value above 1 would outweigh the overlay or fog colour. Mode 9 blends by the alpha that
    // WriteAlpha has finished, and an alpha of 0 shows the overlay alone.
    if (key.iMode == 9)
        out.Add("MUL_SAT rOut0.xyz, rOut0, uFPConstant1.x;\nLRP rOut0.xyz, rOut0.w, rOut0, rOverlayMap;\n");
    else
        out.Add(key.bFog ? "MUL_SAT rOut0.xyz, rOut0, uFPConstant1.x;\n" : "MUL rOut0.xyz, rOut0, uFPConstant1.x;\n");
    // The weight of the surface colour is 2 to the power of minus the scaled fog coordinate: 1 at
    // zero, 0.5 at one.
    if (key.bFog)
        out.Add("MUL rTmp0.x, vFogCoord.x, uFPFogParams.w;\nEX2 rTmp0.x, -rTmp0.x;\nLRP rOut0.xyz, rTmp0.x, rOut0, uFPFogParams;\n");
}

// The eye-space normal as a colour takes its z as alpha: a colour cannot be made of three components.
void WriteOutput(Writer& out, const FragmentKey& key)
{
    // Moves -1..1 to 0..1, as a colour target cannot keep negative values: -1 becomes 0 and 0
    // becomes 0.5.
    constexpr const char* kPackNormal = "MAD rEyeSpaceNormal, rEyeSpaceNormal, uFPConstant1.y, uFPConstant1.y;\n";
    if (key.bNormalMRT && key.bDepthOutput)
        return;
    // The normal alone wins over the two-target output, and both over depth. Depth is spread over
    // four channels in steps of 255, each giving up the part its neighbour holds: 0.5 yields
    // fractions of 0.5 throughout, and the first three then become 127/255.
    if (key.bNormalOutput)
        out.Add("%sMOV result.color, rEyeSpaceNormal.xyzz;\n", kPackNormal);
    else if (key.bNormalMRT)
        out.Add("MOV result.color[0], rOut0;\n%sMOV result.color[1], rEyeSpaceNormal.xyzz;\n", kPackNormal);
    else if (key.bDepthOutput)
        out.Add("PARAM uFPConstant2 = { 1.0, 255.0, 65025.0, 16581375.0 };\n"
                "PARAM uFPConstant3 = { 0.003921568627451, 0.003921568627451, 0.003921568627451, 0.0 };\n"
                "MAD rTmp0.x, vEyePos.z, uFPConstant1.y, uFPConstant1.y;\nMUL rOut0, uFPConstant2, rTmp0.x;\nFRC rOut0, rOut0;\n"
                "MAD rOut0, -rOut0.yzww, uFPConstant3, rOut0;\nMOV result.color, rOut0;\n");
    else
        out.Add("MOV result.color, rOut0;\n");
}

// A shadow caster writes depth alone: map 0 and its alpha test when it has one, no colour.
void WriteCasterProgram(Writer& out, const FragmentKey& key)
{
    out.Add("PARAM uFPConstant1 = { 2.0, 0.5, 0.01, 1.0 };\nPARAM uFPAlphaParams = program.local[0];\nTEMP rOut0;\n");
    WriteCombine(out, key);
    // The alpha matters to the test alone here, so its factors are written just for that.
    if (key.bAlphaTest)
        WriteAlpha(out, key);
    out.Add("MOV result.color, rOut0;\nEND\n");
}
}

const char* GFXARBProgramTexts::BuildGenericFragmentProgramText(uint32 keyLow, uint32 keyHigh, bool caster)
{
    using namespace ARBGenericFragmentText;
    FragmentKey key(keyLow, keyHigh, caster);
    Writer& out = BeginText();
    out.Add("!!ARBfp1.0\nOPTION ARB_precision_hint_fastest;\n");
    if (key.bShadowCaster)
    {
        WriteCasterProgram(out, key);
        return out.End();
    }
    // ARB programs want their option lines straight after the header, before declarations and
    // instructions.
    if (key.bNormalMRT)
        out.Add("OPTION ARB_draw_buffers;\n");
    if (key.bFresnel || key.bNormalMapFade)
        out.Add("PARAM uFPConstant0 = { 0.0, 0.0, 1.0, 0.0 };\n");
    out.Add("PARAM uFPConstant1 = { 2.0, 0.5, 0.01, 1.0 };\nPARAM uFPAlphaParams = program.local[0];\nPARAM uFPEffectParams = program.local[1];\n");
    if (key.bFog)
        out.Add("ATTRIB vFogCoord = fragment.fogcoord;\nPARAM uFPFogParams = program.local[2];\n");
    out.Add("TEMP rOut0;\nTEMP rTmp0;\n");
    if (key.bBaseUV)
        out.Add("TEMP rBaseUV;\n");
    out.Add("ATTRIB vColor = fragment.color;\n");
    if (key.bEyePosition)
    {
        out.Add("ATTRIB vEyePos = fragment.texcoord[7];\n");
        // Just the half vectors of point lights use this; directional lights bring theirs as a
        // parameter.
        if (key.iPoint > 0 && key.bSpecular)
            out.Add("TEMP rNormalizedEyePos;\nNRM rNormalizedEyePos.xyz, vEyePos.xyz;\n");
    }
    // The bitangent is the cross product of tangent and normal, turned by the sign in vTangent.w,
    // which tells mirrored texture coordinates apart. vNormal is declared here, so
    // WriteEyeSpaceNormal declares it only when there is no tangent frame.
    if (key.bTangentFrame)
        out.Add("TEMP rNormal;\nTEMP rBitangent;\nTEMP rTangent;\nATTRIB vNormal    = fragment.texcoord[4];\nATTRIB vTangent   = fragment.texcoord[6];\n"
                "NRM rNormal.xyz, vNormal.xyz;\nNRM rTangent.xyz, vTangent.xyz;\nXPD rBitangent.xyz, rTangent, rNormal;\n"
                "MUL rBitangent.xyz, rBitangent, vTangent.w;\n");
    if (key.iDir + key.iPoint > 0)
        out.Add("TEMP   rHalf;\n");
    if (key.bLightMap)
        out.Add("TEMP rLightMap;\nTEX rLightMap, fragment.texcoord[0], texture[0], 2D;\n");
    if (key.iMode == 7)
        out.Add("TEMP rBurstMap;\n");
    if (key.iMode == 9)
        out.Add("TEMP rOverlayMap;\n");
    // Sets rBaseUV, which the normal and specular lookups below may read, so it must be written
    // ahead of them.
    WriteCombine(out, key);
    if (key.bEyeNormal)
        WriteEyeSpaceNormal(out, key);
    WriteLighting(out, key);
    // Each of the four fresnel flags brings this tint, with its strength in uFPFresnel.w: a term
    // of 0.25 at strength 0.5 moves the lit colour an eighth of the way.
    if (key.bFresnel)
        out.Add("PARAM uFPFresnel = program.local[4];\nMUL rTmp0.x, rFresnelTerm.x, uFPFresnel.w;\nLRP rOut0.xyz, rTmp0.x, uFPFresnel, rOut0;\n");
    if (key.iMode == 7)
        WriteGlow(out, key);
    // Must follow WriteGlow, which still reads the mask in rOut0.w that is overwritten here.
    WriteAlpha(out, key);
    WriteScaleAndFog(out, key);
    WriteOutput(out, key);
    out.Add("END\n");
    return out.End();
}
}
