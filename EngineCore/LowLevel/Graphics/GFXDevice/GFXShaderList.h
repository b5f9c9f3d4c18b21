#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"

namespace Quorin::EngineCore
{
class String;

// The shader list texts that scripts read and hand back: tokens separated by single spaces, each a
// program ("G0000000100000005.vps", "S000000000000002a.fps": family letter, key high and low word,
// stage) or a pair ("G...V.G...F"). Lists come from game files, so tokens are read strictly: a token
// that is not exactly one of these forms is skipped.
class GFXShaderList
{
public:
    static constexpr uint32 kProgramTokenLength = 21;
    static constexpr uint32 kPairTokenLength = 37;
    // A widened list stops here: light counts from a list could otherwise ask for millions of variants.
    static constexpr uint32 kMaxEstimatedTokens = 65536;
    // What one compile call takes: compiling stalls the frame it runs in, so a longer list is refused
    // whole and a game compiles its list a part at a time (a loading screen's frames).
    static constexpr uint32 kMaxCompiledTokens = 128;
    static constexpr uint32 kMaxCompiledListLength = kMaxCompiledTokens * (kPairTokenLength + 1);

    enum Kind : uint8
    {
        kVertex,
        kFragment,
        kPair,
        kOther
    };
    struct Token
    {
        Kind eKind;
        bool bSpecial;
        // The program's key; for a pair, the vertex key.
        uint64 iKey;
        uint64 iFragmentKey;
    };

    // The token of `length` bytes at `text`; kOther when it is none of the forms.
    static Token ReadToken(const char* text, uint32 length);
    // A list text being written: grown by doubling, as a widened list can reach megabytes.
    class Writer
    {
    public:
        // One program token, after a space unless it is the first; false when memory runs out.
        bool AddProgram(bool special, uint64 key, bool fragment);
        [[nodiscard]] uint32 GetTokenCount() const { return iTokens; }
        // Moves the text into `list`, leaving the writer empty.
        void TakeText(String& list);

    private:
        Array<char, kMemoryTagShaders> aText;
        uint32 iTokens = 0;
    };
    // The list's program tokens, every generic one followed by the variants of its key with fewer
    // lights of each kind that are not listed yet. A last token not followed by a space counts only
    // when it is exactly one program token long.
    static void EstimateVariations(const String& list, String& result);
    // Whether a list is short enough to compile in one call; a refusal is logged.
    [[nodiscard]] static bool CheckCompiledList(const String& list);
    // The first 'G' or 'S' at or after `from`, with `end` at the space after it or the end of the text;
    // kNotFound when there is none.
    [[nodiscard]] static uint32 FindToken(const String& list, uint32 from, uint32& end);
};
}
