#include "EngineCore/LowLevel/Foundation/MemoryGiveBack.h"
#include "EngineCore/LowLevel/Foundation/StringManager.h"

#include <gtest/gtest.h>

namespace Quorin::EngineCore
{
namespace
{
// A burst that one frame takes and drops goes back after that frame once it reaches the slack, 8 MiB,
// past both what the texts hold and the most of every earlier frame in the window, as the script
// reference and docs/Playing.md say ("8 MiB or more"); a byte less stays. The bytes are the size class
// of 256, whose blocks only the strings' owner thread takes, and this test takes none; the level starts
// far above anything the process held lately, so what ran before leaves no frame as high in the window.
TEST(MemoryGiveBackTest, ABurstOfTheSlackOrMoreGoesBackAfterItsFrameAndLessStays)
{
    constexpr uint32 kKind = StringManager::kSizeClassCount;
    constexpr uint64 kSlack = MemoryGiveBack::kSlackBytes;
    constexpr uint64 kHigh = uint64(1) << 40;
    MemoryGiveBack::NoteTaken(kKind, kHigh);
    MemoryGiveBack::AfterFrame();

    struct Case
    {
        const char* pName;
        uint64 iBurst;
        uint32 iGivenBack;
    };
    // Each frame's burst is measured against the level it starts from and the bursts of the frames before.
    const Case cases[] = {
        {"the slack past the level, which every earlier frame stayed at", kSlack, 1},
        {"a byte short of the slack past the last frame's burst", 2 * kSlack - 1, 0},
        {"the slack past the last frame's burst", 3 * kSlack - 1, 1},
    };
    for (const Case& burst : cases)
    {
        SCOPED_TRACE(burst.pName);
        const uint32 before = MemoryGiveBack::GetCount();
        MemoryGiveBack::NoteTaken(kKind, burst.iBurst);
        MemoryGiveBack::NoteFreed(kKind, burst.iBurst);
        MemoryGiveBack::AfterFrame();
        EXPECT_EQ(MemoryGiveBack::GetCount() - before, burst.iGivenBack);
    }
    MemoryGiveBack::NoteFreed(kKind, kHigh);
    MemoryGiveBack::AfterFrame();
}
}
}
