#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXProgramCaches.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXProgramSources.h"
#include "Tests/Support/LeakCheckPause.h"
#include "Tests/Support/LiveDeviceTest.h"
#include "Tests/Support/LiveGLProgram.h"
#include "Tests/Support/LivePixels.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/ProgramKeyLists.h"
#include "Tests/Support/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace Quorin::EngineCore::ProgramsLive
{
namespace
{
using Caches = GFXProgramCaches;
using Testing::LeakCheckPause;
using Testing::LogRecorder;

// Every varying a generic fragment program may read, written by a vertex shader of the test; the
// projected decals read their first two coordinates as vec4.
std::string MakeVaryingsVertexSource(bool projected)
{
    const char* coordinate = projected ? "vec4" : "vec2";
    std::ostringstream source;
    source << "attribute vec4 aPosition;\nvarying lowp vec4 vColor;\nvarying mediump float vFogCoord;\n"
              "varying mediump vec4 vNormal;\nvarying mediump vec4 vTangent;\nvarying highp vec4 vEyePos;\n"
           << "varying highp " << coordinate << " vTexCoord0;\nvarying highp " << coordinate << " vTexCoord1;\nvarying highp vec2 vTexCoord2;\n"
           << "void main()\n{\ngl_Position = aPosition;\nvColor = aPosition;\nvFogCoord = aPosition.x;\nvNormal = aPosition;\n"
              "vTangent = aPosition;\nvEyePos = aPosition;\nvTexCoord0 = aPosition" << (projected ? "" : ".xy")
           << ";\nvTexCoord1 = aPosition" << (projected ? "" : ".xy") << ";\nvTexCoord2 = aPosition.xy;\n}\n";
    return source.str();
}

// The water surface's vertex side is built from program text that has no hand-written source.
constexpr const char* kWaterVertexSource = R"(
attribute vec4 aPosition;
varying vec4 vReflectionUVs;
varying vec4 vRefractionUVs;
varying vec4 vNormalMapUVs;
varying vec4 vFoamMapUVs;
varying vec4 vNormal;
varying vec4 vPos;
varying lowp vec4 vColor;
void main()
{
    gl_Position = aPosition;
    vReflectionUVs = aPosition;
    vRefractionUVs = aPosition;
    vNormalMapUVs = aPosition;
    vFoamMapUVs = aPosition;
    vNormal = aPosition;
    vPos = aPosition;
    vColor = aPosition;
}
)";

// The OpenGL ES 2.0 device on Mesa's surfaceless platform.
class GFXDeviceProgramsLiveTest : public Testing::LiveGLES2DeviceTest
{
protected:
    void TearDown() override
    {
        LiveGLES2DeviceTest::TearDown();
        CoreServices::SetRootPath(nullptr);
    }

    static GLuint CompileTestVertex(const char* source)
    {
        const GFXGLFunctions& gl = GL();
        const GLuint vertex = gl.pfnCreateShader(GL_VERTEX_SHADER);
        gl.pfnShaderSource(vertex, 1, &source, nullptr);
        gl.pfnCompileShader(vertex);
        return vertex;
    }
    // A program of a vertex shader of the test and the cached fragment shader of `key`; 0, with the
    // driver's log as a failure, when it does not link.
    GLuint LinkWithTestVertex(uint32 family, uint64 key, GLuint vertex) const
    {
        const Caches::FragmentProgram* fragment = pDevice->GetProgramCaches().aFragmentPrograms[family].Get(key);
        if (!fragment || fragment->iName == Caches::kFailedName)
            return 0;
        const GFXGLFunctions& gl = GL();
        GLuint program = gl.pfnCreateProgram();
        gl.pfnAttachShader(program, vertex);
        gl.pfnAttachShader(program, fragment->iName);
        gl.pfnBindAttribLocation(program, 0, "aPosition");
        gl.pfnLinkProgram(program);
        GLint linked = 0;
        gl.pfnGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked)
        {
            char log[1024] = {};
            gl.pfnGetProgramInfoLog(program, sizeof log, nullptr, log);
            ADD_FAILURE() << log;
            gl.pfnDeleteProgram(program);
            program = 0;
        }
        return program;
    }
    bool Links(uint32 family, uint64 key, GLuint vertex) const
    {
        const GLuint program = LinkWithTestVertex(family, key, vertex);
        GL().pfnDeleteProgram(program);
        return program != 0;
    }

    // Draws the whole surface with the cached fragment shader of `key`, its varyings fed from the
    // test's uniforms (uTestColor, uTestNormal, uTestEyePos, uTestCoord), and returns the centre pixel.
    std::array<int, 4> DrawWithFragment(uint32 family, uint64 key, const std::vector<std::pair<const char*, std::array<float, 4>>>& uniforms) const
    {
        constexpr const char* kVertex = R"(
attribute vec4 aPosition;
uniform vec4 uTestColor;
uniform vec4 uTestNormal;
uniform vec4 uTestEyePos;
uniform vec4 uTestCoord;
varying lowp vec4 vColor;
varying mediump vec4 vNormal;
varying highp vec4 vEyePos;
varying highp vec2 vTexCoord0;
void main()
{
    gl_Position = aPosition;
    vColor = uTestColor;
    vNormal = uTestNormal;
    vEyePos = uTestEyePos;
    vTexCoord0 = uTestCoord.xy;
}
)";
        const GFXGLFunctions& gl = GL();
        const GLuint vertex = CompileTestVertex(kVertex);
        const GLuint program = LinkWithTestVertex(family, key, vertex);
        gl.pfnDeleteShader(vertex);
        EXPECT_NE(program, 0u);
        if (!program)
            return {};
        gl.pfnUseProgram(program);
        for (const auto& [name, value] : uniforms)
            gl.pfnUniform4fv(gl.pfnGetUniformLocation(program, name), 1, value.data());
        const Testing::LiveColour centre = Testing::DrawCoverAndReadCentre(16);
        gl.pfnUseProgram(0);
        gl.pfnDeleteProgram(program);
        return centre;
    }

    const Caches::LinkedProgram* FindLinked(uint32 family, uint64 vertexKey, uint64 fragmentKey) const
    {
        return pDevice->GetProgramCaches().aLinkedPrograms[family].Get(Caches::MakeLinkedKey(vertexKey, fragmentKey));
    }

};

