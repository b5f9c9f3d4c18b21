/*
 * Plays the GL driver for the device: RecordingGLHost passes each name asked for to Resolve, which
 * returns a plain static function that appends its text to Calls and then answers. The answers
 * come from tables and single values that a test can change. All of this state is in
 * function-local statics shared by the whole process, so call Reset first and adjust the answers
 * afterwards, since Reset overwrites them. Expected texts built with Call match the recorded ones
 * because both take the same path. Nothing is locked, so the calls must not come from several
 * threads at once.
 */
#pragma once

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceHost.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

namespace Quorin::EngineCore::Testing
{
// A GL driver that records every call as text ("glClear(16384)") and answers the queries from tables
// the test fills. Every entry point of the device's table has a recording twin.
struct RecordingGL
{
    static std::vector<std::string>& Calls()
    {
        static std::vector<std::string> calls;
        return calls;
    }
    // GetString returns pointers into these strings, so changing an entry, or calling Reset, can
    // invalidate a pointer that a caller has kept.
    static std::map<GLenum, std::string>& Strings()
    {
        static std::map<GLenum, std::string> strings;
        return strings;
    }
    // glGetIntegerv and glGetFloatv answers; a name without an entry leaves the caller's value.
    static std::map<GLenum, std::vector<GLint>>& Integers()
    {
        static std::map<GLenum, std::vector<GLint>> integers;
        return integers;
    }
    static std::map<GLenum, std::vector<GLfloat>>& Floats()
    {
        static std::map<GLenum, std::vector<GLfloat>> floats;
        return floats;
    }
    // glGetUniformLocation answers by name; a name without an entry is not in the program (-1).
    static std::map<std::string, GLint>& UniformLocations()
    {
        static std::map<std::string, GLint> locations;
        return locations;
    }
    // Every pixel glReadPixels returns.
    static GLubyte* ReadColor()
    {
        static GLubyte color[4] = {};
        return color;
    }

