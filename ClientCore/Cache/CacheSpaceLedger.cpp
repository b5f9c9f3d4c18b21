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
constexpr off_t kCountSize = sizeof(uint64);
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
    const char* problem = nullptr;
    if (file < 0 || fstat(file, &status) != 0)
        problem = std::strerror(errno);
    else if (!S_ISREG(status.st_mode))
        problem = "not a regular file";
    // A new ledger holds nothing yet; players making it at once each grow it to the same zero.
    else if (status.st_size < kCountSize && ftruncate(file, kCountSize) != 0)
        problem = std::strerror(errno);
    if (problem)
    {
        if (file >= 0)
            close(file);
        Log::WarningF(LogCategory::kEnvironment, "Cache : cannot open '%s' (%s) : the cache size is kept by counting the folder at each store",
                      path.GetBuffer(), problem);
        return false;
    }
    iFile = file;
    sPath = path;
    sFolder = folder;
    return true;
}

void CacheSpaceLedger::Close()
{
    if (iFile >= 0)
        close(iFile);
    iFile = -1;
    sPath.Empty();
    sFolder.Empty();
}

bool CacheSpaceLedger::Read(uint64& value) const
{
    if (!Lock(false))
        return false;
    const bool read = ReadCount(value);
    Unlock();
    return read;
}

bool CacheSpaceLedger::Lock(bool exclusive) const
{
    if (iFile < 0)
        return false;
    // Each player's own descriptor: players in one process exclude each other as separate ones do.
    int result;
    while ((result = flock(iFile, exclusive ? LOCK_EX : LOCK_SH)) != 0 && errno == EINTR)
    {
    }
    return result == 0;
}

void CacheSpaceLedger::Unlock() const { flock(iFile, LOCK_UN); }

bool CacheSpaceLedger::ReadCount(uint64& value) const
{
    uint64 count = 0;
    if (pread(iFile, &count, sizeof count, 0) != kCountSize)
        return false;
    value = count;
    return true;
}

bool CacheSpaceLedger::WriteCount(uint64 value) { return pwrite(iFile, &value, sizeof value, 0) == kCountSize; }

void CacheSpaceLedger::ReportLost(uint64 value) const
{
    Log::WarningF(LogCategory::kEnvironment, "Cache : '%s' holds no count : counted again from the folder (%llu bytes)", sPath.GetBuffer(),
                  static_cast<unsigned long long>(value));
}
}
