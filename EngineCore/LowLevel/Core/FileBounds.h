#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class File;

// Counts and sizes read from a file are held against the bytes the file still has before anything is
// allocated for them, so a forged count costs a log line instead of memory.
class FileBounds
{
public:
    // True when `size` bytes remain after the cursor; else false and a warning of category 3 naming `what`.
    [[nodiscard]] static bool Holds(const File& file, uint64 size, const char* what);
};
}