    // A small OpenGL ES 2.0 driver with an RGBA8 surface, 24 depth bits and 8 stencil bits.
    static void Reset()
    {
        // The tables are replaced as a whole, so entries added by an earlier test disappear as
        // well.
        Calls().clear();
        Strings() = {{GL_VENDOR, "Recorder"},
                     {GL_RENDERER, "Recording GL"},
                     {GL_VERSION, "OpenGL ES 2.0 Recorder"},
                     {GL_SHADING_LANGUAGE_VERSION, "OpenGL ES GLSL ES 1.00"},
                     {GL_EXTENSIONS, ""}};
        // Limits of the fixed-function API, such as GL_MAX_LIGHTS, stand beside the shader limits,
        // so contexts of either kind find an answer.
        Integers() = {{GL_RED_BITS, {8}},
                      {GL_GREEN_BITS, {8}},
                      {GL_BLUE_BITS, {8}},
                      {GL_ALPHA_BITS, {8}},
                      {GL_DEPTH_BITS, {24}},
                      {GL_STENCIL_BITS, {8}},
                      {GL_MAX_TEXTURE_SIZE, {2048}},
                      {GL_MAX_TEXTURE_IMAGE_UNITS, {16}},
                      {GL_MAX_TEXTURE_UNITS, {4}},
                      {GL_MAX_LIGHTS, {8}},
                      {GL_MAX_VERTEX_UNIFORM_VECTORS, {256}},
                      {GL_MAX_VERTEX_ATTRIBS, {16}},
                      {GL_MAX_FRAGMENT_UNIFORM_VECTORS, {224}},
                      {GL_MAX_VARYING_VECTORS, {15}},
                      {GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, {16}}};
        Floats() = {{GL_ALIASED_LINE_WIDTH_RANGE, {1.0f, 8.0f}}, {GL_ALIASED_POINT_SIZE_RANGE, {1.0f, 64.0f}}, {GL_MAX_TEXTURE_LOD_BIAS_EXT, {4.0f}}};
        std::memset(ReadColor(), 0, 4);
        UniformLocations().clear();
        // Names start at 1 because 0 means no object in GL. Restarting here makes the names in
        // recorded calls the same on each run.
        NextName() = 1;
        FramebufferStatus() = GL_FRAMEBUFFER_COMPLETE;
        ProgramsBuild() = false;
    }
    // Whether shaders and programs get names, report that they compiled and that they linked;
    // otherwise their creations answer 0 and the status queries leave the caller's value.
    static bool& ProgramsBuild()
    {
        static bool build = false;
        return build;
    }
    template <typename Name, typename... Args>
    static GLuint CreateBuildable(Args... args)
    {
        // Shares the counter with Generate: if a texture has just taken name 1, the next shader
        // gets 2. While ProgramsBuild is off, the counter stays where it is.
        Calls().push_back(Call(Name::Get(), args...));
        return ProgramsBuild() ? NextName()++ : 0;
    }
    template <typename Name>
    static void GetBuildStatus(GLuint object, GLenum name, GLint* value)
    {
        Calls().push_back(Call(Name::Get(), object, name, static_cast<const void*>(value)));
        // Other queries, such as GL_INFO_LOG_LENGTH, leave the caller's value alone even when
        // programs build, so callers have to initialise it.
        if (ProgramsBuild() && (name == GL_COMPILE_STATUS || name == GL_LINK_STATUS))
            *value = GL_TRUE;
    }
    // What glCheckFramebufferStatus answers.
    static GLenum& FramebufferStatus()
    {
        static GLenum status = GL_FRAMEBUFFER_COMPLETE;
        return status;
    }
    // `Name` lets the core and the OES entry point share this body while each is recorded under
    // its own name.
    template <typename Name>
    static GLenum CheckFramebufferStatus(GLenum target)
    {
        Calls().push_back(Call(Name::Get(), target));
        return FramebufferStatus();
    }
    // Recorded with the attachments it names.
    static void DiscardFramebufferEXT(GLenum target, GLsizei count, const GLenum* attachments)
    {
        // The closing bracket comes off so that the list can follow the count: a depth attachment
        // gives "glDiscardFramebufferEXT(36160, 1, 36096)".
        std::string text = Call("glDiscardFramebufferEXT", target, count);
        text.pop_back();
        for (GLsizei i = 0; i < count; ++i)
            text += ", " + Argument(attachments[i]);
        Calls().push_back(text + ")");
    }
    // The next name a glGen* call hands out; 0 makes every generation fail.
    static GLuint& NextName()
    {
        static GLuint next = 1;
        return next;
    }

    // Addresses differ between runs, so only null or not null is recorded. An expectation can pass
    // any non-null pointer, but needs nullptr for null, since a plain 0 is recorded as "0".
    static std::string Argument(const void* pointer) { return pointer ? "p" : "null"; }
    static std::string Argument(float value)
    {
        // Six significant digits without trailing zeros: 1.0f becomes "1" and 0.1f becomes "0.1".
        // Values that differ only beyond the sixth digit are recorded alike.
        char text[32];
        std::snprintf(text, sizeof text, "%g", double(value));
        return text;
    }
    // Enums and GLboolean values are integers here and come out in decimal, so GL_TRUE is "1".
    template <typename T>
    static std::string Argument(T value)
        requires std::is_integral_v<T>
    {
        return std::to_string(value);
    }

    // The text a call is recorded as, for expectations as well.
    template <typename... Args>
    static std::string Call(const char* name, Args... args)
    {
        std::string text = std::string(name) + "(";
        // Empty before the first argument and a comma after it: Call("glViewport", 0, 0, 320, 480)
        // gives "glViewport(0, 0, 320, 480)". A call without arguments leaves the fold empty and
        // the variable unused.
        [[maybe_unused]] const char* separator = "";
        ((text += separator + Argument(args), separator = ", "), ...);
        return text + ")";
    }

