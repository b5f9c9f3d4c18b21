#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/DateTime.h"
#include "EngineCore/LowLevel/Foundation/String.h"

#include <cstdio>

namespace Quorin::EngineCore
{
class Buffer;

// The host file system, reached directly. A path with an empty text counts as missing. The storage
// hooks give this platform's fixed answers: a local storage that is always there and no persistent
// storage manager.
class FileUtils
{
public:
    enum LocationKind : uint32
    {
        kLocationDefault = 0,
        kLocationCache = 1,
        kLocationSaves = 2
    };

    // Drops a leading "file://" and a trailing "/" ("file:///" itself becomes "/").
    static void NormalizeFileURL(String& path);
    static void NormalizeFileURLCopy(String& path);

    [[nodiscard]] static bool FileExists(const String& path);
    [[nodiscard]] static bool DirectoryExists(const String& path);
    // The low 32 bits of the size.
    [[nodiscard]] static bool GetFileSizeByPath(const String& path, uint32& size);
    [[nodiscard]] static bool GetFileSizeByPath(const String& path, uint64& size);
    [[nodiscard]] static bool GetFileModificationTime(const String& path, DateTime& time);
    // -1 when `a` is earlier. The weekday follows from the date and is not compared.
    [[nodiscard]] static int CompareDateTime(const DateTime& a, const DateTime& b);

    // Case-sensitive; "*" matches any run of characters, the empty run included. An empty name
    // matches nothing.
    [[nodiscard]] static bool WildcardMatch(const String& name, const String& pattern);
    // Whether a path from outside (a resource or cache file name) stays inside the folder it is put
    // under: not empty, relative, without a ".." part and without a NUL.
    [[nodiscard]] static bool IsConfinedPath(const String& path);
    // The one rule for paths that scripts give: a relative path, an absolute one or a "file://" URL,
    // either way a plain path below `folder` that never leads back out of it. On success `path` becomes
    // the absolute path; false (path unchanged) for anything else or when the folder is empty.
    [[nodiscard]] static bool ConfineToFolder(String& path, const String& folder);
    // Whether a name from outside can name one file of a folder by itself: confined, without a
    // separator, not hidden (no leading "."), and short enough for the file system with room for an
    // extension.
    [[nodiscard]] static bool IsPlainFileName(const String& name);
    // "folder/pattern": appends the names (without their folder) of the folder's regular files that
    // match, in descending name order. True when names were appended.
    static bool ListFiles(const String& pathPattern, Array<String>& names);
    // Appends the names of the folder's subfolders in descending name order. True when names were
    // appended.
    static bool ListDirectories(const String& folder, Array<String>& names);

    // Opens `relative` below the folder `root` (the root itself when empty) for reading, one folder at
    // a time and following no symbolic link, so that a confined path from outside never leads out of
    // the root. The descriptor, to be closed by the caller, or -1 when refused or missing.
    static int OpenFolderBelow(const String& root, const String& relative);
    // Opens the regular file `relative` below the folder `root` for reading, walking to it as
    // OpenFolderBelow does and following no link at its end either; never waits on a FIFO. The
    // descriptor, to be closed by the caller, or -1 with errno set: ENOENT when missing, ELOOP or
    // ENOTDIR for a link on the way, EINVAL for what is not a regular file.
    static int OpenFileBelow(const String& root, const String& relative);
    // Opens `path` for reading when it is a regular file (links followed): opened without waiting, so
    // that a FIFO under the name is refused rather than waited on, and checked through the open
    // descriptor, so that what is checked is what is read. -1 otherwise, errno set (EINVAL for what is
    // not a regular file: a pipe, a device, a folder).
    static int OpenRegularFile(const char* path);
    // The same as a stdio stream ("rb"); null, errno set, when refused.
    static std::FILE* OpenRegularStream(const char* path);
    // Why an open of `OpenRegularFile` failed with `error`, in words.
    [[nodiscard]] static const char* GetOpenFailureText(int error);
    // ConfineToFolder for a file a script names in its game's folder `folder`, which must also be a
    // regular file reached without links, or nothing yet (it may still arrive), named by a path the
    // file system takes whole. Null on success, with `path` made absolute; otherwise why it is refused
    // (an empty path included), `path` unchanged.
    [[nodiscard]] static const char* ConfineToGameFile(String& path, const String& folder);
    // As ListFiles and ListDirectories, in an open folder; links are never listed.
    static bool ListFilesIn(int folder, const String& pattern, Array<String>& names);
    static bool ListDirectoriesIn(int folder, Array<String>& names);
    // The space left to an unprivileged writer on the open folder's file system, in kilobytes (at most
    // 0xFFFFFFFF); false when it cannot be read.
    [[nodiscard]] static bool GetDirectoryFreeSpace(int folder, uint32& kilobytes);

