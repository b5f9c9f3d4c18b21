/*
 * Handles lifetime, viewport and pixel read-back of a render target, reading through an installed
 * function.
 */
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

#include "EngineCore/LowLevel/Graphics/GFXPixelBlock.h"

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

bool GFXRenderTarget::CopyToPixelBuffer(Buffer& storage, GFXPixelBlock& block) const
{
    block = GFXPixelBlock();
    // Without a reader this is false; a reader's success counts only with pixels and non-zero
    // sides.
    return pfnReadPixels && pfnReadPixels(*this, storage, block, pReadPixelsUserData) && block.pPixels && block.iWidth && block.iHeight;
}
}