    // The calls so far whose name is `name`.
    static std::vector<std::string> CallsOf(const char* name)
    {
        std::vector<std::string> found;
        // The bracket keeps longer names out: asking for glUniform4f doesn't find calls of
        // glUniform4fv.
        const std::string prefix = std::string(name) + "(";
        for (const std::string& call : Calls())
            if (call.rfind(prefix, 0) == 0)
                found.push_back(call);
        return found;
    }

    // Only the specialisation below has a body. It takes a function pointer type apart, so that
    // Record gets exactly the parameters and result of the GL function it replaces.
    template <typename Name, typename Function>
    struct Entry;
    template <typename Name, typename Result, typename... Args>
    struct Entry<Name, Result (*)(Args...)>
    {
        static Result Record(Args... args)
        {
            // Recorded before answering. A function with a result then returns zero or null, which
            // for glGetError means GL_NO_ERROR.
            Calls().push_back(Call(Name::Get(), args...));
            if constexpr (!std::is_void_v<Result>)
                return Result{};
        }
    };

    static const GLubyte* GetString(GLenum name)
    {
        Calls().push_back(Call("glGetString", name));
        const auto found = Strings().find(name);
        return found == Strings().end() ? nullptr : reinterpret_cast<const GLubyte*>(found->second.c_str());
    }
    // The table is a template argument because the GL signature has no room for one; each instance
    // is thus a plain function whose address Resolve can give out.
    template <typename T, std::map<GLenum, std::vector<T>>& (*Table)()>
    static void GetValues(GLenum name, T* values)
    {
        Calls().push_back(Call(std::is_same_v<T, GLint> ? "glGetIntegerv" : "glGetFloatv", name, static_cast<const void*>(values)));
        const auto found = Table().find(name);
        // Copies as many values as the entry holds, so the caller needs room for all of them: two
        // for GL_ALIASED_LINE_WIDTH_RANGE.
        if (found != Table().end())
            std::memcpy(values, found->second.data(), found->second.size() * sizeof(T));
    }
    static void ReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels)
    {
        Calls().push_back(Call("glReadPixels", x, y, width, height, format, type, static_cast<const void*>(pixels)));
        // Writes four bytes a pixel without row padding, whatever `format` and `type` say: 320x480
        // needs 614400 bytes.
        for (GLsizei i = 0; i < width * height; ++i)
            std::memcpy(static_cast<GLubyte*>(pixels) + i * 4, ReadColor(), 4);
    }

