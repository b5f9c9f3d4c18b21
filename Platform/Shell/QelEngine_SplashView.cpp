/*
 * Loads a splash picture and blends it over the drawable, using GL objects built on the first draw
 * that needs them. The state goes from shown to fading to gone, and each draw takes its alpha from
 * that state and the fade timer. When the alpha reaches zero, or when the overlay context or the
 * drawing program cannot be had, the state becomes gone and further draws return at once. The
 * picture's pixels are dropped once they are uploaded as a texture.
 */
#include "Platform/Shell/QelEngine_SplashView.h"

#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "Platform/Host/PlatformHost.h"

namespace Quorin::Platform
{
namespace
{
using EngineCore::GL;
using EngineCore::GFXGLFunctions;
using EngineCore::Log;
namespace LogCategory = EngineCore::LogCategory;

// The phone's tall screen has its own picture.
constexpr uint32 kTallWindowHeight = 568;

// The view's corners, from (0, 0) at its bottom left; the picture's first row is its top.
constexpr const char* kVertexShader = "attribute vec2 aCorner;\n"
                                      "varying vec2 vTexCoord;\n"
                                      "void main() {\n"
                                      "  vTexCoord = vec2(aCorner.x, 1.0 - aCorner.y);\n"
                                      "  gl_Position = vec4(aCorner * 2.0 - 1.0, 0.0, 1.0);\n"
                                      "}\n";
// The fade scales only the alpha and leaves the colour unmultiplied, which is what the
// source-alpha blend function expects.
constexpr const char* kFragmentShader = "precision mediump float;\n"
                                        "uniform sampler2D uPicture;\n"
                                        "uniform float uAlpha;\n"
                                        "varying vec2 vTexCoord;\n"
                                        "void main() {\n"
                                        "  vec4 texel = texture2D(uPicture, vTexCoord);\n"
                                        "  gl_FragColor = vec4(texel.rgb, texel.a * uAlpha);\n"
                                        "}\n";
// Bottom left, bottom right, top left, top right: the order in which a strip of four vertices
// makes two triangles covering the whole view.
constexpr GLfloat kCorners[] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};

GLuint CompileShader(const GFXGLFunctions& gl, GLenum kind, const char* source)
{
    const GLuint shader = gl.pfnCreateShader(kind);
    gl.pfnShaderSource(shader, 1, &source, nullptr);
    gl.pfnCompileShader(shader);
    GLint compiled = GL_FALSE;
    gl.pfnGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled)
        return shader;
    gl.pfnDeleteShader(shader);
    return 0;
}
}

bool QelEngine_SplashView::Create(const EngineCore::String& bundleFolder, uint32 windowHeight)
{
    // Gone until a picture has loaded, so after a failure drawing and hiding do nothing.
    eState = kGone;
    if (bundleFolder.IsEmpty())
        return false;
    EngineCore::String tall = bundleFolder;
    tall += "/Default-568h.png";
    EngineCore::String plain = bundleFolder;
    plain += "/Default.png";
    // The tall picture is tried only at a height of exactly 568; any other height, or a failed
    // load, goes on to the plain one.
    const bool loaded = (windowHeight == kTallWindowHeight && oPicture.Load(tall.GetBuffer())) || oPicture.Load(plain.GetBuffer());
    if (loaded)
        eState = kShown;
    return loaded;
}

void QelEngine_SplashView::Hide()
{
    // Only a shown splash may start fading; a repeated call would otherwise reset the timer and
    // restart the fade.
    if (eState != kShown)
        return;
    eState = kFading;
    oFadeTimer.Reset();
}

float QelEngine_SplashView::GetAlpha()
{
    if (eState != kFading)
        return eState == kShown ? 1.0f : 0.0f;
    oFadeTimer.Update();
    // Negative during the delay, which keeps the alpha at 1. At 0.5 s elapsed, fading is 0.25 and
    // the alpha 1 - 0.25 / 0.5 = 0.5; from 0.75 s on it is 0.
    const double fading = double(oFadeTimer.GetElapsed()) - kFadeDelay;
    return fading <= 0.0 ? 1.0f : fading >= kFadeDuration ? 0.0f : float(1.0 - fading / kFadeDuration);
}

