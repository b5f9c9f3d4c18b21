#include "EngineCore/LowLevel/Foundation/MemoryGiveBack.h"
#include "EngineCore/LowLevel/Foundation/StringManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace Quorin::EngineCore
{
namespace
{
using Clock = std::chrono::steady_clock;

// The size class of 256: only the strings' owner thread takes its blocks, and these tests take none.
constexpr uint32 kKind = StringManager::kSizeClassCount;
constexpr uint64 kSlack = MemoryGiveBack::kSlackBytes;

// Frames that note nothing, about a hundred a second, for `span` or until memory went back `count`
// times more than `before`; how long they ran. The window is of wall-clock time: only its passing
// frees what it holds, and the pause paces the frames meanwhile.
Clock::duration QuietFrames(Clock::duration span, uint32 before = 0, uint32 count = 0)
{
    const Clock::time_point start = Clock::now();
    while (Clock::now() - start < span && (!count || MemoryGiveBack::GetCount() - before < count))
    {
        MemoryGiveBack::AfterFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Clock::now() - start;
}

// A burst that one frame takes and drops goes back after that frame once it reaches the slack, 8 MiB,
// past both what the texts hold and the most of every earlier frame in the window, as the script
// reference and docs/Playing.md say ("8 MiB or more"); a byte less stays. The first frame
// keeps a level far above anything the process held lately, so what ran before leaves no frame as high
// in the window; what its give-back frees (blocks that waited to be reused) only lowers the level the
// next frames start from, which the later cases allow for by measuring from the frame before.
TEST(MemoryGiveBackTest, ABurstOfTheSlackOrMoreGoesBackAfterItsFrameAndLessStays)
{
    constexpr uint64 kHigh = uint64(1) << 40;
    struct Case
    {
        const char* pName;
        // What the frame keeps, and what it takes past that and drops.
        uint64 iKept;
        uint64 iBurst;
        uint32 iGivenBack;
    };
    const Case cases[] = {
        {"the slack past the level, above every earlier frame's", kHigh, kSlack, 1},
        {"a byte short of the slack past the last frame's burst", 0, 2 * kSlack - 1, 0},
        {"the slack past the last frame's burst", 0, 3 * kSlack - 1, 1},
    };
    for (const Case& frame : cases)
    {
        SCOPED_TRACE(frame.pName);
        const uint32 before = MemoryGiveBack::GetCount();
        MemoryGiveBack::NoteTaken(kKind, frame.iKept + frame.iBurst);
        MemoryGiveBack::NoteFreed(kKind, frame.iBurst);
        MemoryGiveBack::AfterFrame();
        EXPECT_EQ(MemoryGiveBack::GetCount() - before, frame.iGivenBack);
    }
    MemoryGiveBack::NoteFreed(kKind, kHigh);
    MemoryGiveBack::AfterFrame();
}

// A burst of the slack that frames kept, dropped by a frame that takes nothing, goes back once the window
// has passed over the frames that held it (8 to 10 s), while frames that note nothing go on; once.
TEST(MemoryGiveBackTest, ABurstDroppedByAFrameThatTakesNothingGoesBackOnceTheWindowPassed)
{
    // Whatever ran before goes back or leaves the window.
    QuietFrames(std::chrono::seconds(10));
    MemoryGiveBack::NoteTaken(kKind, kSlack);
    MemoryGiveBack::AfterFrame();
    MemoryGiveBack::AfterFrame();
    const uint32 before = MemoryGiveBack::GetCount();
    MemoryGiveBack::NoteFreed(kKind, kSlack);
    MemoryGiveBack::AfterFrame();
    const Clock::duration waited = QuietFrames(std::chrono::seconds(90), before, 1);
    EXPECT_EQ(MemoryGiveBack::GetCount() - before, 1u);
    // The coarse clock the window reads lags by a few milliseconds.
    EXPECT_GE(waited, std::chrono::seconds(8) - std::chrono::milliseconds(100));
    // What went back waits no more: the frames after it give nothing back.
    for (int frame = 0; frame < 10; ++frame)
        MemoryGiveBack::AfterFrame();
    EXPECT_EQ(MemoryGiveBack::GetCount() - before, 1u);
}
}
}
