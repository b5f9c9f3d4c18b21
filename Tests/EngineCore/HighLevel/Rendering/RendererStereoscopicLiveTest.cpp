#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "Tests/Support/DejaVuFont.h"
#include "Tests/Support/HUDTestSupport.h"
#include "Tests/Support/LeakCheckPause.h"
#include "Tests/Support/LiveDeviceTest.h"
#include "Tests/Support/LiveGLProgram.h"
#include "Tests/Support/LiveReferencePicture.h"
#include "Tests/Support/RendererTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LeakCheckPause;

constexpr uint32 kMarker = 0xFF0000FF;
constexpr uint32 kBackground = 0x0000FFFF;

// A box before the camera over a blue background; each eye's picture is told apart by where the box
// lands, the camera moving by half the separation to each side.
class RendererStereoscopicLiveTest : public Testing::RendererLiveTestBase<64>
{
protected:
    void SetUp() override
    {
        RendererLiveTestBase::SetUp();
        if (HasFatalFailure())
            return;
        pScene->SetBackgroundColor(kBackground);
        NewBox(Vector3(0.0f, 0.0f, 0.0f))->GetTransform().SetScale(Vector3(2.0f, 2.0f, 2.0f));
    }

    // The target filled with the marker first, then one stereoscopic frame of the scene.
    std::vector<uint8> DrawEyes(uint8 mode, float separation, bool& drawn)
    {
        GFXDevice* device = pKernel->GetGFXDevice();
        device->BeginFrame();
        device->Clear({.bColor = true, .bDepth = true, .bStencil = true, .bRefreshViewport = true, .iColor = kMarker});
        // No lens coefficients: the lens-distortion effect stays off.
        drawn = pRenderer->RenderStereoscopic(pScene,
                                              {.iMode = mode,
                                               .fSeparation = separation,
                                               .fConvergence = 2.0f,
                                               .aCoefficients = {0.0f, 0.0f, 0.0f, 0.0f},
                                               .aScale = {1.0f, 1.0f},
                                               .aCentreOffset = {0.1f, 0.0f}},
                                              true);
        device->EndFrame();
        return ReadTarget();
    }

    // Whether the pixel shows the box (grey: red and blue near each other), the background or the marker.
    static bool IsBox(const std::vector<uint8>& picture, uint32 x, uint32 y)
    {
        const uint8* p = &picture[(y * kSize + x) * 4];
        return p[0] > 16 && std::abs(int(p[0]) - int(p[2])) <= 3;
    }
    // The middle column of the box along row `y` between columns `from` and `to`, -1 without box.
    static float BoxMiddle(const std::vector<uint8>& picture, uint32 y, uint32 from, uint32 to)
    {
        int first = -1, last = -1;
        for (uint32 x = from; x < to; ++x)
            if (IsBox(picture, x, y))
            {
                first = first < 0 ? int(x) : first;
                last = int(x);
            }
        return first < 0 ? -1.0f : (float(first) + float(last)) * 0.5f;
    }
};

