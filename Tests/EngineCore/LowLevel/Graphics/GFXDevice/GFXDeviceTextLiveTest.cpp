/*
 * Draws short strings through the engine's text drawer on a live GL device and checks the pixels
 * read back. One test compares them with a picture made from the same glyph metrics and glyph page
 * by plain GL calls; the others look at lit or coloured pixels, draw statistics or return values.
 * The fixture opens the device, registers the texture host and resource factory, and builds the
 * font that the tests share. Engine drawing happens between Begin2D and End2D, and the target is
 * read only after End2D. The suite runs once for each of two back ends.
 */
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFX2DLayer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXTextDrawer.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureHost.h"
#include "Tests/Support/DejaVuFont.h"
#include "Tests/Support/LeakCheckPause.h"
#include "Tests/Support/LiveDeviceTest.h"
#include "Tests/Support/LiveGLProgram.h"
#include "Tests/Support/LivePixels.h"
#include "Tests/Support/PictureComparison.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Quorin::EngineCore::TextLive
{
namespace
{
// Side of the square target in pixels. Clip space is 2 units wide, so one unit is 32 pixels; the
// pixel positions expected by the tests below rest on that.
constexpr uint16 kTarget = 64;

// Positions pass through as clip coordinates, so the quads DrawReference computes need no matrix.
constexpr const char* kReferenceVertex = "attribute vec2 aPosition; attribute vec2 aUV; varying vec2 vUV;\n"
                                         "void main() { vUV = aUV; gl_Position = vec4(aPosition, 0.0, 1.0); }\n";
// The colour of the draw (white) with the glyph's alpha, as alpha-only glyph pages draw.
constexpr const char* kReferenceFragment = "precision highp float; uniform sampler2D uTexture; varying vec2 vUV;\n"
                                           "void main() { gl_FragColor = vec4(1.0, 1.0, 1.0, texture2D(uTexture, vUV).a); }\n";

// Text drawn by the device against the same glyphs drawn with plain GL from the font's own glyph page,
// placed by hand from the glyph metrics.
class GFXDeviceTextLiveTest : public Testing::LiveDeviceTest<kTarget>
{
protected:
    // The order matters: the texture host comes from the opened device, and host, create functions
    // and factory are registered before the font is created and filled, since its glyph pages are
    // textures.
    void SetUp() override
    {
        OpenDevice();
        oTextureHost = oDevice.GetTextureHost();
        GFXTexture::SetDeviceHost(&oTextureHost);
        oFactory.SetCreateFunction(GFXTexture::kResourceType, &GFXTexture::Allocate);
        oFactory.SetCreateFunction(GFXFont::kResourceType, &GFXFont::Allocate);
        CoreServices::SetResourceFactory(&oFactory);
        pFont = static_cast<GFXFont*>(oFactory.CreateTemporaryResource(GFXFont::kResourceType));
        ASSERT_NE(pFont, nullptr);
        ASSERT_TRUE(Testing::MakeDejaVuFont(*pFont));
    }
    // Runs in reverse: the font is released while the factory, the texture host and the device are
    // still there. pFont is still null if SetUp stopped before creating it.
    void TearDown() override
    {
        if (pFont)
            pFont->Release();
        CoreServices::SetResourceFactory(nullptr);
        GFXTexture::SetDeviceHost(nullptr);
        CloseDevice();
    }

    // Returns the whole target as RGBA bytes, 64 * 64 * 4 = 16384 of them. The tests index the
    // rows from the top, so row 16 lies in the upper half of the picture.
    std::vector<uint8> ReadAll() const
    {
        std::vector<uint8> pixels(size_t(kTarget) * kTarget * 4);
        uint16 width = kTarget, height = kTarget;
        EXPECT_TRUE(oDevice.ReadPixels(0, 0, width, height, pixels.data()));
        return pixels;
    }

    // The glyphs of `text` in one line, left-aligned at the top of the box from (-1, -1) to (1, 1), lines
    // half the box high, drawn with plain GL as two triangles each from the glyph page.
    void DrawReference(const char* text)
    {
        // The top line covers clip y from 0 to 1. Glyph metrics are fractions of the line height,
        // so multiplying by lineH turns them into clip units, here 32 pixels for a metric of 1.
        const float lineH = 1.0f, bottom = 0.0f;
        std::vector<float> positions, uvs;
        float pen = 0.0f;
        for (const char* c = text; *c; ++c)
        {
            // The cast keeps a byte above 127 from turning negative where char is signed. Each
            // byte is taken as one character, so this reference suits ASCII text only.
            const uint16 glyph = pFont->GetGlyphIndex(uint8(*c));
            const float w = pFont->GetGlyphWidth(glyph), h = pFont->GetGlyphHeight(glyph);
            const float ox = pFont->GetGlyphXOffset(glyph), oy = pFont->GetGlyphYOffset(glyph);
            // Cuts the glyph off at the top of its cell: with an offset of 0.3 and a height of
            // 0.8, only 0.7 is drawn.
            const float t = std::min(1.0f - oy, h);
            const float xL = -1.0f + lineH * (pen + ox), xR = xL + lineH * w, yB = bottom + lineH * oy, yT = bottom + lineH * (oy + t);
            // The low byte of a glyph index is its cell in a 16 by 16 page and the bits above it
            // select the page. Glyph 41 sits in column 9, row 2. Only page 0 is bound below, so
            // the text must keep to glyphs under 256.
            const float column = float((glyph & 0xFF) % 16), row = float((glyph & 0xFF) / 16);
            // Row 0 is at the top of the page, where v is 1. For row 2 and t = 0.7, vB is 1 - 3/16
            // = 0.8125 and vT is 0.85625, a span of 0.7/16 that matches the cut height of the
            // quad, so the glyph is not stretched.
            const float uL = column / 16.0f, uR = uL + w / 16.0f, vB = 1.0f - (row + 1.0f) / 16.0f, vT = 1.0f - row / 16.0f - (1.0f - t) / 16.0f;
            const float quad[6][4] = {{xL, yB, uL, vB}, {xL, yT, uL, vT}, {xR, yT, uR, vT}, {xR, yB, uR, vB}, {xL, yB, uL, vB}, {xR, yT, uR, vT}};
            for (const auto& vertex : quad)
            {
                positions.insert(positions.end(), {vertex[0], vertex[1]});
                uvs.insert(uvs.end(), {vertex[2], vertex[3]});
            }
            // The advance is the width plus the left offset; the caret and range tests compute
            // their expected columns by the same sum.
            pen += w + ox;
        }
        const GFXGLFunctions& gl = GL();
        // The vertices come from client memory. With a buffer still bound, GL would read the
        // pointers given below as offsets into that buffer.
        gl.pfnBindBuffer(GL_ARRAY_BUFFER, 0);
        // The engine has just drawn in this same context, so the state this draw depends on is set
        // outright instead of being assumed.
        gl.pfnViewport(0, 0, kTarget, kTarget);
        gl.pfnClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl.pfnClear(GL_COLOR_BUFFER_BIT);
        gl.pfnDisable(GL_DEPTH_TEST);
        gl.pfnDisable(GL_CULL_FACE);
        gl.pfnEnable(GL_BLEND);
        // White blended over the black clear by its alpha leaves the glyph's coverage as the grey
        // level of the pixel.
        gl.pfnBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        gl.pfnActiveTexture(GL_TEXTURE0);
        gl.pfnBindTexture(GL_TEXTURE_2D, pFont->GetGlyphPageTexture(0)->GetDeviceHandle());
        gl.pfnTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.pfnTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.pfnTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.pfnTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        const GLsizei count = GLsizei(positions.size() / 2);
        // The fixed pipeline has no shaders, so the same quads go through matrices, texture
        // environment and client arrays instead.
        if (IsGLES1())
        {
            // Luminance-alpha pages under the doubling combiner: the grey times the draw colour, with the grey as alpha.
            for (GLenum mode : {GLenum(GL_PROJECTION), GLenum(GL_MODELVIEW), GLenum(GL_TEXTURE)})
            {
                gl.pfnMatrixMode(mode);
                gl.pfnLoadIdentity();
            }
            gl.pfnDisable(GL_ALPHA_TEST);
            gl.pfnDisable(GL_LIGHTING);
            gl.pfnEnable(GL_TEXTURE_2D);
            // Modulating with a white draw colour leaves the texel as it is.
            gl.pfnTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
            gl.pfnColor4f(1.0f, 1.0f, 1.0f, 1.0f);
            // With a colour array enabled, the vertices would take their colours from it and not
            // from the constant white set above.
            gl.pfnDisableClientState(GL_COLOR_ARRAY);
            gl.pfnEnableClientState(GL_VERTEX_ARRAY);
            gl.pfnClientActiveTexture(GL_TEXTURE0);
            gl.pfnEnableClientState(GL_TEXTURE_COORD_ARRAY);
            gl.pfnVertexPointer(2, GL_FLOAT, 0, positions.data());
            gl.pfnTexCoordPointer(2, GL_FLOAT, 0, uvs.data());
            gl.pfnDrawArrays(GL_TRIANGLES, 0, count);
            return;
        }
        Testing::LiveGLProgram program;
        // The locations are bound at link time to match the attribute pointers 0 and 1 below. A
        // failed assertion here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(program.LinkSources(kReferenceVertex, kReferenceFragment, {{0, "aPosition"}, {1, "aUV"}}));
        gl.pfnUseProgram(program.iProgram);
        gl.pfnUniform1i(gl.pfnGetUniformLocation(program.iProgram, "uTexture"), 0);
        // Arrays left enabled by the engine's draw would still be fetched from their old pointers.
        // Eight is the number of attributes that OpenGL ES 2 guarantees.
        for (GLuint attribute = 0; attribute < 8; ++attribute)
            gl.pfnDisableVertexAttribArray(attribute);
        gl.pfnEnableVertexAttribArray(0);
        gl.pfnEnableVertexAttribArray(1);
        gl.pfnVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, positions.data());
        gl.pfnVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, uvs.data());
        gl.pfnDrawArrays(GL_TRIANGLES, 0, count);
        gl.pfnUseProgram(0);
    }

    // Draws left-aligned text from the top of the box, with lines half the box high, 32 pixels.
    // The colour is half grey because the engine's combiner doubles it: 0x80 becomes full white,
    // the colour of the reference. An equal selection start and end selects nothing. `left` shifts
    // only the left edge of the box.
    bool DrawEngineText(const char* text, uint16 caret, float left = -1.0f)
    {
        return GFXTextDrawer().DrawText(oDevice, {.oMin = Vector2(left, -1.0f),
                                                  .oMax = Vector2(1.0f, 1.0f),
                                                  .pText = text,
                                                  .bUTF8 = true,
                                                  .pFont = pFont,
                                                  .iColor = 0x808080FF,
                                                  .fTextHeight = 0.5f,
                                                  .iHorizontalAlignment = 1,
                                                  .iVerticalAlignment = 4,
                                                  .iCaret = caret,
                                                  .iCaretColor = 0xFF0000FF,
                                                  .iSelectionStart = 0,
                                                  .iSelectionEnd = 0});
    }

    // The device host and the core services hold the addresses of this member and the next, so
    // both stay registered only between SetUp and TearDown.
    GFXTextureHost oTextureHost = {};
    ResourceFactory oFactory;
    // The fixture holds one reference, given up in TearDown.
    GFXFont* pFont = nullptr;
};

