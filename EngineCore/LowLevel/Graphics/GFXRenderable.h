#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"

namespace Quorin::EngineCore
{
// Base of what the renderer draws as instances of a resource: gives each instance its own clock, the
// frame time at which it was made or last reset, so animated effects run from the instance's start.
class GFXRenderable
{
public:
    GFXRenderable();
    virtual ~GFXRenderable() = default;

    void ResetTime();
    // Seconds of the frame timer since the start; the same for every instance within a frame.
    [[nodiscard]] float GetElapsedTime() const;
    [[nodiscard]] float GetStartTime() const { return fStartTime; }

protected:
    // Moves a box towards (low, high): a side that grows takes the new value at once, one that shrinks
    // moves by `factor` of the way, so bounds of moving effects do not flicker.
    static void SettleBox(Vector3& minimum, Vector3& maximum, const Vector3& low, const Vector3& high, float factor);

private:
    float fStartTime = 0.0f;
};
}
