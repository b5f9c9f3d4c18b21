#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// A periodic function of time for animated parameters. The record is 20 bytes, as in files; the
// two auxiliary fields travel with it and are not read here.
class Waveform
{
public:
    enum Kind : uint8
    {
        kKindConstant = 0,
        kKindSine = 1,
        kKindTriangle = 2,
        kKindSquare = 3,
        kKindSawtooth = 4,
        kKindInverseSawtooth = 5,
        kKindSineProduct = 6
    };

    // value(frac(t * fFrequency + fPhase)) * fAmplitude + fBase; an unknown kind has the value 0.
    [[nodiscard]] float Evaluate(float t) const;

    uint8 iKind = kKindConstant;
    uint8 iAuxByte = 0;
    uint16 iAuxWord = 0;
    float fBase = 0.0f;
    float fAmplitude = 0.0f;
    float fPhase = 0.0f;
    float fFrequency = 0.0f;
};

static_assert(sizeof(Waveform) == 20);
}
