// A 1280x720 frame through the post chain: the view drawn into an offscreen buffer, then bloom (two
// reductions, a bright pass, two rounds of blurs at a quarter and a sixteenth, the combine), colour
// levels, contrast, monochrome and gamma onto the surface, as the render target runs them on the
// engine's device; against the same passes (the same program sources, sizes, uniforms and blending)
// drawn with plain GL calls, on llvmpipe, in the same run. The figure that matters is the ratio of
// the chain to its plain baseline: `BM_ChainOverPlain` draws one frame of each in turn (the plain one
// in a context of its own), so that a machine whose load changes between two benchmarks does not
// change it.
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXProgramSources.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureHost.h"
#include "Bench/GFXDevice/PlainGLProgram.h"
#include "Platform/Headless/HeadlessGLHost.h"

#include <EGL/egl.h>
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <vector>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;

constexpr uint16 kWidth = 1280;
constexpr uint16 kHeight = 720;
// Bloom 0.8 over 0.6 with two blur rounds, levels, contrast, half monochrome and gamma 1.2.
constexpr std::array<std::pair<uint32, float>, 15> kParameters = {{{0, 0.8f},
                                                                   {1, 0.6f},
                                                                   {2, 2.0f},
                                                                   {4, 0.5f},
                                                                   {6, 0.5f},
                                                                   {7, 1.0f},
                                                                   {8, 0.5f},
                                                                   {9, 0.25f},
                                                                   {49, 0.3f},
                                                                   {15, 0.5f},
                                                                   {16, 1.0f},
                                                                   {17, 0.9f},
                                                                   {18, 0.8f},
                                                                   {67, 1.2f},
                                                                   {5, 0.0f}}};
constexpr uint32 kEffects[] = {0, 1, 9, 4, 14};

// The device, its textures' host and factory, and a view picture to draw each frame.
class ChainScene
{
public:
    ChainScene()
    {
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        bReady = oHost.Create(kWidth, kHeight, false);
        oDevice.SetHost(&oHost);
        bReady = bReady && oDevice.Init({.iWidth = kWidth, .iHeight = kHeight}) && oDevice.BeginFrame() && oDevice.BeginScene(true, true, 0);
        if (!bReady)
            return;
        oTextureHost = oDevice.GetTextureHost();
        GFXTexture::SetDeviceHost(&oTextureHost);
        oFactory.SetCreateFunction(GFXTexture::kResourceType, &GFXTexture::Allocate);
        CoreServices::SetResourceFactory(&oFactory);
        std::vector<uint8> pixels(size_t(kWidth) * kHeight * 4);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8((i * 37 + (i / (kWidth * 4)) * 11) & 0xFF);
        pView = static_cast<GFXTexture*>(oFactory.CreateTemporaryResource(GFXTexture::kResourceType));
        bReady = pView && pView->Create({.iFormat = 3, .iWidth = kWidth, .iHeight = kHeight, .pPixels = pixels.data(), .iPixelBytes = pixels.size()});
    }
    ~ChainScene()
    {
        if (pView)
            pView->Release();
        oDevice.Shutdown();
        CoreServices::SetResourceFactory(nullptr);
        GFXTexture::SetDeviceHost(nullptr);
        oHost.Destroy();
    }
    ChainScene(const ChainScene&) = delete;
    ChainScene& operator=(const ChainScene&) = delete;

    Platform::HeadlessGLHost oHost;
    GFXDevice oDevice;
    GFXTextureHost oTextureHost = {};
    ResourceFactory oFactory;
    GFXTexture* pView = nullptr;
    bool bReady = false;
};

void Finish() { GL().pfnFinish(); }

// The render target of `scene` set for the chain: offscreen rendering blitted to the screen, the
// effects on with their parameters. Null when the device cannot do it.
GFXRenderTarget* SetUpChain(ChainScene& scene)
{
    GFXRenderTarget* target = scene.bReady ? scene.oDevice.GetMainRenderTarget() : nullptr;
    if (!target)
        return nullptr;
    target->SetBlitToScreen(true);
    if (!target->SetOffscreenRenderingEnabled(true))
        return nullptr;
    for (const uint32 effect : kEffects)
        target->EnableEffect(effect, true);
    for (const auto& [index, value] : kParameters)
        target->SetEffectParameter(index, value);
    return target;
}

