/*
 * Runs String::FindFirstMatching, a search with Lua-style patterns plus a look-behind written
 * %f(...), and checks where matches begin and end. Most tests fill a table of PatternCase rows and
 * hand it to ExpectCases, which also requires that a row logs no warning. Malformed and runaway
 * patterns have loops of their own, which expect one warning per search and no match. Warnings are
 * read through the static LogRecorder::Warnings(), so a recorder is made before the searches it
 * watches.
 */
#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Foundation/StringPattern.h"

#include "Tests/Support/LogRecorder.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;

// Marks a row that must find nothing. Match positions start at 0, so -1 cannot be mistaken for
// one.
constexpr int kMiss = -1;

// Positions count from the start of the subject, not from iFrom, and iEnd is exclusive: "%d+" on
// "abc123def" gives 3 and 6. In a row whose iStart is kMiss, iEnd is not looked at.
struct PatternCase
{
    // Not owned: a pattern built at run time must outlive its row.
    const char* pPattern;
    std::string sSubject;
    int iStart, iEnd;
    // The defaults search the whole subject. An iTo past the end acts as the end, as the row with
    // 100 on "abc" shows.
    uint32 iFrom = 0, iTo = kNotFound;
};

void ExpectCases(const PatternCase* cases, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        const PatternCase& c = cases[i];
        SCOPED_TRACE(testing::Message() << "pattern '" << c.pPattern << "' on '" << c.sSubject << "' from " << c.iFrom << " to " << int(c.iTo));
        // Made anew for each row and before the search, so that a warning is blamed on the row
        // that caused it.
        LogRecorder warnings;
        int start = kMiss, end = kMiss;
        const bool found = String(c.sSubject.c_str()).FindFirstMatching(c.pPattern, start, end, c.iFrom, c.iTo);
        EXPECT_EQ(found, c.iStart != kMiss);
        if (found)
        {
            EXPECT_EQ(start, c.iStart);
            EXPECT_EQ(end, c.iEnd);
        }
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(LogRecorder::Warnings().empty()) << LogRecorder::Warnings().front();
    }
}

TEST(StringPatternTest, SingleCharacterClasses)
{
    // An upper-case letter negates its class, so "%D+" takes "ab" out of "12ab34". A letter that
    // names no class stands for itself: "%g" passes over the f of "fgh" and matches at 1. "%z"
    // misses on "ab" because the terminator is not part of the text.
    const PatternCase cases[] = {
        {"%d+", "abc123def", 3, 6},
        {"%a+", "12abC3", 2, 5},
        {"%l+", "ABcdE", 2, 4},
        {"%u+", "abCDe", 2, 4},
        {"%w+", "--a1B--", 2, 5},
        {"%s+", "a \t\n\v\f\rb", 1, 7},
        {"%x+", "ghAf09z", 2, 6},
        {"%c", "ab\x01", 2, 3},
        {"%p+", "ab!?.c", 2, 5},
        {"%D+", "12ab34", 2, 4},
        {"%A", "ab1", 2, 3},
        {"%S+", "  xy ", 2, 4},
        {"%W", "ab_", 2, 3},
        {"%L", "abC", 2, 3},
        {"%U", "ABc", 2, 3},
        {"%X", "aF9g", 3, 4},
        {"%C", "\x01\x02x", 2, 3},
        {"%P", "!!a", 2, 3},
        {"%Z+", "ab", 0, 2},
        {"%z", "ab", kMiss, kMiss},
        // ASCII only: bytes from 0x80 up are in no letter, digit or punctuation class.
        {"%a", "\xC3\xA9x", 2, 3},
        {"%W+", "\xC3\xA9x", 0, 2},
        {"%p", "\x80!", 1, 2},
        {"a.c", "xabc", 1, 4},
        {"%.", "ab.c", 2, 3},
        {"%%", "a%b", 1, 2},
        {"%g", "fgh", 1, 2},
    };
    ExpectCases(cases, std::size(cases));
}

