#pragma once

#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Types.h"

#include <cstddef>

namespace Quorin::EngineCore
{
// What the log file may cost, so that no script fills the disk through the log: a line that repeats
// the one before reaches the file once, then its count (`LogRepeats`), and the file takes at most
// `kMaxFileBytes`, the last of them a line that says so. The host's callbacks get every line.
class LogLimits
{
public:
    static constexpr uint64 kMaxFileBytes = uint64(32) << 20;
    // The longest line an output writes, its break included: a longer text keeps its start, in whole
    // characters, and the line ends with `kCutMark`, so one line never fills an output's bound.
    static constexpr size_t kMaxLineBytes = Log::kFormatBufferSize + 32;
    static constexpr char kCutMark[] = " [line cut]\n";

    // How many of the first `room` bytes of a longer `text` a cut line keeps: no character split.
    [[nodiscard]] static size_t CutLength(const char* text, size_t room);

    // Writes the count of the file's last line, if it was repeated, and starts over: the next line is
    // written whatever it is. The kernel calls it at the end of every frame, so a burst is told in the
    // frame that made it; setting another file does it too.
    static void EndRepeats();
};
}