// One frame of the engine: the view into the offscreen buffer, then the chain.
void ChainFrame(ChainScene& scene, GFXRenderTarget& target)
{
    GFXDevice& device = scene.oDevice;
    target.BeginOffscreenView();
    if (device.BeginPostProcessPass())
    {
        device.DrawFullScreenTexture(scene.pView, 0, false);
        device.EndPostProcessPass();
    }
    target.RenderPostProcessChain();
    Finish();
}

void BM_PostChain(benchmark::State& state)
{
    ChainScene scene;
    GFXRenderTarget* target = SetUpChain(scene);
    if (!target)
    {
        state.SkipWithError("no device with offscreen rendering");
        return;
    }
    // The driver compiles its shader variants in the first frame: it is left out of both figures.
    ChainFrame(scene, *target);
    for (auto _ : state)
        ChainFrame(scene, *target);
}

// The baseline's pieces: a linked pair of the device's own program sources with its uniform places,
// colour textures with their framebuffers, and the quad.
struct PlainProgram
{
    GLuint iProgram = 0;
    GLint aVertex[8] = {};
    GLint aFragment[10] = {};
    GLint iEmissive = -1;
};

PlainProgram LinkPair(uint32 vertexId, uint32 fragmentId)
{
    const GFXGLFunctions& gl = GL();
    PlainProgram pair;
    pair.iProgram = Bench::LinkPlainProgram(GFXProgramSources::GetSpecialVertexProgramSource(vertexId, 0),
                                            GFXProgramSources::GetSpecialFragmentProgramSource(fragmentId, 0));
    gl.pfnUseProgram(pair.iProgram);
    char name[32];
    for (int i = 0; i < 8; ++i)
    {
        std::snprintf(name, sizeof name, "uVPCustom%d", i);
        pair.aVertex[i] = gl.pfnGetUniformLocation(pair.iProgram, name);
    }
    for (int i = 0; i < 10; ++i)
    {
        std::snprintf(name, sizeof name, "uFPCustom%d", i);
        pair.aFragment[i] = gl.pfnGetUniformLocation(pair.iProgram, name);
    }
    pair.iEmissive = gl.pfnGetUniformLocation(pair.iProgram, "uVPEmissive");
    gl.pfnUniform1i(gl.pfnGetUniformLocation(pair.iProgram, "uFPTexture0"), 0);
    gl.pfnUniform1i(gl.pfnGetUniformLocation(pair.iProgram, "uFPTexture1"), 1);
    // The unit square onto the viewport, flattened: the matrix's column i is the clip row i.
    const float rows[4][4] = {{2, 0, 0, -1}, {0, 2, 0, -1}, {0, 0, 0, 0}, {0, 0, 0, 1}};
    gl.pfnUniformMatrix4fv(gl.pfnGetUniformLocation(pair.iProgram, "uVPModelViewProj"), 1, GL_FALSE, &rows[0][0]);
    return pair;
}

struct PlainTarget
{
    GLuint iTexture = 0;
    GLuint iFramebuffer = 0;
    int iWidth = 0;
    int iHeight = 0;
};

PlainTarget MakeTarget(int width, int height)
{
    const GFXGLFunctions& gl = GL();
    PlainTarget target{0, 0, width, height};
    gl.pfnGenTextures(1, &target.iTexture);
    gl.pfnBindTexture(GL_TEXTURE_2D, target.iTexture);
    gl.pfnTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    for (const GLenum parameter : {GLenum(GL_TEXTURE_MIN_FILTER), GLenum(GL_TEXTURE_MAG_FILTER)})
        gl.pfnTexParameteri(GL_TEXTURE_2D, parameter, GL_LINEAR);
    for (const GLenum parameter : {GLenum(GL_TEXTURE_WRAP_S), GLenum(GL_TEXTURE_WRAP_T)})
        gl.pfnTexParameteri(GL_TEXTURE_2D, parameter, GL_CLAMP_TO_EDGE);
    GLuint depth = 0;
    gl.pfnGenRenderbuffers(1, &depth);
    gl.pfnBindRenderbuffer(GL_RENDERBUFFER, depth);
    gl.pfnRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width, height);
    gl.pfnGenFramebuffers(1, &target.iFramebuffer);
    gl.pfnBindFramebuffer(GL_FRAMEBUFFER, target.iFramebuffer);
    gl.pfnFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.iTexture, 0);
    gl.pfnFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    return target;
}

