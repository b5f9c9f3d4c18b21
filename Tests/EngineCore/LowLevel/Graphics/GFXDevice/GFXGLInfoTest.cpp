/*
 * Checks how GFXGLInfo reads the strings a GL driver reports: the vendor text becomes a small
 * code, the extension list is searched by whole names, and the version text gives a major and
 * minor number. Each test feeds fixed strings, so no GL context is needed.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLInfo.h"

#include <gtest/gtest.h>

namespace Quorin::EngineCore
{
namespace
{
TEST(GFXGLInfo, VendorCodesComeFromTheFirstKnownNameInTheVendorText)
{
    // Code 0 stands for no match. "nvidia" gives 0, so case counts, and "NVIDIA and ARM" gives 7,
    // not ARM's 14.
    const std::pair<const char*, uint32> cases[] = {
        {"NVIDIA Corporation", 7}, {"ATI Technologies Inc.", 2}, {"AMD", 2},          {"Advanced Micro Devices, Inc.", 2},
        {"Qualcomm", 2},           {"ARM", 14},                  {"Imagination Technologies", 10}, {"Samsung Electronics", 12},
        {"Broadcom", 13},          {"Vivante Corporation", 15},  {"Hisilicon", 15},   {"QNX Software Systems", 10},
        {"Mesa/X.org", 0},         {"", 0},                      {"NVIDIA and ARM", 7}, {"nvidia", 0}};
    for (const auto& [vendor, code] : cases)
        EXPECT_EQ(GFXGLInfo::GetVendorCode(vendor), code) << vendor;
}

TEST(GFXGLInfo, ExtensionsMatchOnlyAsWholeNames)
{
    GFXGLInfo info;
    // The three names sit at the start, middle and end of the list, and the first merely begins
    // with "GL_OES_depth_texture", which a plain substring search would report as found.
    info.sExtensions = "GL_OES_depth_texture_cube_map GL_EXT_texture_lod_bias GL_OES_mapbuffer";
    EXPECT_FALSE(info.HasExtension("GL_OES_depth_texture"));
    EXPECT_TRUE(info.HasExtension("GL_OES_depth_texture_cube_map"));
    EXPECT_TRUE(info.HasExtension("GL_EXT_texture_lod_bias"));
    EXPECT_TRUE(info.HasExtension("GL_OES_mapbuffer"));
    EXPECT_FALSE(info.HasExtension("OES_mapbuffer"));
    EXPECT_FALSE(info.HasExtension("GL_OES_map"));
    EXPECT_FALSE(info.HasExtension(""));
    EXPECT_TRUE(info.HasAnyExtension({"GL_A", "GL_OES_mapbuffer"}));
    EXPECT_FALSE(info.HasAnyExtension({"GL_A", "GL_B"}));
    EXPECT_TRUE(info.HasAllExtensions({"GL_EXT_texture_lod_bias", "GL_OES_mapbuffer"}));
    EXPECT_FALSE(info.HasAllExtensions({"GL_EXT_texture_lod_bias", "GL_B"}));
}

TEST(GFXGLInfo, TheVersionIsTheFirstDottedNumber)
{
    struct Case
    {
        const char* pText;
        bool bFound;
        uint32 iMajor;
        uint32 iMinor;
    };
    // "Mesa 21.0.3" comes after 1.1 and is ignored; "version 12" has no dot and "1." no digit
    // after it, so both fail.
    const Case cases[] = {{"OpenGL ES-CM 1.1 Mesa 21.0.3", true, 1, 1},
                          {"OpenGL ES-CM 1.0", true, 1, 0},
                          {"OpenGL ES 3.2 Mesa 22.3.6", true, 3, 2},
                          {"OpenGL ES 2.0 (build 11)", true, 2, 0},
                          {"OpenGL ES-CL 1.1", true, 1, 1},
                          {"version 12", false, 0, 0},
                          {"1.", false, 0, 0},
                          {"", false, 0, 0}};
    for (const Case& test : cases)
    {
        // Starting at 99 shows that a failed parse writes 0 to both outputs instead of leaving
        // them alone.
        uint32 major = 99, minor = 99;
        EXPECT_EQ(GFXGLInfo::ParseVersion(test.pText, major, minor), test.bFound) << test.pText;
        EXPECT_EQ(major, test.iMajor) << test.pText;
        EXPECT_EQ(minor, test.iMinor) << test.pText;
    }
}
}
}
