/*
 * Saves run through a `Stream`: `SaveAt` opens one beside the target, copies the old bytes in for
 * an append, writes the new ones and commits. Callers with data arriving over time drive the same
 * `Begin`, `Write`, `Commit` order themselves. Failures travel up as false with errno set, so
 * cleanup that could change errno is wrapped in saving and restoring it. Two things are shared by
 * the whole process: the fault hook, asked before the write, flush and rename steps, and the
 * record of deferred flushes, which `Flush` feeds and `FlushDeferred` empties.
 */
#include "EngineCore/LowLevel/Foundation/FileSaver.h"

#include "EngineCore/LowLevel/Foundation/FileDescriptor.h"
#include "EngineCore/LowLevel/Foundation/Mutex.h"
#include "EngineCore/LowLevel/Foundation/String.h"

#include <atomic>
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
// A replaced file ends up with this mode less the umask, not with the old file's mode, because the
// name passes to a newly created file.
constexpr mode_t kFileMode = 0644;
// Written under the target's name with a number and this suffix beside it, then renamed over it.
constexpr const char* kPendingSuffix = ".pending";
// Work names tried before giving up: each one is created only where nothing has that name yet.
constexpr uint32 kPendingAttempts = 64;
constexpr size_t kCopyBlock = 0x4000;

std::atomic<FileSaver::FaultHook> gFaultHook{nullptr};

int Fault(FileSaver::Step step)
{
    // Acquire pairs with the release in `SetFaultHook`, so whatever was set up before the hook was
    // installed is visible when it runs.
    const FileSaver::FaultHook hook = gFaultHook.load(std::memory_order_acquire);
    return hook ? hook(step) : 0;
}

