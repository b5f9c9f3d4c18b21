#pragma once

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXProgramUniforms.h"
#include "Tests/Support/LivePixels.h"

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
uniform mat4 uVPModelViewProj;
varying vec4 vColor;
void main()
{
    gl_Position = vec4(dot(uVPModelViewProj[0], aPosition), dot(uVPModelViewProj[1], aPosition),
                       dot(uVPModelViewProj[2], aPosition), dot(uVPModelViewProj[3], aPosition));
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

// Covers the surface with `program`, a vertex colour program whose matrix is looked up in
// `vertexLocations`: the identity, and the constant colour `rgba` at the colour attribute.
inline LiveColour DrawVertexColourProgram(GLuint program, const int32* vertexLocations, const std::array<float, 4>& rgba, GLint size)
{
    const GFXGLFunctions& gl = GL();
    gl.pfnUseProgram(program);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    gl.pfnUniformMatrix4fv(vertexLocations[GFXProgramUniforms::kModelViewProj], 1, GL_FALSE, identity);
    gl.pfnDisableVertexAttribArray(2);
    gl.pfnVertexAttrib4fv(2, rgba.data());
    const LiveColour centre = DrawCoverAndReadCentre(uint16(size));
    gl.pfnUseProgram(0);
    return centre;
}
}
