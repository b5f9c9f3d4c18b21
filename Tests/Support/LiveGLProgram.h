#pragma once

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXProgramUniforms.h"

#include <gtest/gtest.h>

#include <array>

#include <initializer_list>
#include <utility>

namespace Quorin::EngineCore::Testing
{
// A program of the live OpenGL ES 2.0 tests: vertex colours placed by the model-view-projection
// rows, then the fragment source the test gives, with the device's attribute locations and uniform
// tables. Deleted with it.
struct LiveGLProgram
{
    static constexpr const char* kVertexSource = R"(
attribute vec4 aPosition;
attribute vec4 aColor;
uniform vec4 uVPModelViewProjRow0;
uniform vec4 uVPModelViewProjRow1;
uniform vec4 uVPModelViewProjRow2;
uniform vec4 uVPModelViewProjRow3;
varying vec4 vColor;
void main()
{
    gl_Position = vec4(dot(uVPModelViewProjRow0, aPosition), dot(uVPModelViewProjRow1, aPosition),
                       dot(uVPModelViewProjRow2, aPosition), dot(uVPModelViewProjRow3, aPosition));
    vColor = aColor;
}
)";

    LiveGLProgram() = default;
    LiveGLProgram(const LiveGLProgram&) = delete;
    LiveGLProgram& operator=(const LiveGLProgram&) = delete;
    ~LiveGLProgram()
    {
        if (iProgram)
            GL().pfnDeleteProgram(iProgram);
    }

    // False when a shader does not compile or the program does not link.
    bool Link(const char* fragmentSource) { return LinkSources(kVertexSource, fragmentSource, {{0, "aPosition"}, {2, "aColor"}}); }
    // Any pair of sources, with the attributes at the device's locations.
    bool LinkSources(const char* vertexSource, const char* fragmentSource, std::initializer_list<std::pair<GLuint, const char*>> attributes)
    {
        const GFXGLFunctions& gl = GL();
        iProgram = gl.pfnCreateProgram();
        bool compiled = true;
        for (const auto& [kind, source] : {std::pair{GLenum(GL_VERTEX_SHADER), vertexSource}, std::pair{GLenum(GL_FRAGMENT_SHADER), fragmentSource}})
        {
            const GLuint shader = gl.pfnCreateShader(kind);
            gl.pfnShaderSource(shader, 1, &source, nullptr);
            gl.pfnCompileShader(shader);
            GLint status = 0;
            gl.pfnGetShaderiv(shader, GL_COMPILE_STATUS, &status);
            compiled = compiled && status == GL_TRUE;
            gl.pfnAttachShader(iProgram, shader);
            // Flagged only: it goes with the program.
            gl.pfnDeleteShader(shader);
        }
        for (const auto& [location, name] : attributes)
            gl.pfnBindAttribLocation(iProgram, location, name);
        gl.pfnLinkProgram(iProgram);
        GLint linked = 0;
        gl.pfnGetProgramiv(iProgram, GL_LINK_STATUS, &linked);
        GFXProgramUniforms::LookUp(iProgram, aVertexLocations, aFragmentLocations, aSamplerLocations);
        return compiled && linked == GL_TRUE;
    }

    GLuint iProgram = 0;
    int32 aVertexLocations[GFXProgramUniforms::kVertexCount] = {};
    int32 aFragmentLocations[GFXProgramUniforms::kFragmentCount] = {};
    int32 aSamplerLocations[GFXProgramUniforms::kSamplerCount] = {};
};

// Covers a `size` square surface, cleared to blue, with one triangle of the current program (positions
// at attribute 0, no blending or depth test) and reads the centre pixel as red, green, blue, alpha.
inline std::array<int, 4> DrawCoverAndReadCentre(GLint size)
{
    const GFXGLFunctions& gl = GL();
    gl.pfnDisable(GL_BLEND);
    gl.pfnDisable(GL_DEPTH_TEST);
    gl.pfnColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.pfnViewport(0, 0, size, size);
    gl.pfnClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    gl.pfnClear(GL_COLOR_BUFFER_BIT);
    constexpr float kCover[6] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
    gl.pfnBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.pfnEnableVertexAttribArray(0);
    gl.pfnVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, kCover);
    gl.pfnDrawArrays(GL_TRIANGLES, 0, 3);
    gl.pfnDisableVertexAttribArray(0);
    uint8 rgba[4] = {};
    gl.pfnReadPixels(size / 2, size / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

// Covers the surface with `program`, a vertex colour program whose rows are looked up in
// `vertexLocations`: identity rows, and the constant colour `rgba` at the colour attribute.
inline std::array<int, 4> DrawVertexColourProgram(GLuint program, const int32* vertexLocations, const std::array<float, 4>& rgba, GLint size)
{
    const GFXGLFunctions& gl = GL();
    gl.pfnUseProgram(program);
    for (uint32 row = 0; row < 4; ++row)
    {
        float identity[4] = {};
        identity[row] = 1.0f;
        gl.pfnUniform4fv(vertexLocations[GFXProgramUniforms::kModelViewProjRow0 + row], 1, identity);
    }
    gl.pfnDisableVertexAttribArray(2);
    gl.pfnVertexAttrib4fv(2, rgba.data());
    const std::array<int, 4> centre = DrawCoverAndReadCentre(size);
    gl.pfnUseProgram(0);
    return centre;
}
}
