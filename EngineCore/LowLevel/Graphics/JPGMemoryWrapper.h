#pragma once

#include <cstddef>

namespace Quorin::EngineCore
{
// Where the JPEG library's memory comes from: the engine allocator, tag "Textures", each block
// carrying its size in front so that it can be freed with it. The library's own allocation entry
// points are replaced by calls into this class.
class JPGMemoryWrapper
{
public:
    // Null for 0 bytes and for requests past what the engine allocator serves.
    static void* Allocate(std::size_t size);
    static void Free(void* block);
};
}
