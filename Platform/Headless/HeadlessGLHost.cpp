/*
 * Gives the engine an OpenGL ES context with no window, drawing into an off-screen EGL pbuffer.
 * Create fixes the logical and pixel sizes, opens the display, then has CreateContext pick a
 * configuration and make surface and context; Destroy undoes it all and leaves the host ready for
 * another Create. The main and overlay contexts share one display, configuration and surface, so
 * whoever switches to the overlay must call MakeCurrent to go back. Events, clipboard,
 * acceleration and heading are stored values handed back on request, independent of EGL.
 */
#include "Platform/Headless/HeadlessGLHost.h"

#include "Platform/Host/SoftwareRasterizer.h"

#include "EngineCore/LowLevel/Foundation/Log.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Quorin::Platform
{
namespace
{
using EngineCore::Log;
namespace LogCategory = EngineCore::LogCategory;

// The platform display needs no window system; without the call, the environment picks the platform.
EGLDisplay OpenSurfacelessDisplay()
{
    const auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay)
        return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    // The final 0 keeps a platform the environment already names. It has to be set before
    // eglGetDisplay, which reads it.
    setenv("EGL_PLATFORM", "surfaceless", 0);
    return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

// Configurations of at least `samples` samples, the fewest first; up to `capacity` of them.
EGLint FindConfigs(EGLDisplay display, EGLint renderableType, EGLint samples, EGLConfig* configs, EGLint capacity)
{
    // An OpenGL ES 1 drawable has 16-bit depth and no stencil (the device draws without one then).
    const bool first = renderableType == EGL_OPENGL_ES_BIT;
    // Sizes and sample counts are minimums to EGL, so 0 samples does not rule out multisampled
    // configurations; the plain ones merely sort first.
    const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, renderableType, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8,
                                 EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_DEPTH_SIZE, first ? 16 : 24, EGL_STENCIL_SIZE, first ? 0 : 8,
                                 EGL_SAMPLE_BUFFERS, samples > 1 ? 1 : 0, EGL_SAMPLES, samples > 1 ? samples : 0, EGL_NONE};
    EGLint count = 0;
    // A failed call counts as no match, so callers test only the number.
    return eglChooseConfig(display, attributes, configs, capacity, &count) ? count : 0;
}

EGLint ConfigSamples(EGLDisplay display, EGLConfig config)
{
    EGLint samples = 0;
    return eglGetConfigAttrib(display, config, EGL_SAMPLES, &samples) ? samples : 0;
}

constexpr EGLint kMostConfigs = 256;
}

// Searches twice when multisampling is asked: once for the highest count on offer, once for the
// smallest configuration that reaches the request or that maximum. With 2 and 4 on offer, asking 8
// gives 4, and asking 3 gives 4 as well. iSamples keeps what was obtained, 0 for none.
void* HeadlessGLHost::ChooseConfig(int renderableType)
{
    iSamples = 0;
    EGLConfig config = nullptr;
    // The cap keeps the unsigned option positive once it is a signed EGLint.
    const EGLint asked = EGLint(std::min<uint32>(oSurfaceOptions.iSamples, 0x7FFF));
    if (asked > 1)
    {
        // The most the display has caps what is asked.
        EGLConfig configs[kMostConfigs];
        const EGLint count = FindConfigs(pDisplay, renderableType, 2, configs, kMostConfigs);
        EGLint most = 0;
        for (EGLint i = 0; i < count; ++i)
            most = std::max(most, ConfigSamples(pDisplay, configs[i]));
        if (most > 1 && FindConfigs(pDisplay, renderableType, std::min(asked, most), &config, 1) == 1)
            iSamples = uint32(ConfigSamples(pDisplay, config));
        else
            Log::WarningF(LogCategory::kNone, "Headless GL host: %d samples asked, no multisampled surface here: drawing without", int(asked));
    }
    // A non-zero iSamples means config is already filled, and the plain search is skipped.
    return iSamples || FindConfigs(pDisplay, renderableType, 0, &config, 1) == 1 ? config : nullptr;
}

HeadlessGLHost::~HeadlessGLHost() { Destroy(); }

// Needs pDisplay initialised and the pixel size set. Handles stay in locals until the context is
// current, so a failed attempt frees its own and Create can try another version.
bool HeadlessGLHost::CreateContext(int clientVersion)
{
    EGLDisplay display = pDisplay;
    EGLConfig config = ChooseConfig(clientVersion >= 2 ? EGL_OPENGL_ES2_BIT : EGL_OPENGL_ES_BIT);
    if (!config)
        return false;
    const EGLint surfaceAttributes[] = {EGL_WIDTH, EGLint(iPixelWidth), EGL_HEIGHT, EGLint(iPixelHeight), EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
    if (surface == EGL_NO_SURFACE)
        return false;
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, clientVersion, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, surface, surface, context))
    {
        if (context != EGL_NO_CONTEXT)
            eglDestroyContext(display, context);
        eglDestroySurface(display, surface);
        return false;
    }
    pConfig = config;
    pSurface = surface;
    pContext = context;
    // Looked up once per context; Present skips the flush when this is null.
    pfnFlush = reinterpret_cast<void (*)()>(eglGetProcAddress("glFlush"));
    return true;
}

