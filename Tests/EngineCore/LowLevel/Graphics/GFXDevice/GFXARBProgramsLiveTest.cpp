/*
 * Runs generated shader programs on a headless GL context, which shows what a text comparison
 * cannot: whether a driver accepts them and what they draw. Keys go through the text builder and
 * the translator to GLSL, which is compiled, linked and, for chosen keys, drawn and compared with
 * the hand-written program of the same key. The sweep functions make the key lists, and the
 * fixture holds the host and device that its static helpers share. Special programs are created
 * through the device's caches instead and linked with shaders written here.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXProgramCaches.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXARBProgramTexts.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXARBProgramTranslator.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXProgramSources.h"
#include "Platform/Headless/HeadlessGLHost.h"
#include "Tests/Support/LeakCheckPause.h"
#include "Tests/Support/LivePixels.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/PictureComparison.h"
#include "Tests/Support/ProgramKeyLists.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace Quorin::EngineCore::ARBProgramsLive
{
namespace
{
using Caches = GFXProgramCaches;
using Testing::LeakCheckPause;
using Testing::LogRecorder;
using Texts = GFXARBProgramTexts;
using Translator = GFXARBProgramTranslator;

// Width and height of the target, so a full readback is 32 * 32 * 4 = 4096 bytes.
constexpr uint16 kSize = 32;

// The two halves of a 64-bit program key. Name prints iHigh first so that they read as one number.
struct Key
{
    uint32 iLow;
    uint32 iHigh;
};

// Vertex keys: every flag, bone count, light mix, texture generation mode and matrix.
std::vector<Key> MakeVertexSweep()
{
    std::vector<Key> keys;
    // Single flags and a few combinations: 0x43000000 sets bits 24, 25 and 30, and 0x4400000 sets
    // bits 22 and 26.
    const uint32 kFlags[] = {0,          1u << 7,  1u << 8,  1u << 21, 1u << 22,          1u << 23,          1u << 24,           1u << 25,
                             3u << 24,   0x43000000, 1u << 26, 0x4400000, 1u << 28, 1u << 29, 1u << 31, (1u << 31) | (1u << 28)};
    for (const uint32 flags : kFlags)
        keys.push_back({flags, 0});
    for (uint32 bones = 1; bones <= 4; ++bones)
        for (const uint32 extra : {0u, 1u << 3, 1u << 21, (1u << 8) | (1u << 29)})
            keys.push_back({bones | extra, 0});
    for (uint32 dir = 0; dir <= 3; ++dir)
        for (uint32 point = 0; point <= 3; ++point)
            for (uint32 unshaded = 0; unshaded <= 3; ++unshaded)
            {
                // The directional count starts at bit 3 and the point count at bit 5, two bits
                // each, while the unshaded count goes to the low bits of the high word. Two
                // directional and three point lights give 2 << 3 | 3 << 5 = 0x70.
                const uint32 low = dir << 3 | point << 5;
                keys.push_back({low, unshaded});
                // Sharp falloff on all of them, specular terms and vertex colours.
                keys.push_back({low | 1u << 27 | 1u << 7 | 1u << 23, unshaded | point << 2 | unshaded << 4});
            }
    // A stage's three bits hold the mode in the lower two and the matrix above them; stage 3 with
    // mode 3 gives 3 << 18. With these 32 keys the list has 16 + 16 + 128 + 32 = 192.
    for (uint32 stage = 0; stage < 4; ++stage)
        for (uint32 mode = 0; mode <= 3; ++mode)
            for (const uint32 matrix : {0u, 1u})
                keys.push_back({(mode << 9 | matrix << 11) << (3 * stage) | 1u << 8, 0});
    return keys;
}

// Fragment keys: every combine mode with every flag the device can run, then the light mixes with
// their per-pixel features.
std::vector<Key> MakeFragmentSweep(const GFXDeviceCaps& caps)
{
    std::vector<Key> keys;
    // The entries are or-ed into a combine mode that fills the lowest four bits, so a flag must
    // stay clear of those. The first entry runs the mode by itself.
    std::vector<Key> flags = {{0, 0},        {1u << 6, 0},  {1u << 8, 0},  {1u << 9, 0},  {1u << 10, 0},       {1u << 12, 0},
                              {1u << 13, 0}, {1u << 21, 0}, {0, 1u << 19}, {1u << 23, 0}, {1u << 24, 0},       {1u << 25, 0},
                              {1u << 26, 0}, {1u << 27, 0}, {1u << 28, 0}, {1u << 30, 0}, {1u << 20, 0},       {1u << 31, 0},
                              {1u << 15, 0}, {1u << 29, 0}, {(1u << 23) | (1u << 28) | (1u << 24) | (1u << 9), 0}};
    // Keys with bit 11 are added only where the device has multiple render targets.
    if (caps.bMultipleRenderTargets)
        flags.insert(flags.end(), {{1u << 11, 0}, {(1u << 11) | (1u << 12), 0}, {(1u << 11) | (1u << 13), 0}});
    for (uint32 mode = 0; mode <= 12; ++mode)
        for (const Key& flag : flags)
            keys.push_back({mode | flag.iLow, flag.iHigh});
    // Per-pixel features on a directional and a point light, by mode.
    const uint32 kPerPixel[] = {0,
                                1u << 17,
                                (1u << 17) | (1u << 14),
                                (1u << 17) | (1u << 14) | (1u << 19),
                                1u << 15,
                                (1u << 15) | (1u << 22),
                                (1u << 15) | (1u << 18) | (1u << 29),
                                (1u << 15) | (1u << 17) | (1u << 14) | (1u << 16),
                                (1u << 16),
                                (1u << 21) | (1u << 17),
                                (1u << 20) | (1u << 15) | (1u << 18) | (1u << 14) | (1u << 19) | (1u << 17)};
    // 12 modes, 11 feature sets and 4 light words make 528 keys before the filter. The light words
    // are one directional, one point, one unshaded light, and the three together with their sharp
    // counts set.
    for (uint32 mode = 0; mode <= 11; ++mode)
        for (const uint32 features : kPerPixel)
            for (const uint32 high : {1u, 1u << 3, 1u << 7, 1u | 1u << 3 | 1u << 7 | 1u << 11 | 1u << 15})
                keys.push_back({mode | 1u << 8 | features, high});
    // Light counts up to what a pass holds per pixel, the sharp ones from the front.
    for (uint32 dir = 0; dir <= 6; dir += 2)
        for (const uint32 point : {0u, 1u, 5u, 12u})
            for (const uint32 unshaded : {0u, 3u, 12u})
                for (const uint32 features : {0u, 1u << 17})
                {
                    // Half of the point and unshaded lights, rounded down, count as sharp. Two
                    // directional, five point and three unshaded lights give 2 | 5 << 3 | 3 << 7 |
                    // 2 << 11 | 1 << 15 = 0x91aa.
                    const uint32 high = dir | point << 3 | unshaded << 7 | (point / 2) << 11 | (unshaded / 2) << 15;
                    // With no light of any kind there is nothing to mix, so that combination adds
                    // no key.
                    if (high)
                        keys.push_back({0x101 | features, high | 1u << 19});
                }
    // Filtering at the end covers the groups above in one place, so the length of the list depends
    // on the device.
    std::erase_if(keys, [&](const Key& key) { return !GFXProgramKeys::IsKeySupported(caps, 0, 1, key.iLow, key.iHigh); });
    return keys;
}

// One context for the whole suite: every program of the sweep is compiled on it.
class GFXARBProgramsLiveTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Set before the context is created, so that Mesa finds it when it starts. With the shader
        // cache off the driver compiles the sources instead of loading an earlier result.
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        pHost = new Platform::HeadlessGLHost;
        pDevice = new GFXDevice;
        // The context has to exist before the device gets the host and is initialised. An ASSERT
        // leaves this function at the first step that fails.
        ASSERT_TRUE(pHost->Create(kSize, kSize, false));
        pDevice->SetHost(pHost);
        ASSERT_TRUE(pDevice->Init({.iWidth = kSize, .iHeight = kSize}));
        ASSERT_TRUE(pDevice->BeginFrame());
    }
    static void TearDownTestSuite()
    {
        // The device shuts down while the host's context still exists. The drawing fixture is a
        // suite of its own and inherits both functions, so the pointers are filled anew for it.
        pDevice->Shutdown();
        pHost->Destroy();
        delete pDevice;
        delete pHost;
    }

    // A compiled shader of the source, or 0 with the driver's log as a failure.
    static GLuint Compile(GLenum kind, const char* source, const std::string& what)
    {
        const GFXGLFunctions& gl = GL();
        const GLuint shader = gl.pfnCreateShader(kind);
        gl.pfnShaderSource(shader, 1, &source, nullptr);
        gl.pfnCompileShader(shader);
        GLint compiled = 0;
        gl.pfnGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
        if (compiled)
            return shader;
        char log[2048] = {};
        gl.pfnGetShaderInfoLog(shader, sizeof log, nullptr, log);
        // ADD_FAILURE does not end the test, so a sweep goes on to its next key. The source is
        // printed too, because the driver's log refers to places in it.
        ADD_FAILURE() << what << ": " << log << "\n" << source;
        gl.pfnDeleteShader(shader);
        return 0;
    }
    static GLuint Link(GLuint vertex, GLuint fragment, const std::string& what)
    {
        const GFXGLFunctions& gl = GL();
        // Compile has already reported a missing shader, so this adds no second failure.
        if (!vertex || !fragment)
            return 0;
        GLuint program = gl.pfnCreateProgram();
        gl.pfnAttachShader(program, vertex);
        gl.pfnAttachShader(program, fragment);
        // The locations are also the order of the streams in Draw. aTexCoord1 and aWeight share
        // location 6, which works as long as a program uses one of the two; binding a name that
        // the shader lacks has no effect.
        static constexpr std::pair<GLuint, const char*> kAttributes[] = {{0, "aPosition"}, {1, "aNormal"},    {2, "aColor"},     {3, "aTangent"}, {4, "aLmpCoord"},
                                                                         {5, "aTexCoord0"}, {6, "aTexCoord1"}, {6, "aWeight"}, {7, "aMatrix"}};
        // Attribute bindings take effect at the next link, so they have to come before it.
        for (const auto& [location, name] : kAttributes)
            gl.pfnBindAttribLocation(program, location, name);
        gl.pfnLinkProgram(program);
        GLint linked = 0;
        gl.pfnGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked)
        {
            char log[2048] = {};
            gl.pfnGetProgramInfoLog(program, sizeof log, nullptr, log);
            ADD_FAILURE() << what << ": " << log;
            gl.pfnDeleteProgram(program);
            // Callers hand the result to pfnDeleteProgram without a check, and GL ignores a 0
            // there.
            program = 0;
        }
        return program;
    }
    static std::string Generated(bool fragment, const Key& key)
    {
        // The same key goes into both steps: the builder makes the program text from it and the
        // translator the coordinate widths. The caller gets a copy, so a vertex and a fragment
        // text can be held at once.
        const char* text = Texts::Build(0, fragment, key.iLow, key.iHigh, pDevice->GetCaps());
        return Translator::TranslateARBProgramToGLSL(key.iLow, key.iHigh, text);
    }
    static std::string Name(const char* kind, const Key& key)
    {
        char text[64];
        // Low word 0x101 with high word 8 prints as "fragment 0000000800000101".
        std::snprintf(text, sizeof text, "%s %08x%08x", kind, key.iHigh, key.iLow);
        return text;
    }

    // Every varying a generic fragment program may read, two- or four-wide coordinates.
    static std::string MakeVaryingsVertexSource(bool wide)
    {
        // A fragment shader links only if the varyings it reads are declared in the vertex shader
        // with the same type. Declaring more than it reads is allowed, so one source serves many
        // fragment programs.
        std::string source = "attribute vec4 aPosition;\nvarying lowp vec4 vColor;\nvarying float vFogCoord;\nvarying vec4 vNormal;\n"
                             "varying vec4 vTangent;\nvarying vec4 vEyePos;\n";
        for (int set = 0; set < 8; ++set)
            source += std::string("varying highp ") + (wide ? "vec4" : "vec2") + " vTexCoord" + std::to_string(set) + ";\n";
        source += "void main()\n{\ngl_Position = aPosition;\nvColor = aPosition;\nvFogCoord = aPosition.x;\nvNormal = aPosition;\n"
                  "vTangent = aPosition;\nvEyePos = aPosition;\n";
        for (int set = 0; set < 8; ++set)
            source += "vTexCoord" + std::to_string(set) + " = aPosition" + (wide ? "" : ".xy") + ";\n";
        return source + "}\n";
    }

    // Static because SetUpTestSuite runs without a fixture object. The suite owns both objects
    // from its set-up to its tear-down.
    static Platform::HeadlessGLHost* pHost;
    static GFXDevice* pDevice;
};
Platform::HeadlessGLHost* GFXARBProgramsLiveTest::pHost = nullptr;
GFXDevice* GFXARBProgramsLiveTest::pDevice = nullptr;

// The whole sweep takes a quarter of a minute under the sanitizers; CI compiles an even slice of it
// (every fourth vertex key, every eighth fragment key), and QUORIN_FULL_PROGRAM_SWEEP=1 runs all of it.
std::vector<Key> Slice(std::vector<Key> keys, size_t stride)
{
    const char* full = std::getenv("QUORIN_FULL_PROGRAM_SWEEP");
    // The value has to be exactly 1; another one still gives the slice.
    if (full && std::string(full) == "1")
        return keys;
    std::vector<Key> slice;
    // The first key is part of the slice whatever the stride. The 192 vertex keys with stride 4
    // leave 48, at indices 0 to 188.
    for (size_t i = 0; i < keys.size(); i += stride)
        slice.push_back(keys[i]);
    return slice;
}

TEST_F(GFXARBProgramsLiveTest, EveryGeneratedGenericProgramCompilesAndLinks)
{
    // Named so that it lives to the end of the test; an unnamed temporary would be gone after this
    // statement.
    [[maybe_unused]] const LeakCheckPause pause;
    const GFXGLFunctions& gl = GL();
    // Vertex programs with a fragment shader that reads their colour.
    const GLuint colorFragment = Compile(GL_FRAGMENT_SHADER, "varying lowp vec4 vColor;\nvoid main()\n{\ngl_FragColor = vColor;\n}\n", "colour");
    const std::vector<Key> vertexKeys = Slice(MakeVertexSweep(), 4);
    for (const Key& key : vertexKeys)
    {
        const std::string what = Name("vertex", key);
        const std::string source = Generated(false, key);
        const GLuint vertex = Compile(GL_VERTEX_SHADER, source.c_str(), what);
        // The partner reads vColor, so a vertex program that does not declare it fails here. The
        // program is needed for its link result alone and is deleted straight away.
        gl.pfnDeleteProgram(Link(vertex, colorFragment, what));
        gl.pfnDeleteShader(vertex);
    }
    gl.pfnDeleteShader(colorFragment);
    // Fragment programs with a vertex shader that writes every varying they may read.
    const std::string varyings[2] = {MakeVaryingsVertexSource(false), MakeVaryingsVertexSource(true)};
    const GLuint vertices[2] = {Compile(GL_VERTEX_SHADER, varyings[0].c_str(), "varyings"), Compile(GL_VERTEX_SHADER, varyings[1].c_str(), "wide varyings")};
    const std::vector<Key> fragmentKeys = Slice(MakeFragmentSweep(pDevice->GetCaps()), 8);
    for (const Key& key : fragmentKeys)
    {
        const std::string what = Name("fragment", key);
        const std::string source = Generated(true, key);
        const GLuint fragment = Compile(GL_FRAGMENT_SHADER, source.c_str(), what);
        // The bool serves as the index: false picks the two-wide source, true the four-wide one.
        // It comes from the same low word that shaped the fragment text, so the types of the
        // vTexCoord varyings agree.
        gl.pfnDeleteProgram(Link(vertices[Translator::HasWideTexCoords(key.iLow, true)], fragment, what));
        gl.pfnDeleteShader(fragment);
    }
    gl.pfnDeleteShader(vertices[0]);
    gl.pfnDeleteShader(vertices[1]);
}
}
}

namespace Quorin::EngineCore::ARBProgramsLive
{
namespace
{
using Pixels = std::vector<uint8>;
using Value = std::array<float, 4>;

// The inputs both programs of a comparison draw with: four vertices of a quad with every attribute,
// two textures, and every uniform the keys below read.
struct DrawInputs
{
    // Four floats a vertex in strip order: bottom left, bottom right, top left, top right. Edges
    // at 0.9 leave 0.1 * 16 = 1.6 pixels free on each side, so an unskinned quad shows a border of
    // the clear colour and a moved outline is noticed.
    static constexpr float kPositions[16] = {-0.9f, -0.9f, 0.2f, 1.0f, 0.9f, -0.9f, 0.2f, 1.0f, -0.9f, 0.9f, -0.2f, 1.0f, 0.9f, 0.9f, -0.2f, 1.0f};
    // Unit vectors: for the last one 0.36 * 0.36 + 0.48 * 0.48 + 0.8 * 0.8 = 1. Draw feeds them to
    // the tangent attribute as well.
    static constexpr float kNormals[16] = {0.0f, 0.0f, 1.0f, 0.0f, 0.6f, 0.0f, 0.8f, 0.0f, 0.0f, 0.6f, 0.8f, 0.0f, 0.36f, 0.48f, 0.8f, 0.0f};
    // No red, green or blue value exceeds 0.45, so a program that doubles the vertex colour stays
    // below 1 and clamping cannot hide a difference.
    static constexpr float kColors[16] = {0.2f, 0.3f, 0.4f, 0.9f, 0.4f, 0.1f, 0.2f, 0.5f, 0.3f, 0.45f, 0.1f, 0.7f, 0.1f, 0.2f, 0.3f, 1.0f};
    static constexpr float kTexCoords0[16] = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f};
    static constexpr float kTexCoords1[16] = {0.2f, 0.1f, 0.0f, 1.0f, 0.9f, 0.3f, 0.0f, 1.0f, 0.1f, 0.8f, 0.0f, 1.0f, 0.7f, 0.95f, 0.0f, 1.0f};
    // The weights of a vertex add up to 1, so blending the bones does not scale the position by
    // itself.
    static constexpr float kWeights[16] = {0.7f, 0.3f, 0.0f, 0.0f, 0.5f, 0.5f, 0.0f, 0.0f, 0.2f, 0.8f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f};
    static constexpr float kMatrices[16] = {0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f};

    static const std::vector<std::pair<const char*, Value>>& Uniforms()
    {
        // Built on the first call and shared afterwards. The list serves different keys, so a
        // given program may lack some of the names.
        static const std::vector<std::pair<const char*, Value>> uniforms = {
            {"uVPModelViewRow0", {1, 0, 0, 0}},      {"uVPModelViewRow1", {0, 1, 0, 0}},
            {"uVPModelViewRow2", {0, 0, 1, -3}},     {"uVPModelViewRow3", {0, 0, 0, 1}},      {"uVPModelViewITRow0", {1, 0, 0, 0}},
            {"uVPModelViewITRow1", {0, 1, 0, 0}},    {"uVPModelViewITRow2", {0, 0, 1, 0}},    {"uVPEmissive", {0.15f, 0.1f, 0.05f, 1}},
            {"uVPShininess", {8, 0, 0, 0}},          {"uVPSpecular", {0, 0, 0, 0}},           {"uVPLight0Dir", {0, 0.6f, 0.8f, 0}},
            {"uVPLight0Half", {0, 0, 1, 0}},         {"uVPLight0Color", {0.5f, 0.4f, 0.3f, 1}}, {"uVPHeightFogParams", {0, 0, -0.5f, 0}},
            {"uFPAlphaParams", {0.3f, 0, 0, 0.8f}},  {"uFPFogParams", {0.1f, 0.6f, 0.3f, 1.5f}}, {"uFPEffectParams", {0.7f, 0, 0, 1}},
            {"uFPSpecular", {0, 0, 0, 8}},           {"uFPLight0Dir", {0.0f, 0.6f, 0.8f, 0}}, {"uFPLight0Half", {0, 0, 1, 0}},
            {"uFPLight0Color", {0.6f, 0.5f, 0.4f, 1}}, {"uFPLight0Pos", {0.2f, 0.1f, -2.5f, 0.4f}}};
        return uniforms;
    }
    // Bone 0 moves right, bone 1 shrinks: three rows each.
    static constexpr float kPalette[24] = {1, 0, 0, 0.05f, 0, 1, 0, 0, 0, 0, 1, 0, 0.9f, 0, 0, 0, 0, 0.9f, 0, 0, 0, 0, 0.9f, 0};
};

class GFXARBProgramsDrawLiveTest : public GFXARBProgramsLiveTest
{
protected:
    void SetUp() override
    {
        const GFXGLFunctions& gl = GL();
        gl.pfnGenTextures(2, aTextures);
        for (uint32 unit = 0; unit < 2; ++unit)
        {
            uint8 texels[4 * 4 * 4];
            for (uint32 y = 0; y < 4; ++y)
                for (uint32 x = 0; x < 4; ++x)
                {
                    uint8* texel = texels + 4 * (4 * y + x);
                    // Red and blue vary along x, green and alpha along y, and the second unit is
                    // shifted by 10 in red and 20 in blue, so a mirrored coordinate or a swapped
                    // texture shows. Red ends at 40 + 150 + 10 = 200 and blue at 200 - 120 - 20 =
                    // 60, so no value wraps in a byte.
                    texel[0] = uint8(40 + 50 * x + 10 * unit);
                    texel[1] = uint8(30 + 60 * y);
                    texel[2] = uint8(200 - 40 * x - 20 * unit);
                    texel[3] = uint8(80 + 50 * y);
                }
            // Texture 0 stays bound to unit 0 and texture 1 to unit 1, the numbers Draw gives to
            // the sampler uniforms.
            gl.pfnActiveTexture(GL_TEXTURE0 + unit);
            gl.pfnBindTexture(GL_TEXTURE_2D, aTextures[unit]);
            gl.pfnTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
            // Just level 0 is uploaded. GL's default minification filter needs mipmaps and would
            // leave the texture incomplete.
            gl.pfnTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            gl.pfnTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
    }
    void TearDown() override { GL().pfnDeleteTextures(2, aTextures); }

    // The whole target drawn by the program; empty when it does not link.
    static Pixels Draw(GLuint program)
    {
        const GFXGLFunctions& gl = GL();
        // The empty vector is how a failed build reaches the test, which checks the size before it
        // reads pixels.
        if (!program)
            return {};
        gl.pfnUseProgram(program);
        // Uniform calls act on the program in use, hence after pfnUseProgram. A name the program
        // lacks has location -1, which GL ignores, so one list fits them all.
        for (const auto& [name, value] : DrawInputs::Uniforms())
            gl.pfnUniform4fv(gl.pfnGetUniformLocation(program, name), 1, value.data());
        // The identity reads the same by rows and by columns, so the two programs need not agree
        // on that order.
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        gl.pfnUniformMatrix4fv(gl.pfnGetUniformLocation(program, "uVPModelViewProj"), 1, GL_FALSE, identity);
        // Two bones of three rows make 6 vec4, the 24 floats of the palette.
        gl.pfnUniform4fv(gl.pfnGetUniformLocation(program, "uVPSkinMatrices"), 6, DrawInputs::kPalette);
        gl.pfnUniform1i(gl.pfnGetUniformLocation(program, "uFPTexture0"), 0);
        gl.pfnUniform1i(gl.pfnGetUniformLocation(program, "uFPTexture1"), 1);
        // Indexed by the locations that Link binds: 3 is the tangent, 4 is aLmpCoord, and 6 gets
        // the weights even where a program uses that location for aTexCoord1.
        const float* streams[8] = {DrawInputs::kPositions,   DrawInputs::kNormals,     DrawInputs::kColors,  DrawInputs::kNormals,
                                   DrawInputs::kTexCoords1,  DrawInputs::kTexCoords0,  DrawInputs::kWeights, DrawInputs::kMatrices};
        // With no buffer bound the stream pointers are addresses in client memory. The arrays are
        // static, so they are still there when the draw call reads them.
        gl.pfnBindBuffer(GL_ARRAY_BUFFER, 0);
        for (GLuint location = 0; location < 8; ++location)
        {
            gl.pfnEnableVertexAttribArray(location);
            gl.pfnVertexAttribPointer(location, 4, GL_FLOAT, GL_FALSE, 0, streams[location]);
        }
        // State left by earlier work on the shared context could change the picture, so what
        // matters to it is set before the draw.
        gl.pfnDisable(GL_BLEND);
        gl.pfnDisable(GL_DEPTH_TEST);
        gl.pfnDisable(GL_CULL_FACE);
        gl.pfnColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.pfnViewport(0, 0, kSize, kSize);
        // Opaque blue reads back as 0, 0, 255, which the test looks for to tell an uncovered
        // centre.
        gl.pfnClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        gl.pfnClear(GL_COLOR_BUFFER_BIT);
        gl.pfnDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        for (GLuint location = 0; location < 8; ++location)
            gl.pfnDisableVertexAttribArray(location);
        Pixels pixels(kSize * kSize * 4);
        // Rows of four-byte pixels already meet GL's default pack alignment of 4, so they arrive
        // without padding and fill the vector exactly.
        gl.pfnReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        gl.pfnUseProgram(0);
        return pixels;
    }
    static Pixels DrawPair(const char* vertexSource, const char* fragmentSource, const std::string& what)
    {
        const GFXGLFunctions& gl = GL();
        const GLuint vertex = Compile(GL_VERTEX_SHADER, vertexSource, what);
        const GLuint fragment = Compile(GL_FRAGMENT_SHADER, fragmentSource, what);
        const GLuint program = Link(vertex, fragment, what);
        // Attached shaders that are deleted live on until their program goes, so they can be
        // released before drawing. A 0 from a failed compile is ignored.
        gl.pfnDeleteShader(vertex);
        gl.pfnDeleteShader(fragment);
        Pixels pixels = Draw(program);
        gl.pfnDeleteProgram(program);
        return pixels;
    }

    GLuint aTextures[2] = {};
};

// The hand-written source is the reference. Both versions are drawn with the same inputs by the
// same function, so a difference in the pixels comes from the shaders.
TEST_F(GFXARBProgramsDrawLiveTest, GeneratedAndHandWrittenProgramsOfAKeyDrawTheSamePixels)
{
    [[maybe_unused]] const LeakCheckPause pause;
    struct Pair
    {
        Key oVertex;
        Key oFragment;
    };
    // The two keys of a pair have to agree on the features they share. Fog sets bit 24 in the
    // vertex key and bit 9 in the fragment key; the point light sets bit 28 in one and 1 << 3 in
    // the other's high word.
    const Pair pairs[] = {
        {{0, 0}, {0x100, 0}},           // vertex colour doubled, constant alpha
        {{0, 0}, {0x101, 0}},           // one map
        {{0, 0}, {0x102, 0}},           // two maps modulated
        {{0, 0}, {0x40000101, 0}},      // alpha test
        {{0x1000000, 0}, {0x301, 0}},   // distance fog
        {{0x8, 0}, {0x101, 0}},         // a directional light per vertex
        {{2, 0}, {0x101, 0}},           // two bones
        {{0x100, 0}, {0x101, 1}},       // a directional light per pixel
        {{0x10000100, 0}, {0x101, 8}},  // a point light per pixel
    };
    for (const Pair& pair : pairs)
    {
        const std::string what = Name("vertex", pair.oVertex) + " " + Name("fragment", pair.oFragment);
        const char* writtenVertex = GFXProgramSources::GetGenericVertexProgramSource(pair.oVertex.iLow, pair.oVertex.iHigh);
        const char* writtenFragment = GFXProgramSources::GetGenericFragmentProgramSource(pair.oFragment.iLow, pair.oFragment.iHigh);
        // An empty source would mean that the key has no hand-written program to compare with.
        ASSERT_TRUE(writtenVertex[0] && writtenFragment[0]) << what;
        const Pixels expected = DrawPair(writtenVertex, writtenFragment, what);
        const std::string vertex = Generated(false, pair.oVertex);
        const std::string fragment = Generated(true, pair.oFragment);
        const Pixels actual = DrawPair(vertex.c_str(), fragment.c_str(), what);
        // Checked before the centre is indexed, because a program that did not link gives an empty
        // vector.
        ASSERT_EQ(expected.size(), size_t(kSize * kSize * 4)) << what;
        ASSERT_EQ(actual.size(), expected.size()) << what;
        // The quad covers the middle of the target in both.
        const size_t centre = 4 * (kSize / 2 * kSize + kSize / 2);
        // Two targets that show nothing but the clear colour would compare as equal, so the centre
        // must not be blue. Its offset is 4 * (16 * 32 + 16) = 2112.
        EXPECT_FALSE(expected[centre] == 0 && expected[centre + 1] == 0 && expected[centre + 2] == 255) << what;
        Testing::ExpectSamePixels(actual, expected, kSize, 4, what.c_str());
    }
}
}
}

namespace Quorin::EngineCore::ARBProgramsLive
{
namespace
{
// A vertex shader of the test that writes the named varyings (vec4 unless given with their type).
std::string MakeWritingVertexSource(const std::vector<std::string>& varyings)
{
    std::string declarations = "attribute vec4 aPosition;\n", body;
    for (const std::string& varying : varyings)
    {
        // The last space splits an entry: "highp vec2 vTexCoord0" has the type "highp vec2" and
        // the name vTexCoord0. An entry without a space, such as vEyePos, is a name of type vec4.
        const bool typed = varying.find(' ') != std::string::npos;
        const std::string name = typed ? varying.substr(varying.rfind(' ') + 1) : varying;
        const std::string type = typed ? varying.substr(0, varying.rfind(' ')) : "vec4";
        declarations += "varying " + type + " " + name + ";\n";
        // The value written is cut to the varying's width, since GLSL does not narrow a vec4 in an
        // assignment.
        body += name + " = " + (type.find("vec2") != std::string::npos ? "aPosition.xy" : type.find("float") != std::string::npos ? "aPosition.x" : "aPosition") +
                ";\n";
    }
    return declarations + "void main()\n{\ngl_Position = aPosition;\n" + body + "}\n";
}

std::vector<std::string> CoordinateSets(const char* type)
{
    std::vector<std::string> sets;
    for (int set = 0; set < 8; ++set)
        sets.push_back(std::string("highp ") + type + " vTexCoord" + std::to_string(set));
    return sets;
}

TEST_F(GFXARBProgramsLiveTest, EverySpecialProgramOfTheTextPathCompilesAndLinksWithItsPartner)
{
    [[maybe_unused]] const LeakCheckPause pause;
    // Created before the first program so that warnings from any of the steps below are in the
    // record checked at the end.
    const LogRecorder log;
    GFXDevice& device = *pDevice;
    // Pairs the catalogue draws with: the water surfaces, and the chromatic aberration pass.
    EXPECT_TRUE(device.SetupSpecialProgram(3, 38));
    EXPECT_TRUE(device.SetupSpecialProgram(4, 39));
    EXPECT_TRUE(device.SetupSpecialProgram(4, 56));
    EXPECT_TRUE(device.SetupSpecialProgram(63, 102));
    // The others with shaders of the test that write or read what they do.
    const auto linksWith = [&](uint64 key, bool fragment, const std::string& partner)
    {
        const std::string what = std::string(fragment ? "special fragment " : "special vertex ") + std::to_string(key);
        const bool created = fragment ? device.CheckCreateSpecialFragmentProgram(key) : device.CheckCreateSpecialVertexProgram(key);
        EXPECT_TRUE(created) << what;
        const Caches& caches = device.GetProgramCaches();
        const uint32 name = fragment ? caches.aFragmentPrograms[1].Get(key)->iName : caches.aVertexPrograms[1].Get(key)->iName;
        // A program can be in the cache under the failed name, so the name is checked too before
        // it is linked.
        if (!created || name == Caches::kFailedName)
            return;
        const GLuint other = Compile(fragment ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER, partner.c_str(), what + " partner");
        // Link takes the vertex shader first, so the order depends on which side the cached
        // program is. The cached name is not deleted here, because it belongs to the device's
        // caches; the partner does not.
        GL().pfnDeleteProgram(fragment ? Link(other, name, what) : Link(name, other, what));
        GL().pfnDeleteShader(other);
    };
    linksWith(54, false, "precision mediump float;\nvarying vec4 vPos;\nvarying vec4 vPosPos;\nvoid main()\n{\ngl_FragColor = vPos + vPosPos;\n}\n");
    // The partner sums the varyings so that each is really read. Set 1 is four-wide and the others
    // two-wide, and a different width in the program would fail the link.
    linksWith(55, false, "precision mediump float;\nvarying lowp vec4 vColor;\nvarying highp vec2 vTexCoord0;\nvarying highp vec4 vTexCoord1;\n"
                         "varying highp vec2 vTexCoord2;\nvarying highp vec2 vTexCoord3;\nvoid main()\n{\n"
                         "gl_FragColor = vColor + vTexCoord1 + vec4(vTexCoord0 + vTexCoord2 + vTexCoord3, 0.0, 0.0);\n}\n");
    std::vector<std::string> plain = CoordinateSets("vec2");
    plain.push_back("lowp vec4 vColor");
    // These fragment programs get two-wide coordinate sets and the colour from one partner text,
    // whichever of them they read.
    for (const uint32 id : {4u, 5u, 9u, 57u, 58u, 59u, 76u})
        linksWith(id, true, MakeWritingVertexSource(plain));
    std::vector<std::string> receiver = CoordinateSets("vec4");
    // This partner has four-wide sets and two more vec4 varyings in place of the colour.
    receiver.insert(receiver.end(), {"vEyePos", "vNormal"});
    for (const uint32 id : {14u, 22u, 23u, 25u, 33u, 34u})
        linksWith(id, true, MakeWritingVertexSource(receiver));
    // Mesa's contexts have 3D textures: the colour grading programs compile with the extension named.
    ASSERT_TRUE(device.GetCaps().bTexture3D);
    for (const uint32 id : {77u, 78u})
        linksWith(id, true, MakeWritingVertexSource(plain));
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(log.Warnings().empty()) << log.Warnings().front();
}
}
}

namespace Quorin::EngineCore::ARBProgramsLive
{
namespace
{
// Colours worked out by hand from what the special programs compute, on a one-texel texture of
// (200, 100, 50, 128).
TEST_F(GFXARBProgramsLiveTest, SpecialTextProgramsComputeWhatTheirFormulasSay)
{
    [[maybe_unused]] const LeakCheckPause pause;
    const GFXGLFunctions& gl = GL();
    GLuint texture = 0;
    gl.pfnGenTextures(1, &texture);
    // Samplers start at 0 after a link, so a texture on unit 0 is found without setting a sampler
    // uniform.
    gl.pfnActiveTexture(GL_TEXTURE0);
    gl.pfnBindTexture(GL_TEXTURE_2D, texture);
    const uint8 texel[4] = {200, 100, 50, 128};
    gl.pfnTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    gl.pfnTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.pfnTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The coordinates vary over the target, but a texture of one texel gives the same value
    // everywhere.
    const std::string vertexSource = MakeWritingVertexSource({"highp vec2 vTexCoord0", "highp vec2 vTexCoord1", "highp vec2 vTexCoord2"});
    const GLuint vertex = Compile(GL_VERTEX_SHADER, vertexSource.c_str(), "coordinates");
    const float red = 200.0f / 255.0f;
    // Rounds to the nearest byte: 0.4 gives 102 and 0.5 gives 128.
    const auto channel = [](float value) { return int(value * 255.0f + 0.5f); };
    struct Case
    {
        uint32 iId;
        std::vector<std::pair<const char*, Value>> aCustoms;
        std::array<int, 4> aExpected;
    };
    // Program 57 spreads the texel's alpha of 128 over the four channels. Program 58 computes 1 -
    // (1 - c) * red, so c = 0.2 gives 255 - 0.8 * 200 = 95. Program 102 keeps the colour and takes
    // alpha from the uniform. For 76 the depth is 200 / 255, so z is 1.275, and red is 0.6375 -
    // 0.5 * 0.275 = 0.5.
    const Case cases[] = {
        {57, {}, {128, 128, 128, 128}},
        {58,
         {{"uFPCustom0", Value{0.2f, 0.4f, 0.6f, 0.8f}}},
         {channel(1.0f - 0.8f * red), channel(1.0f - 0.6f * red), channel(1.0f - 0.4f * red), channel(1.0f - 0.2f * red)}},
        {102, {{"uFPCustom0", Value{0.0f, 0.0f, 0.0f, 0.4f}}}, {200, 100, 50, channel(0.4f)}},
        // z = 1 / depth; fract((0.5, 1, 2, 4) z) = (0.6375, 0.275, 0.55, 0.1); minus 0.5 of the next in red.
        {76,
         {{"uFPCustom0", Value{0.0f, 1.0f, 1.0f, 0.0f}}, {"uFPCustom1", Value{0.5f, 1.0f, 2.0f, 4.0f}}, {"uFPCustom2", Value{0.5f, 0.0f, 0.0f, 0.0f}}},
         {channel(0.5f), channel(0.275f), channel(0.55f), channel(0.1f)}},
    };
    for (const Case& test : cases)
    {
        ASSERT_TRUE(pDevice->CheckCreateSpecialFragmentProgram(test.iId)) << test.iId;
        const GLuint program = Link(vertex, pDevice->GetProgramCaches().aFragmentPrograms[1].Get(test.iId)->iName, "special fragment");
        ASSERT_NE(program, 0u);
        gl.pfnUseProgram(program);
        for (const auto& [name, value] : test.aCustoms)
            gl.pfnUniform4fv(gl.pfnGetUniformLocation(program, name), 1, value.data());
        // Draws with whatever program is in use, so it has to stay between the two pfnUseProgram
        // calls.
        const Testing::LiveColour centre = Testing::DrawCoverAndReadCentre(kSize);
        gl.pfnUseProgram(0);
        gl.pfnDeleteProgram(program);
        // Adds the program's id to failures reported inside the helper, which does not know it.
        SCOPED_TRACE(test.iId);
        Testing::ExpectLivePixel(centre, test.aExpected);
    }
    // One vertex shader serves the cases above, so it is released after the loop.
    gl.pfnDeleteShader(vertex);
    gl.pfnDeleteTextures(1, &texture);
}
}
}
