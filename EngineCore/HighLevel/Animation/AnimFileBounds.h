#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class File;

// Counts and sizes read from animation files are held against the bytes the file still has before
// anything is allocated for them, so a forged count costs a log line instead of memory.
class AnimFileBounds
{
public:
    // Log category of the animation readers' warnings.

    // True when `size` bytes remain after the cursor; else false and a warning naming `what`.
    [[nodiscard]] static bool Holds(const File& file, uint64 size, const char* what);
};
}
