#include "Tools/Font/GlyphAtlas.h"

#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "Tools/Common/ToolArguments.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <string>

namespace Quorin::Tools
{
namespace
{
// The characters of a digit font's cells, in cell order (cell 15 is the font's stand-in for the rest).
constexpr char kDigitCharacters[] = "0123456789-+./%";
// Pixels left clear along each side of a cell: a glyph drawn with filtering samples past its cell's
// edge, and would show its neighbour's edge there.
constexpr uint32 kGap = 1;

// One face for the whole atlas, released on every way out.
struct Face
{
    FT_Library pLibrary = nullptr;
    FT_Face pFace = nullptr;
    ~Face()
    {
        if (pFace)
            FT_Done_Face(pFace);
        if (pLibrary)
            FT_Done_FreeType(pLibrary);
    }
};
}

bool GlyphAtlas::CanRead(const uint8* bytes, size_t size)
{
    Face face;
    return !FT_Init_FreeType(&face.pLibrary) && !FT_New_Memory_Face(face.pLibrary, bytes, FT_Long(size), 0, &face.pFace);
}

bool GlyphAtlas::Build(const std::string& fontPath, bool digits, uint8 codePage, uint32 side, std::string& error)
{
    const uint32 grid = digits ? 4 : 16, cell = side / grid;
    std::memset(aWidths, 0, sizeof aWidths);
    oImage = TextureImage(side, side);
    for (uint32 i = 0; i < side * side; ++i)
        std::memset(&oImage.aPixels[i * 4], 255, 3);
    if (cell < 4)
        return error = "a texture of " + std::to_string(side) + " pixels leaves cells under 4 pixels", false;
    // Read through the regular-file check: a pipe or a device under the name would hold the tool.
    std::string bytes;
    if (!ToolArguments::ReadFileText(fontPath, bytes))
        return error = ToolArguments::GetRefusal(), false;
    Face face;
    if (FT_Init_FreeType(&face.pLibrary) ||
        FT_New_Memory_Face(face.pLibrary, reinterpret_cast<const FT_Byte*>(bytes.data()), FT_Long(bytes.size()), 0, &face.pFace))
        return error = "cannot read the font file '" + fontPath + "'", false;
    // The glyphs stand on a baseline a fifth of the cell up, a cell high from descender to ascender.
    const uint32 pixels = cell * 3 / 4, baseline = cell - cell / 5;
    if (FT_Set_Pixel_Sizes(face.pFace, 0, pixels))
        return error = "cannot size the font's glyphs", false;
    const uint32 count = digits ? uint32(sizeof kDigitCharacters - 1) : 256;
    for (uint32 index = 0; index < count; ++index)
    {
        const uint32 code = digits ? uint32(uint8(kDigitCharacters[index])) : EngineCore::GFXFont::GetCodePageCharacter(codePage, uint8(index));
        if (!code || FT_Load_Char(face.pFace, code, FT_LOAD_RENDER))
            continue;
        const FT_GlyphSlot glyph = face.pFace->glyph;
        aWidths[index] = uint8(std::min<uint32>(255, uint32(glyph->advance.x >> 6) * 255 / cell));
        const int32 left = int32(cell * (index % grid)) + glyph->bitmap_left, top = int32(cell * (index / grid) + baseline) - glyph->bitmap_top;
        // Only inside the glyph's own cell, short of its edges by the gap; rows counted from the top,
        // the image's from the bottom.
        const int32 cellLeft = int32(cell * (index % grid) + kGap), cellRight = int32(cell * (index % grid + 1) - kGap);
        const int32 cellTop = int32(cell * (index / grid) + kGap), cellBottom = int32(cell * (index / grid + 1) - kGap);
        for (uint32 row = 0; row < glyph->bitmap.rows; ++row)
            for (uint32 column = 0; column < glyph->bitmap.width; ++column)
            {
                const int32 x = left + int32(column), y = top + int32(row);
                if (x < cellLeft || x >= cellRight || y < cellTop || y >= cellBottom)
                    continue;
                oImage.At(uint32(x), side - 1 - uint32(y))[3] = glyph->bitmap.buffer[row * uint32(glyph->bitmap.pitch) + column];
            }
    }
    return true;
}
}
