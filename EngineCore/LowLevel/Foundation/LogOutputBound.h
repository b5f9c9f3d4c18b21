#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

#include <cstddef>
#include <mutex>

namespace Quorin::EngineCore
{
// What an output of log lines may take (the log file, the player's standard output), so that no script
// fills a disk or a pipe through the log: lines are taken while they leave room below the bound for
// the one line that says the output is full; after that line nothing more is. Safe to use from any
// thread.
class LogOutputBound
{
public:
    enum Verdict
    {
        kWrite,
        // The line does not fit: write the note that says the output is full instead.
        kWriteFullNote,
        kDrop
    };
    // Room kept below the bound for the note.
    static constexpr size_t kFullNoteRoom = 256;

    constexpr explicit LogOutputBound(uint64 maxBytes) : iMaxBytes(maxBytes) {}

    // Whether a line of `size` bytes is written; a line written is counted.
    Verdict Take(size_t size);
    // Starts over on an output that already holds `bytes`.
    void Restart(uint64 bytes);
    [[nodiscard]] uint64 GetMaxBytes() const { return iMaxBytes; }

private:
    std::mutex oMutex;
    const uint64 iMaxBytes;
    uint64 iBytes = 0;
    bool bFull = false;
};
}
