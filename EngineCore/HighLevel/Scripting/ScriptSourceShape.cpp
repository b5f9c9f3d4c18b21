/*
 * Scans Lua source text once, without parsing it, and refuses a chunk in which one expression has
 * too many `and`/`or` operators or one `if` too many `elseif` branches. Run steps over comments,
 * strings and numbers and hands words and signs to TakeWord and TakeSign, which keep their counts
 * in a stack of frames for the open brackets and blocks. The first count past its bound stops the
 * scan, and Check builds the error from the returned text, the chunk's name and the scanner's
 * line. Unbalanced brackets or blocks are not reported.
 */
#include "EngineCore/HighLevel/Scripting/ScriptSourceShape.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
// Deeper nesting than the compiler takes (it stops at 200 levels) shares the deepest frame.
constexpr uint32 kMaxFrames = 256;

enum FrameKind : uint8
{
    kFrameChunk,
    kFrameBracket,
    kFrameBlock,
    kFrameIf
};

// Counts belong to a nesting level, so an inner expression starts from zero and the outer count
// survives it: `a and (b or c) and d` counts 2 outside and 1 inside the brackets.
struct Frame
{
    FrameKind eKind;
    uint32 iOperators;
    uint32 iElseIfs;
};

enum class Word : uint8
{
    kOther,
    kOperator,  // and, or
    kOpen,      // function, do, repeat: a block closed by end or until
    kIf,
    kElseIf,
    kClose,     // end, until
    kBoundary   // a keyword no expression runs across
};

struct Keyword
{
    const char* pText;
    Word eWord;
};

// `while` and `for` open no frame because their `do` does, and `then` opens none because its `if`
// did; each `end` therefore pops one block.
constexpr Keyword kKeywords[] = {{"and", Word::kOperator}, {"or", Word::kOperator},   {"function", Word::kOpen},  {"do", Word::kOpen},
                                 {"repeat", Word::kOpen},  {"if", Word::kIf},         {"elseif", Word::kElseIf},  {"end", Word::kClose},
                                 {"until", Word::kClose},  {"then", Word::kBoundary}, {"else", Word::kBoundary},  {"local", Word::kBoundary},
                                 {"return", Word::kBoundary}, {"break", Word::kBoundary}, {"while", Word::kBoundary}, {"for", Word::kBoundary},
                                 {"in", Word::kBoundary}};

Word FindWord(const char* word, size_t length)
{
    // The word points into the source and has no terminator, hence the length test first: `order`
    // does not match `or`.
    for (const Keyword& keyword : kKeywords)
        if (std::strlen(keyword.pText) == length && std::memcmp(keyword.pText, word, length) == 0)
            return keyword.eWord;
    return Word::kOther;
}

// The level of a long bracket ("[==[" is 2) starting at `at`, or -1 when there is none.
int LongBracketLevel(const char* at, const char* end)
{
    if (at >= end || *at != '[')
        return -1;
    int level = 0;
    const char* p = at + 1;
    while (p < end && *p == '=')
        ++level, ++p;
    return p < end && *p == '[' ? level : -1;
}

class Scanner
{
public:
    // Only the chunk's frame is filled here; Push writes each other frame before it is read.
    Scanner(const char* text, size_t length) : pAt(text), pEnd(text + length) { aFrames[0] = {kFrameChunk, 0, 0}; }

    // Null when the text keeps within the bounds; otherwise what it passes, at `iLine`.
    const char* Run()
    {
        while (pAt < pEnd)
        {
            // The order of the tests matters: `--` and long brackets must be caught before
            // TakeSign sees a plain `-` or `[`. Numbers are swallowed whole, so the letters in
            // `0x1F` or `1e5` never start a word.
            const char c = *pAt;
            if (c == '\n')
                ++iLine, ++pAt;
            else if (c == '-' && pAt + 1 < pEnd && pAt[1] == '-')
                SkipComment();
            else if (c == '"' || c == '\'')
                SkipQuoted(c);
            else if (LongBracketLevel(pAt, pEnd) >= 0)
                SkipLong(LongBracketLevel(pAt, pEnd));
            else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_')
            {
                if (const char* fault = TakeWord())
                    return fault;
            }
            else if (std::isdigit(static_cast<unsigned char>(c)))
                while (pAt < pEnd && (std::isalnum(static_cast<unsigned char>(*pAt)) || *pAt == '.' || *pAt == '_'))
                    ++pAt;
            else
                TakeSign(c);
        }
        return nullptr;
    }

    uint32 iLine = 1;

private:
    Frame& Top() { return aFrames[iDepth]; }
    void Push(FrameKind kind)
    {
        if (iDepth + 1 < kMaxFrames)
            aFrames[++iDepth] = {kind, 0, 0};
    }
    // `end` or `until`: the brackets left open in the block go with it; a stray one leaves the chunk's frame.
    void PopBlock()
    {
        // Frame 0 is never popped, so Top always has a frame to return, even after more closers
        // than openers.
        while (iDepth && aFrames[iDepth].eKind == kFrameBracket)
            --iDepth;
        if (iDepth)
            --iDepth;
    }

