// A frame of text: 10,000 glyphs of a dynamic font (100 lines of 100 characters) laid out and drawn by
// the device in a 2D section, against the same number of textured glyph quads uploaded and drawn with
// plain GL calls, on llvmpipe, in the same run. The glyphs are small, so that the figure measures the
// work on the processor (layout, vertices, upload) rather than rasterising. The figure that matters is
// the ratio of each text benchmark to its plain baseline.
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFX2DLayer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXTextDrawer.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureHost.h"
#include "Bench/GFXDevice/PlainGLProgram.h"
#include "Platform/Headless/HeadlessGLHost.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;

// The side in pixels of the square surface that both TextFrame and PlainFrame draw into. At this
// size 100 lines leave little more than one pixel row each, which keeps rasterising cheap.
constexpr uint16 kSize = 128;
constexpr uint32 kLines = 100;
constexpr uint32 kColumns = 100;
constexpr uint32 kGlyphs = kLines * kColumns;
constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The device with a dynamic font over DejaVu Sans whose glyphs are already rasterised.
class TextScene
{
public:
    // Leaves bReady false as soon as a step fails, and callers must test IsReady() before using
    // the scene. A failure before the font exists returns early with pFont still null, which the
    // destructor allows for. The frame and scene begun here stay open, so a whole benchmark runs
    // inside one scene.
    explicit TextScene(bool gles1)
    {
        // Set before the context is created, because Mesa reads its environment when the driver
        // starts up.
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        bReady = oHost.Create(kSize, kSize, gles1);
        oDevice.SetHost(&oHost);
        bReady = bReady && oDevice.Init({.iWidth = kSize, .iHeight = kSize}) && oDevice.BeginFrame() && oDevice.BeginScene(true, true, 0);
        if (!bReady)
            return;
        oTextureHost = oDevice.GetTextureHost();
        // This pointer and the factory one below are shared beyond the object and refer to its
        // members, so only one TextScene may be alive at a time. Each benchmark function builds
        // its own and drops it on return.
        GFXTexture::SetDeviceHost(&oTextureHost);
        oFactory.SetCreateFunction(GFXTexture::kResourceType, &GFXTexture::Allocate);
        oFactory.SetCreateFunction(GFXFont::kResourceType, &GFXFont::Allocate);
        CoreServices::SetResourceFactory(&oFactory);
        pFont = static_cast<GFXFont*>(oFactory.CreateTemporaryResource(GFXFont::kResourceType));
        std::ifstream in(kFontPath, std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration. A file that cannot be opened gives an empty vector, hence a size
        // of 0 in the SetFontFile call.
        const std::vector<uint8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        pFont->SetType(GFXFont::kTypeDynamic);
        pFont->SetRequestedGlyphPageSize(256);
        bReady = pFont->SetFontFile(bytes.data(), uint32(bytes.size())) && pFont->InitDynamicFont();
        for (uint32 line = 0; line < kLines; ++line)
        {
            for (uint32 column = 0; column < kColumns; ++column)
                sText += char('a' + (line + column) % 26);
            // No newline follows the last line, so the text holds 10,000 letters and 99 newlines,
            // 10,099 bytes in all.
            if (line + 1 < kLines)
                sText += '\n';
        }
        bReady = bReady && pFont->PreloadGlyphs(sText.c_str(), uint32(sText.size()), true);
    }
    ~TextScene()
    {
        // The font goes first, while the factory, the texture host and the GL context are all
        // still there. The shared pointers are cleared next, and the device shuts down before the
        // host destroys the context it runs on.
        if (pFont)
            pFont->Release();
        CoreServices::SetResourceFactory(nullptr);
        GFXTexture::SetDeviceHost(nullptr);
        oDevice.Shutdown();
        oHost.Destroy();
    }
    bool IsReady() const { return bReady; }

    Platform::HeadlessGLHost oHost;
    GFXDevice oDevice;
    GFXTextureHost oTextureHost = {};
    ResourceFactory oFactory;
    GFXFont* pFont = nullptr;
    std::string sText;
    bool bReady = false;
};

void TextFrame(benchmark::State& state, bool gles1)
{
    TextScene scene(gles1);
    if (!scene.IsReady())
    {
        state.SkipWithError("no headless GL context or font");
        return;
    }
    GFXDevice& device = scene.oDevice;
    GFXTextDrawer text;
    const auto frame = [&]
    {
        // Begin2D and End2D bracket the draw, and the finish after them makes the frame's time
        // include the driver's work, as in the baseline's loop.
        device.Get2DLayer().Begin2D(false, 1.0f);
        text.DrawText(device, {.oMin = Vector2(-1.0f, -1.0f),
                               .oMax = Vector2(1.0f, 1.0f),
                               .pText = scene.sText.c_str(),
                               .bUTF8 = true,
                               .pFont = scene.pFont,
                               .iColor = 0x808080FF,
                               .fTextHeight = 0.01f,
                               .iHorizontalAlignment = 1,
                               .iVerticalAlignment = 4});
        device.Get2DLayer().End2D();
        GL().pfnFinish();
    };
    // The first frame makes the 2D programs and grows the ring, as the baseline links its program and
    // fills its buffer before its loop: both time the steady frame.
    frame();
    for (auto _ : state)
        frame();
    // Counts letters only, without the 99 newlines, so that the rate compares directly with
    // PlainFrame's quads.
    state.SetItemsProcessed(int64_t(state.iterations()) * kGlyphs);
}

constexpr const char* kVertexSource = R"(
attribute highp vec4 aPosition;
attribute highp vec2 aTexCoord0;
varying highp vec2 vTexCoord;
varying lowp vec4 vColor;
void main()
{
    gl_Position = aPosition;
    vTexCoord = aTexCoord0;
    vColor = vec4(0.5, 0.5, 0.5, 1.0);
}
)";
// Doubling the 0.5 from the vertex shader gives white, 0.5 * 2.0 = 1.0, the colour the OpenGL ES
// 1.1 path sets directly. The page supplies only alpha.
constexpr const char* kFragmentSource = R"(
precision mediump float;
uniform lowp sampler2D uTexture;
varying highp vec2 vTexCoord;
varying lowp vec4 vColor;
void main() { gl_FragColor = vec4(vColor.rgb * 2.0, texture2D(uTexture, vTexCoord).a * vColor.a); }
)";