bool QelEngine_SplashView::MakeGLObjects()
{
    // The program's name is set only after a successful link, so a nonzero one means the rest of
    // the setup has run too.
    if (iProgram)
        return true;
    GFXGLFunctions& gl = GL();
    const GLuint vertex = CompileShader(gl, GL_VERTEX_SHADER, kVertexShader);
    const GLuint fragment = CompileShader(gl, GL_FRAGMENT_SHADER, kFragmentShader);
    const GLuint program = vertex && fragment ? gl.pfnCreateProgram() : 0;
    GLint linked = GL_FALSE;
    if (program)
    {
        gl.pfnAttachShader(program, vertex);
        gl.pfnAttachShader(program, fragment);
        // A binding takes effect at the next link, so it must come before it. Slot 0 is the one
        // the vertex array is enabled on below.
        gl.pfnBindAttribLocation(program, 0, "aCorner");
        gl.pfnLinkProgram(program);
        gl.pfnGetProgramiv(program, GL_LINK_STATUS, &linked);
    }
    // The program keeps what it linked.
    if (vertex)
        gl.pfnDeleteShader(vertex);
    if (fragment)
        gl.pfnDeleteShader(fragment);
    if (!linked)
    {
        if (program)
            gl.pfnDeleteProgram(program);
        return false;
    }
    iProgram = program;
    gl.pfnUseProgram(program);
    // Uniforms are set on the program in use, hence the call before this one. The 0 is the texture
    // unit made active below.
    gl.pfnUniform1i(gl.pfnGetUniformLocation(program, "uPicture"), 0);
    iAlphaUniform = gl.pfnGetUniformLocation(program, "uAlpha");

    GLuint texture = 0;
    gl.pfnGenTextures(1, &texture);
    iTexture = texture;
    gl.pfnActiveTexture(GL_TEXTURE0);
    gl.pfnBindTexture(GL_TEXTURE_2D, texture);
    // Any size of picture: no mipmaps, clamped.
    gl.pfnTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.pfnTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.pfnTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.pfnTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.pfnPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.pfnTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(oPicture.GetWidth()), GLsizei(oPicture.GetHeight()), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     oPicture.GetPixels());
    // The context is the splash's alone: what it needs is set once.
    gl.pfnEnableVertexAttribArray(0);
    // With no buffer object bound, GL keeps this address and reads the corners at each draw, so
    // the array must have static lifetime.
    gl.pfnVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, kCorners);
    gl.pfnEnable(GL_BLEND);
    gl.pfnBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The pixels live in the texture now.
    oPicture.Clear();
    return true;
}

void QelEngine_SplashView::DeleteGLObjects()
{
    GFXGLFunctions& gl = GL();
    if (iProgram)
        gl.pfnDeleteProgram(iProgram);
    if (iTexture)
    {
        const GLuint texture = iTexture;
        gl.pfnDeleteTextures(1, &texture);
    }
    // Back to the initial values, so a second call deletes nothing and the objects could be built
    // again.
    iProgram = iTexture = 0;
    iAlphaUniform = -1;
}

void QelEngine_SplashView::Draw(PlatformHost& host, uint32 backingWidth, uint32 backingHeight)
{
    if (eState == kGone)
        return;
    const float alpha = GetAlpha();
    // Everything below, deletion included, needs the overlay context current, as GL names belong
    // to a context.
    if (!host.MakeOverlayCurrent())
    {
        Log::Warning(LogCategory::kRendering, "Splash: no OpenGL ES 2.0 context to draw it in");
        oPicture.Clear();
        eState = kGone;
        host.MakeCurrent();
        return;
    }
    if (alpha <= 0.0f)
    {
        DeleteGLObjects();
        eState = kGone;
    }
    else if (MakeGLObjects())
    {
        GFXGLFunctions& gl = GL();
        // Set on each draw, because the backing size may differ from one call to the next.
        gl.pfnViewport(0, 0, GLsizei(backingWidth), GLsizei(backingHeight));
        gl.pfnUniform1f(iAlphaUniform, alpha);
        gl.pfnDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    else
    {
        Log::Warning(LogCategory::kRendering, "Splash: its drawing program does not build");
        oPicture.Clear();
        eState = kGone;
    }
    // Reached after a draw, after the end of the fade and after a failed build alike, so the
    // overlay context never stays current.
    host.MakeCurrent();
}
}
