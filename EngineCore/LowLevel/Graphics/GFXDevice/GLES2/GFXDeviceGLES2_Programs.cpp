/*
 * Turns program keys into compiled shaders and pairs of them into linked programs, keeping the
 * results in the device's program caches. A shader's text comes from the hand-written sources or
 * is generated and translated, then compiled, and its name or its failure is recorded under the
 * key. Linking takes a stored binary when it may and can, otherwise the two cached shaders, which
 * must have been created before. Uniform locations are then looked up and stored with the program.
 * Compile and link times are added to the device's frame statistics.
 */
#include "EngineCore/LowLevel/Core/FolderWriter.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/Timer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceLog.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXProgramCaches.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXARBProgramTexts.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXARBProgramTranslator.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGLES2.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXProgramSources.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace Quorin::EngineCore
{
namespace
{
using Caches = GFXProgramCaches;
using LogCategory::kRendering;

// The driver's log of a shader or program, as a warning; nothing when it has none.
template <typename GetValue, typename GetLog>
void WarnWithDriverLog(GLuint object, GetValue getValue, GetLog getLog, const char* format)
{
    // The length a driver reports includes the terminating zero, so 1 stands for an empty log and
    // 0 for none at all.
    GLint length = 0;
    getValue(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 1)
        return;
    char* text = static_cast<char*>(QUORIN_ALLOCATE(uint32(length), kMemoryTagShaders));
    if (!text)
        return;
    getLog(object, length, nullptr, text);
    // The last byte is set by hand, so the text is closed even if the driver filled in nothing or
    // less than it announced.
    text[length - 1] = 0;
    Log::WarningF(LogCategory::kRendering, format, text);
    Memory::Free(text, uint32(length), kMemoryTagShaders);
}

// Attribute locations every program is linked with: the contract with the vertex streams. The second
// coordinate set and the skinning weights share 6.
constexpr struct
{
    // Two names may share a location only while no program uses both, so a shader cannot read
    // aTexCoord1 and aWeight together.
    GLuint iLocation;
    const char* pName;
} kAttributeBindings[] = {{0, "aPosition"}, {1, "aNormal"},    {2, "aColor"}, {3, "aTangent"}, {4, "aLmpCoord"},
                   {5, "aTexCoord0"}, {6, "aTexCoord1"}, {6, "aWeight"}, {7, "aMatrix"}};

// Adds the compiled shader (or the failure) under the key of its cache.
template <typename Table>
bool Record(Caches& caches, Table& table, uint64 key, uint32 name)
{
    caches.NoteTablesEdited();
    // The record type is taken from what the table's Get points to, which lets one function serve
    // vertex and fragment tables. The call inside decltype is not evaluated, so no lookup happens
    // here.
    typename std::remove_reference_t<decltype(*table.Get(key))> record = {};
    record.iName = name;
    if (!table.Add(key, record))
        return false;
    return name != Caches::kFailedName;
}

// Works for either shader type and gives each key one of three states: no entry or name 0 means
// still to be built, kFailedName means it was tried and did not compile, and any other name is a
// usable shader.
template <typename Table>
bool CreateInCache(GFXDevice& device, Caches& caches, Table& table, uint32 family, bool fragment, uint64 key)
{
    // A key that failed before returns false at once, so a broken shader is not compiled, and its
    // warning not repeated, each time it is asked for.
    if (const auto* present = table.Get(key); present && present->iName != 0)
        return present->iName != Caches::kFailedName;
    const uint32 low = GFXProgramKeys::Low(key), high = GFXProgramKeys::High(key);
    // An empty text, not a null pointer, has to stand for a missing source, as the first character
    // is read without a null test.
    const char* source = GFXProgramSources::Get(family, fragment, low, high);
    // Without a hand-written source the key's program text is generated and translated.
    if (!source[0])
    {
        const char* text = GFXARBProgramTexts::Build(family, fragment, low, high, device.GetCaps());
        // No source is no failure of the key: nothing is stored.
        if (!text || !text[0])
            return false;
        source = GFXARBProgramTranslator::TranslateARBProgramToGLSL(low, high, text);
    }
    // A fragment source is saved before it compiles, so that one that fails can be read.
    if (fragment)
        GFXDeviceGLES2::DumpProgramSource(device, key, source, family, true);
    uint32 name = 0;
    if (!GFXDeviceGLES2::CompileShader(device, fragment ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER, source, name))
    {
        if (fragment)
            Log::WarningF(LogCategory::kRendering, "Could not create %s fragment program : 0x%08x%08x", GFXProgramKeys::GetKindName(family), high, low);
        // Returns false in any case, as Record compares the name with kFailedName; the call is
        // made to remember the failure for the next request.
        return Record(caches, table, key, Caches::kFailedName);
    }
    Log::MessageF(LogCategory::kRendering, "Created %s %s program %d : 0x%08x%08x", GFXProgramKeys::GetKindName(family), fragment ? "fragment" : "vertex", int(name), high, low);
    if (!fragment)
        GFXDeviceGLES2::DumpProgramSource(device, key, source, family, false);
    return Record(caches, table, key, name);
}
}

bool GFXDeviceGLES2::CreateProgram(GFXDevice& device, uint32 family, uint8 programType, uint64 key)
{
    Caches& caches = *device.pProgramCaches;
    // The family indexes the cache arrays without a range check, so it must be a valid one. Any
    // type other than kTypeFragment is treated as a vertex program.
    return programType == GFXProgramKeys::kTypeFragment ? CreateInCache(device, caches, caches.aFragmentPrograms[family], family, true, key)
                                                        : CreateInCache(device, caches, caches.aVertexPrograms[family], family, false, key);
}

bool GFXDeviceGLES2::CompileShader(GFXDevice& device, uint32 shaderType, const char* source, uint32& name)
{
    const GFXGLFunctions& gl = GL();
    Timer stopwatch;
    const GLuint shader = gl.pfnCreateShader(shaderType);
    if (!shader)
        return false;
    // Null in place of the lengths tells the driver that the source ends at its zero byte.
    gl.pfnShaderSource(shader, 1, &source, nullptr);
    gl.pfnCompileShader(shader);
    GLint compiled = 0;
    gl.pfnGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled)
    {
        // The output is written on success only, so a caller must not read it after false. The
        // shader then belongs to the caller.
        name = shader;
        stopwatch.Update();
        // Only successful compiles are counted, and the time includes the status query, where a
        // driver that compiles in the background has to finish.
        GFXDevice::FrameStatistics& statistics = device.EditFrameStatistics();
        statistics.fShaderCompileTime += stopwatch.GetElapsed();
        statistics.iCompiledShaders += 1;
        return true;
    }
    // The log belongs to the shader object, so it has to be read before the object is deleted.
    WarnWithDriverLog(shader, gl.pfnGetShaderiv, gl.pfnGetShaderInfoLog,
                      shaderType == GL_FRAGMENT_SHADER ? "Error compiling fragment shader : %s" : "Error compiling vertex shader : %s");
    gl.pfnDeleteShader(shader);
    return false;
}

