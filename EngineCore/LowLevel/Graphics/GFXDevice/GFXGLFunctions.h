#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GLES/gl.h>
#include <GLES/glext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include "EngineCore/LowLevel/Foundation/Types.h"

// Every OpenGL ES entry point the back ends call, without its "gl" prefix. The declarations above only
// lend their types: nothing links against the GL libraries, every call goes through the table.
#define QUORIN_GL_COMMON_FUNCTIONS(X)                                                                                                    \
    X(ActiveTexture) X(BindBuffer) X(BindTexture) X(BlendFunc) X(BufferData) X(BufferSubData) X(Clear) X(ClearColor) X(ClearDepthf)     \
    X(ClearStencil) X(ColorMask) X(CompressedTexImage2D) X(CompressedTexSubImage2D) X(CopyTexImage2D) X(CopyTexSubImage2D) X(CullFace) \
    X(DeleteBuffers) X(DeleteTextures) X(DepthFunc) X(DepthMask) X(DepthRangef) X(Disable) X(DrawArrays) X(DrawElements) X(Enable)     \
    X(Finish) X(Flush) X(FrontFace) X(GenBuffers) X(GenTextures) X(GetBooleanv) X(GetBufferParameteriv) X(GetError) X(GetFloatv)        \
    X(GetIntegerv) X(GetString) X(GetTexParameterfv) X(GetTexParameteriv) X(Hint) X(IsBuffer) X(IsEnabled) X(IsTexture) X(LineWidth)   \
    X(PixelStorei) X(PolygonOffset) X(ReadPixels) X(SampleCoverage) X(Scissor) X(StencilFunc) X(StencilMask) X(StencilOp)               \
    X(TexImage2D) X(TexParameterf) X(TexParameterfv) X(TexParameteri) X(TexParameteriv) X(TexSubImage2D) X(Viewport)

// The fixed-function pipeline of OpenGL ES 1.1, and the framebuffer objects it has as an extension.
#define QUORIN_GLES1_FUNCTIONS(X)                                                                                                        \
    X(AlphaFunc) X(AlphaFuncx) X(ClearColorx) X(ClearDepthx) X(ClientActiveTexture) X(ClipPlanef) X(ClipPlanex) X(Color4f) X(Color4ub)  \
    X(Color4x) X(ColorPointer) X(DepthRangex) X(DisableClientState) X(EnableClientState) X(Fogf) X(Fogfv) X(Fogx) X(Fogxv) X(Frustumf)  \
    X(Frustumx) X(GetClipPlanef) X(GetClipPlanex) X(GetFixedv) X(GetLightfv) X(GetLightxv) X(GetMaterialfv) X(GetMaterialxv)            \
    X(GetPointerv) X(GetTexEnvfv) X(GetTexEnviv) X(GetTexEnvxv) X(GetTexParameterxv) X(LightModelf) X(LightModelfv) X(LightModelx)      \
    X(LightModelxv) X(Lightf) X(Lightfv) X(Lightx) X(Lightxv) X(LineWidthx) X(LoadIdentity) X(LoadMatrixf) X(LoadMatrixx) X(LogicOp)    \
    X(Materialf) X(Materialfv) X(Materialx) X(Materialxv) X(MatrixMode) X(MultMatrixf) X(MultMatrixx) X(MultiTexCoord4f)                \
    X(MultiTexCoord4x) X(Normal3f) X(Normal3x) X(NormalPointer) X(Orthof) X(Orthox) X(PointParameterf) X(PointParameterfv)              \
    X(PointParameterx) X(PointParameterxv) X(PointSize) X(PointSizex) X(PolygonOffsetx) X(PopMatrix) X(PushMatrix) X(Rotatef)           \
    X(Rotatex) X(SampleCoveragex) X(Scalef) X(Scalex) X(ShadeModel) X(TexCoordPointer) X(TexEnvf) X(TexEnvfv) X(TexEnvi) X(TexEnviv)    \
    X(TexEnvx) X(TexEnvxv) X(TexParameterx) X(TexParameterxv) X(Translatef) X(Translatex) X(VertexPointer)                              \
    X(BindFramebufferOES) X(BindRenderbufferOES) X(CheckFramebufferStatusOES) X(DeleteFramebuffersOES) X(DeleteRenderbuffersOES)        \
    X(FramebufferRenderbufferOES) X(FramebufferTexture2DOES) X(GenFramebuffersOES) X(GenRenderbuffersOES) X(GenerateMipmapOES)          \
    X(GetFramebufferAttachmentParameterivOES) X(GetRenderbufferParameterivOES) X(IsFramebufferOES) X(IsRenderbufferOES)                 \
    X(RenderbufferStorageOES)

