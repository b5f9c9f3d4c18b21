/*
 * Tests engine fonts from the character to the laid-out glyph run: mapping by font kind, saving
 * and loading, rasterising into glyph pages, wrapping, right-to-left order and Arabic shaping. The
 * fixture gives each test a temporary data root, a recorded log and a texture host that records
 * uploads instead of drawing. Fonts are made by NewFont, read from a file by LoadFont, or set up
 * by NewDynamicFont with a real font file, and the test that gets one releases it. Several tests
 * write a file with the tool's FontFileWriter and load it with the engine, which holds the two to
 * the same format. Dynamic fonts hand out glyph slots in the order characters are added, so the
 * expected indices depend on the order of calls.
 */
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/System.h"
#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "Platform/Services/FontConfigFonts.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/RecordingTextureHost.h"
#include "Tests/Support/TempFolder.h"
#include "Tools/Font/FontFileWriter.h"
#include "Tools/Font/GlyphAtlas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;
using Testing::RecordingTextureHost;

// The tests for dynamic fonts read this file from the machine and fail when it is not installed.
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Whether a line of exactly this text was logged.
bool Logged(const std::string& text)
{
    for (const Testing::LogLine& line : LogRecorder::Lines())
        if (line.sText == text)
            return true;
    return false;
}

// A file that cannot be opened gives an empty vector and no error, so NewDynamicFont checks for
// that.
std::vector<uint8> ReadWhole(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Fonts of the factory over a data root of their own, with a device that records textures.
class GFXFontTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sRoot = (oFolder / "").c_str();
        // Saving and writing by hand both go to this folder, and an output stream does not create
        // folders.
        std::filesystem::create_directories(oFolder / "Resources/Fonts");
        CoreServices::SetRootPath(&sRoot);
        oHost.oFactory.SetCreateFunction(GFXFont::kResourceType, &GFXFont::Allocate);
    }
    void TearDown() override
    {
        // The limit is static and would carry over into the next test.
        GFXFont::SetMaxDynamicFontSize(0);
        CoreServices::SetRootPath(nullptr);
    }

    // The caller owns the font and releases it. The type is set at once because it decides how
    // characters map to glyphs.
    GFXFont* NewFont(const char* name, uint8 type)
    {
        GFXFont* font = static_cast<GFXFont*>(oHost.oFactory.CreateResource(GFXFont::kResourceType, String(name), String(), false));
        font->SetType(type);
        return font;
    }
    // Returns null when the file is refused, which the tests for damaged files rely on.
    GFXFont* LoadFont(const char* name) { return static_cast<GFXFont*>(oHost.oFactory.GetResource(GFXFont::kResourceType, String(name), String(), false)); }
    // A font file written by hand: the header, then `body`.
    void WriteFontFile(const char* name, uint8 version, const std::vector<uint8>& body)
    {
        std::ofstream out(oFolder / (std::string("Resources/Fonts/") + name + ".fnt"), std::ios::binary);
        // Eight bytes, of which the last is the file version. The bodies in the tests start right
        // after it.
        const uint8 header[] = {3, 0, 0, 0, 'R', 'w', 'X', version};
        out.write(reinterpret_cast<const char*>(header), sizeof header);
        out.write(reinterpret_cast<const char*>(body.data()), std::streamsize(body.size()));
    }
    // A dynamic font over DejaVu Sans, with pages of `pageSize`.
    GFXFont* NewDynamicFont(uint16 pageSize = 256)
    {
        GFXFont* font = NewFont("Dynamic", GFXFont::kTypeDynamic);
        const std::vector<uint8> bytes = ReadWhole(kDejaVu);
        EXPECT_FALSE(bytes.empty());
        EXPECT_TRUE(font->SetFontFile(bytes.data(), uint32(bytes.size())));
        // The requested size takes effect in InitDynamicFont, so it is set before that call, as is
        // the font file.
        font->SetRequestedGlyphPageSize(pageSize);
        EXPECT_TRUE(font->InitDynamicFont());
        return font;
    }

    LogRecorder oLog;
    RecordingTextureHost oHost;
    Quorin::Testing::TempFolder oFolder;
    String sRoot;
};

