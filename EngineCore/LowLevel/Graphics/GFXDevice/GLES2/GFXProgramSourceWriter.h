#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

#include <cstdarg>
#include <cstdio>

namespace Quorin::EngineCore
{
// Writes the sources that are put together from building blocks, once, into static storage that lives
// as long as the process: no allocation, and the texts keep their addresses.
template <uint32 Size>
class GFXProgramSourceWriter
{
public:
    // Begins a text; `End` closes it and returns it.
    void Begin() { iStart = iUsed; }
    // For a writer whose text lives only until the next one: starts over at the front.
    void Clear()
    {
        iUsed = iStart = 0;
        aStorage[0] = 0;
    }
    void Add(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list arguments;
        va_start(arguments, format);
        const int written = std::vsnprintf(aStorage + iUsed, Size - iUsed, format, arguments);
        va_end(arguments);
        // A text that does not fit is cut; the storage is sized for every text with room to spare.
        iUsed = written < 0 ? iUsed : (iUsed + uint32(written) < Size ? iUsed + uint32(written) : Size - 1);
    }
    const char* End()
    {
        if (iUsed + 1 < Size)
            ++iUsed;
        return aStorage + iStart;
    }

private:
    char aStorage[Size] = {};
    uint32 iUsed = 0;
    uint32 iStart = 0;
};
}
