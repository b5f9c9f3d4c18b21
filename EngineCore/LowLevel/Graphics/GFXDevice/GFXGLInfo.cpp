/*
 * Reads the strings and limits of the current GL context into one process-wide block and answers
 * questions about them. Query must run with a context current and the GL table loaded, because
 * each read goes through that table. The extension text it stores is what the HasExtension family
 * searches, also within Query itself to decide which optional limits to ask for. The vendor and
 * version helpers are static and work on whatever text they are given.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLInfo.h"

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
void ReadString(GLenum name, String& text)
{
    const GLubyte* value = GL().pfnGetString(name);
    text = value ? reinterpret_cast<const char*>(value) : "";
}

// Limits the context does not know leave an error behind, and their value 0.
int32 ReadInteger(GLenum name)
{
    GLint value = 0;
    GL().pfnGetIntegerv(name, &value);
    return value;
}

void ReadFloats(GLenum name, float* values)
{
    GL().pfnGetFloatv(name, values);
}

struct VendorName
{
    const char* pName;
    uint32 iCode;
};

// Tested in this order: the first name found in the vendor text gives the code.
constexpr VendorName kVendorNames[] = {{"NVIDIA", 7},  {"ATI", 2},       {"AMD", 2},      {"Advanced Micro Devices", 2},
                                       {"Qualcomm", 2}, {"ARM", 14},     {"Imagination", 10}, {"Samsung", 12},
                                       {"Broadcom", 13}, {"Vivante", 15}, {"Hisilicon", 15}, {"QNX", 10}};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}

GFXGLInfo& GFXGLInfo::Get()
{
    static GFXGLInfo info;
    return info;
}

// Starts from a fresh block, so nothing from an earlier context survives in fields that this kind
// of context does not fill.
void GFXGLInfo::Query(bool fixedFunction)
{
    *this = GFXGLInfo();
    ReadString(GL_VENDOR, sVendor);
    ReadString(GL_RENDERER, sRenderer);
    ReadString(GL_VERSION, sVersion);
    // Has to be read before the HasExtension calls further down, which search this text.
    ReadString(GL_EXTENSIONS, sExtensions);
    if (!fixedFunction)
        ReadString(GL_SHADING_LANGUAGE_VERSION, sShadingLanguageVersion);
    // Listed in the order of SurfaceBits, as the loop stores by index.
    constexpr GLenum kSurfaceNames[kSurfaceBitsCount] = {GL_RED_BITS, GL_GREEN_BITS, GL_BLUE_BITS, GL_ALPHA_BITS, GL_DEPTH_BITS, GL_STENCIL_BITS};
    for (uint32 i = 0; i < kSurfaceBitsCount; ++i)
        aSurfaceBits[i] = ReadInteger(kSurfaceNames[i]);
    iMaxTextureSize = ReadInteger(GL_MAX_TEXTURE_SIZE);
    if (HasExtension("GL_EXT_texture_filter_anisotropic"))
        iMaxTextureMaxAnisotropy = ReadInteger(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT);
    ReadFloats(GL_ALIASED_LINE_WIDTH_RANGE, aAliasedLineWidthRange);
    ReadFloats(GL_ALIASED_POINT_SIZE_RANGE, aAliasedPointSizeRange);
    if (fixedFunction)
    {
        iMaxLights = ReadInteger(GL_MAX_LIGHTS);
        iMaxTextureUnits = ReadInteger(GL_MAX_TEXTURE_UNITS);
        if (HasExtension("GL_EXT_texture_lod_bias"))
            ReadFloats(GL_MAX_TEXTURE_LOD_BIAS_EXT, &fMaxLodBias);
        // The fraction is dropped: a largest size of 63.9 is kept as 63.
        iMaxPointSize = int32(aAliasedPointSizeRange[1]);
        fMinLineWidth = aAliasedLineWidthRange[0];
        fMaxLineWidth = aAliasedLineWidthRange[1];
        return;
    }
    iMaxTextureImageUnits = ReadInteger(GL_MAX_TEXTURE_IMAGE_UNITS);
    iMaxVertexUniformVectors = ReadInteger(GL_MAX_VERTEX_UNIFORM_VECTORS);
    iMaxVertexAttribs = ReadInteger(GL_MAX_VERTEX_ATTRIBS);
    iMaxFragmentUniformVectors = ReadInteger(GL_MAX_FRAGMENT_UNIFORM_VECTORS);
    iMaxVaryingVectors = ReadInteger(GL_MAX_VARYING_VECTORS);
}

bool GFXGLInfo::HasExtension(const char* name) const
{
    const size_t length = std::strlen(name);
    // strstr finds an empty name in any text, so it is refused here.
    if (!length)
        return false;
    const char* text = sExtensions.GetBuffer();
    // A hit inside a longer name does not end the search: it resumes one character on, so the
    // exact name is still found when it comes later in the text.
    for (const char* found = std::strstr(text, name); found; found = std::strstr(found + 1, name))
    {
        const bool startsWord = found == text || found[-1] == ' ';
        const char after = found[length];
        if (startsWord && (after == '\0' || after == ' '))
            return true;
    }
    return false;
}

bool GFXGLInfo::HasAnyExtension(std::initializer_list<const char*> names) const
{
    for (const char* name : names)
        if (HasExtension(name))
            return true;
    return false;
}

bool GFXGLInfo::HasAllExtensions(std::initializer_list<const char*> names) const
{
    for (const char* name : names)
        if (!HasExtension(name))
            return false;
    return true;
}

uint32 GFXGLInfo::GetVendorCode(const char* vendor)
{
    // The search respects case: "Imagination Technologies" holds "ati" but not "ATI", so it passes
    // the second row and gives 10.
    for (const VendorName& known : kVendorNames)
        if (std::strstr(vendor, known.pName))
            return known.iCode;
    return 0;
}

bool GFXGLInfo::ParseVersion(const char* version, uint32& major, uint32& minor)
{
    major = minor = 0;
    for (const char* c = version; *c; ++c)
    {
        // Only the first digit of a run may start a number, so the tail of a rejected run is not
        // tried again.
        if (!IsDigit(*c) || (c > version && IsDigit(c[-1])))
            continue;
        const char* digits = c;
        uint32 first = 0;
        // The bound stops the run after a few digits, so it cannot overflow. In "20230.1" it stops
        // at 2023, the next character is no dot, and the run is rejected.
        for (; IsDigit(*digits) && first < 1000; ++digits)
            first = first * 10 + uint32(*digits - '0');
        if (*digits != '.' || !IsDigit(digits[1]))
            continue;
        uint32 second = 0;
        // A long minor number is cut instead of rejected: "1.20230" gives 1 and 2023.
        for (++digits; IsDigit(*digits) && second < 1000; ++digits)
            second = second * 10 + uint32(*digits - '0');
        major = first;
        minor = second;
        return true;
    }
    return false;
}
}