TEST_F(GFXDeviceProgramsLiveTest, EveryHandWrittenProgramCompilesAndLinksWithItsPartner)
{
    [[maybe_unused]] const LeakCheckPause pause;
    const LogRecorder log;
    // Special vertex programs with the fragment program that writes black, which reads nothing.
    for (const uint32 id : Testing::SpecialVertexIdsWithSources())
        EXPECT_TRUE(pDevice->SetupSpecialProgram(id, 43)) << "special vertex " << id;
    for (const auto& [id, partner] : Testing::SpecialFragmentIdsWithPartners())
    {
        if (partner == 0xFF)
        {
            EXPECT_TRUE(pDevice->CheckCreateSpecialFragmentProgram(id)) << "special fragment " << id;
            const GLuint water = CompileTestVertex(kWaterVertexSource);
            EXPECT_TRUE(Links(1, id, water)) << "special fragment " << id;
            GL().pfnDeleteShader(water);
            continue;
        }
        EXPECT_TRUE(pDevice->SetupSpecialProgram(partner, id)) << "special fragment " << id << " with vertex " << partner;
    }
    // Generic vertex programs with the textured fragment program; generic fragment programs with every
    // varying they may read.
    for (const uint32 key : Testing::GenericVertexKeysWithSources())
        EXPECT_TRUE(pDevice->SetupGenericProgramPair(key, 0x101)) << "generic vertex " << std::hex << key;
    // Compiled once each: the plain coordinates and the projected ones.
    const std::string sources[2] = {MakeVaryingsVertexSource(false), MakeVaryingsVertexSource(true)};
    const GLuint vertices[2] = {CompileTestVertex(sources[0].c_str()), CompileTestVertex(sources[1].c_str())};
    for (const auto& [high, low] : Testing::GenericFragmentKeysWithSources())
    {
        const uint64 key = uint64(high) << 32 | low;
        ASSERT_TRUE(pDevice->CheckCreateGenericFragmentProgram(key)) << "generic fragment " << std::hex << high << ' ' << low;
        const uint32 mode = low & 0x3F;
        EXPECT_TRUE(Links(0, key, vertices[mode == 8 || mode == 9])) << std::hex << high << ' ' << low;
    }
    GL().pfnDeleteShader(vertices[0]);
    GL().pfnDeleteShader(vertices[1]);
    EXPECT_TRUE(log.Warnings().empty()) << log.Warnings().front();
}