using Vector4 = std::array<float, 4>;
using Uniforms = std::vector<std::pair<int, Vector4>>;

// One pass into `target` (null: the surface): the pair, its inputs on units 0 and 1, its uniform
// vectors, and blending (`source`, `destination`; 0 leaves it off).
void DrawPlain(const PlainProgram& pair, const PlainTarget* target, std::initializer_list<GLuint> textures, const Uniforms& vertex,
               const Uniforms& fragment, GLenum source = 0, GLenum destination = 0)
{
    const GFXGLFunctions& gl = GL();
    gl.pfnBindFramebuffer(GL_FRAMEBUFFER, target ? target->iFramebuffer : 0);
    gl.pfnViewport(0, 0, target ? target->iWidth : kWidth, target ? target->iHeight : kHeight);
    gl.pfnUseProgram(pair.iProgram);
    for (const auto& [index, value] : vertex)
        gl.pfnUniform4fv(pair.aVertex[index], 1, value.data());
    for (const auto& [index, value] : fragment)
        gl.pfnUniform4fv(pair.aFragment[index], 1, value.data());
    GLenum unit = GL_TEXTURE0;
    for (const GLuint texture : textures)
    {
        gl.pfnActiveTexture(unit++);
        gl.pfnBindTexture(GL_TEXTURE_2D, texture);
    }
    gl.pfnActiveTexture(GL_TEXTURE0);
    if (source)
    {
        gl.pfnEnable(GL_BLEND);
        gl.pfnBlendFunc(source, destination);
    }
    else
        gl.pfnDisable(GL_BLEND);
    gl.pfnDrawArrays(GL_TRIANGLE_FAN, 0, 4);
}

