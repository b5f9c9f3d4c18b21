#pragma once

// The shadow receivers' fragment programs, spelled once for their families. Each gives a fragment white
// with alpha 0 where it is lit and the shadow colour (uFPCustom0) where it is shadowed, which the pass's
// blending multiplies into the frame. Map k's coordinates come in vTexCoordk: xy in the map, z the
// fragment's depth there; -vEyePos.z is the distance in front of the eye.
#define QUORIN_RECEIVER_COMMON                                                                                                             \
    "precision highp float;\nvarying highp vec4 vEyePos;\nuniform mediump vec4 uFPCustom0;\n"                                              \
    "const vec4 uFPConstant0 = vec4(1.0, 1.0, 1.0, 0.0);\n"
#define QUORIN_RECEIVER_MAP(k) "uniform highp sampler2D uFPTexture" #k ";\nvarying highp vec4 vTexCoord" #k ";\n"
#define QUORIN_RECEIVER_LIGHT_DECL "varying mediump vec4 vNormal;\nuniform mediump vec4 uFPLight0Dir;\n"
#define QUORIN_RECEIVER_LIGHT_TERM "max(dot(normalize(vNormal.xyz), uFPLight0Dir.xyz), 0.0)"

// Single-map receivers: uFPCustom1 holds the fade start and scale and, in w, the depth bias; the filter
// offsets are the xy of uFPCustom3 to uFPCustom6. The stored depth is the red channel, or the packed
// depth unpacked.
#define QUORIN_DEPTH_FLOAT(uv) "texture2D(uFPTexture0, " uv ").r"
#define QUORIN_DEPTH_PACKED(uv) "dot(texture2D(uFPTexture0, " uv "), uFPConstant1)"
#define QUORIN_DEPTH_PACKED_DECL "const vec4 uFPConstant1 = vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0);\n"
#define QUORIN_DEPTH_FLOAT_DECL ""
#define QUORIN_SINGLE_DECL(depth, offsets)                                                                                                 \
    QUORIN_RECEIVER_COMMON QUORIN_RECEIVER_MAP(0) "uniform highp vec4 uFPCustom1;\n" offsets depth##_DECL
#define QUORIN_OFFSETS_1 ""
#define QUORIN_OFFSETS_4 "uniform highp vec4 uFPCustom3;\nuniform highp vec4 uFPCustom4;\n"
#define QUORIN_OFFSETS_8 QUORIN_OFFSETS_4 "uniform highp vec4 uFPCustom5;\nuniform highp vec4 uFPCustom6;\n"
#define QUORIN_SINGLE_START "float ref = vTexCoord0.z - uFPCustom1.w;\nfloat z = -vEyePos.z;\n"
#define QUORIN_TAP(depth, sign, c) "acc += " depth("vTexCoord0.xy " #sign " uFPCustom" #c ".xy") " < ref ? 1.0 : 0.0;\n"
#define QUORIN_TAPS_4(depth) QUORIN_TAP(depth, +, 3) QUORIN_TAP(depth, +, 4) QUORIN_TAP(depth, -, 3) QUORIN_TAP(depth, -, 4)
#define QUORIN_TAPS_8(depth) QUORIN_TAPS_4(depth) QUORIN_TAP(depth, +, 5) QUORIN_TAP(depth, +, 6) QUORIN_TAP(depth, -, 5) QUORIN_TAP(depth, -, 6)

// One tap: lit fragments are white; the shadow fades with distance (clamped) and the light term.
#define QUORIN_FADE_CLAMPED "1.0 - clamp((z - uFPCustom1.x) * uFPCustom1.y, 0.0, 1.0)"
#define QUORIN_FADE_OPEN "1.0 - max((z - uFPCustom1.x) * uFPCustom1.y, 0.0)"
#define QUORIN_ONE_TAP(depth, fade, light, lightDecl)                                                                                      \
    QUORIN_SINGLE_DECL(depth, QUORIN_OFFSETS_1) lightDecl "void main()\n{\n" QUORIN_SINGLE_START                \
    "if (ref <= " depth##_AT("vTexCoord0.xy") ")\n{\ngl_FragColor = uFPConstant0;\nreturn;\n}\n"                                            \
    "gl_FragColor = mix(uFPConstant0, uFPCustom0, (" fade ") * " light ");\n}\n"
