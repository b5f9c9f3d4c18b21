#pragma once

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"

#include <utility>

namespace Quorin::Bench
{
// The baselines' fragment stage: the texture times the lit colour, doubled, as the device draws a
// material's first map.
constexpr const char* kPlainTexturedFragment = R"(
precision mediump float;
uniform lowp sampler2D uTexture;
varying highp vec2 vTexCoord;
varying lowp vec4 vColor;
void main()
{
    lowp vec4 t = texture2D(uTexture, vTexCoord);
    gl_FragColor = vec4(t.rgb * vColor.rgb * 2.0, t.a);
}
)";

// A baseline frame's start: the whole square target cleared to black, depth tested (less or equal)
// and written, back faces culled.
inline void BeginPlainDepthFrame(GLsizei size)
{
    const EngineCore::GFXGLFunctions& gl = EngineCore::GL();
    gl.pfnViewport(0, 0, size, size);
    gl.pfnClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl.pfnDepthMask(GL_TRUE);
    gl.pfnClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.pfnEnable(GL_DEPTH_TEST);
    gl.pfnDepthFunc(GL_LEQUAL);
    gl.pfnEnable(GL_CULL_FACE);
}

// A baseline's program, its attributes at the device's places (position 0, normal 1, texture
// coordinates 5).
inline GLuint LinkPlainProgram(const char* vertexSource, const char* fragmentSource)
{
    const EngineCore::GFXGLFunctions& gl = EngineCore::GL();
    const GLuint program = gl.pfnCreateProgram();
    for (const auto& [kind, source] : {std::pair{GLenum(GL_VERTEX_SHADER), vertexSource}, std::pair{GLenum(GL_FRAGMENT_SHADER), fragmentSource}})
    {
        const GLuint shader = gl.pfnCreateShader(kind);
        gl.pfnShaderSource(shader, 1, &source, nullptr);
        gl.pfnCompileShader(shader);
        gl.pfnAttachShader(program, shader);
        gl.pfnDeleteShader(shader);
    }
    gl.pfnBindAttribLocation(program, 0, "aPosition");
    gl.pfnBindAttribLocation(program, 1, "aNormal");
    gl.pfnBindAttribLocation(program, 5, "aTexCoord0");
    gl.pfnLinkProgram(program);
    return program;
}
}