TEST_P(RendererStereoscopicLiveTest, SideBySideDrawsEachEyeInItsHalfFromItsOwnPlace)
{
    [[maybe_unused]] const LeakCheckPause pause;
    ObjectCameraAttributes* lens = pCamera->GetCameraAttributes();
    const float aspectScale = lens->GetAspectRatioScale();
    bool drawn = false;
    // Without separation both halves show the same picture, the box in the middle of each.
    const std::vector<uint8> same = DrawEyes(1, 0.0f, drawn);
    EXPECT_TRUE(drawn);
    for (uint32 y = 0; y < kSize; ++y)
        for (uint32 x = 0; x < kSize / 2; ++x)
            for (uint32 c = 0; c < 3; ++c)
                ASSERT_NEAR(same[(y * kSize + x) * 4 + c], same[(y * kSize + x + kSize / 2) * 4 + c], 3) << x << "," << y;
    EXPECT_NEAR(BoxMiddle(same, kSize / 2, 0, kSize / 2), kSize / 4 - 0.5f, 1.0f);
    // Every pixel was drawn by one of the eyes.
    for (size_t i = 0; i < same.size(); i += 4)
        ASSERT_FALSE(same[i] == 0xFF && same[i + 2] == 0) << i / 4;

    // Apart, the box lies beyond the convergence distance (2): the eyes' images cross, the first eye
    // (moved left) seeing it left of its middle and the second right of it.
    const std::vector<uint8> apart = DrawEyes(1, 1.0f, drawn);
    EXPECT_TRUE(drawn);
    const float left = BoxMiddle(apart, kSize / 2, 0, kSize / 2), right = BoxMiddle(apart, kSize / 2, kSize / 2, kSize);
    ASSERT_GE(left, 0.0f);
    ASSERT_GE(right, 0.0f);
    EXPECT_LT(left, kSize / 4 - 0.5f - 1.0f);
    EXPECT_GT(right, kSize * 3 / 4 - 0.5f + 1.0f);

    // Afterwards the camera, its lens values, the device's eye and the target's viewport are as before.
    EXPECT_EQ(pCamera->GetTransform().GetTranslation(), Vector3(0.0f, 0.0f, 10.0f));
    EXPECT_FLOAT_EQ(lens->GetAspectRatioScale(), aspectScale);
    EXPECT_FLOAT_EQ(lens->GetStereoShift()[0], 0.0f);
    EXPECT_FLOAT_EQ(lens->GetStereoShift()[1], 0.0f);
    const float cleared[12] = {0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f};
    for (uint32 i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ(lens->aRendererValues[i], cleared[i]) << i;
    EXPECT_EQ(pKernel->GetGFXDevice()->GetStereoscopicEye(), 0);
    const float* viewport = pKernel->GetGFXDevice()->GetCurrentRenderTarget()->GetViewport();
    EXPECT_EQ(std::vector<float>(viewport, viewport + 4), (std::vector<float>{0.0f, 0.0f, 1.0f, 1.0f}));
}

TEST_P(RendererStereoscopicLiveTest, OneAboveTheOtherPutsTheFirstEyeOnTheUpperHalf)
{
    [[maybe_unused]] const LeakCheckPause pause;
    bool drawn = false;
    const std::vector<uint8> picture = DrawEyes(2, 1.0f, drawn);
    EXPECT_TRUE(drawn);
    // Rows are read from the top: the first eye's box lies left of the middle, the second's right.
    const float upper = BoxMiddle(picture, kSize / 4, 0, kSize), lower = BoxMiddle(picture, kSize * 3 / 4, 0, kSize);
    ASSERT_GE(upper, 0.0f);
    ASSERT_GE(lower, 0.0f);
    EXPECT_LT(upper, kSize / 2 - 0.5f - 1.0f);
    EXPECT_GT(lower, kSize / 2 - 0.5f + 1.0f);
}

TEST_P(RendererStereoscopicLiveTest, InterlacedEyesDrawOnTheirOwnLinesOfTheMask)
{
    [[maybe_unused]] const LeakCheckPause pause;
    bool drawn = false;
    const std::vector<uint8> picture = DrawEyes(3, 1.0f, drawn);
    EXPECT_TRUE(drawn);
    // Rows alternate between the eyes: each pair of rows shows the box in two places, one row's box
    // right of the other's; and the whole target was cleared once before the eyes.
    uint32 pairs = 0;
    for (uint32 y = 0; y + 1 < kSize; y += 2)
    {
        const float a = BoxMiddle(picture, y, 0, kSize), b = BoxMiddle(picture, y + 1, 0, kSize);
        if (a >= 0.0f && b >= 0.0f)
        {
            EXPECT_GT(std::abs(a - b), 1.0f) << y;
            ++pairs;
        }
    }
    EXPECT_GT(pairs, 4u);
    for (size_t i = 0; i < picture.size(); i += 4)
        ASSERT_FALSE(picture[i] == 0xFF && picture[i + 2] == 0) << i / 4;
    // The next plain frame draws on every line again.
    ASSERT_TRUE(DrawFrame());
    const std::vector<uint8> plain = ReadTarget();
    int first = -1, last = -1, rows = 0;
    for (uint32 y = 0; y < kSize; ++y)
    {
        const float middle = BoxMiddle(plain, y, 0, kSize);
        if (middle < 0.0f)
            continue;
        EXPECT_NEAR(middle, kSize / 2 - 0.5f, 0.5f) << y;
        first = first < 0 ? int(y) : first;
        last = int(y);
        ++rows;
    }
    EXPECT_GT(rows, 8);
    EXPECT_EQ(rows, last - first + 1);
}

INSTANTIATE_TEST_SUITE_P(BackEnds, RendererStereoscopicLiveTest, ::testing::Values(false), Testing::BackEndName);
// HUD components drawn in each eye's half: a round rectangle and a label turned by a quarter, against
// the same shapes drawn with plain GL into each eye's viewport. The eye's aspect factor is its height
// over its width times the mode's viewport scale: the halves of side by side (and of one above the
// other) are drawn squeezed, to come out round once the display stretches them back.
class RendererStereoscopicHUDLiveTest : public Testing::RendererLiveTestBase<128>
{
protected:
    static constexpr float kPi = 3.14159265358979f;

    void SetUp() override
    {
        RendererLiveTestBase::SetUp();
        if (HasFatalFailure())
            return;
        pScene->SetBackgroundColor(0x000000FF);
    }
    void TearDown() override
    {
        pTree->Release();
        RendererTestBase::TearDown();
    }


    // The round corners' parabola sine, from its definition.
    static float ParabolaSine(float x)
    {
        const float y = 4.0f / kPi * x - 4.0f / (kPi * kPi) * x * std::fabs(x);
        return y + 0.225f * (y * std::fabs(y) - y);
    }

    // Triangles of (x, y, u, v) in eye coordinates, in one colour, textured by a glyph page's alpha or not.
    struct Run
    {
        std::vector<float> aVertices;
        GLenum iMode;
        float aColour[4];
        GLuint iTexture = 0;
    };

    // The fan of a filled round rectangle, its radii worked out with aspect k.
    static Run RoundRectangle(float minX, float minY, float maxX, float maxY, float radius, float k, const float (&colour)[4])
    {
        const float w = maxX - minX, h = maxY - minY;
        float ry = std::min(radius, w <= h * k ? w : h * k), rx = ry * k;
        if (rx > w * 0.5f)
        {
            const float cut = rx / (w * 0.5f);
            rx /= cut, ry /= cut;
        }
        if (ry > h * 0.5f)
        {
            const float cut = ry / (h * 0.5f);
            rx /= cut, ry /= cut;
        }
        Run run{{(minX + maxX) * 0.5f, (minY + maxY) * 0.5f, 0.0f, 0.0f}, GL_TRIANGLE_FAN, {colour[0], colour[1], colour[2], colour[3]}};
        const float centres[4][2] = {{maxX - rx, maxY - ry}, {minX + rx, maxY - ry}, {minX + rx, minY + ry}, {maxX - rx, minY + ry}};
        for (int corner = 0; corner < 4; ++corner)
            for (int i = 0; i <= 8; ++i)
            {
                const float t = float(i) * kPi / 16.0f, s = ParabolaSine(t), c = ParabolaSine(t + kPi / 2.0f > kPi ? t - 1.5f * kPi : t + kPi / 2.0f);
                const float dx[4] = {c, -s, -c, s}, dy[4] = {s, c, -s, -c};
                run.aVertices.insert(run.aVertices.end(), {centres[corner][0] + rx * dx[corner], centres[corner][1] + ry * dy[corner], 0.0f, 0.0f});
            }
        run.aVertices.insert(run.aVertices.end(), {maxX, maxY - ry, 0.0f, 0.0f});
        return run;
    }

    // A point of a box turned by `angle` about its centre, keeping its pixel shape under aspect k.
    static void Turn(float& x, float& y, float cx, float cy, float angle, float k)
    {
        const float c = std::cos(angle), s = std::sin(angle), dx = x - cx, dy = y - cy;
        x = cx + dx * c + dy * s * k;
        y = cy - dx * s / k + dy * c;
    }

    // The label's background, then its one line of glyphs from the top left of its box, all turned
    // about the box's centre.
    static std::vector<Run> TurnedLabel(const GFXFont& font, const char* text, float minX, float minY, float maxX, float maxY, float textHeight,
                                        float angle, float k, const float (&background)[4])
    {
        const float cx = (minX + maxX) * 0.5f, cy = (minY + maxY) * 0.5f;
        const auto quad = [&](float xL, float yB, float xR, float yT, float uL, float vB, float uR, float vT)
        {
            std::vector<float> corners = {xL, yB, uL, vB, xL, yT, uL, vT, xR, yT, uR, vT, xR, yB, uR, vB, xL, yB, uL, vB, xR, yT, uR, vT};
            for (size_t i = 0; i < corners.size(); i += 4)
                Turn(corners[i], corners[i + 1], cx, cy, angle, k);
            return corners;
        };
        std::vector<Run> runs = {{quad(minX, minY, maxX, maxY, 0, 0, 0, 0), GL_TRIANGLES, {background[0], background[1], background[2], background[3]}}};
        const float boxH = maxY - minY, lineH = boxH * textHeight, bottom = boxH - lineH;
        Run glyphs{{}, GL_TRIANGLES, {1.0f, 1.0f, 1.0f, 1.0f}};
        float pen = 0.0f;
        for (const char* c = text; *c; ++c)
        {
            const uint16 glyph = font.GetGlyphIndex(uint8(*c));
            const GFXFont::GlyphMetrics m = font.GetGlyphMetrics(glyph);
            const float t = std::min(1.0f - m.fYOffset, m.fHeight), b = std::min(std::max(-bottom / lineH - m.fYOffset, 0.0f), t);
            const float xL = minX + lineH * k * (pen + m.fXOffset), xR = xL + lineH * k * m.fWidth;
            const float yB = minY + bottom + lineH * (m.fYOffset + b), yT = minY + bottom + lineH * (m.fYOffset + t);
            const float column = float((glyph & 0xFF) % 16), row = float((glyph & 0xFF) / 16);
            const float uL = column / 16.0f, uR = uL + m.fWidth / 16.0f;
            const float vB = 1.0f - (row + 1.0f) / 16.0f + (b > 0.0f ? b / 16.0f : 0.0f), vT = 1.0f - row / 16.0f - (t < 1.0f ? (1.0f - t) / 16.0f : 0.0f);
            const std::vector<float> corners = quad(xL, yB, xR, yT, uL, vB, uR, vT);
            glyphs.aVertices.insert(glyphs.aVertices.end(), corners.begin(), corners.end());
            pen += m.fWidth + m.fXOffset;
        }
        runs.push_back(glyphs);
        return runs;
    }

    // The runs drawn with plain GL into each of the eyes' viewports (x, y, width, height from the
    // bottom left) over black.
    void DrawReference(const std::vector<std::array<GLint, 4>>& eyes, const std::vector<Run>& runs)
    {
        const GFXGLFunctions& gl = GL();
        gl.pfnBindBuffer(GL_ARRAY_BUFFER, 0);
        gl.pfnDisable(GL_SCISSOR_TEST);
        gl.pfnDisable(GL_DEPTH_TEST);
        gl.pfnDisable(GL_STENCIL_TEST);
        gl.pfnDisable(GL_CULL_FACE);
        gl.pfnColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.pfnViewport(0, 0, kSize, kSize);
        gl.pfnClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl.pfnClear(GL_COLOR_BUFFER_BIT);
        gl.pfnEnable(GL_BLEND);
        gl.pfnBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        Testing::LiveGLProgram program;
        ASSERT_TRUE(program.LinkSources("attribute vec2 aPosition; attribute vec2 aUV; varying vec2 vUV;\n"
                                        "void main() { vUV = aUV; gl_Position = vec4(aPosition, 0.0, 1.0); }\n",
                                        "precision highp float; uniform sampler2D uTexture; uniform vec4 uColour; uniform float uTextured; varying vec2 vUV;\n"
                                        "void main() { gl_FragColor = vec4(uColour.rgb, uColour.a * mix(1.0, texture2D(uTexture, vUV).a, uTextured)); }\n",
                                        {{0, "aPosition"}, {3, "aUV"}}));
        gl.pfnUseProgram(program.iProgram);
        gl.pfnUniform1i(gl.pfnGetUniformLocation(program.iProgram, "uTexture"), 0);
        for (GLuint attribute = 0; attribute < 8; ++attribute)
            gl.pfnDisableVertexAttribArray(attribute);
        gl.pfnEnableVertexAttribArray(0);
        gl.pfnEnableVertexAttribArray(3);
        gl.pfnActiveTexture(GL_TEXTURE0);
        for (const std::array<GLint, 4>& eye : eyes)
        {
            gl.pfnViewport(eye[0], eye[1], eye[2], eye[3]);
            for (const Run& run : runs)
            {
                gl.pfnBindTexture(GL_TEXTURE_2D, run.iTexture);
                if (run.iTexture)
                {
                    gl.pfnTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
                    gl.pfnTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
                    gl.pfnTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
                    gl.pfnTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
                }
                gl.pfnUniform1f(gl.pfnGetUniformLocation(program.iProgram, "uTextured"), run.iTexture ? 1.0f : 0.0f);
                gl.pfnUniform4f(gl.pfnGetUniformLocation(program.iProgram, "uColour"), run.aColour[0], run.aColour[1], run.aColour[2], run.aColour[3]);
                gl.pfnVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), run.aVertices.data());
                gl.pfnVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), run.aVertices.data() + 2);
                gl.pfnDrawArrays(run.iMode, 0, GLsizei(run.aVertices.size() / 4));
            }
        }
        gl.pfnDisableVertexAttribArray(3);
        gl.pfnBindTexture(GL_TEXTURE_2D, 0);
        gl.pfnUseProgram(0);
    }

    HUDTree* pTree = new (QUORIN_HERE) HUDTree();
};

