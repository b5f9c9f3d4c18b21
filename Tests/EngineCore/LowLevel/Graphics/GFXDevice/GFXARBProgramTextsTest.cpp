#include "EngineCore/LowLevel/Graphics/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXARBProgramTexts.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXARBProgramTranslator.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Texts = GFXARBProgramTexts;

GFXDeviceCaps MakeCaps(uint32 units, uint32 vertexUniforms)
{
    GFXDeviceCaps caps;
    caps.iMaxTextureUnits = units;
    caps.iMaxVertexUniforms = vertexUniforms;
    return caps;
}

std::string Vertex(uint32 low, uint32 high = 0, uint32 units = 8, uint32 vertexUniforms = 256)
{
    uint16 bones = 0;
    return Texts::BuildGenericVertexProgramText(low, high, MakeCaps(units, vertexUniforms), bones);
}
std::string Fragment(uint32 low, uint32 high = 0) { return Texts::BuildGenericFragmentProgramText(low, high); }

// The declaration lines of a text (those that begin with one of `words`), in order.
std::vector<std::string> Declarations(const std::string& text, std::initializer_list<const char*> words)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        for (const char* word : words)
            if (line.rfind(word, 0) == 0)
                lines.push_back(line);
    return lines;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(GFXARBProgramTextsTest, TheVertexTextOfKeyZeroDeclaresTheBareTransformAndFourCoordinateSets)
{
    const std::string text = Vertex(0);
    EXPECT_EQ(text.rfind("!!ARBvp1.0\n", 0), 0u);
    EXPECT_EQ(text.substr(text.size() - 4), "END\n");
    EXPECT_EQ(Declarations(text, {"ATTRIB ", "PARAM ", "OUTPUT "}),
              (std::vector<std::string>{"ATTRIB aPosition = vertex.position;", "ATTRIB aNormal = vertex.normal;", "ATTRIB aTexCoord0 = vertex.texcoord[0];",
                                        "PARAM uVPModelViewProjRow0 = state.matrix.mvp.row[0];", "PARAM uVPModelViewProjRow1 = state.matrix.mvp.row[1];",
                                        "PARAM uVPModelViewProjRow2 = state.matrix.mvp.row[2];", "PARAM uVPModelViewProjRow3 = state.matrix.mvp.row[3];",
                                        "PARAM uVPConstant0 = { 3.0, 2.0, 1.0, 0.0 };", "PARAM uVPEmissive = state.material.emission;",
                                        "OUTPUT vColor = result.color;", "OUTPUT vTexCoord0 = result.texcoord[0];", "OUTPUT vTexCoord1 = result.texcoord[1];",
                                        "OUTPUT vTexCoord2 = result.texcoord[2];", "OUTPUT vTexCoord3 = result.texcoord[3];"}));
    EXPECT_TRUE(Has(text, "MOV vColor, uVPEmissive;\nMOV vColor.w, uVPConstant0.z;\n"));
    for (int set = 0; set < 4; ++set)
        EXPECT_TRUE(Has(text, "MOV vTexCoord" + std::to_string(set) + ".xy, aTexCoord0;\n")) << set;
    // Two texture units: two sets.
    EXPECT_EQ(Declarations(Vertex(0, 0, 2), {"OUTPUT vTexCoord"}).size(), 2u);
}

TEST(GFXARBProgramTextsTest, TheSkinningPaletteTakesTheVertexUniformsLeftOver)
{
    uint16 bones = 0;
    const std::string one = Texts::BuildGenericVertexProgramText(1, 0, MakeCaps(8, 128), bones);
    EXPECT_TRUE(Has(one, "PARAM uVPSkinMatrices[] = { program.local[2..121] };\n"));
    EXPECT_EQ(bones, 40);
    // One bone is taken whole; more are weighted, the later ones through rTmp3.
    EXPECT_FALSE(Has(one, "aWeight.x"));
    const std::string two = Vertex(2);
    EXPECT_TRUE(Has(two, "MUL rObjPos.xyz, rObjPos, aWeight.x;\nARL a0.x, rTmp1.y;\n"));
    EXPECT_TRUE(Has(two, "MAD rObjPos.xyz, rTmp3, aWeight.y, rObjPos;\n"));
    // The palette is capped at 64 bones; without skinning the out value is what is left.
    Texts::BuildGenericVertexProgramText(1, 0, MakeCaps(8, 1024), bones);
    EXPECT_EQ(bones, 64);
    Texts::BuildGenericVertexProgramText(0, 0, MakeCaps(8, 128), bones);
    EXPECT_EQ(bones, 122);
    Texts::BuildGenericVertexProgramText(1, 0, MakeCaps(8, 8), bones);
    EXPECT_EQ(bones, 0);
    // A key that claims more than four bones a vertex is read as four.
    const std::string seven = Vertex(7);
    EXPECT_TRUE(Has(seven, "ARL a0.x, rTmp1.w;\n"));
    EXPECT_EQ(seven, Vertex(4));
}

