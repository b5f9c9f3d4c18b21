#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// What the log file may cost, so that no script fills the disk through the log: a line that repeats
// the one before reaches the file once, then its count (`LogRepeats`), and the file takes at most
// `kMaxFileBytes`, the last of them a line that says so. The host's callbacks get every line.
class LogLimits
{
public:
    static constexpr uint64 kMaxFileBytes = uint64(32) << 20;

    // Writes the count of the file's last line, if it was repeated, and starts over: the next line is
    // written whatever it is. The kernel calls it at the end of every frame, so a burst is told in the
    // frame that made it; setting another file does it too.
    static void EndRepeats();
};
}
