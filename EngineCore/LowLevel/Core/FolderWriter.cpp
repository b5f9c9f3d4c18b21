#include "EngineCore/LowLevel/Core/FolderWriter.h"

#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/String.h"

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
constexpr uint32 kFolderWriterLogCategory = 0;
constexpr mode_t kFolderMode = 0755;
constexpr mode_t kFileMode = 0644;
// Written under the target's name with a number and this suffix beside it, then renamed over it.
constexpr const char* kPendingSuffix = ".pending";
// Work names tried before giving up: each one is created only where nothing has that name yet.
constexpr uint32 kPendingAttempts = 64;

class Descriptor
{
public:
    explicit Descriptor(int descriptor = -1) : iDescriptor(descriptor) {}
    ~Descriptor() { Reset(-1); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    void Reset(int descriptor)
    {
        if (iDescriptor >= 0)
            ::close(iDescriptor);
        iDescriptor = descriptor;
    }
    int Get() const { return iDescriptor; }

private:
    int iDescriptor;
};

bool Refuse(const String& folder, const String& relativePath, const char* reason)
{
    Log::WarningF(kFolderWriterLogCategory, "Refused to write '%s' under '%s': %s (%s)", relativePath.GetBuffer(), folder.GetBuffer(), reason,
                  errno ? std::strerror(errno) : "bad path");
    return false;
}

// The folder `name` inside `parent`, made when missing; never a link.
int OpenFolderAt(int parent, const char* name)
{
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int descriptor = ::openat(parent, name, kFlags);
    if (descriptor < 0 && errno == ENOENT && (::mkdirat(parent, name, kFolderMode) == 0 || errno == EEXIST))
        descriptor = ::openat(parent, name, kFlags);
    return descriptor;
}

bool WriteAll(int descriptor, const uint8* data, uint64 size)
{
    while (size > 0)
    {
        const ssize_t written = ::write(descriptor, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= uint64(written);
    }
    return true;
}
}

bool FolderWriter::IsWritablePath(const String& relativePath)
{
    const uint32 length = relativePath.GetCharCount();
    const char* text = relativePath.GetBuffer();
    if (length == 0 || std::strlen(text) != length || text[0] == '/')
        return false;
    uint32 partStart = 0;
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

bool FolderWriter::WriteFile(const String& folder, const String& relativePath, const uint8* data, uint64 size)
{
    errno = 0;
    if (!IsWritablePath(relativePath))
        return Refuse(folder, relativePath, "the name is not a plain relative path");
    if (!FileUtils::CreateDirectory(folder))
        return Refuse(folder, relativePath, "the folder cannot be made");
    Descriptor current(::open(folder.GetBuffer(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (current.Get() < 0)
        return Refuse(folder, relativePath, "the folder cannot be opened");

    String part;
    const char* text = relativePath.GetBuffer();
    const char* slash;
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

    // The work name may be another file's name (names come from outside): it is never removed or
    // reused, only created where free.
    const String name(text);
    String pending;
    Descriptor file;
    for (uint32 attempt = 0; attempt < kPendingAttempts && file.Get() < 0; ++attempt)
    {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%u.%u%s", unsigned(::getpid()), unsigned(attempt), kPendingSuffix);
        pending = name;
        pending += suffix;
        file.Reset(::openat(current.Get(), pending.GetBuffer(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode));
        if (file.Get() < 0 && errno != EEXIST)
            break;
    }
    if (file.Get() < 0)
        return Refuse(folder, relativePath, "the file cannot be created");
    // On disk before the rename makes it the file.
    const bool written = WriteAll(file.Get(), data, size) && ::fsync(file.Get()) == 0;
    file.Reset(-1);
    // Renaming replaces whatever held the name (a link included) instead of writing through it.
    if (!written || ::renameat(current.Get(), pending.GetBuffer(), current.Get(), name.GetBuffer()) != 0)
    {
        const int error = errno;
        ::unlinkat(current.Get(), pending.GetBuffer(), 0);
        errno = error;
        return Refuse(folder, relativePath, "the file cannot be written");
    }
    // The rename itself is kept only once the folder is flushed.
    if (::fsync(current.Get()) != 0)
        return Refuse(folder, relativePath, "the folder cannot be flushed");
    return true;
}
}
