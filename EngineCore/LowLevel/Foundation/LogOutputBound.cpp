#include "EngineCore/LowLevel/Foundation/LogOutputBound.h"

namespace Quorin::EngineCore
{
LogOutputBound::Verdict LogOutputBound::Take(size_t size)
{
    const std::lock_guard<std::mutex> lock(oMutex);
    if (bFull)
        return kDrop;
    if (iBytes + size + kFullNoteRoom > iMaxBytes)
    {
        bFull = true;
        return kWriteFullNote;
    }
    iBytes += size;
    return kWrite;
}

void LogOutputBound::Restart(uint64 bytes)
{
    const std::lock_guard<std::mutex> lock(oMutex);
    iBytes = bytes;
    bFull = false;
}
}
