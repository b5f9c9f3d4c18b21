#include "ClientCore/Cache/CacheSpaceLedger.h"

#include "EngineCore/LowLevel/Foundation/Log.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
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
    if (pCount && folder == sFolder)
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
    void* mapped = problem ? MAP_FAILED : mmap(nullptr, kCountSize, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    if (!problem && mapped == MAP_FAILED)
        problem = std::strerror(errno);
    if (file >= 0)
        close(file);
    if (problem)
    {
        Log::WarningF(LogCategory::kEnvironment, "Cache : cannot open '%s' (%s) : this player counts only its own files against the cache size",
                      path.GetBuffer(), problem);
        return false;
    }
    pCount = static_cast<uint64*>(mapped);
    sFolder = folder;
    return true;
}

void CacheSpaceLedger::Close()
{
    if (pCount)
        munmap(pCount, kCountSize);
    pCount = nullptr;
    sFolder.Empty();
}
}
