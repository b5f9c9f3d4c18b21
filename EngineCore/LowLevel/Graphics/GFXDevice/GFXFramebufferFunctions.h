#pragma once

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"

namespace Quorin::EngineCore
{
// The framebuffer and renderbuffer entry points of one back end: OpenGL ES 2.0 has them built in,
// OpenGL ES 1.1 through the OES extension, with the same signatures and enumerants.
struct GFXFramebufferFunctions
{
    decltype(&::glGenFramebuffers) pfnGenFramebuffers;
    decltype(&::glBindFramebuffer) pfnBindFramebuffer;
    decltype(&::glDeleteFramebuffers) pfnDeleteFramebuffers;
    decltype(&::glFramebufferTexture2D) pfnFramebufferTexture2D;
    decltype(&::glFramebufferRenderbuffer) pfnFramebufferRenderbuffer;
    decltype(&::glCheckFramebufferStatus) pfnCheckFramebufferStatus;
    decltype(&::glGenRenderbuffers) pfnGenRenderbuffers;
    decltype(&::glBindRenderbuffer) pfnBindRenderbuffer;
    decltype(&::glDeleteRenderbuffers) pfnDeleteRenderbuffers;
    decltype(&::glRenderbufferStorage) pfnRenderbufferStorage;

    // `core`: the OpenGL ES 2.0 entry points, else the OES ones.
    [[nodiscard]] static GFXFramebufferFunctions Get(bool core)
    {
        const GFXGLFunctions& gl = GL();
        if (core)
            return {gl.pfnGenFramebuffers,   gl.pfnBindFramebuffer,  gl.pfnDeleteFramebuffers,  gl.pfnFramebufferTexture2D,
                    gl.pfnFramebufferRenderbuffer, gl.pfnCheckFramebufferStatus, gl.pfnGenRenderbuffers, gl.pfnBindRenderbuffer,
                    gl.pfnDeleteRenderbuffers, gl.pfnRenderbufferStorage};
        return {gl.pfnGenFramebuffersOES,   gl.pfnBindFramebufferOES,  gl.pfnDeleteFramebuffersOES,  gl.pfnFramebufferTexture2DOES,
                gl.pfnFramebufferRenderbufferOES, gl.pfnCheckFramebufferStatusOES, gl.pfnGenRenderbuffersOES, gl.pfnBindRenderbufferOES,
                gl.pfnDeleteRenderbuffersOES, gl.pfnRenderbufferStorageOES};
    }
};
}
