/*
 * Writes one file below a chosen folder by walking its relative path a part at a time. The path is
 * checked as text before the disk is touched, then each subfolder is opened relative to the
 * descriptor of the one before, and the last part goes to the stream. The file takes its place
 * only when the stream commits.
 */
#include "EngineCore/LowLevel/Core/FolderWriter.h"

#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Foundation/FileDescriptor.h"
#include "EngineCore/LowLevel/Foundation/FileSaver.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/String.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quorin::EngineCore
{
namespace
{
constexpr mode_t kFolderMode = 0755;

// Reads errno as the failing call left it, so nothing that may change it should run in between.
bool Refuse(const String& folder, const String& relativePath, const char* reason)
{
    Log::WarningF(LogCategory::kNone, "Refused to write '%s' under '%s': %s (%s)", relativePath.GetBuffer(), folder.GetBuffer(), reason,
                  errno ? std::strerror(errno) : "bad path");
    return false;
}

// The folder `name` inside `parent`, made when missing; never a link.
int OpenFolderAt(int parent, const char* name)
{
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int descriptor = ::openat(parent, name, kFlags);
    // A link fails the first open with an error other than ENOENT, so no folder is made for it.
    // EEXIST means the folder appeared in between, and the second open settles whether it can be
    // used.
    if (descriptor < 0 && errno == ENOENT && (::mkdirat(parent, name, kFolderMode) == 0 || errno == EEXIST))
        descriptor = ::openat(parent, name, kFlags);
    return descriptor;
}
}

bool FolderWriter::IsWritablePath(const String& relativePath)
{
    const uint32 length = relativePath.GetCharCount();
    const char* text = relativePath.GetBuffer();
    if (length == 0 || std::strlen(text) != length || text[0] == '/')
        return false;
    uint32 partStart = 0;
    // Runs one step past the last character so that the final part is checked too: "a/" reaches i
    // = 2 with partStart = 2, an empty part, and is refused.
    for (uint32 i = 0; i <= length; ++i)
    {
        if (i < length && text[i] == '\\')
            return false;
        if (i < length && text[i] != '/')
            continue;
        const uint32 partLength = i - partStart;
        const bool dots = text[partStart] == '.' && (partLength == 1 || (partLength == 2 && text[partStart + 1] == '.'));
        if (partLength == 0 || dots)
            return false;
        partStart = i + 1;
    }
    return true;
}

bool FolderWriter::BeginFile(const String& folder, const String& relativePath, FileSaver::Stream& stream)
{
    // Keeps an older error out of the warning when the name check refuses, as that makes no system
    // call.
    errno = 0;
    if (!IsWritablePath(relativePath))
        return Refuse(folder, relativePath, "the name is not a plain relative path");
    if (!FileUtils::CreateDirectory(folder))
        return Refuse(folder, relativePath, "the folder cannot be made");
    FileDescriptor current(::open(folder.GetBuffer(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (current.Get() < 0)
        return Refuse(folder, relativePath, "the folder cannot be opened");

    String part;
    const char* text = relativePath.GetBuffer();
    const char* slash;
    // For "a/b/c.bin" this opens or makes a, then b inside it, and leaves text at "c.bin".
    while ((slash = std::strchr(text, '/')) != nullptr)
    {
        part.Empty();
        part.AddData(uint32(slash - text), text);
        const int next = OpenFolderAt(current.Get(), part.GetBuffer());
        if (next < 0)
            return Refuse(folder, relativePath, "a folder on the way cannot be made or is a link");
        current.Reset(next);
        text = slash + 1;
    }
    if (!stream.BeginAt(current.Get(), text))
        return Refuse(folder, relativePath, "the file cannot be written");
    return true;
}

bool FolderWriter::WriteFile(const String& folder, const String& relativePath, const uint8* data, uint64 size)
{
    FileSaver::Stream stream;
    if (!BeginFile(folder, relativePath, stream))
        return false;
    if (!stream.Write(data, size) || !stream.Commit())
        return Refuse(folder, relativePath, "the file cannot be written");
    return true;
}
}
