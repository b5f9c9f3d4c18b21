#include "ClientCore/Cache/CacheSpace.h"

#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Foundation/Array.h"

namespace Quorin::ClientCore
{
using namespace EngineCore;

bool CacheSpace::Replace(uint64 old, uint64 bytes, uint64& wouldUse)
{
    uint64 used = iUsed.load(std::memory_order_acquire);
    do
    {
        wouldUse = (used > old ? used - old : 0) + bytes;
        if (bytes > old && wouldUse > GetSize())
            return false;
    } while (!iUsed.compare_exchange_weak(used, wouldUse, std::memory_order_acq_rel));
    return true;
}

void CacheSpace::Release(uint64 bytes)
{
    uint64 wouldUse = 0;
    Replace(bytes, 0, wouldUse);
}

void CacheSpace::Recount(const String& folder)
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
    iUsed.store(used, std::memory_order_release);
}
}