TEST_F(GFXFontTest, CharactersMapToGlyphsByFontKind)
{
    GFXFont* texture = NewFont("Latin", GFXFont::kTypeTexture);
    // The table follows the code page only after FillCodePageTable, so the two calls go together
    // at each change.
    texture->SetCodePage(0);
    texture->FillCodePageTable();
    EXPECT_EQ(texture->GetGlyphIndex(0x20AC), 0x80);
    EXPECT_EQ(texture->GetGlyphIndex('A'), 65);
    // A character outside the code page maps to glyph 0.
    EXPECT_EQ(texture->GetGlyphIndex(0x4E00), 0);
    texture->SetCodePage(6);
    texture->FillCodePageTable();
    EXPECT_EQ(texture->GetGlyphIndex(0xFEFC), 0x1F);
    EXPECT_EQ(texture->GetGlyphIndex(0x0644), 0xE4);
    texture->SetCodePage(5);
    texture->FillCodePageTable();
    EXPECT_EQ(texture->GetGlyphIndex(0x2014), 0x7F);
    EXPECT_EQ(texture->GetGlyphIndex(0x0416), 0xB6);
    // Code page 3 is not accepted and leaves the font with none.
    texture->SetCodePage(3);
    EXPECT_EQ(texture->GetCodePage(), GFXFont::kNoCodePage);

    GFXFont* digits = NewFont("Digits", GFXFont::kTypeDigits);
    std::vector<uint16> glyphs;
    // Digits map to their own value, '.' to 12, '%' to 14, the line feed to 16, and a character
    // without a glyph, here 'x', to 15.
    for (const char c : std::string("3.5%x\n"))
        glyphs.push_back(digits->GetGlyphIndex(uint8(c)));
    EXPECT_EQ(glyphs, (std::vector<uint16>{3, 12, 5, 14, 15, 16}));
    GFXFont* dynamic = NewFont("Controls", GFXFont::kTypeDynamic);
    // A control character becomes 0xFF00 plus its code, so 10 gives 0xFF0A. It has no width but
    // keeps a full line's height.
    EXPECT_EQ(dynamic->GetGlyphIndex(10), 0xFF0A);
    EXPECT_EQ(dynamic->GetGlyphWidth(0xFF0A), 0.0f);
    EXPECT_EQ(dynamic->GetGlyphHeight(0xFF0A), 1.0f);
    // Nothing has been rasterised in this font, so an ordinary character has no slot and gives 0.
    EXPECT_EQ(dynamic->GetGlyphIndex('a'), 0);
    for (GFXFont* font : {texture, digits, dynamic})
        font->Release();
}

TEST_F(GFXFontTest, ATextureFontSavesAndLoadsBack)
{
    GFXTexture* texture = oHost.NewTexture();
    texture->SetName(String("Glyphs"));
    GFXFont* font = NewFont("Saved", GFXFont::kTypeTexture);
    font->SetCodePage(2);
    font->SetFlags(0);
    font->SetTexture(texture);
    // Widths are bytes where 255 is a whole cell: 100 reads back as 100 / 255, about 0.39, and
    // glyph 66, left alone, as 1.
    font->SetGlyphWidth(65, 100);
    font->SetCharacterScale(0.75f);
    ASSERT_TRUE(font->Save(String()));
    // Font and texture are given up before loading, so that the loaded font has to come from the
    // file.
    font->Release();
    texture->Release();

    GFXFont* loaded = LoadFont("Saved");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetType(), GFXFont::kTypeTexture);
    EXPECT_EQ(loaded->GetCodePage(), 2);
    EXPECT_FLOAT_EQ(loaded->GetGlyphWidth(65), 100.0f / 255.0f);
    EXPECT_FLOAT_EQ(loaded->GetGlyphWidth(66), 1.0f);
    EXPECT_FLOAT_EQ(loaded->GetCharacterScale(), 0.75f);
    ASSERT_NE(loaded->GetTexture(), nullptr);
    // The font file refers to its texture by name, and loading brings back a texture of that name.
    EXPECT_EQ(loaded->GetTexture()->GetName(), String("Glyphs"));
    loaded->Release();
}

