#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/KernelHost.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileHead.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/FileDescriptor.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelWork.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace Quorin::EngineCore
{
struct KernelHost::ScriptFileSource
{
    enum class Kind : uint8
    {
        kPack,
        kServed,
        kDisk
    };

    ScriptFileSource() = default;
    ScriptFileSource(const ScriptFileSource&) = delete;
    ScriptFileSource& operator=(const ScriptFileSource&) = delete;
    ~ScriptFileSource()
    {
        if (bOpenedByCache)
            File::CallCloseFileCallback(sPath);
    }

    Kind eKind = Kind::kDisk;
    // The pack's path of the entry, or the path the cache served.
    String sPath;
    bool bOpenedByCache = false;
    // What the cache served from memory.
    Buffer oServed;
    // A file on disk, its bytes from `iOffset` on (past a cache file's header).
    FileDescriptor oFile;
    uint64 iOffset = 0;
    uint64 iSize = 0;
};

namespace
{
// The folder a factory's hook names, below the data folder; empty when there is none.
template <typename Factory>
String FolderOf(const String& root, Factory* factory, const String& (*getFolder)(Factory*))
{
    if (!factory || !getFolder || getFolder(factory).IsEmpty())
        return String();
    String folder(root);
    folder += getFolder(factory);
    return folder;
}

bool IsBelow(const String& path, const String& folder) { return !folder.IsEmpty() && folder.EndsWith(String("/")) && path.BeginsWith(folder); }

// The size of an open regular file, from `offset` on.
bool SizeFrom(int file, uint64 offset, uint64& size)
{
    struct stat status{};
    if (file < 0 || ::fstat(file, &status) != 0 || uint64(status.st_size) < offset)
        return false;
    size = uint64(status.st_size) - offset;
    return true;
}

bool ReadAt(int file, uint64 offset, uint32 count, Buffer& content)
{
    if (!content.Reserve(count) || !content.SetDataSize(count))
        return false;
    for (uint32 done = 0; done < count;)
    {
        const ssize_t got = ::pread(file, content.GetData() + done, count - done, off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += uint32(got);
    }
    return true;
}
}

bool KernelHost::IsGamesOwnPath(const String& path) const
{
    const String& root = oKernel.GetRootPath();
    String full(root);
    full += path;
    String resources(root);
    resources += ResourceFactory::kResourceFolder;
    String own(sGameFolder);
    if (!own.IsEmpty())
        own += "/";
    return IsBelow(full, resources) || IsBelow(full, own) ||
           IsBelow(full, FolderOf(root, oKernel.GetSceneFactory(), oKernel.GetHooks().pfnGetSceneFolder)) ||
           IsBelow(full, FolderOf(root, oKernel.GetObjectModelFactory(), oKernel.GetHooks().pfnGetObjectModelFolder));
}

bool KernelHost::FindScriptFile(const char* function, const String& path, ScriptFileSource& source) const
{
    // A script's name stays inside the game's folders whatever serves it.
    if (!FileUtils::IsConfinedPath(path))
        return false;
    if (File::ExistsInPakFiles(path.GetBuffer()))
    {
        source.eKind = ScriptFileSource::Kind::kPack;
        source.sPath = path;
        source.iSize = File::GetUnpackedSizeInPakFiles(path.GetBuffer());
        return true;
    }
    // Only a complete file; the cache serves the running game's own entries alone.
    String served(path);
    float progress = 1.0f;
    uint32 offset = 0, total = 0;
    if (File::CallOpenFileCallback(served, source.oServed, progress, offset, total))
    {
        source.bOpenedByCache = true;
        source.sPath = served;
        if (served == path)
        {
            source.eKind = ScriptFileSource::Kind::kServed;
            source.iSize = source.oServed.GetDataSize();
            return true;
        }
        // The cache's file is read where it lies, never through a link put in its place.
        source.oFile.Reset(FileHead::OpenOnDisk(served.GetBuffer()));
        source.iOffset = offset;
        return SizeFrom(source.oFile.Get(), offset, source.iSize);
    }
    String full(oKernel.GetRootPath());
    full += path;
    if (!IsGamesOwnPath(path))
    {
        // Another game's files, the player's log and whatever else lies in the data folder.
        struct stat status{};
        if (::lstat(full.GetBuffer(), &status) == 0)
            LogRefusedFile(function, path, "scripts read only the game's own files");
        return false;
    }
    source.oFile.Reset(FileHead::OpenOnDisk(full.GetBuffer()));
    return SizeFrom(source.oFile.Get(), 0, source.iSize);
}

bool KernelHost::ReadScriptFile(const char* function, const String& name, bool mapped, uint64 limit, Buffer& content) const
{
    content.SetDataSize(0);
    const String cacheName = mapped ? MapCacheFileName(name) : String();
    ScriptFileSource fromCache, asGiven;
    // A name the cache keeps as it is is not looked for twice.
    ScriptFileSource* source = nullptr;
    if (!cacheName.IsEmpty() && FindScriptFile(function, cacheName, fromCache))
        source = &fromCache;
    else if (!(cacheName == name) && FindScriptFile(function, name, asGiven))
        source = &asGiven;
    if (!source)
        return false;
    if (source->iSize > limit)
    {
        String reason;
        reason.Format("%llu bytes, past the %llu a script may take here", (unsigned long long)source->iSize, (unsigned long long)limit);
        LogRefusedFile(function, name, reason.GetBuffer());
        return false;
    }
    return ReadFoundScriptFile(*source, content);
}

bool KernelHost::ReadFoundScriptFile(ScriptFileSource& source, Buffer& content) const
{
    // Paid before a byte is unpacked or read.
    if (source.iSize > 0xFFFFFFFFull - 1 || !GFXPixelWork::Pay(GFXPixelWork::kRead, source.iSize))
        return false;
    bool read = false;
    if (source.eKind == ScriptFileSource::Kind::kPack)
    {
        FileManager* manager = CoreServices::GetFileManager();
        String path(source.sPath);
        read = manager && manager->LoadFileFromPakFiles(path, content, nullptr, 0, 0);
    }
    else if (source.eKind == ScriptFileSource::Kind::kServed)
        read = content.AddData(source.oServed.GetDataSize(), source.oServed.GetData());
    else
        read = ReadAt(source.oFile.Get(), source.iOffset, uint32(source.iSize), content);
    if (!read)
        content.SetDataSize(0);
    return read;
}

bool KernelHost::GetScriptFileSize(const char* function, const String& mapped, uint32& size) const
{
    ScriptFileSource source;
    if (!FindScriptFile(function, mapped, source))
        return false;
    // A pack's entry is unpacked whole, and so checked, to be counted.
    Buffer whole;
    if (source.eKind == ScriptFileSource::Kind::kPack && !ReadFoundScriptFile(source, whole))
        return false;
    size = uint32(source.iSize);
    return source.iSize <= 0xFFFFFFFFull;
}
}