TEST_F(GFXDeviceProgramsLiveTest, ASpecialProgramSharedByTwoPairsIsCompiledOnceAndEachPairLinkedOnce)
{
    [[maybe_unused]] const LeakCheckPause pause;
    const LogRecorder log;
    ASSERT_TRUE(pDevice->SetupSpecialProgram(7, 40));
    ASSERT_TRUE(pDevice->SetupSpecialProgram(7, 99));
    ASSERT_TRUE(pDevice->SetupSpecialProgram(7, 40));
    const Caches& caches = pDevice->GetProgramCaches();
    EXPECT_EQ(caches.aVertexPrograms[1].GetCount(), 1u);
    EXPECT_EQ(caches.aFragmentPrograms[1].GetCount(), 2u);
    EXPECT_EQ(caches.aLinkedPrograms[1].GetCount(), 2u);
    EXPECT_EQ(pDevice->GetFrameStatistics().iCompiledShaders, 3u);
    EXPECT_EQ(pDevice->GetFrameStatistics().iLinkedPrograms, 2u);
    EXPECT_GT(pDevice->GetFrameStatistics().fShaderCompileTime, 0.0f);
    EXPECT_EQ(log.CountBeginningWith("Created special vertex program"), 1u);
    EXPECT_EQ(log.CountBeginningWith("Created special fragment program"), 2u);
    // The fragment key comes first in the line of a linked pair.
    const Caches::LinkedProgram* linked = FindLinked(1, 7, 40);
    ASSERT_NE(linked, nullptr);
    GLint uniforms = 0;
    GL().pfnGetProgramiv(linked->iProgram, GL_ACTIVE_UNIFORMS, &uniforms);
    char line[160];
    std::snprintf(line, sizeof line, "Created special linked program %u : 0x0000000000000028 - 0x0000000000000007 (%d uniforms)", linked->iProgram,
                  int(uniforms));
    EXPECT_EQ(log.CountBeginningWith(line), 1u);
    // The current context draws with the last pair.
    EXPECT_EQ(GFXDeviceContext::GetCurrent()->GetProgram(), linked->iProgram);
    pDevice->Present();
    EXPECT_EQ(pDevice->GetLastFrameStatistics().iLinkedPrograms, 2u);
    EXPECT_EQ(pDevice->GetFrameStatistics().iLinkedPrograms, 0u);
}

