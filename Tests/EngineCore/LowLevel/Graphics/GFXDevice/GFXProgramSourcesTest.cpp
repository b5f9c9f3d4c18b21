#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXProgramSources.h"
#include "Tests/Support/ProgramKeyLists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace Quorin::EngineCore
{
namespace
{
using Sources = GFXProgramSources;

bool Listed(const std::vector<uint32>& ids, uint32 id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

TEST(GFXProgramSourcesTest, SpecialVertexIdsHaveSourcesExactlyWhereTheCatalogueSays)
{
    const std::vector<uint32>& ids = Testing::SpecialVertexIdsWithSources();
    for (uint32 id = 0; id < 70; ++id)
        EXPECT_EQ(Sources::GetSpecialVertexProgramSource(id, 0)[0] != 0, Listed(ids, id)) << "vertex " << id;
    // The water surface comes only from program text built for it.
    EXPECT_STREQ(Sources::GetSpecialVertexProgramSource(3, 0), "");
    EXPECT_STREQ(Sources::GetSpecialVertexProgramSource(5, 1), "");
}

TEST(GFXProgramSourcesTest, SpecialFragmentLookupsRefuseVariantsHighWordsAndIdsPastTheCatalogue)
{
    for (const auto& [id, partner] : Testing::SpecialFragmentIdsWithPartners())
        EXPECT_NE(Sources::GetSpecialFragmentProgramSource(id, 0)[0], 0) << "fragment " << id;
    EXPECT_STREQ(Sources::GetSpecialFragmentProgramSource(102, 0), "");
    EXPECT_STREQ(Sources::GetSpecialFragmentProgramSource(104, 0), "");
    EXPECT_STREQ(Sources::GetSpecialFragmentProgramSource(65576, 0), "");
    EXPECT_STREQ(Sources::GetSpecialFragmentProgramSource(40, 1), "");
    // One text for the life of the process.
    EXPECT_EQ(Sources::GetSpecialFragmentProgramSource(103, 0), Sources::GetSpecialFragmentProgramSource(103, 0));
    EXPECT_EQ(Sources::GetSpecialVertexProgramSource(62, 0), Sources::GetSpecialVertexProgramSource(62, 0));
}

TEST(GFXProgramSourcesTest, GenericSourcesCoverTheirKeysAndNoOther)
{
    for (const uint32 key : Testing::GenericVertexKeysWithSources())
        EXPECT_NE(Sources::GetGenericVertexProgramSource(key, 0)[0], 0) << std::hex << key;
    // Tangents, height fog, depth output, sphere maps, planes under a texture matrix and more lights than
    // the uniforms hold have no source.
    for (const auto& [low, high] : std::initializer_list<std::pair<uint32, uint32>>{
             {0x200000, 0}, {0x2000080, 0}, {0x80000000, 0}, {0x200, 0}, {0xC00, 0}, {0x78, 1}, {0x80, 0x40}})
        EXPECT_STREQ(Sources::GetGenericVertexProgramSource(low, high), "") << std::hex << low << ' ' << high;
    // Lights of every kind and planes on a stage are written on demand, once.
    EXPECT_NE(Sources::GetGenericVertexProgramSource(0x3400 | 0x28, 1)[0], 0);
    EXPECT_EQ(Sources::GetGenericVertexProgramSource(0x3400 | 0x28, 1), Sources::GetGenericVertexProgramSource(0x3400 | 0x28, 1));
    for (const auto& [high, low] : Testing::GenericFragmentKeysWithSources())
        EXPECT_NE(Sources::GetGenericFragmentProgramSource(low, high)[0], 0) << std::hex << high << ' ' << low;
    EXPECT_STREQ(Sources::GetGenericFragmentProgramSource(0x101, 4), "");
    EXPECT_STREQ(Sources::GetGenericFragmentProgramSource(0x104, 0), "");
    EXPECT_EQ(Sources::Get(1, 1, 40, 0), Sources::GetSpecialFragmentProgramSource(40, 0));
    EXPECT_EQ(Sources::Get(0, 0, 0x80, 0), Sources::GetGenericVertexProgramSource(0x80, 0));
}

TEST(GFXProgramSourcesTest, GenericFragmentPrecisionKeepsLightsAtMediumOrBetter)
{
    struct PrecisionCase
    {
        uint32 iHigh;
        uint32 iLow;
        const char* pPrecision;
    };
    // The unlit copy (and its specular twin, which shares its text) and the decals are lowp; a lit
    // key with the same low word holds light vectors and ranges, so it stays mediump.
    const PrecisionCase cases[] = {{0, 0x100, "lowp"},      {0, 0x20100, "lowp"},       {0, 0x100108, "lowp"},     {0, 0x101, "mediump"},
                                   {1, 0x100, "mediump"},   {8, 0x100, "mediump"},      {0x10, 0x100, "mediump"},  {0x808, 0x100, "mediump"},
                                   {0x8080, 0x100, "mediump"}, {0, 0x1100, "highp"},     {0, 0x40001101, "highp"}};
    for (const PrecisionCase& test : cases)
    {
        const std::string source = Sources::GetGenericFragmentProgramSource(test.iLow, test.iHigh);
        EXPECT_EQ(source.rfind(std::string("precision ") + test.pPrecision + " float;\n", 0), 0u) << std::hex << test.iHigh << ' ' << test.iLow;
    }
}
}
}
