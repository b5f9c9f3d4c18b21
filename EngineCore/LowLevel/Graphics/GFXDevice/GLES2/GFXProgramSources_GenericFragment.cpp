/*
 * Builds the GLSL ES texts of the generic fragment programs for a fixed list of keys. The first
 * request constructs a static table that decodes each listed key into a FragmentKey and writes
 * declarations, then main, through one shared writer. Declarations and body come from separate
 * tests on the same decoded key, so a name that a body writer uses must also be declared for that
 * key. The body writers leave their result in the shader variables rgb and a, which the table
 * joins into gl_FragColor; a depth key writes its colour itself. Later requests only search the
 * finished table.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXProgramSourceWriter.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXProgramSources.h"

#include <initializer_list>

namespace Quorin::EngineCore
{
namespace
{
// Generic fragment key fields of the low word.
constexpr uint32 kCombineMode = 0x3F;
constexpr uint32 kVertexColorAlpha = 0x40;
constexpr uint32 kFog = 0x200;
constexpr uint32 kAlphaIgnored = 0x400;
constexpr uint32 kDepthOutput = 0x1000;
constexpr uint32 kSpecularMap = 0x4000;
constexpr uint32 kNormalMap = 0x8000;
// Counts for lit keys only: with a high word of 0, key 0x20101 gets the same text as 0x101.
constexpr uint32 kSpecular = 0x20000;
constexpr uint32 kNormalMapUsesBaseUV = 0x40000;
constexpr uint32 kLightmapAdd = 0x200000;
constexpr uint32 kMap0AlphaIsMask = 0x800000;
constexpr uint32 kFresnelColor = 0x2000000;
// Mode 10 reads uFPEffectParams without testing this bit, yet only this bit declares the uniform,
// so a mode 10 key must carry it, as 0x1020030a does.
constexpr uint32 kEffectIntensity = 0x10000000;
constexpr uint32 kAlphaTest = 0x40000000;
// The one key whose fog factor is clamped.
constexpr uint32 kClampedFogKey = 0x40000300;

struct FragmentKeySet
{
    uint32 iHigh;
    std::initializer_list<uint32> aLows;
};
// The keys with a hand-written source, by the light set of their high word.
const FragmentKeySet kKeySets[] = {
    {0,
     {0x100,      0x101,      0x102,      0x106,      0x107,      0x141,      0x146,      0x300,      0x301,      0x302,      0x303,
      0x341,      0x501,      0x701,      0x1100,     0x20100,    0x20101,    0x20102,    0x20106,    0x20107,    0x20141,    0x20146,
      0x20301,    0x20302,    0x20303,    0x20341,    0x100108,   0x100109,   0x100309,   0x200100,   0x200101,   0x200300,   0x200301,
      0x800301,   0x2000101,  0x10000107, 0x10020107, 0x1020030a, 0x40000101, 0x40000102, 0x40000300, 0x40000301, 0x40000302, 0x40000341,
      0x40000741, 0x40001101, 0x40020101, 0x40020102, 0x40020341, 0x40020741, 0x40100108, 0x40100109, 0x40100309}},
    {1,
     {0x100, 0x101, 0x302, 0x702, 0x8100, 0x8101, 0x20100, 0x20101, 0x20302, 0x28100, 0x28101, 0x2c100, 0x2c101, 0x2008100, 0x2028100, 0x40000101,
      0x40000301, 0x40000302, 0x40020101}},
    {2, {0x100, 0x101, 0x106, 0x8100, 0x8101, 0x20100, 0x20101, 0x28100, 0x28101, 0x2c100, 0x2c101, 0x48100}},
    {3, {0x100, 0x101, 0x8100, 0x8101, 0x20100, 0x20101, 0x28100, 0x28101, 0x2c100, 0x2c101}},
    {8, {0x100, 0x101, 0x20100, 0x20101, 0x2000100}},
    {0x10, {0x100, 0x101}},
    {0x808, {0x100, 0x101, 0x20100, 0x20101}},
    {0x8080, {0x100, 0x101, 0x200100, 0x200101}},
    {0x8081,
     {0x101, 0x302, 0x301, 0x702, 0x20101, 0x20301, 0x20302, 0x20702, 0x40000101, 0x40000301, 0x40000302, 0x40020101, 0x40020301, 0x40020302}},
};
// The sets above list 123 keys. The table's constructor fills its arrays without testing this
// limit, so raise it before the list passes 128.
constexpr uint32 kMaxKeys = 128;
using FragmentWriter = GFXProgramSourceWriter<262144>;

struct FragmentKey
{
    uint32 iLow;
    uint32 iHigh;
    uint32 iMode;
    // Lights are numbered directional first, then point, then unshaded, and each sharp count
    // covers the first lights of its own group.
    uint32 iDir, iPoint, iUnshaded, iSharpPoint, iSharpUnshaded;
    // Texture units by use; -1 where not used.
    int iLightmap, iMap0, iMap1, iNormalMap, iSpecularMap;

    // For a high word of 0x8081 this gives one directional light, no point light and one unshaded
    // light, which is also sharp: bits 0, 7 and 15 are set.
    FragmentKey(uint32 low, uint32 high)
        : iLow(low), iHigh(high), iMode(low & kCombineMode), iDir(high & 7), iPoint((high >> 3) & 0xF), iUnshaded((high >> 7) & 0xF),
          iSharpPoint((high >> 11) & 0xF), iSharpUnshaded((high >> 15) & 0xF)
    {
        // Units are handed out in the order of these lines and without gaps, so texture binding
        // and vertex coordinates depend on that order. Key 0x2c101 gets map 0 on unit 0, the
        // normal map on 1 and the specular map on 2, while 0x200101 has the light map on 0 and
        // moves map 0 to 1.
        int unit = 0;
        const auto take = [&unit](bool used) { return used ? unit++ : -1; };
        iLightmap = take(Has(kLightmapAdd));
        iMap0 = take(iMode >= 1);
        iMap1 = take(iMode == 2 || iMode == 3 || (iMode >= 6 && iMode <= 10));
        iNormalMap = take(Has(kNormalMap));
        iSpecularMap = take(Has(kSpecularMap));
    }
    bool Has(uint32 field) const { return (iLow & field) != 0; }
    bool IsLit() const { return iHigh != 0; }
    bool IsDecal() const { return iMode == 8 || iMode == 9; }
    uint32 GetLightCount() const { return iDir + iPoint + iUnshaded; }
};

void Declare(FragmentWriter& out, const FragmentKey& key)
{
    const bool depth = key.Has(kDepthOutput);
    // Only the plain unlit copy and the decals drop to lowp: a light's vector and range need mediump.
    const bool low = key.IsDecal() || (!key.IsLit() && (key.iLow & ~kSpecular) == 0x100);
    // A GLSL ES fragment shader has no default precision for float, so this line must come before
    // the plain vec3 and float declarations of the body.
    out.Add("precision %s float;\n", depth ? "highp" : (low ? "lowp" : "mediump"));
    out.Add("varying lowp vec4 vColor;\nuniform lowp vec4 uFPAlphaParams;\n");
    // Each map in use has its own coordinates, numbered like its unit. The decals take vec4 ones,
    // as map 0 is sampled with texture2DProj; the vertex program has to declare the same type or
    // the pair does not link.
    for (const int unit : {key.iLightmap, key.iMap0, key.iMap1, key.iNormalMap, key.iSpecularMap})
        if (unit >= 0)
            out.Add("uniform lowp sampler2D uFPTexture%d;\nvarying highp %s vTexCoord%d;\n", unit, key.IsDecal() && unit < 2 ? "vec4" : "vec2", unit);
    if (key.Has(kFog))
        out.Add("uniform mediump vec4 uFPFogParams;\nvarying mediump float vFogCoord;\n");
    if (key.IsLit() || key.Has(kFresnelColor) || key.iMode == 10)
        out.Add("varying mediump vec4 vNormal;\n");
    if (key.Has(kNormalMap) || key.iMode == 10)
        out.Add("varying mediump vec4 vTangent;\n");
    if (key.iPoint + key.iUnshaded > 0 || depth || key.iMode == 10)
        out.Add("varying %s vec4 vEyePos;\n", depth ? "highp" : "mediump");
    if (key.Has(kSpecular) && key.IsLit())
        out.Add("uniform mediump vec4 uFPSpecular;\n");
    if (key.Has(kFresnelColor))
        out.Add("uniform lowp vec4 uFPFresnel;\n");
    if (key.Has(kEffectIntensity))
        out.Add("uniform %s vec4 uFPEffectParams;\n", key.iMode == 10 ? "mediump" : "lowp");
    for (uint32 light = 0; light < key.GetLightCount(); ++light)
        out.Add("uniform lowp vec4 uFPLight%uDir;\nuniform lowp vec4 uFPLight%uHalf;\nuniform lowp vec4 uFPLight%uColor;\nuniform mediump vec4 uFPLight%uPos;\n",
                light, light, light, light);
}

// A unit of -1 writes nothing, so the shader has no variable of that name and the later text for
// the key must not mention it.
void Sample(FragmentWriter& out, const char* name, int unit)
{
    if (unit >= 0)
        out.Add("lowp vec4 %s = texture2D(uFPTexture%d, vTexCoord%d);\n", name, unit, unit);
}

// The fog of the colour `rgb` (already at most 1).
void Fog(FragmentWriter& out, const FragmentKey& key)
{
    // The factor is 1 at fog distance 0 and halves each time vFogCoord * uFPFogParams.w grows by
    // 1: at 2 the result is a quarter of the colour and three quarters of the fog.
    if (key.Has(kFog))
        out.Add(key.iLow == kClampedFogKey ? "rgb = mix(uFPFogParams.rgb, rgb, min(exp2(-vFogCoord * uFPFogParams.w), 1.0));\n"
                                           : "rgb = mix(uFPFogParams.rgb, rgb, exp2(-vFogCoord * uFPFogParams.w));\n");
}

void WriteDepth(FragmentWriter& out, const FragmentKey& key)
{
    if (key.Has(kAlphaTest))
        out.Add("if (texture2D(uFPTexture0, vTexCoord0).a <= uFPAlphaParams.x)\n    discard;\n");
    // Spreads d over four channels: each holds the next finer digit in base 255, less the part
    // that the following channel carries. For d = 0.5 the four fractions are all 0.5, and red
    // becomes 0.5 - 0.5 / 255 = 127 / 255.
    out.Add("highp float d = vEyePos.z * 0.5 + 0.5;\nhighp vec4 r = fract(vec4(1.0, 255.0, 65025.0, 16581375.0) * d);\n"
            "gl_FragColor = r - r.yzww * vec4(1.0 / 255.0, 1.0 / 255.0, 1.0 / 255.0, 0.0);\n");
}

void WriteDecal(FragmentWriter& out, const FragmentKey& key)
{
    out.Add("lowp vec4 t0 = texture2DProj(uFPTexture0, vTexCoord0);\nlowp vec4 t1 = texture2D(uFPTexture1, vTexCoord1.xy);\n");
    if (key.iMode == 8)
        out.Add("rgb = vColor.rgb * t0.rgb * 2.0;\nlowp float a = t1.r * t0.a * uFPAlphaParams.a;\n");
    else
        out.Add("lowp float a = t1.a * t0.a * uFPAlphaParams.a;\nif (a <= 0.0)\n    discard;\n"
                "rgb = mix(t1.rgb, min(vColor.rgb * t0.rgb * 2.0, 1.0), a);\n");
    Fog(out, key);
}

// Shifts the coordinates of the colour map along the eye direction, taken into the frame of the
// surface, by a height read from unit 1. The unit numbers are fixed, so the key must have the
// light map bit, which puts the light map on 0, map 0 on 1 and map 1 on 2.
void WriteParallax(FragmentWriter& out, const FragmentKey& key)
{
    out.Add("vec3 N0 = normalize(vNormal.xyz);\nvec3 T = normalize(vTangent.xyz);\nvec3 B = cross(T, N0);\n"
            "vec3 e = normalize(vec3(dot(T, -vEyePos.xyz), dot(B, vEyePos.xyz), dot(N0, vEyePos.xyz)));\n"
            "float h = texture2D(uFPTexture1, vTexCoord1).r * uFPEffectParams.x + uFPEffectParams.y;\n"
            "lowp vec4 c = texture2D(uFPTexture2, h * e.xy + vTexCoord2);\nlowp vec3 lm = texture2D(uFPTexture0, vTexCoord0).rgb;\n"
            "rgb = min(c.rgb * min(vColor.rgb + lm, 1.0) * 2.0, 1.0);\nfloat a = c.a * uFPAlphaParams.a;\n");
    Fog(out, key);
}

// The unlit light-mapped keys, each its own mix of the light map and the vertex colour.
void WriteUnlitLightmap(FragmentWriter& out, const FragmentKey& key)
{
    Sample(out, "t0", key.iMap0);
    out.Add("lowp vec3 lm = texture2D(uFPTexture0, vTexCoord0).rgb;\nfloat a = %s;\n", key.iMode ? "t0.a * uFPAlphaParams.a" : "uFPAlphaParams.a");
    const bool fog = key.Has(kFog);
    // With vColor 0.3 and a light map value of 0.2, the text without fog gives 0.2 * 2 + 0.3 =
    // 0.7, and the fogged one (0.3 + 0.2) * 2 = 1.0.
    if (key.iMode == 0)
        out.Add(fog ? "rgb = min((vColor.rgb + lm) * 2.0, 1.0);\n" : "rgb = min(lm * 2.0 + vColor.rgb, 1.0);\n");
    else
        out.Add(fog ? "rgb = min(t0.rgb * (vColor.rgb + lm) * 2.0, 1.0);\n" : "rgb = t0.rgb * min(vColor.rgb + lm, 1.0) * 2.0;\n");
    Fog(out, key);
}

void WriteAlpha(FragmentWriter& out, const FragmentKey& key)
{
    // Mode 0 belongs here because it samples no map 0, so t0 does not exist in its text.
    const bool constant = key.Has(kAlphaIgnored) || key.Has(kMap0AlphaIsMask) || key.iMode == 0;
    out.Add("float a = %s%s;\n", constant ? "uFPAlphaParams.a" : "t0.a * uFPAlphaParams.a", key.Has(kVertexColorAlpha) ? " * vColor.a" : "");
    if (key.Has(kAlphaTest))
        out.Add("if (a <= uFPAlphaParams.x)\n    discard;\n");
}

void WriteLights(FragmentWriter& out, const FragmentKey& key)
{
    out.Add("vec3 N = normalize(vNormal.xyz);\n");
    if (key.Has(kNormalMap))
    {
        // The base coordinates are used only if map 0 exists. Key 0x48100 has the bit set but mode
        // 0, so it falls back to the normal map's own set.
        const int coordinates = key.Has(kNormalMapUsesBaseUV) && key.iMap0 >= 0 ? key.iMap0 : key.iNormalMap;
        out.Add("vec3 n = texture2D(uFPTexture%d, vTexCoord%d).rgb * 2.0 - 1.0;\nvec3 T = normalize(vTangent.xyz);\n"
                "N = n.z * N + n.y * cross(T, N) + n.x * T;\n",
                key.iNormalMap, coordinates);
    }
    const bool specular = key.Has(kSpecular);
    out.Add("vec3 S = vec3(0.0);\n");
    const char* specularScale = key.iSpecularMap >= 0 ? " * sm.rgb" : "";
    if (key.iSpecularMap >= 0)
        out.Add("lowp vec4 sm = texture2D(uFPTexture%d, vTexCoord%d);\n", key.iSpecularMap, key.iSpecularMap);
    uint32 light = 0;
    for (uint32 k = 0; k < key.iDir; ++k, ++light)
    {
        out.Add("S += uFPLight%uColor.rgb * max(dot(N, uFPLight%uDir.xyz), 0.0);\n", light, light);
        if (specular)
            out.Add("S += uFPSpecular.rgb * pow(max(dot(N, uFPLight%uHalf.xyz), 0.0), uFPSpecular.w)%s;\n", light, specularScale);
    }
    for (uint32 k = 0; k < key.iPoint + key.iUnshaded; ++k, ++light)
    {
        const bool unshaded = k >= key.iPoint;
        // k counts point and unshaded lights together, so the point count is taken off before
        // comparing with the unshaded sharp count.
        const bool sharp = unshaded ? k - key.iPoint < key.iSharpUnshaded : k < key.iSharpPoint;
        // Pos.w scales the distance so that d reaches 1 at the end of the light's range. At half
        // range a sharp light keeps 0.25 and an ordinary one 0.75. The braces let each light reuse
        // the names L, d and g.
        out.Add("{\nvec3 L = uFPLight%uPos.xyz - vEyePos.xyz;\nfloat d = min(length(L) * uFPLight%uPos.w, 1.0);\nfloat g = %s;\n", light, light,
                sharp ? "(1.0 - d) * (1.0 - d)" : "1.0 - d * d");
        if (unshaded)
            out.Add("S += uFPLight%uColor.rgb * g;\n}\n", light);
        else
        {
            out.Add("vec3 Ln = normalize(L);\nS += uFPLight%uColor.rgb * max(dot(N, Ln) * g, 0.0);\n", light);
            if (specular)
                out.Add("vec3 H = normalize(Ln - normalize(vEyePos.xyz));\nS += uFPSpecular.rgb * pow(max(dot(N, H), 0.0), uFPSpecular.w) * g%s;\n",
                        specularScale);
            out.Add("}\n");
        }
    }
    if (key.iLightmap >= 0)
        out.Add("S += texture2D(uFPTexture%d, vTexCoord%d).rgb;\n", key.iLightmap, key.iLightmap);
}

// The base colour of an unlit key by its combine mode.
const char* UnlitBase(const FragmentKey& key)
{
    // WriteBody has dealt with modes 8, 9 and 10 before this is called, so among the listed keys
    // the default serves mode 7.
    switch (key.iMode)
    {
    case 0: return "vColor.rgb";
    case 1: return "t0.rgb * vColor.rgb";
    case 2: return "t0.rgb * t1.rgb * vColor.rgb";
    case 3: return "mix(t1.rgb, t0.rgb, vColor.a) * vColor.rgb";
    case 6: return "(t0.rgb + t1.rgb) * vColor.rgb";
    default: return key.Has(kEffectIntensity) ? "t0.rgb * min(t1.rgb * uFPEffectParams.x + t0.rgb, 1.0) * vColor.rgb" : "t0.rgb * min(t1.rgb + t0.rgb, 1.0) * vColor.rgb";
    }
}

// The map factor of a lit colour. The sum in the default needs its own brackets, since the caller
// appends a product.
const char* LitScale(const FragmentKey& key)
{
    switch (key.iMode)
    {
    case 0: return "vec3(1.0)";
    case 1: return "t0.rgb";
    case 2: return "t0.rgb * t1.rgb";
    default: return "(t0.rgb + t1.rgb)";
    }
}

void WriteBody(FragmentWriter& out, const FragmentKey& key)
{
    if (key.Has(kDepthOutput))
        return WriteDepth(out, key);
    out.Add("vec3 rgb;\n");
    if (key.IsDecal())
        return WriteDecal(out, key);
    if (key.iMode == 10)
        return WriteParallax(out, key);
    if (!key.IsLit() && key.Has(kLightmapAdd))
        return WriteUnlitLightmap(out, key);
    Sample(out, "t0", key.iMap0);
    Sample(out, "t1", key.iMap1);
    WriteAlpha(out, key);
    // f is 0 where the normal faces the eye and 1 at the outline. The lit branch uses this text
    // without LitScale, which works for the listed lit Fresnel keys because they are all of mode
    // 0, whose scale is 1.
    const char* fresnel = "float f = 1.0 - max(N.z, 0.0);\nrgb = mix(K, uFPFresnel.rgb, uFPFresnel.w * f * f) * 2.0;\n";
    if (!key.IsLit())
    {
        out.Add("vec3 K = %s;\n", UnlitBase(key));
        if (key.Has(kFresnelColor))
            out.Add("vec3 N = normalize(vNormal.xyz);\n%s", fresnel);
        else
            out.Add(key.Has(kFog) ? "rgb = min(K * 2.0, 1.0);\n" : "rgb = K * 2.0;\n");
    }
    else
    {
        WriteLights(out, key);
        out.Add("vec3 K = min(vColor.rgb + S, 1.0);\n");
        if (key.Has(kFresnelColor))
            out.Add("%s", fresnel);
        else
            out.Add("rgb = %s * K * 2.0;\n", LitScale(key));
        if (key.Has(kFog))
            out.Add("rgb = min(rgb, 1.0);\n");
    }
    Fog(out, key);
}

struct GenericFragmentTable
{
    FragmentWriter oWriter;
    uint32 iCount = 0;
    uint64 aKeys[kMaxKeys] = {};
    const char* aSources[kMaxKeys] = {};
    GenericFragmentTable()
    {
        for (const FragmentKeySet& set : kKeySets)
            for (const uint32 low : set.aLows)
            {
                const FragmentKey key(low, set.iHigh);
                oWriter.Begin();
                Declare(oWriter, key);
                oWriter.Add("void main()\n{\n");
                WriteBody(oWriter, key);
                // The packed depth writes its own colour.
                if (!key.Has(kDepthOutput))
                    oWriter.Add("gl_FragColor = vec4(rgb, a);\n");
                oWriter.Add("}\n");
                // The cast comes before the shift, because moving a 32-bit value by 32 is
                // undefined. Set 0x8081 with low word 0x101 becomes 0x0000808100000101.
                aKeys[iCount] = uint64(set.iHigh) << 32 | low;
                aSources[iCount++] = oWriter.End();
            }
    }
};
}

const char* GFXProgramSources::GetGenericFragmentProgramSource(uint32 keyLow, uint32 keyHigh)
{
    static const GenericFragmentTable table;
    const uint64 key = uint64(keyHigh) << 32 | keyLow;
    for (uint32 i = 0; i < table.iCount; ++i)
        if (table.aKeys[i] == key)
            return table.aSources[i];
    return "";
}
}