    // Creates every missing folder along the path (up to 1023 characters). Failures other than an
    // existing folder are logged and the walk goes on.
    static bool CreateDirectory(const String& path);
    static bool CreateDirectoryAt(uint32 location, const String& path);
    // Always 0, whether or not the file was there.
    static uint32 RemoveFile(const String& path);
    static bool DeleteFile(uint32 location, const String& path);
    // Creates or truncates the file; locations above kLocationSaves are refused.
    static bool CreateEmptyFile(uint32 location, const String& path);
    static bool WriteFileFromBuffer(uint32 location, const String& path, const Buffer& buffer);
    static bool ReadFileToBuffer(uint32 location, const String& path, Buffer& buffer);

    // The size of an open file; its position is left where it was. 0 for a null file.
    [[nodiscard]] static uint32 GetFileSize(std::FILE* file);
    // Reads `count` elements of `size` bytes at the absolute `offset`; answers the elements read.
    static uint32 ReadAt(void* destination, uint32 size, uint32 count, std::FILE* file, uint32 offset);

    // Copies the regular file `source` (not reached through a link at its end) to `target`, whose
    // folder must exist, the way every save is written: a failure leaves any old target as it was.
    // False, with a warning, when either side fails.
    static bool CopyFile(const String& source, const String& target);
    // Not supported on this platform: false.
    static bool RemoveDirectory(const String& path);

    static bool CheckLocalStorageDevice();
    static bool CheckLocalStorageSpace();
    static bool CheckLocalStorageWriteAccess();
    static bool CheckLocalStorageExistence();
    static bool CheckLocalStorageValidity();
    static void CloseLocalStorageDevice();

    [[nodiscard]] static bool HasPersistentStorageManager();
    static bool OpenPersistentStorageManager();
    // The text is kept, not copied.
    static bool SetPersistentStorageTitle(const char* title);
    static bool SetPersistentStorageDescription(const char* description);

    // While the storage UI is active the kernel calls `UpdateStorageUI` in place of the games' updates.
    [[nodiscard]] static bool IsStorageUIActive();
    static void UpdateStorageUI();
    [[nodiscard]] static bool IsStorageOperationPending();
    static bool BeginStorageOperation();
    // 0 when none.
    [[nodiscard]] static uint32 GetStorageOperationResult();
    // Calls the wait hook, when one is installed; returns `value`.
    static uint32 StorageOperationWait(uint32 value);
    // The platform's side of an asynchronous storage operation: it reports one under way, then its
    // end with a result code (0 for none). Nothing on this platform does so; tests stand in for it.
    static void SetStorageOperationPending(bool pending);
    static void SetStorageOperationResult(uint32 result);
    using StorageWaitHook = void (*)();
    static void SetStorageOperationWaitHook(StorageWaitHook hook);

private:
    // ConfineToFolder's two halves: the folder without a final "/", and the relative path below it.
    static bool SplitConfined(const String& path, const String& folder, String& base, String& rest);
    // The walk of OpenFolderBelow; with `file`, the last part is opened as OpenFileBelow opens it.
    static int OpenBelow(const String& root, const String& relative, bool file);
};
}