TEST_P(GFXDeviceTextLiveTest, TextMatchesTheSameGlyphsDrawnWithPlainGL)
{
    // It has to be a named object to last until the end of the test; an unnamed one would be
    // destroyed at the end of this statement.
    [[maybe_unused]] const Testing::LeakCheckPause pause;
    // Opaque black, the same background DrawReference clears to, so pixels outside the glyphs
    // agree too.
    oDevice.Clear({.bColor = true, .bDepth = true, .bRefreshViewport = true, .iColor = 0x000000FF});
    ASSERT_TRUE(oDevice.Get2DLayer().Begin2D(false, 1.0f));
    // The caret index 0xFFFF lies past the text, so no caret appears in the picture; the reference
    // has none.
    ASSERT_TRUE(DrawEngineText("Hi", 0xFFFF));
    oDevice.Get2DLayer().End2D();
    const std::vector<uint8> drawn = ReadAll();
    // Clears and redraws the same target, which is why the engine's picture was copied out first.
    DrawReference("Hi");
    const std::vector<uint8> reference = ReadAll();
    uint32 lit = 0;
    for (size_t i = 0; i < reference.size(); i += 4)
        lit += reference[i] > 128 ? 1 : 0;
    // Two blank pictures would also be equal; this makes sure the reference really holds glyphs.
    EXPECT_GT(lit, 40u);
    Testing::ExpectSamePixels(drawn, reference, kTarget);
}