TEST_F(GFXFontTest, OlderAndDamagedFilesLoadWhatTheyHold)
{
    // Version 1: no widths, no scale; an empty texture name.
    WriteFontFile("Old", 1, {1, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    GFXFont* old = LoadFont("Old");
    ASSERT_NE(old, nullptr);
    // What version 1 does not store falls back to defaults: full width and a scale of 1. The code
    // page byte 255 means none.
    EXPECT_FLOAT_EQ(old->GetGlyphWidth(7), 1.0f);
    EXPECT_FLOAT_EQ(old->GetCharacterScale(), 1.0f);
    EXPECT_EQ(old->GetCodePage(), GFXFont::kNoCodePage);
    EXPECT_TRUE(Logged("Null Texture name, discarding it."));
    old->Release();

    struct Case
    {
        const char* pName;
        uint8 iVersion;
        std::vector<uint8> aBody;
    };
    // In "Short" the bytes 0, 2 are a page size of 512 and 0xFF, 0xFF, 0, 0 a length of 65535,
    // with three bytes left to read. "CutWidths" has three of its 256 widths.
    const Case kBroken[] = {
        // A type the engine does not know.
        {"BadType", 4, {9, 0, 0, 0, 0, 0, 0, 0}},
        // A dynamic font whose font file claims more bytes than there are.
        {"Short", 4, {3, 255, 0, 0, 0, 0, 0, 0, 0, 2, 0xFF, 0xFF, 0, 0, 1, 2, 3}},
        // Widths cut short.
        {"CutWidths", 2, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3}},
        // A newer version.
        {"Newer", 5, {1, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& broken : kBroken)
    {
        SCOPED_TRACE(broken.pName);
        WriteFontFile(broken.pName, broken.iVersion, broken.aBody);
        // A damaged file gives no font at all, not a partly filled one.
        EXPECT_EQ(LoadFont(broken.pName), nullptr);
    }
    // A page size that is no power of two keeps the default; an unknown code page none.
    WriteFontFile("OddPage", 3, {3, 77, 0, 0, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0});
    GFXFont* odd = LoadFont("OddPage");
    ASSERT_NE(odd, nullptr);
    // The stored page size is 100, so the default of 512 stays. The stored code page 77 is
    // unknown.
    EXPECT_EQ(odd->GetRequestedGlyphPageSize(), 512);
    EXPECT_EQ(odd->GetCodePage(), GFXFont::kNoCodePage);
    // The file holds a font file of length 0. The font still loads, but has nothing to rasterise
    // from.
    EXPECT_FALSE(odd->HasRasteriser());
    odd->Release();
}

TEST_F(GFXFontTest, ADynamicFontSavesItsFontFileAndRasterisesAfterLoading)
{
    GFXFont* font = NewDynamicFont(128);
    ASSERT_TRUE(font->Save(String()));
    font->Release();
    GFXFont* loaded = LoadFont("Dynamic");
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->HasRasteriser());
    // The page size of 128 travelled with the file, as did the font data that the rasteriser
    // needs.
    EXPECT_EQ(loaded->GetGlyphPageSize(), 128);
    EXPECT_TRUE(loaded->PreloadGlyphs("Hi", 2, false));
    // Slot 1 belongs to the space, so the first character preloaded gets slot 2.
    EXPECT_EQ(loaded->GetGlyphIndex('H'), 2);
    loaded->Release();
}

TEST_F(GFXFontTest, SystemFontsAreFoundByFamilyWithTheDefaultLast)
{
    GFXFont* font = NewFont("System", GFXFont::kTypeDynamic);
    font->SetFlags(GFXFont::kFlagSystemFont);
    // Without the platform's search there are no system font files.
    font->SetSystemFontNames(String("DejaVu Sans"));
    // The family is still logged as searched for, although there is nothing to search with.
    EXPECT_FALSE(font->LoadSystemFont());
    EXPECT_TRUE(Logged("Searching for system font: 'DejaVu Sans'"));

    System::SetSystemFontFinder(&Platform::FontConfigFonts::FindFamily);
    // The list is split at commas, and the blanks and tabs around a name are dropped, as the log
    // lines below show. Neither name leads to a font, so the search ends at the default family.
    font->SetSystemFontNames(String(" Helvetica Neue ,\t../etc/passwd"));
    EXPECT_TRUE(font->LoadSystemFont());
    EXPECT_TRUE(Logged("Searching for system font: 'Helvetica Neue'"));
    EXPECT_TRUE(Logged("Searching for system font: '../etc/passwd'"));
    EXPECT_TRUE(Logged("Searching for system font: 'DejaVu Sans'"));
    EXPECT_TRUE(Logged(std::string("Loaded system font: '") + kDejaVu + "'"));
    EXPECT_TRUE(font->InitDynamicFont());
    // Loading again with another family replaces the font found before.
    font->SetSystemFontNames(String("DejaVu Sans Mono"));
    EXPECT_TRUE(font->LoadSystemFont());
    EXPECT_TRUE(Logged("Loaded system font: '/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf'"));
    // The finder is unhooked before its library is shut down, so the engine cannot call into it
    // afterwards.
    System::SetSystemFontFinder(nullptr);
    Platform::FontConfigFonts::Shutdown();
    font->Release();
}

// The tool's font file names families only: the machine's font is found when it loads.
TEST_F(GFXFontTest, AWrittenSystemFontLoadsTheMachinesFontOfItsFamily)
{
    Tools::FontDescription description;
    // The first family does not exist, so the font has to come from the second.
    description.sSystemFontNames = "Nothing Such, DejaVu Sans Mono";
    description.iGlyphPageSize = 128;
    description.fCharacterScale = 0.75f;
    EXPECT_TRUE(Tools::FontFileWriter::WriteToFile(description, (oFolder / "Resources/Fonts/Machine.fnt").c_str()));
    // Has to be set before LoadFont, because the search takes place while the file loads.
    System::SetSystemFontFinder(&Platform::FontConfigFonts::FindFamily);
    GFXFont* font = LoadFont("Machine");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetType(), GFXFont::kTypeDynamic);
    EXPECT_EQ(std::string(font->GetSystemFontNames().GetBuffer()), "Nothing Such, DejaVu Sans Mono");
    EXPECT_EQ(font->GetGlyphPageSize(), 128);
    EXPECT_EQ(font->GetCharacterScale(), 0.75f);
    EXPECT_TRUE(Logged("Loaded system font: '/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf'"));
    // Rasterising two letters shows that the font found can be used, beyond the log line naming
    // it.
    EXPECT_TRUE(font->PreloadGlyphs("Hi", 2, false));
    font->Release();
    System::SetSystemFontFinder(nullptr);
    Platform::FontConfigFonts::Shutdown();
}

// The tool's texture font: its glyph texture drawn from a font file, 16 by 16 cells in code page
// order, and the widths that drawing measured.
TEST_F(GFXFontTest, AWrittenTextureFontDrawnFromAFontFileLoadsWithItsTextureAndWidths)
{
    Tools::GlyphAtlas atlas;
    std::string error;
    ASSERT_TRUE(atlas.Build(kDejaVu, false, 0, 256, error)) << error;
    // 'A' is cell (1, 4) from the top left, 16 pixels a side; a space draws nothing. Image rows run bottom first.
    const auto coverage = [&atlas](uint32 glyph)
    {
        // Counts the pixels of one cell that are more than half covered.
        uint32 covered = 0;
        // 'A' is 65: 65 % 16 = 1 and 65 / 16 = 4, so x runs from 16 to 31 and y from 64 to 79
        // below the top, which are image rows 191 down to 176.
        for (uint32 y = 0; y < 16; ++y)
            for (uint32 x = 0; x < 16; ++x)
                covered += atlas.oImage.At(glyph % 16 * 16 + x, 255 - (glyph / 16 * 16 + y))[3] > 128 ? 1 : 0;
        return covered;
    };
    EXPECT_GT(coverage('A'), 10u);
    EXPECT_EQ(coverage(' '), 0u);
    // Widths are measured per letter, so a narrow 'i' has to come out smaller than a 'W'.
    EXPECT_LT(atlas.aWidths[uint8('i')], atlas.aWidths[uint8('W')]);

    Tools::FontDescription description;
    description.iType = GFXFont::kTypeTexture;
    description.iCodePage = 0;
    description.sTextureName = "Glyphs";
    std::copy(atlas.aWidths, atlas.aWidths + 256, description.aWidths);
    EXPECT_TRUE(Tools::FontFileWriter::WriteToFile(description, (oFolder / "Resources/Fonts/Texture.fnt").c_str()));
    GFXFont* font = LoadFont("Texture");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetType(), GFXFont::kTypeTexture);
    EXPECT_EQ(font->GetCodePage(), 0u);
    ASSERT_NE(font->GetTexture(), nullptr);
    EXPECT_STREQ(font->GetTexture()->GetName().GetBuffer(), "Glyphs");
    // The width byte that the drawing measured comes back from the file as a fraction of the cell.
    EXPECT_FLOAT_EQ(font->GetGlyphMetrics(font->GetGlyphIndex('W')).fWidth, float(atlas.aWidths[uint8('W')]) / 255.0f);
    // The euro sign is byte 0x80 of Windows-1252.
    EXPECT_EQ(font->GetGlyphIndex(0x20AC), 0x80u);
    font->Release();
}

