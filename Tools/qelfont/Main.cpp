// qelfont: writes font files (".fnt"): dynamic fonts that draw with the machine's own fonts or with a
// font file they carry, and texture and digit fonts, whose glyph texture it can draw from a font file.

#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "Tools/Common/ToolArguments.h"
#include "Tools/Font/FontFileWriter.h"
#include "Tools/Font/GlyphAtlas.h"
#include "Tools/Texture/TextureFileWriter.h"

#include <cstdio>
#include <algorithm>
#include <vector>

namespace
{
using namespace Quorin;
using EngineCore::GFXFont;
using Quorin::Tools::FontDescription;
using Quorin::Tools::FontFileWriter;
using Quorin::Tools::ToolArguments;

int Usage()
{
    std::fprintf(stderr, "usage: qelfont <font.fnt> [option]... [@file]...\n"
                         "  --type dynamic|texture|digits  the font's type (default dynamic)\n"
                         "A dynamic font draws its glyphs when needed, with one of:\n"
                         "  --system NAMES   the machine's font families to draw with, comma-separated\n"
                         "  --embed FILE     a font file (TrueType, OpenType) the font carries\n"
                         "  --page N         glyph page side in pixels, a power of two from 16 to 4096 (default 256)\n"
                         "A texture font shows the 256 characters of its code page from one texture, 16 by 16 cells; a digit\n"
                         "font the digits and - + . / %% from one texture, 4 by 4 cells:\n"
                         "  --texture NAME   the glyph texture, as the game names it (required)\n"
                         "  --code-page N    texture fonts: 0 Windows-1252 (default), 2, 5, 6, 7, 9 or 15 ISO 8859-N\n"
                         "  --width GLYPH:W  a glyph's width as a fraction of its cell x 255 (default 255)\n"
                         "  --draw FILE      draw the glyph texture from a font file, and take the widths from it\n"
                         "  --texture-file PATH  where --draw writes the glyph texture (a TGA texture file)\n"
                         "  --texture-side N its side in pixels, a power of two from 64 to 4096 (default 256)\n"
                         "Any font:\n"
                         "  --scale S        glyph size in the cell (default 1)\n"
                         "An argument @file reads further options from the file, one per line; '#' starts a comment.\n");
    return 2;
}

struct Builder
{
    FontDescription oFont;
    std::string sDrawFont, sTexturePath;
    uint32 iTextureSide = 256;
    bool bCodePageGiven = false;

    bool Apply(const std::string& option, const std::string& value)
    {
        static constexpr ToolArguments::NamedValue kTypes[] = {
            {"dynamic", GFXFont::kTypeDynamic}, {"texture", GFXFont::kTypeTexture}, {"digits", GFXFont::kTypeDigits}};
        uint32 number = 0;
        if (option == "--type")
            return ToolArguments::FindNamed(kTypes, value, number) && (oFont.iType = uint8(number), true);
        if (option == "--system")
            return oFont.sSystemFontNames = value.c_str(), !value.empty();
        if (option == "--embed")
            return oFont.aFontFile.RemoveAll(false), ToolArguments::ReadFileBytes("qelfont", value, oFont.aFontFile) && oFont.aFontFile.GetCount() > 0;
        if (option == "--page")
        {
            uint16 page = 0;
            return ToolArguments::ParseNumber(value, page, uint16(16), uint16(4096)) && (page & (page - 1)) == 0 && (oFont.iGlyphPageSize = page, true);
        }
        if (option == "--scale")
            return ToolArguments::ParseNumber(value, oFont.fCharacterScale) && oFont.fCharacterScale > 0.0f;
        if (option == "--texture")
            return oFont.sTextureName = value.c_str(), !value.empty();
        if (option == "--code-page")
            return ToolArguments::ParseNumber(value, oFont.iCodePage) && GFXFont::IsKnownCodePage(oFont.iCodePage) && (bCodePageGiven = true);
        if (option == "--width")
        {
            std::string glyph, width;
            uint8 index = 0;
            return ToolArguments::Split(value, ':', glyph, width) && ToolArguments::ParseNumber(glyph, index) &&
                   ToolArguments::ParseNumber(width, oFont.aWidths[index]);
        }
        if (option == "--draw")
            return sDrawFont = value, !value.empty();
        if (option == "--texture-file")
            return sTexturePath = value, !value.empty();
        if (option == "--texture-side")
            return ToolArguments::ParseNumber(value, iTextureSide, 64u, 4096u) && (iTextureSide & (iTextureSide - 1)) == 0;
        return false;
    }

    bool Save(const char* path)
    {
        const bool dynamic = oFont.iType == GFXFont::kTypeDynamic;
        if (dynamic && oFont.sSystemFontNames.IsEmpty() == !oFont.aFontFile.GetCount())
            return std::fprintf(stderr, "qelfont: a dynamic font takes --system or --embed, one of them\n"), false;
        if (!dynamic && oFont.sTextureName.IsEmpty())
            return std::fprintf(stderr, "qelfont: a texture or digit font takes --texture\n"), false;
        if (!dynamic && sDrawFont.empty() != sTexturePath.empty())
            return std::fprintf(stderr, "qelfont: --draw and --texture-file go together\n"), false;
        if (oFont.iType == GFXFont::kTypeTexture && !bCodePageGiven)
            oFont.iCodePage = 0;
        if (!dynamic && !sDrawFont.empty() && !DrawTexture())
            return false;
        return FontFileWriter::WriteToFile(oFont, path);
    }

    bool DrawTexture()
    {
        Tools::GlyphAtlas atlas;
        std::string error;
        std::vector<uint8> bytes;
        if (!atlas.Build(sDrawFont, oFont.iType == GFXFont::kTypeDigits, oFont.iCodePage, iTextureSide, error))
            return std::fprintf(stderr, "qelfont: %s\n", error.c_str()), false;
        std::copy(atlas.aWidths, atlas.aWidths + 256, oFont.aWidths);
        return Tools::TextureFileWriter::WriteTGA(atlas.oImage, 32, false, false, 1, bytes) && Tools::TextureFileWriter::SaveFile(sTexturePath, bytes);
    }
};
}

int main(int argc, char** argv)
{
    Builder builder;
    return ToolArguments::WriteOneFile(
        argc, argv, "qelfont", &Usage, [&builder](const std::string& option, const std::string& value) { return builder.Apply(option, value); },
        [&builder](const char* path) { return builder.Save(path); });
}
