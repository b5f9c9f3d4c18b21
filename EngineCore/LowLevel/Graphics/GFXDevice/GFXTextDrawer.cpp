/*
 * Draws one text per call as textured triangles and, if asked, a caret. DrawText converts the
 * string to glyph numbers in aGlyphIndices, has the font wrap them, cuts them into aTextLines,
 * aligns the lines and then writes a batch of vertices into the layer's 2D ring per glyph page.
 * DrawTextCaret reads the same two buffers, so it must run after DrawText has filled them for the
 * same text; it ends in DrawCaretLine. Places inside a text are box coordinates with the origin at
 * the box's bottom-left corner, which the model matrix turns into absolute ones.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXTextDrawer.h"

#include "EngineCore/LowLevel/Foundation/Matrix44.h"
#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFX2DItemSettings.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFX2DLayer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDynamicVertexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXShapeDrawer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXVertexFormat.h"
#include "EngineCore/LowLevel/Graphics/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <algorithm>
#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
// Glyph numbers and the caret are 16-bit.
constexpr uint32 kLongestText = 0xFFFE;
// Reserving, locking and WriteGlyph all count with this number, so it must match the corner tables
// there.
constexpr uint32 kVerticesPerGlyph = 6;

// How far the pen moves past a glyph, in em.
float GetAdvance(const GFXFont::GlyphMetrics& metrics, float scale, bool fixedCase, float letterSpacing)
{
    // A fixed-case glyph advances by a full scaled em instead of its own width; letter spacing is
    // not scaled. With width 0.5, offset 0.05, scale 0.8 and spacing 0.1 the pen moves 0.4 + 0.04
    // + 0.1 = 0.54, in fixed case 0.8 + 0.04 + 0.1 = 0.94.
    return (fixedCase ? scale : metrics.fWidth * scale) + metrics.fXOffset * scale + letterSpacing;
}

// Two triangles a glyph: bottom left, top left, top right; bottom right, bottom left, top right.
// Positions are x, y, z and texture coordinates u, v, wherever the ring's format puts them.
uint8* WriteGlyph(uint8* vertex, const GFXVertexFormat& format, const GFX2DLayer::Corners2D& quad)
{
    // Corners2D holds left, right, bottom, top in that order: kRight picks from the first two
    // values, kTop from the last two.
    constexpr uint8 kRight[kVerticesPerGlyph] = {0, 0, 1, 1, 0, 1}, kTop[kVerticesPerGlyph] = {0, 1, 1, 0, 0, 1};
    for (uint32 corner = 0; corner < kVerticesPerGlyph; ++corner, vertex += format.iStride)
    {
        const float position[3] = {quad.aPosition[kRight[corner]], quad.aPosition[2 + kTop[corner]], 0.0f};
        std::memcpy(vertex + format.iPosition, position, sizeof position);
        // A negative offset means that the ring's format has no texture coordinates.
        if (format.iTexCoord0 >= 0)
        {
            const float texCoord[2] = {quad.aTexCoord[kRight[corner]], quad.aTexCoord[2 + kTop[corner]]};
            std::memcpy(vertex + format.iTexCoord0, texCoord, sizeof texCoord);
        }
    }
    // Points just past the glyph, so the caller can chain calls through one locked range.
    return vertex;
}
}

// True does not mean that something was drawn: a null text, a flat box, or a page without a
// texture or ring space is passed over without failing the call.
bool GFXTextDrawer::DrawText(GFXDevice& device, const GFXTextSettings& settings)
{
    const char* text = settings.pText;
    GFXFont* font = settings.pFont;
    if (!text)
        return true;
    GFXDeviceContext* context = device.GetCurrentContext();
    if (!font || !context)
        return false;
    const uint8 type = font->GetType();
    const bool dynamic = type == GFXFont::kTypeDynamic, digits = type == GFXFont::kTypeDigits;
    const GFXTexture* fontTexture = font->GetTexture();
    // A dynamic font takes its textures from its glyph pages later, so only the other types need
    // one here.
    if (!dynamic && !fontTexture)
        return false;
    // Looks at one byte more than allowed, which tells a text of exactly kLongestText bytes from a
    // longer one without scanning the rest.
    const size_t length = strnlen(text, kLongestText + 1);
    if (length > kLongestText)
        return false;
    const uint32 n = uint32(length);

    GFX2DLayer& layer = device.Get2DLayer();
    layer.Set2DColor(settings.iColor, true);
    // The text height is a fraction of the box height, so lineH is in the same units as the box.
    const float boxW = settings.oMax.x - settings.oMin.x, boxH = settings.oMax.y - settings.oMin.y, lineH = boxH * settings.fTextHeight;
    // Room for two glyphs per input byte, in step with the glyph buffer's 2 * n + 1 entries below:
    // 10 bytes reserve 120 vertices. An empty text still reserves one, since it goes on to the
    // caret.
    const GFXDynamicVertexBuffer* ring = layer.Reserve2DRing(std::max<uint32>(n * 2 * kVerticesPerGlyph, 1));
    if (!ring)
        return false;

    // Glyphs are placed from the box's bottom-left corner, turned about its centre.
    Matrix44 model =
        layer.Build2DModelMatrix(settings.fRotation, Vector2((settings.oMin.x + settings.oMax.x) * 0.5f, (settings.oMin.y + settings.oMax.y) * 0.5f));
    // Same as multiplying a translation by the box's lower corner onto the right of the matrix:
    // that corner goes through the rotation too, so box coordinate (0, 0) lands on the turned
    // corner.
    model.m[12] += settings.oMin.x * model.m[0] + settings.oMin.y * model.m[4];
    model.m[13] += settings.oMin.x * model.m[1] + settings.oMin.y * model.m[5];
    device.SetModelMatrix(model, nullptr);
    device.SetupDrawMatrices();

    // The test for a dynamic font must come before GetMipCount, because such a font may have no
    // texture of its own.
    const bool trilinear = settings.bAntialiasing && !dynamic && fontTexture->GetMipCount() >= 2 && !device.GetCaps().bLimitedHardware;
    context->SetStage(0, &GFXDeviceContext::Stage::iWrapS, 21u);
    context->SetStage(0, &GFXDeviceContext::Stage::iWrapT, 21u);
    context->SetStage(0, &GFXDeviceContext::Stage::iMagFilter, 30u);
    context->SetStage(0, &GFXDeviceContext::Stage::iMinFilter, trilinear ? 28u : 26u);
    layer.Set2DBlendFactors(settings.iBlendMode);
    // Alpha-only glyph pages take their colour from the draw alone.
    const bool alphaPages = dynamic && font->GetGlyphPagePixelSize() == 1;
    if (!layer.Setup2DProgram(settings.iBlendMode, alphaPages ? GFX2DLayer::k2DAlphaFragmentProgram : GFX2DLayer::k2DFragmentProgram,
                              alphaPages ? GFX2DLayer::k2DAlphaMultiplyFragmentProgram : GFX2DLayer::k2DMultiplyFragmentProgram))
        return false;

    // Lines of the previous text must be gone even if this one is not laid out, since the caret
    // code at the end chooses its branch by whether there are lines.
    aTextLines.RemoveAll(false);
    uint32 count = 0;
    // This copy, not settings.iCaret, goes through conversion and layout and on to DrawTextCaret,
    // which compares it with positions in the glyph buffer.
    uint16 cursor = settings.iCaret;
    const uint32 capacity = 2 * n + 1;
    // The buffer only grows here, and just the new part is zeroed; entries left from an earlier
    // text are overwritten or lie past count.
    if (aGlyphIndices.GetCount() < capacity)
    {
        const uint32 before = aGlyphIndices.GetCount();
        if (aGlyphIndices.AddEmpty(capacity - before, false) == kNotFound)
            return false;
        std::memset(aGlyphIndices.GetData() + before, 0, (capacity - before) * sizeof(uint16));
    }
    // Taken after the growth, which may move the storage.
    uint16* glyphs = aGlyphIndices.GetData();
    if (dynamic)
        font->PreloadGlyphs(text, n, settings.bUTF8);
    // The checks run left to right, so an empty text or a flat box never reaches the font. The
    // limit on boxH also protects the division by it below.
    const bool laidOut = n && boxW > 1e-6f && boxH > 1e-6f && font->TextToGlyphIndices(glyphs, count, text, n, cursor, settings.bUTF8) && count;
    if (laidOut)
    {
        // One em is lineH high and xs wide. The layout gets the box width in box heights instead:
        // a box 1.0 by 0.5 with k = 0.5 gives 4, which at a text height of 0.25 is 16 em, the same
        // as 1.0 / xs with xs = 0.0625.
        const float k = layer.Get2DAspect(), xs = lineH * k;
        bool truncated = false;
        const uint32 lines = font->ComputeTextLayout(glyphs, count, capacity, cursor, truncated,
                                                     {.bFixedWidth = settings.bFixedCase,
                                                      .fLetterSpacing = settings.fLetterSpacing,
                                                      .fLineSpacing = settings.fLineSpacing,
                                                      .fHeight = settings.fTextHeight,
                                                      .fBoxWidth = boxW / boxH / k,
                                                      .iClip = 1}) +
                             1;
        // A block taller than the viewport keeps two lines past those that fit.
        auto blockHeight = [&](uint32 lineCount) { return float(lineCount) * lineH + float(lineCount - 1) * lineH * settings.fLineSpacing; };
        // There is one gap fewer than there are lines: three lines of 0.1 with spacing 0.5 take
        // 0.3 + 0.1 = 0.4.
        float block = blockHeight(lines);
        uint32 limit = lines;
        // The viewport runs from -1 to 1, hence the height of 2. Ten lines of 0.5 without spacing
        // make 5.0; four of them fit, so limit becomes 6 and the block is centred as if it were
        // 2.0 high.
        if (block > 2.0f && lines >= 2)
        {
            uint32 fitting = 1;
            while (fitting + 1 < lines && blockHeight(fitting + 1) <= 2.0f)
                ++fitting;
            limit = std::min(lines, fitting + 2);
            block = blockHeight(fitting);
        }
        // Alignment 0 centres the block, other values start at the top of the box. For a box of
        // 1.0 and the block of 0.4 above, the first bottom is 0.7 - 0.1 = 0.6 and the third 0.3,
        // leaving 0.3 free on both sides.
        const float firstBottom = settings.iVerticalAlignment == 0 ? (boxH + block) * 0.5f - lineH : boxH - lineH;

        const uint16 lineFeed = font->GetGlyphIndex(10), carriageReturn = font->GetGlyphIndex(13);
        Array<bool, kMemoryTagTextures> endsWithLineFeed;
        // start may equal count: a text that ends in a line feed gets a last line without glyphs,
        // where the caret can stand.
        for (uint32 start = 0, line = 0; start <= count && line < limit; ++line)
        {
            uint32 end = start;
            // Glyph 0 ends a line except in a digit font, where it is an ordinary glyph.
            while (end < count && glyphs[end] != lineFeed && glyphs[end] != GFXFont::kLineBreak && (digits || glyphs[end] != 0))
                ++end;
            const float bottom = firstBottom - float(line) * lineH * (1.0f + settings.fLineSpacing);
            // Lines above the viewport are not drawn, and do not count against the limit.
            if (settings.oMin.y + bottom > 1.0f)
                ++limit;
            else
            {
                // Shaping runs while the glyphs are still in reading order, then they are
                // reversed, and the width is measured last on what will be drawn. Both changes
                // happen in place in the glyph buffer.
                font->ApplyArabicShaping(glyphs, start, end - start);
                if (settings.bRightToLeft)
                    font->ReverseGlyphsRightToLeft(glyphs, start, end - start);
                const float width = font->GetTextWidth(glyphs, settings.bFixedCase, settings.fLetterSpacing, start, end - start);
                aTextLines.Add({start, end - start, bottom, width, 0.0f, xs});
                // Added together with the line, so both arrays share their indices even when lines
                // above the viewport are left out.
                endsWithLineFeed.Add(end < count && glyphs[end] == lineFeed);
            }
            if (end >= count)
                break;
            // Steps over the glyph that ended the line; it belongs to no line.
            start = end + 1;
        }
        for (uint32 i = 0; i < aTextLines.GetCount(); ++i)
        {
            TextLine& line = aTextLines[i];
            // Such a line has nothing to align, and its width would be a zero divisor below.
            if (line.fWidth <= 0.0f)
                continue;
            // 0 centres, 2 aligns right, 3 justifies, and other values keep the left edge at 0.
            // Justifying stretches the glyphs themselves: 8 em in a box 1.0 wide get a scale of
            // 0.125. A line closed by a line feed and the last line of a text that was not
            // truncated keep their natural width.
            if (settings.iHorizontalAlignment == 0)
                line.fLeft = (boxW - line.fWidth * xs) * 0.5f;
            else if (settings.iHorizontalAlignment == 2)
                line.fLeft = boxW - line.fWidth * xs;
            else if (settings.iHorizontalAlignment == 3 && (truncated || (i + 1 < aTextLines.GetCount() && !endsWithLineFeed[i])))
                line.fScale = boxW / line.fWidth;
        }

        // A page is the high byte of a glyph number, so 256 entries hold every possible page.
        // Other fonts make a single pass, with fontTexture.
        uint8 pages[256] = {};
        uint32 pageCount = 1;
        if (dynamic)
        {
            pageCount = 0;
            for (const TextLine& line : aTextLines)
                font->CollectGlyphPages(glyphs + line.iFirst, line.iCount, pages, pageCount, sizeof pages);
        }
        const float grid = digits ? 4.0f : 16.0f, scale = font->GetCharacterScale();
        const float topClip = settings.fCropTop > 1e-6f ? boxH * (1.0f - settings.fCropTop) : 0.0f;
        // Every pass writes every visible glyph; those of other pages and outside the range stay degenerate.
        uint32 glyphCount = 0;
        // Must count by the same conditions as the writing loop below, as the ring is locked for
        // exactly this many glyphs.
        for (const TextLine& line : aTextLines)
            if (line.fWidth > 0.0f)
                for (uint32 i = line.iFirst; i < line.iFirst + line.iCount; ++i)
                    glyphCount += glyphs[i] != carriageReturn || digits ? 1 : 0;
        const GFXVertexFormat& format = ring->GetFormat();
        for (uint32 p = 0; p < pageCount && glyphCount; ++p)
        {
            const GFXTexture* texture = dynamic ? font->GetGlyphPageTexture(pages[p]) : fontTexture;
            if (!texture || !texture->GetDeviceHandle())
                continue;
            context->SetStage(0, &GFXDeviceContext::Stage::iTexture, texture->GetDeviceHandle());
            uint8* vertex = layer.Lock2DRing(glyphCount * kVerticesPerGlyph);
            if (!vertex)
                continue;
            uint32 number = 0;
            for (const TextLine& line : aTextLines)
            {
                if (line.fWidth <= 0.0f)
                    continue;
                // The crops as heights above this line's bottom, in em. With a box of 1.0, a
                // bottom crop of 0.25, a line bottom of 0.2 and lineH 0.1, bottom is 0.5 and the
                // lower half of the line is cut.
                const float top = settings.fCropTop > 1e-6f ? (topClip - line.fBottom) / lineH : 1.0f;
                const float bottom = (boxH * settings.fCropBottom - line.fBottom) / lineH;
                float pen = 0.0f;
                for (uint32 i = line.iFirst; i < line.iFirst + line.iCount; ++i)
                {
                    const uint16 glyph = glyphs[i];
                    // A carriage return takes no space, no vertices and no number.
                    if (glyph == carriageReturn && !digits)
                        continue;
                    GFX2DLayer::Corners2D quad = {};
                    const bool onPage = !dynamic || (glyph < GFXFont::kControlGlyphs && (glyph >> 8) == pages[p]);
                    const GFXFont::GlyphMetrics metrics = font->GetGlyphMetrics(glyph);
                    // The range counts written glyphs across all lines, not bytes of the text, and
                    // its end is exclusive.
                    if (onPage && number >= settings.iRangeFirst && number < settings.iRangeEnd)
                    {
                        const float w = metrics.fWidth, ox = metrics.fXOffset, oy = metrics.fYOffset;
                        // The part of the glyph's height that survives the crops. b cannot pass t,
                        // so a glyph that is cropped away collapses instead of turning upside
                        // down.
                        const float t = std::min(top - oy, metrics.fHeight), b = std::min(std::max(bottom - oy, 0.0f), t);
                        // A scale below 1 leaves the glyph centred in the line's height: 0.8 puts
                        // a margin of 0.1 em under it.
                        const float base = (1.0f - scale) * 0.5f + oy * scale;
                        // The low byte selects the cell, with rows counted from the top while v
                        // grows upward. Glyph 65 in a grid of 16 is row 4, column 1: u starts at
                        // 0.0625 and an uncropped full-height cell spans v from 0.6875 to 0.75.
                        const uint32 cell = glyph & 0xFF, row = cell / uint32(grid), column = cell % uint32(grid);
                        // Grows each quad on all four sides in right-to-left text, so that
                        // neighbouring glyphs overlap.
                        const float overlap = settings.bRightToLeft ? 0.01f : 0.0f;
                        quad.aPosition[0] = line.fLeft + line.fScale * (pen + ox * scale) - overlap;
                        quad.aPosition[1] = line.fLeft + line.fScale * (pen + w * scale + ox * scale) + overlap;
                        quad.aPosition[2] = line.fBottom + lineH * (base + scale * b) - overlap;
                        quad.aPosition[3] = line.fBottom + lineH * (base + scale * t) + overlap;
                        quad.aTexCoord[0] = float(column) / grid;
                        quad.aTexCoord[1] = quad.aTexCoord[0] + w / grid;
                        quad.aTexCoord[2] = 1.0f - float(row + 1) / grid + (b > 0.0f ? b / grid : 0.0f);
                        quad.aTexCoord[3] = 1.0f - float(row) / grid - (t < 1.0f ? (1.0f - t) / grid : 0.0f);
                    }
                    // Glyphs not drawn in this pass are still written and still move pen and
                    // number, which keeps places and numbering equal in all passes.
                    vertex = WriteGlyph(vertex, format, quad);
                    pen += GetAdvance(metrics, scale, settings.bFixedCase, settings.fLetterSpacing);
                    ++number;
                }
            }
            layer.Draw2DRing(GFXDevice::kPrimitiveTriangles);
        }
    }
    if (settings.iCaret == GFXFont::kNoCursor)
        return true;
    if (aTextLines.GetCount())
        return DrawTextCaret(device, settings, cursor, lineH, model);
    // Nothing visible: the caret stands where the first line would begin.
    const float x = settings.iHorizontalAlignment == 0 ? (settings.oMin.x + settings.oMax.x) * 0.5f
                                                       : (settings.iHorizontalAlignment == 2 ? settings.oMax.x : settings.oMin.x);
    // Centred, the caret is one line high in the middle of the box: heights 1.0 and 0.2 leave a
    // band of 0.4 below and above it.
    const float band = (boxH - lineH) * 0.5f;
    const Vector2 lower(x, settings.iVerticalAlignment == 0 ? settings.oMin.y + band : settings.oMax.y - lineH),
        upper(x, settings.iVerticalAlignment == 0 ? settings.oMax.y - band : settings.oMax.y);
    return DrawCaretLine(device, lower, upper, settings.iCaretColor);
}

// Needs at least one entry in aTextLines and a font that is not null; DrawText checks both before
// the call.
bool GFXTextDrawer::DrawTextCaret(GFXDevice& device, const GFXTextSettings& settings, uint16 caret, float lineHeight, const Matrix44& model)
{
    const GFXFont& font = *settings.pFont;
    // The line that holds the caret's glyph, or whose end it follows; past every line, the last one's end.
    const TextLine* line = &aTextLines[aTextLines.GetCount() - 1];
    uint32 before = line->iCount;
    // Both ends count as inside. For two lines of two glyphs parted by a line feed, the lines
    // start at 0 and 3: caret 2 stands at the end of the first, caret 3 at the start of the
    // second.
    for (const TextLine& candidate : aTextLines)
        if (caret >= candidate.iFirst && caret <= candidate.iFirst + candidate.iCount)
        {
            line = &candidate;
            before = caret - candidate.iFirst;
            break;
        }
    const uint16* glyphs = aGlyphIndices.GetData();
    const uint16 carriageReturn = font.GetGlyphIndex(13);
    float pen = 0.0f;
    // Adds up the same advances as the drawing loop and skips the same carriage returns, so the
    // caret meets the glyph edges.
    for (uint32 i = line->iFirst; i < line->iFirst + before; ++i)
        if (glyphs[i] != carriageReturn || font.GetType() == GFXFont::kTypeDigits)
            pen += GetAdvance(font.GetGlyphMetrics(glyphs[i]), font.GetCharacterScale(), settings.bFixedCase, settings.fLetterSpacing);
    // Right-to-left text measures from the line's right end: 2 em into a line of 5 em puts the
    // caret at 3.
    if (settings.bRightToLeft)
        pen = std::max(line->fWidth - pen, 0.0f);
    const float x = line->fLeft + line->fScale * pen;
    // From box coordinates to absolute ones through the text's model matrix.
    auto place = [&](float y) { return Vector2(x * model.m[0] + y * model.m[4] + model.m[12], x * model.m[1] + y * model.m[5] + model.m[13]); };
    return DrawCaretLine(device, place(line->fBottom), place(line->fBottom + lineHeight), settings.iCaretColor);
}

bool GFXTextDrawer::DrawCaretLine(GFXDevice& device, const Vector2& lower, const Vector2& upper, uint32 color)
{
    GFXQuadSettings quad = {.oMin = lower, .oMax = upper, .iFilled = 0, .iColor = color, .bClampU = true, .bClampV = true, .iFilter = 4};
    // An upright caret has no width: a line on a pixel edge lights the column the rasteriser picks,
    // which may lie outside the view. Filled, one column wide from x (kept inside the view), it always shows.
    const float pixel = device.Get2DLayer().Get2DPixelWidth();
    // The bound of 2 keeps the limits of std::clamp in order, as it requires. With a pixel width
    // of 0.0025, a caret at x = 1.0 becomes the column from 0.9975 to 1.0.
    if (lower.x == upper.x && pixel > 0.0f && pixel < 2.0f)
    {
        quad.oMin.x = std::clamp(lower.x, -1.0f, 1.0f - pixel);
        quad.oMax.x = quad.oMin.x + pixel;
        quad.iFilled = 1;
    }
    return GFXShapeDrawer(device).DrawQuad(quad);
}
}
