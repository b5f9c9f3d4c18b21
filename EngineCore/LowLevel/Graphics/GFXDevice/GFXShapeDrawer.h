#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class GFX2DLayer;
class GFXDevice;
struct GFXQuadSettings;

// Screen-space shapes of a device's 2D section (`GFX2DLayer::Begin2D`): quads and the HUD's round
// rectangles and ellipses, and the fade over the whole view.
class GFXShapeDrawer
{
public:
    explicit GFXShapeDrawer(GFXDevice& device);

    // A quad (`GFXQuadSettings`). Null draws the default white texture. False only when the 2D program
    // cannot be made current.
    bool DrawQuad(const GFXQuadSettings& settings);
    // The settings of `DrawQuad`, then the corner radius (in units of the y axis; the x radius follows
    // so that corners are round in pixels), or the angles of the ellipse's arc (radians,
    // counter-clockwise from the right; 0 to 2 pi is the whole). Crops flatten the shape against the
    // crop lines. False only when the 2D program cannot be made current.
    bool DrawRoundRectangle(const GFXQuadSettings& settings, float radius);
    bool DrawEllipse(const GFXQuadSettings& settings, float minAngle, float maxAngle);
    // Darkens (or tints) the whole view in a 2D section of its own: colour 0xRRGGBBAA at `opacity`
    // 0..1. True, also when the 2D section cannot open.
    bool DrawFadeQuad(uint32 color, float opacity);

private:
    GFXDevice& oDevice;
    GFX2DLayer& oLayer;
};
}