    void TakeSign(char c)
    {
        const char next = pAt + 1 < pEnd ? pAt[1] : 0;
        // Comparisons are taken as a pair; otherwise the `=` in `a and b == c` would pass for an
        // assignment and clear the running count.
        if ((c == '=' || c == '<' || c == '>' || c == '~') && next == '=')
        {
            pAt += 2;
            return;
        }
        ++pAt;
        if (c == '(' || c == '{' || c == '[')
            Push(kFrameBracket);
        else if (c == ')' || c == '}' || c == ']')
        {
            if (Top().eKind == kFrameBracket)
                --iDepth;
        }
        else if (c == '=' || c == ',' || c == ';')
            Top().iOperators = 0;
    }

    const char* TakeWord()
    {
        const char* start = pAt;
        while (pAt < pEnd && (std::isalnum(static_cast<unsigned char>(*pAt)) || *pAt == '_'))
            ++pAt;
        switch (FindWord(start, size_t(pAt - start)))
        {
        case Word::kOperator:
            // Counted before the test: the 512th operator passes, the 513th is refused.
            if (++Top().iOperators > ScriptSourceShape::kMaxOperatorRun)
                return "more than 512 'and' and 'or' operators in one expression, the most one may have";
            break;
        case Word::kOpen: Push(kFrameBlock); break;
        case Word::kIf: Push(kFrameIf); break;
        case Word::kElseIf:
            Top().iOperators = 0;
            if (Top().eKind == kFrameIf && ++Top().iElseIfs > ScriptSourceShape::kMaxElseIfs)
                return "more than 512 'elseif' in one 'if', the most one may have";
            break;
        case Word::kClose:
            // An expression runs on past a function's `end`; `until` starts a condition of its own.
            PopBlock();
            // The first letter tells `until` from `end`, the two words of this kind. By now the
            // block is popped, so the cleared count is that of the enclosing frame.
            if (start[0] == 'u')
                Top().iOperators = 0;
            break;
        case Word::kBoundary: Top().iOperators = 0; break;
        default: break;
        }
        return nullptr;
    }

    void SkipComment()
    {
        pAt += 2;
        if (const int level = LongBracketLevel(pAt, pEnd); level >= 0)
        {
            SkipLong(level);
            return;
        }
        // Stops on the line break without taking it, so that Run counts the line.
        while (pAt < pEnd && *pAt != '\n')
            ++pAt;
    }

    void SkipQuoted(char quote)
    {
        ++pAt;
        // An unescaped line break ends an unfinished string here and is left for Run to count.
        while (pAt < pEnd && *pAt != quote && *pAt != '\n')
        {
            // An escaped line break continues the string on the next line.
            if (*pAt == '\\' && pAt + 1 < pEnd)
            {
                // The escaped character is stepped over together with its backslash, so `\"` does
                // not close the string; Run never sees this line break, so it is counted here.
                iLine += pAt[1] == '\n';
                ++pAt;
            }
            ++pAt;
        }
        if (pAt < pEnd && *pAt == quote)
            ++pAt;
    }

    void SkipLong(int level)
    {
        pAt += level + 2;
        while (pAt < pEnd)
        {
            if (*pAt == '\n')
                ++iLine;
            else if (*pAt == ']')
            {
                const char* p = pAt + 1;
                int closing = 0;
                while (p < pEnd && *p == '=')
                    ++closing, ++p;
                // A failed match moves on by one character only, since the `]` that ended it may
                // begin the real closer: at level 2, `]=]==]` closes from its second `]`.
                if (closing == level && p < pEnd && *p == ']')
                {
                    pAt = p + 1;
                    return;
                }
            }
            ++pAt;
        }
    }

    const char* pAt;
    const char* pEnd;
    Frame aFrames[kMaxFrames];
    uint32 iDepth = 0;
};

static_assert(ScriptSourceShape::kMaxOperatorRun == 512 && ScriptSourceShape::kMaxElseIfs == 512, "the refusing texts name the bounds");

// The chunk's name as the compiler's messages give it.
void WriteChunkName(const char* name, char* out, size_t size)
{
    if (!name)
        name = "?";
    if (name[0] == '=' || name[0] == '@')
    {
        std::snprintf(out, size, "%s", name + 1);
        return;
    }
    const size_t line = std::strcspn(name, "\r\n");
    constexpr size_t kShown = 40;
    // Cut when the first line is over 40 bytes or more text follows it. The longest result is 9 +
    // 40 + 3 + 2 = 54 characters, within Check's 64-byte buffer.
    const bool cut = line > kShown || name[line];
    std::snprintf(out, size, "[string \"%.*s%s\"]", int(line < kShown ? line : kShown), name, cut ? "..." : "");
}
}

bool ScriptSourceShape::Check(const char* text, size_t length, const char* name, char* error, size_t errorSize)
{
    Scanner scanner(text, length);
    const char* fault = scanner.Run();
    if (!fault)
        return true;
    // `error` is written only on refusal; a text that passes leaves it untouched.
    char chunk[64];
    WriteChunkName(name, chunk, sizeof(chunk));
    std::snprintf(error, errorSize, "%s:%u: %s", chunk, scanner.iLine, fault);
    return false;
}
}