// A character the font lacks shows the font's missing-glyph shape, not a gap.
TEST_P(GFXDeviceTextLiveTest, ACharacterTheFontLacksDrawsItsMissingGlyphShape)
{
    [[maybe_unused]] const Testing::LeakCheckPause pause;
    oDevice.Clear({.bColor = true, .bDepth = true, .bRefreshViewport = true, .iColor = 0x000000FF});
    ASSERT_TRUE(oDevice.Get2DLayer().Begin2D(false, 1.0f));
    // The three bytes encode U+E000, the first code point of the private use area.
    ASSERT_TRUE(DrawEngineText("\xEE\x80\x80", 0xFFFF));
    oDevice.Get2DLayer().End2D();
    const std::vector<uint8> drawn = ReadAll();
    uint32 lit = 0;
    for (size_t i = 0; i < drawn.size(); i += 4)
        lit += drawn[i] > 32 ? 1 : 0;
    // A gap would leave the black target with no lit pixel at all.
    EXPECT_GT(lit, 20u);
}

// Draws two carets into one picture, one for an empty text and one inside "Hi", then finds them by
// colour along row 16, the middle of the 32-pixel top line.
TEST_P(GFXDeviceTextLiveTest, TheCaretIsAOnePixelLineBeforeItsGlyph)
{
    [[maybe_unused]] const Testing::LeakCheckPause pause;
    oDevice.Clear({.bColor = true, .bDepth = true, .bRefreshViewport = true, .iColor = 0x000000FF});
    ASSERT_TRUE(oDevice.Get2DLayer().Begin2D(false, 1.0f));
    // An empty text: the caret alone at the left edge of the top line.
    // The box starts a quarter pixel in, so the caret's line falls inside a pixel column.
    const float left = -1.0f + 0.25f / 32.0f;
    ASSERT_TRUE(DrawEngineText("", 0, left));
    // After "H": at the pen past its advance.
    ASSERT_TRUE(DrawEngineText("Hi", 1, left));
    oDevice.Get2DLayer().End2D();
    const std::vector<uint8> pixels = ReadAll();
    // The glyphs are white, so high red alone would match them as well; low green singles out the
    // caret.
    auto red = [&](int x, int y) { return pixels[(size_t(y) * kTarget + size_t(x)) * 4] > 200 && pixels[(size_t(y) * kTarget + size_t(x)) * 4 + 1] < 60; };
    EXPECT_TRUE(red(0, 16));
    const uint16 h = pFont->GetGlyphIndex('H');
    // The quarter pixel of the box's shift plus the advance of "H" at 32 pixels an em. An advance
    // of 0.7 would give 0.25 + 22.4, column 22.
    const int caretX = int(0.25f + (pFont->GetGlyphWidth(h) + pFont->GetGlyphXOffset(h)) * 32.0f);
    // The search starts at column 1 to pass over the empty text's caret in column 0. If no other
    // red pixel is found, -1 remains and the check below fails.
    int found = -1;
    for (int x = 1; x < kTarget; ++x)
        if (red(x, 16))
            found = x;
    EXPECT_NEAR(found, caretX, 1);
    // The top line only: nothing below the box's middle.
    EXPECT_FALSE(red(0, 40));
}

