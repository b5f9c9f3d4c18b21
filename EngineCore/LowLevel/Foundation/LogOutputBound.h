#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

#include <cstddef>
#include <mutex>

namespace Quorin::EngineCore
{
// What an output of log lines may take (the log file, the player's standard output), so that no script
// fills a disk or a pipe through the log: lines are taken while they leave room below the bound for
// the one line that says the output is full; after that line nothing more is, until the output starts
// over, or, for an output that renews (one that cannot be turned over, such as standard output), until
// its period is out: it then takes lines again, the first after a note of how many were dropped. Safe
// to use from any thread.
class LogOutputBound
{
public:
    enum Verdict
    {
        kWrite,
        // The line does not fit: write the note that says the output is full instead.
        kWriteFullNote,
        kDrop,
        // A new period after lines were dropped: write the note of their count (`GetDropped`), then the line.
        kWriteAfterDrops
    };
    // Room kept below the bound for the note.
    static constexpr size_t kFullNoteRoom = 256;

    // `periodSeconds` 0: the bound never renews by itself.
    constexpr explicit LogOutputBound(uint64 maxBytes, uint32 periodSeconds = 0) : iMaxBytes(maxBytes), iPeriodMicroseconds(uint64(periodSeconds) * 1000000u) {}

    // Whether a line of `size` bytes is written; a line written is counted.
    Verdict Take(size_t size);
    // Starts over on an output that already holds `bytes`.
    void Restart(uint64 bytes);
    [[nodiscard]] uint64 GetMaxBytes() const { return iMaxBytes; }
    [[nodiscard]] uint32 GetPeriodSeconds() const { return uint32(iPeriodMicroseconds / 1000000u); }
    // The lines dropped in the period before, for `kWriteAfterDrops`.
    [[nodiscard]] uint64 GetDropped() const { return iDroppedBefore; }

private:
    std::mutex oMutex;
    const uint64 iMaxBytes;
    const uint64 iPeriodMicroseconds;
    uint64 iPeriodStart = 0;
    uint64 iBytes = 0;
    uint64 iDropped = 0;
    uint64 iDroppedBefore = 0;
    bool bFull = false;
    bool bStarted = false;
};
}
