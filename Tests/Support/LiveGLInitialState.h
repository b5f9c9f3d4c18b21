/*
 * Lets many test cases share one GL context by putting its state back to that of a new one.
 * CaptureLiveGLCapabilities is run on a new context to record its switches; ResetLiveGLState later
 * takes that record, deletes leftover objects and writes the initial values, most of them
 * constants of the OpenGL ES specifications. CaptureLiveGLState flattens the state into floats, so
 * that a reset context can be compared with a new one element by element. The lists of names drive
 * all three functions, and the order of the switches is a contract between the recording and the
 * reset.
 */
#pragma once

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace Quorin::EngineCore::Testing
{
// OpenGL ES's initial state, for a live context that earlier cases drew with: `ResetLiveGLState` sets it
// back, `CaptureLiveGLState` reads what a case could see of it (the same reads on a new context give
// the state to compare with). For 1.1 when `gles1`, 2.0 otherwise; on the current context, through the
// engine's table of entry points.
namespace LiveGLState
{
// The switches of each version, whose initial values are read from a new context.
inline constexpr GLenum kGLES2Capabilities[] = {GL_BLEND,           GL_CULL_FACE,      GL_DEPTH_TEST,   GL_DITHER,
                                                GL_POLYGON_OFFSET_FILL, GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SAMPLE_COVERAGE,
                                                GL_SCISSOR_TEST,    GL_STENCIL_TEST};
// The 39 switches that do not depend on a texture unit. The last four are client arrays, which are
// read with the same glIsEnabled call as the rest.
inline constexpr GLenum kGLES1Capabilities[] = {
    GL_ALPHA_TEST,   GL_BLEND,        GL_COLOR_LOGIC_OP,  GL_CLIP_PLANE0,   GL_CLIP_PLANE1,    GL_CLIP_PLANE2,       GL_CLIP_PLANE3,
    GL_CLIP_PLANE4,  GL_CLIP_PLANE5,  GL_COLOR_MATERIAL,  GL_CULL_FACE,     GL_DEPTH_TEST,     GL_DITHER,            GL_FOG,
    GL_LIGHT0,       GL_LIGHT1,       GL_LIGHT2,          GL_LIGHT3,        GL_LIGHT4,         GL_LIGHT5,            GL_LIGHT6,
    GL_LIGHT7,       GL_LIGHTING,     GL_LINE_SMOOTH,     GL_MULTISAMPLE,   GL_NORMALIZE,      GL_POINT_SMOOTH,      GL_POINT_SPRITE_OES,
    GL_POLYGON_OFFSET_FILL, GL_RESCALE_NORMAL, GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SAMPLE_ALPHA_TO_ONE, GL_SAMPLE_COVERAGE,
    GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_VERTEX_ARRAY,    GL_NORMAL_ARRAY,  GL_COLOR_ARRAY,    GL_POINT_SIZE_ARRAY_OES};
// Per texture unit (1.1: the server unit's, then the client unit's).
inline constexpr GLenum kGLES1UnitCapabilities[] = {GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP_OES};
// Selected by glClientActiveTexture, while the list above follows glActiveTexture; code that walks
// the units has to set both.
inline constexpr GLenum kGLES1ClientUnitCapabilities[] = {GL_TEXTURE_COORD_ARRAY};

// Values read with glGetFloatv; a vector value takes its widest count.
inline constexpr GLenum kCommonValues[] = {
    GL_ACTIVE_TEXTURE,        GL_ARRAY_BUFFER_BINDING,   GL_ELEMENT_ARRAY_BUFFER_BINDING, GL_COLOR_CLEAR_VALUE,   GL_DEPTH_CLEAR_VALUE,
    GL_STENCIL_CLEAR_VALUE,   GL_COLOR_WRITEMASK,        GL_DEPTH_WRITEMASK,              GL_STENCIL_WRITEMASK,   GL_DEPTH_FUNC,
    GL_DEPTH_RANGE,           GL_CULL_FACE_MODE,         GL_FRONT_FACE,                   GL_LINE_WIDTH,          GL_POLYGON_OFFSET_FACTOR,
    GL_POLYGON_OFFSET_UNITS,  GL_PACK_ALIGNMENT,         GL_UNPACK_ALIGNMENT,             GL_SAMPLE_COVERAGE_VALUE, GL_SAMPLE_COVERAGE_INVERT,
    GL_SCISSOR_BOX,           GL_VIEWPORT,               GL_STENCIL_FUNC,                 GL_STENCIL_REF,         GL_STENCIL_VALUE_MASK,
    GL_STENCIL_FAIL,          GL_STENCIL_PASS_DEPTH_FAIL, GL_STENCIL_PASS_DEPTH_PASS,     GL_GENERATE_MIPMAP_HINT};
// Colour and alpha blending, and the back face's stencil values, are read separately here. The
// reset sets them with the joint calls, such as glBlendFunc and glStencilFunc, which in 2.0 write
// both halves.
inline constexpr GLenum kGLES2Values[] = {
    GL_FRAMEBUFFER_BINDING,   GL_RENDERBUFFER_BINDING,   GL_CURRENT_PROGRAM,       GL_BLEND_COLOR,             GL_BLEND_EQUATION_RGB,
    GL_BLEND_EQUATION_ALPHA,  GL_BLEND_SRC_RGB,          GL_BLEND_DST_RGB,         GL_BLEND_SRC_ALPHA,         GL_BLEND_DST_ALPHA,
    GL_STENCIL_BACK_WRITEMASK, GL_STENCIL_BACK_FUNC,     GL_STENCIL_BACK_REF,      GL_STENCIL_BACK_VALUE_MASK, GL_STENCIL_BACK_FAIL,
    GL_STENCIL_BACK_PASS_DEPTH_FAIL, GL_STENCIL_BACK_PASS_DEPTH_PASS};
// GL_CLIENT_ACTIVE_TEXTURE is among these, so they have to be read before the client unit is
// changed.
inline constexpr GLenum kGLES1Values[] = {
    GL_CLIENT_ACTIVE_TEXTURE, GL_FRAMEBUFFER_BINDING_OES, GL_RENDERBUFFER_BINDING_OES, GL_BLEND_SRC,            GL_BLEND_DST,
    GL_ALPHA_TEST_FUNC,       GL_ALPHA_TEST_REF,        GL_LOGIC_OP_MODE,          GL_SHADE_MODEL,             GL_CURRENT_COLOR,
    GL_CURRENT_NORMAL,        GL_POINT_SIZE,            GL_POINT_SIZE_MIN,         GL_POINT_SIZE_MAX,          GL_POINT_FADE_THRESHOLD_SIZE,
    GL_POINT_DISTANCE_ATTENUATION, GL_FOG_MODE,         GL_FOG_DENSITY,            GL_FOG_START,               GL_FOG_END,
    GL_FOG_COLOR,             GL_LIGHT_MODEL_AMBIENT,   GL_LIGHT_MODEL_TWO_SIDE,   GL_MATRIX_MODE,             GL_MODELVIEW_MATRIX,
    GL_PROJECTION_MATRIX,     GL_MODELVIEW_STACK_DEPTH, GL_PROJECTION_STACK_DEPTH, GL_PERSPECTIVE_CORRECTION_HINT, GL_POINT_SMOOTH_HINT,
    GL_LINE_SMOOTH_HINT,      GL_FOG_HINT,              GL_VERTEX_ARRAY_SIZE,      GL_VERTEX_ARRAY_TYPE,       GL_VERTEX_ARRAY_STRIDE,
    GL_NORMAL_ARRAY_TYPE,     GL_NORMAL_ARRAY_STRIDE,   GL_COLOR_ARRAY_SIZE,       GL_COLOR_ARRAY_TYPE,        GL_COLOR_ARRAY_STRIDE};
inline constexpr GLenum kGLES2UnitValues[] = {GL_TEXTURE_BINDING_2D, GL_TEXTURE_BINDING_CUBE_MAP};
// GL_TEXTURE_MATRIX returns 16 floats, which, with the other matrices, sets the width of a read in
// Append.
inline constexpr GLenum kGLES1UnitValues[] = {GL_TEXTURE_BINDING_2D, GL_TEXTURE_MATRIX, GL_TEXTURE_STACK_DEPTH, GL_CURRENT_TEXTURE_COORDS};
inline constexpr GLenum kGLES1ClientUnitValues[] = {GL_TEXTURE_COORD_ARRAY_SIZE, GL_TEXTURE_COORD_ARRAY_TYPE, GL_TEXTURE_COORD_ARRAY_STRIDE};
// 1.1's texture environment of a unit and the parameters of a light.
inline constexpr GLenum kGLES1TextureEnvironment[] = {
    GL_TEXTURE_ENV_MODE, GL_TEXTURE_ENV_COLOR, GL_COMBINE_RGB, GL_COMBINE_ALPHA, GL_SRC0_RGB,      GL_SRC1_RGB,      GL_SRC2_RGB,
    GL_SRC0_ALPHA,       GL_SRC1_ALPHA,        GL_SRC2_ALPHA,  GL_OPERAND0_RGB, GL_OPERAND1_RGB,  GL_OPERAND2_RGB,  GL_OPERAND0_ALPHA,
    GL_OPERAND1_ALPHA,   GL_OPERAND2_ALPHA,    GL_RGB_SCALE,   GL_ALPHA_SCALE};
inline constexpr GLenum kGLES1LightParameters[] = {GL_AMBIENT,  GL_DIFFUSE,       GL_SPECULAR,             GL_POSITION,
                                                   GL_SPOT_DIRECTION, GL_SPOT_EXPONENT, GL_SPOT_CUTOFF, GL_CONSTANT_ATTENUATION,
                                                   GL_LINEAR_ATTENUATION, GL_QUADRATIC_ATTENUATION};
// Read for the front and the back face separately, but set for both at once, as 1.1 accepts only
// GL_FRONT_AND_BACK when setting.
inline constexpr GLenum kGLES1MaterialParameters[] = {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION, GL_SHININESS};
// Has to agree with the GL_LIGHT0 to GL_LIGHT7 switches above.
inline constexpr uint32 kLights = 8;
// Agrees with the GL_CLIP_PLANE0 to GL_CLIP_PLANE5 switches. Reading a plane the context lacks
// raises a GL error and writes nothing, so its entries keep the kUnread mark.
inline constexpr uint32 kClipPlanes = 6;
// Read values that a name does not fill keep this mark.
inline constexpr float kUnread = -12345.0f;
// Object names looked for among the leftovers of earlier cases.
inline constexpr GLuint kHighestLeftoverName = 256;

inline GLint Integer(GLenum name)
{
    // A failing query writes nothing, so the result is then 0 and a loop counting up to it does
    // not run.
    GLint value = 0;
    GL().pfnGetIntegerv(name, &value);
    return value;
}

// In 2.0 the combined count is the one that bounds glActiveTexture; the fragment shader's own
// limit can be lower and would leave units out.
inline uint32 TextureUnits(bool gles1) { return uint32(Integer(gles1 ? GL_MAX_TEXTURE_UNITS : GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS)); }

// Appends 16 floats of a glGet* call, unfilled ones marked.
template <typename Read>
void Append(std::vector<float>& state, Read&& read)
{
    float values[16];
    // A read of GL_DEPTH_RANGE fills two values and leaves 14 marks. Without the fill those would
    // be indeterminate, and two captures of equal state could differ.
    std::fill(std::begin(values), std::end(values), kUnread);
    read(values);
    // All 16 are stored whatever the read returned, so each value keeps its place in the vector.
    state.insert(state.end(), std::begin(values), std::end(values));
}

template <size_t Count>
void AppendValues(std::vector<float>& state, const GLenum (&names)[Count])
{
    // Taking the list as a reference to an array lets the compiler deduce its length, so a name
    // added to a list is picked up here.
    for (GLenum name : names)
        Append(state, [&](float* values) { GL().pfnGetFloatv(name, values); });
}

template <size_t Count>
void AppendCapabilities(std::vector<float>& state, const GLenum (&names)[Count])
{
    // A switch takes one float, not 16; an unknown name reads as off and raises an error.
    for (GLenum name : names)
        state.push_back(GL().pfnIsEnabled(name) ? 1.0f : 0.0f);
}

// What a case could read of the state, in a fixed order; GL errors of names a context lacks are dropped.
inline std::vector<float> CaptureLiveGLState(bool gles1)
{
    const GFXGLFunctions& gl = GL();
    std::vector<float> state;
    // Has to come before the loops over the units, because the active unit is itself one of the
    // values read.
    AppendValues(state, kCommonValues);
    const GLint active = Integer(GL_ACTIVE_TEXTURE);
    // The length of the result depends on this count, so only captures of the same GL version on
    // like contexts can be compared.
    const uint32 units = TextureUnits(gles1);
    if (gles1)
    {
        // The loop below moves both selectors; they are put back afterwards so that capturing does
        // not change what it measures.
        const GLint clientActive = Integer(GL_CLIENT_ACTIVE_TEXTURE);
        AppendCapabilities(state, kGLES1Capabilities);
        AppendValues(state, kGLES1Values);
        for (uint32 unit = 0; unit < units; ++unit)
        {
            gl.pfnActiveTexture(GL_TEXTURE0 + unit);
            gl.pfnClientActiveTexture(GL_TEXTURE0 + unit);
            AppendCapabilities(state, kGLES1UnitCapabilities);
            AppendCapabilities(state, kGLES1ClientUnitCapabilities);
            AppendValues(state, kGLES1UnitValues);
            AppendValues(state, kGLES1ClientUnitValues);
            for (GLenum name : kGLES1TextureEnvironment)
                Append(state, [&](float* values) { gl.pfnGetTexEnvfv(GL_TEXTURE_ENV, name, values); });
            // The point sprite flag belongs to the texture unit too, but is read through a target
            // of its own.
            Append(state, [&](float* values) { gl.pfnGetTexEnvfv(GL_POINT_SPRITE_OES, GL_COORD_REPLACE_OES, values); });
        }
        gl.pfnClientActiveTexture(GLenum(clientActive));
        // Eight lights with ten parameters of 16 floats each make 1280 entries.
        for (uint32 light = 0; light < kLights; ++light)
            for (GLenum name : kGLES1LightParameters)
                Append(state, [&](float* values) { gl.pfnGetLightfv(GL_LIGHT0 + light, name, values); });
        for (GLenum face : {GL_FRONT, GL_BACK})
            for (GLenum name : kGLES1MaterialParameters)
                Append(state, [&](float* values) { gl.pfnGetMaterialfv(face, name, values); });
        for (uint32 plane = 0; plane < kClipPlanes; ++plane)
            Append(state, [&](float* values) { gl.pfnGetClipPlanef(GL_CLIP_PLANE0 + plane, values); });
    }
    else
    {
        AppendCapabilities(state, kGLES2Capabilities);
        AppendValues(state, kGLES2Values);
        for (uint32 unit = 0; unit < units; ++unit)
        {
            gl.pfnActiveTexture(GL_TEXTURE0 + unit);
            AppendValues(state, kGLES2UnitValues);
        }
        for (GLint attribute = 0, count = Integer(GL_MAX_VERTEX_ATTRIBS); attribute < count; ++attribute)
        {
            // The first six describe the attribute's array, the last its constant value of four
            // floats, used while the array is disabled.
            for (GLenum name : {GL_VERTEX_ATTRIB_ARRAY_ENABLED, GL_VERTEX_ATTRIB_ARRAY_SIZE, GL_VERTEX_ATTRIB_ARRAY_STRIDE, GL_VERTEX_ATTRIB_ARRAY_TYPE,
                                GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, GL_CURRENT_VERTEX_ATTRIB})
                Append(state, [&](float* values) { gl.pfnGetVertexAttribfv(GLuint(attribute), name, values); });
        }
    }
    gl.pfnActiveTexture(GLenum(active));
    // glGetError hands out one recorded error at a time, hence the loop. Left in place, the errors
    // raised by the reads above would show up in a later check.
    while (gl.pfnGetError() != GL_NO_ERROR)
    {
    }
    return state;
}

// Deletes the objects earlier cases left behind (a new context has none), then sets every value of the
// capture above to its initial one: `capabilities` holds the switches of a new context, in the order of
// the lists above. `width` x `height` is the surface, which the viewport and the scissor box start at.
inline void ResetLiveGLState(bool gles1, const std::vector<bool>& capabilities, GLsizei width, GLsizei height)
{
    const GFXGLFunctions& gl = GL();
    // Errors of earlier cases are dropped first, so that they are not taken for errors of the next
    // one.
    while (gl.pfnGetError() != GL_NO_ERROR)
    {
    }
    // Starts at 1 because 0 stands for the default object. Names above the limit are not looked
    // at.
    for (GLuint name = 1; name <= kHighestLeftoverName; ++name)
    {
        // Deleting a texture or buffer that is bound in this context also sets that binding back
        // to 0. A name that was generated but not yet bound is not an object, so the test is false
        // for it.
        if (gl.pfnIsTexture(name))
            gl.pfnDeleteTextures(1, &name);
        if (gl.pfnIsBuffer(name))
            gl.pfnDeleteBuffers(1, &name);
        if (gles1)
        {
            // The framebuffer calls are an extension in 1.1, so the entry point is tested before
            // it is called.
            if (gl.pfnIsFramebufferOES && gl.pfnIsFramebufferOES(name))
                gl.pfnDeleteFramebuffersOES(1, &name);
            if (gl.pfnIsRenderbufferOES && gl.pfnIsRenderbufferOES(name))
                gl.pfnDeleteRenderbuffersOES(1, &name);
            // OpenGL ES 1.1 has no programs or shaders, and its framebuffers were handled just
            // above.
            continue;
        }
        if (gl.pfnIsFramebuffer(name))
            gl.pfnDeleteFramebuffers(1, &name);
        if (gl.pfnIsRenderbuffer(name))
            gl.pfnDeleteRenderbuffers(1, &name);
        // A program still in use is only marked here and goes away with the glUseProgram(0)
        // further down. Likewise a shader still attached to a program lives until it is detached.
        if (gl.pfnIsProgram(name))
            gl.pfnDeleteProgram(name);
        if (gl.pfnIsShader(name))
            gl.pfnDeleteShader(name);
    }

    // One cursor runs through the whole record, so each restore below must come in the order
    // CaptureLiveGLCapabilities wrote it. In 1.1, entries 0 to 38 are the general switches, 39 to
    // 41 those of unit 0 and 42 to 44 those of unit 1. Nothing checks the length, so the record
    // must come from the same GL version with the same number of units.
    size_t next = 0;
    const auto restore = [&](GLenum name) { capabilities[next++] ? gl.pfnEnable(name) : gl.pfnDisable(name); };
    // The window's framebuffer has to be bound before GL_STENCIL_BITS is read, as that value
    // describes the bound framebuffer. The final clear has to reach the window's surface too.
    if (!gles1)
        gl.pfnBindFramebuffer(GL_FRAMEBUFFER, 0);
    else if (gl.pfnBindFramebufferOES)
        gl.pfnBindFramebufferOES(GL_FRAMEBUFFER_OES, 0);
    // The stencil masks start as wide as the window's stencil buffer.
    const GLuint stencilMask = (1u << Integer(GL_STENCIL_BITS)) - 1;
    // Must precede the vertex pointer calls below: they store the current array buffer with the
    // pointer, and a null pointer would otherwise mean offset 0 in that buffer.
    gl.pfnBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.pfnBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    // These three clear values are initial state and also what the clear at the end of the
    // function writes.
    gl.pfnClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gl.pfnClearDepthf(1.0f);
    gl.pfnClearStencil(0);
    // The colour, depth and stencil masks apply to glClear as well; one left closed would let an
    // earlier picture survive the final clear.
    gl.pfnColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.pfnDepthMask(GL_TRUE);
    // With 8 stencil bits the mask is (1 << 8) - 1 = 255, and with no stencil buffer it is 0.
    gl.pfnStencilMask(stencilMask);
    gl.pfnDepthFunc(GL_LESS);
    gl.pfnDepthRangef(0.0f, 1.0f);
    gl.pfnCullFace(GL_BACK);
    gl.pfnFrontFace(GL_CCW);
    gl.pfnLineWidth(1.0f);
    gl.pfnPolygonOffset(0.0f, 0.0f);
    gl.pfnPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.pfnPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.pfnSampleCoverage(1.0f, GL_FALSE);
    // These boxes start at the size of the surface, which GL sets when a context is first made
    // current. It does not do so again for a context in use, so the caller passes the size.
    gl.pfnScissor(0, 0, width, height);
    gl.pfnViewport(0, 0, width, height);
    // In 2.0 this sets the front and back faces together, as do the calls for the stencil mask and
    // operations.
    gl.pfnStencilFunc(GL_ALWAYS, 0, stencilMask);
    gl.pfnStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    gl.pfnHint(GL_GENERATE_MIPMAP_HINT, GL_DONT_CARE);
    const uint32 units = TextureUnits(gles1);
    if (gles1)
    {
        gl.pfnBindRenderbufferOES(GL_RENDERBUFFER_OES, 0);
        // Takes the first 39 entries; the units' switches follow in the loop further down.
        for (GLenum name : kGLES1Capabilities)
            restore(name);
        gl.pfnBlendFunc(GL_ONE, GL_ZERO);
        gl.pfnAlphaFunc(GL_ALWAYS, 0.0f);
        gl.pfnLogicOp(GL_COPY);
        gl.pfnShadeModel(GL_SMOOTH);
        gl.pfnColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        gl.pfnNormal3f(0.0f, 0.0f, 1.0f);
        gl.pfnPointSize(1.0f);
        gl.pfnPointParameterf(GL_POINT_SIZE_MIN, 0.0f);
        // The initial largest point size depends on the implementation, so it is asked for. If the
        // query fails, the limit stays at 1.
        GLfloat range[2] = {1.0f, 1.0f};
        gl.pfnGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, range);
        gl.pfnPointParameterf(GL_POINT_SIZE_MAX, range[1]);
        gl.pfnPointParameterf(GL_POINT_FADE_THRESHOLD_SIZE, 1.0f);
        const GLfloat attenuation[3] = {1.0f, 0.0f, 0.0f};
        gl.pfnPointParameterfv(GL_POINT_DISTANCE_ATTENUATION, attenuation);
        const GLfloat clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        // 1.1 has no integer version of this call, so the enum is passed as a float.
        gl.pfnFogf(GL_FOG_MODE, GLfloat(GL_EXP));
        gl.pfnFogf(GL_FOG_DENSITY, 1.0f);
        gl.pfnFogf(GL_FOG_START, 0.0f);
        gl.pfnFogf(GL_FOG_END, 1.0f);
        gl.pfnFogfv(GL_FOG_COLOR, clear);
        for (GLenum hint : {GL_PERSPECTIVE_CORRECTION_HINT, GL_POINT_SMOOTH_HINT, GL_LINE_SMOOTH_HINT, GL_FOG_HINT})
            gl.pfnHint(hint, GL_DONT_CARE);
        // Size 4, type float and stride 0 are the initial array description. The null pointer is
        // not read while the array is disabled.
        gl.pfnVertexPointer(4, GL_FLOAT, 0, nullptr);
        gl.pfnNormalPointer(GL_FLOAT, 0, nullptr);
        gl.pfnColorPointer(4, GL_FLOAT, 0, nullptr);
        // Both selectors move together, since the switches, bindings and environment belong to the
        // server unit and the coordinate pointer to the client unit. The three switches are
        // consumed in the recorded order.
        for (uint32 unit = 0; unit < units; ++unit)
        {
            gl.pfnActiveTexture(GL_TEXTURE0 + unit);
            gl.pfnClientActiveTexture(GL_TEXTURE0 + unit);
            for (GLenum name : kGLES1UnitCapabilities)
                restore(name);
            for (GLenum name : kGLES1ClientUnitCapabilities)
                restore(name);
            gl.pfnBindTexture(GL_TEXTURE_2D, 0);
            gl.pfnBindTexture(GL_TEXTURE_CUBE_MAP_OES, 0);
            gl.pfnTexCoordPointer(4, GL_FLOAT, 0, nullptr);
            // This call names its unit itself, so it does not depend on the active one.
            gl.pfnMultiTexCoord4f(GL_TEXTURE0 + unit, 0.0f, 0.0f, 0.0f, 1.0f);
            gl.pfnTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
            gl.pfnTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, clear);
            gl.pfnTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
            gl.pfnTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
            // Initial inputs of the combiner: argument 0 is the texture, 1 the previous stage and
            // 2 the constant colour.
            const GLenum sources[3] = {GL_TEXTURE, GL_PREVIOUS, GL_CONSTANT};
            for (GLenum i = 0; i < 3; ++i)
            {
                gl.pfnTexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB + i, GLint(sources[i]));
                gl.pfnTexEnvi(GL_TEXTURE_ENV, GL_SRC0_ALPHA + i, GLint(sources[i]));
                // The names of the three arguments are consecutive, so `i` selects one. For
                // colour, arguments 0 and 1 use the source colour and argument 2 the source alpha;
                // the alpha half uses alpha for all three.
                gl.pfnTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB + i, i == 2 ? GL_SRC_ALPHA : GL_SRC_COLOR);
                gl.pfnTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA + i, GL_SRC_ALPHA);
            }
            gl.pfnTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
            gl.pfnTexEnvf(GL_TEXTURE_ENV, GL_ALPHA_SCALE, 1.0f);
            gl.pfnTexEnvi(GL_POINT_SPRITE_OES, GL_COORD_REPLACE_OES, GL_FALSE);
        }
        // Identity matrices on stacks one deep; the lights' positions and directions are given in eye
        // space, so after the model-view matrix.
        for (GLenum mode : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW})
        {
            const GLenum depth = mode == GL_TEXTURE ? GL_TEXTURE_STACK_DEPTH : mode == GL_PROJECTION ? GL_PROJECTION_STACK_DEPTH : GL_MODELVIEW_STACK_DEPTH;
            gl.pfnMatrixMode(mode);
            // Each unit has a texture matrix stack of its own, while projection and model-view
            // have one each. With two units the body runs 2 + 1 + 1 times. Model-view is last in
            // the list because it is the initial matrix mode.
            for (uint32 unit = 0; unit < (mode == GL_TEXTURE ? units : 1); ++unit)
            {
                gl.pfnActiveTexture(GL_TEXTURE0 + unit);
                // The depth counts the matrix on top, so a depth of 3 needs two pops; popping the
                // last one would be a stack underflow error.
                for (GLint level = Integer(depth); level > 1; --level)
                    gl.pfnPopMatrix();
                gl.pfnLoadIdentity();
            }
        }
        const GLfloat black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        // With w = 0 this is a direction: the light shines from +z down the -z axis.
        const GLfloat position[4] = {0.0f, 0.0f, 1.0f, 0.0f};
        const GLfloat direction[3] = {0.0f, 0.0f, -1.0f};
        for (uint32 light = 0; light < kLights; ++light)
        {
            const GLenum name = GL_LIGHT0 + light;
            gl.pfnLightfv(name, GL_AMBIENT, black);
            // Only light 0 starts with white diffuse and specular colours; the other seven start
            // black.
            gl.pfnLightfv(name, GL_DIFFUSE, light == 0 ? white : black);
            gl.pfnLightfv(name, GL_SPECULAR, light == 0 ? white : black);
            gl.pfnLightfv(name, GL_POSITION, position);
            gl.pfnLightfv(name, GL_SPOT_DIRECTION, direction);
            gl.pfnLightf(name, GL_SPOT_EXPONENT, 0.0f);
            // 180 is the special value for a light without a cone, which shines in all directions.
            gl.pfnLightf(name, GL_SPOT_CUTOFF, 180.0f);
            gl.pfnLightf(name, GL_CONSTANT_ATTENUATION, 1.0f);
            gl.pfnLightf(name, GL_LINEAR_ATTENUATION, 0.0f);
            gl.pfnLightf(name, GL_QUADRATIC_ATTENUATION, 0.0f);
        }
        const GLfloat ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
        const GLfloat diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
        gl.pfnLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
        gl.pfnLightModelf(GL_LIGHT_MODEL_TWO_SIDE, 0.0f);
        gl.pfnMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
        gl.pfnMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
        gl.pfnMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
        gl.pfnMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
        gl.pfnMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0.0f);
        // Clip planes, too, are transformed by the model-view matrix when set, so this also relies
        // on the identity loaded above.
        const GLfloat plane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (uint32 index = 0; index < kClipPlanes; ++index)
            gl.pfnClipPlanef(GL_CLIP_PLANE0 + index, plane);
        // The loop over the units left the client selector on the last unit, so it has to be set
        // back explicitly.
        gl.pfnActiveTexture(GL_TEXTURE0);
        gl.pfnClientActiveTexture(GL_TEXTURE0);
    }
    else
    {
        gl.pfnBindRenderbuffer(GL_RENDERBUFFER, 0);
        // Also lets go of a program that was deleted above while in use.
        gl.pfnUseProgram(0);
        for (GLenum name : kGLES2Capabilities)
            restore(name);
        gl.pfnBlendColor(0.0f, 0.0f, 0.0f, 0.0f);
        // Sets the colour and the alpha equation at once, as the next call does for the factors.
        gl.pfnBlendEquation(GL_FUNC_ADD);
        gl.pfnBlendFunc(GL_ONE, GL_ZERO);
        for (uint32 unit = 0; unit < units; ++unit)
        {
            gl.pfnActiveTexture(GL_TEXTURE0 + unit);
            gl.pfnBindTexture(GL_TEXTURE_2D, 0);
            gl.pfnBindTexture(GL_TEXTURE_CUBE_MAP, 0);
        }
        // The loop above ends on the last unit, whereas a new context starts on unit 0.
        gl.pfnActiveTexture(GL_TEXTURE0);
        for (GLint attribute = 0, count = Integer(GL_MAX_VERTEX_ATTRIBS); attribute < count; ++attribute)
        {
            gl.pfnDisableVertexAttribArray(GLuint(attribute));
            // With no array buffer bound, this also clears the attribute's own buffer binding,
            // which the capture reads.
            gl.pfnVertexAttribPointer(GLuint(attribute), 4, GL_FLOAT, GL_FALSE, 0, nullptr);
            // The constant value is set apart from the array; (0, 0, 0, 1) is its initial value.
            gl.pfnVertexAttrib4f(GLuint(attribute), 0.0f, 0.0f, 0.0f, 1.0f);
        }
    }
    // A new surface holds nothing drawn.
    gl.pfnClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

