/*
 * Runs the life of a graphics device on a context that the platform has already made current. Init
 * loads the GL entry points, picks a back end, wraps the surface in a render target and lets the
 * back end fill the capabilities; Shutdown undoes this while the context can still delete GL
 * objects. In between, frames and scenes set the viewport, clear, reset the state and count
 * statistics, all through the current render target and its context. The read-back functions copy
 * pixels out of that same target, and the remaining setters clamp and store limits that other code
 * reads.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Math.h"
#include "EngineCore/LowLevel/Foundation/System.h"
#include "EngineCore/LowLevel/Graphics/GFXBufferData.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFX2DLayer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceHost.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceLog.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLInfo.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXProgramCaches.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXFramebufferFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelBlock.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <sys/utsname.h>

namespace Quorin::EngineCore
{
namespace
{
using namespace GFXDeviceLog;

// The opaque pointer must be the GFXDeviceHost that Init passes to the loader.
void* ResolveFromHost(const char* name, void* host) { return static_cast<const GFXDeviceHost*>(host)->GetProcAddress(name); }

// The platform's answers name these back ends and read this API.
static_assert(System::kGraphicsDeviceTypeGLES == GFXDevice::kBackendGLES && System::kGraphicsDeviceTypeGLES2 == GFXDevice::kBackendGLES2);
static_assert(System::kContextAPIGLES2 == GFXDeviceHost::kContextAPIGLES2);
}

// The 2D layer is given this device, so it is made in the body, after the caches and draw inputs
// exist.
GFXDevice::GFXDevice() : pProgramCaches(QUORIN_NEW(GFXProgramCaches, kMemoryTagShaders)), pInputDatas(QUORIN_NEW(InputDatas, kMemoryTagNone))
{
    BuildAOSampleKernel(aAOSampleKernel);
    p2DLayer = QUORIN_NEW(GFX2DLayer, kMemoryTagBuffers, *this);
    // The platform's choice of back end reads the context through the device it is asked about: the
    // query holds no device, so it outlives this one.
    System::SetContextAPIQuery([](const GFXDevice& device) { return device.GetCurrentContextAPI(); });
}

// The owned objects go in the reverse order of their creation. The draw inputs must outlast
// Shutdown, which may empty their skin matrices when it changes the render target.
GFXDevice::~GFXDevice()
{
    if (IsInitialized())
        Shutdown();
    // Dynamic buffers may be made before a context exists: their memory goes with the device, after
    // the draw inputs that may point at one.
    ReleaseDrawBuffers();
    ReleaseInternalResources();
    Memory::Delete(p2DLayer, kMemoryTagBuffers);
    Memory::Delete(pInputDatas, kMemoryTagNone);
    Memory::Delete(pProgramCaches, kMemoryTagShaders);
}

// More than logging: it also sets the graphics vendor's name, the stored pixels per inch and the
// list of display modes. Init calls it after loading the GL table, because the vendor comes from
// glGetString.
void GFXDevice::LogStartup(const GFXWindowSettings& window)
{
    Log::Message(LogCategory::kRendering, kDashes);
    Log::MessageF(LogCategory::kRendering, "Engine build    : %s", System::GetBuildStamp());
    Log::Message(LogCategory::kRendering, kDashes);
    // The sizes of this build, the pointer's included.
    Log::MessageF(LogCategory::kRendering, "Size of bool    : %d", int(sizeof(bool)));
    Log::MessageF(LogCategory::kRendering, "Size of float   : %d", int(sizeof(float)));
    Log::MessageF(LogCategory::kRendering, "Size of uint8   : %d", int(sizeof(uint8)));
    Log::MessageF(LogCategory::kRendering, "Size of uint16  : %d", int(sizeof(uint16)));
    Log::MessageF(LogCategory::kRendering, "Size of uint32  : %d", int(sizeof(uint32)));
    Log::MessageF(LogCategory::kRendering, "Size of uint64  : %d", int(sizeof(uint64)));
    Log::MessageF(LogCategory::kRendering, "Size of uintptr : %d", int(sizeof(uintptr_t)));
    Log::Message(LogCategory::kRendering, kDashes);
    // What the core runtime detected, as its "Processor detected" line said.
    Log::MessageF(LogCategory::kRendering, "Support SSE     : %d", int(Math::HasSSE()));
    Log::MessageF(LogCategory::kRendering, "Support VFP     : %d", int(Math::HasVFP()));
    Log::MessageF(LogCategory::kRendering, "Support NEON    : %d", int(Math::HasNEON()));
    Log::MessageF(LogCategory::kRendering, "Support VFPU    : %d", 0);
    Log::Message(LogCategory::kRendering, kDashes);
    // The vendor of the context the platform made current.
    if (GetCurrentContextAPI() != GFXDeviceHost::kContextAPINone)
    {
        // Asked only with a current context, and still guarded against an entry point that was not
        // resolved; the name is then set from a null pointer.
        const GLubyte* vendor = GL().pfnGetString ? GL().pfnGetString(GL_VENDOR) : nullptr;
        System::SetGraphicsVendorName(reinterpret_cast<const char*>(vendor));
    }
    String adapter;
    System::GetGraphicsVendorName(adapter, this);
    Log::MessageF(LogCategory::kRendering, "Primary display adapter : %s", adapter.GetBuffer());
    System::GetDisplayAdapterDriverInfo(adapter);
    if (!adapter.IsEmpty())
        Log::MessageF(LogCategory::kRendering, "Primary display adapter driver infos : %s", adapter.GetBuffer());
    if (const uint32 megabytes = System::GetDisplayAdapterMemorySize())
        Log::MessageF(LogCategory::kRendering, "Primary display adapter memory size : %dMb", int(megabytes));

    DisplayMode mode;
    if (GetCurrentDisplayMode(mode))
    {
        iDisplayPPI = mode.iPixelsPerInch;
        Log::MessageF(LogCategory::kRendering, "Current display mode : %d x %d (%d ppi)", mode.iWidth, mode.iHeight, mode.iPixelsPerInch);
    }
    Log::MessageF(LogCategory::kRendering, "Desired display mode : %d x %d", window.iWidth, window.iHeight);
    Log::MessageF(LogCategory::kRendering, "Desired multisampling taps : %d", int(window.iMultisampleTaps));
    Log::MessageF(LogCategory::kRendering, "Desired renderer : post-render off %d, reduced %d, minimal %d, experimental %d", int(window.bPostRenderOff),
                  int(window.bReducedRenderer), int(window.bMinimalRenderer), int(window.bExperimentalRenderer));

    // The host has one mode: the current one.
    aDisplayModes.RemoveAll(false, false);
    // The list was emptied just above, so starting again lists the one mode once instead of adding
    // to the earlier list.
    if (GetCurrentDisplayMode(mode) && aDisplayModes.Add(mode) == 0)
    {
        Log::Message(LogCategory::kRendering, kDashes);
        Log::Message(LogCategory::kRendering, "Valid display modes :");
        for (uint32 i = 0; i < aDisplayModes.GetCount(); ++i)
            Log::MessageF(LogCategory::kRendering, "%.2d) %d x %d", int(i), aDisplayModes[i].iWidth, aDisplayModes[i].iHeight);
    }
}

// Calling it on an initialized device changes nothing and succeeds. Otherwise the order matters:
// entry points before any GL call, the back end before the window that reads it, and the window
// before the capability query. The result is what IsInitialized says after that query, so a window
// alone is not success.
bool GFXDevice::Init(const GFXWindowSettings& window)
{
    if (IsInitialized())
        return true;
    const bool hasContext = GetCurrentContextAPI() != GFXDeviceHost::kContextAPINone;
    // Entry points may differ from one context to the next: the table follows the current one.
    if (hasContext)
        GL().Load(&ResolveFromHost, pHost);
    LogStartup(window);

    Log::Message(LogCategory::kRendering, kDashes);
    Log::Message(LogCategory::kRendering, "Detecting best 3D driver...");
    // Without a current context there is nothing to draw with, whatever ran before a shutdown; with
    // one, the platform names the back end.
    pBackend = hasContext ? GFXDeviceBackend::ForType(System::GetPreferredGraphicsDeviceType(this)) : nullptr;
    // Reached both without a current context and when no back end matches the type the platform
    // prefers.
    if (!pBackend)
    {
        Log::Warning(LogCategory::kRendering, "Could not find a suitable 3D driver");
        return false;
    }

    Log::Message(LogCategory::kRendering, kDashes);
    Log::Message(LogCategory::kRendering, "Creating 3D window...");
    GFXRenderTarget* target = CreateWindow(window);
    if (!target)
    {
        Log::Warning(LogCategory::kRendering, "Could not create 3D window");
        return false;
    }
    // The reference from the target's creation passes to this pointer, so there is no AddRef here
    // as there is in SetCurrentRenderTarget.
    pCurrentRenderTarget = target;
    LogGranted(window);

    pBackend->pfnQueryCapabilities(*this);

    if (IsInitialized())
    {
        // With recreation, so that the window's target supports the effects this device draws.
        pDefaultRenderTarget->ReleaseOffscreenResources(true);
        pDefaultRenderTarget->ResetPlatformResources();
        Log::Message(LogCategory::kRendering, "Graphic device initialized !");
        GFXBufferData::SetDefaultHost(GetBufferObjectHost());
    }
    return IsInitialized();
}

void GFXDevice::LogGranted(const GFXWindowSettings& window)
{
    // The drawable was made by the platform before the client chose: its samples are what it has.
    GLint samples = 0;
    GL().pfnGetIntegerv(GL_SAMPLES, &samples);
    Log::MessageF(LogCategory::kRendering, "Granted multisampling taps : %d", int(samples));
    // With 4 taps desired and 0 granted this warns; a wish for 0 or 1 never does.
    if (window.iMultisampleTaps > 1 && uint32(samples) < window.iMultisampleTaps)
        Log::WarningF(LogCategory::kRendering, "The drawable has %d multisampling taps of the %d desired", int(samples), int(window.iMultisampleTaps));
    // One renderer draws every level on these drivers.
    Log::Message(LogCategory::kRendering, "Granted renderer : full, with post-render");
}

// Creates no window of its own: it builds a render target and a device context around the surface
// the platform provides. The back end must be chosen already. The caller receives the target's one
// reference, and if the context cannot be made the target is released here and null returned.
GFXRenderTarget* GFXDevice::CreateWindow(const GFXWindowSettings& settings)
{
    const uint16 width = settings.iWidth, height = settings.iHeight;
    GFXRenderTarget* target = new (QUORIN_HERE) GFXRenderTarget();
    if (!target)
        return nullptr;
    GFXDeviceContext* context = QUORIN_NEW(GFXDeviceContext, kMemoryTagNone);
    if (!context)
    {
        target->Release();
        return nullptr;
    }
    GFXDeviceContext::SetBackend(pBackend);
    context->Init(this, width, height);
    target->SetWindow(settings.iX, settings.iY, settings.bFullscreen, settings.bSecondWindow);
    target->SetSurfaceSize(width, height);
    target->SetContext(context);
    target->SetDevice(this);
    // These are static functions, so the device travels with them as an opaque pointer and comes
    // back as their last argument.
    target->SetReadPixelsFunction(&ReadTargetPixels, this);
    target->SetCopyToTextureFunction(&CopyTargetToTexture, this);
    // The context is made current before the GL information is queried from it.
    GFXDeviceContext::MakeCurrent(context, false);
    GFXGLInfo::Get().Query(pBackend->bFixedFunction);
    Log::MessageF(LogCategory::kRendering, "Window created : %dx%d", width, height);
    return target;
}

void GFXDevice::BeginCapabilityQuery()
{
    // The new reference is taken before the old one is dropped: when the default target is already
    // the current one, releasing first could destroy it.
    if (pCurrentRenderTarget)
        pCurrentRenderTarget->AddRef();
    if (pDefaultRenderTarget)
        pDefaultRenderTarget->Release();
    pDefaultRenderTarget = pCurrentRenderTarget;
    // Every capability goes back to its default, so a back end has to fill in its own after this
    // call, not before.
    oCaps = GFXDeviceCaps();
    oCaps.iCapsFilled = 1;
}

// GL objects are deleted first and the back end is shut down last, since the deletions still need
// it and the context.
bool GFXDevice::Shutdown()
{
    if (!IsInitialized())
        return true;
    Log::Message(LogCategory::kRendering, "Graphic device shutting down...");
    // Another device may have become the default host since; its registration is left alone.
    if (GFXBufferData::GetDefaultHost() && GFXBufferData::GetDefaultHost()->pDevice == this)
        GFXBufferData::SetDefaultHost({});
    if (IsWindowFullscreen())
        System::RestoreDisplayMode();
    bInScene = false;
    // The window's offscreen buffers are this device's textures and framebuffers.
    if (pDefaultRenderTarget)
    {
        pDefaultRenderTarget->ReleaseOffscreenResources(false);
        pDefaultRenderTarget->SetDevice(nullptr);
    }
    ReleaseInputResources();
    ReleaseInternalResources();
    DeleteAllFramebuffers(oRenderTextureFramebuffers);
    DeleteAllFramebuffers(oOffscreenFramebuffers);
    DestroyAllVertexPrograms();
    DestroyAllFragmentPrograms();
    DestroyAllLinkedPrograms();
    // If an offscreen target was current, the window's target takes its place, which also lets go
    // of the draw inputs bound for the other one.
    SetCurrentRenderTarget(pDefaultRenderTarget);
    // The pool hands out its kept textures one by one and answers 0 when empty, a name GL never
    // gives to a texture object.
    for (uint32 kept = oTextureStoragePool.TakeOldest(); kept; kept = oTextureStoragePool.TakeOldest())
        DestroyTextureObject(kept);
    pBackend->pfnShutdown(*this);
    return true;
}

bool GFXDevice::IsWindowFullscreen() const { return pDefaultRenderTarget && pDefaultRenderTarget->IsFullscreen(); }

void GFXDevice::Flush(bool finish)
{
    GFXDeviceContext* context = GetCurrentContext();
    if (!bRenderingSuspended && context)
        context->FlushCommands(finish);
}

// Switching targets drops the draw buffers, light lists and skin matrices set for the old one, so
// they have to be set again afterwards. Setting the same target again returns early and keeps
// them.
bool GFXDevice::SetCurrentRenderTarget(GFXRenderTarget* target)
{
    if (target == pCurrentRenderTarget)
        return true;
    ReleaseDrawBuffers();
    EmptyLightLists();
    pInputDatas->aSkinMatrices.RemoveAll(false, false);
    // Added before the old target is released, so that a new target kept alive only through the
    // old one survives the switch.
    if (target)
        target->AddRef();
    if (pCurrentRenderTarget)
        pCurrentRenderTarget->Release();
    pCurrentRenderTarget = target;
    // Null leaves no context current, while a target that has no context of its own leaves the
    // present one in place.
    if (!target)
        GFXDeviceContext::MakeCurrent(nullptr, true);
    else if (target->GetContext())
        GFXDeviceContext::MakeCurrent(target->GetContext(), true);
    return true;
}

bool GFXDevice::BeginFrame()
{
    GFXDeviceContext* context = GetCurrentContext();
    return context && context->BeginFrame();
}

bool GFXDevice::EndFrame()
{
    GFXDeviceContext* context = GetCurrentContext();
    return context && context->EndFrame();
}

// Finds the size of what is really drawn into. A render texture comes first, by its colour or, for
// a depth-only pass, by its depth texture; then the offscreen framebuffer, but only when it has
// both; then the surface of the current target. Without a target the size is 0 by 0.
void GFXDevice::GetViewportTargetSize(uint16& width, uint16& height) const
{
    const FBOData& renderTexture = oRenderTextureFramebuffers.oActiveData;
    const FBOData& offscreen = oOffscreenFramebuffers.oActiveData;
    const GFXTextureObject* sized = renderTexture.pColor ? renderTexture.pColor
                                    : renderTexture.pDepth ? renderTexture.pDepth
                                    : offscreen.pColor && offscreen.pDepth ? offscreen.pColor
                                                                            : nullptr;
    if (sized)
    {
        width = sized->iWidth;
        height = sized->iHeight;
        return;
    }
    width = pCurrentRenderTarget ? pCurrentRenderTarget->GetSurfaceWidth() : 0;
    height = pCurrentRenderTarget ? pCurrentRenderTarget->GetSurfaceHeight() : 0;
}

// Turns the target's fractional view into pixels, then sets viewport, aspect and scissor. Only the
// pixel rectangle is cached; the aspect and the context calls are made each time, because the
// scale, rotation and sub-rectangle are not part of the key.
void GFXDevice::SetupViewport(float scale, const float* subRect)
{
    GFXDeviceContext* context = GetCurrentContext();
    if (!context)
        return;
    // The target's view, in pixels of what is drawn into, rows counted from the bottom.
    ViewportKey key;
    std::memcpy(key.aView, pCurrentRenderTarget->GetViewport(), sizeof key.aView);
    GetViewportTargetSize(key.iWidth, key.iHeight);
    const float* view = key.aView;
    const float width = float(key.iWidth);
    const float height = float(key.iHeight);
    // Keyed on the fractions and the target size, all it is worked out from: most draws repeat them.
    if (!bViewportKnown || std::memcmp(&key, &oViewportKey, sizeof key) != 0)
    {
        // Fractions are cut to whole pixels. A view of 0, 0.5, 1, 0.5 on a 1280 by 720 target
        // gives x 0, y 360, width 1280 and height 360.
        iViewportX = uint16(view[0] * width);
        iViewportY = uint16(view[1] * height);
        iViewportWidth = uint16(view[2] * width);
        iViewportHeight = uint16(view[3] * height);
        oViewportKey = key;
        bViewportKnown = true;
    }
    const float across = width * view[2];
    // Height over width: 1280 by 720 at scale 1 gives 0.5625, and with the screen rotated by 90
    // degrees the inverse, about 1.78. A zero width, a value under 0.01 or a NaN ends as 1, so the
    // inverse never divides by zero.
    const float aspect = across != 0.0f ? scale * height * view[3] / across : 0.0f;
    fViewportAspect = !(aspect >= 0.01f) ? 1.0f : (iScreenRotation == 90 || iScreenRotation == -90 ? 1.0f / aspect : aspect);
    // Must follow the key's update above, because ToContextRow takes the target height from the
    // stored key.
    const uint16 row = ToContextRow(iViewportY, iViewportHeight);
    context->SetViewport(iViewportX, row, iViewportWidth, iViewportHeight);
    context->SetScissorTarget(key.iWidth, key.iHeight);
    if (subRect)
    {
        float bounds[4];
        // The sub-rectangle is in clip-space units, so anything outside -1 to 1 is pulled back to
        // the edge of the view.
        for (uint32 i = 0; i < 4; ++i)
            bounds[i] = subRect[i] < -1.0f ? -1.0f : (subRect[i] > 1.0f ? 1.0f : subRect[i]);
        SetScissorFromBounds(bounds);
    }
    else if (bScissorToViewport)
        context->SetScissor(iViewportX, row, iViewportWidth, iViewportHeight);
    else
        context->SetScissor(0, 0, key.iWidth, key.iHeight);
}

// Converts a row counted from the bottom for contexts whose origin is at the top. On a target 720
// high, a box 200 high starting at row 100 gives 720 - 200 - 100 = 420. A box that reaches past
// the top would go negative and is held at 0.
uint16 GFXDevice::ToContextRow(uint16 bottom, uint16 height) const
{
    if (!oCaps.bOriginAtTop)
        return bottom;
    const int32 row = int32(oViewportKey.iHeight) - int32(height) - int32(bottom);
    return uint16(row > 0 ? row : 0);
}

// Reads back the viewport the context holds, which may differ from the target's view, and divides
// it by the context's size.
void GFXDevice::GetViewportFractions(float (&fractions)[4]) const
{
    using Context = GFXDeviceContext;
    const GFXDeviceContext* context = GetCurrentContext();
    const float width = context ? float(context->GetWidth()) : 0.0f, height = context ? float(context->GetHeight()) : 0.0f;
    // Without a context, or with an empty one, the answer is the whole area: 0, 0, 1, 1.
    if (!(width > 0.0f) || !(height > 0.0f))
    {
        fractions[0] = fractions[1] = 0.0f;
        fractions[2] = fractions[3] = 1.0f;
        return;
    }
    fractions[0] = float(context->GetState(Context::kViewportX)) / width;
    fractions[1] = float(context->GetState(Context::kViewportY)) / height;
    fractions[2] = float(context->GetState(Context::kViewportWidth)) / width;
    fractions[3] = float(context->GetState(Context::kViewportHeight)) / height;
}

bool GFXDevice::Clear(const GFXClearSettings& settings)
{
    GFXDeviceContext* context = GetCurrentContext();
    if (!context)
        return false;
    // GL limits a clear by the scissor box, which SetupViewport sets along with the viewport, so
    // this has to come before the clear.
    if (settings.bRefreshViewport)
        SetupViewport();
    context->Clear(settings.bColor, settings.bDepth, settings.bStencil, settings.iColor, settings.aColorWrite);
    return true;
}

// The stencil is cleared only for a value of exactly 1. When the context refuses the scene,
// nothing is changed and the in-scene flag stays as it was.
bool GFXDevice::BeginScene(bool clearColor, bool clearDepth, uint8 clearStencil)
{
    GFXDeviceContext* context = GetCurrentContext();
    if (!context || !context->BeginScene())
        return false;
    bInScene = true;
    SetupViewport();
    if (clearColor || clearDepth || clearStencil == 1)
    {
        const bool colorWrite[4] = {true, true, true, true};
        context->Clear(clearColor, clearDepth, clearStencil == 1, iDefaultClearColor, colorWrite);
    }
    // The state is reset after the clear and applied at once, so the scene's first draw does not
    // start from what the clear left behind.
    context->Reset();
    context->ApplyRenderStates();
    return true;
}

bool GFXDevice::EndScene()
{
    GFXDeviceContext* context = GetCurrentContext();
    // Fog is switched off even when there is no context and the call fails.
    pInputDatas->bFog = false;
    if (!context)
        return false;
    // Buffers, light lists and program are let go before the state is reset, so nothing from this
    // scene carries over into the next.
    ReleaseDrawBuffers();
    EmptyLightLists();
    context->SetProgram(0, nullptr, nullptr, nullptr);
    bInScene = false;
    context->Reset();
    context->ApplyRenderStates();
    return context->EndScene();
}

// While rendering is suspended the whole step is skipped and still succeeds: the device time, the
// statistics and the frame count all stand still.
bool GFXDevice::Present()
{
    if (bRenderingSuspended)
        return true;
    // The platform presents the surface after this; the device issues nothing of its own.
    oFrameTimer.Update();
    // The time keeps running past a day: a reset to 0 would jump every animation that reads it.
    fDeviceTime = oFrameTimer.GetElapsed();
    // The finished frame's counts are saved before the counters start again from zero, so readers
    // see a whole frame.
    oLastFrameStatistics = oFrameStatistics;
    oFrameStatistics = {};
    ++iPresentedFrames;
    if (GFXDeviceContext* context = GetCurrentContext())
    {
        context->Reset();
        context->ApplyRenderStates();
    }
    return true;
}

// Reads RGBA with y counted from the top and stores the top row first. Width and height are cut to
// the surface and handed back, so the caller must use the returned values; the memory must hold
// width * height * 4 bytes.
bool GFXDevice::ReadPixels(uint16 x, uint16 y, uint16& width, uint16& height, uint8* pixels) const
{
    if (!pCurrentRenderTarget || !GetCurrentContext())
        return false;
    const uint32 surfaceWidth = pCurrentRenderTarget->GetSurfaceWidth();
    const uint32 surfaceHeight = pCurrentRenderTarget->GetSurfaceHeight();
    if (x >= surfaceWidth || y >= surfaceHeight)
        return false;
    // On a surface 1280 wide, x 1200 with width 200 leaves 80. The corner was checked above, so
    // the subtraction cannot go below zero.
    width = uint16(x + width > surfaceWidth ? surfaceWidth - x : width);
    height = uint16(y + height > surfaceHeight ? surfaceHeight - y : height);
    if (!width || !height)
        return false;
    const GFXGLFunctions& gl = GL();
    gl.pfnPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL's rows run from the bottom: each is read into its place from the top.
    const uint32 rowSize = uint32(width) * 4;
    // On a surface 720 high, the top row, y 0, is GL's row 719. Reading one row at a time is what
    // turns the image over.
    for (uint32 row = 0; row < height; ++row)
        gl.pfnReadPixels(x, GLint(surfaceHeight - 1 - (y + row)), width, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels + uint64(row) * rowSize);
    return true;
}

// Unlike ReadPixels, y counts from the bottom here and the rows stay in GL's order, bottom row
// first.
bool GFXDevice::ReadPixelsGLES(const GFXRenderTarget& target, GFXPixelBuffer& buffer, uint16 x, uint16 y, uint16 width,
                               uint16 height) const
{
    // BGR has no GL read format: it is refused rather than read as something else.
    constexpr GLenum kReadFormats[] = {0, GL_RGB, GL_RGBA, 0, 0x80E1 /* BGRA */};
    const uint32 format = buffer.GetFormat();
    const GLenum readFormat = format < std::size(kReadFormats) ? kReadFormats[format] : 0;
    // GL reads from the framebuffer that is bound, so only the current target can be read. Formats
    // outside the table, or with a 0 in it, are refused here as well.
    if (!readFormat || pCurrentRenderTarget != &target || !GetCurrentContext() || x >= target.GetSurfaceWidth() ||
        y >= target.GetSurfaceHeight())
        return false;
    // Compared by subtraction, which cannot wrap because x is already known to lie inside the
    // surface.
    if (width > target.GetSurfaceWidth() - x)
        width = uint16(target.GetSurfaceWidth() - x);
    if (height > target.GetSurfaceHeight() - y)
        height = uint16(target.GetSurfaceHeight() - y);
    // The rectangle must fit the buffer: GL writes all of it.
    if (!width || !height || uint64(width) * height > buffer.GetPixelCount() || !buffer.Lock(GFXPixelBuffer::kLockWrite, 0, 0))
        return false;
    const GFXGLFunctions& gl = GL();
    // Earlier errors are dropped so that the answer is this read's; a lost context keeps one set, hence the bound.
    for (int i = 0; i < 8 && gl.pfnGetError() != GL_NO_ERROR; ++i)
    {
    }
    // GL otherwise pads each row to 4 bytes: 5 RGB pixels take 15 bytes but would advance by 16
    // and shift the rows that follow.
    gl.pfnPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.pfnReadPixels(x, y, width, height, readFormat, GL_UNSIGNED_BYTE, buffer.GetLockedData());
    const bool read = gl.pfnGetError() == GL_NO_ERROR;
    // Unlocked whether the read worked or not; from here on only the result differs.
    buffer.Unlock();
    return read;
}

