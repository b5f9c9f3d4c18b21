/*
 * Turns the text of an ARB vertex or fragment program into GLSL by reading it line by line in
 * several passes. The first passes settle the stage and the width of each coordinate set, the next
 * write the global declarations, and the last fill main with temporaries and then instructions.
 * Types are chosen from names and key bits, so declarations and instructions must draw the same
 * conclusion from the same name. All passes share one static Context, which each call resets, so
 * calls must not overlap and a returned text should be used before the next call.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXARBProgramTranslator.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXProgramSourceWriter.h"

#include <algorithm>
#include <cstring>

namespace Quorin::EngineCore
{
// Named, not anonymous: the unity build puts neighbouring files in one unit.
namespace ARBTranslation
{
// Longer lines are cut to 255 characters, which also bounds the names copied out of them.
constexpr uint32 kLineSize = 256;
// An operand keeps at most 31 characters. The Operand type adds 16 more, because a mapped name can
// be longer than its source: texture[0] becomes uFPTexture0.
constexpr uint32 kOperandSize = 32;
constexpr uint32 kOperandCount = 4;
using OutputWriter = GFXProgramSourceWriter<65536>;

// One logical line: it ends at a newline or `;`, and the separators in front of it are skipped.
class LineReader
{
public:
    // The text is not copied and has to outlive the reader.
    explicit LineReader(const char* text) : pNext(text) {}
    bool Next()
    {
        while (*pNext == ' ' || *pNext == '\n' || *pNext == ';')
            ++pNext;
        if (!*pNext)
            return false;
        uint32 length = 0;
        // The scan goes on to the separator even when the buffer is full, so the tail of a long
        // line is dropped and not taken for a new line.
        for (; *pNext && *pNext != '\n' && *pNext != ';'; ++pNext)
            if (length + 1 < kLineSize)
                aLine[length++] = *pNext;
        aLine[length] = 0;
        return true;
    }
    // The buffer is reused, so the pointer shows the new line after the following Next().
    const char* Get() const { return aLine; }

private:
    const char* pNext;
    char aLine[kLineSize] = {};
};

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }
bool Contains(const char* text, const char* part) { return std::strstr(text, part) != nullptr; }

// The declared name: after the first word and its blanks, up to a blank, `;`, `=`, newline or end (and
// `[` for parameters).
void CopyDeclaredName(const char* line, bool stopAtBracket, char (&name)[kLineSize])
{
    // The name needs no length check: lines come from LineReader, so they fit a buffer of the same
    // size with their terminator. A line without a second word gives an empty name.
    const char* p = line;
    while (*p && *p != ' ')
        ++p;
    while (*p == ' ')
        ++p;
    uint32 length = 0;
    for (; *p && *p != ' ' && *p != ';' && *p != '=' && *p != '\n' && !(stopAtBracket && *p == '['); ++p)
        name[length++] = *p;
    name[length] = 0;
}

// The smallest unit N in 0..7 whose "<prefix>N]" the line holds; -1 when none.
int FindUnit(const char* line, const char* prefix)
{
    char pattern[32];
    // The closing bracket in the pattern keeps texture[1] from matching texture[12]. A line that
    // names units 3 and 1 yields 1, whichever comes first.
    for (int unit = 0; unit < 8; ++unit)
    {
        std::snprintf(pattern, sizeof pattern, "%s%d]", prefix, unit);
        if (Contains(line, pattern))
            return unit;
    }
    return -1;
}

struct Context
{
    OutputWriter oOut;
    bool bFragment = false;
    // Comes from HasWideTexCoords; it widens every coordinate set and rBaseUV.
    bool bWide = false;
    // Set for vertex programs only, and used for the aTexCoord attributes alone.
    bool bWideAttribute = false;
    // Coordinate sets that are four-wide: all with the wide flag, and those whose z or w the text names
    // or that a projective lookup reads.
    bool aWideSets[8] = {};
};

// The set of a coordinate varying name ("vTexCoord3..."); -1 for other names.
int CoordinateSetOf(const char* name)
{
    // The prefix is nine characters long, so found[9] is the digit or, at worst, the terminator,
    // which fails the range test. vTexCoord3.xy gives 3.
    const char* found = std::strstr(name, "vTexCoord");
    return found && found[9] >= '0' && found[9] <= '7' ? found[9] - '0' : -1;
}

// The tests look at the whole line and the first match wins. In a fragment program an ATTRIB is an
// interpolated input, so it becomes a varying, whose type has to equal the one the vertex stage
// declares.
void DeclareAttribute(Context& context, const char* line)
{
    char name[kLineSize];
    CopyDeclaredName(line, false, name);
    const char* precision = "mediump";
    if (Contains(line, "aPosition") || Contains(line, "aWeight"))
        precision = "highp";
    else if (Contains(line, "aColor") || Contains(line, "vColor"))
        precision = "lowp";
    else if (Contains(line, "vTexCoord"))
        precision = "highp";
    const char* type = "vec4";
    if (Contains(line, "vFogCoord"))
        type = "float";
    else if (Contains(line, "aTexCoord"))
        type = context.bWideAttribute ? "vec4" : "vec2";
    else if (Contains(line, "vTexCoord"))
        type = context.bWide ? "vec4" : "vec2";
    context.oOut.Add("%s %s %s %s;\n", context.bFragment ? "varying" : "attribute", precision, type, name);
}

void DeclareParameter(Context& context, const char* line)
{
    // The four rows of the model-view-projection matrix are one mat4, declared with the first.
    if (Contains(line, "state.matrix.mvp.row["))
    {
        // Rows 1 to 3 write nothing, since MapOperand turns each row name into an index of this
        // matrix. GLSL indexes a mat4 by column, so the uploaded matrix must hold clip row n in
        // column n.
        if (Contains(line, "state.matrix.mvp.row[0]"))
            context.oOut.Add("uniform highp mat4 uVPModelViewProj;\n");
        return;
    }
    char name[kLineSize];
    CopyDeclaredName(line, true, name);
    if (Contains(name, "uVPConstant") || Contains(name, "uFPConstant"))
    {
        // The braces are replaced by a constructor: { 2.0, 0.0, 0.0, 0.0 } becomes vec4( 2.0, 0.0,
        // 0.0, 0.0 ). The reader has already removed the semicolon, so the closing brace ends the
        // copy.
        const char* p = std::strchr(line, '=');
        p = p ? p : line + std::strlen(line);
        while (*p == ' ' || *p == '=' || *p == '{')
            ++p;
        const size_t length = std::strcspn(p, "};");
        context.oOut.Add("const vec4 %s = vec4( %.*s);\n", name, int(length), p);
        return;
    }
    const char* precision = "mediump";
    if (Contains(line, "uFPAlphaParams"))
        precision = "lowp";
    for (int light = 0; light < 6; ++light)
    {
        char color[32];
        std::snprintf(color, sizeof color, "uFPLight%dColor", light);
        if (Contains(line, color))
            precision = "lowp";
    }
    // This test runs last so that transform rows get highp whatever was chosen above.
    if (Contains(line, "uVPModelView") || Contains(line, "uVPModelMatrix") || Contains(line, "uVPTexMod") || Contains(line, "uVPSkinMatrices"))
        precision = "highp";
    // CopyDeclaredName stopped at the bracket, so the array size is put back here as a fixed 54
    // and the size in the line is ignored.
    context.oOut.Add("uniform %s vec4 %s%s;\n", precision, name, Contains(line, "uVPSkinMatrices") ? "[54]" : "");
}

// ARB text has no sampler declarations, so samplers are derived from the instructions that use
// them. The caller passes only lines that contain "texture", which keeps word from being null.
void DeclareSampler(Context& context, const char* line, bool (&declared)[8])
{
    const char* word = std::strstr(line, "texture");
    const int unit = FindUnit(word, "texture[");
    if (unit < 0 || declared[unit])
        return;
    // The first line that uses a unit fixes its sampler kind; later lines must use the same
    // target.
    declared[unit] = true;
    char pattern[24];
    std::snprintf(pattern, sizeof pattern, "texture[%d]", unit);
    const char* target = std::strstr(word, pattern);
    // The search starts at the unit, so only what follows it can decide the target.
    const char* sampler = Contains(target, "RECT") ? "sampler2DRect" : (Contains(target, "3D") ? "sampler3D" : "sampler2D");
    context.oOut.Add("uniform lowp %s uFPTexture%d;\n", sampler, unit);
}

// The width comes from aWideSets, which must be filled before this runs. ConstructorOf reads the
// same flags, so the assignments in main fit the varying declared here.
void DeclareOutput(Context& context, const char* line)
{
    char name[kLineSize];
    CopyDeclaredName(line, false, name);
    const char* type = "vec4";
    if (Contains(line, "vFogCoord"))
        type = "float";
    else if (Contains(line, "vColor"))
        type = "lowp vec4";
    else if (Contains(line, "vTexCoord"))
        type = CoordinateSetOf(name) >= 0 && context.aWideSets[CoordinateSetOf(name)] ? "highp vec4" : "highp vec2";
    context.oOut.Add("varying %s %s;\n", type, name);
}

// Expects one name per TEMP line. The three-wide names must stay in step with kThreeWide in
// ConstructorOf, or an instruction would assign a vec4 to a vec3, which GLSL rejects.
void DeclareTemporary(Context& context, const char* line)
{
    char name[kLineSize];
    CopyDeclaredName(line, false, name);
    struct Rule
    {
        const char* pPart;
        const char* pType;
    };
    // Matching is by substring and the first hit wins, so longer names stand before the shorter
    // ones they contain. With rNormal ahead of rNormalMapHD, the latter would become a vec3.
    static constexpr Rule kRules[] = {{"rEyeSpaceNormal", "mediump vec3"}, {"rNormalizedEyePos", "mediump vec3"}, {"rNormalMapHD", "mediump vec4"},
                                      {"rNormalMap", "mediump vec3"},      {"rNormal", "mediump vec3"},           {"rBitangent", "mediump vec3"},
                                      {"rTangent", "mediump vec3"},        {"rSpecularMap", "mediump vec3"},      {"rLightMap", "mediump vec3"},
                                      {"rHalf", "mediump vec3"},           {"rFresnelTerm", "mediump vec4"},      {"rObjPos", "highp vec4"}};
    const char* type = "vec4";
    if (Contains(line, "rBaseUV"))
        type = context.bWide ? "mediump vec4" : "mediump vec2";
    else
        for (const Rule& rule : kRules)
            if (Contains(line, rule.pPart))
            {
                type = rule.pType;
                break;
            }
    context.oOut.Add("%s %s;\n", type, name);
}

// Instructions ------------------------------------------------------------------------------------------

enum class Form
{
    // T is the constructor that ConstructorOf picks for the destination. GLSL does not convert
    // between vector widths by itself, so the operands are wrapped to agree.
    Move,        // d = T(a)
    Sum,         // d = T(T(a) + T(b))
    Difference,  // d = T(a) - T(b)
    Product,     // d = T(T(a) * T(b))
    MultiplyAdd, // d = T(T(a) * T(b) + T(c))
    Dot3,
    Dot4,
    Unary,  // d = T(f(a))
    Binary, // d = T(f(a, b))
    Reciprocal,
    Cross,
    Lerp,
    SetGreaterEqual,
    SetLess,
    Texture,
    TextureProjective,
    Normalize,
    // Reads its first operand as the value to test; there is no destination.
    Kill,
    DiscardAtOrBelow,
};

// One row per instruction. pName is compared over exactly three characters, and pFunction is
// filled only for the Unary and Binary forms.
struct Mnemonic
{
    const char* pName;
    Form eForm;
    const char* pFunction;
    // The saturated form: 0 none, 1 clamp to 0..1, 2 min with 1, 3 max with 0, 4 as the plain form.
    uint8 iSaturate;
};

// kNoSat means that the _SAT spelling is not accepted at all, and such a line is left out. kSame
// accepts it but writes the plain form; for SGE and SLT the result is 0 or 1 anyway.
constexpr uint8 kNoSat = 0, kClamp = 1, kMin = 2, kMax = 3, kSame = 4;
constexpr Mnemonic kMnemonics[] = {
    {"MOV", Form::Move, "", kClamp},
    {"ARL", Form::Move, "", kNoSat},
    {"ADD", Form::Sum, "", kMin},
    {"SUB", Form::Difference, "", kClamp},
    {"MUL", Form::Product, "", kMin},
    {"MAD", Form::MultiplyAdd, "", kMin},
    {"DP3", Form::Dot3, "", kMax},
    {"DP4", Form::Dot4, "", kClamp},
    {"ABS", Form::Unary, "abs", kClamp},
    {"MAX", Form::Binary, "max", kClamp},
    {"MIN", Form::Binary, "min", kClamp},
    {"FRC", Form::Unary, "fract", kClamp},
    {"POW", Form::Binary, "pow", kClamp},
    {"RSQ", Form::Unary, "inversesqrt", kMin},
    {"RCP", Form::Reciprocal, "", kClamp},
    {"EX2", Form::Unary, "exp2", kClamp},
    {"XPD", Form::Cross, "", kClamp},
    {"LRP", Form::Lerp, "", kClamp},
    {"SGE", Form::SetGreaterEqual, "", kSame},
    {"SLT", Form::SetLess, "", kSame},
    {"TEX", Form::Texture, "", kClamp},
    {"TXP", Form::TextureProjective, "", kSame},
    {"NRM", Form::Normalize, "", kNoSat},
    {"KIL", Form::Kill, "", kNoSat},
    {"DSC", Form::DiscardAtOrBelow, "", kNoSat},
};

// The operands the generators write in ARB terms that have a GLSL name of their own.
struct OperandName
{
    const char* pARB;
    const char* pGLSL;
};
// The comparison covers the whole operand, sign included, hence the separate negated rows.
// Components of uFPConstant1 turn into literals whatever its PARAM line says, so that line has to
// hold 2.0, 0.5, 0.01 and 1.0. vFogCoord and a0 lose their .x because they are scalars in GLSL.
constexpr OperandName kFixedOperands[] = {
    {"result.position", "gl_Position"},
    {"result.color", "gl_FragColor"},
    {"result.color[0]", "gl_FragData[0]"},
    {"result.color[1]", "gl_FragData[1]"},
    {"vFogCoord.x", "vFogCoord"},
    {"uFPConstant1.x", "2.0"},
    {"uFPConstant1.y", "0.5"},
    {"uFPConstant1.z", "0.01"},
    {"uFPConstant1.w", "1.0"},
    {"-uFPConstant1.x", "-2.0"},
    {"-uFPConstant1.y", "-0.5"},
    {"-uFPConstant1.z", "-0.01"},
    {"-uFPConstant1.w", "-1.0"},
    {"a0.x", "a0"},
    {"uVPModelViewProjRow0", "uVPModelViewProj[0]"},
    {"uVPModelViewProjRow1", "uVPModelViewProj[1]"},
    {"uVPModelViewProjRow2", "uVPModelViewProj[2]"},
    {"uVPModelViewProjRow3", "uVPModelViewProj[3]"},
    {"uVPSkinMatrices[a0.x+0]", "uVPSkinMatrices[a0]"},
    {"uVPSkinMatrices[a0.x+1]", "uVPSkinMatrices[a0+1]"},
    {"uVPSkinMatrices[a0.x+2]", "uVPSkinMatrices[a0+2]"},
};

using Operand = char[kOperandSize + 16];

// Operands follow the mnemonic; each ends at `,`, a blank or the end, and the next starts right after
// that character, so a blank before a comma leaves an empty operand.
void ReadOperands(const char* p, Operand (&operands)[kOperandCount])
{
    // All four slots are written, so operands that the line lacks end up empty.
    for (Operand& operand : operands)
    {
        while (*p == ' ')
            ++p;
        uint32 length = 0;
        for (; *p && *p != ',' && *p != ' '; ++p)
            if (length + 1 < kOperandSize)
                operand[length++] = *p;
        operand[length] = 0;
        // Stepping only over a real separator keeps p on the terminator, and the remaining slots
        // then read as empty.
        if (*p)
            ++p;
    }
}

// Tries the exact names first, then masked colour results, single position components and indexed
// units. An operand that fits none of these stays as it is, which is how ordinary names and
// literals pass through.
void MapOperand(Operand& operand)
{
    for (const OperandName& name : kFixedOperands)
        if (std::strcmp(operand, name.pARB) == 0)
        {
            std::snprintf(operand, sizeof operand, "%s", name.pGLSL);
            return;
        }
    // Any component mask of a colour result: the special programs write single channels.
    static constexpr const char* kColorResults[][2] = {{"result.color[0].", "gl_FragData[0]."}, {"result.color[1].", "gl_FragData[1]."}, {"result.color.", "gl_FragColor."}};
    for (const auto& result : kColorResults)
    {
        const size_t prefix = std::strlen(result[0]);
        // The std::min keeps the unsigned subtraction from wrapping when the operand is shorter
        // than the prefix. For result.color.xy the mask length is 15 - 13 = 2.
        const size_t mask = std::strlen(operand) - std::min(std::strlen(operand), prefix);
        if (StartsWith(operand, result[0]) && mask >= 1 && mask <= 4 && std::strspn(operand + prefix, "xyzwrgba") == mask)
        {
            // Built in a second buffer because snprintf must not read from the buffer it writes
            // to.
            char mapped[sizeof(Operand)];
            std::snprintf(mapped, sizeof mapped, "%s%s", result[1], operand + prefix);
            std::memcpy(operand, mapped, sizeof mapped);
            return;
        }
    }
    // The prefix has 16 characters, so a length of 17 means exactly one component.
    if (StartsWith(operand, "result.position.") && std::strlen(operand) == 17 && std::strchr("xyzw", operand[16]))
    {
        const char component = operand[16];
        std::snprintf(operand, sizeof operand, "gl_Position.%c", component);
        return;
    }
    // A unit 0..7; a coordinate set may carry one component.
    static constexpr struct
    {
        const char* pPrefix;
        const char* pName;
        bool bComponent;
    } kIndexed[] = {{"fragment.texcoord[", "vTexCoord", true}, {"texture[", "uFPTexture", false}};
    for (const auto& indexed : kIndexed)
    {
        const size_t prefix = std::strlen(indexed.pPrefix);
        if (!StartsWith(operand, indexed.pPrefix) || operand[prefix] < '0' || operand[prefix] > '7' || operand[prefix + 1] != ']')
            continue;
        const char* rest = operand + prefix + 2;
        // rest[1] is tested first because strchr also finds the terminator and would accept a bare
        // dot. So fragment.texcoord[3].x becomes vTexCoord3.x, while a tail of two components is
        // not mapped.
        const bool component = indexed.bComponent && rest[0] == '.' && rest[1] && std::strchr("xyzw", rest[1]) && !rest[2];
        if (!*rest || component)
        {
            char mapped[sizeof(Operand)];
            std::snprintf(mapped, sizeof mapped, "%s%c%s", indexed.pName, operand[prefix], rest);
            std::memcpy(operand, mapped, sizeof mapped);
        }
        return;
    }
}

// The destination's width: its write mask, else the width its name stands for.
const char* ConstructorOf(const char* destination, bool wide, const bool (&wideSets)[8])
{
    // Indexed by mask length, so rFog.x gives float and rRay.zw gives vec2. Entry 0 covers a dot
    // with nothing after it.
    static constexpr const char* kByWidth[] = {"vec4", "float", "vec2", "vec3", "vec4"};
    if (const char* dot = std::strrchr(destination, '.'))
    {
        const size_t width = std::strlen(dot + 1);
        return width <= 4 ? kByWidth[width] : "vec4";
    }
    static constexpr const char* kThreeWide[] = {"rEyeSpaceNormal", "rNormalizedEyePos", "rHalf",        "rNormal",  "rBitangent",
                                                 "rTangent",        "rNormalMap",        "rSpecularMap", "rLightMap"};
    // rNormalMapHD contains rNormalMap and rNormal but is four-wide, so it must skip the list.
    if (!Contains(destination, "rNormalMapHD"))
        for (const char* name : kThreeWide)
            if (Contains(destination, name))
                return "vec3";
    if (Contains(destination, "a0"))
        return "int";
    if (Contains(destination, "vFogCoord"))
        return "float";
    if (const int set = CoordinateSetOf(destination); set >= 0)
        return wideSets[set] ? "vec4" : "vec2";
    // Only coordinate names without a digit from 0 to 7 get this far.
    if (Contains(destination, "vTexCoord") || Contains(destination, "rBaseUV"))
        return wide ? "vec4" : "vec2";
    return "vec4";
}

// Operands are mapped before the constructor is chosen, so T is derived from the GLSL name.
// MUL_SAT rA.x, rB.x, rC.x becomes rA.x = float(min(float(rB.x) * float(rC.x), 1.0)).
void WriteInstruction(OutputWriter& out, const Mnemonic& mnemonic, bool saturate, Operand (&operands)[kOperandCount], const Context& context)
{
    for (Operand& operand : operands)
        MapOperand(operand);
    const char* d = operands[0];
    const char* a = operands[1];
    const char* b = operands[2];
    const char* c = operands[3];
    const char* T = ConstructorOf(d, context.bWide, context.aWideSets);
    const uint8 sat = saturate ? mnemonic.iSaturate : kNoSat;
    // The saturated expression around `expression`: clamp, min or max by the mnemonic.
    const auto write = [&](const char* format, auto... values)
    {
        char expression[512];
        std::snprintf(expression, sizeof expression, format, values...);
        switch (sat)
        {
        case kClamp: out.Add("%s = %s(clamp(%s, 0.0, 1.0));\n", d, T, expression); break;
        case kMin: out.Add("%s = %s(min(%s, 1.0));\n", d, T, expression); break;
        case kMax: out.Add("%s = %s(max(%s, 0.0));\n", d, T, expression); break;
        default: out.Add("%s = %s(%s);\n", d, T, expression); break;
        }
    };
    switch (mnemonic.eForm)
    {
    case Form::Move: write("%s", a); break;
    case Form::Sum: write("%s(%s) + %s(%s)", T, a, T, b); break;
    case Form::Difference:
        // Both sides already have type T, so this form goes around write and its outer
        // constructor.
        if (sat == kClamp)
            out.Add("%s = clamp(%s(%s) - %s(%s), 0.0, 1.0);\n", d, T, a, T, b);
        else
            out.Add("%s = %s(%s) - %s(%s);\n", d, T, a, T, b);
        break;
    case Form::Product: write("%s(%s) * %s(%s)", T, a, T, b); break;
    case Form::MultiplyAdd: write("%s(%s) * %s(%s) + %s(%s)", T, a, T, b, T, c); break;
    // Wrapping in vec3 drops a fourth component; the scalar result is then spread over the
    // destination by T.
    case Form::Dot3: write("dot(vec3(%s), vec3(%s))", a, b); break;
    // The operands are not wrapped here, so both must have the same width.
    case Form::Dot4: write("dot(%s, %s)", a, b); break;
    case Form::Unary: write("%s(%s)", mnemonic.pFunction, a); break;
    case Form::Binary: write("%s(%s, %s)", mnemonic.pFunction, a, b); break;
    case Form::Reciprocal: write("1.0 / %s", a); break;
    case Form::Cross: write("vec4(cross(vec3(%s), vec3(%s)), 0.0)", a, b); break;
    // LRP weights its second operand by the first, while mix weights its last value argument, so b
    // and c change places. Weight 0.25 with b = 8 and c = 4 gives mix(4, 8, 0.25) = 5.
    case Form::Lerp:
        if (sat == kClamp)
            out.Add("%s = clamp(mix(%s(%s), %s(%s), %s), 0.0, 1.0);\n", d, T, c, T, b, a);
        else
            out.Add("%s = mix(%s(%s), %s(%s), %s);\n", d, T, c, T, b, a);
        break;
    // step takes the edge first, so b leads, and equal values give 1.
    case Form::SetGreaterEqual: out.Add("%s = %s(step(%s, %s));\n", d, T, b, a); break;
    // The < operator works on scalars only in GLSL, so SLT needs single components; the same goes
    // for KIL and DSC below.
    case Form::SetLess: out.Add("%s = %s((%s<%s)?1.0:0.0);\n", d, T, a, b); break;
    case Form::Texture:
    case Form::TextureProjective:
    {
        const bool projective = mnemonic.eForm == Form::TextureProjective;
        // The fourth operand names the target, and anything other than 3D or 2D counts as a
        // rectangle. TEX rBase, fragment.texcoord[0], texture[0], 2D becomes rBase =
        // texture2D(uFPTexture0, vTexCoord0.xy).
        const bool volume = std::strcmp(c, "3D") == 0;
        const bool rectangle = !volume && std::strcmp(c, "2D") != 0;
        char lookup[160];
        // The projective form gets no swizzle because it divides by the last component and so
        // needs the whole coordinate.
        std::snprintf(lookup, sizeof lookup, "%s%s(%s, %s%s)", volume ? "texture3D" : (rectangle ? "texture2DRect" : "texture2D"), projective ? "Proj" : "",
                      b, a, projective ? "" : (volume ? ".xyz" : ".xy"));
        // A four-wide or address destination takes the lookup as it is.
        const bool bare = std::strcmp(T, "vec4") == 0 || std::strcmp(T, "int") == 0;
        char value[200];
        if (sat == kClamp)
            std::snprintf(value, sizeof value, "clamp(%s, 0.0, 1.0)", lookup);
        else
            std::snprintf(value, sizeof value, "%s", lookup);
        if (bare)
            out.Add("%s = %s;\n", d, value);
        else
            out.Add("%s = %s(%s);\n", d, T, value);
        break;
    }
    // There is no constructor here, so source and destination must be equally wide.
    case Form::Normalize: out.Add("%s = normalize(%s);\n", d, a); break;
    case Form::Kill: out.Add("if(%s<0.0) discard;\n", d); break;
    case Form::DiscardAtOrBelow: out.Add("if(%s<=%s) discard;\n", d, a); break;
    }
}

// Lines that match no mnemonic, such as the header and the declarations, produce nothing in this
// pass.
void TranslateInstructions(Context& context, const char* text)
{
    LineReader lines(text);
    while (lines.Next())
    {
        const char* line = lines.Get();
        for (const Mnemonic& mnemonic : kMnemonics)
        {
            if (std::strncmp(line, mnemonic.pName, 3) != 0)
                continue;
            const bool plain = line[3] == ' ';
            const bool saturate = mnemonic.iSaturate != kNoSat && StartsWith(line + 3, "_SAT ");
            // This also catches ADDRESS lines: they start with ADD, but the fourth character is
            // neither a blank nor the start of _SAT.
            if (!plain && !saturate)
                break;
            Operand operands[kOperandCount];
            // Skips "MOV " (4 characters) or "MOV_SAT " (8).
            ReadOperands(line + (plain ? 4 : 8), operands);
            WriteInstruction(context.oOut, mnemonic, saturate, operands, context);
            break;
        }
    }
}

Context& GetContext()
{
    static Context context;
    return context;
}
}

// Fragment programs look at bits 20 and 31. Vertex programs look at four two-bit fields, and only
// the value 3 counts: 0x600 holds 3 at bit 9 and is wide, 0x200 holds 1 there and is not.
bool GFXARBProgramTranslator::HasWideTexCoords(uint32 keyLow, bool fragment)
{
    using namespace ARBTranslation;
    if (fragment)
        return (keyLow & (1u << 20)) || (keyLow & (1u << 31));
    for (const uint32 shift : {9u, 12u, 15u, 18u})
        if (((keyLow >> shift) & 3) == 3)
            return true;
    return false;
}

const char* GFXARBProgramTranslator::TranslateARBProgramToGLSL(uint32 keyLow, uint32, const char* text)
{
    using namespace ARBTranslation;
    ARBTranslation::Context& context = GetContext();
    OutputWriter& out = context.oOut;
    out.Clear();
    // A null text is handled as an empty one and gives a vertex shader with an empty main.
    text = text ? text : "";
    LineReader first(text);
    // The stage has to be known first, because both width flags below depend on it.
    context.bFragment = first.Next() && Contains(first.Get(), "!!ARBfp1.0");
    context.bWide = HasWideTexCoords(keyLow, context.bFragment);
    context.bWideAttribute = !context.bFragment && (keyLow & ((1u << 11) | (1u << 14) | (1u << 17) | (1u << 20)));
    // Each stage judges its sets from its own text, yet GLSL wants matching varying types at link
    // time, so linked programs must agree on every shared set. A text that names vTexCoord1.z
    // makes set 1 a vec4 and leaves set 0 alone.
    for (int set = 0; set < 8; ++set)
    {
        char names[4][40];
        std::snprintf(names[0], sizeof names[0], "fragment.texcoord[%d].z", set);
        std::snprintf(names[1], sizeof names[1], "fragment.texcoord[%d].w", set);
        std::snprintf(names[2], sizeof names[2], "vTexCoord%d.z", set);
        std::snprintf(names[3], sizeof names[3], "vTexCoord%d.w", set);
        context.aWideSets[set] = context.bWide;
        for (const char* name : names)
            context.aWideSets[set] = context.aWideSets[set] || Contains(text, name);
    }
    if (context.bFragment)
    {
        // Runs after the loop above, which assigns the flags afresh and would wipe out what is set
        // here.
        LineReader lines(text);
        while (lines.Next())
            if (StartsWith(lines.Get(), "TXP"))
                if (const int set = FindUnit(lines.Get(), "fragment.texcoord["); set >= 0)
                    context.aWideSets[set] = true;
        // 3D lookups are an extension of GLSL ES 1.00, named before anything else.
        if (Contains(text, ", 3D;"))
            out.Add("#extension GL_OES_texture_3D : require\n");
        // GLSL ES gives fragment shaders no default float precision, so plain vec4 temporaries
        // rely on this line.
        out.Add("precision mediump float;\n");
    }

    // Each pass gets its own reader, so it starts at the top of the text again.
    const auto eachLine = [text](auto visit)
    {
        LineReader lines(text);
        while (lines.Next())
            visit(lines.Get());
    };
    eachLine([&](const char* line) {
        if (StartsWith(line, "ATTRIB "))
            DeclareAttribute(context, line);
    });
    // Remembers the declared units across lines, since several lookups may share one texture and a
    // second uniform of the same name would not compile.
    bool samplers[8] = {};
    eachLine([&](const char* line) {
        if (StartsWith(line, "PARAM "))
            DeclareParameter(context, line);
        else if (context.bFragment && Contains(line, "texture"))
            DeclareSampler(context, line, samplers);
    });
    bool varyings[8] = {};
    eachLine([&](const char* line) {
        if (!context.bFragment)
        {
            if (StartsWith(line, "OUTPUT "))
                DeclareOutput(context, line);
            return;
        }
        // ATTRIB lines are passed over because DeclareAttribute has already written their
        // varyings.
        if (std::strncmp(line, "ATTRIB", 6) <= 0)
            return;
        const int unit = FindUnit(line, "fragment.texcoord[");
        if (unit < 0 || varyings[unit])
            return;
        // Marks the set so that later lines reading it do not declare the varying again.
        varyings[unit] = true;
        out.Add("varying highp %s vTexCoord%d;\n", context.aWideSets[unit] ? "vec4" : "vec2", unit);
    });
    out.Add("void main()\n{\n");
    // Temporaries and address registers are collected before any instruction is written, because
    // GLSL needs a local declared ahead of its first use.
    eachLine([&](const char* line) {
        if (StartsWith(line, "TEMP "))
            DeclareTemporary(context, line);
        else if (StartsWith(line, "ADDRESS "))
        {
            char name[kLineSize];
            CopyDeclaredName(line, false, name);
            out.Add("int %s;\n", name);
        }
    });
    TranslateInstructions(context, text);
    out.Add("}\n");
    return out.End();
}
}