TEST(GFXARBProgramTextsTest, VertexOutputsFollowTheirFlags)
{
    // Depth output with the eye position: the clip position goes out.
    const std::string depth = Vertex(1u << 31 | 1u << 28);
    EXPECT_TRUE(Has(depth, "MOV vEyePos, rTmp1;\n"));
    EXPECT_FALSE(Has(depth, "MOV vEyePos, rEyePos;\n"));
    EXPECT_TRUE(Has(Vertex(1u << 28), "MOV vEyePos, rEyePos;\n"));
    // Per-pixel lighting with a directional light: no light terms, the eye-space normal goes out.
    const std::string perPixel = Vertex(1u << 8 | 1u << 3);
    EXPECT_FALSE(Has(perPixel, "uVPLight"));
    EXPECT_TRUE(Has(perPixel, "NRM rTmp3.xyz, rTmp3.xyz;\n"));
    EXPECT_TRUE(Has(perPixel, "MOV vNormal, rTmp3;\n"));
    EXPECT_TRUE(Has(perPixel, "MOV rTmp1, uVPEmissive;\nMOV rTmp1.w, uVPConstant0.z;\nMOV vColor, rTmp1;\n"));
    // Tangents alone: normal and tangent by the model-view rows, not normalised here.
    const std::string tangent = Vertex(1u << 21);
    EXPECT_TRUE(Has(tangent, "DP3 vNormal.x, uVPModelViewRow0, rTmp4;\n"));
    EXPECT_TRUE(Has(tangent, "DP3 vTangent.z, uVPModelViewRow2, rTmp5;\nMOV vTangent.w, aTangent.w;\n"));
    EXPECT_FALSE(Has(tangent, "NRM"));
    EXPECT_TRUE(Has(tangent, "PARAM uVPModelViewRow3"));
    // A point light: sharp when counted so, smooth otherwise.
    EXPECT_TRUE(Has(Vertex(1u << 5, 1u << 2), "SUB rTmp2.z, uVPConstant0.z, rTmp2.x;\nMAX rTmp2.z, rTmp2.z, uVPConstant0.w;\nMUL rTmp2.z, rTmp2.z, rTmp2.z;\n"));
    EXPECT_TRUE(Has(Vertex(1u << 5), "MAD rTmp2.z, -rTmp2.x, rTmp2.x, uVPConstant0.z;\n"));
    // Both fogs by their minimum.
    EXPECT_TRUE(Has(Vertex(0x43000000), "MAX rTmp2.x, rTmp2.x, uVPConstant0.w;\nMIN vFogCoord.x, rTmp2.y, rTmp2.x;\n"));
    // Generation modes: sphere map, object planes, eye planes with the stage's matrix.
    EXPECT_TRUE(Has(Vertex(1u << 9), "MOV rTmp4.zw, uVPConstant0.wz;\nMOV vTexCoord0, rTmp4;\n"));
    EXPECT_TRUE(Has(Vertex(2u << 12), "PARAM uVPTexGen1Row1 = state.texgen[1].object.t;\n"));
    const std::string eyePlanes = Vertex((3u << 9 | 1u << 11) << 3);
    EXPECT_TRUE(Has(eyePlanes, "PARAM uVPTexGen1Row3 = state.texgen[1].eye.q;\n"));
    EXPECT_TRUE(Has(eyePlanes, "DP4 vTexCoord1.x, rTmp4, uVPTexMod1Row0;\n"));
    // The second coordinate set and the lightmap set.
    const std::string sets = Vertex(1u << 26 | 1u << 22);
    EXPECT_TRUE(Has(sets, "ATTRIB aTexCoord0 = vertex.texcoord[1];\nATTRIB aLmpCoord = vertex.texcoord[0];\nATTRIB aTexCoord1 = vertex.texcoord[2];\n"));
    EXPECT_TRUE(Has(sets, "MOV vTexCoord0.xy, aLmpCoord;\nMOV vTexCoord1.xy, aTexCoord0;\nMOV vTexCoord2.xy, aTexCoord1;\n"));
}