TEST_P(RendererStereoscopicHUDLiveTest, RoundShapesAndTurnedLabelsTakeEachEyesAspectTimesTheModesScale)
{
    [[maybe_unused]] const LeakCheckPause pause;
    GFXFont* font = Temporary<GFXFont>(GFXFont::kResourceType);
    ASSERT_TRUE(Testing::MakeDejaVuFont(*font));
    // A round rectangle above, a label turned by a quarter below; 0x40 draws 0x80.
    HUDElement* round = Testing::MakeComponent(*pTree, HUDElement::kTypePicture, 0.0f, 0.6f, 1.6f, 0.5f);
    round->iShapeType = 1;
    round->fShapeRoundRectangleCornerRadius = 0.2f;
    round->iBackgroundColor = 0x402010FF;
    round->iBorderColor = 0;
    HUDElement* label = Testing::MakeComponent(*pTree, HUDElement::kTypeLabel, 0.0f, -0.5f, 0.8f, 0.3f);
    label->iBackgroundColor = 0x102040FF;
    label->iBorderColor = 0;
    label->iForegroundColor = 0x808080FF;
    label->fRotation = kPi * 0.5f;
    label->fTextHeight = 0.8f;
    label->fTextLetterSpacing = 0.0f;
    label->fTextLineSpacing = 0.0f;
    label->iTextHorizontalAlignment = 1;
    label->iTextVerticalAlignment = 4;
    label->SetFont(font);
    label->SetText("HI");
    const float roundColour[4] = {128 / 255.0f, 64 / 255.0f, 32 / 255.0f, 1.0f}, labelColour[4] = {32 / 255.0f, 64 / 255.0f, 128 / 255.0f, 1.0f};

    struct Case
    {
        uint8 iMode;
        // Each eye's viewport in GL's rows from the bottom: the first eye of one above the other is the upper half.
        std::vector<std::array<GLint, 4>> aEyes;
        // Eye height over width times the mode's scale: 0.5 for the narrow halves of side by side and 2
        // for the wide ones of one above the other, in modes 1 and 2; unscaled in 5 and 6.
        float fAspect;
    };
    const GLint half = kSize / 2;
    const Case cases[] = {{1, {{0, 0, half, kSize}, {half, 0, half, kSize}}, 1.0f},
                          {2, {{0, half, kSize, half}, {0, 0, kSize, half}}, 1.0f},
                          {5, {{0, 0, half, kSize}, {half, 0, half, kSize}}, 2.0f},
                          {6, {{0, half, kSize, half}, {0, 0, kSize, half}}, 0.5f}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(int(test.iMode));
        GFXDevice* device = pKernel->GetGFXDevice();
        ASSERT_TRUE(pRenderer->GetHUDManager().AddHUDTree(pTree));
        device->BeginFrame();
        EXPECT_TRUE(pRenderer->RenderStereoscopic(pScene, {.iMode = test.iMode}, true));
        device->EndFrame();
        EXPECT_EQ(pRenderer->GetHUDManager().GetHUDTreeCount(), 0u);
        const std::vector<uint8> drawn = Testing::ReadReferencePicture(kSize);

        std::vector<Run> runs = {RoundRectangle(-0.8f, 0.35f, 0.8f, 0.85f, 0.2f, test.fAspect, roundColour)};
        for (Run& run : TurnedLabel(*font, "HI", -0.4f, -0.65f, 0.4f, -0.35f, 0.8f, kPi * 0.5f, test.fAspect, labelColour))
            runs.push_back(run);
        const GFXTexture* page = font->GetGlyphPageTexture(0);
        ASSERT_NE(page, nullptr);
        runs.back().iTexture = page->GetDeviceHandle();
        DrawReference(test.aEyes, runs);
        const std::vector<uint8> reference = Testing::ReadReferencePicture(kSize);
        Testing::ExpectSameReferencePicture(kSize, drawn, reference, kSize * kSize / 16);
    }
}

INSTANTIATE_TEST_SUITE_P(BackEnds, RendererStereoscopicHUDLiveTest, ::testing::Values(false), Testing::BackEndName);
}
}
