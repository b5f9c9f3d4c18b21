/*
 * Builds GLSL ES vertex shader sources at compile time and hands one out by numeric id. The macros
 * expand to string literals that the compiler joins: some give attributes, uniforms and varyings,
 * others give statements, so a program places its declarations ahead of "void main()" and the
 * statements that use them inside it. The finished strings sit in a table whose index is the id,
 * and the lookup function at the end reads that table. The uniform names spelled in the strings
 * have to match those that GFXProgramUniforms looks up; a name changed on one side alone gets no
 * location, and its value never reaches the shader.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXProgramSources.h"

// The special vertex programs. Every one places aPosition (or what it makes of it) by the four
// model-view-projection rows; the pieces they share are spelled once below.
#define QUORIN_CLIP_ROWS(precision) "attribute highp vec4 aPosition;\nuniform " precision "mat4 uVPModelViewProj;\n"
// Column i of the matrix holds row i of the product, so each dot gives one clip component; a plain
// matrix-times-vector would apply the transpose instead. `p` is a string naming a vec4 and is
// spelled four times, so it is best kept a plain variable.
#define QUORIN_CLIP(p)                                                                                                                     \
    "gl_Position = vec4(dot(uVPModelViewProj[0], " p "), dot(uVPModelViewProj[1], " p "), dot(uVPModelViewProj[2], " p "), "                \
    "dot(uVPModelViewProj[3], " p "));\n"
// Unlike the clip matrix, these rows are separate uniforms with a slot each, which lets program 6
// declare row 2 by itself. The rows are highp and the varying mediump, so the sum runs in full
// precision and just the result is narrowed.
#define QUORIN_EYE_ROWS                                                                                                                    \
    "uniform highp vec4 uVPModelViewRow0;\nuniform highp vec4 uVPModelViewRow1;\nuniform highp vec4 uVPModelViewRow2;\n"                  \
    "uniform highp vec4 uVPModelViewRow3;\nvarying mediump vec4 vEyePos;\n"
#define QUORIN_EYE(p) "vEyePos = vec4(dot(uVPModelViewRow0, " p "), dot(uVPModelViewRow1, " p "), dot(uVPModelViewRow2, " p "), dot(uVPModelViewRow3, " p "));\n"
#define QUORIN_NORMAL_ROWS                                                                                                                 \
    "attribute vec4 aNormal;\nuniform highp vec4 uVPModelViewITRow0;\nuniform highp vec4 uVPModelViewITRow1;\n"                            \
    "uniform highp vec4 uVPModelViewITRow2;\nvarying mediump vec4 vNormal;\n"
// `n` must be a vec3 expression, as it is dotted with the xyz of the rows: static receivers pass
// "aNormal.xyz", skinned ones their summed "n". Nothing is normalised here, so any scale in the
// rows or the bone weights carries over into the length of vNormal.
#define QUORIN_NORMAL(n)                                                                                                                   \
    "vNormal = vec4(dot(uVPModelViewITRow0.xyz, " n "), dot(uVPModelViewITRow1.xyz, " n "), dot(uVPModelViewITRow2.xyz, " n "), 0.0);\n"
// `#k` turns the argument into text as it stands, so k must be a literal digit: 1 gives
// uVPTexGen1Row0 to uVPTexGen1Row3 and vTexCoord1. An expression or a macro name would end up
// unexpanded inside the GLSL identifier.
#define QUORIN_TEXGEN_ROWS(k)                                                                                                              \
    "uniform highp vec4 uVPTexGen" #k "Row0;\nuniform highp vec4 uVPTexGen" #k "Row1;\nuniform highp vec4 uVPTexGen" #k "Row2;\n"           \
    "uniform highp vec4 uVPTexGen" #k "Row3;\nvarying highp vec4 vTexCoord" #k ";\n"
// Row 3 fills w and no division by it takes place at this stage, so the fragment stage receives
// the full four-component coordinate.
#define QUORIN_TEXGEN(k, p)                                                                                                                \
    "vTexCoord" #k " = vec4(dot(uVPTexGen" #k "Row0, " p "), dot(uVPTexGen" #k "Row1, " p "), dot(uVPTexGen" #k "Row2, " p "), "           \
    "dot(uVPTexGen" #k "Row3, " p "));\n"
// Each rung contains the one before, so QUORIN_TEXGENS_3 declares sets 0, 1 and 2. Declarations
// and statements form two ladders because one goes outside main and the other inside; both must be
// used with the same number, or main writes a varying that was not declared.
#define QUORIN_TEXGENS_1 QUORIN_TEXGEN_ROWS(0)
#define QUORIN_TEXGENS_2 QUORIN_TEXGENS_1 QUORIN_TEXGEN_ROWS(1)
#define QUORIN_TEXGENS_3 QUORIN_TEXGENS_2 QUORIN_TEXGEN_ROWS(2)
#define QUORIN_TEXGENS_4 QUORIN_TEXGENS_3 QUORIN_TEXGEN_ROWS(3)
#define QUORIN_TEXGEN_1(p) QUORIN_TEXGEN(0, p)
#define QUORIN_TEXGEN_2(p) QUORIN_TEXGEN_1(p) QUORIN_TEXGEN(1, p)
#define QUORIN_TEXGEN_3(p) QUORIN_TEXGEN_2(p) QUORIN_TEXGEN(2, p)
#define QUORIN_TEXGEN_4(p) QUORIN_TEXGEN_3(p) QUORIN_TEXGEN(3, p)
// What a register means depends on the program that reads it. uVPCustom0.xy is an offset in
// QUORIN_SCALED; in QUORIN_BLUR x, y and z are tap distances and w is the shift across the tap
// direction, so the taps stay on one axis only while w is zero; in program 0 x shifts the phase
// and y sets the size of the sway.
#define QUORIN_CUSTOM(k) "uniform mediump vec4 uVPCustom" #k ";\n"
// The offset register is named first and the scale register second: ("vTexCoord1", 2, 3) scales by
// uVPCustom3 and then adds uVPCustom2. With a scale of 0.5 and an offset of 0.25, the coordinate
// 1.0 becomes 0.75.
#define QUORIN_SCALED(v, c0, c1) v " = aTexCoord0 * uVPCustom" #c1 ".xy + uVPCustom" #c0 ".xy;\n"

// A shadow receiver: eye position, `sets` texture generations, and the normal when asked.
#define QUORIN_RECEIVER(sets, normal)                                                                                                      \
    QUORIN_CLIP_ROWS("") QUORIN_EYE_ROWS QUORIN_TEXGENS_##sets normal##_DECL "void main()\n{\n" QUORIN_CLIP("aPosition")                  \
        QUORIN_EYE("aPosition") QUORIN_TEXGEN_##sets("aPosition") normal##_BODY("aNormal.xyz") "}\n"
#define QUORIN_PLAIN_DECL
// The plain variant expands to nothing, so one receiver macro serves both cases. The receivers
// paste _DECL and _BODY onto the name they are given, so a new variant needs both macros, and for
// skinning a set of QUORIN_BONES_ macros as well.
#define QUORIN_PLAIN_BODY(n)
#define QUORIN_LIT_DECL QUORIN_NORMAL_ROWS
#define QUORIN_LIT_BODY(n) QUORIN_NORMAL(n)

// Skinned receivers: each bone's three rows, weighted by its weight (the single one too).
#define QUORIN_SKIN_DECL                                                                                                                   \
    "attribute mediump vec4 aWeight;\nattribute mediump vec4 aMatrix;\nuniform highp vec4 uVPSkinMatrices[54];\n"
// Three rows per bone turn the bone number into a start index: bone 5 reads rows 15, 16 and 17.
// The array has 54 rows, so the highest bone that fits is 17, with rows 51 to 53. The dot takes
// the whole aPosition so that the w of each row adds the translation.
#define QUORIN_BONE(i)                                                                                                                     \
    "j = 3 * int(aMatrix[" #i "]);\n"                                                                                                      \
    "p.xyz += vec3(dot(uVPSkinMatrices[j], aPosition), dot(uVPSkinMatrices[j + 1], aPosition), dot(uVPSkinMatrices[j + 2], aPosition)) * "  \
    "aWeight[" #i "];\n"
// Uses the j that QUORIN_BONE has just set, so it must follow that macro with the same i, or the
// normal would be turned by another bone. Taking xyz alone keeps the translation out of the
// normal.
#define QUORIN_BONE_NORMAL(i)                                                                                                              \
    "n += vec3(dot(uVPSkinMatrices[j].xyz, aNormal.xyz), dot(uVPSkinMatrices[j + 1].xyz, aNormal.xyz), "                                  \
    "dot(uVPSkinMatrices[j + 2].xyz, aNormal.xyz)) * aWeight[" #i "];\n"
// A program sums just the bones it is built for: the two-bone one ignores aWeight[2] and
// aWeight[3], and the remaining weights are not rescaled to make up for them.
#define QUORIN_BONES_PLAIN_1 QUORIN_BONE(0)
#define QUORIN_BONES_PLAIN_2 QUORIN_BONES_PLAIN_1 QUORIN_BONE(1)
#define QUORIN_BONES_PLAIN_3 QUORIN_BONES_PLAIN_2 QUORIN_BONE(2)
#define QUORIN_BONES_PLAIN_4 QUORIN_BONES_PLAIN_3 QUORIN_BONE(3)
// Position and normal steps alternate bone by bone because they share j, which the next
// QUORIN_BONE overwrites.
#define QUORIN_BONES_LIT_1 QUORIN_BONE(0) QUORIN_BONE_NORMAL(0)
#define QUORIN_BONES_LIT_2 QUORIN_BONES_LIT_1 QUORIN_BONE(1) QUORIN_BONE_NORMAL(1)
#define QUORIN_BONES_LIT_3 QUORIN_BONES_LIT_2 QUORIN_BONE(2) QUORIN_BONE_NORMAL(2)
#define QUORIN_BONES_LIT_4 QUORIN_BONES_LIT_3 QUORIN_BONE(3) QUORIN_BONE_NORMAL(3)
// p.xyz and n start at zero because the bones add to them, while p.w is taken from aPosition and
// is not weighted. The weights therefore have to sum to one: a single bone with weight 0.5 would
// halve p.xyz and leave w as it was. The bones run first, since clip position, eye position and
// texture generation all read the finished p.
#define QUORIN_SKINNED_RECEIVER(bones, normal)                                                                                             \
    QUORIN_CLIP_ROWS("") QUORIN_EYE_ROWS QUORIN_TEXGENS_1 QUORIN_SKIN_DECL normal##_DECL                                                    \
        "void main()\n{\nhighp vec4 p = vec4(0.0, 0.0, 0.0, aPosition.w);\nmediump vec3 n = vec3(0.0);\nint j;\n"                          \
        QUORIN_BONES_##normal##_##bones QUORIN_CLIP("p") QUORIN_EYE("p") QUORIN_TEXGEN_1("p") normal##_BODY("n") "}\n"
// QUORIN_SKINNED_RECEIVER pastes its argument unexpanded, prefix included, so QUORIN_PLAIN and 1
// form QUORIN_BONES_QUORIN_PLAIN_1. These aliases lead from the pasted names to the real ladders.
#define QUORIN_BONES_QUORIN_PLAIN_1 QUORIN_BONES_PLAIN_1
#define QUORIN_BONES_QUORIN_PLAIN_2 QUORIN_BONES_PLAIN_2
#define QUORIN_BONES_QUORIN_PLAIN_3 QUORIN_BONES_PLAIN_3
#define QUORIN_BONES_QUORIN_PLAIN_4 QUORIN_BONES_PLAIN_4
#define QUORIN_BONES_QUORIN_LIT_1 QUORIN_BONES_LIT_1
#define QUORIN_BONES_QUORIN_LIT_2 QUORIN_BONES_LIT_2
#define QUORIN_BONES_QUORIN_LIT_3 QUORIN_BONES_LIT_3
#define QUORIN_BONES_QUORIN_LIT_4 QUORIN_BONES_LIT_4

// Seven blur taps around the centre, `s` the swizzle that lays the offsets along u or v.
#define QUORIN_BLUR(a, b, c)                                                                                                               \
    QUORIN_CLIP_ROWS("highp ") "attribute mediump vec2 aTexCoord0;\n" QUORIN_CUSTOM(0) QUORIN_CUSTOM(1)                                    \
    "varying mediump vec2 vTexCoord0;\nvarying mediump vec2 vTexCoord1;\nvarying mediump vec2 vTexCoord2;\nvarying mediump vec2 vTexCoord3;\n" \
    "varying mediump vec2 vTexCoord4;\nvarying mediump vec2 vTexCoord5;\nvarying mediump vec2 vTexCoord6;\n"                               \
    "void main()\n{\n" QUORIN_CLIP("aPosition") "mediump vec2 uv = aTexCoord0 * uVPCustom1.xy;\n"                                          \
    "vTexCoord0 = uv - uVPCustom0." c ";\nvTexCoord1 = uv - uVPCustom0." b ";\nvTexCoord2 = uv - uVPCustom0." a ";\nvTexCoord3 = uv;\n"     \
    "vTexCoord4 = uv + uVPCustom0." a ";\nvTexCoord5 = uv + uVPCustom0." b ";\nvTexCoord6 = uv + uVPCustom0." c ";\n}\n"

#define QUORIN_SCALED_PROGRAM(precision)                                                                                                   \
    QUORIN_CLIP_ROWS(precision) "attribute mediump vec2 aTexCoord0;\n" QUORIN_CUSTOM(0) QUORIN_CUSTOM(1)                                   \
    "varying mediump vec2 vTexCoord0;\nvoid main()\n{\n" QUORIN_CLIP("aPosition") QUORIN_SCALED("vTexCoord0", 0, 1) "}\n"
// Stops short of "void main()" so that program 61 can declare a fifth varying before main opens.
#define QUORIN_OFFSETS_DECL                                                                                                                \
    QUORIN_CLIP_ROWS("highp ") "attribute mediump vec2 aTexCoord0;\n" QUORIN_CUSTOM(0) QUORIN_CUSTOM(1) QUORIN_CUSTOM(2) QUORIN_CUSTOM(3)  \
    "varying mediump vec2 vTexCoord0;\nvarying mediump vec2 vTexCoord1;\nvarying mediump vec2 vTexCoord2;\nvarying mediump vec2 vTexCoord3;\n"
// Each coordinate is shifted by a register of its own and is not scaled. The body leaves main
// open, which lets program 61 append the unshifted coordinate before the closing brace.
#define QUORIN_OFFSETS_BODY                                                                                                                \
    QUORIN_CLIP("aPosition") "vTexCoord0 = aTexCoord0 + uVPCustom0.xy;\nvTexCoord1 = aTexCoord0 + uVPCustom1.xy;\n"                         \
    "vTexCoord2 = aTexCoord0 + uVPCustom2.xy;\nvTexCoord3 = aTexCoord0 + uVPCustom3.xy;\n"

namespace Quorin::EngineCore
{
namespace
{
// Valid ids are 0 to 62. An entry's position in the list below is its id, so adding or dropping
// one without adjusting the nullptr runs moves the later programs to wrong ids. In entry 0 the
// wrap works like this: a position plus phase of 4.0 gives fract(4.0 * 0.159154 + 0.5), about
// 0.1366, and 0.1366 * 6.283184 - 3.141592 is about -2.283, which is 4.0 less one period. The
// series are thus fed values within half a period of zero.
constexpr uint32 kSpecialVertexIds = 63;

// Indexed by id; null where the id has no hand-written source.
const char* const kSpecialVertexSources[kSpecialVertexIds] = {
    // 0: sway. The phase wraps every component into one period, the two series give sine and cosine.
    QUORIN_CLIP_ROWS("highp ") "attribute lowp vec4 aColor;\nattribute mediump vec2 aTexCoord0;\n" QUORIN_CUSTOM(0) QUORIN_CUSTOM(1) QUORIN_CUSTOM(2)
    "varying lowp vec4 vColor;\nvarying mediump vec2 vTexCoord0;\nvarying mediump float vFogCoord;\n"
    "void main()\n{\nconst highp vec4 k = vec4(3.141592, 0.5, 6.283184, 0.159154);\n"
    "highp vec4 x = fract((aPosition + uVPCustom0.x) * k.w + k.y) * k.z - k.x;\nhighp vec4 x2 = x * x;\n"
    "highp vec4 s = x + uVPCustom1.y * x * x2 + uVPCustom1.z * x * x2 * x2 + uVPCustom1.w * x * x2 * x2 * x2;\n"
    "highp vec4 c = uVPCustom1.x + uVPCustom2.x * x2 + uVPCustom2.y * x2 * x2 + uVPCustom2.z * x2 * x2 * x2 + uVPCustom2.w * x2 * x2 * x2 * x2;\n"
    "highp float u = aTexCoord0.x;\nhighp float w = (c.x * s.z * u + s.x * c.z * (uVPCustom1.x - u)) * aTexCoord0.y;\n"
    "highp vec4 p = vec4(aPosition.xyz + w * uVPCustom0.y, aPosition.w);\n" QUORIN_CLIP("p")
    "vFogCoord = gl_Position.w;\nvColor = aColor;\nvTexCoord0 = aTexCoord0;\n}\n",
    // 1, 2: blur taps along u and along v.
    QUORIN_BLUR("xw", "yw", "zw"), QUORIN_BLUR("wx", "wy", "wz"), nullptr, nullptr,
    // 5: coloured texture.
    QUORIN_CLIP_ROWS("highp ") "attribute lowp vec4 aColor;\nattribute lowp vec2 aTexCoord0;\nvarying lowp vec4 vColor;\nvarying lowp vec2 vTexCoord0;\n"
    "void main()\n{\n" QUORIN_CLIP("aPosition") "vTexCoord0 = aTexCoord0;\nvColor = aColor;\n}\n",
    // 6: soft particle: the clip position and the eye z go to the fragment stage.
    QUORIN_CLIP_ROWS("highp ") "uniform highp vec4 uVPModelViewRow2;\nattribute lowp vec4 aColor;\nattribute mediump vec2 aTexCoord0;\n"
    "varying lowp vec4 vColor;\nvarying mediump vec2 vTexCoord0;\nvarying highp vec4 vTexCoord1;\nvarying highp float vTexCoord2;\n"
    "void main()\n{\n" QUORIN_CLIP("aPosition") "vTexCoord0 = aTexCoord0;\nvTexCoord1 = gl_Position;\nvTexCoord2 = dot(uVPModelViewRow2, aPosition);\n"
    "vColor = aColor;\n}\n",
    // 7: scaled coordinates with the material colour. The coordinates are highp: the 2D layer samples
    // glyph pages and atlases hundreds of texels wide, where half-float coordinates are off by an
    // eighth of a texel and more.
    QUORIN_CLIP_ROWS("highp ") "attribute highp vec2 aTexCoord0;\n" QUORIN_CUSTOM(0) QUORIN_CUSTOM(1) "uniform lowp vec4 uVPEmissive;\n"
    "varying lowp vec4 vColor;\nvarying highp vec2 vTexCoord0;\nvoid main()\n{\n" QUORIN_CLIP("aPosition") QUORIN_SCALED("vTexCoord0", 0, 1)
    "vColor = uVPEmissive;\n}\n",
    // 8: two scaled coordinate sets with the material colour.
    QUORIN_CLIP_ROWS("highp ") "attribute mediump vec2 aTexCoord0;\n" QUORIN_CUSTOM(0) QUORIN_CUSTOM(1) QUORIN_CUSTOM(2) QUORIN_CUSTOM(3)
    "uniform lowp vec4 uVPEmissive;\nvarying lowp vec4 vColor;\nvarying mediump vec2 vTexCoord0;\nvarying mediump vec2 vTexCoord1;\n"
    "void main()\n{\n" QUORIN_CLIP("aPosition") QUORIN_SCALED("vTexCoord0", 0, 1) QUORIN_SCALED("vTexCoord1", 2, 3) "vColor = uVPEmissive;\n}\n",
    // 9: position only.
    QUORIN_CLIP_ROWS("highp ") "void main()\n{\n" QUORIN_CLIP("aPosition") "}\n",
    // 10 to 17: shadow receivers with one to four texture generations, without and with the normal.
    QUORIN_RECEIVER(1, QUORIN_PLAIN), QUORIN_RECEIVER(1, QUORIN_LIT), QUORIN_RECEIVER(2, QUORIN_PLAIN), QUORIN_RECEIVER(2, QUORIN_LIT),
    QUORIN_RECEIVER(3, QUORIN_PLAIN), QUORIN_RECEIVER(3, QUORIN_LIT), QUORIN_RECEIVER(4, QUORIN_PLAIN), QUORIN_RECEIVER(4, QUORIN_LIT),
    // 18 to 25: skinned receivers, one to four bones, without and with the normal.
    QUORIN_SKINNED_RECEIVER(1, QUORIN_PLAIN), QUORIN_SKINNED_RECEIVER(2, QUORIN_PLAIN), QUORIN_SKINNED_RECEIVER(3, QUORIN_PLAIN),
    QUORIN_SKINNED_RECEIVER(4, QUORIN_PLAIN), QUORIN_SKINNED_RECEIVER(1, QUORIN_LIT), QUORIN_SKINNED_RECEIVER(2, QUORIN_LIT),
    QUORIN_SKINNED_RECEIVER(3, QUORIN_LIT), QUORIN_SKINNED_RECEIVER(4, QUORIN_LIT),
    // 26 to 51: none.
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    // 52: vertex colour.
    QUORIN_CLIP_ROWS("highp ") "attribute lowp vec4 aColor;\nvarying lowp vec4 vColor;\nvoid main()\n{\n" QUORIN_CLIP("aPosition") "vColor = aColor;\n}\n",
    // 53: scaled coordinates, rows at the vertex default precision.
    QUORIN_SCALED_PROGRAM(""), nullptr, nullptr, nullptr, nullptr,
    // 58: the same with highp rows.
    QUORIN_SCALED_PROGRAM("highp "),
    // 59: material colour.
    QUORIN_CLIP_ROWS("highp ") "uniform lowp vec4 uVPEmissive;\nvarying lowp vec4 vColor;\nvoid main()\n{\n" QUORIN_CLIP("aPosition")
    "vColor = uVPEmissive;\n}\n",
    // 60, 61: four offset coordinates, and the centre.
    QUORIN_OFFSETS_DECL "void main()\n{\n" QUORIN_OFFSETS_BODY "}\n",
    QUORIN_OFFSETS_DECL "varying mediump vec2 vTexCoord4;\nvoid main()\n{\n" QUORIN_OFFSETS_BODY "vTexCoord4 = aTexCoord0;\n}\n",
    // 62: three scaled coordinate sets with the material colour.
    QUORIN_CLIP_ROWS("highp ") "attribute mediump vec2 aTexCoord0;\n" QUORIN_CUSTOM(0) QUORIN_CUSTOM(1) QUORIN_CUSTOM(2) QUORIN_CUSTOM(3)
    QUORIN_CUSTOM(4) QUORIN_CUSTOM(5) "uniform lowp vec4 uVPEmissive;\nvarying lowp vec4 vColor;\nvarying mediump vec2 vTexCoord0;\n"
    "varying mediump vec2 vTexCoord1;\nvarying mediump vec2 vTexCoord2;\nvoid main()\n{\n" QUORIN_CLIP("aPosition")
    QUORIN_SCALED("vTexCoord0", 0, 1) QUORIN_SCALED("vTexCoord1", 2, 3) QUORIN_SCALED("vTexCoord2", 4, 5) "vColor = uVPEmissive;\n}\n"};
}

// The id is carried by keyLow alone, and a nonzero keyHigh matches no entry. The result points to
// a string literal, so it stays valid for the whole run and must not be freed.
const char* GFXProgramSources::GetSpecialVertexProgramSource(uint32 keyLow, uint32 keyHigh)
{
    // The range test comes before the index: 63 never touches the table, while 3 is in range and
    // reads a null entry.
    const char* source = keyHigh == 0 && keyLow < kSpecialVertexIds ? kSpecialVertexSources[keyLow] : nullptr;
    // Unused ids and keys out of range end up the same here, and the caller gets a non-null
    // pointer either way.
    return source ? source : "";
}
}