// The lit box of a drawing: first and last lit column and row (from the top), -1 when nothing is lit.
struct LitBox
{
    int iLeft = -1, iRight = -1, iTop = -1, iBottom = -1;
};
// Treats a pixel as lit when its red is above 64. Rows are scanned from the top, so the first lit
// row is the top and the latest one the bottom; columns need a minimum and maximum across rows.
LitBox FindLit(const std::vector<uint8>& pixels)
{
    LitBox box;
    for (int y = 0; y < kTarget; ++y)
        for (int x = 0; x < kTarget; ++x)
            if (pixels[(size_t(y) * kTarget + size_t(x)) * 4] > 64)
            {
                // The first lit pixel has to replace the -1, as a plain minimum would keep it. The
                // maximum for the right edge needs no such case.
                box.iLeft = box.iLeft < 0 ? x : std::min(box.iLeft, x);
                box.iRight = std::max(box.iRight, x);
                box.iTop = box.iTop < 0 ? y : box.iTop;
                box.iBottom = y;
            }
    return box;
}

// Draws each case alone on a cleared target, keeps only its lit box, and checks the boxes once all
// are drawn.
TEST_P(GFXDeviceTextLiveTest, AlignmentJustifyRangeAndCropPlaceTheGlyphs)
{
    [[maybe_unused]] const Testing::LeakCheckPause pause;
    // Alignment is 0 for centre, 1 for left, 2 for right and 3 for justified. The glyph range
    // excludes its end, so 1 to 3 means the second and third glyphs, and 0xFFFF reaches past the
    // text. The crop is a fraction of the box height: 0.5 cuts at row 32.
    struct Case
    {
        const char* pName;
        const char* pText;
        int32 iAlignment;
        uint16 iRangeFirst, iRangeEnd;
        float fCropTop;
        float fTextHeight;
    };
    // The checks after the loop pick results by position, so a new case belongs at the end, or the
    // indices there must change with it.
    const Case kCases[] = {
        {"left", "ii", 1, 0, 0xFFFF, 0.0f, 0.25f},
        {"right", "ii", 2, 0, 0xFFFF, 0.0f, 0.25f},
        {"centre", "ii", 0, 0, 0xFFFF, 0.0f, 0.25f},
        {"justified over two lines", "iiii iiii iiii iiii iiii", 3, 0, 0xFFFF, 0.0f, 0.25f},
        {"the second and third glyphs only", "HHHH", 1, 1, 3, 0.0f, 0.25f},
        {"the top half of the box cropped", "H", 1, 0, 0xFFFF, 0.5f, 1.0f},
    };
    std::vector<LitBox> boxes;
    for (const Case& test : kCases)
    {
        SCOPED_TRACE(test.pName);
        oDevice.Clear({.bColor = true, .bDepth = true, .bRefreshViewport = true, .iColor = 0x000000FF});
        ASSERT_TRUE(oDevice.Get2DLayer().Begin2D(false, 1.0f));
        ASSERT_TRUE(GFXTextDrawer().DrawText(oDevice, {.oMin = Vector2(-1.0f, -1.0f),
                                                       .oMax = Vector2(1.0f, 1.0f),
                                                       .pText = test.pText,
                                                       .bUTF8 = true,
                                                       .pFont = pFont,
                                                       .iColor = 0x808080FF,
                                                       .fTextHeight = test.fTextHeight,
                                                       .iHorizontalAlignment = test.iAlignment,
                                                       .iVerticalAlignment = 4,
                                                       .iCaretColor = 0,
                                                       .iRangeFirst = test.iRangeFirst,
                                                       .iRangeEnd = test.iRangeEnd,
                                                       .iSelectionStart = 0,
                                                       .iSelectionEnd = 0,
                                                       .fCropTop = test.fCropTop}));
        oDevice.Get2DLayer().End2D();
        boxes.push_back(FindLit(ReadAll()));
        EXPECT_GE(boxes.back().iLeft, 0);
    }
    // The references point into the vector, which must not grow from here on.
    const LitBox &left = boxes[0], &right = boxes[1], &centre = boxes[2], &justified = boxes[3], &range = boxes[4], &cropped = boxes[5];
    EXPECT_LT(left.iLeft, 4);
    EXPECT_GT(right.iRight, kTarget - 5);
    EXPECT_NEAR((centre.iLeft + centre.iRight) / 2.0, kTarget / 2.0, 2.0);
    // The first line is stretched to the box, the last one is not: the last lit column is the first line's.
    EXPECT_GT(justified.iRight, kTarget - 5);
    // Lines are 16 pixels high, so ink below row 16 shows that the text wrapped onto a further
    // line.
    EXPECT_GT(justified.iBottom, kTarget / 4);
    const uint16 h = pFont->GetGlyphIndex('H');
    // Lines of a quarter of the box: 16 pixels an em.
    const float advance = (pFont->GetGlyphWidth(h) + pFont->GetGlyphXOffset(h)) * 16.0f;
    // The second glyph's ink starts past its pen by the letter's side bearing.
    EXPECT_GE(range.iLeft, int(advance));
    // The glyphs in the range keep their places in the full line. With an advance of 12 pixels,
    // the ink must start in columns 12 to 15 and end before column 37, where the fourth glyph
    // would follow.
    EXPECT_LE(range.iLeft, int(advance) + 3);
    EXPECT_LT(range.iRight, int(3.0f * advance) + 1);
    // Nothing above the middle of the box.
    EXPECT_GE(cropped.iTop, kTarget / 2 - 1);
}

