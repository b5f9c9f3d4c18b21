#include "EngineCore/LowLevel/Foundation/Waveform.h"

#include <cmath>

namespace Quorin::EngineCore
{
float Waveform::Evaluate(float t) const
{
    constexpr float kTwoPi = 6.28318530717958647692f;
    // The position in the period is taken in [0, 1) for negative arguments too, so a negative
    // phase offset shifts the wave instead of bending it out of range.
    float p = std::fmod(t * fFrequency + fPhase, 1.0f);
    if (p < 0.0f)
    {
        p += 1.0f;
        if (p >= 1.0f)
            p = 0.0f;
    }

    float value;
    switch (iKind)
    {
    case kKindConstant:
        value = 1.0f;
        break;
    case kKindSine:
        value = std::sin(kTwoPi * p);
        break;
    case kKindTriangle:
        value = p < 0.5f ? -1.0f + 4.0f * p : 3.0f - 4.0f * p;
        break;
    case kKindSquare:
        value = p < 0.5f ? 1.0f : -1.0f;
        break;
    case kKindSawtooth:
        value = p;
        break;
    case kKindInverseSawtooth:
        value = 1.0f - p;
        break;
    case kKindSineProduct:
        value = std::sin(kTwoPi * p) * std::sin(2.0f * kTwoPi * p) * std::sin(10.0f * kTwoPi * p);
        break;
    default:
        value = 0.0f;
        break;
    }
    return value * fAmplitude + fBase;
}
}