TEST(StringPatternTest, Sets)
{
    // A `]' right after the opening, or after `^', is a member and does not close the set. A `-'
    // is a member when it comes last or follows a class, so "[%a-z]+" takes "a-b". A reversed
    // range such as "[z-a]" holds nothing, and bounds compare as unsigned bytes, which lets
    // \x80-\xFF work.
    const PatternCase cases[] = {
        {"[aeiou]+", "xyzaeb", 3, 5},
        {"[^a-c]+", "abcxyza", 3, 6},
        {"[%d_]+", "ab_12c", 2, 5},
        {"[]]", "a]b", 1, 2},
        {"[^]]+", "]]ab]", 2, 4},
        {"[%]]", "a]", 1, 2},
        {"[a-]", "x-", 1, 2},
        {"[%a-z]+", "1a-b2", 1, 4},
        {"[z-a]", "mza", kMiss, kMiss},
        {"[%A]", "ab7", 2, 3},
        {"[\x80-\xFF]+", "ab\xC3\xA9", 2, 4},
    };
    ExpectCases(cases, std::size(cases));
}

TEST(StringPatternTest, Repetitions)
{
    // The leftmost start wins before length counts: "a*" on "bbb" is the empty match at 0. `-'
    // takes as little as the rest allows: "a-$" on "baa" fails at 0, then from 1 grows until `$'
    // holds at 3.
    const PatternCase cases[] = {
        {"a*", "bbb", 0, 0},      {"a*", "aab", 0, 2},       {"a+", "baaa", 1, 4},      {"a-b", "aaab", 0, 4},
        {"a-", "aaa", 0, 0},      {"ba?c", "bc", 0, 2},      {"ba?c", "bac", 0, 3},     {"x*$", "abxx", 2, 4},
        {"<.->", "<a><b>", 0, 3}, {"<.*>", "<a><b>", 0, 6},  {"a+b", "aaac", kMiss, kMiss}, {"[ab]*c", "abbac", 0, 5},
        {"%d?%d?x", "123x", 1, 4}, {"a-$", "baa", 1, 3},
    };
    ExpectCases(cases, std::size(cases));
}

TEST(StringPatternTest, AnchorsAndRanges)
{
    // Both anchors refer to the searched range: "^b" matches "ab" when the search starts at 1, and
    // "c$" matches at 2 when the range ends at 3. Away from their own end of the pattern they are
    // ordinary characters. A start equal to the length is accepted and can still give an empty
    // match.
    const PatternCase cases[] = {
        {"^abc", "xabc", kMiss, kMiss},
        {"^abc", "abcx", 0, 3},
        {"abc$", "xabc", 1, 4},
        {"^", "abc", 0, 0},
        {"$", "abc", 3, 3},
        {"a$b", "a$b", 0, 3},
        {"a^b", "a^b", 0, 3},
        {"^b", "ab", 1, 2, 1},
        {"^b", "abb", kMiss, kMiss, 0},
        {"c$", "abcabc", 2, 3, 0, 3},
        {"abc", "abcabc", 3, 6, 1},
        {"b", "abcabc", kMiss, kMiss, 2, 3},
        {"$", "abc", 3, 3, 3},
        {"x*", "abc", 3, 3, 3},
        {"bc", "abcd", kMiss, kMiss, 0, 2},
        {"c", "abc", 2, 3, 0, 100},
    };
    ExpectCases(cases, std::size(cases));
}