// The read function CreateWindow gives to the target. It reads the whole surface into a temporary
// pixel buffer and copies that into the caller's storage.
bool GFXDevice::ReadTargetPixels(const GFXRenderTarget& target, Buffer& storage, GFXPixelBlock& block, void* device)
{
    const uint16 width = target.GetSurfaceWidth(), height = target.GetSurfaceHeight();
    const uint64 size = ImageUtils::GetImageSize(width, height, 4);
    GFXPixelBuffer* pixels = nullptr;
    if (!device || !size || !GFXPixelBuffer::Create(uint32(width) * height, GFXPixelBuffer::kFormatRGBA, pixels))
        return false;
    // The target's own read into a pixel buffer, then kept in the storage: GL's rows come bottom row
    // first, the order screenshots keep.
    const bool read = target.ReadPixels(pixels, 0, 0, width, height) && storage.Reserve(uint32(size)) && storage.SetDataSize(uint32(size)) &&
                      pixels->Lock(GFXPixelBuffer::kLockRead, 0, 0);
    // The lock is the last link of the chain above, so the buffer is locked exactly when this is
    // true and needs no unlock otherwise.
    if (read)
    {
        std::memcpy(storage.GetData(), pixels->GetLockedData(), size_t(size));
        pixels->Unlock();
        // The block points into the storage and does not own the pixels, so it lasts only as long
        // as the storage is neither changed nor freed.
        block = {storage.GetData(), width, height, uint32(width) * 4};
    }
    pixels->Release();
    return read;
}