// The tool's dynamic font carrying its font file draws from it, with no machine font to find.
TEST_F(GFXFontTest, AWrittenFontWithItsFontFileDrawsFromIt)
{
    Tools::FontDescription description;
    for (const uint8 byte : ReadWhole(kDejaVu))
        description.aFontFile.Add(byte);
    description.iGlyphPageSize = 128;
    EXPECT_TRUE(Tools::FontFileWriter::WriteToFile(description, (oFolder / "Resources/Fonts/Carried.fnt").c_str()));
    GFXFont* font = LoadFont("Carried");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetType(), GFXFont::kTypeDynamic);
    // Equal sizes show that the font data went through the file without being cut.
    EXPECT_EQ(font->GetFontFile().GetDataSize(), description.aFontFile.GetCount());
    // No system font finder is set in this test, so the rasteriser can only come from the carried
    // data.
    EXPECT_TRUE(font->HasRasteriser());
    EXPECT_TRUE(font->PreloadGlyphs("Hi", 2, false));
    font->Release();
}

TEST_F(GFXFontTest, GlyphPagesFillSlotBySlotAndUploadWhenFull)
{
    // The limit overrides the requested 512 and leads to a power of two: 200 gives 256, while 192,
    // halfway between 128 and 256, gives 128.
    GFXFont::SetMaxDynamicFontSize(200);
    GFXFont* font = NewDynamicFont(512);
    EXPECT_EQ(font->GetGlyphPageSize(), 256);
    GFXFont::SetMaxDynamicFontSize(192);
    // A changed limit counts only once the font is set up again.
    font->InitDynamicFont();
    EXPECT_EQ(font->GetGlyphPageSize(), 128);

    // Control characters succeed without a slot, so the space still comes first afterwards.
    EXPECT_TRUE(font->PreloadGlyphs("\n\t", 2, false));
    // The space takes slot 1 of page 0; control characters get nothing.
    EXPECT_EQ(font->GetGlyphIndex(' '), 1);
    EXPECT_EQ(font->GetGlyphPageCount(), 1u);
    EXPECT_TRUE(Logged("Created dynamic font page 0 (128x128x1)"));
    EXPECT_FLOAT_EQ(font->GetGlyphWidth(1), 127.0f / 255.0f);
    // A character DejaVu does not have takes the face's missing-glyph shape and a slot of its own,
    // and the next preload finds it.
    ASSERT_TRUE(font->AddGlyph(0xE000));
    EXPECT_EQ(font->GetGlyphIndex(0xE000), 2);
    EXPECT_GT(font->GetGlyphHeight(2), 0.0f);
    // These three bytes are U+E000 in UTF-8. The character already has slot 2, so the next free
    // slot stays 3.
    EXPECT_TRUE(font->PreloadGlyphs("\xEE\x80\x80", 3, true));
    EXPECT_EQ(font->GetNextGlyphSlot(), 3);
    const size_t uploadsBefore = oHost.aUpdates.size();
    uint32 added = 0;
    // Three slots are in use, so 253 more fill the page: 3 + 253 = 256. Only successful additions
    // count, because some codes in the range may add nothing.
    for (uint32 code = 0x21; added < 253; ++code)
        added += font->AddGlyph(code) ? 1 : 0;
    EXPECT_EQ(font->GetNextGlyphSlot(), 256);
    // Adding glyphs uploads nothing until the page is full, and then the whole page goes up in one
    // update.
    EXPECT_EQ(oHost.aUpdates.size(), uploadsBefore + 1);
    const uint32 next = 0x400;
    ASSERT_TRUE(font->AddGlyph(next));
    // A page holds 256 glyphs, so index 256 is the first slot of page 1.
    EXPECT_EQ(font->GetGlyphIndex(next), 256);
    EXPECT_EQ(font->GetGlyphPageCount(), 2u);
    // The page being filled uploads when it is about to be drawn.
    ASSERT_NE(font->GetGlyphPageTexture(1), nullptr);
    EXPECT_EQ(oHost.aUpdates.size(), uploadsBefore + 2);

    uint8 pages[4] = {};
    uint32 pageCount = 0;
    // Glyphs 256 and 300 are on page 1, 2 and 3 on page 0, and the control glyph 0xFF0A is on
    // none. Pages are listed once, in the order they are first met: 1, then 0.
    const uint16 glyphs[] = {256, 2, 0xFF0A, 300, 3};
    EXPECT_TRUE(font->CollectGlyphPages(glyphs, 5, pages, pageCount, 4));
    EXPECT_EQ(pageCount, 2u);
    EXPECT_EQ(pages[0], 1);
    EXPECT_EQ(pages[1], 0);
    font->Release();
}

