// A frame of render-state changes through the context's apply against the same GL calls issued directly,
// on llvmpipe, in the same run. 1,000 draws alternate between two materials that differ in six words;
// each draw also sets six words to the values they already have, as drawing code does. The figure that
// matters is the ratio of each apply benchmark to its direct baseline.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "Bench/GFXDevice/HeadlessDevice.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;
using Context = GFXDeviceContext;

constexpr uint32 kDraws = 1000;
constexpr uint16 kSize = 64;

struct Material
{
    uint32 bBlend;
    uint32 iSrc;
    uint32 iDst;
    uint32 bCull;
    uint32 bDepthWrite;
    uint32 iDepthFunc;
    GLenum eSrc;
    GLenum eDst;
    GLenum eDepthFunc;
};
constexpr Material kMaterials[2] = {
    {0, Context::kSrcAlpha, Context::kOneMinusSrcAlpha, 1, 1, Context::kLessEqual, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_LEQUAL},
    {1, Context::kOne, Context::kOne, 0, 0, Context::kAlways, GL_ONE, GL_ONE, GL_ALWAYS}};

// The device on the software renderer, OpenGL ES 1.1 (`gles1`) or 2.0.
class Device : public Bench::HeadlessDevice
{
public:
    explicit Device(bool gles1)
    {
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        bReady = Start(kSize, gles1, true);
    }
    bool IsReady() const { return bReady; }

private:
    bool bReady = false;
};

void ApplyFrame(benchmark::State& state, bool gles1)
{
    Device device(gles1);
    if (!device.IsReady())
    {
        state.SkipWithError("no headless GL context");
        return;
    }
    Context& context = *Context::GetCurrent();
    // Both sides draw with the depth test on.
    context.SetState(Context::kDepthTestEnabled, 1);
    context.ApplyRenderStates();
    for (auto _ : state)
    {
        for (uint32 draw = 0; draw < kDraws; ++draw)
        {
            const Material& material = kMaterials[draw & 1];
            context.SetState(Context::kBlendEnabled, material.bBlend);
            context.SetState(Context::kBlendSrcFactor, material.iSrc);
            context.SetState(Context::kBlendDstFactor, material.iDst);
            context.SetState(Context::kCullFaceEnabled, material.bCull);
            context.SetState(Context::kDepthWriteEnabled, material.bDepthWrite);
            context.SetState(Context::kDepthFunc, material.iDepthFunc);
            // Unchanged.
            context.SetState(Context::kDepthTestEnabled, 1);
            context.SetState(Context::kCullFace, Context::kFaceBack);
            context.SetState(Context::kColorWriteMask, 15);
            context.SetState(Context::kStencilTestEnabled, 0);
            context.SetViewport(0, 0, kSize, kSize);
            context.SetState(Context::kPolygonOffsetEnabled, 0);
            context.ApplyRenderStates();
        }
        GL().pfnFinish();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}

// What the apply sends for the same frame, written out: the changed words, and on OpenGL ES 1.1 what
// its apply sends at every draw (matrices, colour, two materials, the first texture unit).
void DirectFrame(benchmark::State& state, bool gles1)
{
    Device device(gles1);
    if (!device.IsReady())
    {
        state.SkipWithError("no headless GL context");
        return;
    }
    const GFXGLFunctions& gl = GL();
    const Matrix44 identity;
    const GLfloat black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    gl.pfnEnable(GL_DEPTH_TEST);
    for (auto _ : state)
    {
        for (uint32 draw = 0; draw < kDraws; ++draw)
        {
            const Material& material = kMaterials[draw & 1];
            if (gles1)
            {
                gl.pfnMatrixMode(GL_PROJECTION);
                gl.pfnLoadMatrixf(identity.m);
                gl.pfnMatrixMode(GL_MODELVIEW);
                gl.pfnLoadMatrixf(identity.m);
                gl.pfnMultMatrixf(identity.m);
            }
            (material.bBlend ? gl.pfnEnable : gl.pfnDisable)(GL_BLEND);
            gl.pfnBlendFunc(material.eSrc, material.eDst);
            (material.bCull ? gl.pfnEnable : gl.pfnDisable)(GL_CULL_FACE);
            gl.pfnDepthFunc(material.eDepthFunc);
            gl.pfnDepthMask(material.bDepthWrite ? GL_TRUE : GL_FALSE);
            if (gles1)
            {
                gl.pfnColor4x(65536, 65536, 65536, 65536);
                gl.pfnMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, black);
                gl.pfnMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
                gl.pfnActiveTexture(GL_TEXTURE0);
            }
        }
        gl.pfnFinish();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}

BENCHMARK_CAPTURE(ApplyFrame, GLES2, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DirectFrame, GLES2, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ApplyFrame, GLES1, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DirectFrame, GLES1, true)->Unit(benchmark::kMicrosecond);
}