bool GFXDevice::CopyTargetToTexture(const GFXRenderTarget& target, const GFXTextureObject& texture, void* device)
{
    GFXDevice* self = static_cast<GFXDevice*>(device);
    // The copy reads the bound framebuffer, so any target but the current one is refused.
    if (!self || self->pCurrentRenderTarget != &target)
        return false;
    // The part of the target the texture covers, from the bottom-left corner of both.
    const uint32 width = texture.iWidth < target.GetSurfaceWidth() ? texture.iWidth : target.GetSurfaceWidth();
    const uint32 height = texture.iHeight < target.GetSurfaceHeight() ? texture.iHeight : target.GetSurfaceHeight();
    if (!width || !height)
        return false;
    // A texture of 1024 by 1024 and a target of 1280 by 720 copy 1024 by 720; the texture's upper
    // rows keep what they had.
    self->BindTextureForUpload(texture.iName, GL_TEXTURE_2D);
    GL().pfnCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, GLsizei(width), GLsizei(height));
    return GL().pfnGetError() == GL_NO_ERROR;
}

uint32 GFXDevice::GetCurrentContextAPI() const { return pHost ? pHost->GetCurrentContextAPI() : GFXDeviceHost::kContextAPINone; }

GFXFramebufferFunctions GFXDevice::GetFramebufferFunctions() const
{
    // Can be asked before Init has chosen a back end, and then answers with a default set.
    return pBackend ? pBackend->pfnFramebufferFunctions() : GFXFramebufferFunctions::Get(false);
}