// Uses a text with one glyph on each of two pages and compares the device's counters before and
// after drawing it; no pixels are read.
TEST_P(GFXDeviceTextLiveTest, EveryGlyphPageIsOneDrawAndControlCharactersDrawNothing)
{
    [[maybe_unused]] const Testing::LeakCheckPause pause;
    // Fill page 0 so that the next character opens page 1.
    for (uint32 code = 0x21; pFont->GetGlyphPageCount() < 2; ++code)
        pFont->AddGlyph(code);
    std::string text = "a";
    // Finds the first character whose glyph index is 256 or more, which puts it beyond page 0. The
    // limit of 0x500 stays within the range that two UTF-8 bytes can encode.
    for (uint32 code = 0x21; code < 0x500; ++code)
        if (pFont->GetGlyphIndex(code) >= 256)
        {
            char utf8[4] = {};
            // The lead byte carries the upper five bits and the second byte the lower six: 0x123
            // becomes 0xC4 0xA3.
            utf8[0] = char(0xC0 | (code >> 6));
            utf8[1] = char(0x80 | (code & 0x3F));
            text += std::string(utf8, 2);
            break;
        }
    // Without a glyph from page 1 the text would need one page only, and the counts below would
    // mean nothing.
    ASSERT_GT(text.size(), 1u);
    text += char(13);
    ASSERT_TRUE(oDevice.Get2DLayer().Begin2D(false, 1.0f));
    // Read after Begin2D so that only the text is counted. Two passes of two glyphs with six
    // vertices each make 24 vertices in 2 draws.
    const uint32 draws = oDevice.GetFrameStatistics().iDrawCalls, vertices = oDevice.GetFrameStatistics().iVertices;
    ASSERT_TRUE(GFXTextDrawer().DrawText(oDevice, {.oMin = Vector2(-1.0f, -1.0f),
                                                   .oMax = Vector2(1.0f, 1.0f),
                                                   .pText = text.c_str(),
                                                   .bUTF8 = true,
                                                   .pFont = pFont,
                                                   .iColor = 0x808080FF,
                                                   .fTextHeight = 0.25f,
                                                   .iHorizontalAlignment = 1,
                                                   .iVerticalAlignment = 4,
                                                   .iCaretColor = 0,
                                                   .iSelectionStart = 0,
                                                   .iSelectionEnd = 0}));
    oDevice.Get2DLayer().End2D();
    EXPECT_EQ(oDevice.GetFrameStatistics().iDrawCalls - draws, 2u);
    // Both glyphs on both passes; the carriage return makes none.
    EXPECT_EQ(oDevice.GetFrameStatistics().iVertices - vertices, 2u * 2u * 6u);
}

