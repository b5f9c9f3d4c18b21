/*
 * Writes the ARB vertex program texts of five special programs, picked by number from the low half
 * of a key. Each writer declares its names before the instructions that use them, because ARB
 * assembly reads from top to bottom. Shared helpers number the clip rows and the program.local
 * slots, so the slot order in a text is a contract with the code that uploads the values.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXARBProgramTexts.h"

namespace Quorin::EngineCore
{
// Named, not anonymous: the unity build puts neighbouring files in one unit.
namespace ARBSpecialVertexText
{
using Writer = GFXARBProgramTexts::Writer;

// The clip transform of aPosition, with its rows declared.
void WriteClip(Writer& out, const char* target)
{
    // The caller must already have declared aPosition and the target. The rows are declared here
    // too, so a text may call this only once.
    for (uint32 row = 0; row < 4; ++row)
        out.Add("PARAM uVPModelViewProjRow%u = state.matrix.mvp.row[%u];\n", row, row);
    for (uint32 row = 0; row < 4; ++row)
        out.Add("DP4 %s.%c, uVPModelViewProjRow%u, aPosition;\n", target, "xyzw"[row], row);
}

// Names count from 0 whatever the first slot is: a count of 5 from slot 8 binds uVPCustom0 to
// program.local[8] and uVPCustom4 to program.local[12].
void WriteCustoms(Writer& out, uint32 count, uint32 firstLocal)
{
    for (uint32 i = 0; i < count; ++i)
        out.Add("PARAM uVPCustom%u = program.local[%u];\n", i, firstLocal + i);
}

// The water surface (3), and with the scene depth coordinates (4).
void WriteWater(Writer& out, bool sceneDepth)
{
    out.Add("ATTRIB aPosition = vertex.position;\nATTRIB aNormal = vertex.normal;\nATTRIB aTexCoord0 = vertex.texcoord[0];\n"
            "PARAM uVPConstantUp = { 0.0, 1.0, 0.0, 0.5 };\nPARAM uVPConstantMisc = { 2.0, 0.0, 0.0, 0.0 };\n");
    // Two sets of four rows fill slots 0 to 7 (set 1, row 3 is 4 * 1 + 3 = 7), which is why the
    // customs start at 8.
    for (uint32 set = 0; set < 2; ++set)
        for (uint32 row = 0; row < 4; ++row)
            out.Add("PARAM uVPTexGen%uRow%u = program.local[%u];\n", set, row, 4 * set + row);
    WriteCustoms(out, 5, 8);
    if (sceneDepth)
        out.Add("PARAM uVPModelViewRow2 = state.matrix.modelview.row[2];\n");
    out.Add("OUTPUT vReflectionUVs = result.texcoord[0];\nOUTPUT vNormal = result.texcoord[1];\nOUTPUT vPos = result.texcoord[2];\n"
            "OUTPUT vRefractionUVs = result.texcoord[3];\nOUTPUT vNormalMapUVs = result.texcoord[4];\nOUTPUT vFoamMapUVs = result.texcoord[5];\n");
    if (sceneDepth)
        out.Add("OUTPUT vDepthMapUVs = result.texcoord[6];\nOUTPUT vDepth = result.texcoord[7];\n");
    // For the fog, rFog holds height in x, distance in y, the larger in z and smaller minus larger
    // in w. With 0.2, 0.6 and a mix of 0.25, vFogCoord.x is -0.4 * 0.25 + 0.6 = 0.5.
    out.Add("OUTPUT vFogCoord = result.fogcoord;\nOUTPUT vColor = result.color;\nTEMP rClip;\nTEMP rWorld;\nTEMP rFog;\n");
    // The position goes through rClip because a result register cannot be read back, and the fog
    // needs its w.
    WriteClip(out, "rClip");
    out.Add("MOV result.position, rClip;\nMOV vNormal, aNormal;\n");
    for (uint32 row = 0; row < 4; ++row)
        out.Add("DP4 vReflectionUVs.%c, aPosition, uVPTexGen0Row%u;\n", "xyzw"[row], row);
    for (uint32 row = 0; row < 4; ++row)
        out.Add("DP4 vRefractionUVs.%c, aPosition, uVPTexGen1Row%u;\n", "xyzw"[row], row);
    // Height and distance fog, mixed between their larger and smaller by C4.w.
    out.Add("ADD rWorld, aPosition, uVPCustom0;\nMOV vPos, rWorld;\nSUB rFog.x, uVPCustom4.x, rWorld.y;\nMUL rFog.x, rFog.x, uVPCustom4.y;\n"
            "MAX rFog.x, rFog.x, uVPConstantMisc.y;\nADD rFog.y, rClip.w, uVPCustom4.z;\nMAX rFog.y, rFog.y, uVPConstantMisc.y;\n"
            "MAX rFog.z, rFog.x, rFog.y;\nMIN rFog.w, rFog.x, rFog.y;\nSUB rFog.w, rFog.w, rFog.z;\nMAD vFogCoord.x, rFog.w, uVPCustom4.w, rFog.z;\n"
            "MAX rFog.x, aPosition.y, uVPConstantMisc.y;\nMUL rFog.x, rFog.x, uVPCustom0.w;\nMUL rFog.x, rFog.x, rFog.x;\nMOV vColor, rFog.x;\n"
            "MAD vNormalMapUVs, rWorld.xzyw, uVPCustom1.x, uVPCustom2;\nMAD vFoamMapUVs, rWorld.xzyw, uVPCustom1.y, uVPCustom3;\n");
    // rClip goes out undivided, so dividing by w is left to the reader of vDepthMapUVs.
    if (sceneDepth)
        out.Add("MOV vDepthMapUVs, rClip;\nDP4 vDepth.x, aPosition, uVPModelViewRow2;\n");
}

// Coordinates moved and scaled, and the pair around them (54).
void WriteOffsetPairs(Writer& out)
{
    out.Add("ATTRIB aPosition = vertex.position;\nATTRIB aTexCoord0 = vertex.texcoord[0];\n"
            "PARAM uVPConstant0 = { 0.0, 0.0, 0.0, 1.0 };\nPARAM uVPConstant1 = { -1.0, 1.0, 1.0, -1.0 };\n");
    WriteCustoms(out, 3, 0);
    out.Add("OUTPUT vPos = result.texcoord[0];\nOUTPUT vPosPos = result.texcoord[1];\nTEMP rClip;\nTEMP rCoord;\n");
    WriteClip(out, "rClip");
    // Only xy of rCoord are overwritten, so z and w keep 0 and 1. Coordinates (0.5, 0.5) with
    // uVPCustom2.xy at (0.1, 0.2) give the pair (0.4, 0.7) and (0.6, 0.3).
    out.Add("MOV result.position, rClip;\nMOV rCoord, uVPConstant0;\nMAD rCoord.xy, aTexCoord0, uVPCustom1, uVPCustom0;\nMOV vPos, rCoord;\n"
            "MAD vPosPos, uVPCustom2.xyxy, uVPConstant1, rCoord.xyxy;\n");
}

// The ambient-occlusion passes: scaled coordinates and the view ray through four rows (55).
void WriteOcclusion(Writer& out)
{
    out.Add("ATTRIB aPosition = vertex.position;\nATTRIB aTexCoord0 = vertex.texcoord[0];\nPARAM uVPEmissive = state.material.emission;\n");
    WriteCustoms(out, 8, 0);
    out.Add("OUTPUT vColor = result.color;\n");
    for (uint32 set = 0; set < 4; ++set)
        out.Add("OUTPUT vTexCoord%u = result.texcoord[%u];\n", set, set);
    out.Add("TEMP rClip;\nTEMP rRay;\n");
    WriteClip(out, "rClip");
    out.Add("MOV result.position, rClip;\nMUL vTexCoord0.xy, aTexCoord0, uVPCustom1;\nMAD rRay.xy, aTexCoord0, uVPCustom0.x, uVPCustom0.y;\n"
            "MOV rRay.zw, uVPCustom0.yz;\n");
    // The rows are uVPCustom3 to uVPCustom6, between the scales in 1, 2 and 7.
    for (uint32 row = 0; row < 4; ++row)
        out.Add("DP4 vTexCoord1.%c, uVPCustom%u, rRay;\n", "xyzw"[row], 3 + row);
    out.Add("MUL vTexCoord2.xy, aTexCoord0, uVPCustom2;\nMUL vTexCoord3.xy, aTexCoord0, uVPCustom7;\nMOV vColor, uVPEmissive;\n");
}

// One scale of the coordinates about a centre per colour channel (63).
void WriteChromatic(Writer& out)
{
    out.Add("ATTRIB aPosition = vertex.position;\nATTRIB aTexCoord0 = vertex.texcoord[0];\n");
    WriteCustoms(out, 5, 0);
    out.Add("OUTPUT vTexCoord0 = result.texcoord[0];\nOUTPUT vTexCoord1 = result.texcoord[1];\nOUTPUT vTexCoord2 = result.texcoord[2];\n"
            "TEMP rClip;\nTEMP rFromCentre;\n");
    WriteClip(out, "rClip");
    // The centre is subtracted as uVPCustom0 and added back as uVPCustom1. With both at 0.5 and a
    // scale of 1.1, 0.9 becomes 0.4 * 1.1 + 0.5 = 0.94.
    out.Add("MOV result.position, rClip;\nSUB rFromCentre.xy, aTexCoord0, uVPCustom0;\n");
    for (uint32 set = 0; set < 3; ++set)
        out.Add("MAD vTexCoord%u.xy, rFromCentre, uVPCustom%u, uVPCustom1;\n", set, 2 + set);
}
}

const char* GFXARBProgramTexts::BuildSpecialVertexProgramText(uint32 keyLow, uint32 keyHigh)
{
    using namespace ARBSpecialVertexText;
    // The lambdas fix the sceneDepth flag, so both water forms fit an entry called with the writer
    // alone.
    static constexpr SpecialText kTexts[] = {{3, [](Writer& out) { WriteWater(out, false); }},
                                             {4, [](Writer& out) { WriteWater(out, true); }},
                                             {54, WriteOffsetPairs},
                                             {55, WriteOcclusion},
                                             {63, WriteChromatic}};
    // A key with any high bit set gets an empty text without a look at the table.
    return keyHigh ? "" : BuildSpecialText(kTexts, keyLow, "!!ARBvp1.0\n");
}
}
