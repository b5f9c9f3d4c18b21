/*
 * Writes the GLSL ES texts of the generic vertex programs on demand, and picks the lookup function
 * for a family and program type. A request decodes the key into a VertexKey, refuses it with the
 * empty text if a field has no written form, and otherwise writes declarations and main through a
 * shared writer and keeps the pointer under the key. Inside main the order matters: the skinned
 * position p comes first, then gl_Position and the eye position e, then the texture coordinates,
 * lighting and fog that read them.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXProgramSourceWriter.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXProgramSources.h"

namespace Quorin::EngineCore
{
namespace
{
// Generic vertex key fields that the written sources cover.
constexpr uint32 kBones = 0x7;
constexpr uint32 kVertexColorLighting = 0x80;
constexpr uint32 kPerPixel = 0x100;
// Puts the light map coordinates on stage 0, the unit the generic fragment keys give their light
// map.
constexpr uint32 kLightmapCoord = 0x400000;
constexpr uint32 kDistanceFog = 0x1000000;
constexpr uint32 kSecondTexCoord = 0x4000000;
constexpr uint32 kVertexSpecular = 0x8000000;
constexpr uint32 kEyePosition = 0x10000000;
constexpr uint32 kEyeNormal = 0x20000000;
// Light counts, texture stages and the fields above; tangents, height fog and depth output have no source.
constexpr uint32 kCoveredLow = kBones | 0x18 | 0x60 | kVertexColorLighting | kPerPixel | 0x1FFE00 | kLightmapCoord | kDistanceFog | kSecondTexCoord |
                               kVertexSpecular | kEyePosition | kEyeNormal;
constexpr uint32 kCoveredHigh = 0x3F;
// Each of the three light counts can reach 3, so a key can ask for 9 lights; IsCovered refuses
// those above this limit.
constexpr uint32 kMaxLights = 6;
constexpr uint32 kMaxVertexKeys = 256;
using VertexWriter = GFXProgramSourceWriter<1048576>;

struct VertexKey
{
    uint32 iBones, iDir, iPoint, iUnshaded, iSharpPoint, iSharpUnshaded;
    // Per stage: 0 stored coordinates, 2 object-linear planes, 3 eye-linear planes; and the matrix flag.
    uint32 aTexGen[4];
    bool aTexMatrix[4];
    bool bLit, bPerPixel, bColored, bFog, bSpecular;

    // Each stage has three bits from bit 9 up, two for the coordinate source and one for the
    // matrix. A low word of 0x3000 gives stage 1 the value 3, eye-linear planes, and leaves the
    // other stages at 0.
    VertexKey(uint32 low, uint32 high)
        : iBones(low & kBones), iDir((low >> 3) & 3), iPoint((low >> 5) & 3), iUnshaded(high & 3), iSharpPoint((high >> 2) & 3),
          iSharpUnshaded((high >> 4) & 3), bPerPixel(low & kPerPixel), bColored(low & kVertexColorLighting), bFog(low & kDistanceFog),
          bSpecular(low & kVertexSpecular)
    {
        for (uint32 stage = 0; stage < 4; ++stage)
        {
            aTexGen[stage] = (low >> (9 + 3 * stage)) & 3;
            aTexMatrix[stage] = (low >> (11 + 3 * stage)) & 1;
        }
        bLit = iDir + iPoint + iUnshaded > 0;
    }
    // Sphere maps, planes under a texture matrix and more lights than the uniform table holds have no source.
    bool IsCovered(uint32 low, uint32 high) const
    {
        // A bit outside the masks refuses the key, so a feature without a written form yields no
        // text instead of a text that ignores it.
        if ((low & ~kCoveredLow) || (high & ~kCoveredHigh) || iDir + iPoint + iUnshaded > kMaxLights)
            return false;
        for (uint32 stage = 0; stage < 4; ++stage)
            if (aTexGen[stage] == 1 || (aTexGen[stage] && aTexMatrix[stage]))
                return false;
        return true;
    }
};

// The lighting is worked at full precision: a software rasteriser that has half floats runs mediump
// arithmetic as conversions around every operation, which costs the lit draws more than twice the
// vertex work, while full-precision hardware loses nothing.
void WriteLights(VertexWriter& out, const VertexKey& key)
{
    out.Add("highp vec3 n = normalize(vec3(dot(uVPModelViewITRow0.xyz, aNormal), dot(uVPModelViewITRow1.xyz, aNormal), "
            "dot(uVPModelViewITRow2.xyz, aNormal)));\nhighp vec3 diffuse = vec3(0.0);\nhighp vec3 specular = vec3(0.0);\n");
    uint32 light = 0;
    for (uint32 k = 0; k < key.iDir; ++k, ++light)
        out.Add("diffuse += uVPLight%uColor.rgb * max(dot(n, uVPLight%uDir.xyz), 0.0);\n"
                "specular += uVPSpecular.rgb * pow(max(dot(n, uVPLight%uHalf.xyz), 0.0), uVPShininess.x);\n",
                light, light, light);
    for (uint32 k = 0; k < key.iPoint + key.iUnshaded; ++k, ++light)
    {
        const bool unshaded = k >= key.iPoint;
        const bool sharp = unshaded ? k - key.iPoint < key.iSharpUnshaded : k < key.iSharpPoint;
        // Distance is scaled by Pos.w and clamped, so a light ends at d = 1. At d = 0.5 a sharp
        // light gives 0.25 and the other curve 0.75, the same curves as in the per-pixel texts.
        out.Add("{\nhighp vec3 L = uVPLight%uPos.xyz - e.xyz;\nhighp float d = min(length(L) * uVPLight%uPos.w, 1.0);\nhighp float g = %s;\n",
                light, light, sharp ? "(1.0 - d) * (1.0 - d)" : "1.0 - d * d");
        if (unshaded)
            out.Add("diffuse += uVPLight%uColor.rgb * g;\n}\n", light);
        else if (!key.bSpecular)
            out.Add("diffuse += uVPLight%uColor.rgb * max(dot(n, normalize(L)) * g, 0.0);\n}\n", light);
        else
            // The highlight halfway between the light and the eye, faded with the light.
            out.Add("highp vec3 l = normalize(L);\ndiffuse += uVPLight%uColor.rgb * max(dot(n, l) * g, 0.0);\n"
                    "specular += uVPSpecular.rgb * pow(max(dot(n, normalize(l - normalize(e.xyz))), 0.0), uVPShininess.x) * g;\n}\n",
                    light);
    }
    // Baked vertex-colour lighting is the base the lights add to, as on the fixed pipeline.
    out.Add("vColor = vec4(uVPEmissive.rgb%s + diffuse + specular, 1.0);\n", key.bColored ? " + aColor.rgb" : "");
}

// Writes the declarations, then main. The conditions that declare a name come back where the name
// is used, so a change to one has to be made to the other or the shader does not compile.
void WriteGenericVertex(VertexWriter& out, const VertexKey& key, uint32 low)
{
    const uint32 bones = key.iBones;
    const bool vertexLit = key.bLit && !key.bPerPixel;
    const bool eye = key.iPoint + key.iUnshaded > 0 || (low & kEyePosition) || key.aTexGen[0] == 3 || key.aTexGen[1] == 3 || key.aTexGen[2] == 3 ||
                     key.aTexGen[3] == 3;
    const bool normal = vertexLit || key.bPerPixel || (low & kEyeNormal);
    out.Add("attribute highp vec4 aPosition;\nattribute highp vec2 aTexCoord0;\n");
    if (low & kSecondTexCoord)
        out.Add("attribute highp vec2 aTexCoord1;\n");
    if (low & kLightmapCoord)
        out.Add("attribute highp vec2 aLmpCoord;\n");
    if (key.bColored)
        out.Add("attribute lowp vec4 aColor;\n");
    if (normal)
        out.Add("attribute mediump vec3 aNormal;\nuniform highp vec4 uVPModelViewITRow0;\nuniform highp vec4 uVPModelViewITRow1;\n"
                "uniform highp vec4 uVPModelViewITRow2;\n");
    if (vertexLit)
        out.Add("uniform mediump vec4 uVPShininess;\nuniform mediump vec4 uVPSpecular;\n");
    for (uint32 light = 0; vertexLit && light < key.iDir + key.iPoint + key.iUnshaded; ++light)
        out.Add("uniform mediump vec4 uVPLight%uDir;\nuniform mediump vec4 uVPLight%uHalf;\nuniform mediump vec4 uVPLight%uColor;\n"
                "uniform mediump vec4 uVPLight%uPos;\n",
                light, light, light, light);
    if (bones)
        out.Add("attribute mediump vec4 aWeight;\nattribute mediump vec4 aMatrix;\nuniform highp vec4 uVPSkinMatrices[54];\n");
    out.Add("uniform highp mat4 uVPModelViewProj;\n");
    for (uint32 row = 0; eye && row < 4; ++row)
        out.Add("uniform highp vec4 uVPModelViewRow%u;\n", row);
    for (uint32 stage = 0; stage < 4; ++stage)
    {
        for (uint32 row = 0; key.aTexGen[stage] && row < 4; ++row)
            out.Add("uniform highp vec4 uVPTexGen%uRow%u;\n", stage, row);
        for (uint32 row = 0; key.aTexMatrix[stage] && row < 2; ++row)
            out.Add("uniform highp vec4 uVPTexMod%uRow%u;\n", stage, row);
    }
    // A lit vertex always adds uVPEmissive; an unlit one reads it only when there is no aColor to
    // take its place.
    if (!key.bColored || vertexLit)
        out.Add("uniform %s vec4 uVPEmissive;\n", bones || key.bLit ? "mediump" : "lowp");
    if (key.bFog)
        out.Add("uniform mediump vec4 uVPHeightFogParams;\nvarying mediump float vFogCoord;\n");
    if (key.bPerPixel || (low & kEyeNormal))
        out.Add("varying mediump vec4 vNormal;\n");
    if (low & kEyePosition)
        out.Add("varying mediump vec4 vEyePos;\n");
    // Generated coordinates keep all four components so that the fragment program can divide by w,
    // which the decals' texture2DProj does on unit 0.
    for (uint32 stage = 0; stage < 4; ++stage)
        out.Add("varying highp %s vTexCoord%u;\n", key.aTexGen[stage] ? "vec4" : "vec2", stage);
    out.Add("varying lowp vec4 vColor;\nvoid main()\n{\nhighp vec4 p = aPosition;\n");
    // Bone i's three rows at 3 x its index; one bone is taken whole, more are weighted.
    for (uint32 bone = 0; bone < bones; ++bone)
    {
        // The array has 54 rows, room for 18 matrices: index 5 starts at row 15, and 17 is the
        // last that fits.
        out.Add("int j%u = int(aMatrix[%u] * 3.0);\n", bone, bone);
        out.Add("%s vec3(dot(uVPSkinMatrices[j%u], aPosition), dot(uVPSkinMatrices[j%u + 1], aPosition), dot(uVPSkinMatrices[j%u + 2], aPosition))",
                bone == 0 ? "p.xyz =" : "p.xyz +=", bone, bone, bone);
        if (bones == 1)
            out.Add(";\n");
        else
            out.Add(" * aWeight[%u];\n", bone);
    }
    // Indexing a mat4 gives a column in GLSL, so the uniform has to hold the matrix's rows in its
    // columns.
    out.Add("gl_Position = vec4(dot(uVPModelViewProj[0], p), dot(uVPModelViewProj[1], p), dot(uVPModelViewProj[2], p), dot(uVPModelViewProj[3], p));\n");
    if (eye)
        out.Add("highp vec4 e = vec4(dot(uVPModelViewRow0, p), dot(uVPModelViewRow1, p), dot(uVPModelViewRow2, p), dot(uVPModelViewRow3, p));\n");
    // Stage 1 falls back to the first set, so with a light map on stage 0 the base map on stage 1
    // still gets aTexCoord0.
    const char* stored[4] = {low & kLightmapCoord ? "aLmpCoord" : "aTexCoord0", low & kSecondTexCoord ? "aTexCoord1" : "aTexCoord0", "aTexCoord0",
                             "aTexCoord0"};
    for (uint32 stage = 0; stage < 4; ++stage)
    {
        // Object-linear planes see the position after skinning. A texture matrix row is dotted
        // with (u, v, 0, 1), so its last component is a shift: row 0 of (1, 0, 0, 0.5) turns u
        // 0.25 into 0.75.
        const char* source = key.aTexGen[stage] == 3 ? "e" : "p";
        if (key.aTexGen[stage])
            out.Add("vTexCoord%u = vec4(dot(uVPTexGen%uRow0, %s), dot(uVPTexGen%uRow1, %s), dot(uVPTexGen%uRow2, %s), dot(uVPTexGen%uRow3, %s));\n", stage,
                    stage, source, stage, source, stage, source, stage, source);
        else if (key.aTexMatrix[stage])
            out.Add("vTexCoord%u = vec2(dot(uVPTexMod%uRow0, vec4(%s, 0.0, 1.0)), dot(uVPTexMod%uRow1, vec4(%s, 0.0, 1.0)));\n", stage, stage,
                    stored[stage], stage, stored[stage]);
        else
            out.Add("vTexCoord%u = %s;\n", stage, stored[stage]);
    }
    if (key.bPerPixel || (low & kEyeNormal))
        out.Add("vNormal = vec4(normalize(vec3(dot(uVPModelViewITRow0.xyz, aNormal), dot(uVPModelViewITRow1.xyz, aNormal), "
                "dot(uVPModelViewITRow2.xyz, aNormal))), 0.0);\n");
    if (low & kEyePosition)
        out.Add("vEyePos = e;\n");
    // Per-pixel keys skip the lights here and pass on only the base colour, to which the fragment
    // program adds its own sum.
    if (vertexLit)
        WriteLights(out, key);
    else
        out.Add("vColor = vec4(%s.rgb, 1.0);\n", key.bColored ? "aColor" : "uVPEmissive");
    // Reads gl_Position.w, so it has to follow that assignment. With z at -4, a w of 10 gives 6
    // and a w of 2 is held at 0, which keeps a negative distance out of the fragment program's
    // exp2.
    if (key.bFog)
        out.Add("vFogCoord = max(gl_Position.w + uVPHeightFogParams.z, 0.0);\n");
    out.Add("}\n");
}

// Every text is written on its key's first request and kept for the process.
struct GenericVertexTable
{
    VertexWriter oWriter;
    uint64 aKeys[kMaxVertexKeys] = {};
    const char* aSources[kMaxVertexKeys] = {};
    uint32 iCount = 0;

    // Searches first and writes on a miss. A refused key is not stored, so it is decoded again on
    // each request; once the table is full, new keys get the empty text while stored ones are
    // still found.
    const char* Find(uint32 low, uint32 high)
    {
        const uint64 key = uint64(high) << 32 | low;
        for (uint32 i = 0; i < iCount; ++i)
            if (aKeys[i] == key)
                return aSources[i];
        const VertexKey fields(low, high);
        if (!fields.IsCovered(low, high) || iCount == kMaxVertexKeys)
            return "";
        oWriter.Begin();
        WriteGenericVertex(oWriter, fields, low);
        aKeys[iCount] = key;
        return aSources[iCount++] = oWriter.End();
    }
};
}

const char* GFXProgramSources::GetGenericVertexProgramSource(uint32 keyLow, uint32 keyHigh)
{
    // Find adds to the table without a lock, so requests must not run at the same time.
    static GenericVertexTable table;
    return table.Find(keyLow, keyHigh);
}

const char* GFXProgramSources::Get(uint32 family, uint8 programType, uint32 keyLow, uint32 keyHigh)
{
    using Lookup = const char* (*)(uint32, uint32);
    // Rows are the family and columns the program type, so family 1 with type 0 reaches the
    // special vertex lookup. The order must follow the numbering stated for Get in the class.
    constexpr Lookup kLookups[2][2] = {{GetGenericVertexProgramSource, GetGenericFragmentProgramSource},
                                       {GetSpecialVertexProgramSource, GetSpecialFragmentProgramSource}};
    return family < 2 && programType < 2 ? kLookups[family][programType](keyLow, keyHigh) : "";
}
}
