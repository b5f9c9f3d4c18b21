#pragma once

#include "EngineCore/LowLevel/Foundation/String.h"

#include <initializer_list>

namespace Quorin::EngineCore
{
// The driver's strings and limits, read from the current context when a device window is made. The
// capability queries of the back ends turn them into the device's capability block.
class GFXGLInfo
{
public:
    enum SurfaceBits : uint32
    {
        kSurfaceRed,
        kSurfaceGreen,
        kSurfaceBlue,
        kSurfaceAlpha,
        kSurfaceDepth,
        kSurfaceStencil,
        kSurfaceBitsCount
    };

    // The block of the process: contexts are made current process-wide, and so is what they report.
    [[nodiscard]] static GFXGLInfo& Get();

    // Reads everything from the current context; the fixed-function limits too when `fixedFunction`.
    // Strings the driver does not give stay empty, limits it does not know stay 0.
    void Query(bool fixedFunction);

    // Whether `name` is one of the blank-separated names of the extension text: a name that merely
    // begins with it ("GL_OES_depth_texture_cube_map" for "GL_OES_depth_texture") does not count.
    [[nodiscard]] bool HasExtension(const char* name) const;
    [[nodiscard]] bool HasAnyExtension(std::initializer_list<const char*> names) const;
    [[nodiscard]] bool HasAllExtensions(std::initializer_list<const char*> names) const;
    // The vendor code of a GL_VENDOR text: the first of the known names found in it, 0 for none.
    [[nodiscard]] static uint32 GetVendorCode(const char* vendor);
    // The first "major.minor" number of a GL_VERSION text ("OpenGL ES-CM 1.1 Mesa 22.3.6" gives 1 and
    // 1); false, with both 0, when there is none.
    static bool ParseVersion(const char* version, uint32& major, uint32& minor);

    String sVendor;
    String sRenderer;
    String sVersion;
    String sExtensions;
    String sShadingLanguageVersion;
    int32 aSurfaceBits[kSurfaceBitsCount] = {};
    int32 iMaxLights = 0;
    int32 iMaxTextureUnits = 0;
    int32 iMaxTextureSize = 0;
    int32 iMaxTextureImageUnits = 0;
    int32 iMaxTextureMaxAnisotropy = 0;
    int32 iMaxVertexUniformVectors = 0;
    int32 iMaxVertexAttribs = 0;
    int32 iMaxFragmentUniformVectors = 0;
    int32 iMaxVaryingVectors = 0;
    int32 iMaxRenderSamples = 0;
    float fMaxLodBias = 0.0f;
    int32 iMaxPointSize = 0;
    float fMinLineWidth = 0.0f;
    float fMaxLineWidth = 0.0f;
    float aAliasedLineWidthRange[2] = {};
    float aAliasedPointSizeRange[2] = {};
};
}
