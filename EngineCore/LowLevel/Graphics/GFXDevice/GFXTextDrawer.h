#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"

namespace Quorin::EngineCore
{
class GFXDevice;
class Matrix44;
class Vector2;
struct GFXTextSettings;

// Texts in a device's 2D section (`GFX2DLayer::Begin2D`). The drawer keeps its glyph and line buffers
// from one text to the next, so its owner keeps the drawer and hands it the device each time.
class GFXTextDrawer
{
public:
    // A text (`GFXTextSettings`). The layout wraps at the box width and drops the lines below the box;
    // the top and bottom crops (box fractions) cut glyphs exactly. Glyphs numbered from the range's
    // first up to its end are drawn; a caret draws a one-pixel line in its colour. Selection, left and
    // right crops are accepted and not used. False without a font, a texture or a texture font without
    // its texture, a 2D ring that cannot hold the text, or a program that cannot be made current.
    bool DrawText(GFXDevice& device, const GFXTextSettings& settings);

private:
    // One line of a text being drawn: its glyphs in the glyph buffer, its bottom, its width (em) and
    // its horizontal place and scale.
    struct TextLine
    {
        uint32 iFirst;
        uint32 iCount;
        float fBottom;
        float fWidth;
        float fLeft;
        float fScale;
    };
    // The caret of a text, from its glyph position in the laid-out lines.
    bool DrawTextCaret(GFXDevice& device, const GFXTextSettings& settings, uint16 caret, float lineHeight, const Matrix44& model);
    // The caret from `lower` to `upper`: upright, a filled column one pixel wide; turned, a line.
    static bool DrawCaretLine(GFXDevice& device, const Vector2& lower, const Vector2& upper, uint32 color);

    Array<uint16, kMemoryTagTextures> aGlyphIndices;
    Array<TextLine, kMemoryTagTextures> aTextLines;
};
}
