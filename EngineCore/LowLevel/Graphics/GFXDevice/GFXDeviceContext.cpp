#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GFXDeviceGLES.h"

#include <cstring>

namespace Quorin::EngineCore
{
GFXDeviceContext* GFXDeviceContext::pCurrent = nullptr;
uint8 GFXDeviceContext::iBackendType = kBackendNone;

bool GFXDeviceContext::MakeCurrent(GFXDeviceContext* context, bool apply)
{
    if (context == pCurrent)
        return true;
    if (pCurrent && apply)
    {
        pCurrent->Reset();
        pCurrent->ApplyRenderStates();
        pCurrent->FlushCommands(false);
    }
    pCurrent = context;
    if (context && apply)
    {
        context->Reset();
        context->ApplyRenderStates();
    }
    return true;
}

void GFXDeviceContext::Init(GFXDevice* device, uint16 width, uint16 height)
{
    pDevice = device;
    iWidth = width;
    iHeight = height;
    iFrameState = 0;
    Reset();
}

void GFXDeviceContext::Reset()
{
    SetViewport(0, 0, iWidth, iHeight);
    bViewportDirty = true;
}

void GFXDeviceContext::ApplyRenderStates()
{
    if (!pDevice || !bViewportDirty)
        return;
    GL().pfnViewport(aViewport[0], aViewport[1], aViewport[2], aViewport[3]);
    std::memcpy(aAppliedViewport, aViewport, sizeof aViewport);
    bViewportDirty = false;
}

void GFXDeviceContext::FlushCommands(bool finish)
{
    if (finish)
        GL().pfnFinish();
    else
        GL().pfnFlush();
}

bool GFXDeviceContext::OpenBracket(uint32 bit)
{
    if (iFrameState & bit)
        return false;
    // The only hook that does something: the fixed-function frame takes the full ambient light.
    if (bit == kFrameOpen && iBackendType == kBackendGLES)
        GFXDeviceGLES::BeginFrameHook();
    iFrameState |= bit;
    return true;
}

bool GFXDeviceContext::CloseBracket(uint32 bit)
{
    if (!(iFrameState & bit))
        return false;
    iFrameState &= ~bit;
    return true;
}

bool GFXDeviceContext::BeginFrame() { return OpenBracket(kFrameOpen); }
bool GFXDeviceContext::EndFrame() { return CloseBracket(kFrameOpen); }
bool GFXDeviceContext::BeginScene() { return OpenBracket(kSceneOpen); }
bool GFXDeviceContext::EndScene() { return CloseBracket(kSceneOpen); }

bool GFXDeviceContext::HasStencil() const { return pDevice && pDevice->GetCaps().iSurfaceStencilBits != 0; }

void GFXDeviceContext::Clear(bool color, bool depth, bool stencil, uint32 rgba, const bool colorWrite[4])
{
    if (!pDevice)
        return;
    const GFXGLFunctions& gl = GL();
    // The fixed-function back end sets every clear value; the other only those it clears.
    const bool fixedFunction = iBackendType == kBackendGLES;
    GLbitfield mask = 0;
    if (color)
    {
        gl.pfnColorMask(colorWrite[0], colorWrite[1], colorWrite[2], colorWrite[3]);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (depth)
    {
        gl.pfnDepthMask(GL_TRUE);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    const bool clearStencil = stencil && (fixedFunction || HasStencil());
    if (clearStencil)
    {
        gl.pfnStencilMask(~GLuint(0));
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    gl.pfnViewport(aViewport[0], aViewport[1], aViewport[2], aViewport[3]);
    gl.pfnScissor(aViewport[0], aViewport[1], aViewport[2], aViewport[3]);
    gl.pfnEnable(GL_SCISSOR_TEST);
    std::memcpy(aAppliedViewport, aViewport, sizeof aViewport);
    bViewportDirty = false;
    if (color || fixedFunction)
        gl.pfnClearColor(float(rgba >> 24) / 255.0f, float((rgba >> 16) & 0xFF) / 255.0f, float((rgba >> 8) & 0xFF) / 255.0f,
                         float(rgba & 0xFF) / 255.0f);
    if (depth || fixedFunction)
        gl.pfnClearDepthf(1.0f);
    if (clearStencil || fixedFunction)
        gl.pfnClearStencil(0);
    gl.pfnClear(mask);
}

void GFXDeviceContext::SetViewport(uint16 x, uint16 y, uint16 width, uint16 height)
{
    const uint16 viewport[4] = {x, y, width, height};
    if (std::memcmp(viewport, aAppliedViewport, sizeof viewport) != 0)
        bViewportDirty = true;
    std::memcpy(aViewport, viewport, sizeof viewport);
}
}
