/*
 * Turns a two-word key into the text of an ARB vertex program. VertexKey unpacks the bits and
 * derives what the program needs, CountUniformVectors sizes the uniforms so that the bone palette
 * can take what is left, and the Write functions then append to one Writer. They share state
 * through register names in the text: rObjPos, rTmp4 and rTmp5 start as object-space position,
 * normal and tangent, rTmp3 becomes the eye-space normal, and rTmp1 is the clip position and later
 * the colour. Because registers are reused, the call order in BuildGenericVertexProgramText
 * matters.
 */
#include "EngineCore/LowLevel/Graphics/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXARBProgramTexts.h"

#include <algorithm>

namespace Quorin::EngineCore
{
// Named, not anonymous: the unity build puts neighbouring files in one unit.
namespace ARBGenericVertexText
{
using Writer = GFXARBProgramTexts::Writer;

// The key gives a stage three bits from bit 9 on, so four stages end at bit 20; bit 21 is already
// the tangent flag and leaves no room for a fifth.
constexpr uint32 kStages = 4;
// Upper bound on the palette, whatever the device has left; at three rows a bone it is 192
// vectors.
constexpr uint32 kMaxPaletteBones = 64;
// A vertex carries at most four bones; a key from a shader list may say more, and is read as four.
constexpr uint32 kMaxBonesPerVertex = 4;

// The fields of a generic vertex key and the conditions the text is built from.
struct VertexKey
{
    // The sharp counts do not add lights: they say how many of the point or unshaded lights,
    // counted from the first, use the sharp falloff.
    uint32 iBones, iDir, iPoint, iUnshaded, iSharpPoint, iSharpUnshaded, iStages;
    bool bVertexColorLighting, bVertexColor, bPerPixel, bTangent, bLightmapCoord, bDistanceFog, bHeightFog, bFogUseMin, bSecondTexCoord,
        bEyePosition, bEyeNormal, bVertexSpecular, bDepthOutput, bShadowCaster;
    // 0 passes a vertex coordinate through, 1 makes sphere-map, 2 object-plane and 3 eye-plane
    // coordinates. For a caster the entries from iStages on stay unset, so readers must stop at
    // iStages.
    uint32 aTexGen[kStages];
    bool aTexMatrix[kStages];
    // Eye position, normal, fog and lighting needed.
    bool bEye, bNormal, bFog, bLit;

