/*
 * Turns text into glyph indices and arranges them in lines. TextToGlyphIndices decodes the bytes
 * and looks up the glyphs; the later steps rework that array in place. ApplyArabicShaping picks
 * letter forms from neighbours in reading order, so it has to run before ReverseGlyphsRightToLeft.
 * ComputeTextLayout writes line breaks into the array, which may make it longer, and gives
 * positions and widths. The text cursor enters as a byte offset, becomes a glyph index in the
 * first step and is moved along when a break is inserted before it.
 */
#include "EngineCore/LowLevel/Foundation/UTF8.h"
#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"

#include <cmath>
#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
// What a byte sequence that is not UTF-8 decodes to: a code no font has, so it shows as a space.
constexpr uint32 kInvalidCharacter = 0xFFFFFFFF;
// The padded copy in DecodeCharacter has one byte more than this, so at least one zero follows the
// text's last bytes.
constexpr uint32 kLongestSequence = 6;
constexpr uint32 kLam = 0x644;
// The two ligature glyphs are written straight into the glyph array without a table lookup.
constexpr uint16 kLamAlefFinal = 0x1F;
constexpr uint16 kLamAlefIsolated = 0x7F;
constexpr uint8 kArabicCodePage = 6;

// Initial, medial and final forms of the code page 6 letters 0xC0 to 0xFF (the isolated form is the
// letter itself); 0 keeps the letter.
constexpr uint8 kArabicForms[64][3] = {
    {0, 0, 0},          {0, 0, 0},          {0, 0, 0},          {0, 0, 0},          {0, 0, 0},          {0, 0, 0},
    {0xFE, 0xFF, 0xFD}, {0xC7, 0x80, 0x80}, {0x82, 0x83, 0x81}, {0x84, 0x84, 0x84}, {0x86, 0x87, 0x85}, {0x89, 0x8A, 0x88},
    {0x8C, 0x8D, 0x8B}, {0x8F, 0x90, 0x8E}, {0x92, 0x93, 0x91}, {0xCF, 0x94, 0x94}, {0xD0, 0x95, 0x95}, {0xD1, 0x96, 0x96},
    {0xD2, 0x97, 0x97}, {0x99, 0x9A, 0x98}, {0x9C, 0x9D, 0x9B}, {0x9F, 0xA1, 0x9E}, {0xA3, 0xA5, 0xA2}, {0xA7, 0xA8, 0xA6},
    {0xAA, 0xAB, 0xA9}, {0xAF, 0xB0, 0xAE}, {0xB2, 0xB3, 0xB1}, {0, 0, 0},          {0, 0, 0},          {0, 0, 0},
    {0, 0, 0},          {0, 0, 0},          {0, 0, 0},          {0xB5, 0xB6, 0xB4}, {0xB8, 0xB9, 0xB7}, {0xBC, 0xBD, 0xBA},
    {0xC0, 0xDB, 0xBE}, {0xDD, 0xDE, 0xDC}, {0xF3, 0xF4, 0xDF}, {0xF6, 0xF7, 0xF5}, {0xE8, 0xF8, 0xF8}, {0xE9, 0xE9, 0xF9},
    {0xFB, 0xFC, 0xFA}, {0, 0, 0},          {0, 0, 0},          {0, 0, 0},          {0, 0, 0},          {0, 0, 0},
    {0, 0, 0},          {0, 0, 0},          {0, 0, 0},          {0, 0, 0},          {0, 0, 0},          {0, 0, 0},
    {0, 0, 0},          {0, 0, 0},          {0, 0, 0},          {0, 0, 0},          {0, 0, 0},          {0, 0, 0},
    {0, 0, 0},          {0, 0, 0},          {0, 0, 0},          {0, 0, 0}};

// Signs that neither join a following letter nor let a letter join on.
bool IsSeparatingSign(uint8 b)
{
    constexpr char kSigns[] = "\n !\"().:;<>?@[]";
    // The terminating zero is left out of the search, so a zero byte does not count as a sign.
    return std::memchr(kSigns, b, sizeof kSigns - 1) != nullptr;
}
// Shaped forms are listed beside the letters because the predecessor is tested after it was
// shaped: 0xCF turns into 0x94 when joined, and both are here.
bool IsNonJoining(uint8 b) { return (b >= 0x94 && b <= 0x97) || b == 0xBF || b == 0xC4 || (b >= 0xCF && b <= 0xD2) || b == 0xE8 || b == 0xF8 || IsSeparatingSign(b); }
bool IsSeparating(uint8 b) { return b == 0xBF || IsSeparatingSign(b); }
bool IsDigitGlyph(uint16 glyph) { return glyph >= '0' && glyph <= '9'; }
}

