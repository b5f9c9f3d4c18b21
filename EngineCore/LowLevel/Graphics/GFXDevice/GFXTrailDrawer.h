#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class GFXDevice;
class GFXPolygonTrailInstance;

// A trail section on a device: each trail instance a triangle strip in world space (identity model
// matrix), cut where the ribbon breaks, coloured and narrowed by the age of its points and faded by
// `opacity`. `BeginPolygonTrails` is false when the ring or, on OpenGL ES 2.0, its programs cannot be
// made; `DrawPolygonTrail` always true.
class GFXTrailDrawer
{
public:
    explicit GFXTrailDrawer(GFXDevice& device) : oDevice(device) {}

    bool BeginPolygonTrails();
    bool DrawPolygonTrail(const GFXPolygonTrailInstance* trail, float opacity);
    bool EndPolygonTrails();

private:
    GFXDevice& oDevice;
};
}