void GFXDeviceGLES2::DumpProgramSource(const GFXDevice& device, uint64 key, const char* source, uint32 family, bool fragment)
{
    if (!device.IsDumpShaders())
        return;
    // Saved under a fresh name and renamed over an older dump, inside the root folder only.
    const String& root = CoreServices::GetRootPath();
    String file;
    // Letter G with high word 1 and low word 2 gives "Shaders/G0000000100000002.vps" for a vertex
    // program. The words are padded to eight digits, so different keys cannot run together into
    // one name.
    file.Format("Shaders/%c%08x%08x.%s", GFXProgramKeys::GetKindLetter(family), GFXProgramKeys::High(key), GFXProgramKeys::Low(key), fragment ? "fps" : "vps");
    if (root.IsEmpty() || !FolderWriter::WriteFile(root, file, reinterpret_cast<const uint8*>(source), std::strlen(source)))
        return;
    String path(root);
    path += file;
    Log::MessageF(LogCategory::kNone, "Wrote: %s", path.GetBuffer());
}

namespace
{
// The pair's two cached shaders linked with the fixed attribute locations; 0 when either is missing or
// failed, or the link fails.
GLuint LinkFromShaders(const Caches& caches, uint32 family, uint64 vertexKey, uint64 fragmentKey)
{
    const Caches::VertexProgram* vertex = caches.aVertexPrograms[family].Get(vertexKey);
    const Caches::FragmentProgram* fragment = caches.aFragmentPrograms[family].Get(fragmentKey);
    if (!vertex || !fragment || vertex->iName == Caches::kFailedName || fragment->iName == Caches::kFailedName)
        return 0;
    const GFXGLFunctions& gl = GL();
    const GLuint program = gl.pfnCreateProgram();
    if (!program)
        return 0;
    // The shaders are attached but not deleted afterwards: the caches keep them, and another pair
    // may use either one.
    gl.pfnAttachShader(program, vertex->iName);
    gl.pfnAttachShader(program, fragment->iName);
    // Locations take effect at the next link, so they are bound before it. Binding a name that the
    // shaders do not use is no error, so the whole table goes to every program.
    for (const auto& attribute : kAttributeBindings)
        gl.pfnBindAttribLocation(program, attribute.iLocation, attribute.pName);
    gl.pfnLinkProgram(program);
    gl.pfnValidateProgram(program);
    GLint linked = 0;
    gl.pfnGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked)
        return program;
    WarnWithDriverLog(program, gl.pfnGetProgramiv, gl.pfnGetProgramInfoLog, "Error linking program : %s");
    // Deleting the program detaches the two shaders and leaves them usable in the caches.
    gl.pfnDeleteProgram(program);
    return 0;
}
}

