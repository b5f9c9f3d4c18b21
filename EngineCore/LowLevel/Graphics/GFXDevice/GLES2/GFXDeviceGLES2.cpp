/*
 * Fills the capability block of an OpenGL ES 2.0 device from what the driver reports, and
 * publishes the table of functions through which this back end is reached. The common GLES query
 * runs first, version 2 limits and extension flags are laid over it, and the program binary
 * formats are asked for. The result is then logged, and after that the limits and program support
 * are handed to the device and its initialised flag is set. A function pointer carries no default
 * arguments, so a call of LinkProgramPair through the table has to pass tryBinary itself.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGLES2.h"

#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceBackend.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceLog.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXFramebufferFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLInfo.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GFXDeviceGLES.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceContextGLES2.h"

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
using namespace GFXDeviceLog;
// Upper bound on the units the engine works with, however many the driver offers.
constexpr uint32 kMaxTextureUnits = 8;
constexpr uint32 kMaxTextureUnitsARM = 4;


}

void GFXDeviceGLES2::QueryCapabilities(GFXDevice& device)
{
    const GFXGLInfo& info = GFXGLInfo::Get();
    // Fields that are not set in this function, such as iGPUVendor, sGPUDevice and
    // iMaxTextureSize, are read further down, so they have to be filled by the time this call
    // returns.
    GFXDeviceGLES::QueryCommonCapabilities(device, info, true);
    GFXDeviceCaps& caps = device.oCaps;

    caps.iAPIVersion = 20;
    uint32 units = uint32(info.iMaxTextureImageUnits);
    // Two bounds apply in turn: a driver with 16 units gives 8, and the next test brings that down
    // to 4 when iGPUVendor is 14. A driver with 2 units keeps 2 on either path.
    units = units < kMaxTextureUnits ? units : kMaxTextureUnits;
    if (caps.iGPUVendor == 14 && units > kMaxTextureUnitsARM)
        units = kMaxTextureUnitsARM;
    caps.iMaxTextureUnits = caps.iMaxTextureImageUnits = units;
    caps.iMaxVertexUniforms = uint32(info.iMaxVertexUniformVectors);
    caps.iMaxVertexAttributes = uint32(info.iMaxVertexAttribs);
    caps.iMaxFragmentUniforms = uint32(info.iMaxFragmentUniformVectors);
    caps.iMaxVaryingVectors = uint32(info.iMaxVaryingVectors);
    // Depth bias for hosts other than the phones; NVIDIA needs more without depth textures.
    caps.bDepthTextures = info.HasAnyExtension({"GL_OES_depth_texture", "GL_GOOGLE_depth_texture", "GL_WEBKIT_WEBGL_depth_texture",
                                        "GL_MOZ_WEBGL_depth_texture", "GL_WEBGL_depth_texture"});
    // The condition is the whole && expression: 0.005 needs both vendor 7 and no depth textures,
    // and every other combination gets 0.001. It reads bDepthTextures, so it has to stay below the
    // line that sets it.
    caps.fDepthBias = caps.iGPUVendor == 7 && !caps.bDepthTextures ? 0.005f : 0.001f;
    caps.bMultiTexture = true;
    caps.bStaticVertexBuffers = caps.bStaticIndexBuffers = true;
    // Support can be announced in three ways: by one extension for the whole family, by three
    // separate ones for DXT1, DXT3 and DXT5 that must all be present, or by any one of the WebGL
    // names.
    caps.bTextureDXT = info.HasExtension("GL_EXT_texture_compression_s3tc") ||
                       info.HasAllExtensions({"GL_EXT_texture_compression_dxt1", "GL_CHROMIUM_texture_compression_dxt3", "GL_CHROMIUM_texture_compression_dxt5"}) ||
                       info.HasAnyExtension({"GL_WEBKIT_WEBGL_compressed_texture_s3tc", "GL_MOZ_WEBGL_compressed_texture_s3tc", "GL_WEBGL_compressed_texture_s3tc"});
    caps.bMirroredRepeat = true;
    caps.bLodBias = true;
    caps.bNonPowerOfTwoTextures = true;
    caps.bVertexPrograms = caps.bFragmentPrograms = true;
    // Framebuffer objects, like the shaders above, are core in OpenGL ES 2.0, so the driver's
    // extension list is not asked.
    caps.bFramebufferObjects = true;
    caps.bFramebufferFetch = info.HasExtension("GL_EXT_shader_framebuffer_fetch");
    caps.bMapBuffer = info.HasExtension("GL_OES_mapbuffer");
    caps.bMapBufferRange = info.HasExtension("GL_EXT_map_buffer_range");
    // A listed extension does not prove that its entry point was loaded, so both are tested; with
    // the flag on, a null pointer could otherwise be called.
    caps.bDiscardFramebuffer = info.HasExtension("GL_EXT_discard_framebuffer") && GL().pfnDiscardFramebufferEXT != nullptr;
    const GFXGLFunctions& gl = GL();
    // A query needs all five entry points over its life, from creation to reading the result, so
    // one missing pointer turns the feature off as a whole.
    caps.bOcclusionQueries = info.HasExtension("GL_EXT_occlusion_query_boolean") && gl.pfnGenQueriesEXT && gl.pfnDeleteQueriesEXT &&
                             gl.pfnBeginQueryEXT && gl.pfnEndQueryEXT && gl.pfnGetQueryObjectuivEXT;
    // Colour grading's tables are 3D textures: Mesa lists the extension on its OpenGL ES contexts of
    // version 2 and above, with the entry point behind it.
    if (info.HasExtension("GL_OES_texture_3D") && gl.pfnTexImage3DOES)
    {
        // Starts at 0 because a failed glGetIntegerv leaves its output untouched. A side of 0 then
        // gives a maximum of 0 and bTexture3D false, while 256 gives 256 and true; a side of 1 is
        // recorded but still counts as no support.
        GLint side = 0;
        gl.pfnGetIntegerv(GL_MAX_3D_TEXTURE_SIZE_OES, &side);
        caps.iMax3DTextureSize = side > 0 ? uint32(side) : 0;
        caps.bTexture3D = caps.iMax3DTextureSize >= 2;
    }
    // Multisampled render-to-texture needs extension entry points that this device does not load: it
    // stays off whatever the driver lists.
    caps.bProgramsSupported = true;
    caps.bProjectors = true;
    // Writes into device.pProgramCaches, which must exist by now, and sets bProgramBinaries, the
    // flag that both saving and loading of binaries test first.
    QueryProgramBinaryFormats(device);
    // Both names are compared whole: "NVIDIA Tegra" matches, but the same name with a model number
    // after it does not.
    caps.bTegraGPU = std::strcmp(caps.sGPUDevice, "NVIDIA AP") == 0 || std::strcmp(caps.sGPUDevice, "NVIDIA Tegra") == 0;

    Log::Message(LogCategory::kRendering, kDashes);
    // The values are cast to int because each text prints its one argument with %d; a new row
    // needs a text with exactly one such placeholder.
    const std::pair<const char*, int> limits[] = {{"GPU Max Texture Units............... : %d", int(caps.iMaxTextureUnits)},
                                                  {"GPU Max Texture Size................ : %d", int(caps.iMaxTextureSize)},
                                                  {"GPU Max Texture Anisotropy.......... : %d", int(caps.iMaxTextureAnisotropy)},
                                                  {"GPU Max Texture Rendering Samples... : %d", int(caps.iMaxRenderSamples)},
                                                  {"GPU Max Point Size.................. : %d", int(caps.iMaxPointSize)}};
    for (const auto& [format, value] : limits)
        Log::MessageF(LogCategory::kRendering, format, value);
    // The line widths are fractional, so they stay out of the integer table and are printed with
    // two decimals.
    Log::MessageF(LogCategory::kRendering, "GPU Min Line Width.................. : %.2f", double(caps.fMinLineWidth));
    Log::MessageF(LogCategory::kRendering, "GPU Max Line Width.................. : %.2f", double(caps.fMaxLineWidth));
    Log::Message(LogCategory::kRendering, kDashes);
    const std::pair<const char*, int> programLimits[] = {{"GPU Max Vertex Shader Uniforms...... : %d", int(caps.iMaxVertexUniforms)},
                                                         {"GPU Max Vertex Shader Attributes.... : %d", int(caps.iMaxVertexAttributes)},
                                                         {"GPU Max Fragment Shader Uniforms.... : %d", int(caps.iMaxFragmentUniforms)},
                                                         {"GPU Max Shader Varying Vectors...... : %d", int(caps.iMaxVaryingVectors)}};
    for (const auto& [format, value] : programLimits)
        Log::MessageF(LogCategory::kRendering, format, value);
    Log::Message(LogCategory::kRendering, kDashes);
    GFXDeviceGLES::LogExtensions(info, "GLES2 Extensions :");

    // From here on the finished block is passed to the device, so any change to the anisotropy,
    // LOD bias or program flags has to be made above this point.
    device.SetTextureLimits(caps.iMaxTextureAnisotropy, caps.fMaxLodBias);
    device.SetProgramCapabilities(caps.bVertexPrograms, caps.bFragmentPrograms, false);
    device.SelectShaderQuality(2);
    // Added with |= so that flags already set on the device survive. The default texture is
    // created after it, on a device that already counts as initialised and has its limits.
    device.iDeviceFlags |= GFXDevice::kDeviceFlagInitialized;
    device.CreateDefaultTexture();
}

void GFXDeviceGLES2::Shutdown(GFXDevice& device) { GFXDeviceGLES::ShutdownWindow(device, LogCategory::kNone); }

// Dynamic geometry is streamed; the framebuffer entry points are built in.
const GFXDeviceBackend GFXDeviceGLES2::kBackend = {.iType = GFXDevice::kBackendGLES2,
                                                   .bFixedFunction = false,
                                                   .iDynamicBufferUsage = GL_STREAM_DRAW,
                                                   .pfnQueryCapabilities = &QueryCapabilities,
                                                   .pfnShutdown = &Shutdown,
                                                   .pfnFramebufferFunctions = [] { return GFXFramebufferFunctions::Get(true); },
                                                   .pfnApply = &GFXDeviceContextGLES2::Apply,
                                                   .pfnReleaseStreams = &GFXDeviceContextGLES2::ReleaseAttributes,
                                                   .pfnPrepareDraw = &GFXDeviceContextGLES2::PrepareDraw,
                                                   .pfnBeginFrame = nullptr,
                                                   .pfnCreateProgram = &CreateProgram,
                                                   .pfnLinkProgramPair = &LinkProgramPair,
                                                   .pfnSaveLinkedProgramBinary = &SaveLinkedProgramBinary,
                                                   .pfnLoadLinkedProgramBinary = &LoadLinkedProgramBinary};
}
