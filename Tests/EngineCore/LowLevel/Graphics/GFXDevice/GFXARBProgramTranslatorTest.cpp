/*
 * Feeds short ARB assembly texts to the translator and compares the GLSL it returns with exact
 * strings. Translate supplies the low key word and copies the result, and Body cuts the statements
 * out of main(), so a table of cases can check either the declarations in front of main() or the
 * statements inside it. Further tests vary key bits, translate whole programs and go past the
 * length limits. Comparison is by character, so even a changed space in the translator's output
 * fails here.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXARBProgramTranslator.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorin::EngineCore
{
namespace
{
using Translator = GFXARBProgramTranslator;

// The first line picks the program kind: this one makes the output start with a precision line,
// while !!ARBvp1.0 or an empty text gives none.
constexpr const char* kFragmentHeader = "!!ARBfp1.0\n";

// The high key word is fixed at 0 here. Returning a std::string copies the text at once, which
// matters because the translator's next call overwrites what it returned before, as the last
// checks on whole programs show.
std::string Translate(const std::string& text, uint32 keyLow = 0) { return Translator::TranslateARBProgramToGLSL(keyLow, 0, text.c_str()); }

// What the translation writes inside main().
std::string Body(const std::string& text, uint32 keyLow = 0)
{
    const std::string glsl = Translate(text, keyLow);
    const size_t open = glsl.find("void main()\n{\n");
    // The searched text is 14 characters long and the closing brace with its newline takes 2, so
    // the rest is the body. For an empty main the whole text has 16 characters, and 16 - 0 - 14 -
    // 2 leaves an empty string. Without a main() a marker comes back that matches no expectation,
    // so the case fails.
    return open == std::string::npos ? "<no main>" : glsl.substr(open + 14, glsl.size() - open - 14 - 2);
}

struct Case
{
    // Program text without its header line; the loop that runs the table puts the header in front.
    const char* pText;
    const char* pExpected;
};

// The mask of the destination sets the constructor: rT.xy gives vec2, rT.x gives float, and an
// unmasked rT gives vec4. ADD, SUB, MUL and MAD narrow their sources one by one, whereas functions
// such as max take them as written and have their result narrowed.
TEST(GFXARBProgramTranslatorTest, EveryInstructionBecomesItsAssignmentWithTheDestinationsConstructor)
{
    // _SAT expands differently by opcode. ADD, MUL, MAD and RSQ are capped at 1.0 with min, DP3 is
    // floored at 0.0 with max, and SGE and SLT stay unchanged because their results are already 0
    // or 1. LRP reverses its last two operands: it computes a * b + (1 - a) * c, which is mix(c,
    // b, a). SGE swaps its operands too, since step(rB, rA) is 1 when rA >= rB.
    const Case cases[] = {
        {"MOV rT.xy, rA;", "rT.xy = vec2(rA);\n"},
        {"MOV_SAT rT.xy, rA;", "rT.xy = vec2(clamp(rA, 0.0, 1.0));\n"},
        {"ARL a0.x, rTmp1.y;", "a0 = int(rTmp1.y);\n"},
        {"ADD rT.xy, rA, rB;", "rT.xy = vec2(vec2(rA) + vec2(rB));\n"},
        {"ADD_SAT rT.xy, rA, rB;", "rT.xy = vec2(min(vec2(rA) + vec2(rB), 1.0));\n"},
        {"SUB rT.xy, rA, rB;", "rT.xy = vec2(rA) - vec2(rB);\n"},
        {"SUB_SAT rT.xy, rA, rB;", "rT.xy = clamp(vec2(rA) - vec2(rB), 0.0, 1.0);\n"},
        {"MUL rT.xy, rA, rB;", "rT.xy = vec2(vec2(rA) * vec2(rB));\n"},
        {"MUL_SAT rT.xy, rA, rB;", "rT.xy = vec2(min(vec2(rA) * vec2(rB), 1.0));\n"},
        {"MAD rT.xy, rA, rB, rC;", "rT.xy = vec2(vec2(rA) * vec2(rB) + vec2(rC));\n"},
        {"MAD_SAT rT.xy, rA, rB, rC;", "rT.xy = vec2(min(vec2(rA) * vec2(rB) + vec2(rC), 1.0));\n"},
        {"DP3 rT.xy, rA, rB;", "rT.xy = vec2(dot(vec3(rA), vec3(rB)));\n"},
        {"DP3_SAT rT.xy, rA, rB;", "rT.xy = vec2(max(dot(vec3(rA), vec3(rB)), 0.0));\n"},
        {"DP4 rT.xy, rA, rB;", "rT.xy = vec2(dot(rA, rB));\n"},
        {"DP4_SAT rT.xy, rA, rB;", "rT.xy = vec2(clamp(dot(rA, rB), 0.0, 1.0));\n"},
        {"ABS rT.xy, rA;", "rT.xy = vec2(abs(rA));\n"},
        {"ABS_SAT rT.xy, rA;", "rT.xy = vec2(clamp(abs(rA), 0.0, 1.0));\n"},
        {"MAX rT.xy, rA, rB;", "rT.xy = vec2(max(rA, rB));\n"},
        {"MAX_SAT rT.xy, rA, rB;", "rT.xy = vec2(clamp(max(rA, rB), 0.0, 1.0));\n"},
        {"MIN rT.xy, rA, rB;", "rT.xy = vec2(min(rA, rB));\n"},
        {"MIN_SAT rT.xy, rA, rB;", "rT.xy = vec2(clamp(min(rA, rB), 0.0, 1.0));\n"},
        {"FRC rT.xy, rA;", "rT.xy = vec2(fract(rA));\n"},
        {"FRC_SAT rT.xy, rA;", "rT.xy = vec2(clamp(fract(rA), 0.0, 1.0));\n"},
        {"POW rT.xy, rA, rB;", "rT.xy = vec2(pow(rA, rB));\n"},
        {"POW_SAT rT.xy, rA, rB;", "rT.xy = vec2(clamp(pow(rA, rB), 0.0, 1.0));\n"},
        {"RSQ rT.xy, rA;", "rT.xy = vec2(inversesqrt(rA));\n"},
        {"RSQ_SAT rT.xy, rA;", "rT.xy = vec2(min(inversesqrt(rA), 1.0));\n"},
        {"RCP rT.xy, rA;", "rT.xy = vec2(1.0 / rA);\n"},
        {"RCP_SAT rT.xy, rA;", "rT.xy = vec2(clamp(1.0 / rA, 0.0, 1.0));\n"},
        {"EX2 rT.xy, rA;", "rT.xy = vec2(exp2(rA));\n"},
        {"EX2_SAT rT.xy, rA;", "rT.xy = vec2(clamp(exp2(rA), 0.0, 1.0));\n"},
        {"XPD rT.xy, rA, rB;", "rT.xy = vec2(vec4(cross(vec3(rA), vec3(rB)), 0.0));\n"},
        {"XPD_SAT rT.xy, rA, rB;", "rT.xy = vec2(clamp(vec4(cross(vec3(rA), vec3(rB)), 0.0), 0.0, 1.0));\n"},
        {"LRP rT.xy, rA, rB, rC;", "rT.xy = mix(vec2(rC), vec2(rB), rA);\n"},
        {"LRP_SAT rT.xy, rA, rB, rC;", "rT.xy = clamp(mix(vec2(rC), vec2(rB), rA), 0.0, 1.0);\n"},
        {"SGE rT.xy, rA, rB;", "rT.xy = vec2(step(rB, rA));\n"},
        {"SGE_SAT rT.xy, rA, rB;", "rT.xy = vec2(step(rB, rA));\n"},
        {"SLT rT.xy, rA, rB;", "rT.xy = vec2((rA<rB)?1.0:0.0);\n"},
        {"SLT_SAT rT.xy, rA, rB;", "rT.xy = vec2((rA<rB)?1.0:0.0);\n"},
        {"TEX rT.xy, rA, texture[0], 2D;", "rT.xy = vec2(texture2D(uFPTexture0, rA.xy));\n"},
        {"TEX_SAT rT.xy, rA, texture[0], 2D;", "rT.xy = vec2(clamp(texture2D(uFPTexture0, rA.xy), 0.0, 1.0));\n"},
        {"TEX rOut0, rBaseUV, texture[0], 2D;", "rOut0 = texture2D(uFPTexture0, rBaseUV.xy);\n"},
        {"TEX_SAT rOut0, rA, texture[2], 2D;", "rOut0 = clamp(texture2D(uFPTexture2, rA.xy), 0.0, 1.0);\n"},
        {"TXP rT, rA, texture[1], 2D;", "rT = texture2DProj(uFPTexture1, rA);\n"},
        {"TXP_SAT rT.x, rA, texture[1], RECT;", "rT.x = float(texture2DRectProj(uFPTexture1, rA));\n"},
        {"NRM rT.xyz, rA.xyz;", "rT.xyz = normalize(rA.xyz);\n"},
        {"KIL rA.w;", "if(rA.w<0.0) discard;\n"},
        {"DSC rOut0.w, uFPAlphaParams.x;", "if(rOut0.w<=uFPAlphaParams.x) discard;\n"},
        // Lines outside the dialect make nothing.
        {"SIN rT, rA;", ""},
        {"mov rT, rA;", ""},
        {"M34 rT, rA, rB;", ""},
        {"ARL_SAT a0.x, rA;", ""},
        {"NRM_SAT rT, rA;", ""},
        {"KIL_SAT rA.w;", ""},
        {"MOVE rT, rA;", ""},
        {"OPTION ARB_precision_hint_fastest;\nEND", ""},
        // Several statements on one physical line; blanks and empty statements in front are skipped.
        {"  ;;MOV rA, rB; MOV rC.x, rD.y;", "rA = vec4(rB);\nrC.x = float(rD.y);\n"},
        // A blank before the comma loses the next operand.
        {"MOV rA ,rB;", "rA = vec4();\n"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(Body(std::string(kFragmentHeader) + test.pText), test.pExpected) << test.pText;
}

// An operand in a form the translator does not know is passed through as written instead of being
// rejected, as with result.color.q, fragment.texcoord[8] and a mask of five letters.
TEST(GFXARBProgramTranslatorTest, FixedOperandsTakeTheirGLSLNamesAndOthersStayAsWritten)
{
    // A single component of uFPConstant1 is folded to its literal, sign included: x, y, z and w
    // are 2.0, 0.5, 0.01 and 1.0, so -uFPConstant1.z turns into -0.01. The four-letter .wwww stays
    // an access to the constant. Width comes from the mask's length: .q is one letter and gives
    // float, while five letters fall back to vec4.
    const Case cases[] = {
        {"MOV result.color, rOut0;", "gl_FragColor = vec4(rOut0);\n"},
        {"MOV result.color.rgb, rOut0;", "gl_FragColor.rgb = vec3(rOut0);\n"},
        {"MOV result.color.a, rOut0.w;", "gl_FragColor.a = float(rOut0.w);\n"},
        {"MOV result.color[0], rOut0;", "gl_FragData[0] = vec4(rOut0);\n"},
        {"MOV result.color[1], rEyeSpaceNormal;", "gl_FragData[1] = vec4(rEyeSpaceNormal);\n"},
        {"MOV result.color[1].a, rA.x;", "gl_FragData[1].a = float(rA.x);\n"},
        // Any colour mask: the special programs write single channels.
        {"MOV result.color.xyz, rOut0;", "gl_FragColor.xyz = vec3(rOut0);\n"},
        {"MOV result.color.w, rOut0.x;", "gl_FragColor.w = float(rOut0.x);\n"},
        {"MOV result.color[0].xy, rOut0;", "gl_FragData[0].xy = vec2(rOut0);\n"},
        {"MOV result.color.xyzwx, rOut0;", "result.color.xyzwx = vec4(rOut0);\n"},
        {"MOV result.color.q, rOut0;", "result.color.q = float(rOut0);\n"},
        {"MOV result.position, rTmp1;", "gl_Position = vec4(rTmp1);\n"},
        {"MOV result.position.y, rTmp1.x;", "gl_Position.y = float(rTmp1.x);\n"},
        {"MUL rOut0.xyz, rOut0, uFPConstant1.x;", "rOut0.xyz = vec3(vec3(rOut0) * vec3(2.0));\n"},
        {"MAD rT, uFPConstant1.y, -uFPConstant1.z, -uFPConstant1.w;", "rT = vec4(vec4(0.5) * vec4(-0.01) + vec4(-1.0));\n"},
        {"MOV rT, uFPConstant1.wwww;", "rT = vec4(uFPConstant1.wwww);\n"},
        {"MUL rT.x, vFogCoord.x, rA.w;", "rT.x = float(float(vFogCoord) * float(rA.w));\n"},
        {"MOV rT, fragment.texcoord[2].z;", "rT = vec4(vTexCoord2.z);\n"},
        {"MOV rT, fragment.texcoord[2].xy;", "rT = vec4(fragment.texcoord[2].xy);\n"},
        {"MOV rT, fragment.texcoord[8];", "rT = vec4(fragment.texcoord[8]);\n"},
        {"MOV rT, fragment.color;", "rT = vec4(fragment.color);\n"},
        {"MOV rT, -uFPCustom4;", "rT = vec4(-uFPCustom4);\n"},
        {"NRM rNormalizedEyePos.xyz, vEyePos.xyz;", "rNormalizedEyePos.xyz = normalize(vEyePos.xyz);\n"},
        // The destination's name gives the width when it has no write mask.
        {"MOV rEyeSpaceNormal, vNormal;", "rEyeSpaceNormal = vec3(vNormal);\n"},
        {"MOV rNormalMapHD, rA;", "rNormalMapHD = vec4(rA);\n"},
        {"MOV rLightMap, rA;", "rLightMap = vec3(rA);\n"},
        {"MOV vFogCoord, rA.x;", "vFogCoord = float(rA.x);\n"},
        {"MOV rT.xyzwx, rA;", "rT.xyzwx = vec4(rA);\n"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(Body(std::string(kFragmentHeader) + test.pText), test.pExpected) << test.pText;
    // The skinning rows and the address register of a vertex program.
    EXPECT_EQ(Body("!!ARBvp1.0\nADDRESS  a0;\nARL a0.x, rTmp1.y;\nDP4 rObjPos.x, uVPSkinMatrices[a0.x+0], aPosition;\n"
                   "DP3 rTmp3.y, uVPSkinMatrices[a0.x+1], aNormal;\nDP3 rTmp3.z, uVPSkinMatrices[a0.x+2], aNormal;"),
              "int a0;\na0 = int(rTmp1.y);\nrObjPos.x = float(dot(uVPSkinMatrices[a0], aPosition));\n"
              "rTmp3.y = float(dot(vec3(uVPSkinMatrices[a0+1]), vec3(aNormal)));\nrTmp3.z = float(dot(vec3(uVPSkinMatrices[a0+2]), vec3(aNormal)));\n");
}

// In a vertex key a texture stage owns three bits, counted from bit 9: two for the generation mode
// and one for the matrix. Stage 3 therefore has its mode at bits 18 and 19 and its matrix at bit
// 20. A fragment key uses bits 20 and 31 for its projective maps, so the same number can mean
// different widths for the two kinds of program.
TEST(GFXARBProgramTranslatorTest, CoordinateWidthsFollowTheKeysProjectiveBits)
{
    // Vertex keys: eye-linear generation on any stage widens the varyings, a texture matrix the attributes.
    const std::string move = "!!ARBvp1.0\nMOV vTexCoord0, aTexCoord0;\nMOV vTexCoord0.xy, aTexCoord0;\n";
    EXPECT_EQ(Body(move, 0), "vTexCoord0 = vec2(aTexCoord0);\nvTexCoord0.xy = vec2(aTexCoord0);\n");
    // Mode 3 on stage 3 widens vTexCoord0 as well, so the effect is not limited to the stage that
    // asks for it. The masked move stays vec2 because an explicit mask wins over the name.
    EXPECT_EQ(Body(move, 3u << 18), "vTexCoord0 = vec4(aTexCoord0);\nvTexCoord0.xy = vec2(aTexCoord0);\n");
    // Mode 2 does not widen. Testing just the upper of the two mode bits would wrongly match it.
    EXPECT_EQ(Body(move, 2u << 9), "vTexCoord0 = vec2(aTexCoord0);\nvTexCoord0.xy = vec2(aTexCoord0);\n");
    const std::string attribute = "!!ARBvp1.0\nATTRIB aTexCoord0 = vertex.texcoord[0];\nOUTPUT vTexCoord1 = result.texcoord[1];\n";
    EXPECT_EQ(Translate(attribute, 0), "attribute mediump vec2 aTexCoord0;\nvarying highp vec2 vTexCoord1;\nvoid main()\n{\n}\n");
    // Bit 14 is the matrix bit of stage 1 (11 + 3 * 1). It turns aTexCoord0 into a vec4 and leaves
    // the varying alone.
    EXPECT_EQ(Translate(attribute, 1u << 14), "attribute mediump vec4 aTexCoord0;\nvarying highp vec2 vTexCoord1;\nvoid main()\n{\n}\n");
    // Mode 3 of stage 0 does the reverse: the varying grows and the attribute does not.
    EXPECT_EQ(Translate(attribute, 3u << 9), "attribute mediump vec2 aTexCoord0;\nvarying highp vec4 vTexCoord1;\nvoid main()\n{\n}\n");
    // Fragment keys: either projective map widens the coordinates and the base coordinates.
    const std::string fragment = "!!ARBfp1.0\nTEMP rBaseUV;\nMOV rBaseUV, fragment.texcoord[1];\n";
    for (const uint32 low : {0u, 1u << 20, 1u << 31})
    {
        const char* width = low ? "vec4" : "vec2";
        // Three places have to change together: the varying, the rBaseUV temporary and the
        // constructor of the move. GLSL has no implicit conversion between vec2 and vec4, so a
        // width left behind would not compile.
        EXPECT_EQ(Translate(fragment, low), std::string("precision mediump float;\nvarying highp ") + width + " vTexCoord1;\nvoid main()\n{\nmediump " + width +
                                                " rBaseUV;\nrBaseUV = " + width + "(vTexCoord1);\n}\n")
            << low;
    }
    // A set whose z or w the text names, or that a projective lookup reads, is four-wide on its own.
    EXPECT_EQ(Translate("!!ARBfp1.0\nTXP rA, fragment.texcoord[2], texture[0], 2D;\nMOV rA.x, fragment.texcoord[3].w;\nMOV rA.y, fragment.texcoord[4].y;"),
              "precision mediump float;\nuniform lowp sampler2D uFPTexture0;\nvarying highp vec4 vTexCoord2;\nvarying highp vec4 vTexCoord3;\n"
              "varying highp vec2 vTexCoord4;\nvoid main()\n{\nrA = texture2DProj(uFPTexture0, vTexCoord2);\nrA.x = float(vTexCoord3.w);\n"
              "rA.y = float(vTexCoord4.y);\n}\n");
    // The .zw write makes the whole set four-wide, so the later unmasked move uses vec4 too.
    // vTexCoord2 keeps two components, which shows that widening by the text works per set, unlike
    // widening by the key.
    EXPECT_EQ(Translate("!!ARBvp1.0\nOUTPUT vTexCoord1 = result.texcoord[1];\nOUTPUT vTexCoord2 = result.texcoord[2];\nMOV vTexCoord1.zw, rA;\n"
                        "MOV vTexCoord1, rA;\nMOV vTexCoord2, rA;"),
              "varying highp vec4 vTexCoord1;\nvarying highp vec2 vTexCoord2;\nvoid main()\n{\nvTexCoord1.zw = vec2(rA);\nvTexCoord1 = vec4(rA);\n"
              "vTexCoord2 = vec2(rA);\n}\n");
    // The key's verdict can be asked for without translating. Bit 20 is a projective map in a
    // fragment key but the matrix of stage 3 in a vertex key, and a matrix widens attributes, not
    // varyings.
    EXPECT_TRUE(Translator::HasWideTexCoords(1u << 20, true));
    EXPECT_FALSE(Translator::HasWideTexCoords(1u << 20, false));
    EXPECT_TRUE(Translator::HasWideTexCoords(3u << 15, false));
}

// Type and precision follow from the declared name and the kind of program. The binding to the
// right of the equals sign does not appear in the output, apart from the values of a constant in
// braces.
TEST(GFXARBProgramTranslatorTest, DeclarationsTakeTheirQualifiersFromTheirNames)
{
    // The palette is declared with 54 rows whether the text names 120 registers (2..121) or 6
    // (2..7). At three rows a bone that is room for 18 bones.
    const Case vertex[] = {
        {"ATTRIB aPosition = vertex.position;", "attribute highp vec4 aPosition;\n"},
        {"ATTRIB aWeight = vertex.attrib[1];", "attribute highp vec4 aWeight;\n"},
        {"ATTRIB aColor = vertex.color;", "attribute lowp vec4 aColor;\n"},
        {"ATTRIB aNormal = vertex.normal;", "attribute mediump vec4 aNormal;\n"},
        {"ATTRIB aLmpCoord = vertex.texcoord[0];", "attribute mediump vec4 aLmpCoord;\n"},
        {"ATTRIB aTexCoord1 = vertex.texcoord[1];", "attribute mediump vec2 aTexCoord1;\n"},
        {"OUTPUT vFogCoord = result.fogcoord;", "varying float vFogCoord;\n"},
        {"OUTPUT vColor = result.color;", "varying lowp vec4 vColor;\n"},
        {"OUTPUT vTexCoord3 = result.texcoord[3];", "varying highp vec2 vTexCoord3;\n"},
        {"OUTPUT vNormal = result.texcoord[4];", "varying vec4 vNormal;\n"},
        {"PARAM uVPModelViewRow0 = state.matrix.modelview.row[0];", "uniform highp vec4 uVPModelViewRow0;\n"},
        {"PARAM uVPModelMatrixRow1 = program.local[0];", "uniform highp vec4 uVPModelMatrixRow1;\n"},
        {"PARAM uVPTexMod2Row1 = state.matrix.texture[2].row[1];", "uniform highp vec4 uVPTexMod2Row1;\n"},
        {"PARAM uVPEmissive = state.material.emission;", "uniform mediump vec4 uVPEmissive;\n"},
        {"PARAM uVPSkinMatrices[] = { program.local[2..121] };", "uniform highp vec4 uVPSkinMatrices[54];\n"},
        {"PARAM uVPSkinMatrices[] = { program.local[2..7] };", "uniform highp vec4 uVPSkinMatrices[54];\n"},
        {"PARAM uVPConstant0 = { 3.0, 2.0, 1.0, 0.0 };", "const vec4 uVPConstant0 = vec4( 3.0, 2.0, 1.0, 0.0 );\n"},
        // Samplers belong to fragment programs only.
        {"TEX rA, rB, texture[0], 2D;", ""},
    };
    for (const Case& test : vertex)
    {
        const std::string glsl = Translate(std::string("!!ARBvp1.0\n") + test.pText);
        // Cutting at main() leaves the declarations alone for comparison, so the TEX case tests
        // that no sampler is declared, not what its statement becomes.
        EXPECT_EQ(glsl.substr(0, glsl.find("void main()")), test.pExpected) << test.pText;
    }
    // Light colours change precision with their index: 5 is still lowp and 6 is mediump. vNormal
    // and vFogCoord carry mediump here but no qualifier in a vertex program. Coordinate sets are
    // declared in the order the text first names them, 6 before 1 in the last case.
    const Case fragment[] = {
        {"ATTRIB vColor = fragment.color;", "varying lowp vec4 vColor;\n"},
        {"ATTRIB vFogCoord = fragment.fogcoord;", "varying mediump float vFogCoord;\n"},
        {"ATTRIB vNormal    = fragment.texcoord[4];", "varying mediump vec4 vNormal;\n"},
        {"ATTRIB vEyePos = fragment.texcoord[7];", "varying mediump vec4 vEyePos;\n"},
        {"PARAM uFPConstant1 = { 2.0, 0.5, 0.01, 1.0 };", "const vec4 uFPConstant1 = vec4( 2.0, 0.5, 0.01, 1.0 );\n"},
        {"PARAM uFPAlphaParams = program.local[0];", "uniform lowp vec4 uFPAlphaParams;\n"},
        {"PARAM uFPLight5Color = program.local[20];", "uniform lowp vec4 uFPLight5Color;\n"},
        {"PARAM uFPLight6Color = program.local[23];", "uniform mediump vec4 uFPLight6Color;\n"},
        {"PARAM uFPFogParams = program.local[2];", "uniform mediump vec4 uFPFogParams;\n"},
        // One sampler per unit, rectangle when the target says so.
        {"TEX rA, rB, texture[2], 2D;\nTXP rC, rB, texture[2], 2D;", "uniform lowp sampler2D uFPTexture2;\n"},
        {"TEX rA, rB, texture[5], RECT;", "uniform lowp sampler2DRect uFPTexture5;\n"},
        // Varyings of coordinate sets that instructions name; ADD lines are passed over.
        {"MAD rA, rB, rC, fragment.texcoord[3];\nMUL rA, fragment.texcoord[3], rB;", "varying highp vec2 vTexCoord3;\n"},
        {"ADD rA, fragment.texcoord[2], rB;", ""},
        {"MOV rA, fragment.texcoord[6];\nTEX rA, fragment.texcoord[1], texture[0], 2D;",
         "uniform lowp sampler2D uFPTexture0;\nvarying highp vec2 vTexCoord6;\nvarying highp vec2 vTexCoord1;\n"},
    };
    for (const Case& test : fragment)
    {
        const std::string glsl = Translate(std::string(kFragmentHeader) + test.pText);
        // GLSL ES has no default float precision in fragment shaders, so the precision line has to
        // stand before the first declaration.
        EXPECT_EQ(glsl.substr(0, glsl.find("void main()")), std::string("precision mediump float;\n") + test.pExpected) << test.pText;
    }
    // Temporaries become locals of main(), so these are read through Body. rNormalMapHD next to
    // rNormalMap checks that a longer name is not taken for the shorter one it starts with: the
    // first is vec4, the second vec3.
    const Case temporaries[] = {
        {"TEMP rBaseUV;", "mediump vec2 rBaseUV;\n"},
        {"TEMP rEyeSpaceNormal;", "mediump vec3 rEyeSpaceNormal;\n"},
        {"TEMP rNormalizedEyePos;", "mediump vec3 rNormalizedEyePos;\n"},
        {"TEMP rNormalMapHD;", "mediump vec4 rNormalMapHD;\n"},
        {"TEMP rNormalMap;", "mediump vec3 rNormalMap;\n"},
        {"TEMP rTangent;", "mediump vec3 rTangent;\n"},
        {"TEMP   rHalf;", "mediump vec3 rHalf;\n"},
        {"TEMP rFresnelTerm;", "mediump vec4 rFresnelTerm;\n"},
        {"TEMP rObjPos;", "highp vec4 rObjPos;\n"},
        {"TEMP rTmp0;", "vec4 rTmp0;\n"},
        {"ADDRESS  a0;", "int a0;\n"},
        // One name per declaration: a list is one malformed name.
        {"TEMP rA, rB;", "vec4 rA,;\n"},
    };
    for (const Case& test : temporaries)
        EXPECT_EQ(Body(std::string(kFragmentHeader) + test.pText), test.pExpected) << test.pText;
}

TEST(GFXARBProgramTranslatorTest, WholeProgramsTranslateToTheirExactText)
{
    EXPECT_EQ(Translate("!!ARBfp1.0\nOPTION ARB_precision_hint_fastest;\nTEMP rOut0;\nTEX rOut0, fragment.texcoord[1], texture[3], RECT;\n"
                        "MOV result.color, rOut0;\nEND\n"),
              "precision mediump float;\nuniform lowp sampler2DRect uFPTexture3;\nvarying highp vec2 vTexCoord1;\nvoid main()\n{\nvec4 rOut0;\n"
              "rOut0 = texture2DRect(uFPTexture3, vTexCoord1.xy);\ngl_FragColor = vec4(rOut0);\n}\n");
    // The row parameter is folded into one mat4 uniform, so uVPModelViewProjRow0 becomes
    // uVPModelViewProj[0]. In GLSL that index picks a column, so whoever sets the uniform must
    // store the program's rows as columns.
    EXPECT_EQ(Translate("!!ARBvp1.0\nATTRIB aPosition = vertex.position;\nPARAM uVPModelViewProjRow0 = state.matrix.mvp.row[0];\n"
                        "OUTPUT vColor = result.color;\nTEMP rTmp1;\nDP4 rTmp1.x, uVPModelViewProjRow0, aPosition;\nMOV result.position, rTmp1;\n"
                        "MOV vColor, rTmp1;\nEND"),
              "attribute highp vec4 aPosition;\nuniform highp mat4 uVPModelViewProj;\nvarying lowp vec4 vColor;\nvoid main()\n{\nvec4 rTmp1;\n"
              "rTmp1.x = float(dot(uVPModelViewProj[0], aPosition));\ngl_Position = vec4(rTmp1);\nvColor = vec4(rTmp1);\n}\n");
    // Nothing recognised: the precision line of a fragment program and an empty main.
    EXPECT_EQ(Translate("!!ARBfp1.0\nEND"), "precision mediump float;\nvoid main()\n{\n}\n");
    // Without a header there is no precision line, but the result is still a complete main() and
    // not an empty string.
    EXPECT_EQ(Translate(""), "void main()\n{\n}\n");
    EXPECT_EQ(Translate("garbage with no statement"), "void main()\n{\n}\n");
    // Each translation starts over.
    const char* first = Translator::TranslateARBProgramToGLSL(0, 0, "!!ARBfp1.0\nMOV rA, rB;");
    // The earlier pointer is held across this second call. It then reads the second result, so a
    // returned pointer is good only until the next translation and has to be copied to be kept.
    EXPECT_EQ(std::string(Translator::TranslateARBProgramToGLSL(0, 0, "")), "void main()\n{\n}\n");
    EXPECT_EQ(std::string(first), "void main()\n{\n}\n");
}

TEST(GFXARBProgramTranslatorTest, OverlongLinesAndOperandsAreCutNotOverrun)
{
    // 300 characters exceed both the operand limit and the line limit. The comma lies beyond the
    // cut, so the source operand is lost and comes out as an empty vec4().
    const std::string longName(300, 'r');
    const std::string body = Body(std::string(kFragmentHeader) + "MOV " + longName + ", rB;");
    // The operand keeps 31 characters and the rest of the line is cut at 255.
    EXPECT_EQ(body, "rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr = vec4();\n");
    std::string many(kFragmentHeader);
    // A line has 48 characters, so 4000 of them make 192000, and the GLSL for a line is longer
    // still. The complete translation would be far above the 65536 tested below.
    for (int line = 0; line < 4000; ++line)
        many += "MAD rOut0.xyz, rTmp0, uFPEffectParams.x, rOut0;\n";
    const std::string glsl = Translate(many);
    EXPECT_LT(glsl.size(), 65536u);
    // The first 25 characters are the precision line, so the start of the output survives the cut.
    // Nothing is asserted about how the text ends.
    EXPECT_EQ(glsl.substr(0, 25), "precision mediump float;\n");
}
}
}
