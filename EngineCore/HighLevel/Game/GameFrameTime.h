#pragma once

#include "EngineCore/LowLevel/Foundation/Queue.h"
#include "EngineCore/LowLevel/Foundation/Timer.h"

namespace Quorin::EngineCore
{
// A game's frame time, in seconds: measured on its stopwatch, scaled, clamped, summed and averaged
// over a ring of recent frames.
class GameFrameTime
{
public:
    static constexpr float kDefaultMin = 0.0001f;
    static constexpr float kDefaultMax = 0.1f;
    static constexpr float kLongestMax = 1.0f;
    static constexpr uint32 kDefaultSamples = 16;
    static constexpr uint32 kMinSamples = 3;
    static constexpr uint32 kMaxSamples = 64;
    // A short frame sleeps in whole steps of this.
    static constexpr float kSleepStep = 0.001f;

    // A stopped game's timing: the stopwatch restarts, the limits, factor and total go back to their
    // defaults and the ring holds the default sample count, empty.
    void Reset();

    [[nodiscard]] float GetFrameTime() const { return fFrameTime; }
    [[nodiscard]] float GetAverage() const { return fAverage; }
    [[nodiscard]] float GetTotal() const { return fTotal; }
    [[nodiscard]] float GetMin() const { return fMin; }
    [[nodiscard]] float GetMax() const { return fMax; }
    [[nodiscard]] float GetFactor() const { return fFactor; }
    [[nodiscard]] bool GetUseAverage() const { return bUseAverage; }
    // Each answers the value stored: at least 0.0001, at most 1.0, at least 0 and at least 0.
    float SetMin(float seconds);
    float SetMax(float seconds);
    float SetFactor(float factor);
    float ResetTotal(float seconds);
    void SetUseAverage(bool use) { bUseAverage = use; }
    // Empties the ring of recent frame times; it then holds 3 to 64 samples.
    void ResetAverage(uint32 sampleCount);
    [[nodiscard]] uint32 GetSampleCapacity() const { return oSamples.GetCapacity(); }

    // Measures the time since the last frame on the stopwatch (scaled by the factor), the last frame's
    // sleep included, and takes it as the frame time.
    void Update();
    // The frame time of a frame that lasted `measured` seconds: clamped to the minimum and maximum,
    // summed and averaged. A frame shorter than the minimum sleeps for the difference in whole
    // milliseconds; what a short frame counts beyond the time that passed is carried to the next
    // frames (their sleep and their time), so that the total follows the clock.
    void Advance(float measured);

private:
    Timer oStopwatch;
    float fFrameTime = 0.03f;
    float fAverage = 0.03f;
    float fTotal = 0.0f;
    // Game time counted that the clock has not passed yet: at most the minimum.
    float fAhead = 0.0f;
    float fMin = kDefaultMin;
    float fMax = kDefaultMax;
    float fFactor = 1.0f;
    bool bUseAverage = false;
    Queue<float, kMemoryTagMisc> oSamples;
};
}
