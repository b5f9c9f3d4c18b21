/*
 * Holds a component's text, lays it out to count lines and find the caret under a point, and edits
 * it at a cursor. The cursor is a byte offset into sText, and with UTF-8 the editing methods step
 * over whole characters. Edits build a new string and pass it to ReplaceEditText, which stores it
 * and preloads its glyphs but leaves the cursor for the caller to set.
 */
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/LowLevel/Foundation/RefCounter.h"
#include "EngineCore/LowLevel/Foundation/UTF8.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"

#include <algorithm>
#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
bool SameText(const String& a, const String& b)
{
    // The counts are compared first, as std::equal reads as many bytes from `b` as `a` has.
    return a.GetCharCount() == b.GetCharCount() && std::equal(a.GetBuffer(), a.GetBuffer() + a.GetCharCount(), b.GetBuffer());
}

// Where a cut at `limit` bytes ends in UTF-8: before the character that would be split.
uint32 WholeCharactersWithin(const char* text, uint32 length, uint32 limit)
{
    // With a limit of 4, a one-byte character and two of two bytes end at 3, as the last would
    // reach 5. A byte that starts no valid sequence also ends the cut.
    uint32 end = 0;
    while (end < length)
    {
        const uint32 size = UTF8::GetSequenceLength(uint8(text[end]));
        if (!size || end + size > limit)
            break;
        end += size;
    }
    return end;
}
}

void HUDElement::UpdateTextGlyphs()
{
    // Runs after each change of text, font or encoding here, as any of them can call for glyphs
    // the dynamic font hasn't loaded yet.
    if (pFont && pFont->GetType() == GFXFont::kTypeDynamic && GetTextLength())
        pFont->PreloadGlyphs(sText.GetBuffer(), GetTextLength(), iTextEncoding == kEncodingUTF8);
}

void HUDElement::SetText(const String& text)
{
    if (SameText(text, sText))
        return;
    // The edit cursor isn't adjusted here, so it may lie past the end of a shorter text; the
    // editing methods have to cope with that.
    sText = text;
    UpdateTextGlyphs();
}

void HUDElement::SetFont(GFXFont* font)
{
    if (font == pFont)
        return;
    HoldReference(pFont, font);
    UpdateTextGlyphs();
}

// The text wrapped in the component's box as the drawing wraps it.
struct HUDElement::TextLayout
{
    Array<uint16, kMemoryTagHUD> aGlyphs;
    // Each glyph's lower left corner in the component's -1..1 space and its width, when asked for.
    Array<Vector2, kMemoryTagHUD> aPositions;
    Array<float, kMemoryTagHUD> aWidths;
    uint32 iCount = 0;
    uint32 iLastLine = 0;
    // The box's width in text heights.
    float fBoxWidth = 0.0f;
};

bool HUDElement::LayOutText(TextLayout& layout, bool withPositions)
{
    const uint32 length = GetTextLength();
    if (!pFont || !length || !pTree)
        return false;
    const float aspect = pTree->GetInverseAspectRatio();
    const Vector2 low = ComputeScreenSpacePoint(Vector2(-1.0f, -1.0f), aspect), high = ComputeScreenSpacePoint(Vector2(1.0f, 1.0f), aspect);
    // The component's width in units of its height, as the text is laid out.
    const float wrap = pTree->GetAspectRatio() * (high.x - low.x) * HUDTree::InverseOrZero(high.y - low.y);
    UpdateTextGlyphs();
    // Room for the glyphs and the breaks the layout inserts.
    const uint32 capacity = 2 * length + 1;
    if (layout.aGlyphs.AddEmpty(capacity) == kNotFound ||
        (withPositions && (layout.aPositions.AddEmpty(capacity) == kNotFound || layout.aWidths.AddEmpty(capacity) == kNotFound)))
        return false;
    // iCount goes in as the room available and is used afterwards as the number of glyphs.
    layout.iCount = capacity;
    uint16 cursor = 0;
    if (!pFont->TextToGlyphIndices(layout.aGlyphs.GetData(), layout.iCount, sText.GetBuffer(), length, cursor, iTextEncoding == kEncodingUTF8))
        return false;
    bool truncated = false;
    layout.iLastLine = pFont->ComputeTextLayout(layout.aGlyphs.GetData(), layout.iCount, capacity, cursor, truncated,
                                                {.bFixedWidth = iTextCase == 1,
                                                 .fLetterSpacing = fTextLetterSpacing,
                                                 .fLineSpacing = fTextLineSpacing,
                                                 .fHeight = fTextHeight,
                                                 .fBoxWidth = wrap,
                                                 .pPositions = withPositions ? layout.aPositions.GetData() : nullptr,
                                                 .pWidths = withPositions ? layout.aWidths.GetData() : nullptr});
    // A wrap width of 4 with a text height of 0.25 makes a box 16 text heights wide.
    layout.fBoxWidth = wrap * HUDTree::InverseOrZero(fTextHeight);
    return true;
}

