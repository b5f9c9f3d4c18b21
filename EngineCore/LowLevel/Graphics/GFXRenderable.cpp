#include "EngineCore/LowLevel/Graphics/GFXRenderable.h"

#include "EngineCore/LowLevel/Foundation/CoreServices.h"

namespace Quorin::EngineCore
{
GFXRenderable::GFXRenderable() : fStartTime(CoreServices::GetFrameTime()) {}

void GFXRenderable::ResetTime() { fStartTime = CoreServices::GetFrameTime(); }

float GFXRenderable::GetElapsedTime() const { return CoreServices::GetFrameTime() - fStartTime; }
}
