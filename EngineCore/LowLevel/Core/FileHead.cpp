#include "EngineCore/LowLevel/Core/FileHead.h"

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/FileDescriptor.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/String.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace Quorin::EngineCore
{
namespace
{
// The folder to walk from and the path below it: the root folder when the path lies there, else the
// path's own folder.
void SplitForWalk(const char* path, String& folder, String& relative)
{
    const String& root = CoreServices::GetRootPath();
    const String full(path);
    if (!root.IsEmpty() && full.BeginsWith(root))
    {
        folder = root;
        relative = path + root.GetCharCount();
        return;
    }
    if (!full.SplitPath(folder, relative, true))
    {
        folder = ".";
        relative = full;
    }
    else if (folder.IsEmpty())
        folder = "/";
}
}

int FileHead::OpenOnDisk(const char* path)
{
    String folder, relative;
    SplitForWalk(path, folder, relative);
    const int file = FileUtils::OpenFileBelow(folder, relative);
    if (file < 0 && errno != ENOENT)
    {
        Log::WarningF(LogCategory::kLoadSave, "Refused file '%s' : not a regular file, or reached through a link", path);
        errno = EACCES;
    }
    return file;
}

bool FileHead::Read(const char* path, uint32 count, Buffer& head)
{
    if (!path || !*path || !head.SetDataSize(0))
        return false;
    if (FileManager* manager = CoreServices::GetFileManager())
    {
        String seen(path);
        if (manager->LoadFileFromPakFiles(seen, head, nullptr, 0, count))
            return true;
        // A pack that holds the file but would not serve its start has said why; loading the entry
        // whole instead would unpack all of what the range refused.
        if (manager->IsFileInPakFiles(String(path)))
            return false;
    }
    const FileDescriptor file(OpenOnDisk(path));
    if (file.Get() < 0 && errno != ENOENT)
        return false;
    if (file.Get() < 0)
    {
        // Not on disk: the other sources of an open (a copy the file manager holds, the download
        // cache) hand out files whole.
        File whole;
        return whole.OpenForLoad(path, true) && head.AddData(std::min(count, whole.GetDataSize()), whole.GetData());
    }
    if (!head.Reserve(count))
        return false;
    while (head.GetDataSize() < count)
    {
        const ssize_t got = ::read(file.Get(), head.GetData() + head.GetDataSize(), count - head.GetDataSize());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        head.SetDataSize(head.GetDataSize() + uint32(got));
    }
    return true;
}
}