TEST(StringPatternTest, CapturesAndBackReferences)
{
    // Captures are numbered by their opening parenthesis: in "((a)(b))%2%3" number 2 is "a" and 3
    // is "b", so "abab" matches whole. "(%d+)-%1" rejects "12-13", and the search goes on to
    // "45-45" at 6.
    const PatternCase cases[] = {
        {"(a)%1", "baab", 1, 3},
        {"(a+)(b+)", "xaabbb", 1, 6},
        {"()a", "ba", 1, 2},
        {"((a)(b))%2%3", "abab", 0, 4},
        {"(%d+)-%1", "12-13 45-45", 6, 11},
        {"(a*(.)%w(%s*))", "aab c", 0, 4},
        {"(.)%1", "abcdde", 3, 5},
        // A position capture has no text to repeat.
        {"()a%1", "aa", kMiss, kMiss},
        // An unclosed capture is only a position in the match.
        {"(a", "xa", 1, 2},
    };
    ExpectCases(cases, std::size(cases));

    // The last capture that fits.
    const std::string deepest = std::string(32, '(') + "x" + std::string(32, ')');
    // The row keeps only a pointer into deepest, so deepest has to stay alive until ExpectCases
    // returns. Its 32 nested captures sit just below the 33 that the malformed patterns show being
    // refused.
    const PatternCase limit[] = {{deepest.c_str(), "axb", 1, 2}};
    ExpectCases(limit, std::size(limit));
}

TEST(StringPatternTest, BalancedRuns)
{
    // The run ends where the depth returns to zero: "%bab" on "aabbb" counts 1, 2, 1, 0 and stops
    // at 4. On "(()" the first parenthesis never closes, so the match starts at 1. With equal
    // delimiters the next one closes. A `*' after the item is a plain character, not a repetition.
    const PatternCase cases[] = {
        {"%b()", "f(a(b)c)d", 1, 8},
        {"%b()", "(()", 1, 3},
        {"%b\"\"", "a\"b\"c", 1, 4},
        {"%bab", "aabbb", 0, 4},
        {"%b()", "((", kMiss, kMiss},
        {"%b{}%s*x", "{a}  x", 0, 6},
        {"%b()*", "()*", 0, 3},
    };
    ExpectCases(cases, std::size(cases));
}

TEST(StringPatternTest, Frontiers)
{
    // A frontier takes no characters: it holds where the previous byte is outside the set and the
    // next one inside. Before the text and at the end of the range a zero byte is read, so
    // "%f[%W]" on "ab" holds only at 2, since zero is not alphanumeric.
    const PatternCase cases[] = {
        {"%f[%a]%a+", "12 ab", 3, 5},
        {"%f[%w]%w+", "  hello", 2, 7},
        {"%f[%W]", "ab", 2, 2},
        {"%f[%a]", "ab", 0, 0},
        {"%f[%a]", "ab", kMiss, kMiss, 1},
        // Characters before the range still count as the previous one.
        {"%f[%a]b", "ab", kMiss, kMiss, 1},
        // The range's end reads as the zero byte.
        {"%f[%z]", "ab", 1, 1, 0, 1},
        {"%f[%d]%d+%f[%D]", "a12b345", 1, 3},
    };
    ExpectCases(cases, std::size(cases));
}

TEST(StringPatternTest, LookBehind)
{
    // The sub-pattern must end at the current position and adds nothing to the match: "%f(ab)c" on
    // "xabc" reports 3 to 4, the "c" alone. It may read text before iFrom, so "%f(a)b" on "ab"
    // from 1 still matches.
    const PatternCase cases[] = {
        {"%f(ab)c", "xabc", 3, 4},
        {"%f(ab)c", "xbc", kMiss, kMiss},
        {"%f()x", "ax", 1, 2},
        {"%f(a+)b", "caaab", 4, 5},
        {"%f(%d%d)%a", "1x23y", 4, 5},
        // '^' is an ordinary character in the sub-pattern.
        {"%f(^a)b", "^ab", 2, 3},
        {"%f(^a)b", "ab", kMiss, kMiss},
        // '$' at its end means the end of the range.
        {"%f(a$)", "aab", 2, 2, 0, 2},
        {"%f(a$)", "aab", kMiss, kMiss},
        {"%f((a)(b))c", "abc", 2, 3},
        {"%f(%))x", "a)x", 2, 3},
        {"%f(%f(a)b)c", "abc", 2, 3},
        {"%f(%f(x)b)c", "abc", kMiss, kMiss},
        {"%f((a)%1)b", "aab", 2, 3},
        // Some match of the sub-pattern must end exactly here, not merely start before it.
        {"%f(a.*)b", "ab", 1, 2},
        {"%f(a)b", "xb", kMiss, kMiss},
        {"%f(a%w*)c", "xab1c", 4, 5},
        {"%f(a)b", "ab", 1, 2, 1},
        {"x%f(x)y", "xxy", 1, 3},
        {"%f(%b())!", "(a(b))!", 6, 7},
    };
    ExpectCases(cases, std::size(cases));
}