// Shaders, programs, attributes, uniforms and framebuffers of OpenGL ES 2.0, and the framebuffer discard,
// program binary, 3D texture and occlusion query extensions, which the capability query checks before they are called.
#define QUORIN_GLES2_FUNCTIONS(X)                                                                                                        \
    X(AttachShader) X(BindAttribLocation) X(BindFramebuffer) X(BindRenderbuffer) X(BlendColor) X(BlendEquation)                         \
    X(BlendEquationSeparate) X(BlendFuncSeparate) X(CheckFramebufferStatus) X(CompileShader) X(CreateProgram) X(CreateShader)           \
    X(DeleteFramebuffers) X(DeleteProgram) X(DeleteRenderbuffers) X(DeleteShader) X(DetachShader) X(DisableVertexAttribArray)           \
    X(DiscardFramebufferEXT) X(GetProgramBinaryOES) X(ProgramBinaryOES) X(TexImage3DOES)                                                \
    X(GenQueriesEXT) X(DeleteQueriesEXT) X(BeginQueryEXT) X(EndQueryEXT) X(GetQueryObjectuivEXT)                                       \
    X(EnableVertexAttribArray) X(FramebufferRenderbuffer) X(FramebufferTexture2D) X(GenerateMipmap) X(GenFramebuffers)                  \
    X(GenRenderbuffers) X(GetActiveAttrib) X(GetActiveUniform) X(GetAttachedShaders) X(GetAttribLocation)                               \
    X(GetFramebufferAttachmentParameteriv) X(GetProgramiv) X(GetProgramInfoLog) X(GetRenderbufferParameteriv) X(GetShaderiv)            \
    X(GetShaderInfoLog) X(GetShaderPrecisionFormat) X(GetShaderSource) X(GetUniformfv) X(GetUniformiv) X(GetUniformLocation)            \
    X(GetVertexAttribfv) X(GetVertexAttribiv) X(GetVertexAttribPointerv) X(IsFramebuffer) X(IsProgram) X(IsRenderbuffer) X(IsShader)    \
    X(LinkProgram) X(ReleaseShaderCompiler) X(RenderbufferStorage) X(ShaderBinary) X(ShaderSource) X(StencilFuncSeparate)               \
    X(StencilMaskSeparate) X(StencilOpSeparate) X(Uniform1f) X(Uniform1fv) X(Uniform1i) X(Uniform1iv) X(Uniform2f) X(Uniform2fv)        \
    X(Uniform2i) X(Uniform2iv) X(Uniform3f) X(Uniform3fv) X(Uniform3i) X(Uniform3iv) X(Uniform4f) X(Uniform4fv) X(Uniform4i)            \
    X(Uniform4iv) X(UniformMatrix2fv) X(UniformMatrix3fv) X(UniformMatrix4fv) X(UseProgram) X(ValidateProgram) X(VertexAttrib1f)       \
    X(VertexAttrib1fv) X(VertexAttrib2f) X(VertexAttrib2fv) X(VertexAttrib3f) X(VertexAttrib3fv) X(VertexAttrib4f) X(VertexAttrib4fv)   \
    X(VertexAttribPointer)

#define QUORIN_GL_FUNCTIONS(X) QUORIN_GL_COMMON_FUNCTIONS(X) QUORIN_GLES1_FUNCTIONS(X) QUORIN_GLES2_FUNCTIONS(X)

namespace Quorin::EngineCore
{
// The process-wide table of GL entry points, one per name of the lists above. The platform's resolver
// fills it from the real libraries; tests hand a resolver of recording functions instead.
struct GFXGLFunctions
{
    using Resolver = void* (*)(const char* name, void* userData);

#define QUORIN_GL_DECLARE_ENTRY(name) decltype(&::gl##name) pfn##name = nullptr;
    QUORIN_GL_FUNCTIONS(QUORIN_GL_DECLARE_ENTRY)
#undef QUORIN_GL_DECLARE_ENTRY

    // Asks the resolver for every entry ("glClear", ...); an entry it does not know stays null. Returns
    // how many entries stayed null.
    uint32 Load(Resolver resolver, void* userData);
    // How many entries the table has, and the GL name of entry `index` ("glActiveTexture").
    [[nodiscard]] static uint32 GetEntryCount();
    [[nodiscard]] static const char* GetEntryName(uint32 index);
    [[nodiscard]] bool IsEntryLoaded(uint32 index) const;
};

// The table every GL call of the engine goes through; inline, since the applies reach it for each call.
extern GFXGLFunctions oGLFunctions;
inline GFXGLFunctions& GL() { return oGLFunctions; }
}
