#pragma once

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::Tools
{
// A font as its file says it, of one of three types:
// - 1, a texture font: 256 glyphs in one texture (16 by 16 cells, glyph i the character of byte i in
//   the code page), with each glyph's width;
// - 2, a digit font: the digits and a few signs in one texture (4 by 4 cells);
// - 3, a dynamic font: glyphs drawn when needed from the machine's own font of one of its families
//   (found when the font loads) or from a font file the font carries, into glyph pages of a side in
//   pixels.
struct FontDescription
{
    uint8 iType = 3;
    // Texture fonts: 0 Windows-1252, 2, 5, 6, 7, 9 or 15 ISO 8859-N; 255 none.
    uint8 iCodePage = 255;
    // Dynamic fonts: the family names, comma-separated, or else the font file's bytes.
    EngineCore::String sSystemFontNames;
    EngineCore::Array<uint8> aFontFile;
    uint16 iGlyphPageSize = 256;
    // Texture and digit fonts: the glyph texture's name, and each glyph's width as a fraction of its
    // cell x 255.
    EngineCore::String sTextureName;
    uint8 aWidths[256];
    float fCharacterScale = 1.0f;

    FontDescription();
};

// Writes font files ("fnt") of the newest version.
class FontFileWriter
{
public:
    static void Write(const FontDescription& description, EngineCore::File& file);
    static bool WriteToBuffer(const FontDescription& description, EngineCore::Buffer& bytes);
    static bool WriteToFile(const FontDescription& description, const char* path);
};
}