// The same number of glyph quads, their vertices built once, uploaded and drawn every frame with one
// blended draw from the glyph page.
void PlainFrame(benchmark::State& state, bool gles1)
{
    // Uses the same scene as TextFrame for its context and glyph page. Being declared first, it is
    // destroyed last, after the GL names below are deleted.
    TextScene scene(gles1);
    if (!scene.IsReady())
    {
        state.SkipWithError("no headless GL context or font");
        return;
    }
    std::vector<float> vertices;
    // Six vertices a quad and five floats a vertex (x, y, z, u, v): 300,000 floats.
    vertices.reserve(size_t(kGlyphs) * 6 * 5);
    const float cell = 2.0f / float(kColumns), height = 2.0f / float(kLines);
    for (uint32 glyph = 0; glyph < kGlyphs; ++glyph)
    {
        // Quads are 0.012 wide, so a row runs from -1.0 to 0.2. The first row's lower edge is at
        // 0.98 and the last one's at -1.0.
        const float x = -1.0f + cell * 0.6f * float(glyph % kColumns), y = 1.0f - height * float(glyph / kColumns + 1);
        const float u = float(glyph % 16) / 16.0f, v = float(glyph % 5) / 16.0f;
        // Two triangles without an index buffer: lower left, upper left, upper right, then lower
        // right, lower left, upper right. The two corners on the diagonal are repeated.
        const float corners[6][4] = {{x, y, u, v},
                                     {x, y + height, u, v + 0.0625f},
                                     {x + cell * 0.6f, y + height, u + 0.04f, v + 0.0625f},
                                     {x + cell * 0.6f, y, u + 0.04f, v},
                                     {x, y, u, v},
                                     {x + cell * 0.6f, y + height, u + 0.04f, v + 0.0625f}};
        for (const auto& corner : corners)
            vertices.insert(vertices.end(), {corner[0], corner[1], 0.0f, corner[2], corner[3]});
    }
    const GFXGLFunctions& gl = GL();
    GLuint buffer = 0;
    gl.pfnGenBuffers(1, &buffer);
    gl.pfnBindBuffer(GL_ARRAY_BUFFER, buffer);
    // Stays 0 on OpenGL ES 1.1, which has no programs; the clean-up tests for that.
    const GLuint program = gles1 ? 0 : Bench::LinkPlainProgram(kVertexSource, kFragmentSource);
    gl.pfnDisable(GL_DEPTH_TEST);
    gl.pfnEnable(GL_BLEND);
    gl.pfnBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.pfnBindTexture(GL_TEXTURE_2D, scene.pFont->GetGlyphPageTexture(0)->GetDeviceHandle());
    constexpr GLsizei kStride = 5 * sizeof(float);
    // With a buffer bound, the pointer arguments are byte offsets into it, counted from null.
    // Positions start at 0 and texture coordinates at 12, in a stride of 20. The buffer must
    // therefore be bound before the pointer calls.
    const auto* offset = static_cast<const char*>(nullptr);
    if (gles1)
    {
        gl.pfnEnable(GL_TEXTURE_2D);
        gl.pfnTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        gl.pfnColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        gl.pfnEnableClientState(GL_VERTEX_ARRAY);
        gl.pfnEnableClientState(GL_TEXTURE_COORD_ARRAY);
        gl.pfnVertexPointer(3, GL_FLOAT, kStride, offset);
        gl.pfnTexCoordPointer(2, GL_FLOAT, kStride, offset + 3 * sizeof(float));
    }
    else
    {
        gl.pfnUseProgram(program);
        gl.pfnEnableVertexAttribArray(0);
        // The shader sources fix no locations, so 0 and 5 must be the ones LinkPlainProgram gives
        // aPosition and aTexCoord0.
        gl.pfnEnableVertexAttribArray(5);
        gl.pfnVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kStride, offset);
        gl.pfnVertexAttribPointer(5, 2, GL_FLOAT, GL_FALSE, kStride, offset + 3 * sizeof(float));
    }
    const GLsizeiptr bytes = GLsizeiptr(vertices.size() * sizeof(float));
    for (auto _ : state)
    {
        // Uploads all 1,200,000 bytes again each frame, since the upload is part of what is
        // compared. The pointers set above refer to the buffer object and stay valid when its
        // storage is replaced.
        gl.pfnBufferData(GL_ARRAY_BUFFER, bytes, vertices.data(), GL_DYNAMIC_DRAW);
        gl.pfnDrawArrays(GL_TRIANGLES, 0, GLsizei(kGlyphs * 6));
        gl.pfnFinish();
    }
    if (program)
        gl.pfnDeleteProgram(program);
    gl.pfnDeleteBuffers(1, &buffer);
    state.SetItemsProcessed(int64_t(state.iterations()) * kGlyphs);
}
}

// The captured bool is `gles1`. Each text benchmark is followed by its own baseline, and the two
// share a unit so that their ratio can be read off directly.
BENCHMARK_CAPTURE(TextFrame, GLES2, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PlainFrame, GLES2, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(TextFrame, GLES1, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PlainFrame, GLES1, true)->Unit(benchmark::kMicrosecond);
