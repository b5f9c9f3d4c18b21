#include "EngineCore/LowLevel/Foundation/StringEncoding.h"

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/IntToString.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Foundation/StringConversion.h"
#include "EngineCore/LowLevel/Foundation/UTF8.h"

#include <algorithm>
#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kMaxCodePoint = 0x10FFFF;
constexpr uint32 kUTF8MaxBytes = 4;
// Enough for every code point in decimal.
constexpr uint32 kMaxReferenceDigits = 7;

bool IsDecimalDigit(int c) { return c >= '0' && c <= '9'; }
bool IsAsciiAlnum(int c) { return IsDecimalDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiSpace(int c) { return c == ' ' || (c >= 9 && c <= 13); }

// Collects a result with geometric growth, so long texts are not copied once per append, up to
// `maxLength` characters: an addition past that is refused before anything grows.
class TextBuilder
{
public:
    explicit TextBuilder(uint64 expected, uint64 maxLength = StringEncoding::kMaxEncodedLength) : iMaxLength(maxLength)
    {
        Reserve(std::min(expected, maxLength) + 1);
    }

    void Add(const char* data, uint32 count)
    {
        if (bFailed || count == 0)
            return;
        // In 64 bits: a text past what an array holds is refused, not wrapped.
        if (uint64(aBytes.GetCount()) + count > iMaxLength)
        {
            iPassed = uint64(aBytes.GetCount()) + count;
            bFailed = true;
            return;
        }
        const uint64 needed = uint64(aBytes.GetCount()) + count + 1;
        const uint64 doubled = uint64(aBytes.GetCapacity()) * 2;
        if (needed > aBytes.GetCapacity() && !Reserve(needed > doubled ? needed : std::min(doubled, iMaxLength + 1)))
            return;
        std::memcpy(&aBytes[aBytes.AddEmpty(count, false)], data, count);
    }
    void Add(char c) { Add(&c, 1); }
    void Add(const char* text) { Add(text, uint32(std::strlen(text))); }
    void AddDecimal(uint32 value)
    {
        char digits[kIntToStringSize];
        Add(digits, UIntToString(value, digits, 10));
    }
    char GetLast() const { return aBytes.GetCount() ? aBytes[aBytes.GetCount() - 1] : 0; }

    // Replaces `text`; after a failed allocation, or an addition past the most, `text` is left as it
    // was. The result's length, the length that passed the most, or `kNoMemory`.
    uint64 AssignTo(String& text)
    {
        if (iPassed)
            return iPassed;
        const uint64 length = aBytes.GetCount();
        ++iMaxLength;
        Add('\0');
        if (bFailed)
            return StringEncoding::kNoMemory;
        // Made aside: a text whose memory cannot be had is left as it was, and said so.
        String made(aBytes.GetData());
        if (made.GetCharCount() != std::strlen(aBytes.GetData()))
            return StringEncoding::kNoMemory;
        text = static_cast<String&&>(made);
        return length;
    }

private:
    bool Reserve(uint64 capacity)
    {
        if (aBytes.Reserve(capacity))
            return true;
        Log::WarningF(LogCategory::kNone, "Not enough memory to allocate buffer (%llu bytes requested)", static_cast<unsigned long long>(capacity));
        bFailed = true;
        return false;
    }

    Array<char, kMemoryTagStrings> aBytes;
    uint64 iMaxLength;
    uint64 iPassed = 0;
    bool bFailed = false;
};

struct NamedEntity
{
    const char* pName;
    char cByte;
};

// "#160" is a space, not the byte a numeric reference would give.
constexpr NamedEntity kEntities[] = {
    {"lt", '<'}, {"gt", '>'}, {"#160", ' '}, {"amp", '&'}, {"quot", '"'}, {"nbsp", ' '},
};

// One byte each: the ISO-8859-1 code, except euro and mdash.
constexpr NamedEntity kLatinEntities[] = {
    {"reg", '\xAE'},    {"yen", '\xA5'},    {"euro", '\x80'},   {"copy", '\xA9'},   {"Auml", '\xC4'},   {"sect", '\xA7'},
    {"Ouml", '\xD6'},   {"euml", '\xEB'},   {"Euml", '\xCB'},   {"auml", '\xE4'},   {"uuml", '\xFC'},   {"ouml", '\xF6'},
    {"yuml", '\xFF'},   {"Uuml", '\xDC'},   {"iuml", '\xEF'},   {"Iuml", '\xCF'},   {"cent", '\xA2'},   {"para", '\xB6'},
    {"mdash", '\x96'},  {"micro", '\xB5'},  {"pound", '\xA3'},  {"iexcl", '\xA1'},  {"Ocirc", '\xD4'},  {"acirc", '\xE2'},
    {"ocirc", '\xF4'},  {"aring", '\xE5'},  {"icirc", '\xEE'},  {"laquo", '\xAB'},  {"Ecirc", '\xCA'},  {"AElig", '\xC6'},
    {"ucirc", '\xFB'},  {"szlig", '\xDF'},  {"ecirc", '\xEA'},  {"raquo", '\xBB'},  {"Acirc", '\xC2'},  {"Ucirc", '\xDB'},
    {"Aring", '\xC5'},  {"aelig", '\xE6'},  {"iquest", '\xBF'}, {"divide", '\xF7'}, {"middot", '\xB7'}, {"plusmn", '\xB1'},
    {"aacute", '\xE1'}, {"agrave", '\xE0'}, {"atilde", '\xE3'}, {"ccedil", '\xE7'}, {"eacute", '\xE9'}, {"egrave", '\xE8'},
    {"iacute", '\xED'}, {"igrave", '\xEC'}, {"ntilde", '\xF1'}, {"oacute", '\xF3'}, {"ograve", '\xF2'}, {"oslash", '\xF8'},
    {"otilde", '\xF5'}, {"uacute", '\xFA'}, {"ugrave", '\xF9'}, {"Aacute", '\xC1'}, {"Agrave", '\xC0'}, {"Atilde", '\xC3'},
    {"Ccedil", '\xC7'}, {"Eacute", '\xC9'}, {"Egrave", '\xC8'}, {"Iacute", '\xCD'}, {"Igrave", '\xCC'}, {"Icirc", '\xCE'},
    {"Ntilde", '\xD1'}, {"Oacute", '\xD3'}, {"Ograve", '\xD2'}, {"Oslash", '\xD8'}, {"Otilde", '\xD5'}, {"Uacute", '\xDA'},
    {"Ugrave", '\xD9'},
};
static_assert(StringEncoding::kMaxEncodedLength == String::kMaxLength - 1);
static_assert(sizeof kLatinEntities / sizeof kLatinEntities[0] == 73);

// A named entity is its name directly followed by ';'.
uint32 DecodeNamed(const char* at, uint32 remaining, const NamedEntity* entities, uint32 count, TextBuilder& out)
{
    for (uint32 e = 0; e < count; ++e)
    {
        const uint32 length = uint32(std::strlen(entities[e].pName));
        if (remaining >= length + 2 && std::memcmp(at + 1, entities[e].pName, length) == 0 && at[length + 1] == ';')
        {
            out.Add(entities[e].cByte);
            return length + 2;
        }
    }
    return 0;
}

// "&#N;" with N in decimal: ASCII as its byte, every other code point as UTF-8, 0 as nothing.
uint32 DecodeNumeric(const char* at, uint32 remaining, TextBuilder& out)
{
    if (remaining < 4 || at[1] != '#')
        return 0;
    uint32 digits = 0, value = 0;
    while (digits < kMaxReferenceDigits && digits + 2 < remaining && IsDecimalDigit(at[digits + 2]))
        value = value * 10 + uint32(at[2 + digits++] - '0');
    if (digits == 0 || digits + 2 >= remaining || at[digits + 2] != ';' || value > kMaxCodePoint)
        return 0;
    if (value >= 0x80)
    {
        char bytes[kUTF8MaxBytes];
        out.Add(bytes, UTF8::Encode(value, bytes));
    }
    else if (value)
        out.Add(char(value));
    return digits + 3;
}

uint32 DecodeEntity(const char* at, uint32 remaining, TextBuilder& out)
{
    if (uint32 used = DecodeNamed(at, remaining, kEntities, sizeof kEntities / sizeof kEntities[0], out))
        return used;
    if (uint32 used = DecodeNamed(at, remaining, kLatinEntities, sizeof kLatinEntities / sizeof kLatinEntities[0], out))
        return used;
    return DecodeNumeric(at, remaining, out);
}

// The one conversion of an escape format, between its literal parts.
struct EscapeFormat
{
    const char* pFormat;
    const char* pConversion;
    const char* pSuffix;
    uint32 iWidth;
    char cType;
};

bool ParseEscapeFormat(const char* format, EscapeFormat& parsed)
{
    if (!format)
        return false;
    parsed = {format, nullptr, nullptr, 0, 0};
    for (const char* p = format; *p;)
    {
        if (*p != '%')
        {
            ++p;
            continue;
        }
        if (p[1] == '%')
        {
            p += 2;
            continue;
        }
        if (parsed.pConversion)
            return false;
        parsed.pConversion = p++;
        bool hasWidth = false;
        for (; IsDecimalDigit(*p); ++p)
        {
            hasWidth = true;
            if (parsed.iWidth < 100000)
                parsed.iWidth = parsed.iWidth * 10 + uint32(*p - '0');
        }
        if (hasWidth && parsed.iWidth == 0)
            return false;
        // Size letters only say where the C library would store the value; it is read whole here.
        bool sized = false;
        for (; *p && std::strchr("hljzt", *p); ++p)
            sized = true;
        if (!*p || !std::strchr("diuxXoc", *p))
            return false;
        parsed.cType = *p++;
        if (parsed.cType == 'c' && (sized || parsed.iWidth > 1))
            return false;
        parsed.pSuffix = p;
    }
    return parsed.pConversion != nullptr;
}

// Matches the format's literal characters [p, end) at `s` as a scan would: blanks match any run of
// blanks, "%%" matches '%'. Returns where the text continues, or null.
const char* MatchLiteral(const char* p, const char* end, const char* s)
{
    while (p < end)
    {
        if (IsAsciiSpace(*p))
        {
            while (p < end && IsAsciiSpace(*p))
                ++p;
            while (IsAsciiSpace(*s))
                ++s;
            continue;
        }
        if (*p == '%')
            ++p;
        if (*s != *p)
            return nullptr;
        ++s;
        ++p;
    }
    return s;
}

int DigitIn(char c, uint32 base)
{
    int value = -1;
    if (IsDecimalDigit(c))
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    return value >= 0 && uint32(value) < base ? value : -1;
}

// Reads the integer of conversion `type` within `width` characters (0: no limit). A negative
// number is no code point, so it does not match.
const char* ReadInteger(const char* s, uint32 width, char type, uint32& value)
{
    const uint32 limit = width ? width : 0xFFFFFFFFu;
    uint32 used = 0;
    bool negative = false;
    if (used < limit && (*s == '+' || *s == '-'))
    {
        negative = *s++ == '-';
        ++used;
    }
    uint32 base = type == 'o' ? 8 : (type == 'x' || type == 'X' || type == 'i') ? 16 : 10;
    const bool prefixed = base == 16 && used + 2 < limit && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && DigitIn(s[2], 16) >= 0;
    if (prefixed)
    {
        s += 2;
        used += 2;
    }
    else if (type == 'i')
        base = *s == '0' ? 8 : 10;
    uint64 number = 0;
    uint32 digits = 0;
    for (int digit; used < limit && (digit = DigitIn(*s, base)) >= 0; ++s, ++used, ++digits)
        if ((number = number * base + uint64(digit)) > 0xFFFFFFFFu)
            number = 0x100000000u;
    if (digits == 0 || (negative && number != 0))
        return nullptr;
    value = number > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32(number);
    return s;
}

// One escape at `s`: where the text continues after it and the code it names, or null.
const char* MatchEscape(const EscapeFormat& format, const char* s, uint32& code)
{
    s = MatchLiteral(format.pFormat, format.pConversion, s);
    if (!s)
        return nullptr;
    if (format.cType == 'c')
    {
        if (!*s)
            return nullptr;
        code = static_cast<unsigned char>(*s++);
    }
    else
    {
        while (IsAsciiSpace(*s))
            ++s;
        s = ReadInteger(s, format.iWidth, format.cType, code);
        if (!s)
            return nullptr;
    }
    return MatchLiteral(format.pSuffix, format.pSuffix + std::strlen(format.pSuffix), s);
}

const char kHexDigits[] = "0123456789ABCDEF";

// Two hexadecimal digits, read as the integer conversion reads a "0x" text.
bool ReadHexPair(const char* digits, uint32& value)
{
    const char text[4] = {'0', 'x', digits[0], digits[1]};
    return StringConversion::ToUInt(text, 4, &value);
}
}