uint32 GFXDevice::GetMainScreenWidth() const
{
    uint32 width = 0, height = 0;
    return pHost && pHost->GetMainScreenSize(width, height) ? width : 0;
}

uint32 GFXDevice::GetMainScreenHeight() const
{
    uint32 width = 0, height = 0;
    return pHost && pHost->GetMainScreenSize(width, height) ? height : 0;
}

// Estimates the density from the machine's name, as a base value times the screen scale. No name
// gives 160, a full-size iPad 132 and everything else 163: at scale 2, "iPad4,1" gives 264 and an
// iPhone 326, while "iPad2,5" at scale 1 gives 163. A scale that is zero, negative or NaN counts
// as 1.
uint32 GFXDevice::ComputeScreenDPI(float scale, const char* machine)
{
    if (!(scale > 0.0f))
        scale = 1.0f;
    if (!machine)
        return uint32(scale * 160.0f);
    // These three have the denser small screen although their names also contain "iPad", so they
    // are sorted out before the general test.
    const bool smallTablet = std::strstr(machine, "iPad2,5") || std::strstr(machine, "iPad2,6") || std::strstr(machine, "iPad2,7");
    const bool tablet = std::strstr(machine, "iPad") && !smallTablet;
    return uint32(scale * (tablet ? 132.0f : 163.0f));
}

