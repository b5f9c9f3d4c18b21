#pragma once

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "Tests/Support/LiveGLProgram.h"
#include "Tests/Support/PictureComparison.h"

#include <gtest/gtest.h>

#include <vector>

namespace Quorin::EngineCore::Testing
{
// A vertex of a reference picture: a position on the target (-1..1), its colour and texture coordinates.
struct ReferenceVertex
{
    float aPosition[3];
    uint8 aColor[4];
    float aTexCoord[2] = {0.0f, 0.0f};
};

// A texture of a reference picture, filtered linearly: `width` x `height` RGBA texels, bottom row
// first; white when not given.
struct ReferenceTexture
{
    uint32 iWidth = 1;
    uint32 iHeight = 1;
    std::vector<uint8> aTexels = {255, 255, 255, 255};
};

// Draws each run of vertices as `mode` with plain OpenGL ES (1.1 for `gles1`, else 2.0) over a black
// `side`-pixel target, texture times vertex colour, blended by source alpha onto it (or added), as the
// device's sections blend, and reads the picture back bottom row first. `shadeModel` is 1.1's: 2.0
// always interpolates.
inline std::vector<uint8> DrawReference(uint16 side, GLenum mode, const std::vector<std::vector<ReferenceVertex>>& runs, bool additive,
                                        const ReferenceTexture& texture = ReferenceTexture(), bool gles1 = false, GLenum shadeModel = GL_SMOOTH)
{
    const GFXGLFunctions& gl = GL();
    LiveGLProgram program;
    gl.pfnBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.pfnViewport(0, 0, side, side);
    gl.pfnDisable(GL_DEPTH_TEST);
    gl.pfnDisable(GL_CULL_FACE);
    gl.pfnDisable(GL_SCISSOR_TEST);
    gl.pfnColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.pfnClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl.pfnClear(GL_COLOR_BUFFER_BIT);
    gl.pfnEnable(GL_BLEND);
    gl.pfnBlendFunc(GL_SRC_ALPHA, additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
    GLuint name = 0;
    gl.pfnGenTextures(1, &name);
    gl.pfnActiveTexture(GL_TEXTURE0);
    gl.pfnBindTexture(GL_TEXTURE_2D, name);
    gl.pfnTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(texture.iWidth), GLsizei(texture.iHeight), 0, GL_RGBA, GL_UNSIGNED_BYTE, texture.aTexels.data());
    gl.pfnTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.pfnTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.pfnTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.pfnTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    std::vector<uint8> pixels(size_t(side) * side * 4);
    if (gles1)
    {
        // The fixed pipeline: identity matrices, the texture modulating the vertex colours.
        for (GLenum matrix : {GLenum(GL_PROJECTION), GLenum(GL_MODELVIEW), GLenum(GL_TEXTURE)})
        {
            gl.pfnMatrixMode(matrix);
            gl.pfnLoadIdentity();
        }
        gl.pfnEnable(GL_TEXTURE_2D);
        gl.pfnTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        gl.pfnDisable(GL_LIGHTING);
        gl.pfnDisable(GL_ALPHA_TEST);
        gl.pfnDisable(GL_FOG);
        gl.pfnShadeModel(shadeModel);
        gl.pfnEnableClientState(GL_VERTEX_ARRAY);
        gl.pfnEnableClientState(GL_COLOR_ARRAY);
        gl.pfnEnableClientState(GL_TEXTURE_COORD_ARRAY);
        gl.pfnDisableClientState(GL_NORMAL_ARRAY);
        for (const std::vector<ReferenceVertex>& run : runs)
        {
            gl.pfnVertexPointer(3, GL_FLOAT, sizeof(ReferenceVertex), run[0].aPosition);
            gl.pfnColorPointer(4, GL_UNSIGNED_BYTE, sizeof(ReferenceVertex), run[0].aColor);
            gl.pfnTexCoordPointer(2, GL_FLOAT, sizeof(ReferenceVertex), run[0].aTexCoord);
            gl.pfnDrawArrays(mode, 0, GLsizei(run.size()));
        }
        gl.pfnReadPixels(0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        gl.pfnDisableClientState(GL_COLOR_ARRAY);
        gl.pfnDisableClientState(GL_TEXTURE_COORD_ARRAY);
        gl.pfnDisable(GL_TEXTURE_2D);
        gl.pfnBindTexture(GL_TEXTURE_2D, 0);
        gl.pfnDeleteTextures(1, &name);
        return pixels;
    }
    const char* vertex = "attribute vec4 aPosition;\nattribute vec4 aColor;\nattribute vec2 aTexCoord;\nvarying vec4 vColor;\nvarying vec2 vTexCoord;\n"
                         "void main() { gl_Position = aPosition; vColor = aColor; vTexCoord = aTexCoord; }\n";
    const char* fragment = "precision mediump float;\nuniform sampler2D uTexture;\nvarying vec4 vColor;\nvarying vec2 vTexCoord;\n"
                           "void main() { gl_FragColor = texture2D(uTexture, vTexCoord) * vColor; }\n";
    EXPECT_TRUE(program.LinkSources(vertex, fragment, {{0, "aPosition"}, {2, "aColor"}, {3, "aTexCoord"}}));
    gl.pfnUseProgram(program.iProgram);
    gl.pfnUniform1i(gl.pfnGetUniformLocation(program.iProgram, "uTexture"), 0);
    for (GLuint attribute : {0u, 2u, 3u})
        gl.pfnEnableVertexAttribArray(attribute);
    for (const std::vector<ReferenceVertex>& run : runs)
    {
        gl.pfnVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(ReferenceVertex), run[0].aPosition);
        gl.pfnVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ReferenceVertex), run[0].aColor);
        gl.pfnVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, sizeof(ReferenceVertex), run[0].aTexCoord);
        gl.pfnDrawArrays(mode, 0, GLsizei(run.size()));
    }
    gl.pfnReadPixels(0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    for (GLuint attribute : {0u, 2u, 3u})
        gl.pfnDisableVertexAttribArray(attribute);
    gl.pfnUseProgram(0);
    gl.pfnBindTexture(GL_TEXTURE_2D, 0);
    gl.pfnDeleteTextures(1, &name);
    return pixels;
}

// The current target's `side`-pixel square picture, bottom row first.
inline std::vector<uint8> ReadReferencePicture(uint16 side)
{
    std::vector<uint8> pixels(size_t(side) * side * 4);
    GL().pfnReadPixels(0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Every pixel within ±3 of the reference in red, green and blue; at least `minimumPainted` pixels of
// the reference not black, so that an empty picture does not pass.
inline void ExpectSameReferencePicture(uint16 side, const std::vector<uint8>& drawn, const std::vector<uint8>& reference, uint32 minimumPainted)
{
    uint32 painted = 0;
    for (size_t i = 0; i < reference.size(); i += 4)
        painted += reference[i] || reference[i + 1] || reference[i + 2];
    ExpectSamePixels(drawn, reference, side, 3);
    EXPECT_GE(painted, minimumPainted);
}
}