TEST(StringPatternTest, RefusedArgumentsFailQuietly)
{
    LogRecorder warnings;
    const String text("abc"), empty;
    // No position in a three-character text is 7, so the checks at the end show that refused calls
    // leave both outputs untouched.
    int start = 7, end = 7;
    EXPECT_FALSE(text.FindFirstMatching(nullptr, start, end));
    EXPECT_FALSE(text.FindFirstMatching("", start, end));
    // An empty text is refused outright, even for a pattern that could match nothing at all.
    EXPECT_FALSE(empty.FindFirstMatching("a*", start, end));
    EXPECT_FALSE(String("").FindFirstMatching("^", start, end));
    EXPECT_FALSE(text.FindFirstMatching("a", start, end, 4));
    EXPECT_FALSE(text.FindFirstMatching("a", start, end, 2, 1));
    EXPECT_EQ(start, 7);
    EXPECT_EQ(end, 7);
    EXPECT_TRUE(LogRecorder::Warnings().empty());
}

TEST(StringPatternTest, MalformedPatternsWarnWhateverTheText)
{
    // The pattern is a std::string because some rows are built at run time; the warning is
    // compared as a whole.
    struct Malformed
    {
        std::string sPattern;
        const char* pWarning;
    };
    // A `%' before the closing bracket or parenthesis escapes it, so "[a%]" and "%f(a%)" are still
    // open. A capture can be repeated only once it is closed, which is why "(a%1)" is refused. A
    // stray `)' is reported as a capture index too.
    const Malformed cases[] = {
        {"a[bc", "malformed pattern (missing `]')"},
        {"[", "malformed pattern (missing `]')"},
        {"[a%]", "malformed pattern (missing `]')"},
        {"[^", "malformed pattern (missing `]')"},
        {"[]", "malformed pattern (missing `]')"},
        {"%f[a", "malformed pattern (missing `]')"},
        {"%f(ab", "malformed pattern (missing `)')"},
        {"%f(a%)", "malformed pattern (missing `)')"},
        {"%f(()", "malformed pattern (missing `)')"},
        {"%fx", "missing `[' or `(' after `%f' in pattern"},
        {"a%f", "missing `[' or `(' after `%f' in pattern"},
        {"%b", "unbalanced pattern"},
        {"%ba", "unbalanced pattern"},
        {"x%b(", "unbalanced pattern"},
        {"%1", "invalid capture index"},
        {"(a)%2", "invalid capture index"},
        {"(a%1)", "invalid capture index"},
        {"(a)%0", "invalid capture index"},
        {"a)", "invalid capture index"},
        {"(a))", "invalid capture index"},
        {"%f(a))", "invalid capture index"},
        // A look-behind's captures are its own, in both directions.
        {"(a)%f(%1)", "invalid capture index"},
        {"%f((a))%1", "invalid capture index"},
        {"abc%", "malformed pattern (ends with `%')"},
        {"[a]%", "malformed pattern (ends with `%')"},
        {"^%", "malformed pattern (ends with `%')"},
        {"%f(a%", "malformed pattern (missing `)')"},
        {std::string(33, '(') + std::string(33, ')'), "too many captures"},
        {[] {
             // Closed captures count towards the limit as well: 33 empty ones in a row are refused
             // just like 33 nested ones.
             std::string p;
             for (int i = 0; i < 33; ++i)
                 p += "()";
             return p;
         }(),
         "too many captures"},
    };
    for (const Malformed& c : cases)
    {
        SCOPED_TRACE(c.sPattern);
        // Texts on which the faulty item is reached, and one on which it never is.
        for (const char* subject : {"xabc(a)aa", "zzz"})
        {
            LogRecorder warnings;
            int start = kMiss, end = kMiss;
            EXPECT_FALSE(String(subject).FindFirstMatching(c.sPattern.c_str(), start, end));
            // An ASSERT, because the next line reads element 0. The subject "zzz" must warn too,
            // so a fault has to be found even where matching would stop before reaching it.
            ASSERT_EQ(LogRecorder::Warnings().size(), 1u);
            EXPECT_EQ(LogRecorder::Warnings()[0], c.pWarning);
        }
    }
}