// The same frame with plain GL calls in the current context, reading the view from `view`.
class PlainChain
{
public:
    explicit PlainChain(GLuint view) : iView(view)
    {
        const GFXGLFunctions& gl = GL();
        // The unit quad: positions and texture coordinates alike.
        const float quad[8] = {0, 0, 1, 0, 1, 1, 0, 1};
        GLuint buffer = 0;
        gl.pfnGenBuffers(1, &buffer);
        gl.pfnBindBuffer(GL_ARRAY_BUFFER, buffer);
        gl.pfnBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
        for (const GLuint attribute : {0u, 5u})
        {
            gl.pfnEnableVertexAttribArray(attribute);
            gl.pfnVertexAttribPointer(attribute, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        }
        gl.pfnDisable(GL_DEPTH_TEST);
        gl.pfnDisable(GL_CULL_FACE);
    }

    void Frame() const
    {
        const GFXGLFunctions& gl = GL();
        const int w = kWidth, h = kHeight;
        const Vector4 zero = {0, 0, 0, 0}, one = {1, 1, 1, 1};
        const auto taps = [](const PlainTarget& t)
        {
            const float hx = 0.5f / float(t.iWidth), hy = 0.5f / float(t.iHeight);
            return Uniforms{{0, {-hx, -hy, 0, 0}}, {1, {hx, -hy, 0, 0}}, {2, {hx, hy, 0, 0}}, {3, {-hx, hy, 0, 0}}, {4, {1, 1, 1, 1}}};
        };
        const Vector4 weights = {0.3f, 0.2f, 0.1f, 0.05f};
        gl.pfnBindFramebuffer(GL_FRAMEBUFFER, aBuffers[0].iFramebuffer);
        gl.pfnClearColor(0, 0, 0, 1);
        gl.pfnClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        DrawPlain(oCopy, &aBuffers[0], {iView}, {{0, zero}, {1, one}}, {});
        // Bloom.
        DrawPlain(oDownscale, &aBlur[0], {aBuffers[0].iTexture}, taps(aBuffers[0]), {});
        DrawPlain(oBright, &aBlur[2], {aBlur[0].iTexture}, taps(aBlur[0]), {{0, {0.6f, 0, 1, 1}}, {1, {0.299f, 0.587f, 0.114f, 0.5f}}});
        DrawPlain(oDownscale, &aBlur[4], {aBlur[2].iTexture}, taps(aBlur[2]), {});
        for (int pass = 0; pass < 2; ++pass)
        {
            const float offset = pass == 0 ? 2.0f : 1.0f;
            for (const int k : {2, 4})
            {
                const float du = offset / float(aBlur[k].iWidth), dv = offset / float(aBlur[k + 1].iHeight);
                DrawPlain(oBlurU, &aBlur[k + 1], {aBlur[k].iTexture}, {{0, {0.75f * du, 1.75f * du, 2.75f * du, 0}}, {1, one}}, {{0, weights}, {1, one}});
                DrawPlain(oBlurV, &aBlur[k], {aBlur[k + 1].iTexture}, {{0, {0.75f * dv, 1.75f * dv, 2.75f * dv, 0}}, {1, one}}, {{0, weights}, {1, one}});
            }
        }
        DrawPlain(oAlpha, &oQuarter, {aBlur[2].iTexture}, {{0, zero}, {1, one}}, {{0, {0, 0, 0, 0.5f}}}, GL_SRC_ALPHA, GL_ZERO);
        DrawPlain(oAlpha, &oQuarter, {aBlur[4].iTexture}, {{0, zero}, {1, one}}, {{0, {0, 0, 0, 0.25f}}}, GL_SRC_ALPHA, GL_ONE);
        DrawPlain(oCombine, &aBuffers[1], {aBuffers[0].iTexture, oQuarter.iTexture}, {{0, zero}, {1, one}},
                  {{0, {0.8f, 0.8f, 0.8f, 1}}, {1, {float(w), float(h), float(w >> 2), float(h >> 2)}}});
        // Colour levels over it, then contrast, monochrome and gamma through the buffers.
        gl.pfnUseProgram(oColor.iProgram);
        const Vector4 level = {127 / 255.0f, 95 / 255.0f, 79 / 255.0f, 1};
        gl.pfnUniform4fv(oColor.iEmissive, 1, level.data());
        DrawPlain(oColor, &aBuffers[1], {}, {{0, zero}, {1, one}}, {}, GL_DST_COLOR, GL_SRC_COLOR);
        DrawPlain(oContrast, &aBuffers[0], {aBuffers[1].iTexture}, {{0, zero}, {1, one}},
                  {{0, {0.5f, 0.5f, 0.5f, 0.5f}}, {1, {0.3f, 0.3f, 0.3f, 0.3f}}}, GL_SRC_ALPHA, GL_ZERO);
        DrawPlain(oMono, &aBuffers[1], {aBuffers[0].iTexture}, {{0, zero}, {1, one}}, {{0, {1.0f, 0.9f, 0.8f, 0.5f}}});
        const float inverse = 1.0f / 1.2f;
        DrawPlain(oGamma, nullptr, {aBuffers[1].iTexture}, {{0, zero}, {1, one}}, {{0, {inverse, inverse, inverse, 0}}});
        Finish();
    }

private:
    GLuint iView = 0;
    PlainTarget aBuffers[2] = {MakeTarget(kWidth, kHeight), MakeTarget(kWidth, kHeight)};
    PlainTarget aBlur[6] = {MakeTarget(kWidth >> 1, kHeight >> 1), MakeTarget(kWidth >> 1, kHeight >> 1), MakeTarget(kWidth >> 2, kHeight >> 2),
                            MakeTarget(kWidth >> 2, kHeight >> 2), MakeTarget(kWidth >> 4, kHeight >> 4), MakeTarget(kWidth >> 4, kHeight >> 4)};
    PlainTarget oQuarter = MakeTarget(kWidth >> 2, kHeight >> 2);
    PlainProgram oCopy = LinkPair(58, 60), oAlpha = LinkPair(58, 6), oDownscale = LinkPair(60, 95), oBright = LinkPair(60, 97);
    PlainProgram oBlurU = LinkPair(1, 3), oBlurV = LinkPair(2, 3), oCombine = LinkPair(58, 8), oColor = LinkPair(59, 41);
    PlainProgram oContrast = LinkPair(58, 2), oMono = LinkPair(58, 66), oGamma = LinkPair(53, 61);
};

void BM_PlainGLPasses(benchmark::State& state)
{
    ChainScene scene;
    if (!scene.bReady)
    {
        state.SkipWithError("no device");
        return;
    }
    const PlainChain plain(scene.pView->GetDeviceHandle());
    plain.Frame();
    for (auto _ : state)
        plain.Frame();
    GL().pfnBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// A second context on the engine's surface, sharing its textures: plain GL state there never
// disturbs what the device believes it has applied in its own.
class SharedContext
{
public:
    SharedContext()
    {
        pDisplay = eglGetCurrentDisplay();
        pEngineContext = eglGetCurrentContext();
        pSurface = eglGetCurrentSurface(EGL_DRAW);
        EGLint id = 0, count = 0;
        EGLConfig config = nullptr;
        const EGLint clientVersion[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        if (pEngineContext != EGL_NO_CONTEXT && eglQueryContext(pDisplay, pEngineContext, EGL_CONFIG_ID, &id))
        {
            const EGLint wanted[] = {EGL_CONFIG_ID, id, EGL_NONE};
            if (eglChooseConfig(pDisplay, wanted, &config, 1, &count) && count == 1)
                pContext = eglCreateContext(pDisplay, config, pEngineContext, clientVersion);
        }
    }
    ~SharedContext()
    {
        if (pContext == EGL_NO_CONTEXT)
            return;
        Engine();
        eglDestroyContext(pDisplay, pContext);
    }
    SharedContext(const SharedContext&) = delete;
    SharedContext& operator=(const SharedContext&) = delete;

    bool IsReady() const { return pContext != EGL_NO_CONTEXT; }
    bool Engine() const { return eglMakeCurrent(pDisplay, pSurface, pSurface, pEngineContext); }
    bool Plain() const { return eglMakeCurrent(pDisplay, pSurface, pSurface, pContext); }

private:
    EGLDisplay pDisplay = EGL_NO_DISPLAY;
    EGLContext pEngineContext = EGL_NO_CONTEXT;
    EGLContext pContext = EGL_NO_CONTEXT;
    EGLSurface pSurface = EGL_NO_SURFACE;
};

// The two frames back to back in every iteration, so that both see the same load of a shared
// machine: the time is the engine's frame, and `ratio` its sum over the plain frames' sum.
void BM_ChainOverPlain(benchmark::State& state)
{
    ChainScene scene;
    GFXRenderTarget* target = SetUpChain(scene);
    SharedContext contexts;
    if (!target || !contexts.IsReady() || !contexts.Plain())
    {
        state.SkipWithError("no device with offscreen rendering, or no second context");
        return;
    }
    const PlainChain plain(scene.pView->GetDeviceHandle());
    plain.Frame();
    contexts.Engine();
    ChainFrame(scene, *target);
    using Clock = std::chrono::steady_clock;
    double engineSeconds = 0.0, plainSeconds = 0.0;
    const auto drawPlain = [&]
    {
        contexts.Plain();
        const Clock::time_point start = Clock::now();
        plain.Frame();
        plainSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    };
    // Which one goes first alternates: neither always finds the other's scene just drawn.
    bool plainFirst = false;
    for (auto _ : state)
    {
        if (plainFirst)
            drawPlain();
        contexts.Engine();
        const Clock::time_point start = Clock::now();
        ChainFrame(scene, *target);
        const double engine = std::chrono::duration<double>(Clock::now() - start).count();
        engineSeconds += engine;
        state.SetIterationTime(engine);
        if (!plainFirst)
            drawPlain();
        plainFirst = !plainFirst;
    }
    contexts.Engine();
    state.counters["plain_ms"] = benchmark::Counter(plainSeconds * 1000.0 / double(state.iterations()));
    state.counters["ratio"] = benchmark::Counter(plainSeconds > 0.0 ? engineSeconds / plainSeconds : 0.0);
}

BENCHMARK(BM_PostChain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainGLPasses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainOverPlain)->UseManualTime()->MinTime(3.0)->Unit(benchmark::kMillisecond);
}
