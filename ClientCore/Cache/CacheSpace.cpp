#include "ClientCore/Cache/CacheSpace.h"

#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <algorithm>
#include <cstdio>

namespace Quorin::ClientCore
{
using namespace EngineCore;

namespace
{
uint64 Replaced(uint64 used, uint64 old, uint64 bytes) { return (used > old ? used - old : 0) + bytes; }
}

uint64 CacheSpace::CountFolder(const String& folder)
{
    Array<String> names;
    String pattern(folder);
    pattern += "*";
    FileUtils::ListFiles(pattern, names);
    uint64 used = 0;
    for (const String& name : names)
    {
        String path(folder);
        path += name;
        uint32 size = 0;
        if (FileUtils::GetFileSizeByPath(path, size))
            used += size;
    }
    return used;
}

uint64 CacheSpace::CountWithoutLedger(uint64 own) const { return sFolder.IsEmpty() ? own : std::max(own, CountFolder(sFolder)); }

uint64 CacheSpace::GetUsed() const
{
    MutexLock lock(oLock);
    uint64 used = iUsed.load(std::memory_order_acquire);
    return oLedger.Read(used) ? used : CountWithoutLedger(used);
}

bool CacheSpace::Replace(uint64 old, uint64 bytes, uint64& wouldUse)
{
    MutexLock lock(oLock);
    bool fits = false;
    const auto change = [&](uint64& used) {
        wouldUse = Replaced(used, old, bytes);
        fits = bytes <= old || wouldUse <= GetSize();
        if (fits)
            used = wouldUse;
        return fits;
    };
    uint64 used = iUsed.load(std::memory_order_acquire);
    if (!oLedger.Update(used, change, [this] { return CountFolder(sFolder); }))
    {
        // No shared count: the folder as it is now holds the other players' files, so no player
        // stores past the size however many share it. This player's own count goes on alone.
        uint64 counted = CountWithoutLedger(used);
        if (change(counted))
            used = Replaced(used, old, bytes);
    }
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
    const uint64 counted = CountFolder(folder) + held;
    MutexLock lock(oLock);
    sFolder = folder;
    oLedger.Open(folder);
    const auto set = [counted](uint64& value) {
        value = counted;
        return true;
    };
    uint64 used = counted;
    oLedger.Update(used, set, [counted] { return counted; });
    iUsed.store(used, std::memory_order_release);
}
}
