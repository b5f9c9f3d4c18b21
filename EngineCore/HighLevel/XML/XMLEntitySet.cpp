/*
 * Turns the five predefined entities, and on request references to tab, line feed and carriage
 * return, back into characters. `Decode` jumps from one ampersand to the next, copies what lies
 * between and tries the table before `BlankReference`. Nothing written is scanned again, so
 * "&amp;lt;" gives "&lt;" and not "<".
 */
#include "EngineCore/HighLevel/XML/XMLEntitySet.h"

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
// An entry's position is the index that `GetIndexOf` returns, and its length counts the ampersand
// and the semicolon.
constexpr XMLEntity kDefaultEntities[XMLEntitySet::kEntityCount] = {
    {'&', "&amp;", 5}, {'"', "&quot;", 6}, {'\'', "&apos;", 6}, {'<', "&lt;", 4}, {'>', "&gt;", 4},
};
constexpr XMLEntitySet kDefaultSet(kDefaultEntities);

// The character a blank reference at `p` ("&#10;", "&#xA;" and the like, for tab, LF and CR) stands
// for, with the reference's length; 0 when there is none.
char BlankReference(const char* p, const char* end, uint32& length)
{
    if (end - p < 4 || p[1] != '#')
        return 0;
    const bool hex = p[2] == 'x';
    uint32 code = 0;
    const char* c = p + (hex ? 3 : 2);
    const char* digits = c;
    // Eight digits at most keep `code` within 32 bits; leading zeros pass, so "&#0010;" is a line
    // feed too.
    for (; c < end && c - digits < 8; ++c)
    {
        const char lower = char(*c | 0x20);
        if (*c >= '0' && *c <= '9')
            code = code * (hex ? 16 : 10) + uint32(*c - '0');
        else if (hex && lower >= 'a' && lower <= 'f')
            code = code * 16 + uint32(lower - 'a' + 10);
        else
            break;
    }
    if (c == digits || c == end || *c != ';' || (code != 9 && code != 10 && code != 13))
        return 0;
    length = uint32(c + 1 - p);
    return char(code);
}
}

const XMLEntitySet* XMLEntitySet::GetDefault() { return &kDefaultSet; }

uint32 XMLEntitySet::Decode(const char* text, uint32 count, char* out, bool blankReferences) const
{
    const char* end = text + count;
    char* write = out;
    while (text < end)
    {
        const char* amp = static_cast<const char*>(std::memchr(text, '&', size_t(end - text)));
        const char* stop = amp ? amp : end;
        // `write` never gets ahead of `text`, and `memmove` allows overlap, so `out` may be `text`
        // itself.
        std::memmove(write, text, size_t(stop - text));
        write += stop - text;
        text = stop;
        if (!amp)
            break;
        const uint32 left = uint32(end - amp);
        const XMLEntity* match = nullptr;
        // Entities are a few bytes: a loop beats a call.
        for (const XMLEntity& entity : aEntities)
        {
            uint32 same = 0;
            if (entity.iLength <= left)
                while (same < entity.iLength && amp[same] == entity.pText[same])
                    ++same;
            if (same == entity.iLength)
            {
                match = &entity;
                break;
            }
        }
        // An ampersand that starts nothing known is copied alone: `length` stays 1 when
        // `BlankReference` finds none.
        uint32 length = 1;
        const char blank = match || !blankReferences ? 0 : BlankReference(amp, end, length);
        *write++ = match ? match->cCharacter : blank ? blank : '&';
        text += match ? match->iLength : length;
    }
    return uint32(write - out);
}
}
