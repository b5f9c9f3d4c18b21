#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class GFXCurve;
class GFXDevice;

// A curve section on a device: coloured line strips in the curve ring, depth-tested and blended by
// their alpha, each with the model matrix its caller set on the device. A curve is drawn through its
// control points (type 0) or evaluated by length at `segments` vertices per interval; its alpha runs
// from the start colour's toward the end colour's by `alphaRamp`. `DrawCurve` is false only when the
// ring cannot grow; `BeginCurves` when the ring or, on OpenGL ES 2.0, its programs cannot be made.
class GFXCurveDrawer
{
public:
    explicit GFXCurveDrawer(GFXDevice& device) : oDevice(device) {}

    bool BeginCurves();
    bool DrawCurve(GFXCurve* curve, uint32 segments, float alphaRamp);
    bool EndCurves();

private:
    GFXDevice& oDevice;
};
}
