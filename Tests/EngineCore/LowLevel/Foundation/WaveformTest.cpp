/*
 * Checks periodic waveforms evaluated as base plus amplitude times the kind's value at a phase.
 * One table fixes each kind's value at chosen points of the cycle, and later tests cover scaling,
 * unknown kinds and negative arguments. Phase is counted in whole cycles, so 0.25 is a quarter
 * turn and whole numbers drop out.
 */
#include "EngineCore/LowLevel/Foundation/Waveform.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
// With the defaults, Evaluate(t) gives the bare waveform at phase t. The kind is a plain number,
// so tests can pass values that name no waveform.
Waveform Wave(uint8 kind, float base = 0.0f, float amplitude = 1.0f, float phase = 0.0f, float frequency = 1.0f)
{
    Waveform wave;
    wave.iKind = kind;
    wave.fBase = base;
    wave.fAmplitude = amplitude;
    wave.fPhase = phase;
    wave.fFrequency = frequency;
    return wave;
}
}

TEST(Waveform, KindsAtTheirKeyPhases)
{
    const struct
    {
        uint8 iKind;
        float fPhase;
        float fValue;
    } kCases[] = {
        {Waveform::kKindConstant, 0.0f, 1.0f},         {Waveform::kKindConstant, 0.7f, 1.0f},
        {Waveform::kKindSine, 0.0f, 0.0f},             {Waveform::kKindSine, 0.25f, 1.0f},
        {Waveform::kKindSine, 0.5f, 0.0f},             {Waveform::kKindSine, 0.75f, -1.0f},
        {Waveform::kKindTriangle, 0.0f, -1.0f},        {Waveform::kKindTriangle, 0.25f, 0.0f},
        {Waveform::kKindTriangle, 0.5f, 1.0f},         {Waveform::kKindTriangle, 0.75f, 0.0f},
        {Waveform::kKindSquare, 0.0f, 1.0f},           {Waveform::kKindSquare, 0.49f, 1.0f},
        {Waveform::kKindSquare, 0.5f, -1.0f},          {Waveform::kKindSquare, 0.99f, -1.0f},
        {Waveform::kKindSawtooth, 0.0f, 0.0f},         {Waveform::kKindSawtooth, 0.25f, 0.25f},
        {Waveform::kKindSawtooth, 0.75f, 0.75f},       {Waveform::kKindInverseSawtooth, 0.0f, 1.0f},
        {Waveform::kKindInverseSawtooth, 0.25f, 0.75f}, {Waveform::kKindSineProduct, 0.0f, 0.0f},
        // sin(pi/4) * sin(pi/2) * sin(5pi/2) and sin(pi/20) * sin(pi/10) * sin(pi/2).
        {Waveform::kKindSineProduct, 0.125f, 0.70710678f},     {Waveform::kKindSineProduct, 0.025f, 0.04834091f},
        {7, 0.3f, 0.0f},                               {255, 0.3f, 0.0f},
    };
    for (const auto& c : kCases)
    {
        // The cast makes the kind print as a number, since a uint8 would stream as a character.
        SCOPED_TRACE(testing::Message() << "kind " << int(c.iKind) << " at " << c.fPhase);
        // Reached through the phase offset and through time.
        EXPECT_NEAR(Wave(c.iKind, 0.0f, 1.0f, c.fPhase, 1.0f).Evaluate(0.0f), c.fValue, 1e-5f);
        // Phase 0.25 becomes time 3.125, and at frequency 2 that is 6.25 cycles, or 0.25 again.
        // The larger argument leaves fewer bits for the fraction, hence the wider tolerance.
        EXPECT_NEAR(Wave(c.iKind, 0.0f, 1.0f, 0.0f, 2.0f).Evaluate(c.fPhase / 2.0f + 3.0f), c.fValue, 1e-4f);
    }
}

TEST(Waveform, AmplitudeAndBase)
{
    // Phase 0.6 lies in the square's low half, so the result is 2 + 3 * -1 = -1.
    EXPECT_FLOAT_EQ(Wave(Waveform::kKindSquare, 2.0f, 3.0f, 0.6f).Evaluate(0.0f), -1.0f);
    EXPECT_FLOAT_EQ(Wave(Waveform::kKindTriangle, -1.0f, 0.5f, 0.5f).Evaluate(0.0f), -0.5f);
    EXPECT_FLOAT_EQ(Wave(Waveform::kKindConstant, 1.5f, 2.0f).Evaluate(123.4f), 3.5f);
    // An unknown kind gives the base.
    EXPECT_FLOAT_EQ(Wave(9, 4.25f, 10.0f, 0.3f).Evaluate(0.7f), 4.25f);
    // The default record, as materials start with it: constant, amplitude 0.
    EXPECT_FLOAT_EQ(Waveform().Evaluate(5.0f), 0.0f);
}

TEST(Waveform, PeriodicForNegativeArguments)
{
    // The last time is the rounding edge: -1e-9f + 1 rounds to 1.0f and -1e-9f + 4 to 4.0f. To
    // match, the square and sawtooth must take it as the start of a cycle, not the end.
    const float kTimes[] = {-0.1f, -0.25f, -0.5f, -0.8f, -1.0f, -2.3f, -1e-9f};
    // Runs from 0 through the sine product, so a kind numbered above that is not covered until
    // this bound is raised.
    for (uint8 kind = 0; kind <= Waveform::kKindSineProduct; ++kind)
        for (float t : kTimes)
        {
            SCOPED_TRACE(testing::Message() << "kind " << int(kind) << " at " << t);
            const float value = Wave(kind).Evaluate(t);
            EXPECT_NEAR(value, Wave(kind).Evaluate(t + 4.0f), 1e-4f);
            EXPECT_GE(value, -1.0f);
            EXPECT_LE(value, 1.0f);
        }
    // A negative phase offset shifts the wave.
    EXPECT_NEAR(Wave(Waveform::kKindSawtooth, 0.0f, 1.0f, -0.25f).Evaluate(0.0f), 0.75f, 1e-6f);
    // Phase -0.5 wraps to 0.5, the triangle's peak.
    EXPECT_NEAR(Wave(Waveform::kKindTriangle, 0.0f, 1.0f, -0.5f).Evaluate(0.0f), 1.0f, 1e-6f);
}
}
