#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"

namespace Quorin::EngineCore
{
bool GFXDevice::CreateRenderBuffer(uint32& slot, uint8 format, uint32 width, uint32 height, uint32)
{
    slot = 0;
    if (!oCaps.bFramebufferObjects)
        return false;
    // The fixed-function back end has framebuffers only through the extension's entry points.
    const GFXGLFunctions& gl = GL();
    const bool core = iBackendType == kBackendGLES2;
    (core ? gl.pfnGenRenderbuffers : gl.pfnGenRenderbuffersOES)(1, &slot);
    if (slot == 0)
        return false;
    const auto bind = core ? gl.pfnBindRenderbuffer : gl.pfnBindRenderbufferOES;
    bind(GL_RENDERBUFFER, slot);
    (core ? gl.pfnRenderbufferStorage : gl.pfnRenderbufferStorageOES)(GL_RENDERBUFFER, format == 15 ? GL_DEPTH_COMPONENT24_OES : GL_DEPTH_COMPONENT16,
                                                                      GLsizei(width), GLsizei(height));
    bind(GL_RENDERBUFFER, 0);
    if (aRenderBuffers.Find(slot) == kNotFound)
        aRenderBuffers.Add(slot);
    return true;
}

void GFXDevice::DestroyRenderBuffer(uint32& slot)
{
    if (!IsInitialized() || !oCaps.bFramebufferObjects || slot == 0)
        return;
    const GFXGLFunctions& gl = GL();
    (iBackendType == kBackendGLES2 ? gl.pfnDeleteRenderbuffers : gl.pfnDeleteRenderbuffersOES)(1, &slot);
    const uint32 index = aRenderBuffers.Find(slot);
    if (index != kNotFound)
        aRenderBuffers.RemoveAt(index);
    slot = 0;
}
}