// Returns the number of bytes used, 0 at the end of the text. A zero byte also ends UTF-8 text,
// while in single-byte text it is a character with code 0.
uint32 GFXFont::DecodeCharacter(const char* text, uint32 length, uint32 offset, bool utf8, uint32& code)
{
    code = 0;
    if (offset >= length)
        return 0;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text) + offset;
    if (!utf8)
    {
        code = bytes[0];
        return 1;
    }
    if (bytes[0] == 0)
        return 0;
    // The decoder stops only at a byte that breaks the sequence: near the end it reads a padded copy.
    unsigned char padded[kLongestSequence + 1] = {};
    // A sequence cut off by the end of the text runs into the zero padding and is refused, where
    // the original bytes would have led the decoder past the end.
    const uint32 left = length - offset;
    if (left < kLongestSequence)
    {
        std::memcpy(padded, bytes, left);
        bytes = padded;
    }
    const uint32 step = UTF8::Decode(bytes, &code);
    // A refused sequence costs a single byte, so decoding goes on at the next one and cannot
    // stall.
    if (step == 0)
    {
        code = kInvalidCharacter;
        return 1;
    }
    return step;
}

// The glyph array needs length + 1 entries: a character takes at least one byte and gives at most
// one glyph, and a 0 closes the run.
bool GFXFont::TextToGlyphIndices(uint16* glyphs, uint32& count, const char* text, uint32 length, uint16& cursor, bool utf8) const
{
    count = 0;
    if (!glyphs || !text)
        return false;
    glyphs[0] = 0;
    if (iType == kTypeDigits)
    {
        // One byte is one glyph here, so the cursor needs no conversion. The cast keeps bytes
        // above 127 from turning negative.
        for (; count < length; ++count)
            glyphs[count] = GetGlyphIndex(uint8(text[count]));
        glyphs[count] = 0;
        return true;
    }
    // A dynamic font without a rasteriser is refused, even for characters it has already drawn.
    if (iType != kTypeTexture && !(iType == kTypeDynamic && HasRasteriser()))
        return false;
    const uint16 space = GetGlyphIndex(32);
    uint32 previous = 0, beforePrevious = 0, code = 0;
    for (uint32 offset = 0, step; (step = DecodeCharacter(text, length, offset, utf8, code)) != 0; offset += step)
    {
        // Only 0x627 can take the joined ligature; the other two get the isolated one wherever
        // they stand. With no letter before the lam, beforePrevious is 0 or a space and the
        // isolated glyph is used as well.
        const bool alef = code == 0x623 || code == 0x625 || code == 0x627;
        if (utf8 && iCodePage == kArabicCodePage && previous == kLam && alef && count)
        {
            // Lam and alef make one ligature in the lam's place: joined to a letter before it or alone.
            const bool joined = beforePrevious > 30 && beforePrevious != 32 && beforePrevious != 160 && code == 0x627;
            glyphs[count - 1] = joined ? kLamAlefFinal : kLamAlefIsolated;
            if (offset == cursor)
                cursor = uint16(count - 1);
        }
        else
        {
            const uint16 glyph = GetGlyphIndex(code);
            // With 2-byte characters, a cursor at byte 4 becomes glyph 2. The converted value
            // cannot match a later offset, because the glyph count never runs ahead of the byte
            // offset.
            if (offset == cursor)
                cursor = uint16(count);
            // A character without a glyph keeps its place as a space.
            glyphs[count++] = glyph ? glyph : space;
        }
        beforePrevious = previous;
        previous = code;
    }
    // A cursor behind the last byte met no character in the loop: after two 2-byte characters it
    // still says 4 and becomes 2.
    if (cursor != kNoCursor && cursor > count)
        cursor = uint16(count);
    glyphs[count] = 0;
    return true;
}

// Reverses only the count glyphs from first on. Digits are recognised by glyph index, which here
// has to equal the character code.
bool GFXFont::ReverseGlyphsRightToLeft(uint16* glyphs, uint32 first, uint32 count) const
{
    if (iType == kTypeDigits)
        return true;
    if (iType != kTypeTexture || !glyphs)
        return false;
    if (count < 2)
        return true;
    Array<uint16, kMemoryTagTextures> reversed;
    if (reversed.AddEmpty(count, false) == kNotFound)
        return false;
    // From the end towards the start; a run of digits keeps its reading order.
    uint32 out = 0;
    // A B 1 2 C becomes C 1 2 B A: the loop takes C, then the run 1 2 as a block, then B and A.
    for (uint32 end = first + count; end > first;)
    {
        uint32 start = end - 1;
        if (IsDigitGlyph(glyphs[start]))
            while (start > first && IsDigitGlyph(glyphs[start - 1]))
                --start;
        for (uint32 i = start; i < end; ++i)
            reversed[out++] = glyphs[i];
        end = start;
    }
    std::memcpy(glyphs + first, reversed.GetData(), count * sizeof(uint16));
    return true;
}

