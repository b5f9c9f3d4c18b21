/*
 * Turns the settings of a quad, round rectangle, ellipse or fade into 2D vertices and hands them
 * to the device's 2D layer. The shape methods first check for a context and set up the 2D item; a
 * quad or a whole filled ellipse may then use a cached unit shape, and everything else is computed
 * as points and drawn at once. Round shapes gather their points in a ShapePoints object on the
 * stack, which the layer reads back through a callback. The fade opens and closes its own 2D
 * section around a quad, while the other methods expect one to be open.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXShapeDrawer.h"

#include "EngineCore/LowLevel/Foundation/Math.h"
#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFX2DItemSettings.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFX2DLayer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDeviceCaps.h"

#include <algorithm>
#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
constexpr float kPi = 3.14159265358979f;
// Both ends of the quarter turn are included, so nine points make eight steps of pi/16. The angle
// step in DrawRoundRectangle depends on this count.
constexpr uint32 kCornerPoints = 9;
constexpr uint32 kEllipseSegments = 32;
// The largest shape is a filled round rectangle: 1 centre, 4 * 9 corner points and 1 closing
// point, 38 in all. An ellipse takes 34. Raise this along with the two counts above, as adding a
// point does not check for room.
constexpr uint32 kMostShapePoints = 40;

// Corner `index` of a quad's five-point walk from the bottom left, from its (left, right, bottom, top).
void WriteQuadCorner(float* out, const float (&sides)[4], uint32 index)
{
    // Index 2 picks sides[1] and sides[3], the top right; index 4 is index 0 again, which closes
    // an outline.
    constexpr uint8 kRight[5] = {0, 1, 1, 0, 0}, kTop[5] = {0, 0, 1, 1, 0};
    out[0] = sides[kRight[index]];
    out[1] = sides[2 + kTop[index]];
}

// The points of one shape with their texture coordinates, clamped into the crop rectangle and the
// cropped texture range; positions out of the crop are flattened against its lines.
class ShapePoints
{
public:
    ShapePoints(const GFXQuadSettings& item, const GFX2DLayer::TextureRect& rect)
        : oMin(item.oMin), fWidth(item.oMax.x - item.oMin.x), fHeight(item.oMax.y - item.oMin.y), oRect(rect)
    {
        // Crops are fractions of the item's size: on an item from -1 to 1, a left crop of 0.25
        // puts the line at -0.5.
        aBox[0] = item.oMin.x + item.fCropLeft * fWidth;
        aBox[1] = item.oMax.x - item.fCropRight * fWidth;
        aBox[2] = item.oMin.y + item.fCropBottom * fHeight;
        aBox[3] = item.oMax.y - item.fCropTop * fHeight;
        const float u[2] = {rect.fU + item.fCropLeft * rect.fScaleU, rect.fU + (1.0f - item.fCropRight) * rect.fScaleU};
        const float v[2] = {rect.fV + item.fCropBottom * rect.fScaleV, rect.fV + (1.0f - item.fCropTop) * rect.fScaleV};
        // A negative scale mirrors the texture and reverses its ends: offset 1 with scale -1 gives
        // 1 and 0. They are sorted because std::clamp needs the lower bound first.
        aTexture[0] = std::min(u[0], u[1]);
        aTexture[1] = std::max(u[0], u[1]);
        aTexture[2] = std::min(v[0], v[1]);
        aTexture[3] = std::max(v[0], v[1]);
    }

    // A point whose texture coordinate follows its place in the item.
    void Add(float x, float y)
    {
        // An item without width or height has no place to measure, so the coordinate stays at the
        // start of the texture range instead of dividing by zero.
        const float u = fWidth > 0.0f ? (x - oMin.x) / fWidth : 0.0f, v = fHeight > 0.0f ? (y - oMin.y) / fHeight : 0.0f;
        AddWithTexture(x, y, oRect.fU + u * oRect.fScaleU, oRect.fV + v * oRect.fScaleV);
    }
    void AddWithTexture(float x, float y, float u, float v)
    {
        float* point = aPoints[iCount++];
        // Crops that overlap put the far line before the near one, such as 0.6 and 0.4. Raising
        // the upper bound keeps std::clamp valid and flattens the shape onto the near line.
        point[0] = std::clamp(x, aBox[0], std::max(aBox[0], aBox[1]));
        point[1] = std::clamp(y, aBox[2], std::max(aBox[2], aBox[3]));
        point[2] = std::clamp(u, aTexture[0], aTexture[1]);
        point[3] = std::clamp(v, aTexture[2], aTexture[3]);
    }
    void Repeat(uint32 index)
    {
        // Copies the stored, already clamped values, so the closing point matches bit for bit. The
        // index must be of a point already added.
        std::copy(aPoints[index], aPoints[index] + 4, aPoints[iCount]);
        ++iCount;
    }
    uint32 GetCount() const { return iCount; }

    // Static, so that it can serve as the layer's vertex callback; `data` must be the ShapePoints
    // whose count was given to the draw.
    static void Write(float* position, float* texCoord, uint32 index, const void* data)
    {
        const float* point = static_cast<const ShapePoints*>(data)->aPoints[index];
        position[0] = point[0];
        position[1] = point[1];
        if (texCoord)
        {
            texCoord[0] = point[2];
            texCoord[1] = point[3];
        }
    }

private:
    Vector2 oMin;
    float fWidth;
    float fHeight;
    GFX2DLayer::TextureRect oRect;
    float aBox[4];
    float aTexture[4];
    float aPoints[kMostShapePoints][4] = {};
    uint32 iCount = 0;
};

bool IsNear(float a, float b) { return std::fabs(a - b) < 1e-6f; }

uint32 ClampFadeByte(float value) { return value <= 0.0f ? 0u : (value >= 255.0f ? 255u : uint32(value)); }
}

GFXShapeDrawer::GFXShapeDrawer(GFXDevice& device) : oDevice(device), oLayer(device.Get2DLayer()) {}

bool GFXShapeDrawer::DrawQuad(const GFXQuadSettings& settings)
{
    // Without a context there is nothing to draw on, which counts as success.
    if (!oDevice.GetCurrentContext())
        return true;
    if (!oLayer.Setup2DItem(settings))
        return false;
    const GFX2DLayer::TextureRect rect = {settings.fOffsetU, settings.fOffsetV, settings.fScaleU, settings.fScaleV};
    // The cached shape is placed by the item's two corners alone, so other items are built vertex
    // by vertex below. An outline also needs line support from the device.
    if (GFX2DLayer::IsUntransformed2D(settings) && (settings.iFilled == 1 || oDevice.GetCaps().bLinePrimitive) && GFX2DLayer::IsInUnitSquare(rect))
    {
        GFXVertexBuffer* unit = oLayer.GetUnitShape(GFX2DLayer::kUnitQuad, rect, 5, GFX2DLayer::WriteUnitQuadVertex);
        // Without a cached buffer the quad is still drawn, by the general path below.
        if (unit)
        {
            oLayer.DrawCached2DShape(unit, settings.oMin, settings.oMax, settings.iFilled == 1 ? GFXDevice::kPrimitiveTriangleFan : GFXDevice::kPrimitiveLineStrip);
            return true;
        }
    }

    const float w = settings.oMax.x - settings.oMin.x, h = settings.oMax.y - settings.oMin.y;
    // The order left, right, bottom, top is what WriteQuadCorner indexes. Each crop moves position
    // and texture together: a right crop of 0.25 on a full texture ends at u = 0.75, so the image
    // is cut and not squeezed.
    const GFX2DLayer::Corners2D corners = {
        {settings.oMin.x + settings.fCropLeft * w, settings.oMax.x - settings.fCropRight * w, settings.oMin.y + settings.fCropBottom * h,
         settings.oMax.y - settings.fCropTop * h},
        {settings.fOffsetU + settings.fCropLeft * settings.fScaleU, settings.fOffsetU + (1.0f - settings.fCropRight) * settings.fScaleU,
         settings.fOffsetV + settings.fCropBottom * settings.fScaleV, settings.fOffsetV + (1.0f - settings.fCropTop) * settings.fScaleV}};
    // Filled: a fan of the four corners from the bottom left; outline: a strip back to the first, whose
    // texture coordinates are not written (they stay as the ring clears them).
    if (settings.iFilled == 1)
        oLayer.Draw2DVertices(4, GFXDevice::kPrimitiveTriangleFan,
                              [](float* position, float* texCoord, uint32 index, const void* data)
                              {
                                  const GFX2DLayer::Corners2D& quad = *static_cast<const GFX2DLayer::Corners2D*>(data);
                                  WriteQuadCorner(position, quad.aPosition, index);
                                  if (texCoord)
                                      WriteQuadCorner(texCoord, quad.aTexCoord, index);
                              },
                              &corners);
    else
        oLayer.Draw2DVertices(5, GFXDevice::kPrimitiveLineStrip,
                              [](float* position, float*, uint32 index, const void* data)
                              { WriteQuadCorner(position, static_cast<const GFX2DLayer::Corners2D*>(data)->aPosition, index); },
                              &corners);
    return true;
}

bool GFXShapeDrawer::DrawRoundRectangle(const GFXQuadSettings& settings, float radius)
{
    const float w = settings.oMax.x - settings.oMin.x, h = settings.oMax.y - settings.oMin.y;
    // Returning here for an empty or reversed item also keeps the divisions by half the width and
    // height below away from zero.
    if (!oDevice.GetCurrentContext() || w < 1e-6f || h < 1e-6f)
        return true;
    if (!oLayer.Setup2DItem(settings))
        return false;
    // The radius is in y units; x follows through the aspect so that corners are round in pixels.
    const float k = oLayer.Get2DAspect();
    // With w = h = 1, an aspect of 2 and a large radius, ry starts at 1 and rx at 2. The first cut
    // is 4 and leaves 0.5 and 0.25. Both radii are divided by the same cut, so corners stay round,
    // and the second cut can only shrink them further.
    float ry = std::min(radius, w <= h * k ? w : h * k), rx = ry * k;
    if (rx > w * 0.5f)
    {
        const float cut = rx / (w * 0.5f);
        rx /= cut, ry /= cut;
    }
    if (ry > h * 0.5f)
    {
        const float cut = ry / (h * 0.5f);
        rx /= cut, ry /= cut;
    }
    ShapePoints points(settings, {settings.fOffsetU, settings.fOffsetV, settings.fScaleU, settings.fScaleV});
    // The centre comes first because a triangle fan joins its first point to every later edge.
    if (settings.iFilled == 1)
        points.AddWithTexture((settings.oMin.x + settings.oMax.x) * 0.5f, (settings.oMin.y + settings.oMax.y) * 0.5f,
                              settings.fOffsetU + settings.fScaleU * 0.5f, settings.fOffsetV + settings.fScaleV * 0.5f);
    // Counter-clockwise from the right side: top right, top left, bottom left, bottom right.
    const struct
    {
        float fCentreX, fCentreY;
        float fSignX, fSignY;
        // Exchanges sine and cosine so that the mirrored corners also run counter-clockwise. The
        // top left then goes from its top to its left end; without the swap it would run backwards
        // and the outline would cross itself.
        bool bSwap;
    } kCorners[4] = {{settings.oMax.x - rx, settings.oMax.y - ry, 1.0f, 1.0f, false},
                     {settings.oMin.x + rx, settings.oMax.y - ry, -1.0f, 1.0f, true},
                     {settings.oMin.x + rx, settings.oMin.y + ry, -1.0f, -1.0f, false},
                     {settings.oMax.x - rx, settings.oMin.y + ry, 1.0f, -1.0f, true}};
    for (const auto& corner : kCorners)
        for (uint32 i = 0; i < kCornerPoints; ++i)
        {
            const float t = float(i) * kPi / 16.0f, c = Math::FastCosine(t), s = Math::FastSine(t);
            points.Add(corner.fCentreX + corner.fSignX * rx * (corner.bSwap ? s : c), corner.fCentreY + corner.fSignY * ry * (corner.bSwap ? c : s));
        }
    // Equals the first corner point, at angle 0 of the top right, and closes the fan or strip. The
    // straight sides come from joining one corner's last point to the next one's first.
    points.Add(settings.oMax.x, settings.oMax.y - ry);
    oLayer.Draw2DVertices(points.GetCount(), settings.iFilled == 1 ? GFXDevice::kPrimitiveTriangleFan : GFXDevice::kPrimitiveLineStrip, ShapePoints::Write,
                          &points);
    return true;
}

bool GFXShapeDrawer::DrawEllipse(const GFXQuadSettings& settings, float minAngle, float maxAngle)
{
    if (!oDevice.GetCurrentContext())
        return true;
    if (!oLayer.Setup2DItem(settings))
        return false;
    const float span = maxAngle - minAngle;
    // Tests the span, not the ends, so an outline from pi to 3 pi is closed too.
    const bool fullTurn = std::fabs(span - 2.0f * kPi) < 1e-6f;
    const GFX2DLayer::TextureRect rect = {settings.fOffsetU, settings.fOffsetV, settings.fScaleU, settings.fScaleV};
    if (GFX2DLayer::IsUntransformed2D(settings) && settings.iFilled == 1 && IsNear(minAngle, 0.0f) && IsNear(maxAngle, 2.0f * kPi) &&
        GFX2DLayer::IsInUnitSquare(rect))
    {
        // One centre and 33 rim points, the last repeating the first at a full turn. Index 1 gives
        // (1, 0.5) and index 9, a quarter turn on, gives (0.5, 1).
        GFXVertexBuffer* unit = oLayer.GetUnitShape(GFX2DLayer::kUnitEllipse, rect, kEllipseSegments + 2,
                                                [](float* position, float* texCoord, uint32 index, const void* data)
                                                {
                                                    const GFX2DLayer::TextureRect& r = *static_cast<const GFX2DLayer::TextureRect*>(data);
                                                    float m = 0.5f, q = 0.5f;
                                                    if (index > 0)
                                                    {
                                                        const float angle = 2.0f * kPi * float(index - 1) / float(kEllipseSegments);
                                                        m = 0.5f * std::cos(angle) + 0.5f;
                                                        q = 0.5f * std::sin(angle) + 0.5f;
                                                    }
                                                    position[0] = m;
                                                    position[1] = q;
                                                    texCoord[0] = r.fU + r.fScaleU * m;
                                                    texCoord[1] = r.fV + r.fScaleV * q;
                                                });
        if (unit)
        {
            oLayer.DrawCached2DShape(unit, settings.oMin, settings.oMax, GFXDevice::kPrimitiveTriangleFan);
            return true;
        }
    }
    const float rx = (settings.oMax.x - settings.oMin.x) * 0.5f, ry = (settings.oMax.y - settings.oMin.y) * 0.5f, cx = settings.oMax.x - rx,
                cy = settings.oMax.y - ry;
    ShapePoints points(settings, rect);
    if (settings.iFilled == 1)
        points.AddWithTexture(cx, cy, settings.fOffsetU + settings.fScaleU * 0.5f, settings.fOffsetV + settings.fScaleV * 0.5f);
    const uint32 first = points.GetCount();
    // An arc takes all 32 steps whatever its span, so shorter arcs are finer. A filled part
    // becomes a slice from the centre, an outlined part an open line.
    for (uint32 i = 0; i <= kEllipseSegments; ++i)
    {
        const float angle = minAngle + float(i) * span / float(kEllipseSegments), c = std::cos(angle), s = std::sin(angle);
        points.AddWithTexture(cx + rx * c, cy + ry * s, settings.fOffsetU + (0.5f * c + 0.5f) * settings.fScaleU,
                              settings.fOffsetV + (0.5f * s + 0.5f) * settings.fScaleV);
    }
    // The sine and cosine of a full turn can differ slightly from those at the start, so the exact
    // first point is added to close the ring.
    if (settings.iFilled != 1 && fullTurn)
        points.Repeat(first);
    oLayer.Draw2DVertices(points.GetCount(), settings.iFilled == 1 ? GFXDevice::kPrimitiveTriangleFan : GFXDevice::kPrimitiveLineStrip, ShapePoints::Write,
                          &points);
    return true;
}

bool GFXShapeDrawer::DrawFadeQuad(uint32 color, float opacity)
{
    // No End2D here, since the section did not open.
    if (!oLayer.Begin2D(false, 1.0f))
        return true;
    // A NaN fails the first comparison and gives 0, so the fade is invisible.
    opacity = opacity > 0.0f ? (opacity < 1.0f ? opacity : 1.0f) : 0.0f;
    // The 2D colour is half-scale: a full channel is 128.
    const uint32 red = (color >> 24) / 2, green = ((color >> 16) & 0xFF) / 2, blue = ((color >> 8) & 0xFF) / 2;
    // Alpha keeps the full 0..255 scale, unlike the halved channels: opacity 0.5 gives 127. The
    // low byte of `color` is not used.
    const uint32 alpha = ClampFadeByte(float(int32(opacity * 255.0f)));
    // The corners at -1 and 1 span the whole view. The result is ignored so that the section is
    // closed either way.
    DrawQuad({.oMin = Vector2(-1.0f, -1.0f),
              .oMax = Vector2(1.0f, 1.0f),
              .iColor = red << 24 | green << 16 | blue << 8 | alpha,
              .bClampU = true,
              .bClampV = true,
              .iFilter = 4});
    oLayer.End2D();
    return true;
}
}