// The 2D section is open throughout, so each result depends on the text and font passed in.
TEST_P(GFXDeviceTextLiveTest, WhatCannotBeDrawnIsRefusedOrSkipped)
{
    [[maybe_unused]] const Testing::LeakCheckPause pause;
    ASSERT_TRUE(oDevice.Get2DLayer().Begin2D(false, 1.0f));
    auto draw = [&](const char* text, GFXFont* font) {
        return GFXTextDrawer().DrawText(oDevice, {.oMin = Vector2(-1.0f, -1.0f),
                                                  .oMax = Vector2(1.0f, 1.0f),
                                                  .pText = text,
                                                  .bUTF8 = true,
                                                  .pFont = font,
                                                  .iColor = 0x808080FF,
                                                  .fTextHeight = 0.25f,
                                                  .iHorizontalAlignment = 1,
                                                  .iVerticalAlignment = 4,
                                                  .iCaretColor = 0,
                                                  .iSelectionStart = 0,
                                                  .iSelectionEnd = 0});
    };
    // A null text counts as nothing to draw and succeeds, while a null font is an error.
    EXPECT_TRUE(draw(nullptr, pFont));
    EXPECT_FALSE(draw("a", nullptr));
    // A font straight from the factory, never filled by MakeDejaVuFont, is refused like a null
    // one. This reference belongs to the test and is released here, not in TearDown.
    GFXFont* bare = static_cast<GFXFont*>(oFactory.CreateTemporaryResource(GFXFont::kResourceType));
    EXPECT_FALSE(draw("a", bare));
    bare->Release();
    // Broken UTF-8 draws spaces, never past the text.
    EXPECT_TRUE(draw("Ã", pFont));
    oDevice.Get2DLayer().End2D();
}

// The parameter selects the back end, so each test above runs twice and DrawReference takes the
// path that IsGLES1 reports.
INSTANTIATE_TEST_SUITE_P(BothBackEnds, GFXDeviceTextLiveTest, ::testing::Values(true, false), Testing::BackEndName);
}
}
