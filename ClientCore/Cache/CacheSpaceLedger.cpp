#include "ClientCore/Cache/CacheSpaceLedger.h"

#include "EngineCore/LowLevel/Foundation/Log.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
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
// Turns at the file last microseconds: the first retries come soon, later ones spare the processor.
constexpr useconds_t kFirstPause = 50;
constexpr useconds_t kLongestPause = 5000;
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
    char links[96];
    if (file < 0 || fstat(file, &status) != 0)
        problem = std::strerror(errno);
    else if (!S_ISREG(status.st_mode))
        problem = "not a regular file";
    // A hard link would have the players write their count into a file elsewhere.
    else if (status.st_nlink != 1)
    {
        std::snprintf(links, sizeof links, "%llu links, where a count file may have only 1", static_cast<unsigned long long>(status.st_nlink));
        problem = links;
    }
    // A new ledger holds nothing yet; players making it at once each grow it to the same zero.
    else if (status.st_size < kCountSize && ftruncate(file, kCountSize) != 0)
        problem = std::strerror(errno);
    if (problem)
    {
        if (file >= 0)
            close(file);
        Log::WarningF(LogCategory::kEnvironment, "Cache : cannot open '%s' (%s) : the cache size is kept by this player alone, from the folder as counted now",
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
    tNoWaitUntil = {};
    sPath.Empty();
    sFolder.Empty();
}

bool CacheSpaceLedger::IsInPlace() const
{
    struct stat opened, named;
    return iFile >= 0 && fstat(iFile, &opened) == 0 && lstat(sPath.GetBuffer(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

CacheSpaceLedger::Result CacheSpaceLedger::Read(uint64& value)
{
    const Result locked = Lock(false);
    if (locked != Result::kDone)
        return locked;
    uint64 count = 0;
    const bool read = ReadCount(count);
    Unlock();
    if (!read)
        return Result::kNoLedger;
    value = count;
    return Result::kDone;
}

CacheSpaceLedger::Result CacheSpaceLedger::Lock(bool exclusive)
{
    if (iFile < 0)
        return Result::kNoLedger;
    // Each player's own descriptor: players in one process exclude each other as separate ones do.
    // Never a blocking lock: the wait is bounded, and a stop request waits no longer than it.
    const int operation = (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start < tNoWaitUntil ? start : start + std::chrono::milliseconds(kLockWaitMilliseconds);
    for (useconds_t pause = kFirstPause;; pause = std::min(pause * 2, kLongestPause))
    {
        if (flock(iFile, operation) == 0)
            return Result::kDone;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return GiveUp();
        const Clock::time_point now = Clock::now();
        if (now >= end)
        {
            if (end > start)
                tNoWaitUntil = now + std::chrono::milliseconds(kNoWaitMilliseconds);
            return Result::kHeld;
        }
        usleep(useconds_t(std::min<int64_t>(pause, std::chrono::duration_cast<std::chrono::microseconds>(end - now).count())));
    }
}

void CacheSpaceLedger::Unlock() const { flock(iFile, LOCK_UN); }

bool CacheSpaceLedger::ReadCount(uint64& value) const
{
    uint64 count = 0;
    const bool read = pread(iFile, &count, sizeof count, 0) == kCountSize;
    value = read ? count : 0;
    return read && count <= kMaxCount;
}

bool CacheSpaceLedger::WriteCount(uint64 value) { return pwrite(iFile, &value, sizeof value, 0) == kCountSize; }

CacheSpaceLedger::Result CacheSpaceLedger::GiveUp()
{
    // Tried again at every store, a file that fails would cost each store a recount of the folder.
    Log::WarningF(LogCategory::kEnvironment, "Cache : cannot lock or write '%s' (%s) : the cache size is kept by this player alone from now on",
                  sPath.GetBuffer(), std::strerror(errno));
    Close();
    return Result::kNoLedger;
}

void CacheSpaceLedger::ReportLost(uint64 found, uint64 value) const
{
    if (found > kMaxCount)
        rWarnings.Warn(CacheWarnings::Cause::kCountLost,
                       "Cache : '%s' holds a count of %llu bytes, past the bound of %llu bytes : counted again from the folder (%llu bytes)", sPath.GetBuffer(),
                       static_cast<unsigned long long>(found), static_cast<unsigned long long>(kMaxCount), static_cast<unsigned long long>(value));
    else
        rWarnings.Warn(CacheWarnings::Cause::kCountLost, "Cache : '%s' holds no count : counted again from the folder (%llu bytes)", sPath.GetBuffer(),
                       static_cast<unsigned long long>(value));
}
}
