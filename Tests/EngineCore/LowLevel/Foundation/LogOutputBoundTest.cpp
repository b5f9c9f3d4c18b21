#include "EngineCore/LowLevel/Foundation/LogOutputBound.h"
#include "Tests/Support/FakeClock.h"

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

// An output that renews takes lines again once its period is out, not a microsecond before; the first
// line after lines were dropped comes with their count (the line that met the bound among them). A
// period in which nothing was dropped renews silently, and a clock set back starts the period again.
TEST(LogOutputBound, ARenewingOutputTakesLinesAgainOnceItsPeriodIsOut)
{
    constexpr uint64 kMax = 1000;
    constexpr uint32 kPeriod = 3600;
    constexpr int64_t kPeriodMicroseconds = int64_t(kPeriod) * 1000000;
    using V = LogOutputBound::Verdict;
    Testing::FakeClock clock;
    LogOutputBound bound(kMax, kPeriod);
    EXPECT_EQ(bound.GetPeriodSeconds(), kPeriod);
    // Each step: the clock moves, then a line of that size is taken; the drops counted before it.
    const struct
    {
        int64_t iAdvance;
        size_t iSize;
        V eVerdict;
        uint64 iDropped;
    } steps[] = {
        {0, 700, V::kWrite, 0},
        {0, 100, V::kWriteFullNote, 0},
        {0, 1, V::kDrop, 0},
        {kPeriodMicroseconds - 1, 1, V::kDrop, 0},
        {1, 700, V::kWriteAfterDrops, 3},
        {0, 10, V::kWrite, 3},
        {kPeriodMicroseconds, 700, V::kWrite, 0},
        {0, 100, V::kWriteFullNote, 0},
        // Set back: the period starts again from there.
        {-1, 1, V::kDrop, 0},
        {kPeriodMicroseconds - 1, 1, V::kDrop, 0},
        {1, 1, V::kWriteAfterDrops, 3},
    };
    int step = 0;
    for (const auto& s : steps)
    {
        SCOPED_TRACE(step++);
        clock.Advance(s.iAdvance);
        EXPECT_EQ(bound.Take(s.iSize), s.eVerdict);
        if (s.eVerdict == V::kWriteAfterDrops)
        {
            EXPECT_EQ(bound.GetDropped(), s.iDropped);
        }
    }

    // Without a period the bound holds until the output starts over.
    LogOutputBound fixed(kMax);
    EXPECT_EQ(fixed.Take(800), V::kWriteFullNote);
    clock.Advance(kPeriodMicroseconds * 2);
    EXPECT_EQ(fixed.Take(1), V::kDrop);
}
}
