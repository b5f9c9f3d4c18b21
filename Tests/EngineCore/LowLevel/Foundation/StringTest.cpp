/*
 * Pins down what String promises: its lengths, when its buffer is kept or replaced, which
 * oversized results it refuses, and how it edits, searches, compares and splits text. GetLength
 * counts the terminator and GetCharCount does not, yet an empty string has length 0. Buffer tests
 * compare GetBuffer() pointers before and after a change to see whether the text moved. The
 * remaining tests are mostly tables of named cases, and refusals are observed through LogRecorder.
 */
#include "EngineCore/LowLevel/Foundation/String.h"
#include "Tests/Support/LogRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <functional>
#include <string>

namespace Quorin::EngineCore
{
namespace
{
// Serves both as the result of a failed search and as the end argument that means no limit.
constexpr uint32 kNone = kNotFound;

TEST(StringTest, ConstructionAndEmptiness)
{
    // Three ways to be empty that must look the same: length 0 and a buffer that reads as "", not
    // a null pointer.
    const String fromNull(nullptr), fromEmpty(""), byDefault;
    for (const String* s : {&fromNull, &fromEmpty, &byDefault})
    {
        EXPECT_EQ(s->GetLength(), 0u);
        EXPECT_TRUE(s->IsEmpty());
        EXPECT_STREQ(s->GetBuffer(), "");
    }
    String text("abc");
    // Three characters and the terminator. Emptying then gives 0, not 1, and doing it twice must
    // do no harm.
    EXPECT_EQ(text.GetLength(), 4u);
    text.Empty();
    text.Empty();
    EXPECT_EQ(text.GetLength(), 0u);
}

TEST(StringTest, NumberConstructors)
{
    struct Case
    {
        uint32 iValue, iBase;
        const char* pExpected;
    };
    // The largest value in base 2 is the longest result here: 32 digits, so a length of 33.
    const Case cases[] = {
        {255, 16, "ff"}, {0, 10, "0"}, {4294967295u, 10, "4294967295"}, {4294967295u, 2, "11111111111111111111111111111111"}, {10, 8, "12"},
    };
    for (const Case& c : cases)
    {
        const String s(c.iValue, c.iBase);
        EXPECT_STREQ(s.GetBuffer(), c.pExpected);
        EXPECT_EQ(s.GetLength(), std::strlen(c.pExpected) + 1);
    }
    EXPECT_STREQ(String(1.5f).GetBuffer(), "1.500000");
}

TEST(StringTest, AssignmentReusesABufferOfTheSameLength)
{
    String s("xyz");
    // Kept only to compare addresses. Assigning another three-character text must write into this
    // same buffer.
    const char* before = s.GetBuffer();
    s = "abc";
    EXPECT_EQ(s.GetBuffer(), before);
    EXPECT_STREQ(s.GetBuffer(), "abc");
    s = "abcd";
    EXPECT_STREQ(s.GetBuffer(), "abcd");

    String copy;
    copy = s;
    // Assignment copies the text, so the two strings do not share a buffer.
    EXPECT_NE(copy.GetBuffer(), s.GetBuffer());
    EXPECT_TRUE(copy == s);
    // Assigned to itself through a reference, as it happens in real code.
    const String& same = copy;
    copy = same;
    EXPECT_STREQ(copy.GetBuffer(), "abcd");
    s = "";
    EXPECT_EQ(s.GetLength(), 0u);
}

// A buffer holds its size class (16, 32, ... 256 bytes): growth within it keeps the buffer.
TEST(StringTest, AppendsGrowInPlaceWithinTheSizeClass)
{
    // Ten characters and the terminator take 11 bytes of a 16-byte block. Adding "abcde" makes
    // exactly 16, the most that fits without moving.
    String s("Resources/");
    const char* small = s.GetBuffer();
    s += "abcde";
    EXPECT_EQ(s.GetBuffer(), small);
    EXPECT_STREQ(s.GetBuffer(), "Resources/abcde");
    EXPECT_EQ(s.GetLength(), 16u);
    // The text now needs 23 bytes, so it moves to a 32-byte block. "crate.mdo" then brings it to
    // exactly 32, and it stays there.
    s += "Models/";
    const char* grown = s.GetBuffer();
    EXPECT_NE(grown, small);
    s += "crate.mdo";
    EXPECT_EQ(s.GetBuffer(), grown);
    EXPECT_EQ(s.GetLength(), 32u);
    // The source is the very buffer being outgrown, so its text must still be readable while the
    // new block is filled. The result is 62 characters and the terminator.
    s += s;
    grown = s.GetBuffer();
    EXPECT_STREQ(s.GetBuffer(), "Resources/abcdeModels/crate.mdoResources/abcdeModels/crate.mdo");
    EXPECT_EQ(s.GetLength(), 63u);
    // Removing from the front shifts the rest down within the same buffer; the string does not
    // move to a smaller block.
    s.RemoveData(0, 10);
    EXPECT_EQ(s.GetBuffer(), grown);
    EXPECT_STREQ(s.GetBuffer(), "abcdeModels/crate.mdoResources/abcdeModels/crate.mdo");
    // The argument is a set of characters, not a suffix: o, d, m and the dot go one at a time, and
    // the e of "crate" stops the trimming.
    s.TrimRight("odm.");
    EXPECT_STREQ(s.GetBuffer(), "abcdeModels/crate.mdoResources/abcdeModels/crate");
    // 400 characters go past the largest size class of 256 bytes. The search for a non-digit would
    // show a stray byte left by one of the moves.
    String longer;
    for (int i = 0; i < 40; ++i)
        longer += "0123456789";
    EXPECT_EQ(longer.GetCharCount(), 400u);
    EXPECT_EQ(std::string(longer.GetBuffer()).find_first_not_of("0123456789"), std::string::npos);
}

// Appending a character at a time to a long text copies it a logarithmic number of times, not once
// per character.
TEST(StringTest, LongTextsGrowGeometrically)
{
    String s;
    // Counts changes of address. The first append counts as one, since the string is compared with
    // a null pointer.
    uint32 moves = 0;
    const char* buffer = nullptr;
    for (int i = 0; i < 100000; ++i)
    {
        s += char('a' + i % 26);
        moves += s.GetBuffer() != buffer ? 1 : 0;
        buffer = s.GetBuffer();
    }
    EXPECT_EQ(s.GetCharCount(), 100000u);
    // The letters cycle, so a character copied to the wrong place would show. 99999 % 26 is 3,
    // which makes this one `d'.
    EXPECT_EQ(s[99999], char('a' + 99999 % 26));
    // Doubling from 16 bytes passes 100,001 after 13 steps. The bound leaves room for a smaller
    // growth factor but not for growth by a fixed amount.
    EXPECT_LT(moves, 40u);
}

// The result's length is summed in 64 bits: 65,537 matches each growing by 65,535 characters pass
// the largest block (the 32-bit sum wrapped to 65,538 bytes), and a result past the caller's limit
// is refused, both leaving the text as it was.
TEST(StringTest, ReplacementsPastTheLimitAreRefused)
{
    Testing::LogRecorder log;
    const std::string text(65537, 'a');
    String s(text.c_str());
    // 65,537 matches of 65,536 characters each, plus the terminator, make the 4295032833 bytes
    // named in the warning.
    EXPECT_FALSE(s.Replace(String("a"), String(std::string(65536, 'B').c_str())));
    EXPECT_EQ(s.GetCharCount(), 65537u);
    EXPECT_EQ(std::string(s.GetBuffer()), text);
    ASSERT_EQ(Testing::LogRecorder::Warnings().size(), 1u);
    EXPECT_EQ(Testing::LogRecorder::Warnings()[0], "Replacement refused: its result would take 4295032833 bytes");

    // The limit counts bytes with the terminator and is inclusive: 10 lets the result through, 9
    // refuses it and leaves the text alone.
    struct Case
    {
        uint64 iLimit;
        bool bDone;
        const char* pResult;
    };
    // "a-b-c" with each "-" made "+++": 10 bytes with the terminator.
    for (const Case& c : {Case{10, true, "a+++b+++c"}, Case{9, false, "a-b-c"}})
    {
        String edited("a-b-c");
        EXPECT_EQ(edited.Replace(String("-"), String("+++"), c.iLimit), c.bDone) << c.iLimit;
        EXPECT_STREQ(edited.GetBuffer(), c.pResult) << c.iLimit;
    }
}

// A C text past what a string holds, with its length taken whole: made, assigned or appended, it is
// refused and the string stays as it was, never cut to the low 32 bits of its length. The text is a
// few small blocks mapped again and again, so that it takes little memory.
TEST(StringTest, CTextsPastWhatAStringHoldsAreRefusedWhole)
{
    constexpr size_t kChunk = size_t(16) << 20;
    // 257 pieces of 16 MiB are 4 GiB and 16 MiB. The low 32 bits of the text's length are
    // 16,777,215, a believable size, so a length cut short would pass for a real one.
    constexpr size_t kChunks = 257;
    // Makes a 16 MiB memory file full of `a'. The last piece leaves its final byte as the zero
    // that ftruncate supplied, which ends the whole text. The checks are EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    const auto filled = [&](bool last) {
        const int fd = memfd_create(last ? "last" : "chunk", 0);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(ftruncate(fd, kChunk), 0);
        char* bytes = static_cast<char*>(mmap(nullptr, kChunk, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
        std::memset(bytes, 'a', kChunk - (last ? 1 : 0));
        // The contents outlive this mapping, because the returned descriptor keeps the file open.
        munmap(bytes, kChunk);
        return fd;
    };
    const int chunk = filled(false), last = filled(true);
    // Reserves one unbroken address range first. MAP_FIXED replaces whatever lies at its address,
    // so the pieces below may only land inside a range this test already owns.
    char* text = static_cast<char*>(mmap(nullptr, kChunk * kChunks, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
    ASSERT_NE(text, MAP_FAILED);
    // The first 256 pieces all map the same file, so over 4 GiB of text is backed by just two
    // files of 16 MiB.
    for (size_t i = 0; i < kChunks; ++i)
        ASSERT_NE(mmap(text + i * kChunk, kChunk, PROT_READ, MAP_SHARED | MAP_FIXED, i + 1 < kChunks ? chunk : last, 0), MAP_FAILED);
    ASSERT_EQ(std::strlen(text), kChunk * kChunks - 1);

    // One change for each way in: construction, assignment and appending.
    const std::function<void(String&)> changes[] = {
        [&](String& s) { s = String(text); },
        [&](String& s) { s = text; },
        [&](String& s) { s += text; },
    };
    for (size_t i = 0; i < std::size(changes); ++i)
    {
        Testing::LogRecorder log;
        String s("abc");
        changes[i](s);
        // In the first change the refused text leaves the temporary empty, and assigning that
        // temporary empties s. The other two are refused by s itself, which keeps "abc".
        EXPECT_STREQ(s.GetBuffer(), i ? "abc" : "") << i;
        // Matched by its beginning only, and required once, so each refusal must warn exactly one
        // time.
        EXPECT_EQ(log.CountBeginningWith("String of "), 1u) << i;
    }
    munmap(text, kChunk * kChunks);
    close(chunk);
    close(last);
}

// A string that refers to its owner's text reads it as it is and copies it before any change.
TEST(StringTest, ReferredTextIsCopiedOnChange)
{
    // An array rather than a literal, so that a write through the string would be legal and would
    // show up in the text.
    char text[] = "named";
    String s;
    // The length passed includes the terminator: five letters and the zero.
    s.Refer(text, 6);
    EXPECT_EQ(s.GetBuffer(), text);
    EXPECT_EQ(s.GetLength(), 6u);
    EXPECT_TRUE(s == "named");

    // A copy takes its own text at once, so it does not depend on the owner's array.
    String copy(s);
    EXPECT_NE(copy.GetBuffer(), text);
    EXPECT_TRUE(copy == s);

    struct Change
    {
        const char* pName;
        std::function<void(String&)> fChange;
        const char* pResult;
    };
    // "other" is as long as "named", the case in which a string reuses its buffer. Here that would
    // overwrite the owner's text, so a referred buffer must be exempt from reuse.
    const Change changes[] = {
        {"append", [](String& t) { t += "!"; }, "named!"},
        {"replace", [](String& t) { t.Replace('n', 'N'); }, "Named"},
        {"remove", [](String& t) { t.RemoveData(0, 1); }, "amed"},
        {"assign same length", [](String& t) { t = "other"; }, "other"},
        {"assign copy", [](String& t) { t = String("abcde"); }, "abcde"},
        {"empty", [](String& t) { t.Empty(); }, ""},
    };
    for (const Change& change : changes)
    {
        String target;
        target.Refer(text, 6);
        change.fChange(target);
        EXPECT_STREQ(target.GetBuffer(), change.pResult) << change.pName;
        // The owner's array must read the same after each change. It is also shared by the rows,
        // so one write through would spoil the later ones.
        EXPECT_STREQ(text, "named") << change.pName;
    }
    // A length of 1 leaves room for the terminator only, so the string is empty and reports 0,
    // even though the array begins with `n'.
    s.Refer(text, 1);
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.GetLength(), 0u);
}

TEST(StringTest, Format)
{
    String s;
    EXPECT_STREQ(s.Format("%s-%d-%.2f", "a", 42, 1.5).GetBuffer(), "a-42-1.50");
    const std::string big(5000, 'q');
    s.Format("%s", big.c_str());
    // Formatted output is cut rather than refused: of 5000 characters 2047 remain, which is 2048
    // bytes with the terminator.
    EXPECT_EQ(s.GetCharCount(), 2047u);
}

TEST(StringTest, Editing)
{
    struct Case
    {
        const char* pName;
        const char* pStart;
        // A plain function pointer, which lambdas without captures convert to. The rows that
        // replace text return s themselves, because that overload reports success instead of
        // returning the string.
        String& (*edit)(String&);
        const char* pExpected;
    };
    // Positions and counts past the end are tolerated: inserting at 99 appends, and removing 99
    // characters from 1 leaves just the first. Removing from a start outside the text changes
    // nothing. AddData takes at most the given number of bytes and stops at a zero, so "\0x" adds
    // nothing.
    const Case cases[] = {
        {"append string", "ab", [](String& s) -> String& { return s += String("cd"); }, "abcd"},
        {"append to empty", "", [](String& s) -> String& { return s += "cd"; }, "cd"},
        {"append empty", "ab", [](String& s) -> String& { return s += String(""); }, "ab"},
        {"append char", "ab", [](String& s) -> String& { return s += 'c'; }, "abc"},
        {"append char to empty", "", [](String& s) -> String& { return s += 'c'; }, "c"},
        {"append null", "ab", [](String& s) -> String& { return s.Append(nullptr); }, "ab"},
        {"add data", "ab", [](String& s) -> String& { return s.AddData(2, "cdef"); }, "abcd"},
        {"add data starting with zero", "ab", [](String& s) -> String& { return s.AddData(2, "\0x"); }, "ab"},
        {"insert middle", "abef", [](String& s) -> String& { return s.InsertData(String("cd"), 2); }, "abcdef"},
        {"insert front", "cd", [](String& s) -> String& { return s.InsertData(String("ab"), 0); }, "abcd"},
        {"insert into empty", "", [](String& s) -> String& { return s.InsertData(String("ab"), 5); }, "ab"},
        {"insert beyond the end", "ab", [](String& s) -> String& { return s.InsertData(String("cd"), 99); }, "abcd"},
        {"remove middle", "abcdef", [](String& s) -> String& { return s.RemoveData(1, 3); }, "aef"},
        {"remove beyond the end", "abc", [](String& s) -> String& { return s.RemoveData(1, 99); }, "a"},
        {"remove outside", "abc", [](String& s) -> String& { return s.RemoveData(7, 1); }, "abc"},
        {"replace char", "a.b.c", [](String& s) -> String& { return s.Replace('.', '/'); }, "a/b/c"},
        {"replace text", "abcab", [](String& s) -> String& { s.Replace(String("ab"), String("x")); return s; }, "xcx"},
        {"replace inside partial match", "aaab", [](String& s) -> String& { s.Replace(String("aab"), String("x")); return s; }, "aaab"},
        {"replace growing", "a-b", [](String& s) -> String& { s.Replace(String("-"), String("--")); return s; }, "a--b"},
        {"replace by nothing", "abab", [](String& s) -> String& { s.Replace(String("ab"), String("")); return s; }, ""},
        {"replace same", "abab", [](String& s) -> String& { s.Replace(String("ab"), String("ab")); return s; }, "abab"},
        {"trim left", "  \tab ", [](String& s) -> String& { return s.TrimLeft(" \t"); }, "ab "},
        {"trim right", " ab \t ", [](String& s) -> String& { return s.TrimRight(" \t"); }, " ab"},
        {"trim all", "   ", [](String& s) -> String& { return s.TrimRight(" "); }, ""},
        {"trim null set", " a ", [](String& s) -> String& { return s.TrimLeft(nullptr); }, " a "},
    };
    for (const Case& c : cases)
    {
        String s(c.pStart);
        c.edit(s);
        EXPECT_STREQ(s.GetBuffer(), c.pExpected) << c.pName;
        // Checked apart from the text, since an edit could leave the right characters with a stale
        // stored length.
        EXPECT_EQ(s.GetCharCount(), std::strlen(c.pExpected)) << c.pName;
    }
}

TEST(StringTest, Searching)
{
    struct Case
    {
        const char* pName;
        uint32 iResult;
        uint32 iExpected;
    };
    const String abcb("abcb"), abc("abc"), concat("concat cat"), mixed("Hello World");
    // For FindFirst and FindLast the end is exclusive and the entire needle must fit before it:
    // "cb" lies at 2 to 4 in "abcb", so an end of 3 misses it and 4 finds it. FindFirstOf excludes
    // its end as well, while FindLastOf includes it. The last two flags are case sensitivity and
    // whole words, which skip the "cat" inside "concat" and find the one at 7.
    const Case cases[] = {
        {"first", abcb.FindFirst("b"), 1},
        {"last", abcb.FindLast("b"), 3},
        {"first from start", abcb.FindFirst("b", 2), 3},
        {"first within end", abcb.FindFirst("cb", 0, 3), kNone},
        {"first whole range", abcb.FindFirst("cb", 0, 4), 2},
        {"first missing", abcb.FindFirst("z"), kNone},
        {"first empty needle", abcb.FindFirst(""), kNone},
        {"first null needle", abcb.FindFirst(nullptr), kNone},
        {"first start past end", abcb.FindFirst("b", 9), kNone},
        {"first in empty", String().FindFirst("a"), kNone},
        {"first end before start", abcb.FindFirst("b", 3, 2), kNone},
        {"first no case", mixed.FindFirst("WORLD", 0, kNone, false), 6},
        {"first case", mixed.FindFirst("WORLD"), kNone},
        {"whole word", concat.FindFirst("cat", 0, kNone, true, true), 7},
        {"whole word last", concat.FindLast("cat", 0, kNone, true, true), 7},
        {"last not whole", concat.FindLast("cat"), 7},
        {"last limited", concat.FindLast("cat", 0, 6), 3},
        {"first of, end exclusive", abc.FindFirstOf("c", 0, 2), kNone},
        {"last of, end inclusive", abc.FindLastOf("c", 0, 2), 2},
        {"first of set", abc.FindFirstOf("cb"), 1},
        {"last of set", abcb.FindLastOf("ac"), 2},
        {"first of no case", abc.FindFirstOf("B", 0, kNone, false), 1},
        {"last of from start", abc.FindLastOf("a", 1), kNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.iResult, c.iExpected) << c.pName;
}

TEST(StringTest, PrefixSuffixAndCompare)
{
    const String ab("ab"), abc("abc"), empty;
    EXPECT_TRUE(abc.BeginsWith(ab));
    EXPECT_TRUE(abc.BeginsWith(empty));
    EXPECT_TRUE(abc.BeginsWith(abc));
    EXPECT_FALSE(ab.BeginsWith(abc));
    EXPECT_TRUE(abc.EndsWith(String("bc")));
    EXPECT_FALSE(abc.EndsWith(String("ab")));
    EXPECT_FALSE(ab.EndsWith(abc));

    // Only the sign of the result is compared, so Compare is free to return other magnitudes.
    struct Case
    {
        const char *pA, *pB;
        bool bCaseSensitive;
        int iSign;
    };
    // A text that is a prefix of the other sorts first, and the empty text comes before "a".
    // Without case, "ABC" and "abc" are equal; with case, lower case sorts after upper.
    const Case cases[] = {
        {"abc", "ABD", false, -1}, {"ab", "abc", false, -1}, {"ABC", "abc", false, 0}, {"abc", "abd", true, -1},
        {"b", "a", true, 1},       {"", "a", true, -1},      {"\xc3", "a", false, -1}, {"abc", "ABC", true, 1},
    };
    for (const Case& c : cases)
    {
        const int result = String(c.pA).Compare(String(c.pB), c.bCaseSensitive);
        EXPECT_EQ((result > 0) - (result < 0), c.iSign) << c.pA << " vs " << c.pB;
    }
}

TEST(StringTest, WildcardMatch)
{
    struct Case
    {
        const char *pText, *pPattern;
        uint32 iStart;
        bool bCaseSensitive, bExpected;
    };
    // The pattern must cover everything from iStart to the end, so "*.xml" rejects "a.xmlx". For
    // "a*bc" on "abcbc" the star has to give up the first "bc" and stretch to the second. An empty
    // text matches nothing, not even "*", although "*" does match at the end of a text that is not
    // empty.
    const Case cases[] = {
        {"a.xml", "*.xml", 0, true, true},   {"a.xmlx", "*.xml", 0, true, false}, {"a", "a*", 0, true, true},
        {"abc", "a*c", 0, true, true},       {"abc", "a*b", 0, true, false},      {"abcbc", "a*bc", 0, true, true},
        {"ABC", "a*c", 0, false, true},      {"ABC", "a*c", 0, true, false},      {"abc", "", 0, true, false},
        {"", "*", 0, true, false},           {"abc", "**", 0, true, true},        {"abc", "bc", 1, true, true},
        {"abc", "*", 3, true, true},         {"abc", "c", 3, true, false},        {"abc", "abc", 0, true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(String(c.pText).WildcardMatch(c.pPattern, c.iStart, c.bCaseSensitive), c.bExpected) << c.pText << " ~ " << c.pPattern;
}

TEST(StringTest, Paths)
{
    // Filled beforehand to show that a path without a separator returns false and leaves the
    // folder as it was.
    String folder("keep"), name("keep");
    EXPECT_FALSE(String("file").SplitPath(folder, name, false));
    EXPECT_STREQ(folder.GetBuffer(), "keep");

    EXPECT_TRUE(String("a/b/c.txt").SplitPath(folder, name, false));
    EXPECT_STREQ(folder.GetBuffer(), "a/b/");
    EXPECT_STREQ(name.GetBuffer(), "c.txt");
    // The last argument drops the separator at the end of the folder, which is otherwise kept.
    EXPECT_TRUE(String("a/b/c.txt").SplitPath(folder, name, true));
    EXPECT_STREQ(folder.GetBuffer(), "a/b");

    // Without a separator the second argument decides: false returns the whole text, true an empty
    // string. The first argument drops the trailing separator, as in the last two checks.
    EXPECT_STREQ(String("file").GetDirectory(false, false).GetBuffer(), "file");
    EXPECT_TRUE(String("file").GetDirectory(false, true).IsEmpty());
    EXPECT_STREQ(String("a/b/c").GetDirectory(false, false).GetBuffer(), "a/b/");
    EXPECT_STREQ(String("a/b/c").GetDirectory(true, false).GetBuffer(), "a/b");
}
}
}
