// qelfont: writes font files (".fnt"): dynamic fonts that draw with the machine's own fonts or with a
// font file they carry, and texture and digit fonts, whose glyph texture it can draw from a font file.

#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "Tools/Common/GivenOnce.h"
#include "Tools/Common/ToolArguments.h"
#include "Tools/Font/FontFileWriter.h"
#include "Tools/Font/GlyphAtlas.h"
#include "Tools/Texture/TextureFileWriter.h"

#include <cstdio>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace
{
using namespace Quorin;
using EngineCore::GFXFont;
using Quorin::Tools::FontDescription;
using Quorin::Tools::FontFileWriter;
using Quorin::Tools::ToolArguments;

// A font holds one of each but the glyphs' widths.
constexpr const char* kRepeating[] = {"--width"};

// Collects a font's options in a Builder and writes the font file from it. WriteOneFile is handed
// Builder::Apply for the option and value pairs and Builder::Save for the path. Apply checks each
// value by itself, while rules between options wait for Save, because --type may come after the
// options that depend on it. With --draw, Save first has the glyph texture drawn and saved, which
// also fills in the widths that the font file is then written with.
int Usage()
{
    std::fprintf(stderr, "usage: qelfont <font.fnt> [option]... [@file]...\n"
                         "  A game finds a font as Resources/Fonts/NAME.fnt, a texture font's texture in Resources/Textures/.\n"
                         "  --type dynamic|texture|digits  the font's type (default dynamic)\n"
                         "A dynamic font draws its glyphs when needed, with one of:\n"
                         "  --system NAMES   the machine's font families to draw with, comma-separated, none empty\n"
                         "  --embed FILE     a font file (TrueType, OpenType) the font carries\n"
                         "  --page N         glyph page side in pixels, a power of two from 16 to 4096 (default 256)\n"
                         "A texture font shows the 256 characters of its code page from one texture, 16 by 16 cells; a digit\n"
                         "font the digits and - + . / %% from one texture, 4 by 4 cells:\n"
                         "  --texture NAME   the glyph texture, as the game names it (required)\n"
                         "  --code-page N    texture fonts: 0 Windows-1252 (default), 2, 5, 6, 7, 9 or 15 ISO 8859-N\n"
                         "  --width GLYPH:W  a glyph's width as a fraction of its cell x 255 (default 255), once a glyph;\n"
                         "                   a digit font reads glyphs 0 to 17 (the cells, line feed and carriage return)\n"
                         "  --draw FILE      draw the glyph texture from a font file, and take the widths from it (no --width)\n"
                         "  --texture-file PATH  where --draw writes the glyph texture (a TGA texture file)\n"
                         "  --texture-side N its side in pixels, a power of two from 64 to 4096 (default 256); a clear\n"
                         "                   pixel is left along each side of every cell\n"
                         "Any font:\n"
                         "  --scale S        width of a full-width glyph in character heights, 0.01 to 16 (default 1)\n"
                         "An argument @file reads further options from the file, an option and its value a line; '#' starts a comment.\n");
    std::fputs(Tools::GivenOnce::DescribeRepeating(kRepeating).c_str(), stderr);
    std::fputs("  (--width once a glyph)\n", stderr);
    return 2;
}

// The widest glyph, in character heights, that a text box still shows: past it texts vanish.
constexpr float kMostScale = 16.0f;
constexpr float kLeastScale = 0.01f;
// The sixteen cells are glyphs 0 to 15, and the line feed and carriage return are 16 and 17. Save
// compares this with the greatest entry of the ordered set of given glyphs, which covers the
// others too.
constexpr uint32 kLastDigitGlyph = 17;

// Options that only one kind of font reads: given to the other, they would be dropped.
constexpr const char* kDynamicOptions[] = {"--system", "--embed", "--page"};
// An option for one kind of font has to be listed in one of these two tables, or FindForeignOption
// cannot report it on the wrong kind. --type and --scale are in neither, since any font takes
// them.
constexpr const char* kTextureOptions[] = {"--texture", "--code-page", "--width", "--draw", "--texture-file", "--texture-side"};

// Holds what the options gave until Save checks it as a whole and writes it. The description alone
// cannot tell a given value from a default one, so what was given is recorded beside it.
struct Builder
{
    FontDescription oFont;
    // Empty stands for "not given" in both paths, which is why Apply refuses an empty value for
    // them.
    std::string sDrawFont, sTexturePath;
    uint32 iTextureSide = 256;
    // Tells a code page that was given from the description's own default: Save refuses a given
    // one for a digit font and sets 0 for a texture font without one.
    bool bCodePageGiven = false;
    // The names of the options seen so far, which FindForeignOption compares with the tables
    // above.
    std::set<std::string> aGiven;
    Tools::GivenOnce oOnce{kRepeating};
    // The glyphs --width gave, each once.
    std::set<uint32> aWidthGlyphs;

    // Takes one option with its value and returns false when either is refused. Many branches end
    // in "(field = value, true)": the assignment is reached only after the checks before it have
    // passed, and the comma makes the result true.
    bool Apply(const std::string& option, const std::string& value)
    {
        static constexpr ToolArguments::NamedValue kTypes[] = {
            {"dynamic", GFXFont::kTypeDynamic}, {"texture", GFXFont::kTypeTexture}, {"digits", GFXFont::kTypeDigits}};
        uint32 number = 0;
        if (!oOnce.TakeOption(option, value))
            return false;
        // Recorded before the value is checked; an option that matches no branch is taken out
        // again at the end.
        aGiven.insert(option);
        if (option == "--type")
            return ToolArguments::FindNamed(kTypes, value, number) && (oFont.iType = uint8(number), true);
        if (option == "--system")
            return CheckFamilies(value) && (oFont.sSystemFontNames = value.c_str(), true);
        if (option == "--embed")
            return ReadFontFile(value);
        if (option == "--page")
        {
            // Parsed into a local so that the font gets the size after both checks. A power of two
            // shares no bit with the number below it: 256 & 255 is 0, while 300 & 299 is 296 and
            // is refused. The lower limit of 16 keeps out 0, which would pass the bit test.
            uint16 page = 0;
            return ToolArguments::ParseNumber(value, page, uint16(16), uint16(4096)) &&
                   ((page & (page - 1)) == 0 || ToolArguments::Refuse("%u is not a power of two", page)) && (oFont.iGlyphPageSize = page, true);
        }
        if (option == "--scale")
            return ToolArguments::ParseNumber(value, oFont.fCharacterScale, kLeastScale, kMostScale);
        if (option == "--texture")
            return ToolArguments::CheckResourceName(value) && (oFont.sTextureName = value.c_str(), true);
        // The flag is set last, so it stands for a code page that was both read and known.
        if (option == "--code-page")
            return ToolArguments::ParseNumber(value, oFont.iCodePage) &&
                   (GFXFont::IsKnownCodePage(oFont.iCodePage) || ToolArguments::Refuse("%u is no code page: 0, 2, 5, 6, 7, 9 or 15", oFont.iCodePage)) &&
                   (bCodePageGiven = true);
        if (option == "--width")
        {
            std::string glyph, width;
            // Eight bits hold exactly the 256 glyphs of the width table, so a parsed index cannot
            // leave it. "65:128" sets the width of glyph 65 to 128. The narrower limit of digit
            // fonts is checked in Save, when the type is settled.
            uint8 index = 0;
            return ToolArguments::Split(value, ':', glyph, width) && ToolArguments::ParseNumber(glyph, index) &&
                   (aWidthGlyphs.insert(index).second || ToolArguments::Refuse("glyph %u's width is given twice", index)) &&
                   ToolArguments::ParseNumber(width, oFont.aWidths[index]);
        }
        // The path is stored first, and the part after the comma is the result. The file itself is
        // not opened until DrawTexture.
        if (option == "--draw")
            return sDrawFont = value, !value.empty() || ToolArguments::Refuse("a path cannot be empty");
        if (option == "--texture-file")
            return sTexturePath = value, !value.empty() || ToolArguments::Refuse("a path cannot be empty");
        if (option == "--texture-side")
            return ToolArguments::ParseNumber(value, iTextureSide, 64u, 4096u) &&
                   ((iTextureSide & (iTextureSide - 1)) == 0 || ToolArguments::Refuse("%u is not a power of two", iTextureSide));
        // No branch knew the option, so its name is removed from the record made above.
        aGiven.erase(option);
        return false;
    }

    // The engine trims each family of the list and tries them in turn: an empty one names nothing.
    static bool CheckFamilies(const std::string& list)
    {
        // Walks the list from comma to comma; the loop ends after the family that has no comma
        // behind it. In "A,,B" the second family starts and ends at position 2, so it is empty and
        // the list is refused. An empty list counts as one empty family, and a comma at the end
        // leaves one too.
        size_t first = 0;
        for (size_t end = 0; end != std::string::npos; first = end + 1)
        {
            end = list.find(',', first);
            const std::string family = list.substr(first, end == std::string::npos ? std::string::npos : end - first);
            if (family.find_first_not_of(" \t\r\n") == std::string::npos)
                return ToolArguments::Refuse("a family name cannot be empty");
        }
        return true;
    }

    // A font file the engine can draw with; a file of other bytes would be carried and never draw.
    bool ReadFontFile(const std::string& path)
    {
        oFont.aFontFile.RemoveAll(false);
        if (!ToolArguments::ReadFileBytes("qelfont", path, oFont.aFontFile))
            return false;
        // Tried on the bytes just read, so a wrong file is refused at its option and not when the
        // font is saved.
        return Tools::GlyphAtlas::CanRead(oFont.aFontFile.GetData(), oFont.aFontFile.GetCount()) ||
               ToolArguments::Refuse("FreeType cannot open it as a font file (TrueType, OpenType)");
    }

    // The first option given that the font's type does not read, or null.
    const char* FindForeignOption() const
    {
        const bool dynamic = oFont.iType == GFXFont::kTypeDynamic;
        // The two tables have different lengths and so different types, which the generic lambda
        // takes by reference. It searches in the table's order, so of several foreign options the
        // one listed first is reported, whatever their order on the command line.
        const auto find = [this](const auto& options) -> const char*
        {
            for (const char* option : options)
                if (aGiven.count(option))
                    return option;
            return nullptr;
        };
        return dynamic ? find(kTextureOptions) : find(kDynamicOptions);
    }

    // Checks the options against each other, now that the type is final, and writes nothing until
    // they have all passed. The checks that name a foreign option come first, so the later ones
    // can assume options that fit the type.
    bool Save(const char* path)
    {
        const bool dynamic = oFont.iType == GFXFont::kTypeDynamic;
        if (const char* option = FindForeignOption())
            return std::fprintf(stderr, "qelfont: %s is not for a %s font\n", option, dynamic ? "dynamic" : oFont.iType == GFXFont::kTypeTexture ? "texture" : "digit"), false;
        if (oFont.iType == GFXFont::kTypeDigits && bCodePageGiven)
            return std::fprintf(stderr, "qelfont: --code-page is not for a digit font\n"), false;
        // Both sides are true when neither source was given and both are false when the two were,
        // so equality refuses each of these cases and lets exactly one source through.
        if (dynamic && oFont.sSystemFontNames.IsEmpty() == !oFont.aFontFile.GetCount())
            return std::fprintf(stderr, "qelfont: a dynamic font takes --system or --embed, one of them\n"), false;
        if (!dynamic && oFont.sTextureName.IsEmpty())
            return std::fprintf(stderr, "qelfont: a texture or digit font takes --texture\n"), false;
        // One path without the other is refused: there would be a font to draw from and nowhere to
        // put the texture, or the reverse.
        if (!dynamic && sDrawFont.empty() != sTexturePath.empty())
            return std::fprintf(stderr, "qelfont: --draw and --texture-file go together\n"), false;
        if (!sDrawFont.empty() && !aWidthGlyphs.empty())
            return std::fprintf(stderr, "qelfont: --draw takes every glyph's width from the font file: --width would be dropped\n"), false;
        // A digit font's glyphs are its sixteen cells and the line feed and carriage return after them.
        if (oFont.iType == GFXFont::kTypeDigits && !aWidthGlyphs.empty() && *aWidthGlyphs.rbegin() > kLastDigitGlyph)
            return std::fprintf(stderr, "qelfont: bad option '--width %u:%u': a digit font reads the widths of glyphs 0 to %u\n", *aWidthGlyphs.rbegin(),
                                oFont.aWidths[*aWidthGlyphs.rbegin()], kLastDigitGlyph),
                   false;
        // The usage text promises code page 0 as the default of texture fonts, so it is set here
        // before drawing and writing use it.
        if (oFont.iType == GFXFont::kTypeTexture && !bCodePageGiven)
            oFont.iCodePage = 0;
        // Drawing has to come before the font file, as it replaces the widths that the file
        // stores. If it fails, no font file is written; if the font file fails afterwards, the
        // texture is already saved.
        if (!dynamic && !sDrawFont.empty() && !DrawTexture())
            return false;
        return FontFileWriter::WriteToFile(oFont, path);
    }

    // Draws the glyph texture from the font file and saves it, leaving the widths in the
    // description for the caller.
    bool DrawTexture()
    {
        Tools::GlyphAtlas atlas;
        std::string error;
        std::vector<uint8> bytes;
        if (!atlas.Build(sDrawFont, oFont.iType == GFXFont::kTypeDigits, oFont.iCodePage, iTextureSide, error))
            return std::fprintf(stderr, "qelfont: %s\n", error.c_str()), false;
        // All 256 widths are replaced, which is why Save refuses --width together with --draw.
        std::copy(atlas.aWidths, atlas.aWidths + 256, oFont.aWidths);
        // The image is encoded in memory first, and the texture's file is saved only if that
        // worked.
        return Tools::TextureFileWriter::WriteTGA(atlas.oImage, 32, false, false, 1, bytes) && Tools::TextureFileWriter::SaveFile(sTexturePath, bytes);
    }
};
}

int main(int argc, char** argv)
{
    Builder builder;
    // Both callbacks refer to the same builder, so Save sees what Apply collected.
    return ToolArguments::WriteOneFile(
        argc, argv, "qelfont", &Usage, [&builder](const std::string& option, const std::string& value) { return builder.Apply(option, value); },
        [&builder](const char* path) { return builder.Save(path); });
}
