#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class String;

// The text encodings of `String`: HTML character references and URL form encoding both ways, and
// escaped code points turned into UTF-8. Each builds its result aside and then replaces the text,
// so a failed allocation leaves the text as it was.
class StringEncoding
{
public:
    static void EncodeHTML(String& text);
    static void DecodeHTML(String& text);
    static void EncodeURL(String& text);
    static void DecodeURL(String& text);
    // `escapeFormat` is a scan format with exactly one integer conversion (d, i, u, x, X or o, with
    // an optional width and size letters) or one %c, among literal characters: wherever it matches
    // `source`, the code point it reads is written as UTF-8 into `target`; everything else is
    // copied. The format is interpreted here, never handed to the C library.
    static void EncodeUTF8(String& target, const String& source, const char* escapeFormat);
};
}