uint64 StringEncoding::EncodeHTML(String& text, uint64 maxLength)
{
    const auto* t = reinterpret_cast<const unsigned char*>(text.GetBuffer());
    const uint32 count = text.GetCharCount();
    TextBuilder out(uint64(count) + count / 2, maxLength);
    for (uint32 i = 0; i < count;)
    {
        const unsigned char c = t[i];
        if (IsAsciiAlnum(c) || c < '!')
        {
            // Runs of spaces keep their width: every second one becomes a non-breaking space.
            if (c == ' ' && i > 0 && out.GetLast() == ' ')
                out.Add("&#160;");
            else
                out.Add(char(c));
            ++i;
            continue;
        }
        uint32 code;
        uint32 length = UTF8::Decode(t + i, &code);
        if (length == 0)
        {
            code = c;
            length = 1;
        }
        out.Add("&#");
        out.AddDecimal(code);
        out.Add(';');
        i += length;
    }
    return out.AssignTo(text);
}

void StringEncoding::DecodeHTML(String& text)
{
    const char* t = text.GetBuffer();
    const uint32 count = text.GetCharCount();
    if (!std::memchr(t, '&', count))
        return;
    TextBuilder out(count);
    // Scanning on after each replacement keeps its text from being decoded again.
    for (uint32 i = 0; i < count;)
    {
        const char* amp = static_cast<const char*>(std::memchr(t + i, '&', count - i));
        const uint32 at = amp ? uint32(amp - t) : count;
        out.Add(t + i, at - i);
        i = at;
        if (i == count)
            break;
        uint32 used = DecodeEntity(t + i, count - i, out);
        if (used == 0)
        {
            out.Add('&');
            used = 1;
        }
        i += used;
    }
    out.AssignTo(text);
}

