/*
 * Checks text lookup by language, section and name, and the choice of a language column. Each test
 * fills a Localization by hand: a base table of texts under name keys, then columns that map
 * section keys to text tables. Language 0 reads the base table and languages from 1 read the
 * columns. SelectLanguage depends on the device language left by the last System::GetLanguageIndex
 * call, so tests make that call first and drop its result.
 */
#include "EngineCore/LowLevel/Foundation/Localization.h"
#include "EngineCore/LowLevel/Foundation/System.h"

#include <gtest/gtest.h>

namespace Quorin::EngineCore
{
namespace
{
void AddBaseText(Localization& localization, const char* name, const char* text)
{
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(localization.GetBaseTable().Add(Localization::GetKey(name), text));
}

// Columns 1 to `count`, each with one section.
void AddColumns(Localization& localization, uint32 count)
{
    Array<Localization::SectionTable, 0>& columns = localization.GetLanguageTables();
    // The text carries its column number, so a lookup in the wrong column shows up as a different
    // text.
    for (uint32 c = 1; c <= count; ++c)
    {
        Localization::TextTable texts;
        String text;
        text.Format("hello %u", c);
        ASSERT_TRUE(texts.Add(Localization::GetKey("Hello"), text));
        Localization::SectionTable sections;
        ASSERT_TRUE(sections.Add(Localization::GetKey("Menu"), texts));
        ASSERT_NE(columns.Add(sections), kNotFound);
    }
}

// Base texts "US" and "FR" as descriptions 1 and 2, four base entries in all.
void AddUsAndFrench(Localization& localization)
{
    AddBaseText(localization, "Short_Language_Description_1", "US");
    AddBaseText(localization, "Short_Language_Description_2", "FR");
    // These two entries matter by their number: with only the two descriptions, SelectLanguage
    // would return 1 whatever the device language.
    AddBaseText(localization, "Title", "Quorin");
    AddBaseText(localization, "Credits", "Team");
}
}

TEST(Localization, KeysAreTheCrc32OfTheNameBytes)
{
    // This is the well-known check value of the standard CRC-32.
    EXPECT_EQ(Localization::GetKey("123456789"), 0xCBF43926u);
    EXPECT_EQ(Localization::GetKey(""), 0u);
    EXPECT_NE(Localization::GetKey("Hello"), Localization::GetKey("hello"));
}

TEST(Localization, LanguageNamesByIndex)
{
    const struct
    {
        uint32 iIndex;
        const char* pName;
    } kCases[] = {
        {0, "Unknown"}, {1, "ALB"}, {3, "BAH"}, {6, "CHI"}, {10, "US"},       {12, "FR"},       {13, "GER"},          {23, "POR"},
        {24, "RHA"},    {33, "URD"}, {34, "CHI"}, {35, "Unknown"}, {36, "Unknown"}, {37, "Unknown"}, {0xFFFFFFFF, "Unknown"},
    };
    // Names are not unique: 6 and 34 both give "CHI", so an index cannot be recovered from its
    // name.
    for (const auto& c : kCases)
        EXPECT_STREQ(Localization::GetLanguageName(c.iIndex), c.pName) << c.iIndex;
}

TEST(Localization, EmptyTablesSelectTheFirstColumn)
{
    Localization localization;
    (void)System::GetLanguageIndex("fr");
    // SelectLanguage gives 1 here even though no column exists, while FindLanguage gives 0 until
    // there is a first column to fall back on.
    EXPECT_EQ(localization.SelectLanguage(), 1u);
    EXPECT_EQ(localization.FindLanguage("FR"), 0u);
    AddColumns(localization, 1);
    EXPECT_EQ(localization.FindLanguage("FR"), 1u);
}

TEST(Localization, FewerThanThreeBaseEntriesIgnoreTheDeviceLanguage)
{
    Localization localization;
    AddBaseText(localization, "Short_Language_Description_1", "US");
    AddBaseText(localization, "Short_Language_Description_2", "FR");
    AddColumns(localization, 2);
    (void)System::GetLanguageIndex("fr_FR");
    EXPECT_EQ(localization.SelectLanguage(), 1u);
}

TEST(Localization, SelectsTheColumnOfTheDeviceLanguage)
{
    // A region suffix does not prevent a match: "fr_CA" finds "FR" in description 2. A language
    // without a description falls back to column 1, or to 0 when there are no columns.
    const struct
    {
        const char* pDeviceCode;
        uint32 iColumns;
        uint32 iSelected;
    } kCases[] = {
        {"fr", 2, 2}, {"fr_CA", 2, 2}, {"en-us", 2, 1}, {"de", 2, 1}, {"de", 0, 0}, {"en_GB", 2, 1}, {"en_GB", 0, 0}, {"xx", 2, 1},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.pDeviceCode);
        Localization localization;
        AddUsAndFrench(localization);
        AddColumns(localization, c.iColumns);
        (void)System::GetLanguageIndex(c.pDeviceCode);
        EXPECT_EQ(localization.SelectLanguage(), c.iSelected);
    }
}

TEST(Localization, OnlyHalfOfTheBaseEntriesAreDescriptions)
{
    Localization localization;
    AddBaseText(localization, "Short_Language_Description_1", "US");
    AddBaseText(localization, "Short_Language_Description_2", "GER");
    AddBaseText(localization, "Short_Language_Description_3", "FR");
    AddBaseText(localization, "Title", "Quorin");
    AddColumns(localization, 3);
    // Four entries: descriptions 1 and 2 are looked at, 3 is not.
    EXPECT_EQ(localization.FindLanguage("GER"), 2u);
    // A miss and a match on description 1 both return 1, so the result alone does not tell them
    // apart.
    EXPECT_EQ(localization.FindLanguage("FR"), 1u);
    // Two more entries make six; half of that is three, so description 3 is now searched and "FR"
    // gives column 3.
    AddBaseText(localization, "Credits", "Team");
    AddBaseText(localization, "Version", "1");
    EXPECT_EQ(localization.FindLanguage("FR"), 3u);
    // Same length and bytes only.
    EXPECT_EQ(localization.FindLanguage("fr"), 1u);
    EXPECT_EQ(localization.FindLanguage("FRA"), 1u);
}

TEST(Localization, GetTextFindsOrReturnsTheName)
{
    Localization localization;
    AddUsAndFrench(localization);
    AddColumns(localization, 2);
    const String section("Menu"), name("Hello"), missing("Missing"), otherSection("Other");

    EXPECT_STREQ(localization.GetText(0, section, "Title").GetBuffer(), "Quorin");
    EXPECT_STREQ(localization.GetText(1, section, name).GetBuffer(), "hello 1");
    EXPECT_STREQ(localization.GetText(2, section, name).GetBuffer(), "hello 2");

    // "Hello" exists only in the columns, so language 0 misses it, and 3 is one past the two
    // columns.
    const struct
    {
        uint32 iLanguage;
        const String* pSection;
        const String* pName;
    } kMisses[] = {
        {0, &section, &missing}, {0, &section, &name}, {1, &section, &missing}, {1, &otherSection, &name}, {3, &section, &name}, {0xFFFFFFFF, &section, &name},
    };
    for (const auto& miss : kMisses)
    {
        SCOPED_TRACE(miss.iLanguage);
        const String& text = localization.GetText(miss.iLanguage, *miss.pSection, *miss.pName);
        // Compares addresses, not text: a miss returns a reference to the caller's own name, which
        // is valid only as long as that argument lives.
        EXPECT_EQ(&text, miss.pName);
    }
}
}
