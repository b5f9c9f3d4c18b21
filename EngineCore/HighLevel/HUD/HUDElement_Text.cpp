#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/LowLevel/Foundation/RefCounter.h"
#include "EngineCore/LowLevel/Foundation/UTF8.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"

#include <algorithm>

namespace Quorin::EngineCore
{
namespace
{
bool SameText(const String& a, const String& b)
{
    return a.GetCharCount() == b.GetCharCount() && std::equal(a.GetBuffer(), a.GetBuffer() + a.GetCharCount(), b.GetBuffer());
}

// Where a cut at `limit` bytes ends in UTF-8: before the character that would be split.
uint32 WholeCharactersWithin(const char* text, uint32 length, uint32 limit)
{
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
    if (pFont && pFont->GetType() == GFXFont::kTypeDynamic && GetTextLength())
        pFont->PreloadGlyphs(sText.GetBuffer(), GetTextLength(), iTextEncoding == kEncodingUTF8);
}

void HUDElement::SetText(const String& text)
{
    if (SameText(text, sText))
        return;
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

uint32 HUDElement::GetTextTotalLineCount()
{
    const uint32 length = GetTextLength();
    if (!pFont || !length || !pTree)
        return 0;
    const float aspect = pTree->GetInverseAspectRatio();
    const Vector2 low = ComputeScreenSpacePoint(Vector2(-1.0f, -1.0f), aspect), high = ComputeScreenSpacePoint(Vector2(1.0f, 1.0f), aspect);
    // The component's width in units of its height, as the text is laid out.
    const float wrap = pTree->GetAspectRatio() * (high.x - low.x) * HUDTree::InverseOrZero(high.y - low.y);
    UpdateTextGlyphs();
    // Room for the glyphs and the breaks the layout inserts.
    Array<uint16, kMemoryTagHUD> glyphs;
    const uint32 capacity = 2 * length + 1;
    if (glyphs.AddEmpty(capacity) == kNotFound)
        return 0;
    uint32 count = capacity;
    uint16 cursor = 0;
    if (!pFont->TextToGlyphIndices(glyphs.GetData(), count, sText.GetBuffer(), length, cursor, iTextEncoding == kEncodingUTF8))
        return 0;
    bool truncated = false;
    return pFont->ComputeTextLayout(glyphs.GetData(), count, capacity, iTextCase == 1, fTextLetterSpacing, fTextLineSpacing, fTextHeight, wrap, 0, truncated,
                                    cursor, nullptr, nullptr) +
           1;
}

void HUDElement::SetEditTextEncoding(uint8 encoding)
{
    if (encoding == iTextEncoding)
        return;
    iTextEncoding = encoding;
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
    uint32 length = text.GetCharCount();
    // A UTF-8 text is cut between characters: a character split at the limit would be a broken one.
    if (length >= iEditTextMaxLength)
        length = iTextEncoding == kEncodingUTF8 ? WholeCharactersWithin(text.GetBuffer(), length, iEditTextMaxLength) : iEditTextMaxLength;
    ReplaceEditText(text.GetBuffer(), length);
    iEditCursorPosition = uint16(length);
}

uint16 HUDElement::GetEditCursorPosition(bool inCharacters) const
{
    if (!inCharacters || iTextEncoding != kEncodingUTF8)
        return iEditCursorPosition;
    uint16 characters = 0;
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
        iEditCursorPosition = uint16(std::min<uint32>(position, GetTextLength()));
        // A UTF-8 cursor never lands inside a character: insertions there would split it.
        while (iTextEncoding == kEncodingUTF8 && iEditCursorPosition > 0 && iEditCursorPosition < GetTextLength() &&
               (uint8(sText[iEditCursorPosition]) & 0xC0) == 0x80)
            --iEditCursorPosition;
        return;
    }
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
    iEditCursorPosition = uint16(std::min<uint32>(iEditCursorPosition + step, length));
}

void HUDElement::MoveEditCursorLeft()
{
    if (!GetTextLength() || iEditCursorPosition == 0)
        return;
    // A cursor past the text (none, or a text cut under it) steps back from the text's end.
    iEditCursorPosition = uint16(std::min<uint32>(iEditCursorPosition, GetTextLength()) - 1);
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
    if (!count || length + count > iEditTextMaxLength)
        return;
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
    const uint32 after = std::min(iEditCursorPosition + size, length);
    text.AddData(length - after, sText.GetBuffer() + after);
    ReplaceEditText(text.GetBuffer(), text.GetCharCount());
}

void HUDElement::DeleteEditCharacterBeforeCursor()
{
    if (!GetTextLength() || iEditCursorPosition == 0)
        return;
    MoveEditCursorLeft();
    DeleteEditCharacterAtCursor();
}

String HUDElement::GetEditTextBeforeCursor() const
{
    String text;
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
