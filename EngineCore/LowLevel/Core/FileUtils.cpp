/*
 * Wraps the POSIX file system calls for the engine: opening, listing, measuring, copying and
 * removing files, and deciding whether a path stays inside a folder. Confinement has two layers:
 * IsConfinedPath and SplitConfined judge the text alone, while OpenBelow walks the real folders
 * without following links below the root. The listing functions share one helper that appends
 * names in descending order. Failed opens are explained through errno, which has to be read before
 * another call changes it. The storage functions at the end keep a few globals or give fixed
 * answers.
 */
#include "EngineCore/LowLevel/Core/FileUtils.h"

#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/FileDescriptor.h"
#include "EngineCore/LowLevel/Foundation/FileSaver.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/TextSearch.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kMaxDirectoryPath = 1024;
// sizeof counts the closing zero, so the code that strips the scheme subtracts 1 and removes 7
// characters.
constexpr const char kFileScheme[] = "file://";

// Nothing on this platform sets the two flags or the device state; they are the hooks' memory.
const char* gPersistentStorageTitle = nullptr;
const char* gPersistentStorageDescription = nullptr;
bool gStorageUIActive = false;
bool gStorageOperationPending = false;
uint32 gStorageOperationResult = 0;
FileUtils::StorageWaitHook gStorageWaitHook = nullptr;
// Below NAME_MAX of the usual file systems, with room for an extension (".kxs") and for the work file
// that a save writes beside the file.
constexpr uint32 kMaxPlainFileNameLength = 200;
uint32 gLocalStorageDeviceState = 0;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

void LogCreateDirectoryFailure(const char* path, int error) { Log::WarningF(LogCategory::kDebug, "Could not create directory: '%s' (errno: %d)", path, error); }

// Entries sorted by name; the walk runs from the last one, so names arrive in descending order.
// `folder` is read relative to the open folder `base` (AT_FDCWD for a plain path). `keep` decides
// per entry; false when the folder could not be read or held nothing.
template <typename Keep>
bool ScanFolderDescending(int base, const char* folder, Array<String>& names, Keep keep)
{
    dirent** entries = nullptr;
    const int count = scandirat(base, folder, &entries, nullptr, alphasort);
    if (count <= 0)
    {
        std::free(entries);
        return false;
    }
    const uint32 before = names.GetCount();
    for (int i = count - 1; i >= 0; --i)
    {
        const dirent* entry = entries[i];
        // A name that cannot be stored for lack of memory is skipped.
        if (std::strcmp(entry->d_name, ".") != 0 && keep(*entry))
            names.Add(String(entry->d_name));
        std::free(entries[i]);
    }
    std::free(entries);
    return names.GetCount() > before;
}

// The regular file `name` of the open folder, never through a link. What is no regular file is not
// opened at all (a device could act on it); one swapped in after that look is opened without blocking,
// so that a FIFO is refused rather than waited on. -1 (errno set, EINVAL for what is not a regular file)
// otherwise.
int OpenRegularFileAt(int folder, const char* name)
{
    const auto refuse = [](int error) {
        errno = error;
        return -1;
    };
    if (!*name || std::strcmp(name, ".") == 0)
        return refuse(EISDIR);
    struct stat status;
    if (fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    if (!S_ISREG(status.st_mode))
        return refuse(S_ISLNK(status.st_mode) ? ELOOP : EINVAL);
    // O_NOFOLLOW repeats the link test at the moment of opening, and fstat then judges the file
    // that was really opened, since the name may stand for something else by then.
    FileDescriptor file(openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.Get() < 0 || fstat(file.Get(), &status) != 0)
        return -1;
    return S_ISREG(status.st_mode) ? file.Release() : refuse(EINVAL);
}
}

