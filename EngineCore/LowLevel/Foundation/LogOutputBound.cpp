/*
 * Decides line by line whether an output may still grow, by counting bytes against a bound under
 * one mutex. The first line that does not fit sets the full flag and is answered with the note;
 * later ones are dropped until a period runs out or Restart is called.
 */
#include "EngineCore/LowLevel/Foundation/LogOutputBound.h"

#include "EngineCore/LowLevel/Foundation/Timer.h"

namespace Quorin::EngineCore
{
LogOutputBound::Verdict LogOutputBound::Take(size_t size)
{
    const std::lock_guard<std::mutex> lock(oMutex);
    bool renewed = false;
    if (iPeriodMicroseconds)
    {
        const uint64 now = Timer::GetClockMicroseconds();
        // A clock set back starts the period again from now.
        if (!bStarted || int64(now - iPeriodStart) < 0)
            iPeriodStart = now;
        else if (now - iPeriodStart >= iPeriodMicroseconds)
        {
            iPeriodStart = now;
            iBytes = 0;
            bFull = false;
            renewed = iDropped != 0;
            iDroppedBefore = iDropped;
            iDropped = 0;
        }
        bStarted = true;
    }
    if (bFull)
    {
        ++iDropped;
        return kDrop;
    }
    // The note is not added to iBytes, as this room covers it: with a bound of 1000, lines are
    // taken up to 744 bytes.
    if (iBytes + size + kFullNoteRoom > iMaxBytes)
    {
        bFull = true;
        // The line that the note replaces counts as dropped too.
        ++iDropped;
        return kWriteFullNote;
    }
    iBytes += size;
    return renewed ? kWriteAfterDrops : kWrite;
}

void LogOutputBound::Restart(uint64 bytes)
{
    const std::lock_guard<std::mutex> lock(oMutex);
    iBytes = bytes;
    bFull = false;
    iDropped = 0;
}
}
