// Generating, translating, compiling and linking the programs of 200 common generic keys on llvmpipe,
// against compiling and linking the same GLSL ES texts made beforehand, in the same run: the ratio is
// what generating the text adds to the driver's own work. A third benchmark times the generation and
// translation alone. The keys are the 141 that carry hand-written sources (the ones drawn most) and 59
// vertex keys of lit, fogged, skinned and texture-generating draws; each program links with a fixed
// partner shader compiled once.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXARBProgramTexts.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXARBProgramTranslator.h"
#include "Bench/GFXDevice/HeadlessDevice.h"
#include "Tests/Support/ProgramKeyLists.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;

constexpr uint32 kKeys = 200;

struct Key
{
    bool bFragment;
    uint32 iLow;
    uint32 iHigh;
};

std::vector<Key> MakeCommonKeys()
{
    std::vector<Key> keys;
    for (const uint32 low : Testing::GenericVertexKeysWithSources())
        keys.push_back({false, low, 0});
    for (const auto& [high, low] : Testing::GenericFragmentKeysWithSources())
        keys.push_back({true, low, high});
    // Lit, fogged, skinned and texture-generating vertex keys.
    for (uint32 i = 0; keys.size() < kKeys; ++i)
    {
        const uint32 lights = (i % 4) << 3 | ((i / 4) % 4) << 5;
        const uint32 extra[] = {0, 1u << 24, 2, 3u << 9, 1u << 8 | 1u << 28, 1u << 27};
        keys.push_back({false, lights | extra[i % 6], 0});
    }
    return keys;
}

// Every varying a generic fragment program reads, and a fragment shader that reads a vertex colour.
std::string PartnerVertexSource(bool wide)
{
    const std::string width = wide ? "vec4" : "vec2";
    std::string source = "attribute vec4 aPosition;\nvarying lowp vec4 vColor;\nvarying float vFogCoord;\nvarying vec4 vNormal;\n"
                         "varying vec4 vTangent;\nvarying vec4 vEyePos;\n";
    for (int set = 0; set < 8; ++set)
        source += "varying highp " + width + " vTexCoord" + std::to_string(set) + ";\n";
    source += "void main()\n{\ngl_Position = aPosition;\nvColor = aPosition;\nvFogCoord = aPosition.x;\nvNormal = aPosition;\nvTangent = aPosition;\n"
              "vEyePos = aPosition;\n";
    for (int set = 0; set < 8; ++set)
        source += "vTexCoord" + std::to_string(set) + " = aPosition" + (wide ? "" : ".xy") + ";\n";
    return source + "}\n";
}
constexpr const char* kPartnerFragmentSource = "varying lowp vec4 vColor;\nvoid main()\n{\ngl_FragColor = vColor;\n}\n";

// The OpenGL ES 2.0 device on llvmpipe with the two partner shaders.
class Device : public Bench::HeadlessDevice
{
public:
    Device()
    {
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        bReady = Start(16, false, false);
        if (!bReady)
            return;
        for (const bool wide : {false, true})
            aPartnerVertices[wide] = Compile(GL_VERTEX_SHADER, PartnerVertexSource(wide).c_str());
        iPartnerFragment = Compile(GL_FRAGMENT_SHADER, kPartnerFragmentSource);
        aKeys = MakeCommonKeys();
        for (const Key& key : aKeys)
            aSources.push_back(Generate(key));
    }
    ~Device()
    {
        const GFXGLFunctions& gl = GL();
        if (bReady)
        {
            gl.pfnDeleteShader(aPartnerVertices[0]);
            gl.pfnDeleteShader(aPartnerVertices[1]);
            gl.pfnDeleteShader(iPartnerFragment);
        }
    }

    std::string Generate(const Key& key) const
    {
        const char* text = GFXARBProgramTexts::Build(0, key.bFragment, key.iLow, key.iHigh, oDevice.GetCaps());
        return GFXARBProgramTranslator::TranslateARBProgramToGLSL(key.iLow, key.iHigh, text);
    }
    static GLuint Compile(GLenum kind, const char* source)
    {
        const GFXGLFunctions& gl = GL();
        const GLuint shader = gl.pfnCreateShader(kind);
        gl.pfnShaderSource(shader, 1, &source, nullptr);
        gl.pfnCompileShader(shader);
        return shader;
    }
    // Compiles the key's source, links it with its partner; false when either fails.
    bool CompileAndLink(const Key& key, const char* source) const
    {
        const GFXGLFunctions& gl = GL();
        const GLuint shader = Compile(key.bFragment ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER, source);
        const GLuint program = gl.pfnCreateProgram();
        gl.pfnAttachShader(program, key.bFragment ? aPartnerVertices[GFXARBProgramTranslator::HasWideTexCoords(key.iLow, true)] : shader);
        gl.pfnAttachShader(program, key.bFragment ? shader : iPartnerFragment);
        gl.pfnBindAttribLocation(program, 0, "aPosition");
        gl.pfnLinkProgram(program);
        GLint linked = 0;
        gl.pfnGetProgramiv(program, GL_LINK_STATUS, &linked);
        gl.pfnDeleteProgram(program);
        gl.pfnDeleteShader(shader);
        return linked != 0;
    }

    bool bReady = false;
    GLuint aPartnerVertices[2] = {};
    GLuint iPartnerFragment = 0;
    std::vector<Key> aKeys;
    std::vector<std::string> aSources;
};

void GenerateCompileAndLink(benchmark::State& state)
{
    Device device;
    if (!device.bReady)
        return state.SkipWithError("no headless GL context");
    for (auto _ : state)
        for (const Key& key : device.aKeys)
            if (!device.CompileAndLink(key, device.Generate(key).c_str()))
                return state.SkipWithError("a generated program did not link");
    state.SetItemsProcessed(int64_t(state.iterations()) * kKeys);
}

void CompileAndLinkPreparedSources(benchmark::State& state)
{
    Device device;
    if (!device.bReady)
        return state.SkipWithError("no headless GL context");
    for (auto _ : state)
        for (size_t i = 0; i < device.aKeys.size(); ++i)
            if (!device.CompileAndLink(device.aKeys[i], device.aSources[i].c_str()))
                return state.SkipWithError("a program did not link");
    state.SetItemsProcessed(int64_t(state.iterations()) * kKeys);
}

void GenerateOnly(benchmark::State& state)
{
    Device device;
    if (!device.bReady)
        return state.SkipWithError("no headless GL context");
    for (auto _ : state)
        for (const Key& key : device.aKeys)
            benchmark::DoNotOptimize(device.Generate(key).size());
    state.SetItemsProcessed(int64_t(state.iterations()) * kKeys);
}

BENCHMARK(CompileAndLinkPreparedSources)->Unit(benchmark::kMillisecond);
BENCHMARK(GenerateCompileAndLink)->Unit(benchmark::kMillisecond);
BENCHMARK(GenerateOnly)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