// The switches of the current context, in the order `ResetLiveGLState` restores them.
inline std::vector<bool> CaptureLiveGLCapabilities(bool gles1)
{
    // The result is used as the initial state, so this has to run on a context whose switches have
    // not been changed yet.
    const GFXGLFunctions& gl = GL();
    std::vector<bool> capabilities;
    const auto add = [&](GLenum name) { capabilities.push_back(gl.pfnIsEnabled(name) == GL_TRUE); };
    if (!gles1)
    {
        for (GLenum name : kGLES2Capabilities)
            add(name);
        // The nine switches of 2.0 are the whole record, as texturing has no switch per unit
        // there.
        return capabilities;
    }
    for (GLenum name : kGLES1Capabilities)
        add(name);
    // Both selectors are saved because the loop below moves them, and a later capture reads them
    // as state.
    const GLint active = Integer(GL_ACTIVE_TEXTURE);
    const GLint clientActive = Integer(GL_CLIENT_ACTIVE_TEXTURE);
    for (uint32 unit = 0, units = TextureUnits(true); unit < units; ++unit)
    {
        gl.pfnActiveTexture(GL_TEXTURE0 + unit);
        gl.pfnClientActiveTexture(GL_TEXTURE0 + unit);
        // Server switches before the client one, unit by unit: the reset consumes them in just
        // this order, so a change here has to be made there too.
        for (GLenum name : kGLES1UnitCapabilities)
            add(name);
        for (GLenum name : kGLES1ClientUnitCapabilities)
            add(name);
    }
    gl.pfnActiveTexture(GLenum(active));
    gl.pfnClientActiveTexture(GLenum(clientActive));
    // A switch the context does not know is recorded as off and leaves an error behind, which is
    // dropped here.
    while (gl.pfnGetError() != GL_NO_ERROR)
    {
    }
    return capabilities;
}
}
}
