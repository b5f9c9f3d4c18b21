// qelfont: writes font files (".fnt") that draw with the machine's own fonts.

#include "Tools/Common/ToolArguments.h"
#include "Tools/Font/FontFileWriter.h"

#include <cstdio>
#include <cstdlib>

namespace
{
using Quorin::Tools::FontDescription;
using Quorin::Tools::FontFileWriter;
using Quorin::Tools::ToolArguments;

int Usage()
{
    std::fprintf(stderr, "usage: qelfont <font.fnt> [option]... [@file]...\n"
                         "  --system NAMES   the machine's font families to draw with, comma-separated (required)\n"
                         "  --page N         glyph page side in pixels, a power of two from 16 to 4096 (default 256)\n"
                         "  --scale S        glyph size in the cell (default 1)\n"
                         "An argument @file reads further options from the file, one per line; '#' starts a comment.\n");
    return 2;
}

bool Apply(FontDescription& description, const std::string& option, const std::string& value)
{
    char* end = nullptr;
    if (option == "--system")
        return description.sSystemFontNames = value.c_str(), !value.empty();
    if (option == "--page")
    {
        const unsigned long page = std::strtoul(value.c_str(), &end, 10);
        description.iGlyphPageSize = Quorin::uint16(page);
        return *end == 0 && page >= 16 && page <= 4096 && (page & (page - 1)) == 0;
    }
    if (option == "--scale")
    {
        description.fCharacterScale = std::strtof(value.c_str(), &end);
        return *end == 0 && description.fCharacterScale > 0.0f;
    }
    return false;
}
}

int main(int argc, char** argv)
{
    FontDescription description;
    return ToolArguments::WriteOneFile(
        argc, argv, "qelfont", &Usage, [&description](const std::string& option, const std::string& value) { return Apply(description, option, value); },
        [&description](const char* path) {
            if (description.sSystemFontNames.IsEmpty())
            {
                std::fprintf(stderr, "qelfont: --system names no family\n");
                return false;
            }
            return FontFileWriter::WriteToFile(description, path);
        });
}