uint32 GFXDevice::GetMainScreenDPI() const
{
    // Without a host the scale is 0, which ComputeScreenDPI takes as 1; if uname fails, the null
    // name selects the base of 160.
    const float scale = pHost ? pHost->GetMainScreenScale() : 0.0f;
    utsname name;
    return ComputeScreenDPI(scale, uname(&name) == 0 ? name.machine : nullptr);
}

// Takes the context's size when there is one and the main screen's otherwise. It succeeds even
// when neither is known, leaving width and height at 0.
bool GFXDevice::GetCurrentDisplayMode(DisplayMode& mode) const
{
    const GFXDeviceContext* context = GetCurrentContext();
    mode.iWidth = uint16(context ? context->GetWidth() : GetMainScreenWidth());
    mode.iHeight = uint16(context ? context->GetHeight() : GetMainScreenHeight());
    mode.iPixelsPerInch = uint16(GetMainScreenDPI());
    return true;
}

void GFXDevice::SetRenderingSuspended(bool suspended)
{
    // On a device without this capability the request is dropped silently, and Flush and Present
    // go on as before.
    if (oCaps.bCanSuspendRendering)
        bRenderingSuspended = suspended;
}

void GFXDevice::SetSwapInterval(int32 interval) { iSwapInterval = uint8(interval < int32(kMaxSwapInterval) ? interval : int32(kMaxSwapInterval)); }