uint64 StringEncoding::EncodeURL(String& text, uint64 maxLength)
{
    const char* t = text.GetBuffer();
    const uint32 count = text.GetCharCount();
    TextBuilder out(uint64(count) + count / 2, maxLength);
    for (uint32 i = 0; i < count; ++i)
    {
        const auto c = static_cast<unsigned char>(t[i]);
        if (c == ' ')
            out.Add('+');
        else if (IsAsciiAlnum(c))
            out.Add(char(c));
        else
        {
            const char escape[3] = {'%', kHexDigits[c >> 4], kHexDigits[c & 15]};
            out.Add(escape, 3);
        }
    }
    return out.AssignTo(text);
}

void StringEncoding::DecodeURL(String& text)
{
    const char* t = text.GetBuffer();
    const uint32 count = text.GetCharCount();
    if (!std::memchr(t, '+', count) && !std::memchr(t, '%', count))
        return;
    TextBuilder out(count);
    for (uint32 i = 0; i < count;)
    {
        if (t[i] == '+')
        {
            out.Add(' ');
            ++i;
            continue;
        }
        uint32 value;
        if (t[i] == '%' && i + 2 < count && ReadHexPair(t + i + 1, value))
        {
            // A zero byte would end the text early.
            if (value)
                out.Add(char(value));
            i += 3;
            continue;
        }
        out.Add(t[i++]);
    }
    out.AssignTo(text);
}

uint64 StringEncoding::EncodeUTF8(String& target, const String& source, const char* escapeFormat, uint64 maxLength)
{
    EscapeFormat format;
    if (!ParseEscapeFormat(escapeFormat, format))
    {
        Log::Warning(LogCategory::kNone, "invalid escape format (one integer or character conversion expected)");
        target = source;
        return target.GetCharCount();
    }
    const char* t = source.GetBuffer();
    const uint32 count = source.GetCharCount();
    TextBuilder out(count, maxLength);
    for (uint32 i = 0; i < count;)
    {
        uint32 code = 0;
        const char* next = MatchEscape(format, t + i, code);
        if (next && code <= kMaxCodePoint)
        {
            char bytes[kUTF8MaxBytes];
            if (code)
                out.Add(bytes, UTF8::Encode(code, bytes));
            i = uint32(next - t);
            continue;
        }
        out.Add(t[i++]);
    }
    return out.AssignTo(target);
}
}