TEST_F(GFXFontTest, FreeTypeGlyphsSitInTheirCellWithTheirMetrics)
{
    GFXFont* font = NewDynamicFont(256);
    ASSERT_TRUE(font->PreloadGlyphs("I", 1, false));
    const uint16 glyph = font->GetGlyphIndex('I');
    ASSERT_EQ(glyph, 2);
    const GFXFont::GlyphPage* page = font->GetGlyphPage(0);
    ASSERT_NE(page, nullptr);
    // An upper-case letter stands on the baseline: lifted, not as wide as the cell, about 3/4 high.
    EXPECT_GT(page->aYOffsets[2], 10);
    // Page metrics are bytes with 255 for the whole cell, so the limits 20 and 200 mean about 0.08
    // and 0.78 of it.
    EXPECT_GT(page->aWidths[2], 20);
    EXPECT_LT(page->aWidths[2], 200);
    EXPECT_GT(page->aHeights[2], 150);
    EXPECT_LT(page->aHeights[2], 255);
    font->Release();
}

// Glyph runs of a texture font: one glyph per byte, the byte itself.
struct LayoutCase
{
    const char* pName;
    const char* pText;
    // In glyph widths, not box units: the test multiplies it by the height, as a glyph of this
    // font is as wide as it is high.
    float fBoxWidth;
    // A fraction of the box's height, so 0.5 leaves room for two lines and 0.1 for ten.
    float fHeight;
    // With 1, glyphs that do not fit in the box are cut off; with 0 they are kept and lines run on
    // below it.
    uint8 iClip;
    // A position in the glyph run, or 0xFFFF for no cursor. It moves along when a break is put in
    // before it: in "abcd" the break at 2 shifts it from 3 to 4.
    uint16 iCursor;
    std::vector<uint16> aExpected;
    // Counts line feeds in the text as well as breaks made by wrapping.
    uint32 iBreaks;
    bool bTruncated;
    uint16 iExpectedCursor;
};

