#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::EngineCore
{
// The shared libraries a native library asks the system loader for, read from its bytes (a 64-bit
// little-endian ELF shared object built for this machine).
class LibraryDependencies
{
public:
    // False, with nothing kept, for bytes that are not such an object or whose dynamic section,
    // string table or names leave the bytes.
    bool Read(const uint8* data, uint64 size);

    // The names of its needed libraries, in the order the library lists them.
    Array<String, kMemoryTagMisc> aNeeded;
    // Whether it carries a library search path of its own (run path): folders outside its signature.
    bool bHasSearchPath = false;
};
}
