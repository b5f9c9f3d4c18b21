#include "ClientCore/Cache/CacheSpace.h"

#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <cstdio>

namespace Quorin::ClientCore
{
using namespace EngineCore;

uint64 CacheSpace::GetUsed() const
{
    MutexLock lock(oLock);
    uint64 used = iUsed.load(std::memory_order_acquire);
    oLedger.Read(used);
    return used;
}

bool CacheSpace::Replace(uint64 old, uint64 bytes, uint64& wouldUse)
{
    MutexLock lock(oLock);
    bool fits = false;
    const auto change = [&](uint64& used) {
        wouldUse = (used > old ? used - old : 0) + bytes;
        fits = bytes <= old || wouldUse <= GetSize();
        if (fits)
            used = wouldUse;
        return fits;
    };
    uint64 used = iUsed.load(std::memory_order_acquire);
    if (!oLedger.Update(used, change))
        change(used);
    iUsed.store(used, std::memory_order_release);
    return fits;
}

bool CacheSpace::Claim(uint64 old, uint64 bytes, const char* refused, const char* name)
{
    uint64 wouldUse = 0;
    if (Replace(old, bytes, wouldUse))
        return true;
    char what[512];
    std::snprintf(what, sizeof what, refused, name);
    Log::WarningF(LogCategory::kEnvironment, "Cache : %s : the cache would hold %llu bytes, past its size of %llu bytes", what,
                  static_cast<unsigned long long>(wouldUse), static_cast<unsigned long long>(GetSize()));
    return false;
}

void CacheSpace::Release(uint64 bytes)
{
    uint64 wouldUse = 0;
    Replace(bytes, 0, wouldUse);
}

void CacheSpace::Recount(const String& folder, uint64 held)
{
    Array<String> names;
    String pattern(folder);
    pattern += "*";
    FileUtils::ListFiles(pattern, names);
    uint64 used = held;
    for (const String& name : names)
    {
        String path(folder);
        path += name;
        uint32 size = 0;
        if (FileUtils::GetFileSizeByPath(path, size))
            used += size;
    }
    MutexLock lock(oLock);
    oLedger.Open(folder);
    oLedger.Update(used, [counted = used](uint64& value) {
        value = counted;
        return true;
    });
    iUsed.store(used, std::memory_order_release);
}
}
