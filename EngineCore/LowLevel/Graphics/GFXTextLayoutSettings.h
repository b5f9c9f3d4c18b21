#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class Vector2;

// How a glyph run is wrapped: into a box `fBoxWidth` box heights wide, lines `fHeight` box heights
// high, spaced by `fLineSpacing` lines and glyphs by `fLetterSpacing` character heights. With `iClip`
// 1 the lines below the box are cut off. Each glyph's place and width go to `pPositions` and
// `pWidths` when given (room for the whole run).
struct GFXTextLayoutSettings
{
    bool bFixedWidth = false;
    float fLetterSpacing = 0.0f;
    float fLineSpacing = 0.0f;
    float fHeight = 0.0f;
    float fBoxWidth = 0.0f;
    uint8 iClip = 0;
    Vector2* pPositions = nullptr;
    float* pWidths = nullptr;
};
}
