/*
 * Stamps a renderable with the shared frame time and eases the six sides of a box towards a new
 * extent.
 */
#include "EngineCore/LowLevel/Graphics/GFXRenderable.h"

#include "EngineCore/LowLevel/Foundation/CoreServices.h"

namespace Quorin::EngineCore
{
GFXRenderable::GFXRenderable() : fStartTime(CoreServices::GetFrameTime()) {}

void GFXRenderable::ResetTime() { fStartTime = CoreServices::GetFrameTime(); }

float GFXRenderable::GetElapsedTime() const { return CoreServices::GetFrameTime() - fStartTime; }

void GFXRenderable::SettleBox(Vector3& minimum, Vector3& maximum, const Vector3& low, const Vector3& high, float factor)
{
    // With factor 0.25, a maximum of 10 and a target of 6 give 10 + (6 - 10) * 0.25 = 9, while a
    // target of 12 is taken whole.
    const auto settle = [factor](float& side, float target, bool grows) { side = grows ? target : side + (target - side) * factor; };
    settle(minimum.x, low.x, low.x < minimum.x);
    settle(minimum.y, low.y, low.y < minimum.y);
    settle(minimum.z, low.z, low.z < minimum.z);
    settle(maximum.x, high.x, high.x > maximum.x);
    settle(maximum.y, high.y, high.y > maximum.y);
    settle(maximum.z, high.z, high.z > maximum.z);
}
}
