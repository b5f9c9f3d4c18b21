#include "EngineCore/HighLevel/Rendering/RendererShadowManager.h"

namespace Quorin::EngineCore
{
void RendererShadowManager::SetShadowBufferCount(uint32 count)
{
    iShadowBufferCount = count < 1 ? 1 : count > kMaxShadowBufferCount ? kMaxShadowBufferCount : count;
}
}
