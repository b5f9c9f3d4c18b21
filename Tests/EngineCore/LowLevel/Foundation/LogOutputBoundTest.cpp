#include "EngineCore/LowLevel/Foundation/LogOutputBound.h"

#include <gtest/gtest.h>

#include <vector>

namespace Quorin::EngineCore
{
// Lines are taken while they leave the note's room below the bound; the first that does not is
// answered with the note, and every later one is dropped, however small, until the output starts over.
TEST(LogOutputBound, TakesLinesUpToTheNotesRoomThenTheNoteThenNothing)
{
    constexpr uint64 kMax = 1000;
    constexpr size_t kRoom = kMax - LogOutputBound::kFullNoteRoom;
    using V = LogOutputBound::Verdict;
    const struct
    {
        const char* sName;
        std::vector<size_t> aSizes;
        std::vector<V> aVerdicts;
    } cases[] = {
        {"nothing", {}, {}},
        {"empty lines", {0, 0}, {V::kWrite, V::kWrite}},
        {"exactly at the room", {kRoom - 10, 10, 0}, {V::kWrite, V::kWrite, V::kWrite}},
        {"one byte past it", {kRoom - 10, 11, 1, 0}, {V::kWrite, V::kWriteFullNote, V::kDrop, V::kDrop}},
        {"one line past it", {kRoom + 1, 1}, {V::kWriteFullNote, V::kDrop}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sName);
        LogOutputBound bound(kMax);
        std::vector<V> verdicts;
        for (const size_t size : c.aSizes)
            verdicts.push_back(bound.Take(size));
        EXPECT_EQ(verdicts, c.aVerdicts);
    }
}

// An output taken over counts what it holds already, and a full one takes lines again.
TEST(LogOutputBound, RestartCountsWhatTheOutputHolds)
{
    LogOutputBound bound(1000);
    EXPECT_EQ(bound.GetMaxBytes(), 1000u);
    ASSERT_EQ(bound.Take(2000), LogOutputBound::kWriteFullNote);
    bound.Restart(1000 - LogOutputBound::kFullNoteRoom - 5);
    EXPECT_EQ(bound.Take(5), LogOutputBound::kWrite);
    EXPECT_EQ(bound.Take(1), LogOutputBound::kWriteFullNote);
    bound.Restart(0);
    EXPECT_EQ(bound.Take(1), LogOutputBound::kWrite);
}
}