TEST_F(GFXFontTest, LayoutWrapsAndClipsIntoTheBox)
{
    GFXFont* font = NewFont("Layout", GFXFont::kTypeTexture);
    constexpr uint16 B = GFXFont::kLineBreak;
    // A break at a space replaces the space, so "a b" keeps three entries. A break inside a word
    // or before a comma is put in between, so "abcd" grows from four entries to five.
    const LayoutCase kCases[] = {
        {"a space b breaks at the space", "a b", 1.5f, 1.0f, 0, 0xFFFF, {'a', B, 'b'}, 1, false, 0xFFFF},
        {"a word wider than the box splits before the first glyph out", "abcd", 2.5f, 1.0f, 0, 3, {'a', 'b', B, 'c', 'd'}, 1, false, 4},
        {"three lines in a box two lines high are cut", "a\nb\nc", 10.0f, 0.5f, 1, 0xFFFF, {'a', '\n', 'b'}, 1, true, 0xFFFF},
        {"a line feed breaks", "ab\ncd", 10.0f, 0.1f, 1, 0xFFFF, {'a', 'b', '\n', 'c', 'd'}, 1, false, 0xFFFF},
        {"a comma is a place to break, before it", "ab,cd", 3.5f, 1.0f, 0, 0xFFFF, {'a', 'b', B, ',', 'c', 'd'}, 1, false, 0xFFFF},
        {"a tab is a space", "a\tb", 10.0f, 1.0f, 0, 0xFFFF, {'a', ' ', 'b'}, 0, false, 0xFFFF},
        {"a first glyph wider than the box cuts everything", "ab", 0.5f, 1.0f, 1, 0xFFFF, {}, 0, true, 0xFFFF},
        {"a line feed then a long word breaks once", "a\nbcd", 2.5f, 0.1f, 0, 0xFFFF, {'a', '\n', 'b', 'c', B, 'd'}, 2, false, 0xFFFF},
    };
    for (const LayoutCase& test : kCases)
    {
        SCOPED_TRACE(test.pName);
        const uint32 length = uint32(std::strlen(test.pText));
        // Layout can lengthen the run in place, so there is room for a break per glyph and one
        // entry more.
        std::vector<uint16> glyphs(2 * length + 1);
        uint32 count = 0;
        uint16 cursor = test.iCursor;
        ASSERT_TRUE(font->TextToGlyphIndices(glyphs.data(), count, test.pText, length, cursor, false));
        bool truncated = false;
        std::vector<Vector2> positions(glyphs.size());
        const uint32 breaks = font->ComputeTextLayout(
            glyphs.data(), count, uint32(glyphs.size()), cursor, truncated,
            {.fHeight = test.fHeight, .fBoxWidth = test.fBoxWidth * test.fHeight, .iClip = test.iClip, .pPositions = positions.data()});
        // Only the first `count` entries belong to the result, and layout changes `count` when it
        // adds breaks or cuts glyphs.
        EXPECT_EQ(std::vector<uint16>(glyphs.begin(), glyphs.begin() + count), test.aExpected);
        EXPECT_EQ(breaks, test.iBreaks);
        EXPECT_EQ(truncated, test.bTruncated);
        EXPECT_EQ(cursor, test.iExpectedCursor);
    }
    // The first glyph of a box of two glyph widths starts at its left edge, on the first line's bottom.
    std::vector<uint16> glyphs = {'a', 'b', 0};
    std::vector<Vector2> positions(3);
    uint32 count = 2;
    uint16 cursor = 0xFFFF;
    bool truncated = false;
    (void)font->ComputeTextLayout(glyphs.data(), count, 3, cursor, truncated, {.fHeight = 0.5f, .fBoxWidth = 1.5f, .pPositions = positions.data()});
    // Positions run from -1 to 1 across the box. A glyph 0.5 wide in a box of 1.5 takes a third of
    // that span, so the second one starts 2 / 3 further right.
    EXPECT_FLOAT_EQ(positions[0].x, -1.0f);
    EXPECT_FLOAT_EQ(positions[0].y, 0.0f);
    EXPECT_FLOAT_EQ(positions[1].x, -1.0f + 2.0f / 3.0f);
    font->Release();
}