bool WriteBytes(int descriptor, const uint8* data, uint64 size)
{
    // `write` may take fewer bytes than asked: of 10000 bytes with 4096 taken, the next round
    // starts at offset 4096 with 5904 left.
    while (size > 0)
    {
        const ssize_t written = ::write(descriptor, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            // A count of zero sets no errno, so one is supplied to keep the rule that false comes
            // with a reason.
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        data += written;
        size -= uint64(written);
    }
    return true;
}

bool WriteAll(int descriptor, const uint8* data, uint64 size)
{
    if (const int fault = Fault(FileSaver::Step::kWrite))
    {
        WriteBytes(descriptor, data, size / 2);
        // Set after the half write, whose own calls may change errno. For 5 bytes, 2 are written
        // before the failure.
        errno = fault;
        return false;
    }
    return WriteBytes(descriptor, data, size);
}

// The old file's bytes, for an append; a missing file has none. What is there but is not a regular
// file is refused (EINVAL) without waiting: a FIFO would hold the saver for a writer, a device never
// ends.
bool CopyOld(int folder, const char* name, FileSaver::Stream& stream)
{
    // With O_NOFOLLOW a link at `name` fails with ELOOP, not ENOENT, so appending to a link is
    // refused while a plain save replaces it.
    FileDescriptor old(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (old.Get() < 0)
        return errno == ENOENT;
    struct stat status;
    if (::fstat(old.Get(), &status) != 0)
        return false;
    if (!S_ISREG(status.st_mode))
        return errno = EINVAL, false;
    return stream.WriteFrom(old.Get());
}

// Saves whose flushes wait for one at the end: a folder of each file system they wrote to (kept open),
// and whether more file systems than it holds were written to.
struct DeferredFlushes
{
    static constexpr uint32 kMostFileSystems = 8;
    Mutex oMutex;
    std::atomic<bool> bOn{false};
    int aFolders[kMostFileSystems] = {};
    dev_t aDevices[kMostFileSystems] = {};
    uint32 iCount = 0;
    bool bOverflow = false;
};

DeferredFlushes& GetDeferred()
{
    static DeferredFlushes deferred;
    return deferred;
}

// Notes the file system of `folder` for the flush at the end.
void NoteDeferred(int folder)
{
    DeferredFlushes& deferred = GetDeferred();
    struct stat status;
    if (::fstat(folder, &status) != 0)
        return;
    MutexLock lock(deferred.oMutex);
    for (uint32 i = 0; i < deferred.iCount; ++i)
        if (deferred.aDevices[i] == status.st_dev)
            return;
    // The caller closes its own descriptor after the save, so a duplicate is kept for `syncfs`. A
    // full table or a failed duplication both end in the overflow flag, which makes
    // `FlushDeferred` sync everything.
    const int kept = deferred.iCount < DeferredFlushes::kMostFileSystems ? ::fcntl(folder, F_DUPFD_CLOEXEC, 0) : -1;
    if (kept < 0)
    {
        deferred.bOverflow = true;
        return;
    }
    deferred.aFolders[deferred.iCount] = kept;
    deferred.aDevices[deferred.iCount++] = status.st_dev;
}

bool Flush(int descriptor, FileSaver::Step step)
{
    if (const int fault = Fault(step))
    {
        errno = fault;
        return false;
    }
    if (GetDeferred().bOn.load(std::memory_order_acquire))
    {
        // Only the folder step is noted: the work file lies in that folder, so one entry covers
        // the flush of both.
        if (step == FileSaver::Step::kFolderFlush)
            NoteDeferred(descriptor);
        return true;
    }
    return ::fsync(descriptor) == 0;
}

// The folder part of `path` ("." when it has none) and where its name starts.
String FolderOf(const char* path, const char*& name)
{
    // "a/b" gives "a" and "b", "/b" gives "/" and "b", "b" gives "." and "b", and "a/" gives an
    // empty name, which `BeginAt` refuses. `name` points into `path` and lives only as long as it
    // does.
    const char* slash = std::strrchr(path, '/');
    name = slash ? slash + 1 : path;
    String folder(slash ? "" : ".");
    if (slash)
        folder.AddData(slash == path ? 1 : uint32(slash - path), path);
    return folder;
}
}

bool FileSaver::Stream::BeginAt(int folder, const char* name)
{
    Abandon();
    if (!name || !*name || std::strchr(name, '/'))
    {
        errno = EINVAL;
        return false;
    }
    // The stream holds its own duplicate, so the caller may close `folder` at once, as `Begin`
    // does on returning.
    iFolder = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (iFolder < 0)
        return false;
    sName = name;
    // The work name may be another file's name (names come from outside): it is never removed or
    // reused, only created where free.
    for (uint32 attempt = 0; attempt < kPendingAttempts && iFile < 0; ++attempt)
    {
        sPending.Format("%s.%u.%u%s", name, unsigned(::getpid()), unsigned(attempt), kPendingSuffix);
        iFile = ::openat(iFolder, sPending.GetBuffer(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
        // Only a taken name is worth another number; other errors end the search. For "a.dat" in
        // process 12 the first two tries are "a.dat.12.0.pending" and "a.dat.12.1.pending".
        if (iFile < 0 && errno != EEXIST)
            break;
    }
    if (iFile >= 0)
        return true;
    const int error = errno;
    ::close(iFolder);
    // Must be -1 here: `Abandon` removes `sPending` whenever the folder is open, and after EEXIST
    // that name belongs to some other file.
    iFolder = -1;
    errno = error;
    return false;
}

bool FileSaver::Stream::Begin(const char* path)
{
    if (!path || !*path)
    {
        errno = EINVAL;
        return false;
    }
    const char* name = nullptr;
    const String folderPath = FolderOf(path, name);
    FileDescriptor folder(::open(folderPath.GetBuffer(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return folder.Get() >= 0 && BeginAt(folder.Get(), name);
}

bool FileSaver::Stream::Write(const void* data, uint64 size)
{
    if (iFile < 0)
    {
        errno = EBADF;
        return false;
    }
    if (!WriteAll(iFile, static_cast<const uint8*>(data), size))
        return false;
    // Counts completed writes only; after a failed one the work file may hold more bytes than
    // this.
    iSize += size;
    return true;
}

bool FileSaver::Stream::WriteFrom(int descriptor)
{
    if (iFile < 0)
    {
        errno = EBADF;
        return false;
    }
    uint8 block[kCopyBlock];
    for (;;)
    {
        // Reading starts at the descriptor's current offset. 40000 bytes of a regular file
        // typically pass as blocks of 16384, 16384 and 7232, each a separate `Write` that asks the
        // fault hook again.
        const ssize_t count = ::read(descriptor, block, sizeof block);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return false;
        if (count == 0)
            return true;
        if (!Write(block, uint64(count)))
            return false;
    }
}

bool FileSaver::Stream::Commit()
{
    if (iFile < 0)
    {
        errno = EBADF;
        return false;
    }
    // The bytes must be on disk before the rename, or a power loss could leave the name pointing
    // at an incomplete file.
    bool saved = Flush(iFile, Step::kFlush);
    // The result counts because some file systems report write errors only on close. `iFile` is
    // cleared even on failure, so `Abandon` does not close the number a second time.
    const int closed = ::close(iFile);
    iFile = -1;
    saved = saved && closed == 0;
    // Renaming replaces whatever held the name (a link included) instead of writing through it.
    if (saved)
    {
        if (const int fault = Fault(Step::kRename))
        {
            errno = fault;
            saved = false;
        }
        else
            saved = ::renameat(iFolder, sPending.GetBuffer(), iFolder, sName.GetBuffer()) == 0;
    }
    if (!saved)
    {
        const int error = errno;
        Abandon();
        errno = error;
        return false;
    }
    // The new file already holds the name, so a failure from here on returns false without
    // bringing the old file back.
    saved = Flush(iFolder, Step::kFolderFlush);
    const int error = errno;
    ::close(iFolder);
    iFolder = -1;
    iSize = 0;
    errno = error;
    return saved;
}

void FileSaver::Stream::Abandon()
{
    if (iFile >= 0)
        ::close(iFile);
    // Tested apart from `iFile`, since a failed `Commit` arrives with the file closed but the work
    // name still to remove. With both at -1 a repeated call does nothing.
    if (iFolder >= 0)
    {
        ::unlinkat(iFolder, sPending.GetBuffer(), 0);
        ::close(iFolder);
    }
    iFile = iFolder = -1;
    iSize = 0;
}

bool FileSaver::SaveAt(int folder, const char* name, const void* data, uint64 size, bool append)
{
    Stream stream;
    if (!stream.BeginAt(folder, name))
        return false;
    if ((append && !CopyOld(folder, name, stream)) || !stream.Write(data, size))
    {
        // After this `Abandon` the stream's destructor makes no system calls, so the restored
        // errno reaches the caller.
        const int error = errno;
        stream.Abandon();
        errno = error;
        return false;
    }
    return stream.Commit();
}

bool FileSaver::Save(const char* path, const void* data, uint64 size, bool append)
{
    if (!path || !*path)
    {
        errno = EINVAL;
        return false;
    }
    const char* name = nullptr;
    const String folderPath = FolderOf(path, name);
    FileDescriptor folder(::open(folderPath.GetBuffer(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return folder.Get() >= 0 && SaveAt(folder.Get(), name, data, size, append);
}

bool FileSaver::CanSave(const char* path)
{
    if (!path || !*path)
        return errno = EINVAL, false;
    const char* name = nullptr;
    const String folderPath = FolderOf(path, name);
    struct stat target;
    // An empty name, as from "a/", counts as a folder too.
    if (!*name || (::stat(path, &target) == 0 && S_ISDIR(target.st_mode)))
        return errno = EISDIR, false;
    struct stat folder;
    if (::stat(folderPath.GetBuffer(), &folder) != 0)
        return false;
    if (!S_ISDIR(folder.st_mode))
        return errno = ENOTDIR, false;
    // Write permission on the folder is what is asked, not on the target, because the rename
    // replaces a read-only file as well. Nothing is created, so a later save can still fail, for
    // example on a full disk.
    return ::access(folderPath.GetBuffer(), W_OK) == 0;
}

void FileSaver::DeferFlushes() { GetDeferred().bOn.store(true, std::memory_order_release); }

bool FileSaver::FlushDeferred()
{
    DeferredFlushes& deferred = GetDeferred();
    MutexLock lock(deferred.oMutex);
    deferred.bOn.store(false, std::memory_order_release);
    bool flushed = true;
    int error = 0;
    for (uint32 i = 0; i < deferred.iCount; ++i)
    {
        // The first error is kept for the caller, and the remaining file systems are still flushed
        // and their folders closed.
        if (::syncfs(deferred.aFolders[i]) != 0 && flushed)
        {
            flushed = false;
            error = errno;
        }
        ::close(deferred.aFolders[i]);
    }
    // `sync` covers the file systems that found no place in the table, but returns no result, so
    // it cannot turn the answer to false.
    if (deferred.bOverflow)
        ::sync();
    deferred.iCount = 0;
    deferred.bOverflow = false;
    errno = error;
    return flushed;
}

void FileSaver::SetFaultHook(FaultHook hook) { gFaultHook.store(hook, std::memory_order_release); }
}
