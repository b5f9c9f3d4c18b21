/*
 * Creates, binds and deletes framebuffer objects for two separate tables, offscreen and
 * render-texture, through one shared set of helpers. Creation builds and checks the object, then
 * records it under its GL name; enabling remembers the binding to return to, and disabling goes
 * back to it. A render texture may be enabled inside an offscreen framebuffer, but not the other
 * way round. Each record holds the address of the creator's handle, so that variable must stay in
 * place until the framebuffer is destroyed or its table emptied.
 */
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceLog.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXFramebufferFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

namespace Quorin::EngineCore
{
namespace
{
struct FramebufferStatusName
{
    GLenum iStatus;
    const char* pName;
};

// Two of these exist only beyond OpenGL ES 2.0, but drivers report them all the same.
constexpr FramebufferStatusName kFramebufferStatusNames[] = {
    {GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT, "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT"},
    {GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT, "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT"},
    {GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS, "GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS"},
    {0x8CDB, "GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER"},
    {GL_FRAMEBUFFER_UNSUPPORTED, "GL_FRAMEBUFFER_UNSUPPORTED"},
    {0x8D56, "GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE"},
};

// Null counts as not attachable, so callers need no check of their own.
bool IsAttachable(const GFXTextureObject* object)
{
    return object && (object->iKind == GFXTextureObject::kKindTexture || object->iKind == GFXTextureObject::kKindRenderBuffer);
}

// Zeroed words make the viewport that follows a render-texture switch count as a change, whatever
// was set before.
void ZeroViewportWords(GFXDeviceContext* context)
{
    if (!context)
        return;
    context->SetViewport(0, 0, 0, 0);
    context->SetScissor(0, 0, 0, 0);
}

// Expects the target framebuffer to be bound and the kind to have been checked, as anything but a
// renderbuffer is attached as a 2D texture, at mip level 0.
void AttachDepth(const GFXFramebufferFunctions& fb, const GFXTextureObject& depth)
{
    if (depth.iKind == GFXTextureObject::kKindRenderBuffer)
        fb.pfnFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth.iName);
    else
        fb.pfnFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth.iName, 0);
}
}

// Judges whichever framebuffer is bound at the moment, so CreateFramebuffer calls it before
// restoring the old binding.
bool GFXDevice::CHECK_FRAMEBUFFER_STATUS() const
{
    const GLenum status = GetFramebufferFunctions().pfnCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE)
        return true;
    for (const FramebufferStatusName& entry : kFramebufferStatusNames)
        if (entry.iStatus == status)
        {
            Log::Warning(LogCategory::kRendering, entry.pName);
            return false;
        }
    // Also reached for status 0, which GL returns when the check itself raises an error.
    Log::WarningF(LogCategory::kRendering, "GL_FRAMEBUFFER_UNKNOWN_ERROR(%#.8x)", unsigned(status));
    return false;
}

uint32 GFXDevice::GetFramebufferBinding() const
{
    // Without the query, 0 does not prove that the default framebuffer is bound; EnableFramebuffer
    // therefore uses its fallback in that case.
    if (!oCaps.bQueryFramebufferBinding)
        return 0;
    GLint binding = 0;
    GL().pfnGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
    return uint32(binding);
}

bool GFXDevice::CreateFramebuffer(FramebufferTable& table, bool offscreen, const GFXTextureObject* color, const GFXTextureObject* depth, void* further,
                                  uint32& handle)
{
    // Zeroed first so that every failure below leaves the caller with no framebuffer.
    handle = 0;
    if (!IsInitialized() || !oCaps.bFramebufferObjects)
        return false;
    const bool colorTexture = color && color->iKind == GFXTextureObject::kKindTexture;
    // Offscreen needs both a colour texture and an attachable depth, while a render texture passes
    // here with either one. This also guarantees that depth is not null further down when there is
    // no colour.
    if (offscreen ? !(colorTexture && IsAttachable(depth)) : (!color && !depth))
        return false;
    const GFXFramebufferFunctions fb = GetFramebufferFunctions();
    const uint32 saved = GetFramebufferBinding();
    GLuint name = 0;
    fb.pfnGenFramebuffers(1, &name);
    if (name == 0)
        return false;
    fb.pfnBindFramebuffer(GL_FRAMEBUFFER, name);
    // A render-texture framebuffer without colour draws depth only, into a texture.
    const bool attached = color ? colorTexture && IsAttachable(depth) : depth->iKind == GFXTextureObject::kKindTexture;
    if (attached && color)
        fb.pfnFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color->iName, 0);
    // Both ways of being attached require a depth object, so it can be dereferenced here.
    if (attached)
        AttachDepth(fb, *depth);
    const bool complete = attached && CHECK_FRAMEBUFFER_STATUS();
    fb.pfnBindFramebuffer(GL_FRAMEBUFFER, saved);
    // A failed record counts as a failed creation: without it, neither DestroyFramebuffer nor
    // DeleteAllFramebuffers could find the name again.
    if (!complete || !table.oRecords.Add(name, {color, depth, further, &handle}))
    {
        fb.pfnDeleteFramebuffers(1, &name);
        return false;
    }
    handle = name;
    return true;
}

