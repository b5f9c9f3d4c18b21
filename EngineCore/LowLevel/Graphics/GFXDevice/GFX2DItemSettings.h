#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"
#include "EngineCore/LowLevel/Foundation/Vector2.h"

namespace Quorin::EngineCore
{
struct GFXTextureObject;
class GFXFont;

// A screen-space quad or shape of the 2D layer, from `oMin` to `oMax` (-1..1 over the viewport),
// turned by `fRotation` radians clockwise about its centre.
struct GFXQuadSettings
{
    Vector2 oMin = {};
    Vector2 oMax = {};
    float fRotation = 0.0f;
    // 1 fills it, 0 draws its outline.
    int32 iFilled = 1;
    // Half-scale 0xRRGGBBAA: 0x80 leaves the texture as it is.
    uint32 iColor = 0x808080FF;
    // 0 alpha, 1 multiply, 2 add.
    int32 iBlendMode = 0;
    // Null draws the default white texture.
    const GFXTextureObject* pTexture = nullptr;
    // Fractions of the item cut from its sides, its texture with them.
    float fCropLeft = 0.0f;
    float fCropRight = 0.0f;
    float fCropTop = 0.0f;
    float fCropBottom = 0.0f;
    // The texture spans `scale` from `offset` across the uncropped item.
    float fOffsetU = 0.0f;
    float fOffsetV = 0.0f;
    float fScaleU = 1.0f;
    float fScaleV = 1.0f;
    bool bClampU = false;
    bool bClampV = false;
    // 3 samples nearest, others linear.
    int32 iFilter = 0;
};

// A text in the box from `oMin` to `oMax`, turned like a quad.
struct GFXTextSettings
{
    Vector2 oMin = {};
    Vector2 oMax = {};
    float fRotation = 0.0f;
    const char* pText = nullptr;
    bool bUTF8 = false;
    bool bRightToLeft = false;
    GFXFont* pFont = nullptr;
    uint32 iColor = 0x808080FF;
    int32 iBlendMode = 0;
    // Line height in box heights.
    float fTextHeight = 1.0f;
    // Horizontal: 0 centre, 1 left, 2 right, 3 justify; vertical: 0 centres the block, others put it at the top.
    int32 iHorizontalAlignment = 0;
    int32 iVerticalAlignment = 0;
    bool bFixedCase = false;
    float fLetterSpacing = 0.0f;
    float fLineSpacing = 0.0f;
    // A byte offset; the font's no-cursor value draws none.
    uint16 iCaret = 0xFFFF;
    uint32 iCaretColor = 0x808080FF;
    // The glyphs drawn, by number.
    uint16 iRangeFirst = 0;
    uint16 iRangeEnd = 0xFFFF;
    uint16 iSelectionStart = 0xFFFF;
    uint16 iSelectionEnd = 0xFFFF;
    float fCropLeft = 0.0f;
    float fCropRight = 0.0f;
    float fCropTop = 0.0f;
    float fCropBottom = 0.0f;
    bool bAntialiasing = false;
};
}
