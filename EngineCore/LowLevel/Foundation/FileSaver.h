#pragma once

#include "EngineCore/LowLevel/Foundation/String.h"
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

    // A save whose bytes arrive over time: they go to the work file as they come, and only `Commit`
    // makes them the file (flushed, renamed over it, folder flushed). Abandoned, the work file goes
    // and the old file stays as it was; a stream left open is abandoned when it ends.
    class Stream
    {
    public:
        Stream() = default;
        ~Stream() { Abandon(); }
        Stream(const Stream&) = delete;
        Stream& operator=(const Stream&) = delete;

        // Creates the work file beside `path`, whose folder must exist; false (errno set) when not.
        bool Begin(const char* path);
        // The same for `name` inside the open folder `folder` (kept open by the stream).
        bool BeginAt(int folder, const char* name);
        [[nodiscard]] bool IsOpen() const { return iFile >= 0; }
        [[nodiscard]] uint64 GetSize() const { return iSize; }
        // The work file's name in the folder, while open: a reader may follow the bytes there.
        [[nodiscard]] const String& GetPendingName() const { return sPending; }
        // The work file, for a writer that goes back over bytes it wrote (a table known only at the
        // end) before `Commit`, open for reading and writing; -1 when not open.
        [[nodiscard]] int GetDescriptor() const { return iFile; }
        // False, with errno set, when the bytes could not all be written; the stream stays open.
        bool Write(const void* data, uint64 size);
        // The rest of the open file `descriptor`, read to its end; false (errno set) as for `Write`.
        bool WriteFrom(int descriptor);
        // False (errno set) when any step fails; the stream is closed either way.
        bool Commit();
        void Abandon();

    private:
        friend class FileSaver;
        int iFolder = -1;
        int iFile = -1;
        uint64 iSize = 0;
        String sName;
        String sPending;
    };

    // `path`'s folder must exist. `append` keeps the old file's bytes in front of the new ones.
    static bool Save(const char* path, const void* data, uint64 size, bool append = false);
    // The same for `name` inside the open folder `folder`; the name is never followed as a link.
    static bool SaveAt(int folder, const char* name, const void* data, uint64 size, bool append = false);
    // Whether a save to `path` can start: its folder exists and is writable and the path is no folder
    // (false with errno saying which).
    [[nodiscard]] static bool CanSave(const char* path);

    // For writers whose output is rebuilt from its inputs (the content tools): from here on a save
    // still goes to a new file renamed over the old one, but its flushes wait for `FlushDeferred`,
    // which flushes every file system written to once, and saves flush each again after it. False,
    // errno set, when a flush fails.
    static void DeferFlushes();
    static bool FlushDeferred();

    static void SetFaultHook(FaultHook hook);
};
}
