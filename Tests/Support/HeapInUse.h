#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own count; the compiler ships no header that declares it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace Quorin::Testing
{
// The bytes the heap holds for the process's allocations, the libraries' among them: the sanitizer's
// count where it replaces the allocator, else the C library's (of the main thread's arena, where
// calls made on the main thread allocate).
inline size_t HeapBytesInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}
}
