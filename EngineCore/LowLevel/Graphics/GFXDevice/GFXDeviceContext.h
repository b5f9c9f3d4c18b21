#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Quorin::EngineCore
{
class GFXDevice;

// The render state of one device window. Drawing code writes it and its apply reaches GL; for now it
// keeps the frame and scene brackets and the viewport. The current context and the back end it runs
// on are process-wide, as the GL context is.
class GFXDeviceContext
{
public:
    static constexpr uint8 kBackendNone = 0;
    static constexpr uint8 kBackendGLES = 2;
    static constexpr uint8 kBackendGLES2 = 3;

    static GFXDeviceContext* GetCurrent() { return pCurrent; }
    static uint8 GetBackendType() { return iBackendType; }
    static void SetBackendType(uint8 type) { iBackendType = type; }
    // Nothing when `context` is already current. With `apply`, the context left is reset, applied and
    // flushed, and the new one reset and applied.
    static bool MakeCurrent(GFXDeviceContext* context, bool apply);

    void Init(GFXDevice* device, uint16 width, uint16 height);
    // Back to the state of a new frame: the whole window as viewport. Touches no GL.
    void Reset();
    // Issues what changed since the last apply.
    void ApplyRenderStates();
    // glFinish with `finish`, else glFlush.
    void FlushCommands(bool finish);

    // Each false when its bracket is already open (begin) or not open (end).
    bool BeginFrame();
    bool EndFrame();
    bool BeginScene();
    bool EndScene();

    // Clears the viewport rectangle of the buffers asked for; `color` is 0xRRGGBBAA, `colorWrite` the
    // red, green, blue and alpha write flags of the clear.
    void Clear(bool color, bool depth, bool stencil, uint32 rgba, const bool colorWrite[4]);

    void SetViewport(uint16 x, uint16 y, uint16 width, uint16 height);
    const uint16* GetViewport() const { return aViewport; }
    GFXDevice* GetDevice() const { return pDevice; }
    uint16 GetWidth() const { return iWidth; }
    uint16 GetHeight() const { return iHeight; }
    uint32 GetFrameState() const { return iFrameState; }

private:
    static constexpr uint32 kFrameOpen = 0x1;
    static constexpr uint32 kSceneOpen = 0x2;

    bool OpenBracket(uint32 bit);
    bool CloseBracket(uint32 bit);
    bool HasStencil() const;

    static GFXDeviceContext* pCurrent;
    static uint8 iBackendType;

    GFXDevice* pDevice = nullptr;
    uint16 iWidth = 0;
    uint16 iHeight = 0;
    uint32 iFrameState = 0;
    uint16 aViewport[4] = {};
    uint16 aAppliedViewport[4] = {};
    bool bViewportDirty = true;
};
}