// Works on the low byte as a code page letter and leaves the high byte alone. Fonts with nothing
// to shape report success and keep their glyphs.
bool GFXFont::ApplyArabicShaping(uint16* glyphs, uint32 first, uint32 count) const
{
    if (iType == kTypeDigits || (iType == kTypeTexture && iCodePage != kArabicCodePage))
        return true;
    if (iType != kTypeTexture || !glyphs)
        return false;
    // A letter looks at the form its predecessor took and at its successor's letter.
    uint8 previous = ' ';
    for (uint32 i = first; i < first + count; ++i)
    {
        const uint8 b = uint8(glyphs[i]);
        // The ends of the range count as spaces, so the first letter has nothing to join and the
        // last one can take its final form.
        const uint8 next = i + 1 < first + count ? uint8(glyphs[i + 1]) : ' ';
        if (b >= 0xC0)
        {
            const uint8* forms = kArabicForms[b - 0xC0];
            const bool joins = !IsNonJoining(previous), separates = IsSeparating(next);
            // Joined on both sides gives the medial form, only to the letter before the final one,
            // only to the next the initial one; a letter alone stays as it is. Three letters 0xC8
            // in a row become 0x82, 0x83 and 0x81.
            const uint8 form = joins ? forms[separates ? 2 : 1] : (separates ? 0 : forms[0]);
            if (form)
                glyphs[i] = uint16((glyphs[i] & 0xFF00) | form);
        }
        // Takes the glyph after the change, since IsNonJoining also knows the shaped forms.
        previous = uint8(glyphs[i]);
    }
    return true;
}

// Adds up the advances as integers in 255ths of a cell and scales once at the end. Carriage
// returns take neither width nor spacing.
float GFXFont::GetTextWidth(const uint16* glyphs, bool fixedWidth, float letterSpacing, uint32 first, uint32 count) const
{
    if (!glyphs || count == 0)
        return 0.0f;
    const uint16 carriageReturn = GetGlyphIndex(13);
    uint32 n = 0;
    int64 sum = 0;
    for (uint32 i = first; i < first + count; ++i)
    {
        const uint16 glyph = glyphs[i];
        if (glyph == carriageReturn)
            continue;
        ++n;
        if (fixedWidth)
            sum += 255;
        else if (const GlyphTables* tables = GetGlyphTables(glyph))
            sum += tables->aWidths[glyph & 0xFF] + (iType == kTypeDynamic ? 2 * int64(tables->aXOffsets[glyph & 0xFF]) : 0);
    }
    // Spacing stands between glyphs only. Widths of 127 and 128 at a scale of 1 and a spacing of
    // 0.1 give 1.0 + 0.1.
    return n ? float(sum) * fCharacterScale / 255.0f + letterSpacing * float(n - 1) : 0.0f;
}

