#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// Every file the engine writes goes through here, so that a save never loses the file it replaces:
// the bytes go to a new file beside it, reach the disk, are renamed over the old file, and the folder
// is flushed. A failure at any step before the rename leaves the old file as it was; every failure
// is reported (false, with errno set) and leaves no work file behind.
class FileSaver
{
public:
    // The steps of a save, as the fault seam sees them.
    enum class Step : uint8
    {
        kWrite,
        kFlush,
        kRename,
        kFolderFlush
    };
    // For tests: called before each step; a non-zero errno makes that step fail with it (a failing
    // write first writes half of the bytes, as a disk that fills up does). Null for none.
    using FaultHook = int (*)(Step step);

    // `path`'s folder must exist. `append` keeps the old file's bytes in front of the new ones.
    static bool Save(const char* path, const void* data, uint64 size, bool append = false);
    // The same for `name` inside the open folder `folder`; the name is never followed as a link.
    static bool SaveAt(int folder, const char* name, const void* data, uint64 size, bool append = false);
    // Whether a save to `path` can start: its folder exists and is writable and the path is no folder.
    static bool CanSave(const char* path);

    static void SetFaultHook(FaultHook hook);
};
}