TEST(StringPatternTest, WarningsUseCategoryZero)
{
    // Static, so that the lambda can set it without a capture. The starting 99 makes the test fail
    // if the callback is never called.
    static uint32 category = 99;
    Log::SetWarningCallback([](uint32 c, const char*) { category = c; });
    int start, end;
    EXPECT_FALSE(String("abc").FindFirstMatching("a[", start, end));
    // Removes the callback, so that later tests do not run this lambda.
    Log::SetWarningCallback(nullptr);
    EXPECT_EQ(category, 0u);
}

TEST(StringPatternTest, HostilePatternsAreAbandonedWithAWarning)
{
    // Two ways to go deep: 300 optional items in a row, each with an `a' to take, and 250
    // look-behinds wrapped around one another from the inside out.
    std::string deepOptional, nestedLookBehind;
    for (int i = 0; i < 300; ++i)
        deepOptional += "a?";
    for (int i = 0; i < 250; ++i)
        nestedLookBehind = "%f(" + nestedLookBehind + ")";
    struct Hostile
    {
        std::string sPattern, sSubject;
        const char* pWarning;
    };
    // The last three have no possible match, and the ways to share the text among their
    // repetitions multiply. Plain backtracking would try them at enormous cost, so the search must
    // stop itself on a step count.
    const Hostile cases[] = {
        {deepOptional, std::string(300, 'a'), "pattern too complex (recursion too deep)"},
        {nestedLookBehind, "abc", "pattern too complex (recursion too deep)"},
        {"a*a*a*a*a*a*a*a*a*a*a*a*b", std::string(60, 'a'), "pattern too complex (too many steps)"},
        {"(.-)(.-)(.-)(.-)(.-)(.-)%1%2%3%4%5%6x", std::string(200, 'a'), "pattern too complex (too many steps)"},
        {"%f(.*.*.*.*b).", std::string(400, 'a'), "pattern too complex (too many steps)"},
    };
    for (const Hostile& c : cases)
    {
        SCOPED_TRACE(c.sPattern.substr(0, 40));
        LogRecorder warnings;
        int start = kMiss, end = kMiss;
        EXPECT_FALSE(String(c.sSubject.c_str()).FindFirstMatching(c.sPattern.c_str(), start, end));
        ASSERT_EQ(LogRecorder::Warnings().size(), 1u);
        EXPECT_EQ(LogRecorder::Warnings()[0], c.pWarning);
    }
    // Nothing of an abandoned search lingers.
    LogRecorder warnings;
    int start = kMiss, end = kMiss;
    EXPECT_TRUE(String("xxaab").FindFirstMatching("a*b", start, end));
    EXPECT_EQ(start, 2);
    EXPECT_TRUE(LogRecorder::Warnings().empty());
}

TEST(StringPatternTest, LongTextsStayWithinTheAllowance)
{
    // The x stands at 1048576 and the digits right after it, so the first three rows fail at over
    // a million starts before they match. "a-x" instead stretches one repetition across the whole
    // run, which must not use up the recursion depth.
    const std::string text = std::string(1 << 20, 'a') + "x12y";
    const PatternCase cases[] = {
        {"%d+", text, (1 << 20) + 1, (1 << 20) + 3},
        {"%f(x)%d", text, (1 << 20) + 1, (1 << 20) + 2},
        {"%f[%d]%d*y$", text, (1 << 20) + 1, (1 << 20) + 4},
        {"a-x", text, 0, (1 << 20) + 1},
    };
    ExpectCases(cases, std::size(cases));
}
}
}
