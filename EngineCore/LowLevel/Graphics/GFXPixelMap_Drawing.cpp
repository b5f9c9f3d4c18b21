/*
 * Draws points, lines and rectangles into a pixel map's memory, with a plain colour or a brush.
 * DrawPoint, DrawLine and DrawRectangle check that the map is locked and pick the solid or brush
 * path by the pen and fill modes; the helpers below them rely on that check. Pen and fill colours
 * are byte-swapped into the pixels' channel order, and all but solid points then pass through
 * WritePixel and the blend mode. WritePixel does not record what changed, so its callers must see
 * to GrowDirty.
 */
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"

#include "EngineCore/LowLevel/Graphics/GFXPixelWork.h"

namespace Quorin::EngineCore
{
namespace
{
// As a tint this changes nothing, since p * 255 / 255 = p, so DrawBrushAt skips the multiplication
// for it.
constexpr uint32 kOpaqueWhite = 0xFFFFFFFF;

// Channel 0 is the lowest byte of a pixel and channel 3, the alpha, the highest.
uint32 Channel(uint32 word, uint32 index) { return (word >> (index * 8)) & 0xFF; }

// Each channel of `a` and `b` through `combine`.
template <typename Combine>
uint32 Combine4(uint32 a, uint32 b, Combine&& combine)
{
    uint32 result = 0;
    for (uint32 i = 0; i < 4; ++i)
        result |= (uint32(combine(Channel(a, i), Channel(b, i))) & 0xFF) << (i * 8);
    return result;
}

// Treats 255 as one and rounds down: 255 keeps a channel as it is, and 128 with 128 gives 16384 /
// 255 = 64.
uint32 Modulate(uint32 pixel, uint32 color)
{
    return Combine4(pixel, color, [](uint32 p, uint32 c) { return p * c / 255; });
}

// `d` is the pixel in the map and `c` the incoming one. A mode not listed leaves the map's pixel
// unchanged.
uint32 Blend(uint8 mode, uint32 d, uint32 c)
{
    switch (mode)
    {
    case GFXPixelMap::kBlendModeReplace: return c;
    case GFXPixelMap::kBlendModeMultiply: return Modulate(d, c);
    case GFXPixelMap::kBlendModeAdd: return Combine4(d, c, [](uint32 x, uint32 y) { return x + y > 255 ? 255 : x + y; });
    case GFXPixelMap::kBlendModeDecal:
    case GFXPixelMap::kBlendModeDecalAddAlpha:
    case GFXPixelMap::kBlendModeDecalSubtractAlpha:
    {
        // Signed, because the step from the old channel to the new one can be negative: from 200
        // towards 100 at alpha 128 it is -12800 / 255 = -50, which gives 150.
        const int32 a = int32(Channel(c, 3));
        if (a == 0)
            return d;
        uint32 result = 0;
        for (uint32 i = 0; i < 3; ++i)
        {
            const int32 from = int32(Channel(d, i));
            result |= uint32(from + a * (int32(Channel(c, i)) - from) / 255) << (i * 8);
        }
        // Plain decal keeps the map's alpha; the other two raise or lower it by the incoming
        // alpha, held within 0 to 255.
        int32 alpha = int32(Channel(d, 3));
        if (mode == GFXPixelMap::kBlendModeDecalAddAlpha)
            alpha = alpha + a > 255 ? 255 : alpha + a;
        else if (mode == GFXPixelMap::kBlendModeDecalSubtractAlpha)
            alpha = alpha - a < 0 ? 0 : alpha - a;
        return result | uint32(alpha) << 24;
    }
    default: return d;
    }
}
}

// The check covers the index alone: an x beyond the map's width would land on a later row, so
// callers must clamp their coordinates first.
void GFXPixelMap::WritePixel(uint32 index, uint32 color)
{
    if (index < aPixels.GetCount())
        aPixels[index] = Blend(iBlendMode, aPixels[index], color);
}

// Stores the colour directly, whatever the blend mode, unlike lines and fills.
void GFXPixelMap::DrawPointSolid(uint32 x, uint32 y)
{
    x = ClampX(x);
    y = ClampY(y);
    aPixels[x + y * uint32(iWidth)] = __builtin_bswap32(iPenColor);
    GrowDirty(x, y, x, y);
}

void GFXPixelMap::DrawBrushAt(int64 x, int64 y, const Brush& brush)
{
    if (!brush.iWidth || !brush.iHeight)
        return;
    // Signed 64-bit, since the corner goes negative when the origin reaches over the map's left or
    // top edge.
    const int64 cornerX = x - brush.iOriginX, cornerY = y - brush.iOriginY;
    const int64 lastX = int64(iWidth) - 1, lastY = int64(iHeight) - 1;
    int64 right = cornerX + brush.iWidth - 1, bottom = cornerY + brush.iHeight - 1;
    if (right < 0 || bottom < 0)
        return;
    right = right < lastX ? right : lastX;
    bottom = bottom < lastY ? bottom : lastY;
    const int64 left = cornerX < 0 ? 0 : (cornerX < lastX ? cornerX : lastX);
    const int64 top = cornerY < 0 ? 0 : (cornerY < lastY ? cornerY : lastY);
    if (!GFXPixelWork::Pay(GFXPixelWork::kBlend, uint64(right - left + 1) * uint64(bottom - top + 1)))
        return;
    // Brush columns and rows left of or above the map are skipped.
    const int64 skipX = cornerX < 0 ? -cornerX : 0, skipY = cornerY < 0 ? -cornerY : 0;
    const uint32 tint = __builtin_bswap32(iPenColor);
    for (int64 my = top; my <= bottom; ++my)
    {
        // Example: a brush 8 wide with origin 4, drawn at x = 1, has its corner at -3. Its columns
        // 3 to 7 then land on map columns 0 to 4, with skipX = 3.
        const uint32* row = brush.aPixels.GetData() + uint64(skipY + my - top) * brush.iWidth + skipX;
        for (int64 mx = left; mx <= right; ++mx)
        {
            const uint32 pixel = row[mx - left];
            WritePixel(uint32(mx + my * iWidth), iPenColor == kOpaqueWhite ? pixel : Modulate(pixel, tint));
        }
    }
    GrowDirty(uint32(left), uint32(top), uint32(right), uint32(bottom));
}

// A brush pen whose brush no longer exists draws nothing, and so does any other pen mode.
void GFXPixelMap::DrawPoint(uint32 x, uint32 y)
{
    if (!IsLocked())
        return;
    if (iPenMode == kPenModeSolid)
        DrawPointSolid(x, y);
    else if (const Brush* brush = iPenMode == kPenModeBrush ? FindBrush(sPenBrush) : nullptr)
        DrawBrushAt(x, y, *brush);
}

// Calls `step` for each point from the first end to the last, both included. The longer axis moves
// by one each time, so it meets its end exactly, while `e` gathers the shorter axis's share and
// moves that axis once past half a pixel. From 0,0 to 4,2 the points are 0,0 1,0 2,1 3,1 4,2.
template <typename Step>
void GFXPixelMap::WalkLine(int64 x1, int64 y1, int64 x2, int64 y2, Step&& step)
{
    const int64 dx = x2 - x1, dy = y2 - y1;
    const int64 sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    const int64 ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
    int64 x = x1, y = y1, e = 0;
    if (ax < ay)
    {
        for (;;)
        {
            step(x, y);
            if (y == y2)
                return;
            e += 2 * ax;
            y += sy;
            if (e > ay)
            {
                x += sx;
                e -= 2 * ay;
            }
        }
    }
    for (;;)
    {
        step(x, y);
        if (x == x2)
            return;
        e += 2 * ay;
        x += sx;
        if (e > ax)
        {
            y += sy;
            e -= 2 * ax;
        }
    }
}

// Must match the number of points WalkLine visits, as lines are paid for by it: 0,0 to 4,2 gives 4
// + 1 = 5. The differences are taken larger minus smaller because the coordinates are unsigned.
uint64 GFXPixelMap::CountLineSteps(uint32 x1, uint32 y1, uint32 x2, uint32 y2)
{
    const uint32 dx = x1 < x2 ? x2 - x1 : x1 - x2, dy = y1 < y2 ? y2 - y1 : y1 - y2;
    return uint64(dx > dy ? dx : dy) + 1;
}

// Both ends must already lie inside the map, which keeps every point between them inside too.
void GFXPixelMap::DrawLineSolid(uint32 x1, uint32 y1, uint32 x2, uint32 y2)
{
    if (!GFXPixelWork::Pay(GFXPixelWork::kBlend, CountLineSteps(x1, y1, x2, y2)))
        return;
    const uint32 color = __builtin_bswap32(iPenColor);
    WalkLine(x1, y1, x2, y2, [&](int64 x, int64 y) { WritePixel(uint32(x + y * iWidth), color); });
}

void GFXPixelMap::DrawLineBrush(uint32 x1, uint32 y1, uint32 x2, uint32 y2)
{
    // Each stamp pays for its own pixels; the walk, for its steps.
    const Brush* brush = FindBrush(sPenBrush);
    if (brush && GFXPixelWork::Pay(GFXPixelWork::kCopy, CountLineSteps(x1, y1, x2, y2)))
        WalkLine(x1, y1, x2, y2, [&](int64 x, int64 y) { DrawBrushAt(x, y, *brush); });
}

void GFXPixelMap::DrawLine(uint32 x1, uint32 y1, uint32 x2, uint32 y2)
{
    if (!IsLocked() || (iPenMode != kPenModeSolid && iPenMode != kPenModeBrush))
        return;
    x1 = ClampX(x1);
    x2 = ClampX(x2);
    y1 = ClampY(y1);
    y2 = ClampY(y2);
    // Covers the line between its ends. Brush stamps can reach beyond that, and DrawBrushAt adds
    // their area itself.
    GrowDirty(x1 < x2 ? x1 : x2, y1 < y2 ? y1 : y2, x1 < x2 ? x2 : x1, y1 < y2 ? y2 : y1);
    if (iPenMode == kPenModeSolid)
        DrawLineSolid(x1, y1, x2, y2);
    else
        DrawLineBrush(x1, y1, x2, y2);
}

// Expects ordered edges inside the map, both inclusive; with right below left the unsigned width
// would wrap around.
void GFXPixelMap::FillRectangle(uint32 left, uint32 top, uint32 right, uint32 bottom)
{
    const Brush* brush = iFillMode == kFillModeBrush ? FindBrush(sFillBrush) : nullptr;
    const bool tiled = brush && brush->iWidth && brush->iHeight;
    // The brush is looked at first, so a fill that has nothing to draw costs nothing.
    if ((iFillMode != kFillModeSolid && !tiled) || !GFXPixelWork::Pay(GFXPixelWork::kBlend, uint64(right - left + 1) * (bottom - top + 1)))
        return;
    const uint32 fill = __builtin_bswap32(iFillColor);
    if (iFillMode == kFillModeSolid)
    {
        for (uint32 y = top; y <= bottom; ++y)
            for (uint32 x = left; x <= right; ++x)
                WritePixel(x + y * iWidth, fill);
        return;
    }
    // Tiled from the map's origin, so that neighbouring rectangles join seamlessly.
    for (uint32 y = top; y <= bottom; ++y)
    {
        // The brush repeats by remainder, shifted by its origin: at a width of 8 and an origin of
        // 2, map column 6 reads brush column 0.
        const uint32* row = brush->aPixels.GetData() + uint64((y + brush->iOriginY) % brush->iHeight) * brush->iWidth;
        for (uint32 x = left; x <= right; ++x)
            WritePixel(x + y * iWidth, Modulate(row[(x + brush->iOriginX) % brush->iWidth], fill));
    }
}

void GFXPixelMap::OutlineRectangle(uint32 left, uint32 top, uint32 right, uint32 bottom)
{
    if (iPenMode == kPenModeBrush)
    {
        // Each side pays for its own walk and stamps, so the budget can run out partway round the
        // outline.
        DrawLineBrush(left, top, left, bottom);
        DrawLineBrush(left, bottom, right, bottom);
        DrawLineBrush(right, bottom, right, top);
        DrawLineBrush(right, top, left, top);
        return;
    }
    // Counts two full rows and two full columns, corners included in both, as the loops below
    // write them: 10 by 5 pixels make (10 + 5) * 2 = 30 writes.
    if (iPenMode != kPenModeSolid || !GFXPixelWork::Pay(GFXPixelWork::kBlend, (uint64(right - left + 1) + (bottom - top + 1)) * 2))
        return;
    const uint32 pen = __builtin_bswap32(iPenColor);
    for (const uint32 y : {top, bottom})
        for (uint32 x = left; x <= right; ++x)
            WritePixel(x + y * iWidth, pen);
    for (uint32 y = top; y <= bottom; ++y)
    {
        WritePixel(left + y * iWidth, pen);
        WritePixel(right + y * iWidth, pen);
    }
}

void GFXPixelMap::DrawRectangle(uint32 x1, uint32 y1, uint32 x2, uint32 y2)
{
    if (!IsLocked())
        return;
    const uint32 left = ClampX(x1 < x2 ? x1 : x2), right = ClampX(x1 < x2 ? x2 : x1);
    const uint32 top = ClampY(y1 < y2 ? y1 : y2), bottom = ClampY(y1 < y2 ? y2 : y1);
    GrowDirty(left, top, right, bottom);
    // Filled first, so that the outline is drawn over the edge of the fill.
    FillRectangle(left, top, right, bottom);
    OutlineRectangle(left, top, right, bottom);
}
}
