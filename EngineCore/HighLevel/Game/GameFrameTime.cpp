#include "EngineCore/HighLevel/Game/GameFrameTime.h"

#include <algorithm>
#include <cfloat>
#include <unistd.h>

namespace Quorin::EngineCore
{
void GameFrameTime::Reset()
{
    oStopwatch.Reset();
    fAhead = 0.0f;
    bUseAverage = false;
    ResetAverage(kDefaultSamples);
    fTotal = 0.0f;
    fMin = kDefaultMin;
    fMax = kDefaultMax;
    fFactor = 1.0f;
}

float GameFrameTime::SetMin(float seconds) { return fMin = std::max(seconds, kDefaultMin); }

float GameFrameTime::SetMax(float seconds) { return fMax = std::min(seconds, kLongestMax); }

float GameFrameTime::SetFactor(float factor) { return fFactor = std::max(factor, 0.0f); }

float GameFrameTime::ResetTotal(float seconds) { return fTotal = std::max(seconds, 0.0f); }

void GameFrameTime::ResetAverage(uint32 sampleCount)
{
    const uint32 capacity = std::clamp(sampleCount, kMinSamples, kMaxSamples);
    if (capacity != oSamples.GetCapacity())
        oSamples.SetCapacity(capacity);
    else
        oSamples.Clear();
}

void GameFrameTime::Update()
{
    oStopwatch.Update();
    const float measured = oStopwatch.GetElapsed() * fFactor;
    // Before the sleep: the time slept passes in the next frame's measure, so none of it is lost.
    oStopwatch.Reset();
    Advance(measured);
}

void GameFrameTime::Advance(float measured)
{
    // What passed beyond the time already counted ahead of the clock.
    const float passed = measured - fAhead;
    fFrameTime = std::max(fMin, std::min(fMax, passed));
    // A frame shorter than the minimum counts the minimum: that time is owed to the clock, paid back by
    // the next frames' measures and made to pass by the sleep, in whole milliseconds as a short frame
    // sleeps, so what the truncation leaves over is carried on until it makes a millisecond. Never more
    // than one minimum and that millisecond is owed; a game whose time stands still (a factor of 0)
    // owes nothing.
    const float owed = passed < fMin ? fMin - passed : 0.0f;
    fAhead = fFactor > 0.0f ? std::min(owed, fMin + kSleepStep) : 0.0f;
    if (const uint32 milliseconds = uint32((fFactor > 0.0f ? fAhead : owed) / kSleepStep))
        usleep(milliseconds * 1000);
    fTotal += fFrameTime;

    if (!oSamples.GetCapacity())
    {
        fAverage = fFrameTime;
    }
    else
    {
        float dropped;
        if (oSamples.IsFull())
            oSamples.Pop(dropped);
        oSamples.Push(fFrameTime);
        // One outlier at each end leaves the mean: the first largest and the first smallest sample.
        const uint32 count = oSamples.GetCount();
        uint32 largest = kNotFound;
        uint32 smallest = kNotFound;
        float largestValue = FLT_MIN;
        float smallestValue = FLT_MAX;
        float sum = 0.0f;
        for (uint32 k = 0; k < count; ++k)
        {
            const float sample = oSamples[k];
            sum += sample;
            if (sample > largestValue)
            {
                largestValue = sample;
                largest = k;
            }
            if (sample < smallestValue)
            {
                smallestValue = sample;
                smallest = k;
            }
        }
        uint32 kept = count;
        if (largest != kNotFound)
        {
            sum -= oSamples[largest];
            --kept;
        }
        if (smallest != kNotFound && smallest != largest)
        {
            sum -= oSamples[smallest];
            --kept;
        }
        // Fewer than three samples leave nothing between the outliers: the frame's own time.
        fAverage = kept ? sum / float(kept) : fFrameTime;
    }
    if (bUseAverage)
        fFrameTime = fAverage;
}
}