TEST_F(GFXDeviceProgramsLiveTest, LinkingBindsTheFixedAttributeLocationsAndLooksUpTheUniformTables)
{
    [[maybe_unused]] const LeakCheckPause pause;
    const GFXGLFunctions& gl = GL();
    struct AttributeCase
    {
        uint64 iVertexKey;
        uint64 iFragmentKey;
        const char* pName;
        GLint iLocation;
    };
    // Two-bone skinning and a second coordinate set share location 6; the second set is read by the
    // second map of a two-layer fragment program.
    const AttributeCase cases[] = {{2, 0x101, "aPosition", 0},         {2, 0x101, "aWeight", 6},   {2, 0x101, "aMatrix", 7},
                                   {0x4000080, 0x102, "aTexCoord1", 6}, {0x4000080, 0x102, "aColor", 2}, {0x8, 0x101, "aNormal", 1},
                                   {0x1400000, 0x101, "aLmpCoord", 4}, {0, 0x101, "aTexCoord0", 5}};
    for (const AttributeCase& test : cases)
    {
        ASSERT_TRUE(pDevice->SetupGenericProgramPair(test.iVertexKey, test.iFragmentKey));
        const Caches::LinkedProgram* linked = FindLinked(0, test.iVertexKey, test.iFragmentKey);
        ASSERT_NE(linked, nullptr);
        EXPECT_EQ(gl.pfnGetAttribLocation(linked->iProgram, test.pName), test.iLocation) << test.pName;
    }
    const Caches::LinkedProgram* linked = FindLinked(0, 0x8, 0x101);
    ASSERT_NE(linked, nullptr);
    EXPECT_GE(linked->aVertexUniformLocations[GFXProgramUniforms::kModelViewProj], 0);
    EXPECT_GE(linked->aVertexUniformLocations[GFXProgramUniforms::kLight + 2], 0);
    EXPECT_EQ(linked->aVertexUniformLocations[GFXProgramUniforms::kLight + 4], -1);
    EXPECT_EQ(linked->aVertexUniformLocations[GFXProgramUniforms::kSkinMatrices], -1);
    EXPECT_GE(linked->aFragmentUniformLocations[GFXProgramUniforms::kAlphaParams], 0);
    EXPECT_EQ(linked->aFragmentUniformLocations[15], -1);
    EXPECT_GE(linked->aSamplerLocations[0], 0);
    EXPECT_EQ(linked->aSamplerLocations[1], -1);
    // Keys that differ only in their high word are two programs.
    ASSERT_TRUE(pDevice->CheckCreateGenericFragmentProgram(uint64(1) << 32 | 0x101));
    EXPECT_EQ(pDevice->GetProgramCaches().aFragmentPrograms[0].GetCount(), 3u);
}

TEST_F(GFXDeviceProgramsLiveTest, APairThatDoesNotLinkIsRememberedAndNeverTriedAgain)
{
    [[maybe_unused]] const LeakCheckPause pause;
    const LogRecorder log;
    // The soft particle's vertex program passes a vec4 where the distortion reads a vec2.
    EXPECT_FALSE(pDevice->SetupSpecialProgram(6, 12));
    // Mesa links this pair without a log of its own: the device's line is the only one.
    EXPECT_EQ(log.CountBeginningWith("Could not set up special program pair : 0x000000000000000c - 0x0000000000000006"), 1u);
    EXPECT_EQ(GFXDeviceContext::GetCurrent()->GetProgram(), 0u);
    const uint32 linked = pDevice->GetFrameStatistics().iLinkedPrograms;
    LogRecorder::Clear();
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_FALSE(pDevice->SetupSpecialProgram(6, 12));
    EXPECT_TRUE(LogRecorder::Lines().empty());
    EXPECT_EQ(pDevice->GetFrameStatistics().iLinkedPrograms, linked);
    // Both shaders stay usable by other pairs.
    EXPECT_TRUE(pDevice->SetupSpecialProgram(6, 45));
    EXPECT_TRUE(pDevice->SetupSpecialProgram(8, 12));
}

