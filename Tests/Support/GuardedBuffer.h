#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Quorin::Testing
{
// Bytes that end flush against an inaccessible page: reading or writing past their end faults at once,
// also inside libraries built without sanitizers.
class GuardedBuffer
{
public:
    explicit GuardedBuffer(std::size_t size) : iSize(size)
    {
        const std::size_t pageSize = std::size_t(sysconf(_SC_PAGESIZE));
        iMappedSize = (size + pageSize - 1) / pageSize * pageSize + pageSize;
        void* pMapping = mmap(nullptr, iMappedSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pMapping == MAP_FAILED)
            return;
        pMapped = static_cast<std::uint8_t*>(pMapping);
        mprotect(pMapped + iMappedSize - pageSize, pageSize, PROT_NONE);
        pData = pMapped + iMappedSize - pageSize - size;
    }
    GuardedBuffer(const std::uint8_t* pBytes, std::size_t size) : GuardedBuffer(size)
    {
        if (pData && size)
            std::memcpy(pData, pBytes, size);
    }
    ~GuardedBuffer()
    {
        if (pMapped)
            munmap(pMapped, iMappedSize);
    }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    // Null only when the mapping failed; a zero-sized buffer points at the guard page itself.
    std::uint8_t* Data() const { return pData; }
    std::size_t Size() const { return iSize; }

private:
    std::uint8_t* pMapped = nullptr;
    std::uint8_t* pData = nullptr;
    std::size_t iSize = 0;
    std::size_t iMappedSize = 0;
};
}
