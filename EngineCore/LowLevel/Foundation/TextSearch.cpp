/*
 * Searches byte texts within a range of positions, ignoring case, when asked to, for ASCII letters
 * only. The two substring searches share `MatchesAt` and the two set searches share `InSet`; the
 * backward ones scan down from the end. `end` is the position after the range, except in
 * `FindLastOf`, which searches it too. An `end` past the text is brought back to it, but
 * `FindFirst` refuses one other than kNotFound.
 */
#include "EngineCore/LowLevel/Foundation/TextSearch.h"

#include <cstring>

namespace Quorin::EngineCore::TextSearch
{
namespace
{
char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool SameChar(char a, char b, bool caseSensitive) { return caseSensitive ? a == b : Upper(a) == Upper(b); }

// Underscores and non-ASCII bytes end a word, so "foo" is a whole word in "foo_bar".
bool IsWordChar(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool InSet(char c, const char* set, bool caseSensitive)
{
    for (; *set; ++set)
        if (SameChar(c, *set, caseSensitive))
            return true;
    return false;
}

// The caller makes sure that the match fits before `end`. The whole-word test looks back past the
// search start but not forward past `end`: "cat" in "cats" with `end` 3 matches, in "scat" from 1
// it does not.
bool MatchesAt(const char* text, uint32 position, const char* what, uint32 whatLength, uint32 end, bool caseSensitive, bool wholeWord)
{
    for (uint32 i = 0; i < whatLength; ++i)
        if (!SameChar(text[position + i], what[i], caseSensitive))
            return false;
    if (!wholeWord)
        return true;
    if (position > 0 && IsWordChar(text[position - 1]))
        return false;
    const uint32 after = position + whatLength;
    return !(after < end && IsWordChar(text[after]));
}

uint32 CharCount(uint32 length) { return length ? length - 1 : 0; }
}

uint32 FindFirst(const char* text, uint32 length, const char* what, uint32 start, uint32 end, bool caseSensitive, bool wholeWord)
{
    if (!what || !*what || length <= 1)
        return kNotFound;
    if (end == kNotFound)
        end = CharCount(length);
    const uint32 whatLength = uint32(std::strlen(what));
    // `end < start` is tested before the subtraction, which would wrap in unsigned arithmetic.
    if (start >= length || end >= length || end < start || end - start < whatLength)
        return kNotFound;
    // Texts and what is sought in them come from scripts: a plain search takes linear time.
    if (caseSensitive && !wholeWord)
    {
        const void* found = memmem(text + start, end - start, what, whatLength);
        return found ? uint32(static_cast<const char*>(found) - text) : kNotFound;
    }
    for (uint32 p = start; p + whatLength <= end; ++p)
        if (MatchesAt(text, p, what, whatLength, end, caseSensitive, wholeWord))
            return p;
    return kNotFound;
}

uint32 FindLast(const char* text, uint32 length, const char* what, uint32 start, uint32 end, bool caseSensitive, bool wholeWord)
{
    if (!what || !*what || length <= 1)
        return kNotFound;
    if (end >= length)
        end = CharCount(length);
    const uint32 whatLength = uint32(std::strlen(what));
    if (start >= length || end < start || end - start < whatLength)
        return kNotFound;
    // `p` starts one above the last position that fits and drops before each test, so `start`
    // itself is tried and the loop still ends when `start` is 0. With `end` 5 and two characters
    // sought, 3 comes first.
    for (uint32 p = end - whatLength + 1; p-- > start;)
        if (MatchesAt(text, p, what, whatLength, end, caseSensitive, wholeWord))
            return p;
    return kNotFound;
}

uint32 FindFirstOf(const char* text, uint32 length, const char* set, uint32 start, uint32 end, bool caseSensitive)
{
    if (!set || length <= 1)
        return kNotFound;
    if (end > CharCount(length))
        end = CharCount(length);
    for (uint32 p = start; p < end; ++p)
        if (InSet(text[p], set, caseSensitive))
            return p;
    return kNotFound;
}

uint32 FindLastOf(const char* text, uint32 length, const char* set, uint32 start, uint32 end, bool caseSensitive)
{
    if (!set || length <= 1)
        return kNotFound;
    // Here `end` is the last position searched: for "abc", length 4, it is at most 2.
    if (end >= CharCount(length))
        end = CharCount(length) - 1;
    if (start > end)
        return kNotFound;
    for (uint32 p = end + 1; p-- > start;)
        if (InSet(text[p], set, caseSensitive))
            return p;
    return kNotFound;
}

// The pattern must cover the text from `start` to its end; only '*' is special. "*b" on "abab"
// tries the b at 1, fails with text left over, then succeeds with the b at 3.
bool WildcardMatch(const char* text, uint32 length, const char* pattern, uint32 start, bool caseSensitive)
{
    if (!pattern || !*pattern || length <= 1 || start >= length)
        return false;
    const uint32 count = CharCount(length);
    uint32 at = start;
    for (;;)
    {
        if (*pattern == 0)
            return at == count;
        if (*pattern == '*')
        {
            while (*pattern == '*')
                ++pattern;
            if (*pattern == 0)
                return true;
            // Each star recurses once, so the depth is bounded by the pattern's stars.
            for (uint32 q = at; q < count; ++q)
                if (SameChar(text[q], *pattern, caseSensitive) && WildcardMatch(text, length, pattern, q, caseSensitive))
                    return true;
            return false;
        }
        if (at >= count || !SameChar(text[at], *pattern, caseSensitive))
            return false;
        ++pattern;
        ++at;
    }
}
}
