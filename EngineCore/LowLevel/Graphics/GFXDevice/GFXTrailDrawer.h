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
    // The trail ring, in vertices; two a point and a spare pair: the longest trail one draw shows.
    static constexpr uint32 kRingVertices = 2048;
    static constexpr uint32 kMostPoints = kRingVertices / 2 - 1;

    explicit GFXTrailDrawer(GFXDevice& device) : oDevice(device) {}

    bool BeginPolygonTrails();
    bool DrawPolygonTrail(const GFXPolygonTrailInstance* trail, float opacity);
    bool EndPolygonTrails();

private:
    GFXDevice& oDevice;
};
}
