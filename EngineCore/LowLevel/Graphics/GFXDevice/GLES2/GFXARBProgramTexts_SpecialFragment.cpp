/*
 * Holds the texts of the special fragment programs, each chosen by a number in the low key word.
 * BuildSpecialFragmentProgramText screens the key and hands a table of writers to
 * BuildSpecialText; a writer then appends declarations and instructions to the Writer. Related
 * programs share one writer, told apart by its arguments. Parameters reach a program as
 * program.local[n] under the name uFPCustom n, called Cn in these comments, so a writer's swizzles
 * and its caller's uploads have to match.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXARBProgramTexts.h"

#include "EngineCore/LowLevel/Graphics/GFXDeviceCaps.h"

#include <initializer_list>

namespace Quorin::EngineCore
{
// Named, not anonymous: the unity build puts neighbouring files in one unit.
namespace ARBSpecialFragmentText
{
using Writer = GFXARBProgramTexts::Writer;

// The number is both the name's suffix and the local's index, so skipping one leaves the others in
// place.
void WriteCustoms(Writer& out, std::initializer_list<uint32> numbers)
{
    for (const uint32 number : numbers)
        out.Add("PARAM uFPCustom%u = program.local[%u];\n", number, number);
}

// A threshold of three taps along u (4) or v (5): the offsets of the outer taps are swizzles of C1.
void WriteThreshold(Writer& out, const char* first, const char* last)
{
    // The outer taps are weighted by C0.x and the middle one by C0.y; red, green and blue are
    // summed, scaled by C2.x and compared with C2.y. With C2.z = 1, a sum at or above the
    // threshold gives colour 0 and alpha C0.w, one below it colour 1 and alpha 0.
    WriteCustoms(out, {0, 1, 2});
    out.Add("PARAM uFPConstant0 = { 1.0, 1.0, 1.0, 1.0 };\nTEMP rA;\nTEMP rB;\nTEMP rC;\nTEMP rT;\nTEMP rOut;\n"
            "MOV rT.xy, fragment.texcoord[0];\nADD rT.xy, rT, uFPCustom1.%s;\nTEX rA, rT, texture[0], 2D;\n"
            "TEX rB, fragment.texcoord[0], texture[1], 2D;\nMOV rT.xy, fragment.texcoord[0];\nADD rT.xy, rT, uFPCustom1.%s;\n"
            "TEX rC, rT, texture[2], 2D;\nADD rA, rA, rC;\nMUL rA, rA, uFPCustom0.x;\nMAD rA, rB, uFPCustom0.y, rA;\nDP3 rT.x, rA, uFPConstant0;\n"
            "MUL rT.x, rT.x, uFPCustom2.x;\nSGE rT.y, rT.x, uFPCustom2.y;\nSUB rOut.xyz, uFPCustom2.z, rT.y;\nMUL rOut.w, rT.y, uFPCustom0.w;\n"
            "MOV result.color, rOut;\n",
            first, last);
}

void WriteDepthOfField(Writer& out)
{
    // Keeps the colour and puts a blur amount in alpha. Depth is made linear as C3.z / (depth *
    // C3.y + C3.x); the amount falls from C1.z as it grows and rises again past C1.y. With C0.x =
    // 0.5 and C1 = (0.25, 10, 1), depth 1 gives 0.5, depth 5 gives 0 and depth 10.5 gives 0.125,
    // before the scale by C0.w.
    WriteCustoms(out, {0, 1, 3});
    out.Add("TEMP rColor;\nTEMP rDepth;\nTEMP rT;\nTEX rColor, fragment.texcoord[0], texture[0], 2D;\nTEX rDepth, fragment.texcoord[0], texture[1], 2D;\n"
            "MAD rT.x, rDepth.x, uFPCustom3.y, uFPCustom3.x;\nRCP rT.x, rT.x;\nMUL rT.x, rT.x, uFPCustom3.z;\nMUL rT.y, rT.x, uFPCustom0.x;\n"
            "MOV_SAT rT.y, rT.y;\nSUB rT.z, rT.x, uFPCustom1.y;\nMOV_SAT rT.z, rT.z;\nMUL rT.z, rT.z, uFPCustom1.x;\nSUB rT.w, uFPCustom1.z, rT.y;\n"
            "ADD rT.w, rT.w, rT.z;\nMOV_SAT rT.w, rT.w;\nMUL rColor.w, rT.w, uFPCustom0.w;\nMOV result.color, rColor;\n");
}

// The receivers' eye position and normal are the names their vertex programs write.
void WriteReceiverHeader(Writer& out, bool lit)
{
    // Has to be the first thing a receiver writes, because ARB programs want options ahead of
    // declarations. The option applies exponential fog to the final colour.
    out.Add("OPTION ARB_fog_exp;\nATTRIB vEyePos = fragment.texcoord[7];\n");
    if (lit)
        out.Add("ATTRIB vNormal = fragment.texcoord[4];\n");
}

// shade (in `factor`) times the light term: the normal against `direction`.
void WriteLightFactor(Writer& out, const char* factor, const char* direction)
{
    // Declares its own registers, so a text may include it once. The saturated product makes
    // surfaces facing away contribute no shade.
    out.Add("TEMP rN;\nTEMP rL;\nNRM rN.xyz, vNormal.xyz;\nMOV rL, %s;\nDP3_SAT rL.w, rN, rL;\nMUL %s, %s, rL.w;\n", direction, factor, factor);
}

// The projective single-map receiver (14), lit by the light at C2 (25).
void WriteProjectiveReceiver(Writer& out, bool lit)
{
    WriteReceiverHeader(out, lit);
    WriteCustoms(out, {0, 1, 2, 3});
    // KIL drops a pixel whose operand is negative: with C3.w = -0.5, an unshadowed pixel gives 0 -
    // 0.5 and goes, a shadowed one 1 - 0.5 and stays. The shade then fades with view depth from
    // C1.x on, and with the squared distance to C2 relative to C2.w; with C3.x = 1, half that
    // range leaves 0.75.
    out.Add("PARAM uFPConstant0 = { 1.0, 1.0, 1.0, 0.0 };\nTEMP rP;\nTEMP rQ;\nTEMP rS;\nTEMP rT;\nTEMP rV;\nTEMP rOut;\n"
            "MOV rP, fragment.texcoord[0];\nADD rT.x, rP.w, uFPCustom3.y;\nRCP rT.x, rT.x;\nMUL rQ, rP, rT.x;\nTEX rS, rQ, texture[0], 2D;\n"
            "SLT rT.y, rS.x, rQ.z;\nSGE rT.z, fragment.texcoord[0].w, uFPCustom3.y;\nMUL rT.y, rT.y, rT.z;\nADD rT.w, rT.y, uFPCustom3.w;\nKIL rT.w;\n"
            "ADD rS.x, -vEyePos.z, -uFPCustom1.x;\nMUL rS.x, rS.x, uFPCustom1.y;\nMOV_SAT rS.x, rS.x;\nSUB rS.x, uFPCustom3.x, rS.x;\n"
            "SUB rV.xyz, vEyePos, uFPCustom2;\nDP3 rV.w, rV, rV;\nRSQ rV.w, rV.w;\nRCP rV.w, rV.w;\nRCP rT.x, uFPCustom2.w;\nMUL rV.w, rV.w, rT.x;\n"
            "MOV_SAT rV.w, rV.w;\nMUL rV.w, rV.w, rV.w;\nSUB rV.w, uFPCustom3.x, rV.w;\nMUL rS.x, rS.x, rV.w;\n");
    if (lit)
    {
        // C2 is subtracted from the eye-space position above, so it must be given in eye space as
        // well.
        out.Add("TEMP rToLight;\nSUB rToLight.xyz, uFPCustom2, vEyePos;\nNRM rToLight.xyz, rToLight.xyz;\n");
        WriteLightFactor(out, "rS.x", "rToLight");
    }
    // Full shade gives C0, none gives white with alpha 0.
    out.Add("LRP rOut, rS.x, uFPCustom0, uFPConstant0;\nMOV result.color, rOut;\n");
}

// The cascaded receivers: four cascades of `taps` taps each (22, 23), lit by uFPLight0Dir (33, 34).
void WriteCascadedReceiver(Writer& out, uint32 taps, int lightLocal)
{
    WriteReceiverHeader(out, lightLocal >= 0);
    // Four taps need the offsets C4 and C5, eight also C6 and C7. The light direction follows at
    // the first free local, 6 or 8, which the table below passes in.
    const uint32 customs = taps == 4 ? 6 : 8;
    for (uint32 i = 0; i < customs; ++i)
        out.Add("PARAM uFPCustom%u = program.local[%u];\n", i, i);
    // The w of uFPConstant0 is one over the tap count, turning a sum of hits into a fraction.
    out.Add("PARAM uFPConstant0 = { 1.0, 1.0, 0.1, %s };\nPARAM uFPConstant1 = { 1.0, 1.0, 1.0, 0.00 };\n"
            "TEMP rP;\nTEMP rT;\nTEMP rD;\nTEMP rSum;\nTEMP rIn;\nTEMP rV;\nTEMP rOut;\n",
            taps == 4 ? "0.25" : "0.125");
    // Half of the offsets are the negatives of the others, so the taps lie symmetrically around
    // the pixel; the first four entries already form a complete set.
    static constexpr const char* kOffsets[] = {"uFPCustom4", "uFPCustom5", "-uFPCustom4", "-uFPCustom5",
                                               "uFPCustom6", "uFPCustom7", "-uFPCustom6", "-uFPCustom7"};
    for (uint32 cascade = 0; cascade < 4; ++cascade)
    {
        const char component = "xyzw"[cascade];
        out.Add("MOV rP, fragment.texcoord[%u];\n", cascade);
        for (uint32 tap = 0; tap < taps; ++tap)
        {
            // A tap counts 1 where the stored depth is nearer than the pixel's own, so three hits
            // of four give 0.75.
            out.Add("MAD rT.xy, %s, uFPCustom3.x, rP;\nTEX rD, rT, texture[%u], 2D;\nSLT rD.x, rD.x, fragment.texcoord[%u].z;\n", kOffsets[tap], cascade,
                    cascade);
            // The first tap assigns, because rSum holds nothing yet.
            out.Add(tap == 0 ? "MOV rSum.%c, rD.x;\n" : "ADD rSum.%c, rSum.%c, rD.x;\n", component, component);
        }
        out.Add("MUL rSum.%c, rSum.%c, uFPConstant0.w;\n", component, component);
    }
    // Differences of the comparisons pick one cascade, provided the splits in C1 ascend. With
    // splits 10, 30, 90 and 270, a depth of 20 gives 0, 1, 1, 1, and just the second difference is
    // 1. Beyond the last split all are 0 and there is no shade. C2 then fades the result with
    // depth.
    out.Add("MOV rT.x, -vEyePos.z;\nSLT rIn.x, rT.x, uFPCustom1.x;\nSLT rIn.y, rT.x, uFPCustom1.y;\nSLT rIn.z, rT.x, uFPCustom1.z;\n"
            "SLT rIn.w, rT.x, uFPCustom1.w;\nMUL rV.x, rSum.x, rIn.x;\nSUB rT.y, rIn.y, rIn.x;\nMAD rV.x, rSum.y, rT.y, rV.x;\n"
            "SUB rT.y, rIn.z, rIn.y;\nMAD rV.x, rSum.z, rT.y, rV.x;\nSUB rT.y, rIn.w, rIn.z;\nMAD rV.x, rSum.w, rT.y, rV.x;\nKIL rV.x;\n"
            "ADD rT.z, rT.x, -uFPCustom2.x;\nMUL rT.z, rT.z, uFPCustom2.y;\nMOV_SAT rT.z, rT.z;\nSUB rT.z, uFPConstant0.x, rT.z;\nMUL rT.z, rT.z, rV.x;\n");
    // A negative index means unlit; in that case the header did not declare vNormal either.
    if (lightLocal >= 0)
    {
        out.Add("PARAM uFPLight0Dir = program.local[%d];\n", lightLocal);
        WriteLightFactor(out, "rT.z", "uFPLight0Dir");
    }
    out.Add("LRP rOut, rT.z, uFPCustom0, uFPConstant1;\nMOV result.color, rOut;\n");
}

// The water surface faded by the scene depth (39), or over the scene colour (56). The scene textures
// are sampled as plain 2D textures: rectangle samplers do not exist in GLSL ES.
void WriteWater(Writer& out, bool overScene)
{
    out.Add("ATTRIB vReflectionUVs = fragment.texcoord[0];\nATTRIB vNormal = fragment.texcoord[1];\nATTRIB vPos = fragment.texcoord[2];\n"
            "ATTRIB vRefractionUVs = fragment.texcoord[3];\nATTRIB vNormalMapUVs = fragment.texcoord[4];\nATTRIB vFoamMapUVs = fragment.texcoord[5];\n"
            "ATTRIB vDepthMapUVs = fragment.texcoord[6];\nATTRIB vDepth = fragment.texcoord[7];\nATTRIB vColor = fragment.color;\n"
            "ATTRIB vFogCoord = fragment.fogcoord;\nPARAM uFPConstant0 = { 2.0, 1.0, 1.0, 1.0 };\n");
    // C7 tints the scene colour and is read by the overScene branch alone.
    if (overScene)
        WriteCustoms(out, {0, 1, 2, 3, 4, 5, 6, 7, 8});
    else
        WriteCustoms(out, {0, 1, 2, 3, 4, 5, 6, 8});
    // Scene depth is made linear in rD.x and added to vDepth.x; 12 and -10 with C4.w = 0.25 give
    // rD.y = 0.5, which is kept for the foam and alpha at the end. The normal map's y and z are
    // swapped before it is added to the surface normal. The reflection is looked up with bumped
    // coordinates and mixed with C1 by distance to C0.
    out.Add("TEMP rT;\nTEMP rR;\nTEMP rD;\nTEMP rBump;\nTEMP rV;\nTEMP rU;\nTEMP rRefl;\nTEMP rRefr;\nTEMP rFoam;\nTEMP rOut;\n"
            "RCP rT.x, vDepthMapUVs.w;\nMUL rR, vDepthMapUVs, rT.x;\nMAD rR, rR, uFPCustom6, uFPCustom5;\nTEX rD, rR, texture[0], 2D;\n"
            "MAD rD.x, rD.x, uFPCustom4.y, uFPCustom4.x;\nRCP rD.x, rD.x;\nADD rD.y, rD.x, vDepth.x;\nMUL rD.y, rD.y, uFPCustom4.w;\nMOV_SAT rD.y, rD.y;\n"
            "TEX rBump, vNormalMapUVs, texture[1], 2D;\nMAD rBump, rBump.xzyw, uFPConstant0.x, -uFPConstant0.y;\nADD rBump.xyz, rBump, vNormal;\n"
            "NRM rBump.xyz, rBump.xyz;\nSUB rV.xyz, uFPCustom0, vPos;\nDP3 rV.w, rV, rV;\nRSQ rV.w, rV.w;\nRCP rT.y, rV.w;\nMUL rV.xyz, rV, rV.w;\n"
            "RCP rT.z, uFPCustom2.z;\nMAD rT.y, rT.y, rT.z, uFPCustom1.w;\nMOV_SAT rT.y, rT.y;\nRCP rT.x, vReflectionUVs.w;\n"
            "MUL rU, vReflectionUVs, rT.x;\nMAD rU, rBump.xzyw, uFPCustom3.x, rU;\nTEX rRefl, rU, texture[3], 2D;\nLRP rRefl, rT.y, rRefl, uFPCustom1;\n");
    // The bump is applied before the C6 and C5 mapping, so it is scaled along with the
    // coordinates. The scene colour then gives way to C7 as 2 to the power of -(rD.x * C7.w).
    if (overScene)
        out.Add("RCP rT.x, vDepthMapUVs.w;\nMUL rU, vDepthMapUVs, rT.x;\nMAD rU, rBump.xzyw, uFPCustom3.y, rU;\nMAD rU, rU, uFPCustom6, uFPCustom5;\n"
                "TEX rRefr, rU, texture[4], 2D;\nMUL rT.x, rD.x, uFPCustom7.w;\nEX2 rT.x, -rT.x;\nLRP rRefr, rT.x, rRefr, uFPCustom7;\n");
    else
        out.Add("RCP rT.x, vRefractionUVs.w;\nMUL rU, vRefractionUVs, rT.x;\nMAD rU, rBump.xzyw, uFPCustom3.y, rU;\nTEX rRefr, rU, texture[4], 2D;\n");
    // Reflection grows as the view flattens: 1 - |N.V| is raised to C2.x and offset by C2.y. Foam
    // is strongest where rD.y is small or the vertex alpha is high. Fog comes last, so it covers
    // the foam too; a coordinate of 10 with C8.w = 0.1 keeps half the colour.
    out.Add("DP3 rT.x, rBump, rV;\nABS rT.x, rT.x;\nSUB rT.x, uFPConstant0.y, rT.x;\nPOW rT.x, rT.x, uFPCustom2.x;\nADD rT.x, rT.x, uFPCustom2.y;\n"
            "MOV_SAT rT.x, rT.x;\nLRP rOut, rT.x, rRefl, rRefr;\nTEX rFoam, vFoamMapUVs, texture[2], 2D;\nSUB rT.z, uFPConstant0.y, rD.y;\n"
            "MAX rT.z, rT.z, vColor.w;\nMUL rT.z, rT.z, rFoam.w;\nLRP rOut, rT.z, rFoam, rOut;\nMUL rT.x, vFogCoord.x, uFPCustom8.w;\nEX2 rT.x, -rT.x;\n"
            "LRP rOut.xyz, rT.x, rOut, uFPCustom8;\nMOV rOut.w, rD.y;\nMOV result.color, rOut;\n");
}

// A single component as source spreads over all four outputs, so colour and alpha both become the
// image's alpha.
void WriteAlphaEverywhere(Writer& out) { out.Add("TEMP rT;\nTEX rT, fragment.texcoord[0], texture[0], 2D;\nMOV result.color, rT.w;\n"); }

void WriteTwoColorsByRed(Writer& out)
{
    // Red 1 gives C0 and red 0 white; red 0.25 gives a quarter of C0 and three quarters of white.
    WriteCustoms(out, {0});
    out.Add("PARAM uFPConstant0 = { 1.0, 1.0, 1.0, 1.0 };\nTEMP rT;\nTEX rT, fragment.texcoord[0], texture[0], 2D;\nLRP rT, rT.x, uFPCustom0, uFPConstant0;\n"
            "MOV result.color, rT;\n");
}

// Seven taps weighted by how near their depth is to the centre's (59).
void WriteDepthAwareBlur(Writer& out)
{
    // The centre enters first with its full weight C0.x, which also starts the weight sum in
    // rSum.w; a positive C0.x therefore keeps the final division away from zero.
    WriteCustoms(out, {0, 1, 2});
    out.Add("TEMP rColor;\nTEMP rDepth;\nTEMP rCentre;\nTEMP rSum;\nTEMP rOut;\nTEX rColor, fragment.texcoord[3], texture[0], 2D;\n"
            "TEX rDepth, fragment.texcoord[3], texture[1], 2D;\nDP4 rDepth.x, rDepth, uFPCustom2;\nMUL rCentre.x, rDepth.x, uFPCustom1.x;\n"
            "MUL rSum.xyz, rColor, uFPCustom0.x;\nMOV rSum.w, uFPCustom0.x;\n");
    // Weights mirror around the centre: taps 0 and 6 use w, 1 and 5 use z, 2 and 4 use y. The
    // blank only keeps the index aligned for tap 3.
    static constexpr char kWeights[] = "wzy yzw";
    for (uint32 tap = 0; tap < 7; ++tap)
    {
        if (tap == 3)
            continue;
        // C2.x is both the first factor for unpacking depth and the value the difference is taken
        // from. With C2.x = 1, a scaled difference of 0.25 keeps 0.75 of the tap's weight, and 1
        // or more removes it.
        out.Add("TEX rDepth, fragment.texcoord[%u], texture[1], 2D;\nDP4 rDepth.x, rDepth, uFPCustom2;\nMAD rDepth.x, rDepth.x, uFPCustom1.x, -rCentre.x;\n"
                "ABS rDepth.x, rDepth.x;\nMUL rDepth.x, rDepth.x, uFPCustom1.y;\nMOV_SAT rDepth.x, rDepth.x;\nSUB rDepth.x, uFPCustom2.x, rDepth.x;\n"
                "MUL rDepth.x, rDepth.x, uFPCustom0.%c;\nTEX rColor, fragment.texcoord[%u], texture[0], 2D;\nMAD rSum.xyz, rColor, rDepth.x, rSum;\n"
                "ADD rSum.w, rSum.w, rDepth.x;\n",
                tap, kWeights[tap], tap);
    }
    // Dividing by the weights actually used keeps brightness steady when taps are rejected.
    out.Add("RCP rSum.w, rSum.w;\nMUL rOut.xyz, rSum, rSum.w;\nMOV rOut.w, uFPCustom1.w;\nMOV result.color, rOut;\n");
}

void WritePackedLinearDepth(Writer& out)
{
    // After the depth is made linear, C1 scales it into four ranges and FRC keeps their fractions;
    // each of the first three then gives up the share its neighbour carries, scaled by C2. With
    // scales 1 and 255 and C2.x = 1/255, 0.5 becomes fractions 0.5 and 0.5, and x ends as 0.5 -
    // 0.5/255.
    WriteCustoms(out, {0, 1, 2});
    out.Add("TEMP rT;\nTEMP rP;\nTEX rT, fragment.texcoord[0], texture[0], 2D;\nMAD rT.x, rT.x, uFPCustom0.z, uFPCustom0.w;\n"
            "MAD rT.x, rT.x, uFPCustom0.y, uFPCustom0.x;\nRCP rT.x, rT.x;\nMUL rP, uFPCustom1, rT.x;\nFRC rP, rP;\nMAD rP, -rP.yzww, uFPCustom2, rP;\n"
            "MOV result.color, rP;\n");
}

// Colour grading through one table (77) or two mixed by C1.z (78): the image's colour, moved into
// each cube's texel centres, looks the cube up.
void WriteColorGrading(Writer& out, bool two)
{
    WriteCustoms(out, two ? std::initializer_list<uint32>{0, 1} : std::initializer_list<uint32>{0});
    // For a cube of 16 texels, a scale of 15/16 and an offset of 1/32 take 0 to 0.03125 and 1 to
    // 0.96875, the centres of the outermost texels.
    out.Add("TEMP rT;\nTEMP rU;\nTEMP rOut;\nTEX rT, fragment.texcoord[0], texture[0], 2D;\nMAD rU, rT, uFPCustom0.x, uFPCustom0.y;\n"
            "TEX rOut, rU, texture[1], 3D;\n");
    // C1.z is the share of the first table: 1 shows it alone, 0 the second alone.
    if (two)
        out.Add("TEMP rB;\nMAD rU, rT, uFPCustom1.x, uFPCustom1.y;\nTEX rB, rU, texture[2], 3D;\nLRP rOut, uFPCustom1.z, rOut, rB;\n");
    out.Add("MOV rOut.w, uFPCustom0.z;\nMOV result.color, rOut;\n");
}

void WriteChromatic(Writer& out)
{
    WriteCustoms(out, {0});
    // One image is read at three coordinates, and red, green and blue are taken from one read
    // apiece; alpha is C0.w.
    out.Add("TEMP rR;\nTEMP rG;\nTEMP rB;\nTEX rR, fragment.texcoord[0], texture[0], 2D;\nTEX rG, fragment.texcoord[1], texture[0], 2D;\n"
            "TEX rB, fragment.texcoord[2], texture[0], 2D;\nMOV rR.y, rG.y;\nMOV rR.z, rB.z;\nMOV rR.w, uFPCustom0.w;\nMOV result.color, rR;\n");
}
}

const char* GFXARBProgramTexts::BuildSpecialFragmentProgramText(uint32 keyLow, uint32 keyHigh, const GFXDeviceCaps& caps)
{
    using namespace ARBSpecialFragmentText;
    // The lambdas bind the arguments that tell variants of one writer apart. For the cascaded
    // receivers, the tap count and light local must be changed together.
    static constexpr SpecialText kTexts[] = {{4, [](Writer& out) { WriteThreshold(out, "xyww", "zyww"); }},
                                             {5, [](Writer& out) { WriteThreshold(out, "wxww", "wzww"); }},
                                             {9, WriteDepthOfField},
                                             {14, [](Writer& out) { WriteProjectiveReceiver(out, false); }},
                                             {22, [](Writer& out) { WriteCascadedReceiver(out, 4, -1); }},
                                             {23, [](Writer& out) { WriteCascadedReceiver(out, 8, -1); }},
                                             {25, [](Writer& out) { WriteProjectiveReceiver(out, true); }},
                                             {33, [](Writer& out) { WriteCascadedReceiver(out, 4, 6); }},
                                             {34, [](Writer& out) { WriteCascadedReceiver(out, 8, 8); }},
                                             {39, [](Writer& out) { WriteWater(out, false); }},
                                             {56, [](Writer& out) { WriteWater(out, true); }},
                                             {57, WriteAlphaEverywhere},
                                             {58, WriteTwoColorsByRed},
                                             {59, WriteDepthAwareBlur},
                                             {76, WritePackedLinearDepth},
                                             {77, [](Writer& out) { WriteColorGrading(out, false); }},
                                             {78, [](Writer& out) { WriteColorGrading(out, true); }},
                                             {102, WriteChromatic}};
    // The colour-grading tables (77, 78) are 3D textures, which a context may lack; the texel-addressed
    // variants read rectangle textures, which OpenGL ES 2.0 does not have.
    if (keyHigh)
        return "";
    // Null here differs from the empty text above, so a caller can tell the two outcomes apart.
    if ((keyLow == 77 || keyLow == 78) && !caps.bTexture3D)
        return nullptr;
    return BuildSpecialText(kTexts, keyLow, "!!ARBfp1.0\nOPTION ARB_precision_hint_fastest;\n");
}
}
