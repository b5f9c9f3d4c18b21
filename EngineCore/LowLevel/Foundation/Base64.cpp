/*
 * Turns bytes into Base64 text, either into the caller's characters or into a new String. Encode
 * sizes the text first, picks stack or heap storage for it, and lets EncodeTo do the conversion
 * before copying the result into the String. A failure at any step gives the empty string.
 */
#include "EngineCore/LowLevel/Foundation/Base64.h"

#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

namespace Quorin::EngineCore
{
namespace
{
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Texts up to this size are built on the stack.
constexpr uint32 kStackTextSize = 1024;
// A string's length counts its terminator in 32 bits; keep clear of the allocator's headers too.
constexpr uint64 kLongestText = 0xFFFFFFFFu - 64;
}

String Base64::Encode(uint32 count, const void* bytes)
{
    const uint64 length = GetEncodedLength(count);
    if (length == 0)
        return String();
    if (length > kLongestText)
    {
        Log::WarningF(LogCategory::kNone, "Base64 text of %u bytes is too long for a string", count);
        return String();
    }
    char small[kStackTextSize];
    Buffer large;
    char* text = small;
    // The terminator needs a slot too: 765 bytes make 1020 characters and stay on the stack, while
    // 766 make 1024 and go to the heap.
    if (length >= kStackTextSize)
    {
        if (!large.Reserve(uint32(length + 1)))
            return String();
        text = reinterpret_cast<char*>(large.GetData());
    }
    if (!EncodeTo(count, bytes, text, length + 1))
        return String();
    String result;
    result.AddData(uint32(length), text);
    return result;
}

bool Base64::EncodeTo(uint32 count, const void* bytes, char* text, uint64 capacity)
{
    // Equality is refused because of the terminator: 3 bytes make 4 characters and need a capacity
    // of 5.
    if (!text || capacity <= GetEncodedLength(count))
    {
        Log::WarningF(LogCategory::kNone, "Base64 text of %u bytes does not fit in %llu characters", count, static_cast<unsigned long long>(capacity));
        return false;
    }
    if (!bytes && count)
    {
        Log::WarningF(LogCategory::kNone, "Base64 of %u bytes at a null address", count);
        text[0] = 0;
        return false;
    }
    const uint8* in = static_cast<const uint8*>(bytes);
    // Three bytes become four 6-bit indices: "Man" gives 19, 22, 5, 46, which is "TWFu".
    for (; count >= 3; count -= 3, in += 3)
    {
        *text++ = kAlphabet[in[0] >> 2];
        *text++ = kAlphabet[((in[0] << 4) & 0x3F) | (in[1] >> 4)];
        *text++ = kAlphabet[((in[1] << 2) & 0x3F) | (in[2] >> 6)];
        *text++ = kAlphabet[in[2] & 0x3F];
    }
    if (count)
    {
        // With one byte left, in[1] is past the input and must not be read; "M" alone becomes
        // "TQ==".
        const uint8 second = count == 2 ? in[1] : 0;
        *text++ = kAlphabet[in[0] >> 2];
        *text++ = kAlphabet[((in[0] << 4) & 0x30) | (second >> 4)];
        *text++ = count == 2 ? kAlphabet[(second << 2) & 0x3C] : '=';
        *text++ = '=';
    }
    *text = 0;
    return true;
}
}