uint32 HUDElement::GetTextTotalLineCount()
{
    TextLayout layout;
    // The layout gives the index of the last line, hence the one added. Text that can't be laid
    // out counts as no lines.
    return LayOutText(layout, false) ? layout.iLastLine + 1 : 0;
}

uint16 HUDElement::GetEditCursorPositionAtPoint(const Vector2& point)
{
    TextLayout layout;
    // Whenever no layout can be had, the cursor stays where it is.
    if (!LayOutText(layout, true) || !layout.iCount)
        return iEditCursorPosition;
    const uint16* glyphs = layout.aGlyphs.GetData();
    const uint32 count = layout.iCount;
    // Heights in the component's -1..1 space, where a text line is 2h high.
    const float h = fTextHeight;
    const float lines = float(layout.iLastLine + 1);
    // Three lines of 0.1 with a spacing of 0.5 make 0.3 + 0.1 = 0.4. In a box 2 high the block
    // takes 0.8, so centring it leaves 1 - 0.4 = 0.6 above.
    const float block = lines * h + (lines - 1.0f) * h * fTextLineSpacing;
    // A centred block sits this far below the top of the box.
    const float below = iTextVerticalAlignment == 0 && block < 0.999999f ? 1.0f - block : 0.0f;
    // Every glyph takes the width of its line, as the drawing measures it.
    Array<float, kMemoryTagHUD> lineWidths;
    if (lineWidths.AddEmpty(count) == kNotFound)
        return iEditCursorPosition;
    const uint16 lineFeed = pFont->GetGlyphIndex(10);
    for (uint32 start = 0; start < count;)
    {
        uint32 end = start;
        while (end < count && glyphs[end] != lineFeed && glyphs[end] != GFXFont::kLineBreak)
            ++end;
        const float width = 2.0f * pFont->GetTextWidth(glyphs, iTextCase == 1, fTextLetterSpacing, start, end - start) * HUDTree::InverseOrZero(layout.fBoxWidth);
        // The break that ends the line gets its width too, so the caret can be placed there with
        // the same offset.
        for (uint32 i = start; i < end + 1 && i < count; ++i)
            lineWidths[i] = width;
        start = end + 1;
    }
    float ratio = 1.0f;
    const Vector2 local = ComputeLocalPoint(point, pTree->GetInverseAspectRatio(), ratio);
    uint32 result = iEditCursorPosition;
    float bestY = 9999.0f, bestX = 9999.0f;
    for (uint32 i = 0; i < count; ++i)
    {
        const Vector2& corner = layout.aPositions[i];
        // The distance to the middle of the glyph's line: its lower corner raised by h, half the
        // line's height, and lowered by the centring.
        const float dy = std::fabs(local.y - corner.y - h + below);
        if (dy >= bestY)
            continue;
        const float offset = iTextHorizontalAlignment == 2 ? 2.0f - lineWidths[i] : iTextHorizontalAlignment == 0 ? 1.0f - lineWidths[i] * 0.5f : 0.0f;
        // Only a line nearer by more than half a text height takes over.
        if (std::fabs(dy - bestY) > h)
        {
            // The small addition lets the other glyphs of the same line, which have the same
            // distance, pass the test above and compete on x.
            bestY = dy + 1e-6f;
            bestX = 9999.0f;
        }
        const float dx = std::fabs(local.x - corner.x - offset);
        if (dx >= bestX)
            continue;
        bestX = dx + 1e-6f;
        // Past the middle of the last glyph, the caret goes after it.
        result = i + 1 == count && local.x - offset > corner.x + layout.aWidths[i] * 0.5f ? count : i;
    }
    // Clamped, as a plain cast would wrap a large index round to a small one.
    return uint16(std::min<uint32>(result, 0xFFFF));
}