// Links are followed here, unlike in OpenRegularFileAt. O_NONBLOCK keeps the open from waiting on
// a FIFO, which the fstat test then turns away with EINVAL. The caller closes the descriptor.
int FileUtils::OpenRegularFile(const char* path)
{
    if (!path || !*path)
        return errno = ENOENT, -1;
    FileDescriptor file(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat status;
    if (file.Get() < 0 || ::fstat(file.Get(), &status) != 0)
        return -1;
    if (!S_ISREG(status.st_mode))
        return errno = EINVAL, -1;
    // Reads of a regular file never wait anyway; the flag goes so that stdio sees a plain file.
    ::fcntl(file.Get(), F_SETFL, ::fcntl(file.Get(), F_GETFL) & ~O_NONBLOCK);
    return file.Release();
}

std::FILE* FileUtils::OpenRegularStream(const char* path)
{
    FileDescriptor file(OpenRegularFile(path));
    std::FILE* stream = file.Get() >= 0 ? ::fdopen(file.Get(), "rb") : nullptr;
    // After fdopen succeeds the stream closes the descriptor; without Release it would be closed a
    // second time.
    if (stream)
        file.Release();
    return stream;
}

// EINVAL is what the open functions set for anything but a regular file, so the system's own
// wording would mislead.
const char* FileUtils::GetOpenFailureText(int error)
{
    return error == EINVAL ? "it is not a regular file (a pipe, a device or a folder)" : std::strerror(error);
}

void FileUtils::NormalizeFileURL(String& path)
{
    if (path.IsEmpty())
        return;
    if (path.BeginsWith(kFileScheme))
        path.RemoveData(0, sizeof kFileScheme - 1);
    const uint32 chars = path.GetCharCount();
    if (chars >= 2 && path[chars - 1] == '/')
        path.RemoveData(chars - 1, 1);
}

void FileUtils::NormalizeFileURLCopy(String& path) { NormalizeFileURL(path); }

bool FileUtils::FileExists(const String& path) { return !path.IsEmpty() && access(path.GetBuffer(), F_OK) == 0; }

// Opening is the test, so a folder the process may not read counts as absent.
bool FileUtils::DirectoryExists(const String& path)
{
    if (path.IsEmpty())
        return false;
    DIR* folder = opendir(path.GetBuffer());
    if (!folder)
        return false;
    closedir(folder);
    return true;
}

bool FileUtils::GetFileSizeByPath(const String& path, uint32& size)
{
    uint64 whole = 0;
    if (!GetFileSizeByPath(path, whole))
        return false;
    size = uint32(whole);
    return true;
}

bool FileUtils::GetFileSizeByPath(const String& path, uint64& size)
{
    struct stat status;
    if (path.IsEmpty() || stat(path.GetBuffer(), &status) != 0)
        return false;
    size = uint64(status.st_size);
    return true;
}

bool FileUtils::GetFileModificationTime(const String& path, DateTime& time)
{
    struct stat status;
    if (path.IsEmpty() || stat(path.GetBuffer(), &status) != 0)
        return false;
    std::tm local{};
    if (!localtime_r(&status.st_mtime, &local))
        return false;
    time.iYear = uint16(local.tm_year + 1900);
    // tm_mon counts from 0, so March is stored as 2, while the day of the month counts from 1.
    time.iMonth = uint16(local.tm_mon);
    time.iWeekday = uint16(local.tm_wday);
    time.iDay = uint16(local.tm_mday);
    time.iHour = uint16(local.tm_hour);
    time.iMinute = uint16(local.tm_min);
    time.iSecond = uint16(local.tm_sec);
    time.iMillisecond = 0;
    return true;
}

int FileUtils::CompareDateTime(const DateTime& a, const DateTime& b)
{
    // From the largest unit to the smallest, the first difference decides. The weekday is left
    // out, as it follows from the date.
    const uint16 DateTime::*const kOrder[] = {&DateTime::iYear,   &DateTime::iMonth,  &DateTime::iDay,        &DateTime::iHour,
                                              &DateTime::iMinute, &DateTime::iSecond, &DateTime::iMillisecond};
    for (const auto field : kOrder)
        if (a.*field != b.*field)
            return a.*field < b.*field ? -1 : 1;
    return 0;
}

bool FileUtils::WildcardMatch(const String& name, const String& pattern)
{
    return TextSearch::WildcardMatch(name.GetBuffer(), name.GetLength(), pattern.GetBuffer(), 0, true);
}

bool FileUtils::IsConfinedPath(const String& path)
{
    const uint32 length = path.GetCharCount();
    const char* text = path.GetBuffer();
    // A zero byte inside the text would hide the rest from the C functions, which stop there, so
    // both lengths must agree.
    if (length == 0 || std::strlen(text) != length || text[0] == '/' || text[0] == '\\')
        return false;
    // Both separators count: a name may come from a file written on another system.
    uint32 partStart = 0;
    // The end of the text counts as a separator, so the last part is checked too: in "a/.." the
    // part starting at 2 ends at 4 and is refused. "a..b" passes, as only a whole part of two dots
    // is turned away.
    for (uint32 i = 0; i <= length; ++i)
    {
        if (i < length && text[i] != '/' && text[i] != '\\')
            continue;
        if (i - partStart == 2 && text[partStart] == '.' && text[partStart + 1] == '.')
            return false;
        partStart = i + 1;
    }
    return true;
}

// Works on the text alone. The folder "/game/" and the path "/game/data/a" give base "/game" and
// rest "data/a"; for "/gamex/a" the character after the base is no slash, so rest is emptied and
// the result is false.
bool FileUtils::SplitConfined(const String& path, const String& folder, String& base, String& rest)
{
    static constexpr uint32 kSchemeLength = sizeof kFileScheme - 1;
    base = folder;
    while (base.GetCharCount() > 1 && base.EndsWith(String("/")))
        base.RemoveData(base.GetCharCount() - 1, 1);
    rest = path;
    if (rest.BeginsWith(String(kFileScheme)))
        rest.RemoveData(0, kSchemeLength);
    // An absolute path counts only inside the folder; what is left is then read as a relative one.
    const uint32 baseLength = base.GetCharCount();
    if (rest.BeginsWith(base) && (rest.GetCharCount() == baseLength || rest[baseLength] == '/'))
        rest.RemoveData(0, rest.GetCharCount() > baseLength ? baseLength + 1 : baseLength);
    else if (rest.BeginsWith(String("/")))
        rest.Empty();
    return !base.IsEmpty() && IsConfinedPath(rest);
}

// path is rewritten only on success, to the folder, a slash and the relative rest, so a relative
// input comes back placed below the folder.
bool FileUtils::ConfineToFolder(String& path, const String& folder)
{
    String base, rest;
    if (!SplitConfined(path, folder, base, rest))
        return false;
    path = base;
    path += "/";
    path += rest;
    return true;
}

// A leading dot is refused, which rules out "." itself as well as hidden files.
bool FileUtils::IsPlainFileName(const String& name)
{
    const uint32 length = name.GetCharCount();
    if (!IsConfinedPath(name) || length > kMaxPlainFileNameLength || name.GetBuffer()[0] == '.')
        return false;
    for (uint32 i = 0; i < length; ++i)
        if (IsSeparator(name.GetBuffer()[i]))
            return false;
    return true;
}

bool FileUtils::ListFiles(const String& pathPattern, Array<String>& names)
{
    String folder, filePart;
    if (pathPattern.IsEmpty() || !pathPattern.SplitPath(folder, filePart, true))
        return false;
    return ScanFolderDescending(AT_FDCWD, folder.IsEmpty() ? "/" : folder.GetBuffer(), names, [&filePart](const dirent& entry) {
        return entry.d_type == DT_REG && WildcardMatch(String(entry.d_name), filePart);
    });
}

// DirectoryExists follows links, so a link to a folder is listed here; ListDirectoriesIn leaves it
// out.
bool FileUtils::ListDirectories(const String& folder, Array<String>& names)
{
    if (!DirectoryExists(folder))
        return false;
    return ScanFolderDescending(AT_FDCWD, folder.GetBuffer(), names, [&folder](const dirent& entry) {
        if (std::strcmp(entry.d_name, "..") == 0)
            return false;
        String path(folder);
        path += "/";
        path += entry.d_name;
        return DirectoryExists(path);
    });
}

int FileUtils::OpenFolderBelow(const String& root, const String& relative) { return OpenBelow(root, relative, false); }

int FileUtils::OpenFileBelow(const String& root, const String& relative) { return OpenBelow(root, relative, true); }

// Returns null when the path is accepted, otherwise the reason as text. path changes only when it
// is accepted.
const char* FileUtils::ConfineToGameFile(String& path, const String& folder)
{
    if (path.IsEmpty())
        return "no file is named";
    String base, rest;
    if (!SplitConfined(path, folder, base, rest))
        return "scripts reach only the game's own folder";
    // The whole path is what the file system is later given: one it cannot take is refused here.
    if (uint64(base.GetCharCount()) + 1 + rest.GetCharCount() >= PATH_MAX)
        return "longer than a path may be";
    // Opened just to learn what is there, and closed on return. ENOENT is let through below, so a
    // file yet to be created is accepted.
    const FileDescriptor file(OpenBelow(base, rest, true));
    if (file.Get() < 0 && errno == ENAMETOOLONG)
        return "a part of it is longer than a name may be";
    if (file.Get() < 0 && errno != ENOENT)
        return "not a regular file of the game's own folder, or reached through a link";
    path = base;
    path += "/";
    path += rest;
    return nullptr;
}

// Opens the root, then each part of the relative path in the folder before it. For "a/b.txt" the
// last part starts at 2: "a" is opened as a folder and "b.txt" as a file. When a folder is asked
// for, an empty path yields the root itself.
int FileUtils::OpenBelow(const String& root, const String& relative, bool file)
{
    // The default for refusals that no system call explains, since callers read errno after -1.
    errno = EACCES;
    if (root.IsEmpty() || (!relative.IsEmpty() && !IsConfinedPath(relative)))
        return -1;
    FileDescriptor folder(open(root.GetBuffer(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const char* text = relative.GetBuffer();
    const uint32 length = relative.GetCharCount();
    // Where the last part starts: a file is opened there, the parts before it are folders. Only "/"
    // separates, as for the file system that later opens the same name: a backslash is part of a name.
    uint32 last = length;
    while (file && last > 0 && text[last - 1] != '/')
        --last;
    uint32 partStart = 0;
    // i also runs onto the closing zero so that the final part is handled. A failed openat ends
    // the loop and leaves its errno for the caller.
    for (uint32 i = 0; i <= length && folder.Get() >= 0; ++i)
    {
        if (i < length && text[i] != '/')
            continue;
        const uint32 partLength = i - partStart;
        char part[NAME_MAX + 1];
        if (partLength > NAME_MAX)
        {
            errno = ENAMETOOLONG;
            return -1;
        }
        std::memcpy(part, text + partStart, partLength);
        part[partLength] = 0;
        const bool isLast = file && partStart == last;
        partStart = i + 1;
        if (isLast)
            return OpenRegularFileAt(folder.Get(), part);
        // Doubled slashes and "." name the folder already open.
        if (partLength == 0 || std::strcmp(part, ".") == 0)
            continue;
        // One folder at a time and never through a link: nothing below the root leads out of it.
        folder.Reset(openat(folder.Get(), part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return file ? -1 : folder.Release();
}

bool FileUtils::ListFilesIn(int folder, const String& pattern, Array<String>& names)
{
    // Scanning "." relative to the descriptor keeps to the folder that was opened, even if its
    // path is renamed meanwhile. Links are judged as links, so they are not listed.
    return folder >= 0 && ScanFolderDescending(folder, ".", names, [folder, &pattern](const dirent& entry) {
               struct stat status;
               return fstatat(folder, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode) && WildcardMatch(String(entry.d_name), pattern);
           });
}

bool FileUtils::ListDirectoriesIn(int folder, Array<String>& names)
{
    return folder >= 0 && ScanFolderDescending(folder, ".", names, [folder](const dirent& entry) {
               struct stat status;
               return std::strcmp(entry.d_name, "..") != 0 && fstatat(folder, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode);
           });
}

bool FileUtils::GetDirectoryFreeSpace(int folder, uint32& kilobytes)
{
    struct statvfs status;
    if (folder < 0 || fstatvfs(folder, &status) != 0)
        return false;
    // f_bavail counts units of f_frsize bytes: 1000 units of 4096 give 4000 kilobytes. The product
    // is made in 64 bits, and a result too large for the output is capped.
    const uint64 free = uint64(status.f_bavail) * status.f_frsize / 1024u;
    kilobytes = free > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32(free);
    return true;
}

// Makes each folder along the path in turn. A failed mkdir is logged and the walk goes on, so true
// means the path was walked, not that the folder now exists.
bool FileUtils::CreateDirectory(const String& path)
{
    if (path.IsEmpty())
        return false;
    if (DirectoryExists(path))
        return true;
    const uint32 length = path.GetCharCount();
    if (length >= kMaxDirectoryPath)
    {
        LogCreateDirectoryFailure(path.GetBuffer(), ENAMETOOLONG);
        return false;
    }
    char walk[kMaxDirectoryPath];
    std::memcpy(walk, path.GetBuffer(), length + 1);

    // Starts behind a leading separator or drive prefix, so that neither is passed to mkdir as a
    // folder of its own.
    uint32 start = 0;
    if (length >= 3 && IsLetter(walk[0]) && walk[1] == ':' && IsSeparator(walk[2]))
        start = 3;
    else if (IsSeparator(walk[0]))
        start = 1;
    // "/a/b" is cut at 2 and at 4, so mkdir gets "/a" and then "/a/b"; the separator is put back
    // after each call. EEXIST is normal for folders already there.
    for (uint32 i = start; i <= length; ++i)
    {
        if (i < length && !IsSeparator(walk[i]))
            continue;
        const char separator = walk[i];
        walk[i] = 0;
        if (mkdir(walk, 0755) != 0 && errno != EEXIST)
            LogCreateDirectoryFailure(walk, errno);
        walk[i] = separator;
    }
    return true;
}

bool FileUtils::CreateDirectoryAt(uint32, const String& path) { return CreateDirectory(path); }

// Zero comes back whether or not something was removed; DeleteFile reports the outcome.
uint32 FileUtils::RemoveFile(const String& path)
{
    if (!path.IsEmpty())
        std::remove(path.GetBuffer());
    return 0;
}

bool FileUtils::DeleteFile(uint32, const String& path) { return !path.IsEmpty() && std::remove(path.GetBuffer()) == 0; }

// location is checked but does not alter the path. An existing file is cut to zero length by "wb".
bool FileUtils::CreateEmptyFile(uint32 location, const String& path)
{
    if (location > kLocationSaves || path.IsEmpty())
        return false;
    std::FILE* file = std::fopen(path.GetBuffer(), "wb");
    if (!file)
        return false;
    std::fclose(file);
    return true;
}

bool FileUtils::WriteFileFromBuffer(uint32, const String& path, const Buffer& buffer)
{
    return !path.IsEmpty() && buffer.SaveToFile(path.GetBuffer());
}

bool FileUtils::ReadFileToBuffer(uint32, const String& path, Buffer& buffer)
{
    return !path.IsEmpty() && buffer.LoadFromFile(path.GetBuffer(), 0, 0);
}

// Measures by seeking to the end and then returns to the old position, so a caller in mid-read is
// not disturbed. Zero stands for a null or unseekable stream as well as for an empty file.
uint32 FileUtils::GetFileSize(std::FILE* file)
{
    if (!file)
        return 0;
    const off_t position = ftello(file);
    if (position < 0 || fseeko(file, 0, SEEK_END) != 0)
        return 0;
    const off_t end = ftello(file);
    fseeko(file, position, SEEK_SET);
    return end < 0 ? 0 : uint32(end);
}

// The result counts whole elements, not bytes: with size 4, count 10 and 18 bytes left it is 4.
uint32 FileUtils::ReadAt(void* destination, uint32 size, uint32 count, std::FILE* file, uint32 offset)
{
    if (!destination || !file || fseeko(file, off_t(offset), SEEK_SET) != 0)
        return 0;
    return uint32(std::fread(destination, size, count, file));
}

bool FileUtils::CopyFile(const String& source, const String& target)
{
    const auto fail = [&](const char* side, int error) {
        Log::WarningF(LogCategory::kLoadSave, "Could not copy '%s' to '%s' : cannot %s (%s)", source.GetBuffer(), target.GetBuffer(), side, std::strerror(error));
        return false;
    };
    // Only a regular file is read, and never through a link: a FIFO or a device under a resource's
    // name would hang the copy or act on it.
    const FileDescriptor from(source.IsEmpty() ? -1 : OpenRegularFileAt(AT_FDCWD, source.GetBuffer()));
    if (from.Get() < 0)
        return fail("read the source", source.IsEmpty() ? ENOENT : errno);
    // Written as every save is, so that a copy that fails half-way leaves the old target whole.
    FileSaver::Stream copy;
    // The steps stop at the first failure, so Commit runs only after the whole source was written.
    if (target.IsEmpty() || !copy.Begin(target.GetBuffer()) || !copy.WriteFrom(from.Get()) || !copy.Commit())
        return fail("write the target", target.IsEmpty() ? ENOENT : errno);
    return true;
}

bool FileUtils::RemoveDirectory(const String&) { return false; }

// This check and the four after it have a fixed answer and look at nothing.
bool FileUtils::CheckLocalStorageDevice() { return true; }

bool FileUtils::CheckLocalStorageSpace() { return true; }

bool FileUtils::CheckLocalStorageWriteAccess() { return true; }

bool FileUtils::CheckLocalStorageExistence() { return true; }

bool FileUtils::CheckLocalStorageValidity() { return true; }

void FileUtils::CloseLocalStorageDevice() { gLocalStorageDeviceState = 0; }

bool FileUtils::HasPersistentStorageManager() { return false; }

bool FileUtils::OpenPersistentStorageManager() { return false; }

// The pointer is kept, not the text, so the string has to stay alive for as long as it may be
// read.
bool FileUtils::SetPersistentStorageTitle(const char* title)
{
    gPersistentStorageTitle = title;
    return true;
}

bool FileUtils::SetPersistentStorageDescription(const char* description)
{
    gPersistentStorageDescription = description;
    return true;
}

bool FileUtils::IsStorageUIActive() { return gStorageUIActive; }

void FileUtils::UpdateStorageUI() {}

bool FileUtils::IsStorageOperationPending() { return gStorageOperationPending; }

// Refused while an operation is pending. The old result is cleared, but the pending mark is left
// to SetStorageOperationPending.
bool FileUtils::BeginStorageOperation()
{
    if (gStorageOperationPending)
        return false;
    gStorageOperationResult = 0;
    return true;
}

uint32 FileUtils::GetStorageOperationResult() { return gStorageOperationResult; }

// Gives the hook, if one is set, a chance to run and hands value back unchanged.
uint32 FileUtils::StorageOperationWait(uint32 value)
{
    if (gStorageWaitHook)
        gStorageWaitHook();
    return value;
}

void FileUtils::SetStorageOperationPending(bool pending) { gStorageOperationPending = pending; }

void FileUtils::SetStorageOperationResult(uint32 result) { gStorageOperationResult = result; }

void FileUtils::SetStorageOperationWaitHook(StorageWaitHook hook) { gStorageWaitHook = hook; }
}