    // Calls that take a vector are recorded with its values: `Count` floats a vector.
    template <typename Name, uint32 Count, typename... Args>
    static void RecordValues(Args... args, const GLfloat* values, uint32 vectors = 1)
    {
        // `Args` stands before other parameters and can't be deduced, so callers spell the types
        // out. The values are turned into text during the call, so the array may change
        // afterwards.
        std::string text = Call(Name::Get(), args...);
        text.pop_back();
        // Two vectors of four add eight numbers. The first gets no comma if no argument precedes
        // it, as in glLoadMatrixf.
        for (uint32 i = 0; i < Count * vectors; ++i)
            text += (i || sizeof...(Args) ? ", " : "") + Argument(values[i]);
        Calls().push_back(text + ")");
    }
// A string literal can't be a template argument, so each name is wrapped in a type with a Get
// function.
#define QUORIN_RECORDING_GL_NAME(entry)                      \
    struct Name##entry                                       \
    {                                                        \
        static const char* Get() { return "gl" #entry; }     \
    };
    QUORIN_RECORDING_GL_NAME(LoadMatrixf)
    QUORIN_RECORDING_GL_NAME(MultMatrixf)
    QUORIN_RECORDING_GL_NAME(Materialfv)
    QUORIN_RECORDING_GL_NAME(Lightfv)
    QUORIN_RECORDING_GL_NAME(Fogfv)
    QUORIN_RECORDING_GL_NAME(TexEnvfv)
#undef QUORIN_RECORDING_GL_NAME
    static void LoadMatrixf(const GLfloat* m) { RecordValues<NameLoadMatrixf, 16>(m); }
    static void MultMatrixf(const GLfloat* m) { RecordValues<NameMultMatrixf, 16>(m); }
    // Four floats are read whatever `name` is, here as in the light, fog and texture environment
    // calls below, so `v` must point to four even for a parameter of one value.
    static void Materialfv(GLenum face, GLenum name, const GLfloat* v) { RecordValues<NameMaterialfv, 4, GLenum, GLenum>(face, name, v); }
    static void Lightfv(GLenum light, GLenum name, const GLfloat* v) { RecordValues<NameLightfv, 4, GLenum, GLenum>(light, name, v); }
    static void Fogfv(GLenum name, const GLfloat* v) { RecordValues<NameFogfv, 4, GLenum>(name, v); }
    static void TexEnvfv(GLenum target, GLenum name, const GLfloat* v) { RecordValues<NameTexEnvfv, 4, GLenum, GLenum>(target, name, v); }
    static void Uniform4fv(GLint location, GLsizei count, const GLfloat* v)
    {
        struct Name
        {
            static const char* Get() { return "glUniform4fv"; }
        };
        // `count` is both recorded and used as the number of vectors: a count of 2 is followed by
        // eight values.
        RecordValues<Name, 4, GLint, GLsizei>(location, count, v, uint32(count));
    }
    static void UniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* v)
    {
        struct Name
        {
            static const char* Get() { return "glUniformMatrix4fv"; }
        };
        // The sixteen values of each matrix appear in memory order; `transpose` is recorded but
        // not applied.
        RecordValues<Name, 16, GLint, GLsizei, GLboolean>(location, count, transpose, v, uint32(count));
    }
    template <typename Name>
    static void Generate(GLsizei count, GLuint* names)
    {
        Calls().push_back(Call(Name::Get(), count, static_cast<const void*>(names)));
        // From 1, a count of 3 gives names 1, 2 and 3 and leaves 4 for the next call of any kind.
        // At 0 the counter doesn't move, so failures last until the test sets it again.
        for (GLsizei i = 0; i < count; ++i)
            names[i] = NextName() ? NextName()++ : 0;
    }
    static GLint GetUniformLocation(GLuint program, const GLchar* name)
    {
        // The uniform's name is appended by hand because Argument would reduce the character
        // pointer to "p".
        std::string text = Call("glGetUniformLocation", program);
        text.pop_back();
        Calls().push_back(text + ", " + name + ")");
        // The program plays no part in the lookup, so a name has the same location in every
        // program.
        const auto found = UniformLocations().find(name);
        return found == UniformLocations().end() ? -1 : found->second;
    }

