#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class String;

// The text encodings of `String`: HTML character references and URL form encoding both ways, and
// escaped code points turned into UTF-8. Each builds its result aside and then replaces the text,
// so a failed allocation leaves the text as it was. The encoders, whose results grow, stop before
// they pass `maxLength` characters and leave the text as it was: they answer the result's length,
// the length that passed the most, or `kNoMemory` when the result's memory could not be had.
class StringEncoding
{
public:
    // The longest text a string holds, its terminator aside.
    static constexpr uint64 kMaxEncodedLength = 0xFFFFFFFEu;
    // An encoder's answer when its result could not be built: the text is as it was, not encoded.
    static constexpr uint64 kNoMemory = ~uint64(0);
    static uint64 EncodeHTML(String& text, uint64 maxLength = kMaxEncodedLength);
    static void DecodeHTML(String& text);
    static uint64 EncodeURL(String& text, uint64 maxLength = kMaxEncodedLength);
    static void DecodeURL(String& text);
    // `escapeFormat` is a scan format with exactly one integer conversion (d, i, u, x, X or o, with
    // an optional width and size letters) or one %c, among literal characters: wherever it matches
    // `source`, the code point it reads is written as UTF-8 into `target`; everything else is
    // copied. The format is interpreted here, never handed to the C library. A byte read by %c
    // becomes two when it is past ASCII: the result may be longer than `source`.
    static uint64 EncodeUTF8(String& target, const String& source, const char* escapeFormat, uint64 maxLength = kMaxEncodedLength);
};
}
