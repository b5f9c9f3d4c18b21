// The HUD's frame work: the input pass of one user's tree over 200 components (capture of the device,
// hit test, press state) against a bare loop reading the same device state; and the drawing of 200
// coloured components through the HUD manager against the same 200 quads drawn with plain GL calls in
// one loop, in the same run, on llvmpipe (goal: 1.5 or less). The quads are small, so that the figure
// measures preparing and issuing draws rather than rasterising them.
#include "EngineCore/HighLevel/HighLevelServices.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Input/INPDevice.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "Bench/GFXDevice/PlainGLProgram.h"
#include "Bench/Rendering/HeadlessKernel.h"
#include "Platform/Headless/HeadlessGLHost.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;

constexpr uint32 kComponents = 200;
constexpr uint16 kSize = 64;

// Component i's place: a grid of 20 x 10 small boxes over the view.
Vector2 PlaceOf(uint32 i) { return Vector2(-0.95f + 0.1f * float(i % 20), -0.9f + 0.2f * float(i / 20)); }
constexpr float kSide = 0.08f;

// A tree of 200 components of the interactive kinds and pictures, each with its colour.
HUDTree* MakeTree()
{
    HUDTree* tree = new (QUORIN_HERE) HUDTree();
    constexpr uint8 kTypes[] = {HUDElement::kTypePicture, HUDElement::kTypeButton, HUDElement::kTypeCheck, HUDElement::kTypeSlider};
    for (uint32 i = 0; i < kComponents; ++i)
    {
        HUDElement* component = tree->CreateComponent(kTypes[i % 4], nullptr);
        component->oPosition = PlaceOf(i);
        component->SetSize(Vector2(kSide, kSide));
        component->iBackgroundColor = 0x20000000u | (i * 0x010203u & 0xFFFF00u) | 0xFF;
        component->iBorderColor = 0;
        component->iForegroundColor = 0;
    }
    return tree;
}

// The pointer moves and clicks around the grid: each frame a move, every other frame a button change.
void FeedPointer(INPDevice& device, uint32 frame)
{
    device.PushMouseMove(PlaceOf(frame % kComponents));
    if (frame % 2)
        device.PushMouseButton(0, (frame / 2) % 2 == 0);
    device.Update();
}

void InputPass(benchmark::State& state)
{
    INPDevice device;
    device.PlatformInitPointer();
    device.PlatformInitKeyboard();
    device.PlatformInitJoypads();
    HUDTree* tree = MakeTree();
    uint32 frame = 0;
    for (auto _ : state)
    {
        FeedPointer(device, frame++);
        tree->CaptureInputState(device);
        tree->UpdateComponentsFromPointer(false);
        benchmark::DoNotOptimize(tree->GetFocusedComponent());
    }
    tree->Release();
}
BENCHMARK(InputPass);

// The baseline: the same device state read in a bare loop (keys, buttons, joypads, touches).
void PlainInputRead(benchmark::State& state)
{
    INPDevice device;
    device.PlatformInitPointer();
    device.PlatformInitKeyboard();
    device.PlatformInitJoypads();
    uint32 frame = 0, sum = 0;
    for (auto _ : state)
    {
        FeedPointer(device, frame++);
        for (uint32 key = 0; key < 256; ++key)
            sum += device.IsKeyDown(uint8(key));
        for (uint8 button = 0; button < INPDevice::kMaxMouseButtons; ++button)
            sum += device.IsMouseButtonDown(button);
        for (int32 joypad = 0; joypad < INPDevice::kMaxJoypads; ++joypad)
            for (uint8 button = 0; button < INPDevice::kMaxJoypadButtons; ++button)
                sum += device.IsJoypadButtonDown(joypad, button);
        for (uint8 touch = 0; touch < 8; ++touch)
            sum += device.GetTouch(touch).iTapCount;
        benchmark::DoNotOptimize(sum += uint32(device.GetPointerPosition().x * 100.0f));
    }
}
BENCHMARK(PlainInputRead);

template <typename Frame>
void TimeFrames(benchmark::State& state, const Frame& frame)
{
    // The software renderer compiles its variants in the first frames: they are not timed.
    for (uint32 i = 0; i < 4; ++i)
        frame();
    for (auto _ : state)
    {
        frame();
        GL().pfnFinish();
    }
}

void HUDFrame(benchmark::State& state)
{
    Bench::HeadlessKernel world(kSize);
    if (!world.IsReady())
    {
        state.SkipWithError("no headless GL context");
        return;
    }
    HUDTree* tree = MakeTree();
    GFXDevice* device = world.pKernel->GetGFXDevice();
    TimeFrames(state, [&] {
        device->BeginFrame();
        device->BeginScene(true, true, 0);
        world.pRenderer->GetHUDManager().AddHUDTree(tree);
        world.pRenderer->GetHUDManager().Render(true);
        device->EndScene();
        device->EndFrame();
    });
    tree->Release();
}
BENCHMARK(HUDFrame)->Unit(benchmark::kMicrosecond);

constexpr const char* kPlainVertex = "attribute vec2 aPosition; void main() { gl_Position = vec4(aPosition, 0.0, 1.0); }\n";
constexpr const char* kPlainFragment = "precision mediump float; uniform vec4 uColour; void main() { gl_FragColor = uColour; }\n";

// The baseline: the same 200 quads, blended, each a draw with its colour, from one client array.
void PlainGLFrame(benchmark::State& state)
{
    Bench::HeadlessKernel world(kSize);
    if (!world.IsReady())
    {
        state.SkipWithError("no headless GL context");
        return;
    }
    const GFXGLFunctions& gl = GL();
    const GLuint program = Bench::LinkPlainProgram(kPlainVertex, kPlainFragment);
    const GLint colour = gl.pfnGetUniformLocation(program, "uColour");
    std::vector<float> corners;
    for (uint32 i = 0; i < kComponents; ++i)
    {
        const Vector2 c = PlaceOf(i);
        const float h = kSide * 0.5f;
        corners.insert(corners.end(), {c.x - h, c.y - h, c.x + h, c.y - h, c.x + h, c.y + h, c.x - h, c.y + h});
    }
    TimeFrames(state, [&] {
        gl.pfnBindBuffer(GL_ARRAY_BUFFER, 0);
        gl.pfnViewport(0, 0, kSize, kSize);
        gl.pfnClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.pfnDisable(GL_DEPTH_TEST);
        gl.pfnEnable(GL_BLEND);
        gl.pfnBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        gl.pfnUseProgram(program);
        gl.pfnEnableVertexAttribArray(0);
        gl.pfnVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, corners.data());
        for (uint32 i = 0; i < kComponents; ++i)
        {
            gl.pfnUniform4f(colour, float(i % 7) / 7.0f, float(i % 5) / 5.0f, float(i % 3) / 3.0f, 1.0f);
            gl.pfnDrawArrays(GL_TRIANGLE_FAN, GLint(4 * i), 4);
        }
        gl.pfnDisableVertexAttribArray(0);
        gl.pfnUseProgram(0);
    });
    gl.pfnDeleteProgram(program);
}
BENCHMARK(PlainGLFrame)->Unit(benchmark::kMicrosecond);
}
