#include "ClientCore/Cache/CacheSpaceLedger.h"

#include "EngineCore/LowLevel/Foundation/Log.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quorin::ClientCore
{
using namespace EngineCore;

namespace
{
// Beside the folder, not in it: the cache's own listings, recounts and purges never meet it.
constexpr const char* kSuffix = ".space";
constexpr uint32 kValueSize = 8;
}

bool CacheSpaceLedger::Open(const String& folder)
{
    if (iFile >= 0 && folder == sFolder)
        return true;
    Close();
    String path(folder);
    path.TrimRight("/");
    if (path.IsEmpty())
        return false;
    path += kSuffix;
    const int file = open(path.GetBuffer(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    struct stat status;
    if (file < 0 || fstat(file, &status) != 0 || !S_ISREG(status.st_mode))
    {
        Log::WarningF(LogCategory::kEnvironment, "Cache : cannot open '%s' (%s) : this player counts only its own files against the cache size",
                      path.GetBuffer(), file < 0 ? std::strerror(errno) : "not a regular file");
        if (file >= 0)
            close(file);
        return false;
    }
    iFile = file;
    sFolder = folder;
    return true;
}

void CacheSpaceLedger::Close()
{
    if (iFile >= 0)
        close(iFile);
    iFile = -1;
    sFolder.Empty();
}

bool CacheSpaceLedger::Lock()
{
    if (iFile < 0)
        return false;
    int result;
    while ((result = flock(iFile, LOCK_EX)) != 0 && errno == EINTR)
        ;
    return result == 0;
}

void CacheSpaceLedger::Unlock() { flock(iFile, LOCK_UN); }

uint64 CacheSpaceLedger::Read() const
{
    uint8 bytes[kValueSize] = {};
    // A new or cut ledger holds nothing yet.
    if (pread(iFile, bytes, kValueSize, 0) != ssize_t(kValueSize))
        return 0;
    uint64 value = 0;
    for (uint32 i = kValueSize; i-- > 0;)
        value = value << 8 | bytes[i];
    return value;
}

void CacheSpaceLedger::Write(uint64 value)
{
    uint8 bytes[kValueSize];
    for (uint32 i = 0; i < kValueSize; ++i, value >>= 8)
        bytes[i] = uint8(value);
    if (pwrite(iFile, bytes, kValueSize, 0) != ssize_t(kValueSize))
        Log::WarningF(LogCategory::kEnvironment, "Cache : cannot write the count of '%s' (%s)", sFolder.GetBuffer(), std::strerror(errno));
}
}
