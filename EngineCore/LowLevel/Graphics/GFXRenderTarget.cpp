#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

namespace Quorin::EngineCore
{
void GFXRenderTarget::Release()
{
    if (DropReference())
        delete this;
}

void GFXRenderTarget::SetViewport(const float viewport[4])
{
    for (uint32 i = 0; i < 4; ++i)
        aViewport[i] = viewport[i];
}
}
