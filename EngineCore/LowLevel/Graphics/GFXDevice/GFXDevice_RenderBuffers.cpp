/*
 * Creates and deletes GL renderbuffers for depth, and keeps aRenderBuffers as the list of names
 * still alive, which creation extends and destruction shortens.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXFramebufferFunctions.h"

namespace Quorin::EngineCore
{
bool GFXDevice::CreateRenderBuffer(uint32& slot, uint8 format, uint32 width, uint32 height, uint32)
{
    slot = 0;
    if (!oCaps.bFramebufferObjects)
        return false;
    const GFXFramebufferFunctions fb = GetFramebufferFunctions();
    fb.pfnGenRenderbuffers(1, &slot);
    if (slot == 0)
        return false;
    fb.pfnBindRenderbuffer(GL_RENDERBUFFER, slot);
    // Format 15 gets 24 bits of depth, every other value 16 bits.
    fb.pfnRenderbufferStorage(GL_RENDERBUFFER, format == 15 ? GL_DEPTH_COMPONENT24_OES : GL_DEPTH_COMPONENT16, GLsizei(width), GLsizei(height));
    fb.pfnBindRenderbuffer(GL_RENDERBUFFER, 0);
    if (aRenderBuffers.Find(slot) == kNotFound)
        aRenderBuffers.Add(slot);
    return true;
}

void GFXDevice::DestroyRenderBuffer(uint32& slot)
{
    if (!IsInitialized() || !oCaps.bFramebufferObjects || slot == 0)
        return;
    GetFramebufferFunctions().pfnDeleteRenderbuffers(1, &slot);
    const uint32 index = aRenderBuffers.Find(slot);
    if (index != kNotFound)
        aRenderBuffers.RemoveAt(index);
    // With the name zeroed, a second call for the same slot returns at the first check.
    slot = 0;
}
}
