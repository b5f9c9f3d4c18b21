// Random texts through the conversions and encodings of String, checking their round trips and
// the integer reading against the C library.
//
// Input: an escape format, a zero byte, then the text (which ends at its first zero byte).
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Foundation/UTF8.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace Quorin;
using namespace Quorin::EngineCore;

namespace
{
[[noreturn]] void Fail(const char* what, const std::string& text)
{
    std::fprintf(stderr, "%s on '%s'\n", what, text.c_str());
    std::abort();
}

// Texts whose every sequence is the shortest form of a Unicode code point other than 0 survive
// HTML encoding and decoding, except U+00A0, which reads back as a space.
bool HTMLExpected(const std::string& text, std::string& expected)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.c_str());
    for (size_t i = 0; i < text.size();)
    {
        uint32 code;
        const uint32 length = UTF8::Decode(bytes + i, &code);
        char shortest[4];
        if (length == 0 || code == 0 || code > 0x10FFFF || UTF8::Encode(code, shortest) != length || std::memcmp(shortest, bytes + i, length) != 0)
            return false;
        if (code == 0xA0)
            expected += ' ';
        else
            expected.append(text, i, length);
        i += length;
    }
    return true;
}

void CheckNumbers(const std::string& text)
{
    const String s(text.c_str());
    uint32 value = 0;
    if (s.ToUInt(&value))
    {
        const bool hex = text.size() > 2 && text[0] == '0' && text[1] == 'x';
        errno = 0;
        const unsigned long long expected = std::strtoull(text.c_str(), nullptr, hex ? 16 : 10);
        const uint32 saturated = errno == ERANGE || expected > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32(expected);
        if (value != saturated)
            Fail("ToUInt differs from strtoull", text);
    }
    float strict = 0, lenient = 0;
    if (String::ParseFloat(s.GetBuffer(), s.GetCharCount(), true, &strict))
    {
        if (!String::ParseFloat(s.GetBuffer(), s.GetCharCount(), false, &lenient) || !(lenient == strict))
            Fail("a strict number reads differently when lenient", text);
        if (!s.ToFloat())
            Fail("a strict number has characters ToFloat refuses", text);
    }
    bool flag;
    // Reached for what they read: the answers do not matter here.
    (void)s.ToBoolean(&flag);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool muted = (Log::MuteWarnings(), true);
    (void)muted;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string format = input.substr(0, split);
    std::string text = split == std::string::npos ? input : input.substr(split + 1);
    text = text.substr(0, text.find('\0'));

    CheckNumbers(text);

    String url(text.c_str());
    url.EncodeURL();
    url.DecodeURL();
    if (std::string(url.GetBuffer()) != text)
        Fail("URL round trip", text);

    String decoded(text.c_str());
    decoded.DecodeURL();
    if (decoded.GetCharCount() > text.size())
        Fail("URL decoding grew the text", text);

    String html(text.c_str());
    html.EncodeHTML();
    for (const char* p = html.GetBuffer(); *p; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80)
            Fail("HTML encoding left a byte above ASCII", text);
    html.DecodeHTML();
    std::string expected;
    if (HTMLExpected(text, expected) && std::string(html.GetBuffer()) != expected)
        Fail("HTML round trip", text);

    String entities(text.c_str());
    entities.DecodeHTML();
    if (std::strlen(entities.GetBuffer()) != entities.GetCharCount())
        Fail("HTML decoding wrote a zero byte", text);

    String escaped("not empty");
    escaped.EncodeUTF8(String(text.c_str()), format.c_str());
    if (std::strlen(escaped.GetBuffer()) != escaped.GetCharCount())
        Fail("escape translation wrote a zero byte", text);
    return 0;
}
