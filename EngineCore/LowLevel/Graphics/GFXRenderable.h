#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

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
    float GetElapsedTime() const;
    float GetStartTime() const { return fStartTime; }

private:
    float fStartTime = 0.0f;
};
}
