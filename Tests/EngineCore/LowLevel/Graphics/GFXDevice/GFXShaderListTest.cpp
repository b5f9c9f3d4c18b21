#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXShaderList.h"
#include "Tests/Support/LogRecorder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace Quorin::EngineCore::ShaderListTests
{
namespace
{
using ShaderList = GFXShaderList;

std::string Estimate(const char* list)
{
    String result;
    ShaderList::EstimateVariations(String(list), result);
    return result.GetBuffer();
}

std::string Token(char letter, uint32 high, uint32 low, const char* stage)
{
    char text[32];
    std::snprintf(text, sizeof text, "%c%08x%08x.%s", letter, high, low, stage);
    return text;
}

std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> tokens;
    std::istringstream stream(text);
    for (std::string token; stream >> token;)
        tokens.push_back(token);
    return tokens;
}

TEST(GFXShaderList, TokensAreReadStrictly)
{
    struct Case
    {
        const char* pText;
        ShaderList::Kind eKind;
        bool bSpecial;
        uint64 iKey;
        uint64 iFragmentKey;
    };
    const Case cases[] = {
        {"G0000000100000005.vps", ShaderList::kVertex, false, 0x100000005ull, 0},
        {"S000000000001002A.fps", ShaderList::kFragment, true, 0x1002a, 0},
        {"G0000000000000003V.G0000000a00001234F", ShaderList::kPair, false, 3, 0xa00001234ull},
        // The letter after "V." is not looked at.
        {"S0000000000000007V.x0000000000000028F", ShaderList::kPair, true, 7, 0x28},
        {"G000000000000005.vps", ShaderList::kOther, false, 0, 0},
        {"G00000000000000005.vps", ShaderList::kOther, false, 0, 0},
        {"G000000000000000g.vps", ShaderList::kOther, false, 0, 0},
        {"G0000000000000005.xps", ShaderList::kOther, false, 0, 0},
        {"G0000000000000005.vpsx", ShaderList::kOther, false, 0, 0},
        {"X0000000000000005.vps", ShaderList::kOther, false, 0, 0},
        {"G 000000000000005.vps", ShaderList::kOther, false, 0, 0},
        {"G0000000000000003V.G0000000a00001234X", ShaderList::kOther, false, 0, 0},
        {"G0000000000000003V.G0000000a0000123F", ShaderList::kOther, false, 0, 0},
        {"", ShaderList::kOther, false, 0, 0},
    };
    for (const Case& test : cases)
    {
        const ShaderList::Token token = ShaderList::ReadToken(test.pText, uint32(std::string(test.pText).size()));
        EXPECT_EQ(token.eKind, test.eKind) << test.pText;
        if (token.eKind == ShaderList::kOther)
            continue;
        EXPECT_EQ(token.bSpecial, test.bSpecial) << test.pText;
        EXPECT_EQ(token.iKey, test.iKey) << test.pText;
        EXPECT_EQ(token.iFragmentKey, test.iFragmentKey) << test.pText;
    }
}

TEST(GFXShaderList, GenericTokensAreWidenedToTheirVariantsWithFewerLights)
{
    // No lights: the token alone.
    EXPECT_EQ(Estimate("G0000000000000080.vps"), "G0000000000000080.vps");
    // Two directional lights (bits 3-4 of the low word): the token, then 0 and 1 of them.
    EXPECT_EQ(Estimate("G0000000000000090.vps"), "G0000000000000090.vps G0000000000000080.vps G0000000000000088.vps");
    // One directional (bit 0 of the high word) and one sharp unshaded light (bit 15): fragment
    // variants change the high word only, the last count fastest.
    EXPECT_EQ(Estimate("G0000800100000101.fps"), "G0000800100000101.fps G0000000000000101.fps G0000800000000101.fps G0000000100000101.fps");
    // Unshaded, sharp point and sharp unshaded lights of a vertex key sit in its high word.
    EXPECT_EQ(Split(Estimate("G0000001500000080.vps")),
              (std::vector<std::string>{"G0000001500000080.vps", "G0000000000000080.vps", "G0000001000000080.vps", "G0000000400000080.vps",
                                        "G0000001400000080.vps", "G0000000100000080.vps", "G0000001100000080.vps", "G0000000500000080.vps"}));
    // The most lights of every kind a vertex key holds: 4 x 4 x 4 x 4 x 4 keys.
    EXPECT_EQ(Split(Estimate("G0000003f00000078.vps")).size(), 1024u);
}

TEST(GFXShaderList, WideningKeepsEachGenericProgramOnceAndCopiesSpecialOnesAsTheyAre)
{
    // The second token is a variant of the first: it is not repeated, nor are its own variants.
    EXPECT_EQ(Estimate("G0000000000000090.vps G0000000000000088.vps"), "G0000000000000090.vps G0000000000000080.vps G0000000000000088.vps");
    // A token already listed still brings its variants that are not.
    EXPECT_EQ(Estimate("G0000000000000080.vps G0000000000000088.vps"), "G0000000000000080.vps G0000000000000088.vps");
    // The same key as a vertex and as a fragment program is two programs.
    EXPECT_EQ(Estimate("G0000000000000080.vps G0000000000000080.fps"), "G0000000000000080.vps G0000000000000080.fps");
    // Special tokens are not widened, and one given twice is listed twice.
    EXPECT_EQ(Estimate("S0000000000000090.vps S0000000000000090.vps"), "S0000000000000090.vps S0000000000000090.vps");
    // Upper-case digits come back in the list's own lower case.
    EXPECT_EQ(Estimate("S000000000000002A.fps"), "S000000000000002a.fps");
}

TEST(GFXShaderList, WideningSkipsWhatIsNotAProgramTokenAndStopsAtACutLastToken)
{
    EXPECT_EQ(Estimate(""), "");
    // Pairs, malformed tokens and words between tokens are skipped.
    EXPECT_EQ(Estimate("junk G0000000000000003V.G0000000a00001234F Gxyz S0000000000000001.vps"), "S0000000000000001.vps");
    // A last token without a space after it counts only when it is whole.
    EXPECT_EQ(Estimate("S0000000000000001.vps S000000000000000"), "S0000000000000001.vps");
    EXPECT_EQ(Estimate("S0000000000000001.vps S0000000000000002.fps"), "S0000000000000001.vps S0000000000000002.fps");
    EXPECT_EQ(Estimate("S0000000000000001.vps "), "S0000000000000001.vps");
}

TEST(GFXShaderList, AWideningThatWouldGrowPastItsBoundStopsThereWithAWarning)
{
    const Testing::LogRecorder log;
    // 8 x 16 x 16 x 16 x 16 variants of one fragment key, with another token after it.
    const std::string widened = Estimate("G0007ffff00000100.fps S0000000000000001.vps");
    const std::vector<std::string> tokens = Split(widened);
    EXPECT_EQ(tokens.size(), ShaderList::kMaxEstimatedTokens);
    EXPECT_EQ(tokens.front(), "G0007ffff00000100.fps");
    EXPECT_EQ(tokens[1], Token('G', 0, 0x100, "fps"));
    EXPECT_EQ(log.Warnings(), (std::vector<std::string>{"Shader variations cut at 65536 programs"}));
}

TEST(GFXShaderList, TokensAreFoundFromTheirFamilyLetterToTheNextSpace)
{
    const String list("xx G1 abc S2");
    uint32 end = 0;
    uint32 start = ShaderList::FindToken(list, 0, end);
    EXPECT_EQ(start, 3u);
    EXPECT_EQ(end, 5u);
    start = ShaderList::FindToken(list, end, end);
    EXPECT_EQ(start, 10u);
    EXPECT_EQ(end, 12u);
    EXPECT_EQ(ShaderList::FindToken(list, end, end), kNotFound);
    ShaderList::Writer writer;
    ASSERT_TRUE(writer.AddProgram(false, 0x100000005ull, false));
    ASSERT_TRUE(writer.AddProgram(true, 0x2a, true));
    String written;
    writer.TakeText(written);
    EXPECT_STREQ(written.GetBuffer(), "G0000000100000005.vps S000000000000002a.fps");
    EXPECT_EQ(writer.GetTokenCount(), 0u);
}
}
}