// Sets the bounds that SetAnisotropyLevel and SetMipmapBias clamp to, so it belongs before them:
// values already stored are not clamped again. The anisotropy limit is at least 1, and a negative
// or NaN bias limit becomes 0, which allows no bias at all.
void GFXDevice::SetTextureLimits(uint32 maxAnisotropy, float maxMipmapBias)
{
    iMaxAnisotropy = maxAnisotropy ? maxAnisotropy : 1;
    fMaxMipmapBias = maxMipmapBias > 0.0f ? maxMipmapBias : 0.0f;
}

void GFXDevice::SetAnisotropyLevel(uint32 level) { iAnisotropyLevel = level < iMaxAnisotropy ? level : iMaxAnisotropy; }

// The limit works both ways: with a maximum of 2, a bias of -5 becomes -2 and 3 becomes 2.
void GFXDevice::SetMipmapBias(float bias)
{
    // Written so that a NaN fails the first test and lands on the lower bound.
    if (!(bias >= -fMaxMipmapBias))
        fMipmapBias = -fMaxMipmapBias;
    else
        fMipmapBias = bias > fMaxMipmapBias ? fMaxMipmapBias : bias;
}

// Records only what is possible; the switches change when SelectShaderQuality is next called.
void GFXDevice::SetProgramCapabilities(bool firstKind, bool secondKind, bool fixedFunction)
{
    aProgramCapabilities[0] = firstKind;
    aProgramCapabilities[1] = secondKind;
    bFixedFunction = fixedFunction;
}

// Derives the two program switches from the stored capabilities. Level 0 turns both on unless the
// pipeline is fixed, level 1 makes the first depend on its capability, and level 2 does so for
// both. Any other level returns false and leaves the switches as they were.
bool GFXDevice::SelectShaderQuality(uint32 quality)
{
    switch (quality)
    {
    case 0:
        aProgramSwitches[0] = !bFixedFunction;
        aProgramSwitches[1] = !bFixedFunction;
        return true;
    case 1:
        aProgramSwitches[0] = aProgramCapabilities[0];
        aProgramSwitches[1] = !bFixedFunction;
        return true;
    case 2:
        aProgramSwitches[0] = aProgramCapabilities[0];
        aProgramSwitches[1] = aProgramCapabilities[1];
        return true;
    default: return false;
    }
}
}