TEST(GFXARBProgramTextsTest, FragmentTextsCombineTheirMapsAsTheKeySays)
{
    const std::string zero = Fragment(0);
    EXPECT_TRUE(Has(zero, "MOV rOut0, uFPConstant1.w;\nMUL rOut0.w, rOut0.w, uFPAlphaParams.w;\nMUL rOut0.xyz, rOut0, uFPConstant1.x;\nMOV result.color, rOut0;\nEND\n"));
    const std::string textured = Fragment(0x101);
    EXPECT_TRUE(Has(textured, "TEX rOut0, fragment.texcoord[0], texture[0], 2D;\nMUL rOut0.xyz, rOut0, vColor;\n"));
    // A light map added: on unit 0, the base map on unit 1 through the base coordinates.
    const std::string lightmap = Fragment(0x200101);
    EXPECT_TRUE(Has(lightmap, "TEX rLightMap, fragment.texcoord[0], texture[0], 2D;\nMOV rBaseUV, fragment.texcoord[1];\nTEX rOut0, rBaseUV, texture[1], 2D;\n"));
    EXPECT_TRUE(Has(lightmap, "ADD_SAT rTmp0.xyz, vColor, rLightMap;\nMUL rOut0.xyz, rOut0, rTmp0;\n"));
    // The offset mode: each projective bit changes only its own lookup.
    const std::string map0Projective = Fragment(0x100105);
    EXPECT_TRUE(Has(map0Projective, "TEX rOut0, fragment.texcoord[0], texture[0], 2D;\n"));
    EXPECT_TRUE(Has(map0Projective, "TXP rOut0, rBaseUV, texture[1], 2D;\n"));
    const std::string map1Projective = Fragment(0x80000105);
    EXPECT_TRUE(Has(map1Projective, "TXP rOut0, fragment.texcoord[0], texture[0], 2D;\n"));
    EXPECT_TRUE(Has(map1Projective, "TEX rOut0, rBaseUV, texture[1], 2D;\n"));
    // Modes 2 and 3 with the mask and the intensity.
    EXPECT_TRUE(Has(Fragment(0x10800102), "LRP rTmp0.xyz, rOut0.w, rTmp0, uFPConstant1.wwww;\nLRP rTmp0.xyz, uFPEffectParams.x, rTmp0, uFPConstant1.wwww;\n"
                                          "MUL rOut0.xyz, rOut0, rTmp0;\n"));
    EXPECT_TRUE(Has(Fragment(0x103), "LRP rOut0.xyz, vColor.w, rOut0, rTmp0;\n"));
    // Alpha test, fog, overlay.
    EXPECT_TRUE(Has(Fragment(0x40000101), "DSC rOut0.w, uFPAlphaParams.x;\n"));
    EXPECT_TRUE(Has(Fragment(0x301), "MUL_SAT rOut0.xyz, rOut0, uFPConstant1.x;\nMUL rTmp0.x, vFogCoord.x, uFPFogParams.w;\nEX2 rTmp0.x, -rTmp0.x;\n"
                                     "LRP rOut0.xyz, rTmp0.x, rOut0, uFPFogParams;\n"));
    EXPECT_TRUE(Has(Fragment(0x109), "MUL_SAT rOut0.xyz, rOut0, uFPConstant1.x;\nLRP rOut0.xyz, rOut0.w, rOut0, rOverlayMap;\n"));
}

TEST(GFXARBProgramTextsTest, FragmentOutputsWriteColourNormalOrPackedDepth)
{
    const std::string normal = Fragment(0x2800 | 0x101);
    EXPECT_TRUE(Has(normal, "OPTION ARB_draw_buffers;\n"));
    EXPECT_TRUE(Has(normal, "MAD rEyeSpaceNormal, rEyeSpaceNormal, uFPConstant1.y, uFPConstant1.y;\nMOV result.color, rEyeSpaceNormal.xyzz;\n"));
    EXPECT_FALSE(Has(normal, "result.color["));
    EXPECT_TRUE(Has(Fragment(0x800 | 0x101), "MOV result.color[0], rOut0;\n"));
    EXPECT_FALSE(Has(Fragment(0x1800 | 0x101), "result.color"));
    const std::string depth = Fragment(0x1000 | 0x101);
    EXPECT_TRUE(Has(depth, "PARAM uFPConstant2 = { 1.0, 255.0, 65025.0, 16581375.0 };\n"));
    EXPECT_TRUE(Has(depth, "FRC rOut0, rOut0;\nMAD rOut0, -rOut0.yzww, uFPConstant3, rOut0;\nMOV result.color, rOut0;\n"));
    // The translated normal output is a four-component colour.
    EXPECT_TRUE(Has(GFXARBProgramTranslator::TranslateARBProgramToGLSL(0x2901, 0, normal.c_str()), "gl_FragColor = vec4(rEyeSpaceNormal.xyzz);\n"));
}