// Walks the glyphs once, stepping back when a line overflows, and remembers the latest place where
// the line may break. The result counts breaks, so text that stays on one line returns 0. Inserted
// breaks raise count, so pPositions and pWidths need room for the grown run too.
uint32 GFXFont::ComputeTextLayout(uint16* glyphs, uint32& count, uint32 capacity, uint16& cursor, bool& truncated,
                                  const GFXTextLayoutSettings& settings) const
{
    truncated = false;
    if (!glyphs || count == 0)
        return 0;
    const bool fixedWidth = settings.bFixedWidth;
    const float letterSpacing = settings.fLetterSpacing, height = settings.fHeight;
    const uint8 clip = settings.iClip;
    Vector2* const positions = settings.pPositions;
    float* const widths = settings.pWidths;
    const uint16 space = GetGlyphIndex(32), lineFeed = GetGlyphIndex(10), carriageReturn = GetGlyphIndex(13), tab = GetGlyphIndex(9);
    const float scale = fCharacterScale;
    // Horizontal lengths are measured in text heights: a box width of 2 at a height of 0.1 is 20
    // units. Without a usable height the width is 0 and no glyph fits.
    const float boxW = std::fabs(height) < 1e-6f ? 0.0f : settings.fBoxWidth / height;
    const float step = (settings.fLineSpacing + 1.0f) * height;
    // y is the lower edge of the current line as a share of the box, so the first line ends one
    // height down.
    float x = 0.0f, y = height;
    // pendingAt is the latest break place and counts only while pending is set; run is the number
    // of glyphs since then. punctuation tells that a visible mark stands there, which a break must
    // not overwrite.
    uint32 lines = 0, run = 0, pendingAt = 0;
    bool pending = false, punctuation = false;
    auto cutAt = [&](uint32 at)
    {
        glyphs[at] = kLineBreak;
        count = at;
        truncated = true;
        return lines ? lines - 1 : 0;
    };
    // Moves the glyphs from `at` on up one place for a break; false when the run has no room left.
    auto insertBreak = [&](uint32 at)
    {
        // Both the break and the closing 0 need a place: 10 glyphs need a capacity of 12 to take
        // one break.
        if (count + 1 >= capacity)
            return false;
        std::memmove(glyphs + at + 1, glyphs + at, (count - at) * sizeof(uint16));
        glyphs[at] = kLineBreak;
        ++count;
        glyphs[count] = 0;
        if (cursor != kNoCursor && cursor > at)
            ++cursor;
        return true;
    };
    for (uint32 i = 0; i < count; ++i)
    {
        uint16 glyph = glyphs[i];
        if (glyph == carriageReturn)
            continue;
        const GlyphMetrics metrics = GetGlyphMetrics(glyph);
        const float width = metrics.fWidth;
        const float advance = fixedWidth ? scale : scale * (width + metrics.fXOffset);
        const float drawn = fixedWidth ? scale : scale * width;
        // Maps the box to -1 to 1, left to right, with y growing upwards: a first line of height
        // 0.1 gets y = 0.8.
        if (positions)
            positions[i] = Vector2(boxW > 0.0f ? 2.0f * x / boxW - 1.0f : -1.0f, 1.0f - 2.0f * y);
        if (widths)
            widths[i] = boxW > 0.0f ? 2.0f * drawn / boxW : 0.0f;
        const float end = x + advance;
        uint32 nextRun = run + 1;
        const bool blank = glyph == space || glyph == tab;
        // A glyph that ends exactly on the edge no longer fits.
        if (end < boxW)
        {
            if (glyph == lineFeed)
            {
                y += step;
                ++lines;
                x = 0.0f;
                pending = true, punctuation = false, pendingAt = i;
                nextRun = 0;
            }
            else if (blank)
            {
                // A tab keeps the advance of its own glyph but is drawn as a space.
                glyphs[i] = space;
                x = end + letterSpacing;
                pending = true, punctuation = false, pendingAt = i;
                nextRun = 0;
            }
            else if ((glyph == 33 || glyph == 44 || glyph == 46) && (!pending || punctuation))
            {
                // A mark serves as a break place only while no space or line end is on record; a
                // later mark replaces an earlier one.
                x = end + letterSpacing;
                pending = true, punctuation = true, pendingAt = i;
                nextRun = 0;
            }
            else
                x = end + letterSpacing;
        }
        else if (glyph == lineFeed || blank)
        {
            // The blank or line feed that overflows becomes the break itself, so it takes no room
            // on the new line.
            glyphs[i] = kLineBreak;
            y += step;
            ++lines;
            x = 0.0f;
            pending = true, punctuation = false, pendingAt = i;
            nextRun = 0;
        }
        else if (pending && (glyphs[pendingAt] == lineFeed || glyphs[pendingAt] == kLineBreak))
        {
            // The line already broke there: breaking it again would count a line that is not drawn.
            pending = false;
            // Steps back so that the loop meets the same glyph again, this time with no pending
            // place, and one of the branches below deals with it.
            --i;
            continue;
        }
        else if (!pending && i == 0)
        {
            // Not even the first glyph fits. Without clipping the text is left uncut; with it,
            // nothing remains.
            if (clip != 1)
                return lines;
            return cutAt(0);
        }
        else if (!pending && x <= 0.0f)
            // Wider than the box at the start of a line: it stays there, as no break can help.
            x = end + letterSpacing;
        else if (!pending)
        {
            // A word longer than the line is split before the glyph that does not fit. When the
            // array cannot grow, the text ends there.
            if (!insertBreak(i))
                return cutAt(i);
            ++lines;
            y += step;
            x = drawn + letterSpacing;
            nextRun = 1;
            ++i;
        }
        else
        {
            if (punctuation)
            {
                if (!insertBreak(pendingAt))
                    return cutAt(pendingAt);
                i = pendingAt + 1;
            }
            else
            {
                // The space gives way to the break, and the loop goes on right behind it, so the
                // word's glyphs that were placed on the old line get new positions on the next.
                glyphs[pendingAt] = kLineBreak;
                i = pendingAt;
            }
            y += step;
            x = 0.0f;
            ++lines;
            nextRun = 0;
            pending = false;
        }
        run = nextRun;
        // The line just begun would end below the box. At a height of 0.25 without spacing, four
        // lines reach 1.0 and stay, while the fifth at 1.25 is cut; the small margin absorbs
        // rounding.
        if (clip == 1 && y > 1.0001f)
        {
            const uint32 cut = pending ? pendingAt : i + 1 - run;
            return cutAt(cut < count ? cut : count);
        }
    }
    return lines;
}
}