void HUDElement::SetEditTextEncoding(uint8 encoding)
{
    if (encoding == iTextEncoding)
        return;
    iTextEncoding = encoding;
    // The same bytes can stand for other characters in the new encoding, so their glyphs are
    // preloaded again.
    UpdateTextGlyphs();
}

void HUDElement::ReplaceEditText(const char* bytes, uint32 length)
{
    // `bytes` may lie in the text itself.
    String text;
    text.AddData(length, bytes);
    sText = text;
    UpdateTextGlyphs();
}

void HUDElement::SetEditText(const String& text)
{
    if (SameText(text, sText))
        return;
    // The limit counts bytes, not characters.
    uint32 length = text.GetCharCount();
    // A UTF-8 text is cut between characters: a character split at the limit would be a broken one.
    if (length >= iEditTextMaxLength)
        length = iTextEncoding == kEncodingUTF8 ? WholeCharactersWithin(text.GetBuffer(), length, iEditTextMaxLength) : iEditTextMaxLength;
    ReplaceEditText(text.GetBuffer(), length);
    // The cursor goes to the end of what was kept, while an unchanged text returns above with the
    // cursor left alone.
    iEditCursorPosition = uint16(length);
}

uint16 HUDElement::GetEditCursorPosition(bool inCharacters) const
{
    if (!inCharacters || iTextEncoding != kEncodingUTF8)
        return iEditCursorPosition;
    uint16 characters = 0;
    // Counts the characters that start before the cursor. With a one-byte and a two-byte character
    // ahead of it, a cursor at byte 3 gives 2. An invalid lead byte ends the count, as a size of 0
    // would loop forever.
    for (uint32 offset = 0; offset < iEditCursorPosition && offset < GetTextLength(); ++characters)
    {
        const uint32 size = UTF8::GetSequenceLength(uint8(sText[offset]));
        if (!size)
            break;
        offset += size;
    }
    return characters;
}

void HUDElement::SetEditCursorPosition(uint16 position, bool inCharacters)
{
    if (!inCharacters || iTextEncoding != kEncodingUTF8)
    {
        // A position past the end is pulled back to it.
        iEditCursorPosition = uint16(std::min<uint32>(position, GetTextLength()));
        // A UTF-8 cursor never lands inside a character: insertions there would split it.
        while (iTextEncoding == kEncodingUTF8 && iEditCursorPosition > 0 && iEditCursorPosition < GetTextLength() &&
               (uint8(sText[iEditCursorPosition]) & 0xC0) == 0x80)
            --iEditCursorPosition;
        return;
    }
    // A position in characters has to be walked from the start, as UTF-8 characters differ in
    // size.
    iEditCursorPosition = 0;
    for (uint32 i = 0; i < position && iEditCursorPosition < GetTextLength(); ++i)
        MoveEditCursorRight();
}

