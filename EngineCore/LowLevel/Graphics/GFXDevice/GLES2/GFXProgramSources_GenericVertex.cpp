#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXProgramSourceWriter.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXProgramSources.h"

namespace Quorin::EngineCore
{
namespace
{
// Generic vertex key fields that the hand-written sources cover.
constexpr uint32 kBones = 0x7;
constexpr uint32 kOneDirLight = 0x8;
constexpr uint32 kVertexColorLighting = 0x80;
constexpr uint32 kLightmapCoord = 0x400000;
constexpr uint32 kDistanceFog = 0x1000000;
constexpr uint32 kSecondTexCoord = 0x4000000;
constexpr uint32 kGenericVertexKeys[] = {0, 1, 2, 3, 4, 0x8, 0x80, 0x1000000, 0x1000080, 0x1400000, 0x4000080, 0x5000000, 0x5000008, 0x5000080};
constexpr uint32 kGenericVertexKeyCount = sizeof kGenericVertexKeys / sizeof kGenericVertexKeys[0];

void WriteGenericVertex(GFXProgramSourceWriter<32768>& out, uint32 key)
{
    const uint32 bones = key & kBones;
    const bool lit = key & kOneDirLight, colored = key & kVertexColorLighting, fog = key & kDistanceFog;
    out.Add("attribute highp vec4 aPosition;\nattribute highp vec2 aTexCoord0;\n");
    if (key & kSecondTexCoord)
        out.Add("attribute highp vec2 aTexCoord1;\n");
    if (key & kLightmapCoord)
        out.Add("attribute highp vec2 aLmpCoord;\n");
    if (colored)
        out.Add("attribute lowp vec4 aColor;\n");
    if (lit)
        out.Add("attribute mediump vec3 aNormal;\nuniform highp vec4 uVPModelViewITRow0;\nuniform highp vec4 uVPModelViewITRow1;\n"
                "uniform highp vec4 uVPModelViewITRow2;\nuniform mediump vec4 uVPShininess;\nuniform mediump vec4 uVPSpecular;\n"
                "uniform mediump vec4 uVPLight0Dir;\nuniform mediump vec4 uVPLight0Half;\nuniform mediump vec4 uVPLight0Color;\n");
    if (bones)
        out.Add("attribute mediump vec4 aWeight;\nattribute mediump vec4 aMatrix;\nuniform highp vec4 uVPSkinMatrices[54];\n");
    for (uint32 row = 0; row < 4; ++row)
        out.Add("uniform highp vec4 uVPModelViewProjRow%u;\n", row);
    if (!colored)
        out.Add("uniform %s vec4 uVPEmissive;\n", bones || lit ? "mediump" : "lowp");
    if (fog)
        out.Add("uniform mediump vec4 uVPHeightFogParams;\nvarying mediump float vFogCoord;\n");
    out.Add("varying highp vec2 vTexCoord0;\nvarying highp vec2 vTexCoord1;\nvarying highp vec2 vTexCoord2;\nvarying highp vec2 vTexCoord3;\n"
            "varying lowp vec4 vColor;\nvoid main()\n{\nhighp vec4 p = aPosition;\n");
    // Bone i's three rows at 3 x its index; one bone is taken whole, more are weighted.
    for (uint32 bone = 0; bone < bones; ++bone)
    {
        out.Add("int j%u = int(aMatrix[%u] * 3.0);\n", bone, bone);
        out.Add("%s vec3(dot(uVPSkinMatrices[j%u], aPosition), dot(uVPSkinMatrices[j%u + 1], aPosition), dot(uVPSkinMatrices[j%u + 2], aPosition))",
                bone == 0 ? "p.xyz =" : "p.xyz +=", bone, bone, bone);
        if (bones == 1)
            out.Add(";\n");
        else
            out.Add(" * aWeight[%u];\n", bone);
    }
    out.Add("gl_Position = vec4(dot(uVPModelViewProjRow0, p), dot(uVPModelViewProjRow1, p), dot(uVPModelViewProjRow2, p), dot(uVPModelViewProjRow3, p));\n");
    out.Add("vTexCoord0 = %s;\nvTexCoord1 = %s;\nvTexCoord2 = aTexCoord0;\nvTexCoord3 = aTexCoord0;\n", key & kLightmapCoord ? "aLmpCoord" : "aTexCoord0",
            key & kSecondTexCoord ? "aTexCoord1" : "aTexCoord0");
    if (lit)
        out.Add("mediump vec3 n = normalize(vec3(dot(uVPModelViewITRow0.xyz, aNormal), dot(uVPModelViewITRow1.xyz, aNormal), "
                "dot(uVPModelViewITRow2.xyz, aNormal)));\n"
                "mediump vec3 diffuse = uVPLight0Color.rgb * max(dot(n, uVPLight0Dir.xyz), 0.0);\n"
                "mediump vec3 specular = uVPSpecular.rgb * pow(max(dot(n, uVPLight0Half.xyz), 0.0), uVPShininess.x);\n"
                "vColor = vec4(uVPEmissive.rgb + diffuse + specular, 1.0);\n");
    else
        out.Add("vColor = vec4(%s.rgb, 1.0);\n", colored ? "aColor" : "uVPEmissive");
    if (fog)
        out.Add("vFogCoord = max(gl_Position.w + uVPHeightFogParams.z, 0.0);\n");
    out.Add("}\n");
}

struct GenericVertexTable
{
    GFXProgramSourceWriter<32768> oWriter;
    const char* aSources[kGenericVertexKeyCount] = {};
    GenericVertexTable()
    {
        for (uint32 i = 0; i < kGenericVertexKeyCount; ++i)
        {
            oWriter.Begin();
            WriteGenericVertex(oWriter, kGenericVertexKeys[i]);
            aSources[i] = oWriter.End();
        }
    }
};
}

const char* GFXProgramSources::GetGenericVertexProgramSource(uint32 keyLow, uint32 keyHigh)
{
    static const GenericVertexTable table;
    for (uint32 i = 0; keyHigh == 0 && i < kGenericVertexKeyCount; ++i)
        if (kGenericVertexKeys[i] == keyLow)
            return table.aSources[i];
    return "";
}

const char* GFXProgramSources::Get(uint32 family, uint8 programType, uint32 keyLow, uint32 keyHigh)
{
    using Lookup = const char* (*)(uint32, uint32);
    constexpr Lookup kLookups[2][2] = {{GetGenericVertexProgramSource, GetGenericFragmentProgramSource},
                                       {GetSpecialVertexProgramSource, GetSpecialFragmentProgramSource}};
    return family < 2 && programType < 2 ? kLookups[family][programType](keyLow, keyHigh) : "";
}
}