void GFXDevice::DestroyFramebuffer(FramebufferTable& table, uint32& handle)
{
    // A handle of the other table is that table's to delete.
    if (!IsInitialized() || handle == 0 || !table.oRecords.Get(handle))
        return;
    // Deleting the bound framebuffer would leave GL on none: go back to the remembered one first.
    if (table.iActive == handle)
        DisableFramebuffer(table, 0);
    GetFramebufferFunctions().pfnDeleteFramebuffers(1, &handle);
    // Removed before the handle is zeroed, because the handle is the key.
    table.oRecords.Remove(handle);
    handle = 0;
}

bool GFXDevice::EnableFramebuffer(FramebufferTable& table, uint32 handle, uint32 fallbackBinding)
{
    const FBOData* data = handle ? table.oRecords.Get(handle) : nullptr;
    if (!data)
        return false;
    // Where GL can be asked, its answer replaces the caller's fallback. Without the query,
    // enabling render texture 5 while offscreen framebuffer 3 is active saves 3, and disabling 5
    // binds 3 again.
    table.iSavedBinding = oCaps.bQueryFramebufferBinding ? GetFramebufferBinding() : fallbackBinding;
    GetFramebufferFunctions().pfnBindFramebuffer(GL_FRAMEBUFFER, handle);
    // A copy, so the active data does not depend on the record staying in the table.
    table.oActiveData = *data;
    table.iActive = handle;
    SetupViewport();
    return true;
}

// Clears the table's active state even when nothing was enabled, and returns true in every case.
bool GFXDevice::DisableFramebuffer(FramebufferTable& table, uint8 discardFlags)
{
    if (oCaps.bFramebufferObjects && table.iActive)
    {
        // Discarding acts on the bound framebuffer, so it has to come before the rebind.
        if (oCaps.bDiscardFramebuffer && discardFlags)
        {
            constexpr GLenum kAttachments[] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
            GLenum discarded[3];
            GLsizei count = 0;
            // Bits 0, 1 and 2 select colour, depth and stencil: flags of 5 give colour and stencil
            // with a count of 2.
            for (uint32 i = 0; i < 3; ++i)
                if (discardFlags & (1u << i))
                    discarded[count++] = kAttachments[i];
            GL().pfnDiscardFramebufferEXT(GL_FRAMEBUFFER, count, discarded);
        }
        GetFramebufferFunctions().pfnBindFramebuffer(GL_FRAMEBUFFER, table.iSavedBinding);
        table.iSavedBinding = 0;
    }
    table.oActiveData = {};
    table.iActive = 0;
    SetupViewport();
    return true;
}

void GFXDevice::DeleteAllFramebuffers(FramebufferTable& table)
{
    // Goes first, while the active framebuffer still exists and its saved binding is known.
    DisableFramebuffer(table, 0);
    const GFXFramebufferFunctions fb = GetFramebufferFunctions();
    // The creators' handles are zeroed so that their own destroy finds nothing left to delete.
    for (uint32 i = 0; i < table.oRecords.GetCount(); ++i)
    {
        GLuint name = table.oRecords.GetKeyAt(i);
        fb.pfnDeleteFramebuffers(1, &name);
        *table.oRecords.GetAt(i).pHandleSlot = 0;
    }
    // Emptied only after the loop, as removing records inside it could shift the indexes it walks
    // by.
    table.oRecords.RemoveAll();
}

bool GFXDevice::CreateOffscreenFramebuffer(const GFXTextureObject* color, const GFXTextureObject* depth, void* further, uint32& handle)
{
    return CreateFramebuffer(oOffscreenFramebuffers, true, color, depth, further, handle);
}

bool GFXDevice::CreateRenderTextureFramebuffer(const GFXTextureObject* color, const GFXTextureObject* depth, void* further, uint32& handle)
{
    return CreateFramebuffer(oRenderTextureFramebuffers, false, color, depth, further, handle);
}

void GFXDevice::DestroyOffscreenFramebuffer(uint32& handle) { DestroyFramebuffer(oOffscreenFramebuffers, handle); }

void GFXDevice::DestroyRenderTextureFramebuffer(uint32& handle) { DestroyFramebuffer(oRenderTextureFramebuffers, handle); }

bool GFXDevice::EnableOffscreenFramebuffer(uint32 handle)
{
    // An attachment in the active data means that a render texture is enabled. Binding an
    // offscreen framebuffer on top of it would break the nesting that the saved bindings rely on.
    const FBOData& renderTexture = oRenderTextureFramebuffers.oActiveData;
    if (renderTexture.pColor || renderTexture.pDepth)
        return false;
    return EnableFramebuffer(oOffscreenFramebuffers, handle, 0);
}

bool GFXDevice::EnableRenderTextureFramebuffer(uint32 handle)
{
    ZeroViewportWords(GetCurrentContext());
    return EnableFramebuffer(oRenderTextureFramebuffers, handle, oOffscreenFramebuffers.iActive);
}

bool GFXDevice::DisableOffscreenFramebuffer(uint8 discardFlags) { return DisableFramebuffer(oOffscreenFramebuffers, discardFlags); }

bool GFXDevice::DisableRenderTextureFramebuffer(uint8 discardFlags)
{
    // Has to precede the disable, which ends in SetupViewport; done afterwards, the zeros would
    // overwrite the viewport just set.
    ZeroViewportWords(GetCurrentContext());
    return DisableFramebuffer(oRenderTextureFramebuffers, discardFlags);
}
}