void HUDElement::MoveEditCursorRight()
{
    const uint32 length = GetTextLength();
    if (!length || iEditCursorPosition == kNoCursor || iEditCursorPosition >= length)
        return;
    const uint32 step = iTextEncoding ? UTF8::GetSequenceLength(uint8(sText[iEditCursorPosition])) : 1;
    // The min keeps a sequence cut short at the end of the text from carrying the cursor past it.
    iEditCursorPosition = uint16(std::min<uint32>(iEditCursorPosition + step, length));
}

void HUDElement::MoveEditCursorLeft()
{
    if (!GetTextLength() || iEditCursorPosition == 0)
        return;
    // A cursor past the text (none, or a text cut under it) steps back from the text's end.
    iEditCursorPosition = uint16(std::min<uint32>(iEditCursorPosition, GetTextLength()) - 1);
    // Steps back over continuation bytes until an ASCII or a lead byte. From the end of a one-byte
    // and a two-byte character, the cursor goes from 3 to 2, then to 1, where the lead byte stops
    // it.
    while (iTextEncoding && iEditCursorPosition > 0)
    {
        const uint8 byte = uint8(sText[iEditCursorPosition]);
        if (byte < 0x80 || (byte >= 0xC0 && byte <= 0xFD))
            break;
        --iEditCursorPosition;
    }
}

void HUDElement::InsertEditCharacter(uint8 byte) { InsertEditText(&byte, 1); }

void HUDElement::InsertEditText(const uint8* bytes, uint32 count)
{
    const uint32 length = GetTextLength();
    // An insertion that doesn't fit is dropped whole, unlike SetEditText, which cuts the text.
    if (!count || length + count > iEditTextMaxLength)
        return;
    // A cursor past the end makes the insertion an append.
    const uint32 cursor = std::min<uint32>(iEditCursorPosition, length);
    String text;
    text.AddData(cursor, sText.GetBuffer());
    text.AddData(count, reinterpret_cast<const char*>(bytes));
    text.AddData(length - cursor, sText.GetBuffer() + cursor);
    ReplaceEditText(text.GetBuffer(), text.GetCharCount());
    iEditCursorPosition = uint16(cursor);
    MoveEditCursorRight();
}

void HUDElement::DeleteEditCharacterAtCursor()
{
    const uint32 length = GetTextLength();
    if (!length || iEditCursorPosition >= length)
        return;
    const uint32 size = iTextEncoding ? UTF8::GetSequenceLength(uint8(sText[iEditCursorPosition])) : 1;
    if (!size)
        return;
    String text;
    text.AddData(iEditCursorPosition, sText.GetBuffer());
    // The cursor itself stays and so ends up before the next character. Deleting a two-byte
    // character at byte 1 keeps byte 0 and everything from byte 3; the min guards against a
    // character cut short by the end.
    const uint32 after = std::min(iEditCursorPosition + size, length);
    text.AddData(length - after, sText.GetBuffer() + after);
    ReplaceEditText(text.GetBuffer(), text.GetCharCount());
}

void HUDElement::DeleteEditCharacterBeforeCursor()
{
    if (!GetTextLength() || iEditCursorPosition == 0)
        return;
    // Moving left first lands on the start of the previous character, which is then deleted whole.
    MoveEditCursorLeft();
    DeleteEditCharacterAtCursor();
}

String HUDElement::GetEditTextBeforeCursor() const
{
    String text;
    // A cursor at the very end is allowed and gives the whole text, while no cursor gives an empty
    // one.
    if (GetTextLength() && iEditCursorPosition != kNoCursor && iEditCursorPosition <= GetTextLength())
        text.AddData(iEditCursorPosition, sText.GetBuffer());
    return text;
}

String HUDElement::GetEditTextAfterCursor() const
{
    String text;
    if (GetTextLength() && iEditCursorPosition < GetTextLength())
        text.AddData(GetTextLength() - iEditCursorPosition, sText.GetBuffer() + iEditCursorPosition);
    return text;
}

void HUDElement::SetEditSecure(bool secure) { SetKindFlag(kKindFlagEditSecure, secure); }
}
