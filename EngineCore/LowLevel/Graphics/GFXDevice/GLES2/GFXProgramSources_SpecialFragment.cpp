/*
 * Holds the special fragment programs as string literals put together by the preprocessor, and
 * looks them up by the low word of the key. The macros emit pieces of GLSL or whole programs, and
 * adjacent literals merge into a single text, so nothing is written or copied at run time. The
 * entry list pairs each text with an id, and the first request spreads the list into an array
 * indexed by id. Later requests are a range test and one read, and an id with no entry gives the
 * empty text.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXProgramSources.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXShadowReceiverSources.h"

// The special fragment programs of passes, 2D drawing, particles and water.
#define QUORIN_PRECISION(p) "precision " p " float;\n"
// The # operator turns the argument into text, so QUORIN_T(1) declares uFPTexture1. The sampler is
// lowp, enough for a colour map with 8 bits per channel; the ambient occlusion texts and entry 45
// declare their depth sampler by hand as highp instead.
#define QUORIN_T(k) "uniform lowp sampler2D uFPTexture" #k ";\n"
// No precision is named, so the uniform takes the text's default for float and has to follow the
// precision line. Where that default is lowp, as in entries 6 and 94, GLSL ES guarantees only
// values between -2 and 2.
#define QUORIN_C(k) "uniform vec4 uFPCustom" #k ";\n"
// For a constant that needs another precision than the default of its text: entry 37 runs at
// mediump but keeps C0 and C2 at highp for its depth terms.
#define QUORIN_C_AT(precision, k) "uniform " precision " vec4 uFPCustom" #k ";\n"
// Takes the default precision as well. Entries 6, 60, 94 and 95 default to lowp and therefore
// declare their coordinates by hand at mediump, since lowp guarantees steps of only 1/256, too
// coarse to pick single texels of a wide map.
#define QUORIN_V(k) "varying vec2 vTexCoord" #k ";\n"
// Name and type must match what the paired vertex program declares, or the two do not link.
// Several texts double the product with this colour, so there 0.5 leaves the map unchanged: in
// entry 40, t0 * 0.5 * 2.0 is t0.
#define QUORIN_COLOR "varying lowp vec4 vColor;\n"
// The body is one run of literals whose statements bring their own semicolons. It has to come
// after the declarations, as GLSL needs a name declared before its use.
#define QUORIN_MAIN(body) "void main()\n{\n" body "}\n"
// An expression without a semicolon, so a caller can append .rgb or go on with a product. Both
// names must be declared by the text that uses it.
#define QUORIN_T0 "texture2D(uFPTexture0, vTexCoord0)"
// Reads a local t0, which the body must have declared before. The weights add up to 1, so a grey
// of 0.5 stays 0.5, while pure green becomes 0.587.
#define QUORIN_LUMA "dot(t0.rgb, vec3(0.299, 0.587, 0.114))"
// The bright pass of `c`: channels below C0.x go to 0, C1.w restores saturation.
#define QUORIN_BRIGHT(c)                                                                                                                   \
    "lowp float l = dot(" c ", uFPCustom1.rgb);\nlowp vec3 s = mix(vec3(l), " c ", uFPCustom1.w);\nlowp vec3 b = s * step(uFPCustom0.x, s);\n"
// The mean of map 0 at four coordinate sets, so the vertex program decides where the taps lie. The
// product has no brackets of its own: entries 96 and 97 wrap it before adding .rgb, which would
// otherwise bind to the 0.25 alone.
#define QUORIN_FOUR_TAPS                                                                                                                   \
    "(texture2D(uFPTexture0, vTexCoord0) + texture2D(uFPTexture0, vTexCoord1) + texture2D(uFPTexture0, vTexCoord2) + "                    \
    "texture2D(uFPTexture0, vTexCoord3)) * 0.25"
// The textured 2D programs at mediump: map 0 at vTexCoord0 with the 2D colour.
#define QUORIN_2D(body) QUORIN_PRECISION("mediump") QUORIN_T(0) QUORIN_V(0) QUORIN_COLOR QUORIN_MAIN("lowp vec4 t0 = " QUORIN_T0 ";\n" body)
// The coordinates are lowp here too, so they must stay between -2 and 2 and move in steps that may
// be as coarse as 1/256. Entries 44 and 65 pass the same body and so have equal texts.
#define QUORIN_MODULATE_LOWP(body)                                                                                                         \
    QUORIN_PRECISION("lowp") QUORIN_T(0) "varying lowp vec2 vTexCoord0;\n" QUORIN_COLOR QUORIN_MAIN("lowp vec4 t0 = " QUORIN_T0 ";\n" body)
// The precision line leads because a GLSL ES fragment shader has no default for float, and the
// macros that name no precision rely on it. Declarations are one macro argument, so they are set
// side by side without commas; a comma inside a literal does not split it.
#define QUORIN_PASS(precision, declarations, body) QUORIN_PRECISION(precision) declarations QUORIN_MAIN(body)
// Ambient occlusion with `count` kernel samples. The pixel's eye position is its view ray (unit 0
// holds the packed distance over far); the kernel turns into the frame of its normal (unit 1) and a
// random vector (unit 2). A sample lying behind the stored surface by more than the bias counts less
// the farther it lies, up to the radius; the sum fades out with the distance.
#define QUORIN_AO(count)                                                                                                                   \
    QUORIN_PASS("highp",                                                                                                                   \
                "uniform highp sampler2D uFPTexture0;\n" QUORIN_T(1) QUORIN_T(2) QUORIN_V(0) "varying vec4 vTexCoord1;\n" QUORIN_V(2)      \
                    QUORIN_V(3) QUORIN_C(0) QUORIN_C(1) QUORIN_C(2) QUORIN_C(3) QUORIN_C(4) QUORIN_C(5) QUORIN_C(6) QUORIN_C(7) QUORIN_C(8)      \
                    "uniform vec4 uFPKernel[" #count "];\nfloat depthAt(vec2 uv) { return dot(texture2D(uFPTexture0, uv), uFPCustom7); }\n",  \
                "float z = depthAt(vTexCoord0) * uFPCustom1.x;\nvec3 ray = vTexCoord1.xyz / vTexCoord1.w;\nvec3 p = ray * (z / -ray.z);\n"   \
                "vec3 n = normalize(texture2D(uFPTexture1, vTexCoord3).xyz * uFPCustom2.z - uFPCustom2.x);\n"                              \
                "vec3 r = texture2D(uFPTexture2, vTexCoord2).xyz * uFPCustom2.z - uFPCustom2.x;\n"                                        \
                "vec3 t = normalize(r - n * dot(r, n));\nvec3 b = cross(n, t);\nfloat sum = 0.0;\n"                                         \
                "for (int i = 0; i < " #count "; ++i)\n{\n"                                                                                \
                "vec3 k = uFPKernel[i].xyz;\nvec4 s = vec4(p + (t * k.x + b * k.y + n * k.z) * uFPCustom0.w, 1.0);\n"                      \
                "vec2 uv = vec2(dot(s, uFPCustom3), dot(s, uFPCustom4)) / dot(s, uFPCustom5) * uFPCustom1.z + uFPCustom1.z;\n"             \
                "float d = -s.z - depthAt(uv) * uFPCustom1.x;\n"                                                                          \
                "sum += d > uFPCustom2.y ? 1.0 - clamp(abs(d) * uFPCustom1.y, 0.0, 1.0) : 0.0;\n}\n"                                       \
                "float o = clamp(sum * uFPCustom1.w, 0.0, 1.0) * (1.0 - clamp((z - uFPCustom6.x) * uFPCustom6.y, 0.0, 1.0));\n"           \
                "gl_FragColor = vec4(mix(vec3(1.0), uFPCustom8.rgb, o), 1.0);\n")

namespace Quorin::EngineCore
{
namespace
{
// One more than the largest id the array can take. Entry 103 is in the list, so this cannot be
// less than 104, and an entry with a higher id needs it raised, because the table's constructor
// does not test the id.
constexpr uint32 kSpecialFragmentIds = 104;

// The id is the whole low word of the key, not a set of bit fields as in the generic families. The
// text is a string literal, which lives as long as the process, so the pointer alone is kept.
struct SpecialFragmentEntry
{
    uint32 iId;
    const char* pSource;
};

const SpecialFragmentEntry kSpecialFragmentSources[] = {
    {0, QUORIN_PASS("mediump", QUORIN_T(0) QUORIN_V(0) QUORIN_C(0),
                    "lowp vec4 t0 = " QUORIN_T0 ";\ngl_FragColor = vec4(vec3(dot(t0.rgb, uFPCustom0.rgb)), uFPCustom0.w);\n")},
    {1, QUORIN_PASS("mediump", QUORIN_T(0) QUORIN_V(0) QUORIN_C(0),
                    "lowp vec4 t0 = " QUORIN_T0 ";\ngl_FragColor = vec4(" QUORIN_LUMA " * uFPCustom0.rgb, uFPCustom0.w);\n")},
    {2, QUORIN_PASS("mediump", QUORIN_T(0) QUORIN_V(0) QUORIN_C_AT("lowp", 0) QUORIN_C(1),
                    "lowp vec3 c = " QUORIN_T0 ".rgb;\ngl_FragColor = vec4((c - uFPCustom0.rgb) * uFPCustom1.rgb + c, 1.0);\n")},
    {3, QUORIN_PASS("mediump",
                    QUORIN_T(0) QUORIN_V(0) QUORIN_V(1) QUORIN_V(2) QUORIN_V(3) QUORIN_V(4) QUORIN_V(5) QUORIN_V(6) QUORIN_C(0) QUORIN_C(1),
                    "vec3 c = texture2D(uFPTexture0, vTexCoord0).rgb * uFPCustom0.w + texture2D(uFPTexture0, vTexCoord1).rgb * uFPCustom0.z\n"
                    " + texture2D(uFPTexture0, vTexCoord2).rgb * uFPCustom0.y + texture2D(uFPTexture0, vTexCoord3).rgb * uFPCustom0.x\n"
                    " + texture2D(uFPTexture0, vTexCoord4).rgb * uFPCustom0.y + texture2D(uFPTexture0, vTexCoord5).rgb * uFPCustom0.z\n"
                    " + texture2D(uFPTexture0, vTexCoord6).rgb * uFPCustom0.w;\ngl_FragColor = vec4(c, uFPCustom1.w);\n")},
    {6, QUORIN_PASS("lowp", QUORIN_T(0) "varying mediump vec2 vTexCoord0;\n" QUORIN_C(0), "gl_FragColor = vec4(" QUORIN_T0 ".rgb, uFPCustom0.w);\n")},
    {7, QUORIN_PASS("mediump", QUORIN_T(0) QUORIN_V(0) QUORIN_C(0) QUORIN_C(1),
                    "lowp vec3 c = " QUORIN_T0 ".rgb;\n" QUORIN_BRIGHT("c") "gl_FragColor = vec4(b, uFPCustom0.w);\n")},
    {8, QUORIN_PASS("mediump", QUORIN_T(0) QUORIN_T(1) QUORIN_V(0) QUORIN_C_AT("lowp", 0),
                    "gl_FragColor = vec4(" QUORIN_T0 ".rgb + uFPCustom0.rgb * texture2D(uFPTexture1, vTexCoord0).rgb, uFPCustom0.w);\n")},
    // Velocity blur: the pixel's clip position (depth from unit 1) back to the world with C6..C9 and
    // into the previous frame with C2..C5, as columns; eight taps back along the motion.
    {10, QUORIN_PASS("highp",
                     QUORIN_T(0) QUORIN_T(1) QUORIN_V(0) QUORIN_C(1) QUORIN_C(2) QUORIN_C(3) QUORIN_C(4) QUORIN_C(5) QUORIN_C(6) QUORIN_C(7)
                         QUORIN_C(8) QUORIN_C(9),
                     "vec4 p = vec4(vTexCoord0 * uFPCustom1.w - uFPCustom1.z, texture2D(uFPTexture1, vTexCoord0).r, 1.0);\n"
                     "vec4 w = vec4(dot(p, uFPCustom6), dot(p, uFPCustom7), dot(p, uFPCustom8), dot(p, uFPCustom9));\nw /= w.w;\n"
                     "vec4 q = vec4(dot(w, uFPCustom2), dot(w, uFPCustom3), dot(w, uFPCustom4), dot(w, uFPCustom5));\n"
                     "vec2 s = (p.xy - q.xy / q.w) * uFPCustom1.x;\n"
                     "vec3 c = texture2D(uFPTexture0, vTexCoord0).rgb * 0.285 + texture2D(uFPTexture0, vTexCoord0 - s).rgb * 0.213\n"
                     " + texture2D(uFPTexture0, vTexCoord0 - 2.0 * s).rgb * 0.160 + texture2D(uFPTexture0, vTexCoord0 - 3.0 * s).rgb * 0.120\n"
                     " + texture2D(uFPTexture0, vTexCoord0 - 4.0 * s).rgb * 0.089 + texture2D(uFPTexture0, vTexCoord0 - 5.0 * s).rgb * 0.067\n"
                     " + texture2D(uFPTexture0, vTexCoord0 - 6.0 * s).rgb * 0.044 + texture2D(uFPTexture0, vTexCoord0 - 7.0 * s).rgb * 0.022;\n"
                     "gl_FragColor = vec4(c, 1.0);\n")},
    {11, QUORIN_PASS("mediump", QUORIN_T(0) QUORIN_V(0) QUORIN_C(0) QUORIN_C_AT("mediump", 1),
                     "vec2 uv = vTexCoord0;\nvec2 q = uv * uFPCustom0.xy + uFPCustom0.z;\nvec2 d = vec2(cos(q.x) + sin(q.y), sin(q.x) + cos(q.y));\n"
                     "vec2 f = uFPCustom1.z - min(abs(uv * uFPCustom1.x + uFPCustom1.y), 1.0);\n"
                     "gl_FragColor = texture2D(uFPTexture0, uv + d * f * uFPCustom0.w);\n")},
    {12, QUORIN_PASS("mediump", QUORIN_T(0) QUORIN_T(1) QUORIN_V(0) QUORIN_V(1) QUORIN_C(0) QUORIN_C_AT("mediump", 1),
                     "vec2 o = texture2D(uFPTexture1, vTexCoord1).xy * uFPCustom1.x + uFPCustom1.y;\n"
                     "gl_FragColor = texture2D(uFPTexture0, vTexCoord0 + o * uFPCustom0.z);\n")},
    {35, QUORIN_AO(8)},
    {37, QUORIN_PASS("mediump",
                     QUORIN_T(0) QUORIN_V(0) QUORIN_C_AT("highp", 0) QUORIN_C_AT("mediump", 1) QUORIN_C_AT("highp", 2) QUORIN_C_AT("mediump", 3)
                         QUORIN_C_AT("mediump", 5) "highp float lin(vec2 uv) { return 1.0 / (texture2D(uFPTexture0, uv).r * uFPCustom0.y + uFPCustom0.x); }\n",
                     "highp float dC = lin(vTexCoord0);\n"
                     "highp float dA = 4.0 * dC - lin(vTexCoord0 + uFPCustom3.xy) - lin(vTexCoord0 + uFPCustom5.xy) - lin(vTexCoord0 - uFPCustom3.xy)"
                     " - lin(vTexCoord0 - uFPCustom5.xy);\n"
                     "float a = dA >= dC * uFPCustom2.w ? uFPCustom1.a * (1.0 - clamp((dC - uFPCustom2.x) * uFPCustom2.y, 0.0, 1.0)) : 0.0;\n"
                     "gl_FragColor = vec4(uFPCustom1.rgb, a);\n")},
    {38, QUORIN_PASS("mediump",
                     "uniform lowp sampler2D uFPTexture0;\nuniform lowp sampler2D uFPTexture1;\nuniform lowp sampler2D uFPTexture2;\n"
                     "uniform lowp sampler2D uFPTexture3;\n" QUORIN_C(0) QUORIN_C(1) QUORIN_C(2) QUORIN_C(3)
                     "const vec4 uFPConstant0 = vec4(2.0, 1.0, 1.0, 1.0);\nvarying vec4 vReflectionUVs;\nvarying vec4 vRefractionUVs;\n"
                     "varying vec4 vNormalMapUVs;\nvarying vec4 vFoamMapUVs;\nvarying vec4 vNormal;\nvarying vec4 vPos;\n" QUORIN_COLOR,
                     "vec4 n = texture2D(uFPTexture0, vNormalMapUVs.xy).xzyw * uFPConstant0.x - uFPConstant0.y;\n"
                     "vec3 N = normalize(n.xyz + vNormal.xyz);\nvec3 V = uFPCustom0.xyz - vPos.xyz;\nvec3 e = normalize(V);\n"
                     "float b = min(min(length(V) / uFPCustom2.z, 1.0) + uFPCustom1.w, 1.0);\n"
                     "vec4 R = mix(uFPCustom1, texture2D(uFPTexture2, vReflectionUVs.xy / vReflectionUVs.w + vec2(N.x, N.z) * uFPCustom3.x), b);\n"
                     "vec4 F = texture2D(uFPTexture3, vRefractionUVs.xy / vRefractionUVs.w + vec2(N.x, N.z) * uFPCustom3.y);\n"
                     "float k = min(pow(1.0 - abs(dot(N, e)), uFPCustom2.x) + uFPCustom2.y, 1.0);\nvec4 W = mix(F, R, k);\n"
                     "vec4 Q = texture2D(uFPTexture1, vFoamMapUVs.xy);\ngl_FragColor = mix(W, Q, vColor.a * Q.a);\n")},
    {40, QUORIN_2D("gl_FragColor = vec4(t0.rgb * vColor.rgb * 2.0, t0.a * vColor.a);\n")},
    {41, QUORIN_PASS("lowp", QUORIN_COLOR, "gl_FragColor = vColor;\n")},
    {42, QUORIN_PASS("lowp", QUORIN_COLOR, "gl_FragColor = vColor * vec4(2.0, 2.0, 2.0, 1.0);\n")},
    {43, QUORIN_PASS("lowp", "", "gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);\n")},
    {44, QUORIN_MODULATE_LOWP("gl_FragColor = t0 * vColor;\n")},
    {45, QUORIN_PASS("highp",
                     "uniform lowp sampler2D uFPTexture0;\nuniform highp sampler2D uFPTexture1;\nvarying mediump vec2 vTexCoord0;\n"
                     "varying highp vec4 vTexCoord1;\nvarying highp float vTexCoord2;\n" QUORIN_COLOR QUORIN_C(0) QUORIN_C(4),
                     "float sd = texture2D(uFPTexture1, (vTexCoord1.xy / vTexCoord1.w) * 0.5 + 0.5).r;\n"
                     "float att = clamp(uFPCustom4.x * (1.0 / (sd * uFPCustom0.y + uFPCustom0.x) + vTexCoord2), 0.0, 1.0);\n"
                     "gl_FragColor = vec4(texture2D(uFPTexture0, vTexCoord0).rgb * vColor.rgb, vColor.a * att);\n")},
    {55, QUORIN_2D("float a = t0.a * vColor.a;\ngl_FragColor = vec4(mix(vec3(1.0), t0.rgb * vColor.rgb * 2.0, a), a);\n")},
    {60, QUORIN_PASS("lowp", QUORIN_T(0) "varying mediump vec2 vTexCoord0;\n", "gl_FragColor = " QUORIN_T0 ";\n")},
    {61, QUORIN_PASS("mediump", QUORIN_T(0) QUORIN_V(0) QUORIN_C(0),
                     "vec4 t0 = " QUORIN_T0 ";\ngl_FragColor = vec4(pow(t0.r, uFPCustom0.x), pow(t0.g, uFPCustom0.y), pow(t0.b, uFPCustom0.z), t0.a);\n")},
    {65, QUORIN_MODULATE_LOWP("gl_FragColor = t0 * vColor;\n")},
    {66, QUORIN_PASS("mediump", QUORIN_T(0) QUORIN_V(0) QUORIN_C(0),
                     "lowp vec4 t0 = " QUORIN_T0 ";\ngl_FragColor = vec4(mix(t0.rgb, " QUORIN_LUMA " * uFPCustom0.rgb, uFPCustom0.w), 1.0);\n")},
    {73, QUORIN_AO(16)},
    {74, QUORIN_AO(24)},
    {75, QUORIN_AO(32)},
    {80, QUORIN_PASS("mediump", QUORIN_T(0) QUORIN_T(1) QUORIN_V(0) QUORIN_V(1) QUORIN_C(0) QUORIN_C(1),
                     "lowp vec3 c = " QUORIN_T0 ".rgb;\n" QUORIN_BRIGHT("c")
                     "gl_FragColor = vec4(max(b, texture2D(uFPTexture1, vTexCoord1).rgb * uFPCustom0.w), 1.0);\n")},
    {93, QUORIN_PASS("mediump", QUORIN_T(0) QUORIN_T(1) QUORIN_V(0) QUORIN_V(1) QUORIN_C(0),
                     "gl_FragColor = vec4(mix(texture2D(uFPTexture1, vTexCoord1).rgb - 0.001, " QUORIN_T0 ".rgb, uFPCustom0.w), 1.0);\n")},
    {94, QUORIN_PASS("lowp", QUORIN_T(0) QUORIN_T(1) "varying mediump vec2 vTexCoord0;\nvarying mediump vec2 vTexCoord1;\n" QUORIN_C(0),
                     "gl_FragColor = vec4(" QUORIN_T0 ".rgb * uFPCustom0.x + texture2D(uFPTexture1, vTexCoord1).rgb * uFPCustom0.y, 1.0);\n")},
    {95, QUORIN_PASS("lowp",
                     QUORIN_T(0) "varying mediump vec2 vTexCoord0;\nvarying mediump vec2 vTexCoord1;\nvarying mediump vec2 vTexCoord2;\n"
                                 "varying mediump vec2 vTexCoord3;\n",
                     "gl_FragColor = " QUORIN_FOUR_TAPS ";\n")},
    {96, QUORIN_PASS("mediump", QUORIN_T(0) QUORIN_T(1) QUORIN_V(0) QUORIN_V(1) QUORIN_V(2) QUORIN_V(3) QUORIN_V(4) QUORIN_C(0) QUORIN_C(1),
                     "lowp vec3 m = (" QUORIN_FOUR_TAPS ").rgb;\n" QUORIN_BRIGHT("m")
                     "gl_FragColor = vec4(max(b, texture2D(uFPTexture1, vTexCoord4).rgb * uFPCustom0.w), 1.0);\n")},
    {97, QUORIN_PASS("mediump", QUORIN_T(0) QUORIN_V(0) QUORIN_V(1) QUORIN_V(2) QUORIN_V(3) QUORIN_C(0) QUORIN_C(1),
                     "lowp vec3 m = (" QUORIN_FOUR_TAPS ").rgb;\n" QUORIN_BRIGHT("m") "gl_FragColor = vec4(b, 1.0);\n")},
    {98, QUORIN_PASS("lowp", QUORIN_T(0) "varying lowp vec2 vTexCoord0;\n" QUORIN_COLOR "uniform lowp vec4 uFPAlphaParams;\n",
                     "lowp vec4 t0 = " QUORIN_T0 ";\nif (t0.a <= uFPAlphaParams.x)\n    discard;\ngl_FragColor = t0 * vColor;\n")},
    {99, QUORIN_2D("gl_FragColor = vec4(vColor.rgb * 2.0, t0.a * vColor.a);\n")},
    {100, QUORIN_2D("float a = t0.a * vColor.a;\ngl_FragColor = vec4(mix(vec3(1.0), vColor.rgb * 2.0, a), a);\n")},
    {101, QUORIN_PASS("mediump",
                      QUORIN_T(0) QUORIN_V(0) QUORIN_C_AT("mediump", 0) QUORIN_C_AT("mediump", 1) QUORIN_C_AT("mediump", 2) QUORIN_C_AT("mediump", 3)
                          QUORIN_C_AT("mediump", 4) QUORIN_C_AT("mediump", 5),
                      "vec2 theta = (vTexCoord0 - uFPCustom1.xy) * uFPCustom5.xy;\nfloat r2 = theta.x * theta.x + theta.y * theta.y;\n"
                      "float f = ((r2 * uFPCustom0.w + uFPCustom0.z) * r2 + uFPCustom0.y) * r2 + uFPCustom0.x;\n"
                      "vec2 tc = theta * uFPCustom4.xy * f + uFPCustom1.xy;\n"
                      "float inside = all(equal(clamp(tc, uFPCustom2.xy, uFPCustom3.xy), tc)) ? 1.0 : 0.0;\n"
                      "gl_FragColor = vec4(texture2D(uFPTexture0, tc).rgb * inside, uFPCustom2.z);\n")},
    {103, QUORIN_PASS("mediump", QUORIN_T(0) QUORIN_T(1) QUORIN_V(0) "varying mediump vec2 vTexCoord1;\n" QUORIN_C_AT("lowp", 0),
                      "gl_FragColor = vec4(1.0 - (1.0 - " QUORIN_T0 ".rgb) * (1.0 - texture2D(uFPTexture1, vTexCoord1).rgb * uFPCustom0.x), 1.0);\n")},
    // Shadow receivers: 24 with one map, 6 with two to four.
    QUORIN_SHADOW_RECEIVER_SOURCES,
};

// Turns the list into direct access by id. Slots start as null, which marks an id without a text
// until the lookup replaces it with the empty one.
struct SpecialFragmentTable
{
    const char* aSources[kSpecialFragmentIds] = {};
    SpecialFragmentTable()
    {
        // If two entries had the same id, the later one would win without notice, so an id added
        // here must not clash with those of the shadow receivers.
        for (const SpecialFragmentEntry& entry : kSpecialFragmentSources)
            aSources[entry.iId] = entry.pSource;
    }
};
}

const char* GFXProgramSources::GetSpecialFragmentProgramSource(uint32 keyLow, uint32 keyHigh)
{
    // Filled once, on the first call, and const afterwards, so lookups change nothing.
    static const SpecialFragmentTable table;
    // The range test must stand before the read, since keyLow is the index: 103 is the last slot
    // and 104 already takes the null branch. A high word other than 0 is refused, so such a key
    // does not fall back to the text of its low word.
    const char* source = keyHigh == 0 && keyLow < kSpecialFragmentIds ? table.aSources[keyLow] : nullptr;
    // Callers get a string in every case and can tell a missing program by its first character
    // being the terminator.
    return source ? source : "";
}
}
