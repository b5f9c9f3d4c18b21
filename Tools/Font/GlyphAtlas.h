#pragma once

#include "Tools/Texture/TextureImage.h"

#include <string>

namespace Quorin::Tools
{
// The glyph texture of a texture font (256 cells, 16 by 16, glyph i the character of byte i in the
// font's code page) or of a digit font (18 cells, 4 by 4 of 16: the digits, then - + . / %), drawn
// from a font file with FreeType: white, the glyph's coverage as alpha, on the line's baseline, with a
// clear pixel along each side of every cell (the glyph's edge is clipped there); and
// each glyph's advance as a fraction of its cell x 255, as the font file keeps its widths.
struct GlyphAtlas
{
    TextureImage oImage;
    uint8 aWidths[256];

    // False, with the reason in `error`, when the font file cannot be read or drawn. `side` is the
    // texture's, a power of two.
    bool Build(const std::string& fontPath, bool digits, uint8 codePage, uint32 side, std::string& error);
    // Whether FreeType, as the engine draws with it, can open the font file held in `bytes`.
    static bool CanRead(const uint8* bytes, size_t size);
};
}