TEST(GFXARBProgramTextsTest, PixelLightsTakeTheirRegistersInOrder)
{
    const std::string one = Fragment(0x101, 1);
    EXPECT_TRUE(Has(one, "PARAM uFPLight0Dir = program.local[5];\n"));
    EXPECT_TRUE(Has(one, "PARAM uFPLight0Color = program.local[7];\n"));
    EXPECT_TRUE(Has(one, "MOV rTmp2.xyz, vColor;\n"));
    EXPECT_TRUE(Has(one, "MIN rTmp2.xyz, rTmp2, uFPConstant1.w;\nMUL_SAT rOut0.xyz, rOut0, rTmp2;\n"));
    const std::string three = Fragment(0x101, 1 | 1u << 3 | 1u << 7);
    EXPECT_TRUE(Has(three, "PARAM uFPLight1Pos = program.local[8];\nPARAM uFPLight1Color = program.local[9];\n"));
    EXPECT_TRUE(Has(three, "PARAM uFPLight2Pos = program.local[10];\nPARAM uFPLight2Color = program.local[11];\n"));
    // With specular: the half vectors after each direction.
    EXPECT_TRUE(Has(Fragment(0x20101, 2), "PARAM uFPLight1Dir = program.local[8];\nPARAM uFPLight1Half = program.local[9];\nPARAM uFPLight1Color = program.local[10];\n"));
    // The sharp falloff floors at the base light level.
    EXPECT_TRUE(Has(Fragment(0x101, 1u << 3 | 1u << 11), "MAD rTmp0.x, -rTmp0.x, uFPLight0Pos.w, uFPConstant1.w;\nMAX rTmp0.x, rTmp0.x, uFPAlphaParams.z;\n"));
    EXPECT_TRUE(Has(Fragment(0x101, 1u << 3), "MUL_SAT rTmp0.x, rTmp0.x, uFPLight0Pos.w;\nMAD rTmp0.x, -rTmp0.x, rTmp0.x, uFPConstant1.w;\n"));
    // Cel shading steps both factors.
    const std::string cel = Fragment(0x30101, 1);
    EXPECT_TRUE(Has(cel, "SGE rTmp0.y, rTmp0.y, uFPConstant1.z;\nSGE rTmp0.z, rTmp0.z, uFPConstant1.z;\n"));
}

TEST(GFXARBProgramTextsTest, NormalMapsAreReadOnTheNextFreeUnit)
{
    EXPECT_TRUE(Has(Fragment(0x8101, 1), "TEX rNormalMap, fragment.texcoord[1], texture[1], 2D;\n"));
    EXPECT_TRUE(Has(Fragment(0x48101, 1), "TEX rNormalMap, fragment.texcoord[0], texture[1], 2D;\n"));
    // Two channels: x from alpha, y from green, z rebuilt.
    EXPECT_TRUE(Has(Fragment(0x408101, 1), "MAD rNormalMapHD, rNormalMapHD.wyzx, uFPConstant1.x, -uFPConstant1.w;\n"));
    // Only unshaded lights: the map is not read, the interpolated normal goes through the frame.
    const std::string unshaded = Fragment(0x8101, 1u << 7);
    EXPECT_FALSE(Has(unshaded, "rNormalMap"));
    EXPECT_TRUE(Has(unshaded, "MOV rEyeSpaceNormal, vNormal;\nMUL rTmp0.xyz, rTangent, rEyeSpaceNormal.x;\n"));
    // The specular map comes after the normal map.
    EXPECT_TRUE(Has(Fragment(0x2C101, 1), "TEX rSpecularMap, fragment.texcoord[2], texture[2], 2D;\n"));
}