TEST_F(GFXFontTest, RightToLeftAndArabicShaping)
{
    GFXFont* font = NewFont("Arabic", GFXFont::kTypeTexture);
    font->SetCodePage(6);
    font->FillCodePageTable();
    // The run is reversed, but digits that stand together keep their order: "12a" becomes "a12"
    // and not "a21".
    const std::pair<std::vector<uint16>, std::vector<uint16>> kReversals[] = {
        {{'1', '2', 'a'}, {'a', '1', '2'}}, {{'a', '1', '2'}, {'1', '2', 'a'}}, {{'a', 'b', 'c'}, {'c', 'b', 'a'}}, {{'a', 'b', 'c', ' ', '1', '2', '3'}, {'1', '2', '3', ' ', 'c', 'b', 'a'}}};
    for (const auto& [text, reversed] : kReversals)
    {
        // The font rewrites the glyphs in place, so it works on a copy of the table's entry.
        std::vector<uint16> glyphs = text;
        EXPECT_TRUE(font->ReverseGlyphsRightToLeft(glyphs.data(), 0, uint32(glyphs.size())));
        EXPECT_EQ(glyphs, reversed);
    }
    // Beh between spaces stays alone; beh beh beh: initial, medial, final; after dal (which does not
    // join on) a new word starts.
    const std::pair<std::vector<uint16>, std::vector<uint16>> kShapes[] = {
        {{' ', 0xC8, ' '}, {' ', 0xC8, ' '}},
        {{0xC8, 0xC8, 0xC8}, {0x82, 0x83, 0x81}},
        {{0xCF, 0xC8, 0xC8}, {0xCF, 0x82, 0x81}},
        {{0xC8, '.'}, {0xC8, '.'}},
    };
    for (const auto& [text, shaped] : kShapes)
    {
        std::vector<uint16> glyphs = text;
        EXPECT_TRUE(font->ApplyArabicShaping(glyphs.data(), 0, uint32(glyphs.size())));
        EXPECT_EQ(glyphs, shaped);
    }
    // Lam-alef ligatures from UTF-8: isolated after a space, final after a letter, isolated with hamza.
    const std::pair<const char*, std::vector<uint16>> kLigatures[] = {
        {" \xD9\x84\xD8\xA7", {' ', 0x7F}}, {"\xD8\xA8\xD9\x84\xD8\xA7", {0xC8, 0x1F}}, {"\xD8\xA8\xD9\x84\xD8\xA3", {0xC8, 0x7F}}};
    // Lam and alef, two characters of two bytes each, become a single glyph, so the run is shorter
    // than the text: a space, lam and alef give two glyphs.
    for (const auto& [text, expected] : kLigatures)
    {
        std::vector<uint16> glyphs(16);
        uint32 count = 0;
        uint16 cursor = 0xFFFF;
        ASSERT_TRUE(font->TextToGlyphIndices(glyphs.data(), count, text, uint32(std::strlen(text)), cursor, true));
        EXPECT_EQ(std::vector<uint16>(glyphs.begin(), glyphs.begin() + count), expected);
    }
    const uint16 three[] = {'a', 'b', 'c'};
    // Three glyphs of width 1 with two gaps of 0.1 make 3.2. No gap is added after the last glyph.
    EXPECT_FLOAT_EQ(font->GetTextWidth(three, false, 0.1f, 0, 3), 3.2f);
    font->Release();
}