bool HeadlessGLHost::Create(uint16 width, uint16 height, bool forceGLES1)
{
    Destroy();
    if (!width || !height)
    {
        Log::Warning(LogCategory::kNone, "Headless GL host: the surface needs a width and a height");
        return false;
    }
    iWidth = width;
    iHeight = height;
    const float wished = oSurfaceOptions.fContentScale;
    // A wish that is NaN, infinite, zero or negative becomes 1; others stop at the screen's scale.
    // Width 320 with a wish of 3 on a screen scale of 2 gives 640 pixels, while iWidth stays 320.
    const float scale = std::isfinite(wished) && wished > 0.0f ? std::min(wished, fScreenScale) : 1.0f;
    // Rounding can reach 0 (width 1 at scale 0.25), hence the floor of one pixel.
    iPixelWidth = std::max(1u, uint32(std::lround(width * scale)));
    iPixelHeight = std::max(1u, uint32(std::lround(height * scale)));
    SoftwareRasterizer::DrawOnCallingThread();
    EGLDisplay display = OpenSurfacelessDisplay();
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
    {
        Log::WarningF(LogCategory::kNone, "Headless GL host: no EGL display (error 0x%x)", unsigned(eglGetError()));
        return false;
    }
    // Stored before the contexts are tried: CreateContext reads it, and Destroy does nothing
    // without it.
    pDisplay = display;
    // ES 1 is tried when it is forced or when ES 2 fails.
    if (!eglBindAPI(EGL_OPENGL_ES_API) || !((!forceGLES1 && CreateContext(2)) || CreateContext(1)))
    {
        Log::WarningF(LogCategory::kNone, "Headless GL host: no OpenGL ES context (error 0x%x)", unsigned(eglGetError()));
        Destroy();
        return false;
    }
    return true;
}

void HeadlessGLHost::Destroy()
{
    if (!pDisplay)
        return;
    // Unbound first, because EGL puts off destroying a context or surface that is still current.
    eglMakeCurrent(pDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (pOverlayContext)
        eglDestroyContext(pDisplay, pOverlayContext);
    if (pContext)
        eglDestroyContext(pDisplay, pContext);
    if (pSurface)
        eglDestroySurface(pDisplay, pSurface);
    eglTerminate(pDisplay);
    eglReleaseThread();
    pDisplay = pConfig = pSurface = pContext = pOverlayContext = nullptr;
    pfnFlush = nullptr;
}

// Asks EGL about the calling thread rather than this host's members, so the overlay context counts
// too. Versions above 2 report as ES 2.
uint32 HeadlessGLHost::GetCurrentContextAPI() const
{
    EGLContext context = eglGetCurrentContext();
    EGLint version = 0;
    if (context == EGL_NO_CONTEXT || !eglQueryContext(eglGetCurrentDisplay(), context, EGL_CONTEXT_CLIENT_VERSION, &version))
        return kContextAPINone;
    return version >= 2 ? kContextAPIGLES2 : kContextAPIGLES1;
}

// The size before content scale, unlike GetBackingSize; without a context the outputs stay
// untouched.
bool HeadlessGLHost::GetMainScreenSize(uint32& width, uint32& height) const
{
    if (!pContext)
        return false;
    width = iWidth;
    height = iHeight;
    return true;
}

void* HeadlessGLHost::GetProcAddress(const char* name) const { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

bool HeadlessGLHost::MakeCurrent() { return pContext && eglMakeCurrent(pDisplay, pSurface, pSurface, pContext); }

// The overlay context is made on first use and kept until Destroy. A failed creation stores
// nothing, so the next call tries again.
bool HeadlessGLHost::MakeOverlayCurrent()
{
    if (!pContext)
        return false;
    if (!pOverlayContext)
    {
        // No share context is passed, so textures and buffers of the main context are not visible
        // here.
        const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        EGLContext context = eglCreateContext(pDisplay, pConfig, EGL_NO_CONTEXT, attributes);
        if (context == EGL_NO_CONTEXT)
            return false;
        pOverlayContext = context;
    }
    return eglMakeCurrent(pDisplay, pSurface, pSurface, pOverlayContext);
}

void HeadlessGLHost::Present()
{
    // A pbuffer has nothing to swap (the swap does nothing at all): without a flush the frames'
    // commands would pile up in the driver, frame after frame, as long as nothing reads the surface.
    if (pContext && pfnFlush)
        pfnFlush();
}

// Events leave by index, and the array is emptied only by the call that finds none left: two
// queued events give true, true, then false with the reset.
bool HeadlessGLHost::PollEvent(HostEvent& event)
{
    if (iNextEvent == aEvents.GetCount())
    {
        aEvents.RemoveAll(false);
        iNextEvent = 0;
        return false;
    }
    event = aEvents[iNextEvent++];
    return true;
}

void HeadlessGLHost::GetBackingSize(uint32& width, uint32& height) const
{
    width = iPixelWidth;
    height = iPixelHeight;
}

bool HeadlessGLHost::SetClipboardText(const char* text)
{
    sClipboard = text;
    return true;
}

bool HeadlessGLHost::GetClipboardText(EngineCore::String& text)
{
    text = sClipboard;
    return true;
}

void HeadlessGLHost::SetAcceleration(float x, float y, float z)
{
    aAcceleration[0] = x;
    aAcceleration[1] = y;
    aAcceleration[2] = z;
    bHasAcceleration = true;
}

// The outputs are written either way; only the result tells whether a reading was ever set.
bool HeadlessGLHost::ReadAcceleration(float& x, float& y, float& z)
{
    x = aAcceleration[0];
    y = aAcceleration[1];
    z = aAcceleration[2];
    return bHasAcceleration;
}

void HeadlessGLHost::SetHeading(float magneticHeading)
{
    fHeading = magneticHeading;
    bHasCompass = true;
}

// The result says whether a heading exists, not whether updates are on. Switching on before the
// first SetHeading leaves them off, so the caller has to ask again afterwards.
bool HeadlessGLHost::SetCompassUpdates(bool on)
{
    bCompassUpdates = on && bHasCompass;
    return bHasCompass;
}

bool HeadlessGLHost::ReadHeading(float& magneticHeading)
{
    magneticHeading = fHeading;
    return bCompassUpdates;
}
}