    static void* Resolve(const char* name)
    {
        // Compared before the device's table at the end, so that a name found in both gets the
        // function that writes out its values or text, and not a plain Entry, which would record
        // the pointer as "p".
        const std::pair<const char*, void*> recordedValues[] = {{"glLoadMatrixf", reinterpret_cast<void*>(&LoadMatrixf)},
                                                                {"glMultMatrixf", reinterpret_cast<void*>(&MultMatrixf)},
                                                                {"glMaterialfv", reinterpret_cast<void*>(&Materialfv)},
                                                                {"glLightfv", reinterpret_cast<void*>(&Lightfv)},
                                                                {"glFogfv", reinterpret_cast<void*>(&Fogfv)},
                                                                {"glTexEnvfv", reinterpret_cast<void*>(&TexEnvfv)},
                                                                {"glUniform4fv", reinterpret_cast<void*>(&Uniform4fv)},
                                                                {"glUniformMatrix4fv", reinterpret_cast<void*>(&UniformMatrix4fv)},
                                                                {"glGetUniformLocation", reinterpret_cast<void*>(&GetUniformLocation)}};
        for (const auto& [entry, function] : recordedValues)
            if (!std::strcmp(name, entry))
                return function;
// Each expansion declares its own local `Name`, so the same text Generate<Name> becomes a
// different function for each entry point. The function is passed as variable arguments because
// the comma in CreateBuildable<Name, GLenum> would otherwise split it in two.
#define QUORIN_RECORDING_GL_RESOLVE(entry, ...)              \
    if (!std::strcmp(name, "gl" #entry))                     \
    {                                                        \
        struct Name                                          \
        {                                                    \
            static const char* Get() { return "gl" #entry; } \
        };                                                   \
        return reinterpret_cast<void*>(&__VA_ARGS__);        \
    }
        // Generated names count up so that creations succeed.
        QUORIN_RECORDING_GL_RESOLVE(GenBuffers, Generate<Name>)
        QUORIN_RECORDING_GL_RESOLVE(GenTextures, Generate<Name>)
        QUORIN_RECORDING_GL_RESOLVE(GenFramebuffers, Generate<Name>)
        QUORIN_RECORDING_GL_RESOLVE(GenRenderbuffers, Generate<Name>)
        QUORIN_RECORDING_GL_RESOLVE(GenQueriesEXT, Generate<Name>)
        QUORIN_RECORDING_GL_RESOLVE(GenFramebuffersOES, Generate<Name>)
        QUORIN_RECORDING_GL_RESOLVE(GenRenderbuffersOES, Generate<Name>)
        QUORIN_RECORDING_GL_RESOLVE(CheckFramebufferStatus, CheckFramebufferStatus<Name>)
        QUORIN_RECORDING_GL_RESOLVE(CheckFramebufferStatusOES, CheckFramebufferStatus<Name>)
        QUORIN_RECORDING_GL_RESOLVE(CreateShader, CreateBuildable<Name, GLenum>)
        QUORIN_RECORDING_GL_RESOLVE(CreateProgram, CreateBuildable<Name>)
        QUORIN_RECORDING_GL_RESOLVE(GetShaderiv, GetBuildStatus<Name>)
        QUORIN_RECORDING_GL_RESOLVE(GetProgramiv, GetBuildStatus<Name>)
        if (!std::strcmp(name, "glGetString"))
            return reinterpret_cast<void*>(&GetString);
        if (!std::strcmp(name, "glGetIntegerv"))
            return reinterpret_cast<void*>(&GetValues<GLint, &Integers>);
        if (!std::strcmp(name, "glGetFloatv"))
            return reinterpret_cast<void*>(&GetValues<GLfloat, &Floats>);
        if (!std::strcmp(name, "glReadPixels"))
            return reinterpret_cast<void*>(&ReadPixels);
        if (!std::strcmp(name, "glDiscardFramebufferEXT"))
            return reinterpret_cast<void*>(&DiscardFramebufferEXT);
// decltype reads the signature from the GL header without evaluating the expression, so this use
// needs no real driver function to link against.
#define QUORIN_RECORDING_GL_ENTRY(entry) QUORIN_RECORDING_GL_RESOLVE(entry, Entry<Name, decltype(&::gl##entry)>::Record)
        // Has to come after the special cases above, since the first match returns. A name that
        // matches nowhere gets null.
        QUORIN_GL_FUNCTIONS(QUORIN_RECORDING_GL_ENTRY)
#undef QUORIN_RECORDING_GL_ENTRY
#undef QUORIN_RECORDING_GL_RESOLVE
        return nullptr;
    }
};

// The platform side over the recording driver: a current context of the API the test sets.
class RecordingGLHost : public GFXDeviceHost
{
public:
    // The getters read these fields on each call, so a change takes effect at the next query.
    uint32 iContextAPI = kContextAPIGLES2;
    uint32 iScreenWidth = 320;
    uint32 iScreenHeight = 480;
    float fScreenScale = 1.0f;

    uint32 GetCurrentContextAPI() const override { return iContextAPI; }
    bool GetMainScreenSize(uint32& width, uint32& height) const override
    {
        width = iScreenWidth;
        height = iScreenHeight;
        return true;
    }
    float GetMainScreenScale() const override { return fScreenScale; }
    // The context API isn't consulted: a name resolves to the same function whatever iContextAPI
    // says.
    void* GetProcAddress(const char* name) const override { return RecordingGL::Resolve(name); }
};
}
