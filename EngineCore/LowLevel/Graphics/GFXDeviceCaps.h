#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// The capability block: the limits and features of the current back end and driver, read once when
// the device initialises. Drawing code consults it instead of asking GL.
struct GFXDeviceCaps
{
    static constexpr uint32 kGPUTextSize = 64;

    uint32 iCapsFilled = 0;
    uint32 iGPUVendor = 0;
    // 10 and 11 for OpenGL ES 1.0 and 1.1, 20 for OpenGL ES 2.0.
    uint32 iAPIVersion = 0;
    uint32 iMaxTextureUnits = 0;
    uint32 iMaxTextureSize = 0;
    uint32 iMaxPointSize = 0;
    float fMinLineWidth = 0.0f;
    float fMaxLineWidth = 0.0f;
    uint32 iMaxHardwareLights = 0;
    uint32 iMaxElementsVertices = 0;
    uint32 iMaxElementsIndices = 0;
    uint32 iMaxRenderSamples = 0;
    uint32 iMaxVertexUniforms = 0;
    uint32 iMaxVertexAttributes = 0;
    uint32 iMaxFragmentUniforms = 0;
    uint32 iMaxVaryingVectors = 0;
    uint32 iMaxTextureImageUnits = 0;
    uint32 iMaxTextureAnisotropy = 0;
    // The largest side of a 3D texture; 0 without them.
    uint32 iMax3DTextureSize = 0;
    float fMaxLodBias = 0.0f;
    float fDepthBias = 0.0f;

    bool bFixedFunctionPipeline = false;
    bool bMultiTexture = false;
    bool bStaticVertexBuffers = false;
    bool bStaticIndexBuffers = false;
    bool bDynamicVertexBuffers = false;
    bool bDynamicIndexBuffers = false;
    bool bTextureDXT = false;
    bool bTexturePVRTC = false;
    bool bTextureETC1 = false;
    bool bTextureATC = false;
    bool bTexturePaletted = false;
    bool bTextureBGRA8888 = false;
    bool bMirroredRepeat = false;
    bool bMipmaps = false;
    bool bLodBias = false;
    bool bTextureCombineModes = false;
    bool bTextureCombine = false;
    bool bTextureCrossbar = false;
    bool bAnisotropicFiltering = false;
    bool bRectangleTextures = false;
    bool bNonPowerOfTwoTextures = false;
    bool bDepthTextures = false;
    // 3D textures (GL_OES_texture_3D and its entry point): what colour grading looks its tables up in.
    bool bTexture3D = false;
    bool bPackedDepthStencil = false;
    bool bVertexPrograms = false;
    bool bFragmentPrograms = false;
    bool bFramebufferObjects = false;
    bool bMultisampledRenderToTexture = false;
    bool bQuadPrimitive = false;
    bool bAppendToLockedBuffer = false;
    bool bLinePrimitive = false;
    bool bOcclusionQueries = false;
    bool bMultipleRenderTargets = false;
    bool bStencilBuffer = false;
    bool bFixedAlphaTest = false;
    bool bIPhoneOS = false;
    bool bNotNVIDIA = false;
    bool bFramebufferFetch = false;
    bool bDiscardFramebuffer = false;
    bool bMapBuffer = false;
    bool bMapBufferRange = false;
    bool bCanSuspendRendering = false;
    bool bAlternativeVertexLayout = false;
    bool bLimitedHardware = false;
    bool bImaginationGPU = false;
    bool bProgramBinaries = false;
    bool bProgramsSupported = false;
    // Projectors are drawn (their pass needs programs): the renderer gathers none without it.
    bool bProjectors = false;
    bool bTegraGPU = false;
    bool bAndroidOrSymbian = false;
    bool bQueryFramebufferBinding = false;
    // Rows are counted from the top of the target (both OpenGL ES back ends count from the bottom).
    bool bOriginAtTop = false;
    // Skinning stays on the processor even where vertex programs could do it.
    bool bSoftwareSkinning = false;
    // Opaque subsets are drawn grouped by material before near to far: state changes (and the batches
    // that only neighbours of one material can form) cost more than the pixels a nearer-first order spares.
    bool bStateSortedOpaqueOrder = false;
    // Drawing into another framebuffer spoils what the current target holds outside its viewport, so a
    // pass through other framebuffers first widens the viewport and puts the frame back after. OpenGL ES
    // keeps every framebuffer's contents: false on both back ends.
    bool bFramebuffersDisturbTarget = false;

    uint8 iSurfaceRedBits = 0;
    uint8 iSurfaceGreenBits = 0;
    uint8 iSurfaceBlueBits = 0;
    uint8 iSurfaceAlphaBits = 0;
    uint8 iSurfaceDepthBits = 0;
    uint8 iSurfaceStencilBits = 0;
    // The renderer and version texts, cut to 63 characters.
    char sGPUDevice[kGPUTextSize] = {};
    char sGPUDriver[kGPUTextSize] = {};
};
}