TEST_F(GFXFontTest, InvalidUTF8ShowsAsSpacesAndNeverReadsPastTheText)
{
    GFXFont* font = NewFont("Bytes", GFXFont::kTypeTexture);
    // A lone continuation byte, then a lead byte whose sequence the length cuts off.
    const char text[] = {'a', char(0x80), 'b', char(0xE2), char(0x82), char(0xAC)};
    std::vector<uint16> glyphs(16);
    uint32 count = 0;
    uint16 cursor = 2;
    // The length of 5 leaves out the last byte, which would complete a three-byte character. The
    // function has to stop there although the array goes on.
    ASSERT_TRUE(font->TextToGlyphIndices(glyphs.data(), count, text, 5, cursor, true));
    // Broken input gives one space per byte: one for the lone 0x80, and two for 0xE2 and 0x82.
    EXPECT_EQ(std::vector<uint16>(glyphs.begin(), glyphs.begin() + count), (std::vector<uint16>{'a', ' ', 'b', ' ', ' '}));
    // One glyph per byte before the cursor, so it still stands at 2.
    EXPECT_EQ(cursor, 2);

    // A character the dynamic font's face lacks has the face's missing-glyph shape, not a space.
    GFXFont* dynamic = NewDynamicFont(128);
    const char* mixed = "a\xEE\x80\x80";
    // Glyphs have to be in a page before the text is converted, since a character without a slot
    // maps to 0.
    ASSERT_TRUE(dynamic->PreloadGlyphs(mixed, 4, true));
    ASSERT_TRUE(dynamic->TextToGlyphIndices(glyphs.data(), count, mixed, 4, cursor, true));
    // Four bytes but two characters: 'a' and the three-byte U+E000.
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(glyphs[1], dynamic->GetGlyphIndex(0xE000));
    EXPECT_NE(glyphs[1], dynamic->GetGlyphIndex(' '));
    dynamic->Release();
    font->Release();
}
}
}
