/*
 * Keeps linked programs on disk between runs, so that a later run can hand the driver a finished
 * binary in place of compiling and linking. The format query decides whether the feature is on and
 * fills the list that loaded files are checked against, so it has to run before a save or load can
 * do anything. Saving fetches the binary behind space left for the header and writes both as one
 * file; loading reads and checks that file, then lets the driver accept or refuse it. A failure on
 * either path is reported by the return value, and the caller can still link from shaders.
 */
#include "EngineCore/LowLevel/Core/FolderWriter.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Foundation/System.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceLog.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLInfo.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXProgramCaches.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGLES2.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXProgramBinaryFile.h"

namespace Quorin::EngineCore
{
namespace
{
using BinaryFile = GFXProgramBinaryFile;
constexpr const char* kShadersFolder = "Shaders";

// "Shaders/<name>" under the cache folder; false when the host has no cache folder.
bool GetBinaryLocation(const uint128& linkedKey, uint32 family, String& folder, String& relativePath)
{
    // The folder and the relative path are returned apart because the writer takes them
    // separately; the loader joins them itself.
    if (!System::GetCacheDirectory(folder))
        return false;
    String name;
    BinaryFile::FormatFileName(linkedKey, family, name);
    relativePath.Format("%s/%s", kShadersFolder, name.GetBuffer());
    return true;
}
}

void GFXDeviceGLES2::QueryProgramBinaryFormats(GFXDevice& device)
{
    // Mesa lists the extension always but names formats only while its shader cache is on.
    const GFXGLFunctions& gl = GL();
    Array<uint32, kMemoryTagShaders>& formats = device.pProgramCaches->aBinaryFormats;
    // Emptied first, so that a repeated query does not append to the old list and a driver without
    // formats leaves it empty.
    formats.RemoveAll();
    GLint count = 0;
    // Without the extension or either entry point the count stays 0, the list stays empty and
    // bProgramBinaries ends up false.
    if (GFXGLInfo::Get().HasExtension("GL_OES_get_program_binary") && gl.pfnGetProgramBinaryOES && gl.pfnProgramBinaryOES)
        gl.pfnGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS_OES, &count);
    if (count > 0 && formats.Reserve(uint32(count)))
    {
        // The driver writes count words straight into the array, so it must already hold that many
        // elements; reserved space alone would not raise GetCount, on which the flag below
        // depends.
        formats.AddEmpty(uint32(count), false);
        gl.pfnGetIntegerv(GL_PROGRAM_BINARY_FORMATS_OES, reinterpret_cast<GLint*>(formats.GetData()));
    }
    device.oCaps.bProgramBinaries = formats.GetCount() != 0;
}

bool GFXDeviceGLES2::SaveLinkedProgramBinary(GFXDevice& device, const uint128& linkedKey, uint32 program, uint32 family)
{
    if (!device.oCaps.bProgramBinaries)
        return false;
    const GFXGLFunctions& gl = GL();
    GLint length = 0;
    gl.pfnGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH_OES, &length);
    String folder, relativePath;
    // The sign is tested before the cast, since a negative length would turn into a huge unsigned
    // one. The upper bound is the one the reader applies, so no file is written that would be
    // turned down for its size later.
    if (length <= 0 || uint32(length) > BinaryFile::kMaxBinarySize || !GetBinaryLocation(linkedKey, family, folder, relativePath))
        return false;
    // A binary of 5000 bytes makes a file of 5008, with the binary starting at byte 8. The size
    // bound above keeps this sum far from overflowing 32 bits.
    const uint32 fileSize = BinaryFile::kHeaderSize + uint32(length);
    uint8* file = static_cast<uint8*>(QUORIN_ALLOCATE(fileSize, kMemoryTagShaders));
    if (!file)
        return false;
    GLsizei fetched = 0;
    GLenum format = 0;
    // If the driver fails the call, fetched keeps its 0, which cannot equal a length known to be
    // positive, so nothing is written.
    gl.pfnGetProgramBinaryOES(program, length, &fetched, &format, file + BinaryFile::kHeaderSize);
    // A binary the driver handed out short is not one to load later.
    bool saved = fetched == length;
    if (saved)
    {
        // Must follow the fetch, because the header's checksum is computed over the binary already
        // in place.
        BinaryFile::WriteHeader(file, uint32(length), format);
        saved = FolderWriter::WriteFile(folder, relativePath, file, fileSize);
    }
    // Reached whether or not the write succeeded, and given the same size and tag as the
    // allocation.
    Memory::Free(file, fileSize, kMemoryTagShaders);
    return saved;
}

uint32 GFXDeviceGLES2::LoadLinkedProgramBinary(GFXDevice& device, const uint128& linkedKey, uint32 family)
{
    String folder, relativePath;
    if (!device.oCaps.bProgramBinaries || !GetBinaryLocation(linkedKey, family, folder, relativePath))
        return 0;
    String path;
    path.Format("%s/%s", folder.GetBuffer(), relativePath.GetBuffer());
    Buffer bytes;
    // The view will point into bytes, not at a copy, so bytes has to live until the driver has
    // taken the binary.
    BinaryFile::View view = {};
    BinaryFile::Check check = BinaryFile::Read(path.GetBuffer(), bytes);
    if (check == BinaryFile::kValid)
    {
        const auto& formats = device.pProgramCaches->aBinaryFormats;
        check = BinaryFile::Parse(bytes.GetData(), bytes.GetDataSize(), formats.GetData(), formats.GetCount(), view);
    }
    // No file is the usual first run; a damaged one is worth a line, as the pair is built again.
    if (check == BinaryFile::kUnreadable)
        return 0;
    if (check != BinaryFile::kValid)
    {
        Log::WarningF(LogCategory::kRendering, "Dropped program binary %s (%s), linking from source", path.GetBuffer(), BinaryFile::DescribeCheck(check));
        return 0;
    }
    const GFXGLFunctions& gl = GL();
    const GLuint program = gl.pfnCreateProgram();
    if (!program)
        return 0;
    // The driver can refuse a binary that passed every check, for instance after a driver update;
    // the link status read next is what tells.
    gl.pfnProgramBinaryOES(program, view.iFormat, view.pBinary, GLint(view.iBinarySize));
    GLint linked = 0;
    gl.pfnGetProgramiv(program, GL_LINK_STATUS, &linked);
    // The caller owns the returned program and has to delete it if it cannot keep it.
    if (linked)
        return program;
    Log::WarningF(LogCategory::kRendering, "Dropped program binary %s (refused by the driver), linking from source", path.GetBuffer());
    gl.pfnDeleteProgram(program);
    return 0;
}
}