    // Unpacks both words by fixed bit positions, which whoever builds the key must match. For
    // example a low word of 0x0A gives two bones (bits 0-2) and one directional light (bits 3-4).
    VertexKey(uint32 low, uint32 high, uint32 stages, bool caster)
        : iBones(std::min(low & 7, kMaxBonesPerVertex)), iDir((low >> 3) & 3), iPoint((low >> 5) & 3), iUnshaded(high & 3), iSharpPoint((high >> 2) & 3),
          iSharpUnshaded((high >> 4) & 3), iStages(stages), bVertexColorLighting(low >> 7 & 1), bVertexColor(low >> 23 & 1), bPerPixel(low >> 8 & 1),
          bTangent(low >> 21 & 1), bLightmapCoord(low >> 22 & 1), bDistanceFog(low >> 24 & 1), bHeightFog(low >> 25 & 1), bFogUseMin(low >> 30 & 1),
          bSecondTexCoord(low >> 26 & 1), bEyePosition(low >> 28 & 1), bEyeNormal(low >> 29 & 1), bVertexSpecular(low >> 27 & 1),
          bDepthOutput(low >> 31 & 1), bShadowCaster(caster)
    {
        // A caster's depth needs no colour, and map 0's coordinates for its alpha test at most.
        if (bShadowCaster)
            iStages = std::min<uint32>(iStages, 1);
        bool sphere = false, eyeGen = false;
        // Without a caster all four stages are read, even those past iStages; such a stage can
        // still switch on bEye or bNormal, which costs uniforms but stays consistent between
        // counting and declaring.
        for (uint32 stage = 0; stage < (bShadowCaster ? iStages : kStages); ++stage)
        {
            aTexGen[stage] = (low >> (9 + 3 * stage)) & 3;
            aTexMatrix[stage] = (low >> (11 + 3 * stage)) & 1;
            sphere = sphere || aTexGen[stage] == 1;
            eyeGen = eyeGen || aTexGen[stage] == 1 || aTexGen[stage] == 3;
        }
        // The tangent counts here because its output is turned by the model-view rows, and those
        // are declared under bEye.
        bEye = eyeGen || bEyePosition || iPoint > 0 || iUnshaded > 0 || bTangent;
        // Unshaded lights do not use the normal. The tangent is left out too, as its vNormal is
        // made from rTmp4 rather than from rTmp3.
        bNormal = iDir + iPoint > 0 || sphere || bEyeNormal || bPerPixel;
        bFog = bDistanceFog || bHeightFog;
        bLit = iDir + iPoint + iUnshaded > 0;
    }
    // Per-pixel lighting declares and counts no light uniforms here, and WriteColor skips
    // WriteLights in the same case; the three have to agree.
    bool LightsPerVertex() const { return bLit && !bPerPixel; }
    // Directional lights read their half vector from GL state, so the rHalf register is needed for
    // point lights alone.
    bool HasHalfVector() const { return iPoint > 0 && bVertexSpecular && !bPerPixel; }
    // The uniform vectors the text declares besides the palette.
    uint32 CountUniformVectors() const
    {
        // Must follow WriteDeclarations: a vector declared there but not counted here would let
        // the palette outgrow the device's limit. The 5 is the four projection rows plus
        // uVPConstant0, the last 1 the emission. One directional light with no other feature gives
        // 3 + 5 + 1 = 9 here and 2 more below, 11 in all.
        uint32 count = (bEye ? 4 : 0) + (bNormal ? 3 : 0) + 5 + (bHeightFog ? 1 : 0) + (bFog ? 1 : 0) + 1;
        for (uint32 stage = 0; stage < iStages; ++stage)
            count += (aTexGen[stage] == 3 ? 4 : aTexGen[stage] == 2 ? 2 : 0) + (aTexMatrix[stage] ? 2 : 0);
        // Shininess and specular colour are shared by the lights; a directional light adds its
        // half vector as a third uniform.
        if (LightsPerVertex())
            count += (bVertexSpecular ? 2 : 0) + iDir * (bVertexSpecular ? 3 : 2) + (iPoint + iUnshaded) * 2;
        return count;
    }
};

void WriteDeclarations(Writer& out, const VertexKey& key, uint32 paletteBones)
{
    out.Add("!!ARBvp1.0\nATTRIB aPosition = vertex.position;\nATTRIB aNormal = vertex.normal;\n");
    // A lightmap coordinate takes set 0 and pushes the base set to 1 and the second set to 2.
    if (key.bLightmapCoord)
        out.Add("ATTRIB aTexCoord0 = vertex.texcoord[1];\nATTRIB aLmpCoord = vertex.texcoord[0];\n");
    else
        out.Add("ATTRIB aTexCoord0 = vertex.texcoord[0];\n");
    if (key.bSecondTexCoord)
        out.Add("ATTRIB aTexCoord1 = vertex.texcoord[%d];\n", key.bLightmapCoord ? 2 : 1);
    if (key.bVertexColorLighting || key.bVertexColor)
        out.Add("ATTRIB aColor = vertex.color;\n");
    if (key.iBones)
        out.Add("ATTRIB aWeight = vertex.attrib[1];\nATTRIB aMatrix = vertex.attrib[5];\n");
    if (key.bTangent)
        out.Add("ATTRIB aTangent = vertex.attrib[6];\n");

    for (uint32 row = 0; key.bEye && row < 4; ++row)
        out.Add("PARAM uVPModelViewRow%u = state.matrix.modelview.row[%u];\n", row, row);
    for (uint32 row = 0; key.bNormal && row < 3; ++row)
        out.Add("PARAM uVPModelViewITRow%u = state.matrix.modelview.invtrans.row[%u];\n", row, row);
    for (uint32 row = 0; row < 4; ++row)
        out.Add("PARAM uVPModelViewProjRow%u = state.matrix.mvp.row[%u];\n", row, row);
    // Supplies the small constants by swizzle: x scales bone indices to rows, y doubles, z is one
    // and w is zero.
    out.Add("PARAM uVPConstant0 = { 3.0, 2.0, 1.0, 0.0 };\n");
    if (key.bHeightFog)
        out.Add("PARAM uVPModelMatrixRow1 = program.local[0];\n");
    if (key.bFog)
        out.Add("PARAM uVPHeightFogParams = program.local[1];\n");
    for (uint32 stage = 0; stage < key.iStages; ++stage)
    {
        // Rows 0 to 3 map to the planes s, t, r and q; object planes use the first two.
        static constexpr const char* kPlanes = "strq";
        if (key.aTexGen[stage] == 3)
            for (uint32 row = 0; row < 4; ++row)
                out.Add("PARAM uVPTexGen%uRow%u = state.texgen[%u].eye.%c;\n", stage, row, stage, kPlanes[row]);
        else if (key.aTexGen[stage] == 2)
            for (uint32 row = 0; row < 2; ++row)
                out.Add("PARAM uVPTexGen%uRow%u = state.texgen[%u].object.%c;\n", stage, row, stage, kPlanes[row]);
        // Two rows suffice because the matrix replaces x and y of the coordinate and leaves z and
        // w as they were.
        for (uint32 row = 0; key.aTexMatrix[stage] && row < 2; ++row)
            out.Add("PARAM uVPTexMod%uRow%u = state.matrix.texture[%u].row[%u];\n", stage, row, stage, row);
    }
    if (!key.bShadowCaster)
        out.Add("PARAM uVPEmissive = state.material.emission;\n");
    if (key.LightsPerVertex())
    {
        if (key.bVertexSpecular)
            out.Add("PARAM uVPShininess = state.material.shininess;\nPARAM uVPSpecular = state.material.specular;\n");
        // The index runs on through both loops, so the GL lights must be set in the order
        // directional, point, unshaded. With 1, 2 and 1 of them, light 0 is directional, 1 and 2
        // are point lights and 3 is unshaded. WriteLights counts the same way.
        uint32 light = 0;
        for (; light < key.iDir; ++light)
        {
            out.Add("PARAM uVPLight%uDir = state.light[%u].position;\nPARAM uVPLight%uColor = state.light[%u].diffuse;\n", light, light, light, light);
            if (key.bVertexSpecular)
                out.Add("PARAM uVPLight%uHalf = state.light[%u].half;\n", light, light);
        }
        for (; light < key.iDir + key.iPoint + key.iUnshaded; ++light)
            out.Add("PARAM uVPLight%uPos = state.light[%u].position;\nPARAM uVPLight%uColor = state.light[%u].diffuse;\n", light, light, light, light);
    }
    // Locals 0 and 1 belong to fog, so the palette starts at 2 even without fog. For 39 bones it
    // spans 2 to 118, which is 117 vectors.
    if (key.iBones && paletteBones)
        out.Add("PARAM uVPSkinMatrices[] = { program.local[2..%u] };\n", 3 * paletteBones + 1);

    if (!key.bShadowCaster)
        out.Add("OUTPUT vColor = result.color;\n");
    if (key.bFog)
        out.Add("OUTPUT vFogCoord = result.fogcoord;\n");
    if (key.bTangent)
        out.Add("OUTPUT vNormal = result.texcoord[4];\nOUTPUT vTangent = result.texcoord[6];\n");
    else if (key.bPerPixel || key.bEyeNormal)
        out.Add("OUTPUT vNormal = result.texcoord[4];\n");
    for (uint32 stage = 0; stage < key.iStages; ++stage)
        out.Add("OUTPUT vTexCoord%u = result.texcoord[%u];\n", stage, stage);
    // One output serves both flags; when both are set the clip position is what gets written.
    if (key.bEyePosition || key.bDepthOutput)
        out.Add("OUTPUT vEyePos = result.texcoord[7];\n");

    out.Add("TEMP rTmp1;\nTEMP rTmp2;\nTEMP rTmp3;\nTEMP rTmp4;\nTEMP rObjPos;\n");
    if (key.bTangent)
        out.Add("TEMP rTmp5;\n");
    if (key.bEye)
        out.Add("TEMP rEyePos;\n");
    if (key.HasHalfVector())
        out.Add("TEMP rHalf;\n");
}

// The three rows of the bone addressed by a0, applied to `source` into `target` (x, y, z).
void WriteBoneRows(Writer& out, const char* instruction, const char* target, const char* source)
{
    // DP4 includes the row's translation and suits positions; DP3 drops it and suits directions.
    // The w component of the target is left unwritten.
    for (uint32 row = 0; row < 3; ++row)
        out.Add("%s %s.%c, uVPSkinMatrices[a0.x+%u], %s;\n", instruction, target, "xyz"[row], row, source);
}

void WriteSkinning(Writer& out, const VertexKey& key)
{
    // Leaves the blended position in rObjPos, the normal in rTmp4 and the tangent in rTmp5, the
    // same registers the unskinned branch fills.
    const bool normal = key.bNormal || key.bTangent;
    // Indices become row numbers, three per bone: index 5 gives 15, so rows 15 to 17 are read,
    // which are locals 17 to 19. All four products stay in rTmp1 for the later bones, so nothing
    // in this function may overwrite it.
    out.Add("ADDRESS  a0;\nMUL rTmp1, aMatrix, uVPConstant0.x;\nARL a0.x, rTmp1.x;\n");
    WriteBoneRows(out, "DP4", "rObjPos", "aPosition");
    // A single bone counts in full and its weight is not read.
    if (key.iBones > 1)
        out.Add("MUL rObjPos.xyz, rObjPos, aWeight.x;\n");
    const auto firstVector = [&](const char* target, const char* source)
    {
        WriteBoneRows(out, "DP3", target, source);
        if (key.iBones > 1)
            out.Add("MUL %s.xyz, %s, aWeight.x;\n", target, target);
    };
    if (normal)
        firstVector("rTmp4", "aNormal");
    if (key.bTangent)
        firstVector("rTmp5", "aTangent");
    // Bone 0 used component x above, so this loop runs over y, z and w, with rTmp3 as scratch for
    // the bone's result before it is weighted and added.
    for (uint32 bone = 1; bone < key.iBones; ++bone)
    {
        const char component = "xyzw"[bone];
        out.Add("ARL a0.x, rTmp1.%c;\n", component);
        WriteBoneRows(out, "DP4", "rTmp3", "aPosition");
        out.Add("MAD rObjPos.xyz, rTmp3, aWeight.%c, rObjPos;\n", component);
        const auto nextVector = [&](const char* target, const char* source)
        {
            WriteBoneRows(out, "DP3", "rTmp3", source);
            out.Add("MAD %s.xyz, rTmp3, aWeight.%c, %s;\n", target, component, target);
        };
        if (normal)
            nextVector("rTmp4", "aNormal");
        if (key.bTangent)
            nextVector("rTmp5", "aTangent");
    }
    // The bone rows wrote x, y and z alone; the projection's DP4 also needs w.
    out.Add("MOV rObjPos.w, aPosition.w;\nMOV rTmp4.w, aNormal.w;\n");
}

// Four row products of `source` into the components of `target`.
void WriteRows(Writer& out, const char* instruction, const char* target, const char* rows, uint32 count, const char* source)
{
    // A count of 3 goes with DP3 for directions, 4 with DP4 for positions.
    for (uint32 row = 0; row < count; ++row)
        out.Add("%s %s.%c, %s%u, %s;\n", instruction, target, "xyzw"[row], rows, row, source);
}

void WriteFog(Writer& out, const VertexKey& key)
{
    // Height fog is (x - height) * y of the parameters, not below zero. With x = 10, y = 0.5 and a
    // height of 4 it is 3.
    if (key.bHeightFog)
        out.Add("DP4 rTmp2.y, uVPModelMatrixRow1, rObjPos;\nSUB rTmp2.y, uVPHeightFogParams.x, rTmp2.y;\nMUL rTmp2.y, rTmp2.y, uVPHeightFogParams.y;\n"
                "MAX rTmp2.y, rTmp2.y, uVPConstant0.w;\n");
    // Reads the clip position's w from rTmp1, so fog has to be written before WriteColor reuses
    // that register.
    if (key.bDistanceFog)
        out.Add("ADD rTmp2.x, rTmp1.w, uVPHeightFogParams.z;\n");
    // The plain maximum needs no clamp of its own, since the height part is already at least zero;
    // the minimum does, or a negative distance part would win. Parts of 3 and 10 give 3 with
    // bFogUseMin and 10 without.
    if (key.bDistanceFog && key.bHeightFog)
        out.Add(key.bFogUseMin ? "MAX rTmp2.x, rTmp2.x, uVPConstant0.w;\nMIN vFogCoord.x, rTmp2.y, rTmp2.x;\n" : "MAX vFogCoord.x, rTmp2.y, rTmp2.x;\n");
    else if (key.bDistanceFog)
        out.Add("MAX vFogCoord.x, rTmp2.x, uVPConstant0.w;\n");
    else if (key.bHeightFog)
        out.Add("MOV vFogCoord.x, rTmp2.y;\n");
}

// Adds the lights to the colour in rTmp1, reading the unit eye-space normal in rTmp3 and leaving
// it intact for WriteTexCoords. It overwrites rTmp2 and rTmp4, so the object-space normal is gone
// afterwards.
void WriteLights(Writer& out, const VertexKey& key)
{
    uint32 light = 0;
    for (; light < key.iDir; ++light)
    {
        if (key.bVertexSpecular)
            out.Add("DP3 rTmp4.y, rTmp3, uVPLight%uDir;\nDP3 rTmp4.z, rTmp3, uVPLight%uHalf;\nMAX rTmp4.y, rTmp4.y, uVPConstant0.w;\n"
                    "MAX rTmp4.z, rTmp4.z, uVPConstant0.w;\nPOW rTmp4.z, rTmp4.z, uVPShininess.x;\nMAD rTmp1, rTmp4.y, uVPLight%uColor, rTmp1;\n"
                    "MAD rTmp1, rTmp4.z, uVPSpecular, rTmp1;\n",
                    light, light, light);
        else
            out.Add("DP3 rTmp4.w, rTmp3, uVPLight%uDir;\nMAX rTmp4.w, rTmp4.w, uVPConstant0.w;\nMAD rTmp1, rTmp4.w, uVPLight%uColor, rTmp1;\n", light,
                    light);
    }
    for (uint32 k = 0; k < key.iPoint + key.iUnshaded; ++k, ++light)
    {
        const bool unshaded = k >= key.iPoint;
        // The subtraction is evaluated for unshaded lights alone, where k is at least iPoint, so
        // it cannot wrap.
        const bool sharp = unshaded ? k - key.iPoint < key.iSharpUnshaded : k < key.iSharpPoint;
        // Keeps the vector to the light in rTmp4 and the reciprocal of its length in rTmp2.w,
        // which serves both the normalisation and the distance.
        out.Add("SUB rTmp4, uVPLight%uPos, rEyePos;\nDP3 rTmp2.w, rTmp4, rTmp4;\nRSQ rTmp2.w, rTmp2.w;\n", light);
        if (!unshaded)
            out.Add("MUL rTmp4, rTmp4, rTmp2.w;\n");
        // Distance times the colour's w gives t, so w acts as one over the reach: at t = 1 the
        // light is gone.
        out.Add("RCP rTmp2.x, rTmp2.w;\nMUL rTmp2.x, rTmp2.x, uVPLight%uColor.w;\n", light);
        // Sharp falloff is (1 - t) squared, the other 1 - t squared. At distance 5 with w = 0.1, t
        // is 0.5 and they give 0.25 and 0.75.
        if (sharp)
            out.Add("SUB rTmp2.z, uVPConstant0.z, rTmp2.x;\nMAX rTmp2.z, rTmp2.z, uVPConstant0.w;\nMUL rTmp2.z, rTmp2.z, rTmp2.z;\n");
        else
            out.Add("MAD rTmp2.z, -rTmp2.x, rTmp2.x, uVPConstant0.z;\nMAX rTmp2.z, rTmp2.z, uVPConstant0.w;\n");
        if (unshaded)
        {
            out.Add("MAD rTmp1, rTmp2.z, uVPLight%uColor, rTmp1;\n", light);
            continue;
        }
        out.Add("DP3 rTmp4.w, rTmp3, rTmp4;\nMAX rTmp4.w, rTmp4.w, uVPConstant0.w;\n");
        // The eye is the origin of eye space, so subtracting the unit eye position adds the
        // direction to the viewer. rHalf must be formed before rTmp4.z is overwritten with the
        // specular term.
        if (key.bVertexSpecular)
            out.Add("DP3 rTmp2.y, rEyePos, rEyePos;\nRSQ rTmp2.y, rTmp2.y;\nMUL rHalf, rEyePos, rTmp2.y;\nSUB rHalf, rTmp4, rHalf;\nNRM rHalf, rHalf;\n"
                    "DP3 rTmp4.z, rTmp3, rHalf;\nMAX rTmp4.z, rTmp4.z, uVPConstant0.w;\nPOW rTmp4.z, rTmp4.z, uVPShininess.x;\n");
        // One multiplication fades both the diffuse term in w and the specular term in z.
        out.Add("MUL rTmp4, rTmp4, rTmp2.z;\nMAD rTmp1, rTmp4.w, uVPLight%uColor, rTmp1;\n", light);
        if (key.bVertexSpecular)
            out.Add("MAD rTmp1, rTmp4.z, uVPSpecular, rTmp1;\n");
    }
}

void WriteColor(Writer& out, const VertexKey& key)
{
    const char* alpha = key.bVertexColor ? "aColor.w" : "uVPConstant0.z";
    // Without lights the output is written directly, and its w is replaced afterwards because the
    // first instruction filled it too.
    if (!key.bLit)
    {
        out.Add(key.bVertexColorLighting ? "ADD vColor, uVPEmissive, aColor;\n" : "MOV vColor, uVPEmissive;\n");
        out.Add("MOV vColor.w, %s;\n", alpha);
        return;
    }
    out.Add("MOV rTmp1, uVPEmissive;\n");
    if (key.bVertexColorLighting)
        out.Add("ADD rTmp1, rTmp1, aColor;\n");
    // Per-pixel lighting gets just the emission and vertex colour from here.
    if (!key.bPerPixel)
        WriteLights(out, key);
    // The light sums also ran into w, so alpha is set last.
    out.Add("MOV rTmp1.w, %s;\nMOV vColor, rTmp1;\n", alpha);
}

void WriteTexCoords(Writer& out, const VertexKey& key)
{
    for (uint32 stage = 0; stage < key.iStages; ++stage)
    {
        const uint32 mode = key.aTexGen[stage];
        if (mode == 0)
        {
            // With a lightmap and a second set, stages 0 to 3 read the lightmap, base, second and
            // base sets; with neither, all read the base set.
            const uint32 secondSet = key.bLightmapCoord ? 2 : 1;
            const char* source = "aTexCoord0";
            if (stage == 0 && key.bLightmapCoord)
                source = "aLmpCoord";
            else if (stage == secondSet && key.bSecondTexCoord)
                source = "aTexCoord1";
            if (key.aTexMatrix[stage])
                out.Add("DP4 vTexCoord%u.x, %s, uVPTexMod%uRow0;\nDP4 vTexCoord%u.y, %s, uVPTexMod%uRow1;\n", stage, source, stage, stage, source, stage);
            else
                out.Add("MOV vTexCoord%u.xy, %s;\n", stage, source);
            continue;
        }
        // Sphere mapping: the unit eye vector is reflected about the normal, 1 is added to z, and
        // x and y are divided by twice the length and shifted by 0.5. Looking straight at a
        // surface, (0, 0, -1) reflects to (0, 0, 1), becomes (0, 0, 2) and lands at the map's
        // centre, 0.5, 0.5.
        if (mode == 1)
            out.Add("DP3 rTmp4.w, rEyePos, rEyePos;\nRSQ rTmp4.w, rTmp4.w;\nMUL rTmp4.xyz, rEyePos, rTmp4.w;\nDP3 rTmp4.w, -rTmp4, rTmp3;\n"
                    "MUL rTmp4.w, rTmp4.w, uVPConstant0.y;\nMAD rTmp4.xyz, rTmp4.w, rTmp3, rTmp4;\nADD rTmp4, rTmp4, uVPConstant0.wwzw;\n"
                    "DP3 rTmp2.w, rTmp4, rTmp4;\nRSQ rTmp2.w, rTmp2.w;\nRCP rTmp2.z, uVPConstant0.y;\nMUL rTmp2.w, rTmp2.w, rTmp2.z;\n"
                    "MAD rTmp4.xy, rTmp4, rTmp2.w, rTmp2.z;\nMOV rTmp4.zw, uVPConstant0.wz;\n");
        else if (mode == 2)
        {
            // Presets z to 0 and w to 1, as no planes are evaluated for them.
            out.Add("MOV rTmp4, uVPConstant0.wwwz;\n");
            for (uint32 row = 0; row < 2; ++row)
                out.Add("DP4 rTmp4.%c, rObjPos, uVPTexGen%uRow%u;\n", "xy"[row], stage, row);
        }
        else
            for (uint32 row = 0; row < 4; ++row)
                out.Add("DP4 rTmp4.%c, rEyePos, uVPTexGen%uRow%u;\n", "xyzw"[row], stage, row);
        // The matrix rows read rTmp4 because a vertex program cannot read its outputs back.
        out.Add("MOV vTexCoord%u, rTmp4;\n", stage);
        if (key.aTexMatrix[stage])
            out.Add("DP4 vTexCoord%u.x, rTmp4, uVPTexMod%uRow0;\nDP4 vTexCoord%u.y, rTmp4, uVPTexMod%uRow1;\n", stage, stage, stage, stage);
    }
}
}

const char* GFXARBProgramTexts::BuildGenericVertexProgramText(uint32 keyLow, uint32 keyHigh, const GFXDeviceCaps& caps, uint16& boneCount, bool caster)
{
    using namespace ARBGenericVertexText;
    // Stages beyond the device's texture units are dropped from the text.
    const VertexKey key(keyLow, keyHigh, std::min<uint32>(caps.iMaxTextureUnits, kStages), caster);
    const uint32 used = key.CountUniformVectors();
    // The comparison keeps the unsigned subtraction from wrapping when the uniforms already exceed
    // the limit.
    const uint32 left = caps.iMaxVertexUniforms > used ? caps.iMaxVertexUniforms - used : 0;
    const uint32 paletteBones = left >= 3 ? std::min(left / 3, kMaxPaletteBones) : 0;
    // For a skinned key this is the palette size in bones; without bones it is the number of free
    // vectors. With 128 uniforms and 11 used, that is 39 or 117.
    boneCount = uint16(key.iBones ? paletteBones : (left >= 3 ? left : 0));

    Writer& out = BeginText();
    WriteDeclarations(out, key, paletteBones);
    if (key.iBones)
        WriteSkinning(out, key);
    else
    {
        out.Add("MOV rObjPos, aPosition;\nMOV rTmp4, aNormal;\n");
        if (key.bTangent)
            out.Add("MOV rTmp5, aTangent;\n");
    }
    WriteRows(out, "DP4", "rTmp1", "uVPModelViewProjRow", 4, "rObjPos");
    // rTmp1 must be copied out before WriteColor turns it into the colour.
    if (key.bDepthOutput)
        out.Add("MOV vEyePos, rTmp1;\n");
    if (key.bEye)
    {
        WriteRows(out, "DP4", "rEyePos", "uVPModelViewRow", 4, "rObjPos");
        if (key.bEyePosition && !key.bDepthOutput)
            out.Add("MOV vEyePos, rEyePos;\n");
    }
    if (key.bNormal)
    {
        WriteRows(out, "DP3", "rTmp3", "uVPModelViewITRow", 3, "rTmp4");
        out.Add("NRM rTmp3.xyz, rTmp3.xyz;\n");
    }
    out.Add("MOV result.position, rTmp1;\n");
    WriteFog(out, key);
    if (key.bTangent)
    {
        // These use the model-view rows, not the inverse transpose, and are not normalised. They
        // must come before the lights and texture coordinates reuse rTmp4.
        WriteRows(out, "DP3", "vNormal", "uVPModelViewRow", 3, "rTmp4");
        WriteRows(out, "DP3", "vTangent", "uVPModelViewRow", 3, "rTmp5");
        out.Add("MOV vTangent.w, aTangent.w;\n");
    }
    else if (key.bPerPixel || key.bEyeNormal)
        out.Add("MOV vNormal, rTmp3;\n");
    if (!key.bShadowCaster)
        WriteColor(out, key);
    WriteTexCoords(out, key);
    out.Add("END\n");
    return out.End();
}
}