TEST(GFXARBProgramTextsTest, SpecialTextsExistOnlyForTheirIds)
{
    for (const uint32 id : {3u, 4u, 54u, 55u, 63u})
        EXPECT_NE(Texts::BuildSpecialVertexProgramText(id, 0)[0], 0) << id;
    for (const uint32 id : {0u, 10u, 52u, 64u})
        EXPECT_STREQ(Texts::BuildSpecialVertexProgramText(id, 0), "") << id;
    EXPECT_STREQ(Texts::BuildSpecialVertexProgramText(3, 1), "");
    const GFXDeviceCaps caps;
    for (const uint32 id : {4u, 5u, 9u, 14u, 22u, 23u, 25u, 33u, 34u, 39u, 56u, 57u, 58u, 59u, 76u, 102u})
        EXPECT_NE(Texts::BuildSpecialFragmentProgramText(id, 0, caps)[0], 0) << id;
    for (const uint32 id : {0u, 40u, 103u, 104u, 0x10039u, 0x30008u})
        EXPECT_STREQ(Texts::BuildSpecialFragmentProgramText(id, 0, caps), "") << id;
    EXPECT_STREQ(Texts::BuildSpecialFragmentProgramText(57, 1, caps), "");
    // The alpha replicated into every channel.
    EXPECT_TRUE(Has(GFXARBProgramTranslator::TranslateARBProgramToGLSL(57, 0, Texts::BuildSpecialFragmentProgramText(57, 0, caps)),
                    "rT = texture2D(uFPTexture0, vTexCoord0.xy);\ngl_FragColor = vec4(rT.w);\n"));
    // The water with the scene depth: eight coordinate outputs, fog and colour.
    const std::string water = GFXARBProgramTranslator::TranslateARBProgramToGLSL(4, 0, Texts::BuildSpecialVertexProgramText(4, 0));
    EXPECT_EQ(Declarations(water, {"varying "}),
              (std::vector<std::string>{"varying vec4 vReflectionUVs;", "varying vec4 vNormal;", "varying vec4 vPos;", "varying vec4 vRefractionUVs;",
                                        "varying vec4 vNormalMapUVs;", "varying vec4 vFoamMapUVs;", "varying vec4 vDepthMapUVs;", "varying vec4 vDepth;",
                                        "varying float vFogCoord;", "varying lowp vec4 vColor;"}));
}

// The grading programs look their tables up in 3D textures: none without them; with them the image's
// colour, moved into the cubes' texel centres, reads one table or two mixed by C1.z, alpha C0.z.
TEST(GFXARBProgramTextsTest, ColorGradingTextsNeedThreeDimensionalTextures)
{
    GFXDeviceCaps caps;
    EXPECT_EQ(Texts::BuildSpecialFragmentProgramText(77, 0, caps), nullptr);
    EXPECT_EQ(Texts::BuildSpecialFragmentProgramText(78, 0, caps), nullptr);
    EXPECT_EQ(Texts::Build(1, 1, 77, 0, caps), nullptr);
    caps.bTexture3D = true;
    EXPECT_STREQ(Texts::BuildSpecialFragmentProgramText(77, 1, caps), "");
    const std::string one = GFXARBProgramTranslator::TranslateARBProgramToGLSL(77, 0, Texts::BuildSpecialFragmentProgramText(77, 0, caps));
    EXPECT_EQ(one.rfind("#extension GL_OES_texture_3D : require\nprecision mediump float;\n", 0), 0u) << one;
    EXPECT_EQ(Declarations(one, {"uniform "}), (std::vector<std::string>{"uniform mediump vec4 uFPCustom0;", "uniform lowp sampler2D uFPTexture0;",
                                                                         "uniform lowp sampler3D uFPTexture1;"}));
    EXPECT_TRUE(Has(one, "rOut = texture3D(uFPTexture1, rU.xyz);\n")) << one;
    EXPECT_TRUE(Has(one, "rOut.w = float(uFPCustom0.z);\ngl_FragColor = vec4(rOut);\n")) << one;
    const std::string two = GFXARBProgramTranslator::TranslateARBProgramToGLSL(78, 0, Texts::BuildSpecialFragmentProgramText(78, 0, caps));
    EXPECT_TRUE(Has(two, "uniform lowp sampler3D uFPTexture2;\n")) << two;
    EXPECT_TRUE(Has(two, "rB = texture3D(uFPTexture2, rU.xyz);\n")) << two;
    EXPECT_TRUE(Has(two, "rOut = mix(vec4(rB), vec4(rOut), uFPCustom1.z);\n")) << two;
    // Programs without 3D lookups name no extension.
    EXPECT_FALSE(Has(GFXARBProgramTranslator::TranslateARBProgramToGLSL(57, 0, Texts::BuildSpecialFragmentProgramText(57, 0, caps)), "#extension"));
}
}
}
