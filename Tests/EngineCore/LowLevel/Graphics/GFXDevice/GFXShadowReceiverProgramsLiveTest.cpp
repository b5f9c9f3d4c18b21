/*
 * Links shadow receiver programs by their numbers, draws one constant fragment over the target
 * with plain GL, and compares the centre pixel with a colour worked out by Mix. A Draw holds the
 * inputs and the expected colour of one case; Run turns it into uniforms and two small depth maps,
 * draws, and cleans up after itself. Since the inputs are the same over the whole target, one
 * pixel is enough to judge a case. The table in the test covers single maps, several taps, packed
 * depths, cascades, the distance fade and the lit term.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXProgramSources.h"
#include "Tests/Support/LiveDeviceTest.h"
#include "Tests/Support/LiveGLProgram.h"
#include "Tests/Support/LivePixels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace Quorin::EngineCore::ShadowReceiverLive
{
namespace
{
using Testing::LiveColour;

// Map texels: a near depth on the left, a far one on the right.
constexpr uint8 kNear = 64, kFar = 191;
// 64 / 255 is about 0.25 and 191 / 255 about 0.75, so a fragment at depth 0.5 is behind the near
// texel and in front of the far one.
constexpr float kNearDepth = kNear / 255.0f;
// The shadow colour.
constexpr float kShadow[4] = {0.2f, 0.4f, 0.6f, 1.0f};
// The shadow is whole up to distance 10 and loses a tenth per unit after that: half is left at 15
// and nothing from 20 on.
constexpr float kFadeStart = 10.0f, kFadeScale = 0.1f;

// Goes from lit, which is white with alpha 0, to the shadow colour. Amount 1 gives (51, 102, 153,
// 255); amount 0.5 gives red 0.6 * 255 = 153 and alpha 127.5, rounded to 128.
LiveColour Mix(float amount)
{
    LiveColour colour{};
    const float lit[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    for (uint32 c = 0; c < 4; ++c)
    {
        const float value = lit[c] + (kShadow[c] - lit[c]) * amount;
        colour[c] = uint8(std::lround(255.0f * (value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value))));
    }
    return colour;
}

// One receiver fragment, drawn over the whole target: the vertex program's rows put the fragment at
// `distance` before the eye, at (u, v) in every map with `depth`; the maps are two texels wide.
struct Draw
{
    const char* pName;
    uint32 iVertexProgram;
    uint32 iFragmentProgram;
    // 0.25 is the centre of the left texel and 0.75 the centre of the right one.
    float fU;
    float fDepth;
    // Drives the fade, and in the cascaded programs also the choice of map.
    float fDistance;
    // The filter offsets' size; the light direction's z (the normal faces +z).
    float fOffset;
    float fLightZ;
    // Texels of maps 0 and 1 (left, right), RGBA each.
    uint8 aMaps[2][2][4];
    LiveColour oExpected;
};

class GFXShadowReceiverProgramsLiveTest : public Testing::LiveGLES2DeviceTest
{
protected:
    // Binds to whichever texture unit is active, so the caller selects the unit first and deletes
    // the texture afterwards.
    static GLuint MakeMap(const uint8 (&texels)[2][4])
    {
        const GFXGLFunctions& gl = GL();
        GLuint texture = 0;
        gl.pfnGenTextures(1, &texture);
        gl.pfnBindTexture(GL_TEXTURE_2D, texture);
        gl.pfnTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        // Nearest filtering keeps the two stored depths from blending into a third. It also has to
        // be set because GL's default minifying filter wants mipmaps, and this texture has one
        // level only.
        gl.pfnTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.pfnTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // Clamping lets a tap that lands outside the map read the edge texel, which the cases with
        // a filter offset rely on.
        gl.pfnTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.pfnTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        return texture;
    }

    // Works on the program in use, so Run calls glUseProgram first. A name the program does not
    // have gives location -1, which GL ignores, so Run can set the uniforms of all families
    // without asking which one it has.
    static void Set(GLuint program, const char* name, float x, float y, float z, float w)
    {
        GL().pfnUniform4f(GL().pfnGetUniformLocation(program, name), x, y, z, w);
    }

    static LiveColour Run(const Draw& draw)
    {
        const GFXGLFunctions& gl = GL();
        Testing::LiveGLProgram program;
        EXPECT_TRUE(program.LinkSources(GFXProgramSources::GetSpecialVertexProgramSource(draw.iVertexProgram, 0),
                                        GFXProgramSources::GetSpecialFragmentProgramSource(draw.iFragmentProgram, 0), {{0, "aPosition"}, {1, "aNormal"}}));
        const GLuint id = program.iProgram;
        gl.pfnUseProgram(id);
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        gl.pfnUniformMatrix4fv(gl.pfnGetUniformLocation(id, "uVPModelViewProj"), 1, GL_FALSE, identity);
        for (uint32 row = 0; row < 4; ++row)
        {
            // A row of zeros with a constant in w gives that constant for any position whose w is
            // 1, which is how the inputs stay equal over the target.
            const std::string index = std::to_string(row);
            // The eye: z constant at -distance; the normal rows leave the normal as it is.
            Set(id, ("uVPModelViewRow" + index).c_str(), 0.0f, 0.0f, 0.0f, row == 2 ? -draw.fDistance : (row == 3 ? 1.0f : 0.0f));
            // The comparisons turn into 1 or 0, so the three rows form the identity.
            if (row < 3)
                Set(id, ("uVPModelViewITRow" + index).c_str(), row == 0, row == 1, row == 2, 0.0f);
            // Every map at (u, 0.5, depth).
            const float constant[4] = {draw.fU, 0.5f, draw.fDepth, 1.0f};
            for (uint32 map = 0; map < 4; ++map)
                Set(id, ("uVPTexGen" + std::to_string(map) + "Row" + index).c_str(), 0.0f, 0.0f, 0.0f, constant[row]);
        }
        // A constant attribute, used for the normal because no array feeds location 1. Against it
        // a light z of 1 faces the surface and -1 faces away.
        gl.pfnVertexAttrib4f(1, 0.0f, 0.0f, 1.0f, 0.0f);
        Set(id, "uFPCustom0", kShadow[0], kShadow[1], kShadow[2], kShadow[3]);
        Set(id, "uFPLight0Dir", 0.0f, 0.0f, draw.fLightZ, 0.0f);
        // Single maps: fade and bias (none); offsets. Cascades: map 0 up to 20 units, then the fade.
        const float e = draw.fOffset;
        // The table uses vertex programs 10 and 11 for single maps, and 12, 15 and 17 for
        // cascades.
        const bool cascaded = draw.iVertexProgram >= 12;
        // One uniform with two meanings. Single maps read fade start, fade scale and bias (10,
        // 0.1, 0); cascades read the far limits 20, 40 and 60, so distance 5 falls in map 0 and
        // distance 30 in map 1.
        Set(id, "uFPCustom1", cascaded ? 20.0f : kFadeStart, cascaded ? 40.0f : kFadeScale, cascaded ? 60.0f : 0.0f, 0.0f);
        Set(id, "uFPCustom2", kFadeStart, kFadeScale, 0.0f, 0.0f);
        // With e = 0 the taps fall together. With e = 0.5 and u = 0.25 they land at 0.75, the
        // right texel, or at -0.25, which clamps to the left one.
        Set(id, "uFPCustom3", e, e, 0.0f, 0.0f);
        Set(id, "uFPCustom4", -e, e, 0.0f, 0.0f);
        Set(id, "uFPCustom5", 2.0f * e, 0.0f, 0.0f, 0.0f);
        Set(id, "uFPCustom6", 0.0f, 2.0f * e, 0.0f, 0.0f);
        GLuint maps[2];
        for (uint32 map = 0; map < 2; ++map)
        {
            // The unit is selected before MakeMap binds to it. A sampler not set here keeps its
            // initial value 0 and reads map 0.
            gl.pfnActiveTexture(GL_TEXTURE0 + map);
            maps[map] = MakeMap(draw.aMaps[map]);
            gl.pfnUniform1i(gl.pfnGetUniformLocation(id, ("uFPTexture" + std::to_string(map)).c_str()), GLint(map));
        }
        gl.pfnActiveTexture(GL_TEXTURE0);
        const LiveColour centre = Testing::DrawCoverAndReadCentre(kSize);
        gl.pfnUseProgram(0);
        gl.pfnDeleteTextures(2, maps);
        return centre;
    }
};

TEST_F(GFXShadowReceiverProgramsLiveTest, ReceiversCompareFilterFadeAndLightAsTheirFamiliesSay)
{
    // Blue is what the centre pixel holds when the receiver draws nothing.
    const LiveColour lit = Mix(0.0f), shadow = Mix(1.0f), blue = {0, 0, 255, 255};
    // Depth sits in red alone. At depth 0.5 the left texel of map 0 shadows, while its right texel
    // and the whole of map 1 leave the fragment lit.
    const uint8 plain[2][2][4] = {{{kNear, 0, 0, 0}, {kFar, 0, 0, 0}}, {{kFar, 0, 0, 0}, {kFar, 0, 0, 0}}};
    const auto draw = [&](const char* name, uint32 vertex, uint32 fragment, float u, float depth, float distance, float offset, float lightZ,
                          LiveColour expected)
    {
        Draw d{name, vertex, fragment, u, depth, distance, offset, lightZ, {}, expected};
        // An array member cannot be initialised from another array, so the 2 * 2 * 4 = 16 bytes
        // are copied flat. The packed cases then change single bytes.
        std::copy(&plain[0][0][0], &plain[0][0][0] + 16, &d.aMaps[0][0][0]);
        return d;
    };
    // A packed map: (1, 0, 0, 0) reads 1, (0, 1, 0, 0) reads 1/255.
    Draw packedOne = draw("packed 1: lit", 10, 67, 0.25f, 0.9f, 0.0f, 0.0f, 1.0f, lit);
    // Red goes from 64 to 255, so the stored depth is 1 and a fragment at 0.9 is in front of it.
    packedOne.aMaps[0][0][0] = 255;
    Draw packedSmall = draw("packed 1/255: shadowed", 10, 67, 0.25f, 0.5f, 0.0f, 0.0f, 1.0f, shadow);
    packedSmall.aMaps[0][0][0] = 0;
    packedSmall.aMaps[0][0][1] = 255;
    // The fade cases step through distances 10, 15 and 30 and expect a whole, a half and no
    // shadow. The programs without fade are drawn at 30 too and keep their full strength.
    const Draw draws[] = {
        draw("one tap, in front of the map: lit, white with no alpha", 10, 13, 0.25f, kNearDepth - 0.05f, 0.0f, 0.0f, 1.0f, lit),
        draw("one tap, behind, at the fade start", 10, 13, 0.25f, 0.5f, kFadeStart, 0.0f, 1.0f, shadow),
        draw("one tap, behind, halfway through the fade", 10, 13, 0.25f, 0.5f, kFadeStart + 5.0f, 0.0f, 1.0f, Mix(0.5f)),
        draw("one tap, behind, past the fade", 10, 13, 0.25f, 0.5f, kFadeStart + 20.0f, 0.0f, 1.0f, lit),
        draw("one tap without fade: the shadow colour itself", 10, 81, 0.25f, 0.5f, kFadeStart + 20.0f, 0.0f, 1.0f, shadow),
        draw("one tap without fade, lit", 10, 81, 0.75f, 0.5f, 0.0f, 0.0f, 1.0f, lit),
        draw("one tap, lit term facing away", 11, 24, 0.25f, 0.5f, 0.0f, 0.0f, -1.0f, lit),
        draw("one tap, lit term facing the light", 11, 82, 0.25f, 0.5f, 0.0f, 0.0f, 1.0f, shadow),
        draw("four taps all in shadow", 10, 47, 0.25f, 0.5f, 0.0f, 0.0f, 1.0f, shadow),
        // Offsets of half the map: two taps land on each texel.
        draw("four taps, two in shadow", 10, 47, 0.25f, 0.5f, 0.0f, 0.5f, 1.0f, Mix(0.5f)),
        draw("four taps, two in shadow, without fade", 10, 83, 0.25f, 0.5f, kFadeStart + 20.0f, 0.5f, 1.0f, Mix(0.5f)),
        draw("eight taps all in shadow, lit term", 11, 50, 0.25f, 0.5f, 0.0f, 0.0f, 1.0f, shadow),
        draw("eight taps, beyond the map's depth on the right", 10, 48, 0.75f, 0.5f, 0.0f, 0.0f, 1.0f, lit),
        packedOne,
        packedSmall,
        // Map 0 (near texel) up to 20 units, map 1 (far texels) beyond.
        draw("two cascades, the first map shadows", 12, 15, 0.25f, 0.5f, 5.0f, 0.0f, 1.0f, shadow),
        draw("two cascades, the second map is lit: nothing drawn", 12, 15, 0.25f, 0.5f, 30.0f, 0.0f, 1.0f, blue),
        draw("two cascades, fading out past the fade start", 12, 15, 0.25f, 0.5f, 15.0f, 0.0f, 1.0f, Mix(0.5f)),
        draw("four cascades, lit term facing the light", 17, 32, 0.25f, 0.5f, 5.0f, 0.0f, 1.0f, shadow),
        draw("three cascades, lit term facing away", 15, 29, 0.25f, 0.5f, 5.0f, 0.0f, -1.0f, lit),
    };
    for (const Draw& d : draws)
        Testing::ExpectLivePixel(Run(d), d.oExpected, d.pName);
}
}
}