bool GFXDeviceGLES2::LinkProgramPair(GFXDevice& device, uint32 family, const uint128& linkedKey, bool tryBinary)
{
    Caches& caches = *device.pProgramCaches;
    auto& linkedPrograms = caches.aLinkedPrograms[family];
    const Caches::LinkedProgram* present = linkedPrograms.Get(linkedKey);
    // An entry with program 0 counts as not linked yet and goes on to the work below.
    if (present && present->iProgram != 0)
        return present->iProgram != Caches::kFailedName;
    // Room matters only for a new key; a pair that already has an entry does not make the table
    // grow.
    if (!present && !caches.HasRoom(linkedPrograms.GetCount()))
        return false;
    Timer stopwatch;
    const uint64 vertexKey = Caches::VertexKeyOf(linkedKey), fragmentKey = Caches::FragmentKeyOf(linkedKey);
    // A stored binary spares both compiles and the link.
    GLuint program = tryBinary ? LoadLinkedProgramBinary(device, linkedKey, family) : 0;
    const bool cached = program != 0;
    if (!cached)
    {
        program = LinkFromShaders(caches, family, vertexKey, fragmentKey);
        // Nothing is stored for a pair that could not be linked, so it is tried again on the next
        // call, for example once its missing shader has been created.
        if (!program)
            return false;
        // The result is ignored on purpose: the program is usable whether or not its file could be
        // written.
        SaveLinkedProgramBinary(device, linkedKey, program, family);
    }
    // The time covers the attempt to load a binary as well as the link and the save, and a program
    // made from a binary is counted as linked too.
    stopwatch.Update();
    GFXDevice::FrameStatistics& statistics = device.EditFrameStatistics();
    statistics.fProgramLinkTime += stopwatch.GetElapsed();
    statistics.iLinkedPrograms += 1;

    const GFXGLFunctions& gl = GL();
    Caches::LinkedProgram record;
    record.iProgram = program;
    // OpenGL uses -1 for a uniform that is not there and ignores values sent to it, so any slot
    // that the lookup leaves alone does no harm.
    std::fill(std::begin(record.aVertexUniformLocations), std::end(record.aVertexUniformLocations), -1);
    std::fill(std::begin(record.aFragmentUniformLocations), std::end(record.aFragmentUniformLocations), -1);
    std::fill(std::begin(record.aSamplerLocations), std::end(record.aSamplerLocations), -1);
    // Done for loaded binaries as well, since locations belong to the program object and are not
    // kept in the file.
    GFXProgramUniforms::LookUp(program, record.aVertexUniformLocations, record.aFragmentUniformLocations, record.aSamplerLocations);
    GLint uniforms = 0;
    gl.pfnGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniforms);
    // The fragment key is printed first here, while the binary's file name has the vertex key
    // first.
    Log::MessageF(LogCategory::kRendering, "Created %s linked program %d : 0x%08x%08x - 0x%08x%08x (%d uniforms%s)", GFXProgramKeys::GetKindName(family), int(program),
                  GFXProgramKeys::High(fragmentKey), GFXProgramKeys::Low(fragmentKey), GFXProgramKeys::High(vertexKey), GFXProgramKeys::Low(vertexKey),
                  int(uniforms), cached ? ", cached" : "");
    caches.NoteTablesEdited();
    if (linkedPrograms.Add(linkedKey, record))
        return true;
    // Without a record nobody else holds the program's name, so it is deleted here and not lost.
    gl.pfnDeleteProgram(program);
    return false;
}
}
