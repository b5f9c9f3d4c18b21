#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace Quorin::EngineCore::Testing
{
// How many of the whole pages inside [begin, end) the process holds in memory now (mincore).
inline uint32_t CountResidentPages(const void* begin, const void* end)
{
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t first = (reinterpret_cast<uintptr_t>(begin) + page - 1) / page;
    const uintptr_t last = reinterpret_cast<uintptr_t>(end) / page;
    if (last <= first)
        return 0;
    std::vector<unsigned char> resident(last - first);
    if (mincore(reinterpret_cast<void*>(first * page), (last - first) * page, resident.data()))
        return ~uint32_t(0);
    uint32_t count = 0;
    for (unsigned char flags : resident)
        count += flags & 1;
    return count;
}

// How many whole pages lie inside [begin, end).
inline uint32_t CountWholePages(const void* begin, const void* end)
{
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t first = (reinterpret_cast<uintptr_t>(begin) + page - 1) / page;
    const uintptr_t last = reinterpret_cast<uintptr_t>(end) / page;
    return last > first ? uint32_t(last - first) : 0;
}
}