TEST_F(GFXDeviceProgramsLiveTest, AKeyWithoutSourceIsNotStoredAndOtherKindsOfSetupAreRefused)
{
    [[maybe_unused]] const LeakCheckPause pause;
    // Neither a hand-written source nor program text: ids past the catalogue and between its ranges.
    EXPECT_FALSE(pDevice->CheckCreateSpecialFragmentProgram(104));
    EXPECT_FALSE(pDevice->CheckCreateSpecialVertexProgram(26));
    EXPECT_EQ(pDevice->GetProgramCaches().aFragmentPrograms[1].GetCount(), 0u);
    EXPECT_EQ(pDevice->GetProgramCaches().aVertexPrograms[1].GetCount(), 0u);
    const uint32 keys[4] = {7, 0, 40, 0};
    EXPECT_FALSE(pDevice->SetupProgramFromDescriptor(2, keys));
    EXPECT_EQ(pDevice->GetProgramCaches().aLinkedPrograms[1].GetCount(), 0u);
    EXPECT_TRUE(pDevice->SetupProgramFromDescriptor(1, keys));
    EXPECT_NE(FindLinked(1, 7, 40), nullptr);
}

TEST_F(GFXDeviceProgramsLiveTest, DumpsSaveEachSourceUnderTheRootFolder)
{
    [[maybe_unused]] const LeakCheckPause pause;
    const Quorin::Testing::TempFolder folder;
    const String root((folder.Path() + "/").c_str());
    CoreServices::SetRootPath(&root);
    const LogRecorder log;
    pDevice->SetDumpShaders(true);
    ASSERT_TRUE(pDevice->SetupSpecialProgram(7, 40));
    ASSERT_TRUE(pDevice->CheckCreateGenericVertexProgram(uint64(0) << 32 | 0x80));
    const auto read = [&](const std::string& name)
    {
        std::ifstream file(folder / ("Shaders/" + name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    EXPECT_EQ(read("S0000000000000028.fps"), GFXProgramSources::GetSpecialFragmentProgramSource(40, 0));
    EXPECT_EQ(read("S0000000000000007.vps"), GFXProgramSources::GetSpecialVertexProgramSource(7, 0));
    EXPECT_EQ(read("G0000000000000080.vps"), GFXProgramSources::GetGenericVertexProgramSource(0x80, 0));
    EXPECT_EQ(log.CountBeginningWith("Wrote: " + folder.Path() + "/Shaders/S0000000000000028.fps"), 1u);
    // Nothing is left beside the dumps.
    uint32 files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder / "Shaders"))
        ++files;
    EXPECT_EQ(files, 3u);
    // Off, nothing more is written.
    pDevice->SetDumpShaders(false);
    ASSERT_TRUE(pDevice->CheckCreateSpecialFragmentProgram(99));
    EXPECT_FALSE(std::filesystem::exists(folder / "Shaders/S0000000000000063.fps"));
}

TEST_F(GFXDeviceProgramsLiveTest, TheDescriptorsOfAPassNameTheGenericPairItDrawsWith)
{
    [[maybe_unused]] const LeakCheckPause pause;
    // A textured material without lights, with distance fog: vertex key 0x1000000, fragment key 0x301.
    GFXProgramDescriptorInputs inputs;
    inputs.bMaterial = true;
    inputs.iMaterialFlags = 0x1;
    inputs.bFogEnabled = inputs.bDistanceFog = true;
    inputs.fFogDensity = 0.5f;
    ASSERT_TRUE(pDevice->BuildVertexProgramDescriptor(inputs));
    ASSERT_TRUE(pDevice->BuildFragmentProgramDescriptor(inputs));
    EXPECT_EQ(pDevice->ComputeGenericVertexProgramKey(pDevice->GetVertexProgramDescriptor()), 0x1000000u);
    EXPECT_EQ(pDevice->ComputeGenericFragmentProgramKey(pDevice->GetFragmentProgramDescriptor()), 0x301u);
    ASSERT_TRUE(pDevice->SetupGenericProgram());
    const Caches::LinkedProgram* linked = FindLinked(0, 0x1000000, 0x301);
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(GFXDeviceContext::GetCurrent()->GetProgram(), linked->iProgram);
    EXPECT_GE(linked->aVertexUniformLocations[GFXProgramUniforms::kHeightFogParams], 0);
    EXPECT_FALSE(pDevice->IsSkinningNeeded());
}

// Colours worked out by hand from the programs' formulas.
TEST_F(GFXDeviceProgramsLiveTest, HandWrittenFragmentProgramsComputeWhatTheirFormulasSay)
{
    [[maybe_unused]] const LeakCheckPause pause;
    using Value = std::array<float, 4>;
    const auto expect = [](const std::array<int, 4>& actual, const std::array<int, 4>& expected)
    {
        for (size_t c = 0; c < 4; ++c)
            EXPECT_NEAR(actual[c], expected[c], 3) << "channel " << c;
    };
    // The vertex colour carries half the intensity; the alpha is the material's.
    ASSERT_TRUE(pDevice->CheckCreateGenericFragmentProgram(0x100));
    expect(DrawWithFragment(0, 0x100, {{"uTestColor", Value{0.25f, 0.5f, 0.5f, 0.1f}}, {"uFPAlphaParams", Value{0.0f, 0.0f, 0.0f, 0.6f}}}),
           {128, 255, 255, 153});
    // A point light at half its range: three quarters of its colour with the plain falloff, a quarter
    // with the sharp one; lit straight on, doubled.
    const std::vector<std::pair<const char*, Value>> halfRange = {{"uTestColor", Value{0.0f, 0.0f, 0.0f, 1.0f}},
                                                                  {"uTestNormal", Value{0.0f, 0.0f, 1.0f, 0.0f}},
                                                                  {"uTestEyePos", Value{0.0f, 0.0f, -2.0f, 1.0f}},
                                                                  {"uFPAlphaParams", Value{0.0f, 0.0f, 0.0f, 1.0f}},
                                                                  {"uFPLight0Color", Value{0.25f, 0.25f, 0.25f, 1.0f}},
                                                                  {"uFPLight0Pos", Value{0.0f, 0.0f, 0.0f, 0.25f}}};
    ASSERT_TRUE(pDevice->CheckCreateGenericFragmentProgram(uint64(8) << 32 | 0x100));
    expect(DrawWithFragment(0, uint64(8) << 32 | 0x100, halfRange), {96, 96, 96, 255});
    ASSERT_TRUE(pDevice->CheckCreateGenericFragmentProgram(uint64(0x808) << 32 | 0x100));
    expect(DrawWithFragment(0, uint64(0x808) << 32 | 0x100, halfRange), {32, 32, 32, 255});
    // At the light's range nothing arrives.
    std::vector<std::pair<const char*, Value>> atRange = halfRange;
    atRange[2].second = Value{0.0f, 0.0f, -4.0f, 1.0f};
    expect(DrawWithFragment(0, uint64(8) << 32 | 0x100, atRange), {0, 0, 0, 255});
    // Packed depth: eye z -1 packs to nothing; eye z -0.5 (d = 0.25) to its base-255 digits.
    ASSERT_TRUE(pDevice->CheckCreateGenericFragmentProgram(0x1100));
    expect(DrawWithFragment(0, 0x1100, {{"uTestEyePos", Value{0.0f, 0.0f, -1.0f, 1.0f}}}), {0, 0, 0, 0});
    expect(DrawWithFragment(0, 0x1100, {{"uTestEyePos", Value{0.0f, 0.0f, -0.5f, 1.0f}}}), {63, 191, 63, 191});
    // The vertex colour program of 2D drawing, and its doubled twin.
    ASSERT_TRUE(pDevice->CheckCreateSpecialFragmentProgram(41));
    ASSERT_TRUE(pDevice->CheckCreateSpecialFragmentProgram(42));
    expect(DrawWithFragment(1, 41, {{"uTestColor", Value{0.25f, 0.5f, 0.75f, 0.5f}}}), {64, 128, 191, 128});
    expect(DrawWithFragment(1, 42, {{"uTestColor", Value{0.25f, 0.5f, 0.75f, 0.5f}}}), {128, 255, 255, 128});
}
}
}