// The unfaded, unlit tap shows the shadow colour itself.
#define QUORIN_ONE_TAP_PLAIN(depth)                                                                                                        \
    QUORIN_SINGLE_DECL(depth, QUORIN_OFFSETS_1) "void main()\n{\n" QUORIN_SINGLE_START                          \
    "gl_FragColor = ref <= " depth##_AT("vTexCoord0.xy") " ? uFPConstant0 : uFPCustom0;\n}\n"
// Four or eight taps: the share of taps in shadow, faded without an upper clamp.
#define QUORIN_FILTERED(depth, taps, fade, light, lightDecl)                                                                               \
    QUORIN_SINGLE_DECL(depth, QUORIN_OFFSETS_##taps) lightDecl "void main()\n{\n" QUORIN_SINGLE_START           \
    "float acc = 0.0;\n" QUORIN_TAPS_##taps(depth##_AT) "gl_FragColor = mix(uFPConstant0, uFPCustom0, acc / " #taps ".0 * (" fade ") * "  \
    light ");\n}\n"
#define QUORIN_DEPTH_FLOAT_AT(uv) QUORIN_DEPTH_FLOAT(uv)
#define QUORIN_DEPTH_PACKED_AT(uv) QUORIN_DEPTH_PACKED(uv)

// The members of a single-map family for one kind of stored depth, by id order of the table.
#define QUORIN_TAP_FADE(depth) QUORIN_ONE_TAP(depth, QUORIN_FADE_CLAMPED, "1.0", "")
#define QUORIN_TAP_FADE_LIT(depth) QUORIN_ONE_TAP(depth, QUORIN_FADE_CLAMPED, QUORIN_RECEIVER_LIGHT_TERM, QUORIN_RECEIVER_LIGHT_DECL)
#define QUORIN_TAP_LIT(depth) QUORIN_ONE_TAP(depth, "1.0", QUORIN_RECEIVER_LIGHT_TERM, QUORIN_RECEIVER_LIGHT_DECL)
#define QUORIN_TAPS_FADE(depth, taps) QUORIN_FILTERED(depth, taps, QUORIN_FADE_OPEN, "1.0", "")
#define QUORIN_TAPS_FADE_LIT(depth, taps) QUORIN_FILTERED(depth, taps, QUORIN_FADE_OPEN, QUORIN_RECEIVER_LIGHT_TERM, QUORIN_RECEIVER_LIGHT_DECL)
#define QUORIN_TAPS_PLAIN(depth, taps) QUORIN_FILTERED(depth, taps, "1.0", "1.0", "")
#define QUORIN_TAPS_LIT(depth, taps) QUORIN_FILTERED(depth, taps, "1.0", QUORIN_RECEIVER_LIGHT_TERM, QUORIN_RECEIVER_LIGHT_DECL)

// Cascaded receivers: uFPCustom1 holds the far limits of maps 0 to 2, uFPCustom2 the fade start, scale
// and bias. The map is chosen by distance; a fragment lit in its map is not drawn at all.
#define QUORIN_CASCADE_PICK(k, limit)                                                                                                      \
    "if (z < " limit ")\n{\ntc = vTexCoord" #k ";\ns = texture2D(uFPTexture" #k ", tc.xy).r;\n}\nelse\n"
#define QUORIN_CASCADE_LAST(k) "{\ntc = vTexCoord" #k ";\ns = texture2D(uFPTexture" #k ", tc.xy).r;\n}\n"
#define QUORIN_CASCADE_MAPS_2 QUORIN_RECEIVER_MAP(0) QUORIN_RECEIVER_MAP(1)
#define QUORIN_CASCADE_MAPS_3 QUORIN_CASCADE_MAPS_2 QUORIN_RECEIVER_MAP(2)
#define QUORIN_CASCADE_MAPS_4 QUORIN_CASCADE_MAPS_3 QUORIN_RECEIVER_MAP(3)
#define QUORIN_CASCADE_CHOICE_2 QUORIN_CASCADE_PICK(0, "uFPCustom1.x") QUORIN_CASCADE_LAST(1)
#define QUORIN_CASCADE_CHOICE_3 QUORIN_CASCADE_PICK(0, "uFPCustom1.x") QUORIN_CASCADE_PICK(1, "uFPCustom1.y") QUORIN_CASCADE_LAST(2)
#define QUORIN_CASCADE_CHOICE_4                                                                                                            \
    QUORIN_CASCADE_PICK(0, "uFPCustom1.x") QUORIN_CASCADE_PICK(1, "uFPCustom1.y") QUORIN_CASCADE_PICK(2, "uFPCustom1.z") QUORIN_CASCADE_LAST(3)
#define QUORIN_CASCADED(maps, lightDecl, output)                                                                                           \
    QUORIN_RECEIVER_COMMON QUORIN_CASCADE_MAPS_##maps "uniform highp vec4 uFPCustom1;\nuniform highp vec4 uFPCustom2;\n" lightDecl          \
    "void main()\n{\nfloat z = -vEyePos.z;\nhighp vec4 tc;\nfloat s;\n" QUORIN_CASCADE_CHOICE_##maps                                       \
    "if (s >= tc.z - uFPCustom2.w)\n    discard;\n" output "}\n"
#define QUORIN_CASCADE_PLAIN_OUT "gl_FragColor = mix(uFPCustom0, uFPConstant0, max((z - uFPCustom2.x) * uFPCustom2.y, 0.0));\n"
#define QUORIN_CASCADE_LIT_OUT                                                                                                             \
    "gl_FragColor = mix(uFPConstant0, uFPCustom0, (1.0 - max((z - uFPCustom2.x) * uFPCustom2.y, 0.0)) * " QUORIN_RECEIVER_LIGHT_TERM ");\n"
#define QUORIN_CASCADED_PLAIN(maps) QUORIN_CASCADED(maps, "", QUORIN_CASCADE_PLAIN_OUT)
#define QUORIN_CASCADED_LIT(maps) QUORIN_CASCADED(maps, QUORIN_RECEIVER_LIGHT_DECL, QUORIN_CASCADE_LIT_OUT)

// The thirty members as table rows.
#define QUORIN_SHADOW_RECEIVER_SOURCES                                                                                                     \
    {13, QUORIN_TAP_FADE(QUORIN_DEPTH_FLOAT)}, {24, QUORIN_TAP_FADE_LIT(QUORIN_DEPTH_FLOAT)},                                              \
        {81, QUORIN_ONE_TAP_PLAIN(QUORIN_DEPTH_FLOAT)}, {82, QUORIN_TAP_LIT(QUORIN_DEPTH_FLOAT)},                                          \
        {47, QUORIN_TAPS_FADE(QUORIN_DEPTH_FLOAT, 4)}, {49, QUORIN_TAPS_FADE_LIT(QUORIN_DEPTH_FLOAT, 4)},                                  \
        {83, QUORIN_TAPS_PLAIN(QUORIN_DEPTH_FLOAT, 4)}, {85, QUORIN_TAPS_LIT(QUORIN_DEPTH_FLOAT, 4)},                                      \
        {48, QUORIN_TAPS_FADE(QUORIN_DEPTH_FLOAT, 8)}, {50, QUORIN_TAPS_FADE_LIT(QUORIN_DEPTH_FLOAT, 8)},                                  \
        {84, QUORIN_TAPS_PLAIN(QUORIN_DEPTH_FLOAT, 8)}, {86, QUORIN_TAPS_LIT(QUORIN_DEPTH_FLOAT, 8)},                                      \
        {67, QUORIN_TAP_FADE(QUORIN_DEPTH_PACKED)}, {68, QUORIN_TAP_FADE_LIT(QUORIN_DEPTH_PACKED)},                                        \
        {87, QUORIN_ONE_TAP_PLAIN(QUORIN_DEPTH_PACKED)}, {88, QUORIN_TAP_LIT(QUORIN_DEPTH_PACKED)},                                        \
        {69, QUORIN_TAPS_FADE(QUORIN_DEPTH_PACKED, 4)}, {71, QUORIN_TAPS_FADE_LIT(QUORIN_DEPTH_PACKED, 4)},                                \
        {89, QUORIN_TAPS_PLAIN(QUORIN_DEPTH_PACKED, 4)}, {91, QUORIN_TAPS_LIT(QUORIN_DEPTH_PACKED, 4)},                                    \
        {70, QUORIN_TAPS_FADE(QUORIN_DEPTH_PACKED, 8)}, {72, QUORIN_TAPS_FADE_LIT(QUORIN_DEPTH_PACKED, 8)},                                \
        {90, QUORIN_TAPS_PLAIN(QUORIN_DEPTH_PACKED, 8)}, {92, QUORIN_TAPS_LIT(QUORIN_DEPTH_PACKED, 8)},                                    \
        {15, QUORIN_CASCADED_PLAIN(2)}, {18, QUORIN_CASCADED_PLAIN(3)}, {21, QUORIN_CASCADED_PLAIN(4)}, {26, QUORIN_CASCADED_LIT(2)},      \
        {29, QUORIN_CASCADED_LIT(3)}, {32, QUORIN_CASCADED_LIT(4)}
