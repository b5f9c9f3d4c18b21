/*
 * Keeps a text in an array inside the object, so assigning and appending take no memory from
 * elsewhere. Assignment resets the length and goes through the append path, which does the cutting
 * and writes the terminator. The stored length counts that terminator, and the searches are handed
 * the same counted length.
 */
#pragma once

#include "EngineCore/LowLevel/Foundation/TextSearch.h"

#include <cstring>

namespace Quorin::EngineCore
{
// A fixed-capacity inline text (N bytes with the terminator); longer texts are cut. Its searches
// behave as `String`'s.
template <uint32 N, uint8 Tag = 0>
class StaticString
{
public:
    StaticString() = default;
    StaticString(const char* text) { *this = text; }

    // A null or empty text leaves the length at 0; the old bytes stay in the array, but
    // `GetBuffer` then returns "" instead of them.
    StaticString& operator=(const char* text)
    {
        iLength = 0;
        return Append(text);
    }

    StaticString& Append(const char* text)
    {
        if (!text || !*text)
            return *this;
        const uint32 chars = GetCharCount();
        uint32 count = uint32(std::strlen(text));
        // `chars` is at most N - 1, so the subtraction cannot wrap. With N = 8 and 5 characters
        // held, an added "xyz" is cut to "xy" and the length becomes 8.
        if (count > N - 1 - chars)
            count = N - 1 - chars;
        std::memcpy(aBuffer + chars, text, count);
        aBuffer[chars + count] = 0;
        iLength = chars + count + 1;
        return *this;
    }

    [[nodiscard]] uint32 GetLength() const { return iLength; }
    [[nodiscard]] uint32 GetCharCount() const { return iLength ? iLength - 1 : 0; }
    [[nodiscard]] bool IsEmpty() const { return iLength <= 1; }
    [[nodiscard]] const char* GetBuffer() const { return iLength ? aBuffer : ""; }

    [[nodiscard]] uint32 FindFirst(const char* text, uint32 start = 0, uint32 end = kNotFound, bool caseSensitive = true, bool wholeWord = false) const
    {
        return TextSearch::FindFirst(aBuffer, iLength, text, start, end, caseSensitive, wholeWord);
    }
    [[nodiscard]] uint32 FindLast(const char* text, uint32 start = 0, uint32 end = kNotFound, bool caseSensitive = true, bool wholeWord = false) const
    {
        return TextSearch::FindLast(aBuffer, iLength, text, start, end, caseSensitive, wholeWord);
    }
    [[nodiscard]] uint32 FindFirstOf(const char* set, uint32 start = 0, uint32 end = kNotFound, bool caseSensitive = true) const
    {
        return TextSearch::FindFirstOf(aBuffer, iLength, set, start, end, caseSensitive);
    }
    [[nodiscard]] uint32 FindLastOf(const char* set, uint32 start = 0, uint32 end = kNotFound, bool caseSensitive = true) const
    {
        return TextSearch::FindLastOf(aBuffer, iLength, set, start, end, caseSensitive);
    }

private:
    uint32 iLength = 0;
    char aBuffer[N] = {};
};
}
