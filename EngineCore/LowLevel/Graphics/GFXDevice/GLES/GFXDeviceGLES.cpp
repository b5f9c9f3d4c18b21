/*
 * Reads what the driver of an OpenGL ES 1.x context reports into the device's capability block,
 * logs it, and takes the window's targets down at shutdown. The table at the end offers these
 * functions, together with the fixed-function context functions, as pointers, with null entries
 * for the program work. The common query runs first and leaves vendor-based choices that the 1.x
 * query then narrows by version and extensions. The hints, the device's limits, its initialised
 * flag and the default texture follow once the block is filled, and shutdown clears the flag
 * again.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GFXDeviceGLES.h"

#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceBackend.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceLog.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXFramebufferFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLInfo.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GFXDeviceContextGLES.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
using namespace GFXDeviceLog;
// Longer extension names are not logged.
constexpr uint32 kMaxLoggedExtensionName = 127;

// A name longer than the fixed array is cut to kGPUTextSize - 1 characters; a shorter one is
// padded with zeros by strncpy.
void CopyText(char (&target)[GFXDeviceCaps::kGPUTextSize], const String& text)
{
    std::strncpy(target, text.GetBuffer(), sizeof target - 1);
    // strncpy writes no terminator when the text fills the space it is given, so the last byte is
    // set by hand.
    target[sizeof target - 1] = '\0';
}


// The 1.0 drivers may lack what 1.1 has built in.
bool IsVersion10(const GFXGLInfo& info)
{
    // A version text that cannot be parsed counts as not 1.0, so QueryCapabilities then goes on as
    // for 1.1.
    uint32 major = 0, minor = 0;
    return GFXGLInfo::ParseVersion(info.sVersion.GetBuffer(), major, minor) && major == 1 && minor == 0;
}

// `format` must hold one integer conversion, since `value` is the sole argument passed on.
void LogLimit(const char* format, int value) { Log::MessageF(LogCategory::kRendering, format, value); }
void LogWidth(const char* format, float value) { Log::MessageF(LogCategory::kRendering, format, double(value)); }
}

// `shadingLanguage` only adds a log line. What is set here is a first answer: a back end with
// stricter rules overwrites fields afterwards, as QueryCapabilities does with the dynamic buffers,
// so this has to run before its own assignments.
void GFXDeviceGLES::QueryCommonCapabilities(GFXDevice& device, const GFXGLInfo& info, bool shadingLanguage)
{
    device.BeginCapabilityQuery();
    GFXDeviceCaps& caps = device.oCaps;
    // The pointers here and the lines in kSurfaceLines stand in the index order of
    // info.aSurfaceBits. An entry added or moved there must be matched in both tables, or a width
    // lands in the wrong field.
    uint8* const surface[GFXGLInfo::kSurfaceBitsCount] = {&caps.iSurfaceRedBits,   &caps.iSurfaceGreenBits, &caps.iSurfaceBlueBits,
                                                          &caps.iSurfaceAlphaBits, &caps.iSurfaceDepthBits, &caps.iSurfaceStencilBits};
    constexpr const char* kSurfaceLines[GFXGLInfo::kSurfaceBitsCount] = {"Surface R bits : %d", "Surface G bits : %d", "Surface B bits : %d",
                                                                         "Surface A bits : %d", "Surface Z bits : %d", "Surface S bits : %d"};
    for (uint32 i = 0; i < GFXGLInfo::kSurfaceBitsCount; ++i)
    {
        *surface[i] = uint8(info.aSurfaceBits[i]);
        // The log shows the integer as it was read, while the field keeps just its low eight bits.
        LogLimit(kSurfaceLines[i], info.aSurfaceBits[i]);
    }
    Log::Message(LogCategory::kRendering, kDashes);

    Log::MessageF(LogCategory::kRendering, "GPU Vendor : %s", info.sVendor.GetBuffer());
    caps.iGPUVendor = GFXGLInfo::GetVendorCode(info.sVendor.GetBuffer());
    CopyText(caps.sGPUDevice, info.sRenderer);
    CopyText(caps.sGPUDriver, info.sVersion);
    Log::MessageF(LogCategory::kRendering, "GPU Device : %s", caps.sGPUDevice);
    Log::MessageF(LogCategory::kRendering, "GPU Driver : %s", caps.sGPUDriver);
    if (shadingLanguage)
        Log::MessageF(LogCategory::kRendering, "GPU Language : %s", info.sShadingLanguageVersion.GetBuffer());

    caps.iMaxTextureSize = uint32(info.iMaxTextureSize);
    // The upper end of the range is kept with its fraction cut off: 63.75 would be stored as 63.
    caps.iMaxPointSize = uint32(info.aAliasedPointSizeRange[1]);
    caps.fMinLineWidth = info.aAliasedLineWidthRange[0];
    caps.fMaxLineWidth = info.aAliasedLineWidthRange[1];
    caps.bTexturePVRTC = info.HasExtension("GL_IMG_texture_compression_pvrtc");
    caps.bTextureETC1 = info.HasExtension("GL_OES_compressed_ETC1_RGB8_texture");
    caps.bTextureATC = info.HasExtension("GL_AMD_compressed_ATC_texture");
    caps.bTexturePaletted = info.HasExtension("GL_OES_compressed_paletted_texture");
    caps.bTextureBGRA8888 = info.HasAnyExtension({"GL_EXT_texture_format_BGRA8888", "GL_IMG_texture_format_BGRA8888"});
    caps.bAnisotropicFiltering = info.HasExtension("GL_EXT_texture_filter_anisotropic");
    // Without the extension the limit is 0 whatever the info block holds, and QueryCapabilities
    // hands that 0 on to SetTextureLimits.
    caps.iMaxTextureAnisotropy = caps.bAnisotropicFiltering ? uint32(info.iMaxTextureMaxAnisotropy) : 0;
    caps.bPackedDepthStencil = info.HasExtension("GL_OES_packed_depth_stencil");
    caps.bMipmaps = true;
    caps.bAppendToLockedBuffer = true;
    caps.bLinePrimitive = true;
    // Depends on the window surface's own bits, so a surface with 0 stencil bits turns this off
    // even where bPackedDepthStencil is set.
    caps.bStencilBuffer = info.aSurfaceBits[GFXGLInfo::kSurfaceStencil] != 0;
    caps.bNotNVIDIA = caps.iGPUVendor != 7;
    caps.bImaginationGPU = caps.iGPUVendor == 10;
    // Neither a phone nor an Android system: the framebuffer binding can be asked.
    caps.bQueryFramebufferBinding = true;
    // Mesa's software renderer pays for every draw and state change on the processor, far more than for
    // the hidden pixels of a material-first order.
    caps.bStateSortedOpaqueOrder = true;
    // Dynamic buffer objects pay off only with these vendors; elsewhere dynamic data stays in client memory.
    caps.bDynamicVertexBuffers = caps.bDynamicIndexBuffers = caps.iGPUVendor == 7 || caps.iGPUVendor == 13;
}

void GFXDeviceGLES::LogExtensions(const GFXGLInfo& info, const char* title)
{
    Log::Message(LogCategory::kRendering, title);
    const char* text = info.sExtensions.GetBuffer();
    // Walks the space-separated list in place, without copying a name. For "A  B" the lengths are
    // 1, 0 and 1: the empty name between the two spaces is not logged, and the last name has no
    // space after it, so the walk stops on the terminator.
    while (*text)
    {
        const char* end = std::strchr(text, ' ');
        const size_t length = end ? size_t(end - text) : std::strlen(text);
        if (length && length <= kMaxLoggedExtensionName)
            Log::MessageF(LogCategory::kRendering, "    %.*s", int(length), text);
        // The step is taken for skipped names too. The extra 1 passes the space, and must not be
        // added at the end of the list, where it would jump over the terminator.
        text += length + (end ? 1 : 0);
    }
    Log::Message(LogCategory::kRendering, kDashes);
}

void GFXDeviceGLES::QueryCapabilities(GFXDevice& device)
{
    const GFXGLInfo& info = GFXGLInfo::Get();
    QueryCommonCapabilities(device, info, false);
    GFXDeviceCaps& caps = device.oCaps;
    const bool version10 = IsVersion10(info);
    // From 1.1 on the combine environments and buffer objects belong to the core API, so the
    // extension list decides only on a 1.0 driver.
    const bool textureCombine = !version10 || info.HasExtension("GL_ARB_texture_env_combine");
    const bool bufferObjects = !version10 || info.HasExtension("GL_OES_vertex_buffer_object");

    // Major and minor version in one number: 1.0 gives 10, and whatever else gets here gives 11,
    // an unparsed version included.
    caps.iAPIVersion = version10 ? 10 : 11;
    caps.iMaxTextureUnits = uint32(info.iMaxTextureUnits);
    caps.iMaxHardwareLights = uint32(info.iMaxLights);
    caps.bFixedFunctionPipeline = true;
    // Multitexturing is tied to the combine environments, not to the number of units: a 1.0 driver
    // with two units but no combine extension reports false.
    caps.bMultiTexture = textureCombine;
    caps.bStaticVertexBuffers = caps.bStaticIndexBuffers = bufferObjects;
    // The right side still reads the vendor choice left by QueryCommonCapabilities, so this line
    // must come after that call. A preferred vendor without buffer objects ends with both flags
    // false.
    caps.bDynamicVertexBuffers = caps.bDynamicIndexBuffers = bufferObjects && caps.bDynamicVertexBuffers;
    caps.bTextureDXT = info.HasExtension("GL_EXT_texture_compression_s3tc");
    caps.bMirroredRepeat = info.HasAnyExtension({"GL_OES_texture_mirrored_repeat", "GL_ARB_texture_mirrored_repeat"});
    caps.bLodBias = info.HasExtension("GL_EXT_texture_lod_bias");
    caps.fMaxLodBias = caps.bLodBias ? info.fMaxLodBias : 0.0f;
    caps.bTextureCombineModes = caps.bTextureCombine = textureCombine;
    caps.bTextureCrossbar = info.HasExtension("GL_OES_texture_env_crossbar");
    caps.bNonPowerOfTwoTextures = info.HasAnyExtension({"GL_OES_texture_npot", "GL_APPLE_texture_2D_limited_npot"});
    caps.bDepthTextures = info.HasExtension("GL_OES_depth_texture");
    caps.bFramebufferObjects = info.HasExtension("GL_OES_framebuffer_object");
    caps.bFixedAlphaTest = true;
    caps.bSoftwareSkinning = true;
    // A 1.1 driver is also held to be limited when its renderer name contains "MBX" anywhere; the
    // comparison is case-sensitive.
    caps.bLimitedHardware = version10 || std::strstr(info.sRenderer.GetBuffer(), "MBX") != nullptr;

    Log::Message(LogCategory::kRendering, kDashes);
    LogLimit("GPU Max Texture Units............... : %d", int(caps.iMaxTextureUnits));
    LogLimit("GPU Max Hardware Lights............. : %d", int(caps.iMaxHardwareLights));
    Log::Message(LogCategory::kRendering, kDashes);
    LogLimit("GPU Max Texture Size................ : %d", int(caps.iMaxTextureSize));
    LogLimit("GPU Max Texture Anisotropy.......... : %d", int(caps.iMaxTextureAnisotropy));
    LogWidth("GPU Max Texture Mipmap Bias......... : %.2f", caps.fMaxLodBias);
    LogLimit("GPU Max Point Size.................. : %d", int(caps.iMaxPointSize));
    LogWidth("GPU Min Line Width.................. : %.2f", caps.fMinLineWidth);
    LogWidth("GPU Max Line Width.................. : %.2f", caps.fMaxLineWidth);
    LogLimit("GPU Max Elements Vertices........... : %d", int(caps.iMaxElementsVertices));
    LogLimit("GPU Max Elements Indices............ : %d", int(caps.iMaxElementsIndices));
    Log::Message(LogCategory::kRendering, kDashes);
    LogExtensions(info, "GLES Extensions :");

    const GFXGLFunctions& gl = GL();
    // Hints are state of the current GL context, so one must be current here. The driver may
    // ignore them.
    for (GLenum hint : {GL_PERSPECTIVE_CORRECTION_HINT, GL_LINE_SMOOTH_HINT, GL_POINT_SMOOTH_HINT, GL_FOG_HINT})
        gl.pfnHint(hint, GL_NICEST);
    // Passes on the limits settled above, zeros included where an extension is missing, so it has
    // to follow the capability block.
    device.SetTextureLimits(caps.iMaxTextureAnisotropy, caps.fMaxLodBias);
    device.SetProgramCapabilities(false, false, true);
    device.iDeviceFlags |= GFXDevice::kDeviceFlagInitialized;
    device.CreateDefaultTexture();
}

void GFXDeviceGLES::BeginFrameHook()
{
    // GL's own default for this ambient light is 0.2 a channel. With 1.0 the ambient colour of a
    // material comes through at full strength when lighting is on.
    const GLfloat ambient[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    GL().pfnLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
}

void GFXDeviceGLES::ShutdownWindow(GFXDevice& device, uint32 logCategory)
{
    // No context may stay current while the window's own is deleted further down, so this comes
    // first.
    GFXDeviceContext::MakeCurrent(nullptr, true);
    GFXRenderTarget* window = device.pDefaultRenderTarget;
    // The current and the default pointer each give back a reference of their own, so a target
    // that is both is released twice. `window` is still used after this block and relies on that
    // second reference.
    if (device.pCurrentRenderTarget)
    {
        Log::Message(logCategory, "Releasing current render target...");
        device.pCurrentRenderTarget->Release();
        device.pCurrentRenderTarget = nullptr;
    }
    if (window)
    {
        Log::Message(logCategory, "Releasing default render target...");
        // The window's context was made by this device; others may still hold the target.
        if (GFXDeviceContext* context = window->GetContext())
            Memory::Delete(context, kMemoryTagNone);
        // Whoever still holds the target would otherwise reach the deleted context through it, so
        // the pointer is cleared before the reference is given back.
        window->SetContext(nullptr);
        window->Release();
        device.pDefaultRenderTarget = nullptr;
    }
    // Clears every flag, kDeviceFlagInitialized among them. Both target pointers are null by now,
    // so a second call finds nothing to release.
    device.iDeviceFlags = 0;
    Log::Message(logCategory, "Graphic device shut down...");
}

void GFXDeviceGLES::Shutdown(GFXDevice& device) { ShutdownWindow(device, LogCategory::kRendering); }

// Dynamic geometry is rewritten, not streamed; the framebuffer entry points are the OES ones.
const GFXDeviceBackend GFXDeviceGLES::kBackend = {.iType = GFXDevice::kBackendGLES,
                                                  .bFixedFunction = true,
                                                  .iDynamicBufferUsage = GL_DYNAMIC_DRAW,
                                                  .pfnQueryCapabilities = &QueryCapabilities,
                                                  .pfnShutdown = &Shutdown,
                                                  .pfnFramebufferFunctions = [] { return GFXFramebufferFunctions::Get(false); },
                                                  .pfnApply = &GFXDeviceContextGLES::Apply,
                                                  .pfnReleaseStreams = &GFXDeviceContextGLES::ReleaseStreams,
                                                  .pfnPrepareDraw = &GFXDeviceContextGLES::PrepareDraw,
                                                  .pfnBeginFrame = &BeginFrameHook,
                                                  .pfnCreateProgram = nullptr,
                                                  .pfnLinkProgramPair = nullptr,
                                                  .pfnSaveLinkedProgramBinary = nullptr,
                                                  .pfnLoadLinkedProgramBinary = nullptr};
}
